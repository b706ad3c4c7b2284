/*
 * Builds small meshes in code and writes them, with a few painted pictures, under the game's Data
 * folder. A model function starts an empty component, adds corners, then triangles that refer to
 * corners by index, then groups that refer to triangles by index. AddTextureGroup closes a group
 * over whatever triangles exist at that moment, so it has to run after the group's own triangles
 * and before those of the next group. WriteSetPieceModels runs the model functions, passes their
 * results to the file writers and gives up at the first write that fails.
 */
#include "tools/set_piece_models.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "tools/effect_texture_images.h"
#include "tools/image_writer.h"
#include "tools/texture_generator.h"

namespace tools {

namespace {

constexpr float kPi = 3.14159265f;

// The normal points from the model's origin through the corner, which is exact for a sphere about
// the origin and a smooth approximation for other shapes. A corner at the origin gets a zero
// normal instead of a division by zero. The returned index has 16 bits, so a component must stay
// within 65536 corners or indices wrap onto earlier ones.
uint16_t Vertex(ModelComponent& c, float x, float y, float z, float u, float v) {
  const float l = std::sqrt(x * x + y * y + z * z);
  const float s = l > 0 ? 1.0f / l : 0.0f;
  c.vertices.push_back({x, y, z, x * s, y * s, z * s, u, v});
  return static_cast<uint16_t>(c.vertices.size() - 1);
}

Image Metal(Rgba base, Rgba stripe) {
  Image image(32, 32, base);
  // y / 4 numbers bands of four rows and every fourth band is striped: rows 0 to 3 and 16 to 19.
  // The pattern repeats every 16 rows, so the picture tiles vertically without a break.
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x)
      if ((y / 4) % 4 == 0) image.At(x, y) = stripe;
  return image;
}

}  // namespace

// The normal is the cross product of the edges a to b and a to d, so it points to the side from
// which a, b, d run anticlockwise; swapping two corners flips it.
void AddFacedTriangle(ModelComponent& c, uint16_t a, uint16_t b, uint16_t d) {
  const ModelVertex &p = c.vertices[a], &q = c.vertices[b], &r = c.vertices[d];
  float n[3] = {(q.y - p.y) * (r.z - p.z) - (q.z - p.z) * (r.y - p.y), (q.z - p.z) * (r.x - p.x) - (q.x - p.x) * (r.z - p.z),
                (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x)};
  const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // Dropping a triangle shifts the numbers of those added later, so a caller that sets fixed
  // triangle ranges must pass only triangles with area.
  if (l <= 0) return;
  c.triangles.push_back({{a, b, d}, {n[0] / l, n[1] / l, n[2] / l}});
}

void AddTextureGroup(ModelComponent& c, uint32_t first, const std::string& texture) {
  // This also keeps the subtraction below from wrapping round when the component has no triangles.
  if (c.triangles.size() <= first) return;
  ModelGroup g;
  g.first = first;
  g.last = static_cast<uint32_t>(c.triangles.size()) - 1;  // inclusive
  g.texture = texture;
  c.groups.push_back(g);
}

// Needs x0 < x1, y0 < y1 and z0 < z1; with one pair swapped the faces would wind inwards. The
// faces share eight corners, whose texture coordinates follow x and y alone, so an upright face
// takes just one line of the texture.
void AddBox(ModelComponent& c, float x0, float y0, float z0, float x1, float y1, float z1) {
  const float xs[2] = {x0, x1}, ys[2] = {y0, y1}, zs[2] = {z0, z1};
  uint16_t v[8];
  // Bit 0 of the corner number picks x, bit 1 y and bit 2 z: corner 5 (binary 101) is x1, y0, z1.
  // The face table relies on this numbering.
  for (int i = 0; i < 8; ++i) v[i] = Vertex(c, xs[i & 1], ys[(i >> 1) & 1], zs[(i >> 2) & 1], (i & 1) ? 1.0f : 0.0f, (i & 2) ? 1.0f : 0.0f);
  const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  // Cutting from the first corner to the third gives two triangles with the same outward normal:
  // 0, 2, 3 and 0, 3, 1 at z0 both face straight down.
  for (const auto& f : faces) {
    AddFacedTriangle(c, v[f[0]], v[f[1]], v[f[2]]);
    AddFacedTriangle(c, v[f[0]], v[f[2]], v[f[3]]);
  }
}

