#include "tools/sky_generator.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace tools {

namespace {

constexpr int kSegments = 16;
constexpr int kRings = 6;
constexpr float kPi = 3.14159265f;
// The dome reaches a little below the horizon, so no gap shows at the
// course's edge.
constexpr float kLowestElevation = -0.15f;

struct SkyColours {
  Rgba zenith, horizon;
};
constexpr SkyColours kWorldSkies[4] = {
    {{24, 28, 70, 255}, {210, 120, 70, 255}},    // the city at dusk
    {{90, 130, 200, 255}, {225, 235, 245, 255}},  // the polar day
    {{30, 90, 200, 255}, {150, 210, 240, 255}},   // the keys' bright sky
    {{0, 0, 0, 255}, {20, 20, 40, 255}},          // the moon's black sky
};

}  // namespace

namespace {

// A dome of the radius from the lowest elevation to the top, facing in,
// the texture repeated uRepeats times round it and vRepeats times from its
// foot to the top.
Mesh Dome(float radius, float lowest, float uRepeats, float vRepeats, const char* texture) {
  Mesh mesh;
  for (int ring = 0; ring <= kRings; ++ring) {
    const float t = static_cast<float>(ring) / kRings;  // 0 at the foot, 1 at the top
    const float elevation = lowest + t * (kPi / 2 - lowest);
    for (int s = 0; s <= kSegments; ++s) {
      const float azimuth = 2 * kPi * static_cast<float>(s) / kSegments;
      const float c = std::cos(elevation);
      ModelVertex v{};
      v.x = radius * c * std::cos(azimuth);
      v.y = radius * c * std::sin(azimuth);
      v.z = radius * std::sin(elevation);
      v.nx = -v.x / radius;
      v.ny = -v.y / radius;
      v.nz = -v.z / radius;
      v.u = static_cast<float>(s) / kSegments * uRepeats;
      v.v = (1.0f - t) * vRepeats;
      mesh.vertices.push_back(v);
    }
  }
  auto index = [](int ring, int s) { return static_cast<uint16_t>(ring * (kSegments + 1) + s); };
  auto add = [&](uint16_t a, uint16_t b, uint16_t c) {
    const ModelVertex &p = mesh.vertices[a], &q = mesh.vertices[b], &r = mesh.vertices[c];
    float n[3] = {(q.y - p.y) * (r.z - p.z) - (q.z - p.z) * (r.y - p.y),
                  (q.z - p.z) * (r.x - p.x) - (q.x - p.x) * (r.z - p.z),
                  (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x)};
    // Inwards: towards the centre the camera stands near.
    if (n[0] * (p.x + q.x + r.x) + n[1] * (p.y + q.y + r.y) + n[2] * (p.z + q.z + r.z) > 0) {
      std::swap(b, c);
      for (float& f : n) f = -f;
    }
    const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (l <= 0) return;  // the rows meet at the top
    mesh.triangles.push_back({{a, b, c}, {n[0] / l, n[1] / l, n[2] / l}});
  };
  for (int ring = 0; ring < kRings; ++ring)
    for (int s = 0; s < kSegments; ++s) {
      add(index(ring, s), index(ring, s + 1), index(ring + 1, s + 1));
      add(index(ring, s), index(ring + 1, s + 1), index(ring + 1, s));
    }
  ModelGroup group;
  group.first = 0;
  group.last = static_cast<uint32_t>(mesh.triangles.size()) - 1;  // inclusive
  group.texture = texture;
  mesh.groups.push_back(group);
  return mesh;
}

// The cloud layer hangs inside the dome, from a little above the horizon.
constexpr float kCloudRadiusShare = 0.9f;
constexpr float kCloudFoot = 0.12f;

}  // namespace

Mesh SkyDome(float radius) { return Dome(radius, kLowestElevation, 4.0f, 1.0f, "sky"); }
Mesh CloudLayer(float radius) { return Dome(kCloudRadiusShare * radius, kCloudFoot, 6.0f, 3.0f, "clouds"); }

Image CloudPicture() {
  // Soft puffs: the alpha channel is the sum of a few round blobs
  // that wrap at the picture's edges, so the layer tiles without seams.
  constexpr uint32_t kSide = 64;
  // A light grey, so that over the palest sky the clouds stay below white.
  Image image(kSide, kSide, {212, 216, 224, 0});
  const float blobs[][3] = {{10, 12, 9}, {34, 8, 12}, {52, 30, 10}, {20, 40, 13}, {44, 52, 9}, {6, 56, 7}};
  for (uint32_t y = 0; y < kSide; ++y)
    for (uint32_t x = 0; x < kSide; ++x) {
      float sum = 0;
      for (const auto& b : blobs) {
        float dx = std::fabs(float(x) - b[0]), dy = std::fabs(float(y) - b[1]);
        dx = std::min(dx, float(kSide) - dx);
        dy = std::min(dy, float(kSide) - dy);
        sum += std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy) / b[2]);
      }
      image.At(x, y).a = static_cast<uint8_t>(std::lround(std::min(1.0f, sum) * 200.0f));
    }
  return image;
}

Image SkyPicture(int circuit) {
  const SkyColours& c = kWorldSkies[circuit & 3];
  Image image(16, 64);
  for (uint32_t y = 0; y < image.height; ++y) {
    const float t = static_cast<float>(y) / (image.height - 1);
    auto mix = [t](uint8_t a, uint8_t b) { return static_cast<uint8_t>(std::lround(a + (b - a) * t)); };
    const Rgba row{mix(c.zenith.r, c.horizon.r), mix(c.zenith.g, c.horizon.g), mix(c.zenith.b, c.horizon.b), 255};
    for (uint32_t x = 0; x < image.width; ++x) image.At(x, y) = row;
  }
  if ((circuit & 3) == 3) {
    // A few stars over the moon, at fixed places.
    const uint32_t stars[][2] = {{2, 5}, {9, 11}, {13, 3}, {5, 20}, {11, 27}, {3, 33}, {14, 16}, {7, 40}};
    for (const auto& s : stars) image.At(s[0], s[1]) = Rgba{230, 230, 255, 255};
  }
  return image;
}

bool WriteSky(const std::string& skyFolder, int circuit, float radius, bool clouds, std::string* problem) {
  std::error_code error;
  std::filesystem::create_directories(skyFolder, error);
  const std::filesystem::path folder(skyFolder);
  const std::string list = std::string("# the sky of this track\ndome\n") + (clouds ? "clouds\n" : "");
  if (error || !WriteImageFile((folder / "sky.lst").string(), list) ||
      !WriteImageFile((folder / "dome.qz3").string(), MeshWrite(SkyDome(radius))) ||
      !WriteImageFile((folder / "sky.bmp").string(), BmpWrite24(SkyPicture(circuit))) ||
      (clouds && (!WriteImageFile((folder / "clouds.qz3").string(), MeshWrite(CloudLayer(radius))) ||
                  !WriteImageFile((folder / "clouds.tga").string(), TgaWrite(CloudPicture(), 32, false))))) {
    *problem = "cannot write the sky in " + skyFolder;
    return false;
  }
  return true;
}

}  // namespace tools
