#include "tools/trophy_models.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "tools/effect_texture_images.h"
#include "tools/set_piece_models.h"

namespace tools {

namespace {

constexpr float kPi = 3.14159265f;
constexpr int kRoundSides = 20;
constexpr char kPlinthTexture[] = "trophy_plinth";
// Seen from the model views' camera 10 units away, a trophy this tall fills
// the middle of the Trophy page's viewport.
constexpr float kTrophyHeight = 7.0f;
constexpr float kMetalReflection = 0.8f;

// A point of a turned profile: its distance from the axis and its height.
struct ProfilePoint {
  float r, z;
};

// What one trophy is made of, from the plinth's top up: its turned metal
// profile (bottom to top, running back down inside a cup), the handles on
// both sides, a globe or a star on top, and the plinth's tiers.
struct TrophyShape {
  std::vector<ProfilePoint> profile;
  int sides = kRoundSides;  // 4 turns a square spire
  // Handles: loops from the cup's rim at rx out to ox, between z0 and z1.
  bool handles = false;
  float handleRim = 0, handleOut = 0, handleZ0 = 0, handleZ1 = 0;
  float globeRadius = 0, globeZ = 0;  // a globe on top when the radius is above 0
  float starRadius = 0, starZ = 0;    // a star on top when the radius is above 0
  struct Tier {
    float halfWidth, height;
  };
  std::vector<Tier> plinth;
};

// The eight shapes: a cone goblet, a handled bowl (bronze), a tall handled
// goblet (silver), a globe on a column, the great lidded cup (gold), a star
// on a pillar, a dish on a stand and a square spire.
std::vector<TrophyShape> Shapes() {
  std::vector<TrophyShape> shapes(kTrophyCount);
  shapes[0].profile = {{2.0f, 0}, {2.0f, 0.4f}, {0.5f, 0.8f}, {0.5f, 4.0f}, {4.0f, 10.0f}, {3.6f, 10.0f}, {0.3f, 5.0f}};
  shapes[0].plinth = {{3.0f, 2.0f}};
  shapes[1].profile = {{2.4f, 0},    {2.4f, 0.5f}, {0.6f, 1.2f}, {0.6f, 3.5f}, {1.5f, 4.0f}, {3.2f, 5.0f},
                       {3.8f, 6.5f}, {3.9f, 8.0f}, {3.6f, 8.0f}, {3.4f, 6.6f}, {2.8f, 5.4f}, {0.2f, 4.4f}};
  shapes[1].handles = true;
  shapes[1].handleRim = 3.6f, shapes[1].handleOut = 5.2f, shapes[1].handleZ0 = 5.2f, shapes[1].handleZ1 = 7.6f;
  shapes[1].plinth = {{3.2f, 2.4f}};
  shapes[2].profile = {{2.2f, 0},     {2.2f, 0.6f}, {0.5f, 1.0f}, {0.5f, 5.5f}, {1.0f, 6.0f},
                       {2.6f, 7.5f},  {3.0f, 10.0f}, {2.7f, 10.0f}, {2.3f, 7.8f}, {0.2f, 6.5f}};
  shapes[2].handles = true;
  shapes[2].handleRim = 2.6f, shapes[2].handleOut = 4.4f, shapes[2].handleZ0 = 7.0f, shapes[2].handleZ1 = 9.6f;
  shapes[2].plinth = {{2.6f, 1.6f}, {1.9f, 1.0f}};
  shapes[3].profile = {{1.6f, 0}, {1.6f, 0.5f}, {1.1f, 0.8f}, {1.1f, 5.6f}, {1.8f, 6.0f}, {1.8f, 6.4f}, {0.0f, 6.6f}};
  shapes[3].globeRadius = 2.6f, shapes[3].globeZ = 9.0f;
  shapes[3].plinth = {{2.5f, 3.0f}};
  shapes[4].profile = {{2.5f, 0},    {2.5f, 0.5f}, {0.7f, 1.3f},  {0.7f, 3.0f},  {1.4f, 3.4f},  {0.7f, 3.8f},
                       {0.7f, 4.2f}, {2.0f, 4.6f}, {3.8f, 6.0f},  {4.3f, 8.0f},  {4.3f, 9.0f},  {4.1f, 9.2f},
                       {3.0f, 10.0f}, {1.0f, 10.6f}, {0.5f, 11.0f}, {1.0f, 11.5f}, {0.0f, 12.2f}};
  shapes[4].handles = true;
  shapes[4].handleRim = 4.0f, shapes[4].handleOut = 6.0f, shapes[4].handleZ0 = 5.6f, shapes[4].handleZ1 = 8.6f;
  shapes[4].plinth = {{3.6f, 1.2f}, {2.8f, 1.2f}};
  shapes[5].profile = {{1.4f, 0}, {1.4f, 0.4f}, {0.8f, 0.8f}, {0.8f, 5.0f}, {0.0f, 5.4f}};
  shapes[5].starRadius = 3.6f, shapes[5].starZ = 8.6f;
  shapes[5].plinth = {{3.0f, 2.0f}};
  shapes[6].profile = {{1.6f, 0}, {1.6f, 0.4f}, {0.4f, 1.0f}, {0.4f, 6.0f}, {4.8f, 7.2f}, {5.0f, 7.6f},
                       {4.6f, 7.6f}, {0.3f, 7.0f}};
  shapes[6].plinth = {{3.0f, 1.5f}};
  shapes[7].profile = {{2.0f, 0}, {1.6f, 0.5f}, {1.4f, 8.5f}, {0.0f, 11.0f}};
  shapes[7].sides = 4;
  shapes[7].plinth = {{2.8f, 2.0f}};
  return shapes;
}

uint16_t AddVertex(ModelComponent& c, float x, float y, float z, float nx, float ny, float nz, float u, float v) {
  const float l = std::sqrt(nx * nx + ny * ny + nz * nz);
  const float s = l > 0 ? 1.0f / l : 0.0f;
  c.vertices.push_back({x, y, z, nx * s, ny * s, nz * s, u, v});
  return static_cast<uint16_t>(c.vertices.size() - 1);
}

// The profile turned about the z axis from height base, facing outwards
// where it rises and inwards where it runs back down inside a cup.
void AddTurned(ModelComponent& c, const std::vector<ProfilePoint>& profile, int sides, float base, float height) {
  const size_t first = c.vertices.size();
  const size_t count = profile.size();
  for (size_t i = 0; i < count; ++i) {
    const ProfilePoint& before = profile[i > 0 ? i - 1 : i];
    const ProfilePoint& after = profile[i + 1 < count ? i + 1 : i];
    const float dr = after.r - before.r, dz = after.z - before.z;
    for (int s = 0; s <= sides; ++s) {
      const float a = 2 * kPi * float(s) / float(sides) + kPi / float(sides);
      const float ca = std::cos(a), sa = std::sin(a);
      AddVertex(c, profile[i].r * ca, profile[i].r * sa, base + profile[i].z, dz * ca, dz * sa, -dr,
                float(s) / float(sides), (base + profile[i].z) / height);
    }
  }
  const auto at = [&](size_t ring, int s) { return static_cast<uint16_t>(first + ring * size_t(sides + 1) + size_t(s)); };
  for (size_t i = 0; i + 1 < count; ++i)
    for (int s = 0; s < sides; ++s) {
      AddFacedTriangle(c, at(i, s), at(i, s + 1), at(i + 1, s + 1));
      AddFacedTriangle(c, at(i, s), at(i + 1, s + 1), at(i + 1, s));
    }
}

// A globe of the radius round (0, 0, z).
void AddGlobe(ModelComponent& c, float radius, float z, float height) {
  std::vector<ProfilePoint> profile;
  constexpr int kRings = 10;
  for (int i = 0; i <= kRings; ++i) {
    const float a = -kPi / 2 + kPi * float(i) / kRings;
    profile.push_back({radius * std::cos(a), radius * std::sin(a)});
  }
  AddTurned(c, profile, kRoundSides, z, height);
}

// A five-pointed star standing in the x-z plane round (0, 0, z), its faces
// towards -y and +y.
void AddStar(ModelComponent& c, float radius, float z, float height) {
  constexpr int kPoints = 10;
  constexpr float kThickness = 0.5f;
  for (const float y : {-kThickness, kThickness}) {
    const uint16_t centre = AddVertex(c, 0, y, z, 0, y, 0, 0.5f, z / height);
    uint16_t rim[kPoints];
    for (int k = 0; k < kPoints; ++k) {
      const float a = kPi / 2 + 2 * kPi * float(k) / kPoints;
      const float r = k % 2 == 0 ? radius : radius * 0.42f;
      rim[k] = AddVertex(c, r * std::cos(a), y, z + r * std::sin(a), 0, y, 0, 0.5f + 0.5f * std::cos(a),
                         (z + r * std::sin(a)) / height);
    }
    // Counter-clockwise round the x-z plane the fan faces -y.
    for (int k = 0; k < kPoints; ++k) {
      const uint16_t a = rim[k], b = rim[(k + 1) % kPoints];
      if (y < 0)
        AddFacedTriangle(c, centre, a, b);
      else
        AddFacedTriangle(c, centre, b, a);
    }
  }
  // The star's edges, each a quad between the two faces.
  const uint16_t front = static_cast<uint16_t>(c.vertices.size() - 2 * (kPoints + 1));
  const uint16_t back = static_cast<uint16_t>(front + kPoints + 1);
  for (int k = 0; k < kPoints; ++k) {
    const uint16_t f0 = uint16_t(front + 1 + k), f1 = uint16_t(front + 1 + (k + 1) % kPoints);
    const uint16_t b0 = uint16_t(back + 1 + k), b1 = uint16_t(back + 1 + (k + 1) % kPoints);
    AddFacedTriangle(c, f0, b0, b1);
    AddFacedTriangle(c, f0, b1, f1);
  }
}

// A loop on each side (+x and -x): an arm out from the rim at each end and
// the grip joining them.
void AddHandles(ModelComponent& c, const TrophyShape& shape, float base) {
  constexpr float kHalfThickness = 0.35f;
  const float z0 = base + shape.handleZ0, z1 = base + shape.handleZ1;
  for (const float side : {-1.0f, 1.0f}) {
    const float in = side * shape.handleRim, out = side * shape.handleOut;
    const float grip = side * (shape.handleOut - 2 * kHalfThickness);
    AddBox(c, std::min(in, out), -kHalfThickness, z1 - 2 * kHalfThickness, std::max(in, out), kHalfThickness, z1);
    AddBox(c, std::min(in, out), -kHalfThickness, z0, std::max(in, out), kHalfThickness, z0 + 2 * kHalfThickness);
    AddBox(c, std::min(grip, out), -kHalfThickness, z0, std::max(grip, out), kHalfThickness, z1);
  }
}

float ShapeHeight(const TrophyShape& shape, float plinth) {
  float top = 0;
  for (const ProfilePoint& p : shape.profile) top = std::max(top, p.z);
  if (shape.globeRadius > 0) top = std::max(top, shape.globeZ + shape.globeRadius);
  if (shape.starRadius > 0) top = std::max(top, shape.starZ + shape.starRadius);
  return plinth + top;
}

}  // namespace

const char* TrophyMetal(int number) {
  static const char* const kMetals[kTrophyCount] = {"trophy_bronze", "trophy_bronze", "trophy_silver", "trophy_silver",
                                                    "trophy_gold",   "trophy_gold",   "trophy_silver", "trophy_gold"};
  return kMetals[number >= 1 && number <= kTrophyCount ? number - 1 : 0];
}

ModelComponent TrophyModel(int number) {
  if (number < 1 || number > kTrophyCount) number = 1;
  const TrophyShape shape = Shapes()[size_t(number - 1)];
  float plinth = 0;
  for (const TrophyShape::Tier& tier : shape.plinth) plinth += tier.height;
  const float height = ShapeHeight(shape, plinth);

  ModelComponent c;
  c.name = "trophy_" + std::to_string(number);
  AddTurned(c, shape.profile, shape.sides, plinth, height);
  if (shape.handles) AddHandles(c, shape, plinth);
  if (shape.globeRadius > 0) AddGlobe(c, shape.globeRadius, plinth + shape.globeZ, height);
  if (shape.starRadius > 0) AddStar(c, shape.starRadius, plinth + shape.starZ, height);
  AddTextureGroup(c, 0, TrophyMetal(number));
  // The metal shows the environment map the Trophy page gives it.
  for (float& part : c.groups.back().specular) part = kMetalReflection;
  const uint32_t plinthFirst = static_cast<uint32_t>(c.triangles.size());
  float z = 0;
  for (const TrophyShape::Tier& tier : shape.plinth) {
    AddBox(c, -tier.halfWidth, -tier.halfWidth, z, tier.halfWidth, tier.halfWidth, z + tier.height);
    z += tier.height;
  }
  AddTextureGroup(c, plinthFirst, kPlinthTexture);
  c.groups.back().diffuse[0] = c.groups.back().diffuse[1] = c.groups.back().diffuse[2] = 0.6f;
  // Every trophy as tall, its middle at the origin, where the Trophy page's
  // camera looks.
  const float scale = kTrophyHeight / height;
  for (ModelVertex& v : c.vertices) {
    v.x *= scale;
    v.y *= scale;
    v.z = (v.z - height / 2) * scale;
  }
  return c;
}

Image TrophyMetalPicture(const std::string& metal) {
  Rgba tint = {230, 180, 60, 255};  // gold
  if (metal == "trophy_silver") tint = {205, 210, 222, 255};
  if (metal == "trophy_bronze") tint = {190, 110, 55, 255};
  if (metal == kPlinthTexture) tint = {70, 60, 72, 255};
  Image image(64, 64);
  for (uint32_t y = 0; y < image.height; ++y) {
    // A bright sky fading to the horizon, a light band, then a dark floor.
    const float t = float(y) / float(image.height - 1);
    float light = t < 0.45f ? 1.0f - 0.5f * t : t < 0.55f ? 1.15f : 0.35f - 0.2f * (t - 0.55f);
    for (uint32_t x = 0; x < image.width; ++x) {
      const float grain = ((x * 7 + y * 13) % 11) / 110.0f;
      const float l = std::min(1.3f, light + grain);
      image.At(x, y) = Rgba{static_cast<uint8_t>(std::min(255.0f, tint.r * l)),
                            static_cast<uint8_t>(std::min(255.0f, tint.g * l)),
                            static_cast<uint8_t>(std::min(255.0f, tint.b * l)), 255};
    }
  }
  return image;
}

bool WriteTrophies(const std::string& gameFolder, std::string* problem) {
  const std::filesystem::path data = std::filesystem::path(gameFolder) / "Data";
  const std::filesystem::path models = data / "models" / "UI" / "trophy";
  for (int number = 1; number <= kTrophyCount; ++number)
    if (!WriteSingleComponentModel(models / ("trophy_" + std::to_string(number) + ".qz4"), TrophyModel(number),
                                   problem))
      return false;
  // The models load their groups' pictures from their own folder; the
  // Trophy page takes its reflection of the metal from the textures folder.
  for (const char* picture : {"trophy_gold", "trophy_silver", "trophy_bronze", kPlinthTexture}) {
    const std::string bmp = BmpWrite24(TrophyMetalPicture(picture));
    const std::string file = std::string(picture) + ".bmp";
    if (!WritePictureFile(models / file, bmp, problem) || !WritePictureFile(data / "textures" / file, bmp, problem))
      return false;
  }
  return true;
}

}  // namespace tools