bool WriteSingleComponentModel(const std::filesystem::path& file, const ModelComponent& c, std::string* problem) {
  Model model;
  model.components = {c};
  model.componentSlots = 1;
  return WritePictureFile(file, ModelWrite(model), problem);
}

// Makes 24 corners instead of 8, because the three faces that meet at a corner need different
// texture coordinates there.
void AddTexturedBox(ModelComponent& c, float x0, float y0, float z0, float x1, float y1, float z1) {
  const float xs[2] = {x0, x1}, ys[2] = {y0, y1}, zs[2] = {z0, z1};
  const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const auto& f : faces) {
    uint16_t v[4];
    for (int k = 0; k < 4; ++k) {
      const int i = f[k];
      v[k] = Vertex(c, xs[i & 1], ys[(i >> 1) & 1], zs[(i >> 2) & 1], corners[k][0], corners[k][1]);
    }
    AddFacedTriangle(c, v[0], v[1], v[2]);
    AddFacedTriangle(c, v[0], v[2], v[3]);
  }
}

ModelComponent StartSignModel() {
  ModelComponent c;
  c.name = "start";
  // The mast reaches down from the sign to the island the sign turns over.
  AddTexturedBox(c, -1.0f, -1.0f, -37.0f, 1.0f, 1.0f, 0.0f);
  // The board's foot lies at z = 0, where the mast ends, and both are centred on the z axis, so a
  // turn about that axis leaves the mast in place.
  AddTexturedBox(c, -24.0f, -1.0f, 0.0f, 24.0f, 1.0f, 16.0f);
  AddTextureGroup(c, 0, kStartSignTexture);
  return c;
}

ModelComponent HaemoDiskModel() {
  ModelComponent c;
  c.name = "HaemoDisk";
  constexpr int kSides = 16;
  constexpr float kRadius = 18.0f, kHalfHeight = 2.5f;
  // The disk: top and bottom faces round a centre, and the rim.
  const uint16_t top = Vertex(c, 0, 0, kHalfHeight, 0.5f, 0.5f);
  const uint16_t bottom = Vertex(c, 0, 0, -kHalfHeight, 0.5f, 0.5f);
  // The extra entry repeats the first position, so the loop below can take i + 1 without wrapping.
  uint16_t upper[kSides + 1], lower[kSides + 1];
  for (int i = 0; i <= kSides; ++i) {
    const float a = 2 * kPi * i / kSides;
    upper[i] = Vertex(c, kRadius * std::cos(a), kRadius * std::sin(a), kHalfHeight, 0.5f + 0.5f * std::cos(a),
                      0.5f + 0.5f * std::sin(a));
    lower[i] = Vertex(c, kRadius * std::cos(a), kRadius * std::sin(a), -kHalfHeight, 0.5f + 0.5f * std::cos(a),
                      0.5f + 0.5f * std::sin(a));
  }
  for (int i = 0; i < kSides; ++i) {
    AddFacedTriangle(c, top, upper[i], upper[i + 1]);
    // The lower face runs the other way round from the upper one, so that it faces down.
    AddFacedTriangle(c, bottom, lower[i + 1], lower[i]);
    AddFacedTriangle(c, lower[i], lower[i + 1], upper[i + 1]);
    AddFacedTriangle(c, lower[i], upper[i + 1], upper[i]);
  }
  AddTextureGroup(c, 0, "pole_disk");
  // The spikes round the rim, each a thin pyramid pointing outwards.
  const uint32_t spikes = static_cast<uint32_t>(c.triangles.size());
  // The half step puts the spikes at 22.5, 67.5 degrees and so on. The base corners lie w to
  // either side along the rim's tangent (-sa, ca), and the base gets no face because it sits
  // against the disk.
  for (int i = 0; i < 8; ++i) {
    const float a = 2 * kPi * (i + 0.5f) / 8;
    const float ca = std::cos(a), sa = std::sin(a);
    const uint16_t tip = Vertex(c, (kRadius + 10) * ca, (kRadius + 10) * sa, 0, 0.5f, 0.0f);
    const float w = 2.0f;
    const uint16_t b0 = Vertex(c, kRadius * ca - w * sa, kRadius * sa + w * ca, kHalfHeight, 0, 1);
    const uint16_t b1 = Vertex(c, kRadius * ca + w * sa, kRadius * sa - w * ca, kHalfHeight, 1, 1);
    const uint16_t b2 = Vertex(c, kRadius * ca + w * sa, kRadius * sa - w * ca, -kHalfHeight, 1, 1);
    const uint16_t b3 = Vertex(c, kRadius * ca - w * sa, kRadius * sa + w * ca, -kHalfHeight, 0, 1);
    AddFacedTriangle(c, tip, b0, b1);
    AddFacedTriangle(c, tip, b1, b2);
    AddFacedTriangle(c, tip, b2, b3);
    AddFacedTriangle(c, tip, b3, b0);
  }
  // The disk made 16 * 4 = 64 triangles, so this group runs from 64 to 95.
  AddTextureGroup(c, spikes, "pole_spikes");
  return c;
}

ModelComponent ShipModel(const std::string& name, float length) {
  ModelComponent c;
  c.name = name;
  // For a length of 60 the hull is 15 wide, 60 long and 10 high, the wings span 60, and the fin
  // rises from 5 to 15 over the rear quarter.
  const float l = length / 2, w = length / 8, h = length / 12;
  AddBox(c, -w, -l, -h, w, l, h);                      // the hull, nose along +y
  AddBox(c, -length / 2, -l / 3, -h / 3, length / 2, l / 6, h / 3);  // the wings
  AddBox(c, -w / 2, -l, h, w / 2, -l / 2, 3 * h);      // the tail fin
  AddTextureGroup(c, 0, "ship_hull");
  return c;
}

ModelComponent ExplosionBallModel() {
  ModelComponent c;
  c.name = "explosionBall";
  constexpr int kRings = 8, kSegments = 16;
  // A sphere of rings from pole to pole; v runs down from the top, u round
  // it, so the scrolling fire wraps the ball.
  for (int r = 0; r <= kRings; ++r) {
    const float a = kPi * r / kRings;
    // Seventeen corners a ring: the last lies where the first does but has u = 1 instead of 0, so
    // the texture does not run backwards across the seam. v ends at 0.5, half the texture's
    // height.
    for (int s = 0; s <= kSegments; ++s) {
      const float b = 2 * kPi * s / kSegments;
      Vertex(c, std::sin(a) * std::cos(b), std::sin(a) * std::sin(b), std::cos(a), static_cast<float>(s) / kSegments,
             0.5f * r / kRings);
    }
  }
  for (int r = 0; r < kRings; ++r)
    for (int s = 0; s < kSegments; ++s) {
      // b is the corner one ring below a, 17 further on. This matches the order in which the loops
      // above add corners, so nothing else may be added before them.
      const uint16_t a = static_cast<uint16_t>(r * (kSegments + 1) + s), b = static_cast<uint16_t>(a + kSegments + 1);
      AddFacedTriangle(c, a, b, static_cast<uint16_t>(b + 1));
      // In the top ring a and a + 1 are the same point, so this triangle has no area and is
      // dropped.
      AddFacedTriangle(c, a, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(a + 1));
    }
  AddTextureGroup(c, 0, "smoke");
  return c;
}

ModelComponent BombletModel() {
  ModelComponent c;
  c.name = "cBomb";
  constexpr float r = 0.35f;
  // The glow texture seen from above: the tips at its bright centre, the rim
  // a quarter of the way out, so no face takes the texture's dark border.
  const uint16_t top = Vertex(c, 0, 0, r, 0.5f, 0.5f), bottom = Vertex(c, 0, 0, -r, 0.5f, 0.5f);
  uint16_t rim[4];
  for (int i = 0; i < 4; ++i) {
    const float a = kPi / 2 * i;
    rim[i] = Vertex(c, r * std::cos(a), r * std::sin(a), 0, 0.5f + 0.25f * std::cos(a), 0.5f + 0.25f * std::sin(a));
  }
  for (int i = 0; i < 4; ++i) {
    AddFacedTriangle(c, top, rim[i], rim[(i + 1) % 4]);
    AddFacedTriangle(c, bottom, rim[(i + 1) % 4], rim[i]);
  }
  AddTextureGroup(c, 0, "blob");
  return c;
}

ModelComponent PickupPodModel() {
  ModelComponent c;
  c.name = "powerup";
  // A cube whose every triangle has its own three corners, 36 in all: the
  // pick-up manager moves each corner on its own. Each face is split along
  // a diagonal; the first halves are the shell, the second halves the core
  // that glows in the pod's colour.
  constexpr float h = 0.75f;
  const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  auto corner = [&](int i, float u, float v) {
    return Vertex(c, (i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h, u, v);
  };
  // The halves form the outer loop so that all six shell triangles come before the six core ones.
  // Triangle t then owns corners 3t to 3t + 2, and the fixed ranges 0 to 5 and 6 to 11 below hold.
  for (int half = 0; half < 2; ++half)
    for (const auto& f : faces) {
      const int a = f[0], b = half ? f[2] : f[1], d = half ? f[3] : f[2];
      const uint16_t va = corner(a, 0, 0), vb = corner(b, 1, 0), vd = corner(d, 1, 1);
      AddFacedTriangle(c, va, vb, vd);
    }
  ModelGroup shell;
  shell.first = 0;
  shell.last = 5;
  shell.diffuse[0] = 0.75f, shell.diffuse[1] = 0.8f, shell.diffuse[2] = 0.9f;
  ModelGroup core;
  core.first = 6;
  core.last = 11;
  c.groups = {shell, core};
  return c;
}

bool WriteSetPieceModels(const std::string& gameFolder, std::string* problem) {
  const std::filesystem::path data = std::filesystem::path(gameFolder) / "Data";
  const std::filesystem::path anims = data / "models" / "bg_anims";
  const std::filesystem::path tracks = data / "models" / "tracks";
  // The chain stops at the first failure with its problem text; files written before it stay on
  // disk.
  if (!WriteSingleComponentModel(anims / "HaemoDisk.qz4", HaemoDiskModel(), problem) ||
      !WriteSingleComponentModel(anims / "ship2.qz4", ShipModel("ship2", 60.0f), problem) ||
      !WriteSingleComponentModel(anims / "MarsShip.qz4", ShipModel("MarsShip", 90.0f), problem) ||
      !WriteSingleComponentModel(anims / "powerup.qz4", PickupPodModel(), problem) ||
      !WriteSingleComponentModel(data / "models" / "explosionBall.qz4", ExplosionBallModel(), problem) ||
      !WriteSingleComponentModel(data / "models" / "cBomb.qz4", BombletModel(), problem) ||
      !WriteSingleComponentModel(anims / "start.qz4", StartSignModel(), problem) ||
      !WritePictureFile(data / "textures" / (std::string(kStartSignTexture) + ".bmp"),
                        BmpWrite24(GenerateTexture(std::string(kStartSignTexture) + ".bmp")), problem))
    return false;
  Image energy(8, 32);
  for (uint32_t y = 0; y < energy.height; ++y)
    for (uint32_t x = 0; x < energy.width; ++x) {
      // Twice the distance from the middle of the 8 columns: 7, 5, 3, 1, 1, 3, 5, 7. Brightness
      // runs from 45 at the sides to 225 in the middle, and the 7 and 30 must change with the
      // width to keep it within a byte.
      const int edge = static_cast<int>(std::abs(static_cast<int>(x) * 2 - 7));
      const uint8_t v = static_cast<uint8_t>(255 - edge * 30);
      energy.At(x, y) = Rgba{static_cast<uint8_t>(v / 3), static_cast<uint8_t>(v * 3 / 4), v, 255};
    }
  // Both ships name the texture "ship_hull", and each of the two world folders gets its own
  // colours under that name.
  return WritePictureFile(tracks / "ThePole" / "pole_disk.bmp", BmpWrite24(Metal({120, 130, 150, 255}, {200, 40, 40, 255})),
                   problem) &&
         WritePictureFile(tracks / "ThePole" / "pole_spikes.bmp", BmpWrite24(Metal({230, 230, 240, 255}, {150, 160, 180, 255})),
                   problem) &&
         WritePictureFile(tracks / "ThePole" / "ship_hull.bmp", BmpWrite24(Metal({180, 185, 190, 255}, {40, 60, 160, 255})),
                   problem) &&
         WritePictureFile(tracks / "TheMoon" / "ship_hull.bmp", BmpWrite24(Metal({200, 110, 60, 255}, {60, 60, 60, 255})),
                   problem) &&
         WritePictureFile(tracks / "TheCity" / "L_energy.bmp", BmpWrite24(energy), problem);
}

}  // namespace tools
