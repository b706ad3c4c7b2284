#include "tools/car_generator.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "gamedata/game_names.h"

namespace tools {

namespace {

constexpr float kPi = 3.14159265358979f;
// The paint's specular colour: the environment map (the world's in a race,
// the front end's on the car pages) shows this strongly on the body.
constexpr float kBodyReflection = 0.8f;
// How far the bonnet view's eye stands over the roof.
constexpr float kEyeOverRoof = 0.3f;

// The shape of a style: how the body's cross-section changes along it.
struct Style {
  const char* name;
  float length, width, height;
  float noseLow;      // how far the nose drops (0..1 of the height)
  float tailLow;      // how far the tail drops
  float roundness;    // superellipse exponent: 2 round, large square
  float cabinBack;    // where the cabin peaks along the body (0 nose, 1 tail)
  float wheelRadius;
  float massScale;
};

// Killer, Steady, Fast, Rounder (car mod 4), then the secret car.
const Style kStyles[5] = {
    {"Killer", 5.2f, 2.5f, 1.2f, 0.75f, 0.2f, 6.0f, 0.65f, 0.52f, 1.1f},
    {"Steady", 5.0f, 2.4f, 1.6f, 0.35f, 0.1f, 8.0f, 0.55f, 0.50f, 1.25f},
    {"Fast", 5.4f, 2.3f, 1.0f, 0.85f, 0.3f, 4.0f, 0.6f, 0.46f, 0.9f},
    {"Rounder", 4.8f, 2.5f, 1.4f, 0.5f, 0.5f, 2.2f, 0.5f, 0.50f, 1.0f},
    {"Secret", 5.6f, 2.4f, 1.05f, 0.9f, 0.4f, 3.0f, 0.62f, 0.48f, 0.85f},
};

Vec3f Unit(Vec3f a) {
  float l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
  return l > 0 ? Vec3f{a.x / l, a.y / l, a.z / l} : Vec3f{0, 0, 1};
}

uint32_t FloatWord(float f) { return std::bit_cast<uint32_t>(f); }

// A point of a superellipse of exponent e at angle a, half sizes hy, hz.
void SuperEllipse(float a, float e, float hy, float hz, float* y, float* z) {
  float c = std::cos(a), s = std::sin(a);
  *y = hy * std::copysign(std::pow(std::fabs(c), 2.0f / e), c);
  *z = hz * std::copysign(std::pow(std::fabs(s), 2.0f / e), s);
}

void AddTriangle(GeneratedMesh& mesh, uint16_t a, uint16_t b, uint16_t c) { mesh.triangles.push_back({a, b, c}); }

// The body's section height at t (0 nose .. 1 tail): low nose, cabin peak,
// tail drop.
float SectionHeight(const Style& st, float scale, float t) {
  const float height = st.height * scale;
  float peak = 1.0f - std::pow(std::fabs(t - st.cabinBack) / std::max(st.cabinBack, 1.0f - st.cabinBack), 2.0f);
  float end = t < st.cabinBack ? st.noseLow * (1.0f - t / st.cabinBack) : st.tailLow * (t - st.cabinBack) / (1.0f - st.cabinBack);
  return height * std::max(0.25f, 0.55f + 0.45f * peak - 0.5f * end);
}

float Clearance(float scale) { return 0.35f * scale; }

// The body lofted from cross-sections: `sections` along x, `around` points
// round each, capped at both ends. Normals point outwards.
GeneratedMesh Body(const Style& st, float scale, int sections, int around, const std::string& texture) {
  GeneratedMesh mesh;
  mesh.texture = texture;
  const float length = st.length * scale, halfWidth = st.width * scale * 0.5f;
  const float clearance = Clearance(scale);
  for (int i = 0; i <= sections; ++i) {
    float t = static_cast<float>(i) / sections;  // 0 nose .. 1 tail
    float x = length * (0.5f - t);
    float h = SectionHeight(st, scale, t);
    float w = halfWidth * (0.82f + 0.18f * std::sin(kPi * std::clamp(t * 1.15f, 0.0f, 1.0f)));
    for (int k = 0; k < around; ++k) {
      float a = 2 * kPi * k / around;
      float y, z;
      SuperEllipse(a, st.roundness, w, h * 0.5f, &y, &z);
      MeshVertex v;
      v.position = {x, y, clearance + h * 0.5f + z};
      v.normal = Unit(Vec3f{0, y / std::max(w, 1e-3f), z / std::max(h * 0.5f, 1e-3f)});
      v.u = static_cast<float>(k) / around;
      v.v = t;
      mesh.vertices.push_back(v);
    }
  }
  for (int i = 0; i < sections; ++i)
    for (int k = 0; k < around; ++k) {
      uint16_t a = static_cast<uint16_t>(i * around + k), b = static_cast<uint16_t>(i * around + (k + 1) % around);
      uint16_t c = static_cast<uint16_t>(a + around), d = static_cast<uint16_t>(b + around);
      // Counter-clockwise seen from outside (section i is ahead of i + 1).
      AddTriangle(mesh, a, c, b);
      AddTriangle(mesh, b, c, d);
    }
  // Caps: a centre vertex at each end.
  for (int end = 0; end < 2; ++end) {
    int ring = end == 0 ? 0 : sections;
    Vec3f centre{0, 0, 0};
    for (int k = 0; k < around; ++k) {
      const Vec3f& p = mesh.vertices[ring * around + k].position;
      centre = {centre.x + p.x / around, centre.y + p.y / around, centre.z + p.z / around};
    }
    uint16_t c = static_cast<uint16_t>(mesh.vertices.size());
    mesh.vertices.push_back({centre, {end == 0 ? 1.0f : -1.0f, 0, 0}, 0.5f, end == 0 ? 0.0f : 1.0f});
    for (int k = 0; k < around; ++k) {
      uint16_t a = static_cast<uint16_t>(ring * around + k), b = static_cast<uint16_t>(ring * around + (k + 1) % around);
      if (end == 0)
        AddTriangle(mesh, c, a, b);
      else
        AddTriangle(mesh, c, b, a);
    }
  }
  // Face normals decide the winding check in the tests; keep the vertex
  // normals as the smooth outward ones computed above.
  return mesh;
}

// A wheel: a cylinder round the y axis with flat hubs.
GeneratedMesh Wheel(float radius, float width, int segments, const std::string& texture) {
  GeneratedMesh mesh;
  mesh.texture = texture;
  for (int side = 0; side < 2; ++side) {
    float y = side == 0 ? width * 0.5f : -width * 0.5f;
    for (int k = 0; k < segments; ++k) {
      float a = 2 * kPi * k / segments;
      MeshVertex v;
      v.position = {radius * std::cos(a), y, radius * std::sin(a)};
      v.normal = {std::cos(a), 0, std::sin(a)};
      v.u = static_cast<float>(k) / segments;
      v.v = static_cast<float>(side);
      mesh.vertices.push_back(v);
    }
  }
  for (int k = 0; k < segments; ++k) {
    uint16_t a = static_cast<uint16_t>(k), b = static_cast<uint16_t>((k + 1) % segments);
    uint16_t c = static_cast<uint16_t>(a + segments), d = static_cast<uint16_t>(b + segments);
    AddTriangle(mesh, a, b, c);
    AddTriangle(mesh, b, d, c);
  }
  for (int side = 0; side < 2; ++side) {
    uint16_t centre = static_cast<uint16_t>(mesh.vertices.size());
    float y = side == 0 ? width * 0.5f : -width * 0.5f;
    mesh.vertices.push_back({{0, y, 0}, {0, side == 0 ? 1.0f : -1.0f, 0}, 0.5f, 0.5f});
    for (int k = 0; k < segments; ++k) {
      uint16_t a = static_cast<uint16_t>(side * segments + k);
      uint16_t b = static_cast<uint16_t>(side * segments + (k + 1) % segments);
      if (side == 0)
        AddTriangle(mesh, centre, b, a);
      else
        AddTriangle(mesh, centre, a, b);
    }
  }
  return mesh;
}

GeneratedMesh Box(Vec3f lo, Vec3f hi) {
  GeneratedMesh mesh;
  mesh.texture = "";
  for (int i = 0; i < 8; ++i) {
    MeshVertex v;
    v.position = {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
    v.normal = Unit(Vec3f{(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f});
    mesh.vertices.push_back(v);
  }
  // Six faces, outward.
  const uint16_t faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& f : faces) {
    AddTriangle(mesh, f[0], f[1], f[2]);
    AddTriangle(mesh, f[0], f[2], f[3]);
  }
  return mesh;
}

}  // namespace

CarDesign GenerateCar(int number) {
  number = std::clamp(number, 0, kCarCount - 1);
  const int styleIndex = number == 12 ? 4 : number % 4;
  const int classIndex = number == 12 ? 2 : number / 4;
  const Style& st = kStyles[styleIndex];
  CarDesign car;
  car.number = number;
  const char* style;
  const char* carClass;
  GetCarStyleAndClass(static_cast<uint32_t>(number), &style, &carClass);
  car.style = style;
  car.carClass = carClass;
  // Higher classes are a little bigger and stronger.
  const float scale = 1.0f + 0.04f * static_cast<float>(classIndex);
  car.length = st.length * scale;
  car.width = st.width * scale;
  car.height = st.height * scale + 0.35f * scale;
  car.wheelRadius = st.wheelRadius * scale;
  car.wheelWidth = 0.45f * scale;
  car.wheelbase = car.length * 0.62f;
  car.track = car.width * 0.86f;

  const std::string paint = "carbody.bmp";
  static const int kSections[kBodyLevels] = {16, 12, 10, 8, 6, 4, 3};
  static const int kAround[kBodyLevels] = {20, 16, 12, 10, 8, 6, 4};
  for (int level = 0; level < kBodyLevels; ++level) {
    car.body[level].push_back(Body(st, scale, kSections[level], kAround[level], paint));
    car.body[level].back().specular = kBodyReflection;
  }
  static const int kWheelSegments[kWheelLevels] = {18, 12, 8, 6};
  for (int level = 0; level < kWheelLevels; ++level)
    car.wheel[level].push_back(Wheel(car.wheelRadius, car.wheelWidth, kWheelSegments[level], "tyre.bmp"));
  car.collision = Box({-car.length * 0.5f, -car.width * 0.5f, 0.3f * scale},
                      {car.length * 0.5f, car.width * 0.5f, car.height});
  car.lodDistances = {15, 30, 50, 80, 120, 180, 260, 400};

  const float mass = 1200.0f * st.massScale * scale;
  const float fx = car.wheelbase * 0.5f, fy = car.track * 0.5f;
  car.handling = {
      {"mass", mass},
      {"length", car.length},
      {"width", car.width},
      {"height", car.height},
      {"FWradius", car.wheelRadius},
      {"FWwidth", car.wheelWidth},
      {"RWradius", car.wheelRadius * 1.05f},
      {"RWwidth", car.wheelWidth * 1.1f},
      {"FWplaceX", fx},
      {"FWplaceY", fy},
      {"FWplaceZ", car.wheelRadius},
      {"RWplaceX", -fx},
      {"RWplaceY", fy},
      {"RWplaceZ", car.wheelRadius * 1.05f},
      {"FWfricA", 1.6f},
      {"FWfricB", 1.2f},
      {"RWfricA", 1.7f},
      {"RWfricB", 1.25f},
      {"SuspensionTravel", 0.35f},
      {"SuspensionStiffness", 28.0f + 4.0f * classIndex},
      {"SuspensionDamping", 3.5f},
      {"torqueMultiplyer", 1.0f + 0.15f * classIndex},
      {"slideOverSteer", 0.3f},
      {"slideMaxSteerAngle", 25.0f},
      {"changeUpRPM", 6500.0f},
      {"changeDownRPM", 3000.0f},
      {"maxRPM", 7500.0f},
      {"engineMass", 150.0f},
      {"engineFriction", 0.05f},
      {"windResistance", 0.35f},
      {"FWbrakeFactor", 0.6f},
      {"RWbrakeFactor", 0.4f},
      {"handBrakeForce", 2.0f},
      {"accelTravelTime", 0.25f},
      {"brakeTravelTime", 0.2f},
      {"weightTransHeight", 0.5f},
  };
  // The bonnet view's eye: over the cabin's peak, clear of the roof, so that
  // the body (drawn from outside only) shows its bonnet ahead and below.
  const float eyeT = st.cabinBack;
  car.handling.push_back({"driverX", car.length * (0.5f - eyeT)});
  car.handling.push_back({"driverY", 0.0f});
  car.handling.push_back({"driverZ", Clearance(scale) + SectionHeight(st, scale, eyeT) + kEyeOverRoof});

  // qzcar.dat: a drive ratio, the reverse ratio (negative, so reverse drives
  // backwards) and two forward gear ratios (word 10 is the gear count, so two
  // gears above reverse keep every ratio clear of it), a torque curve rising
  // to a peak and falling, the brake strength (word 47) and the speed at
  // which steering lock falls off (word 57) as floats, a steering angle and a
  // value whose reciprocal the database keeps.
  car.carData.assign(61, 0);
  car.carData[5] = FloatWord(3.6f);
  car.carData[7] = FloatWord(-2.9f);
  car.carData[8] = FloatWord(1.8f);
  car.carData[9] = FloatWord(1.2f);
  car.carData[10] = 2;
  for (int i = 0; i < 32; ++i) {
    float t = static_cast<float>(i) / 31.0f;
    float torque = (5000.0f + 1000.0f * classIndex) * (0.55f + 1.2f * t - 1.1f * t * t);
    car.carData[14 + i] = FloatWord(std::max(5.0f, torque));
  }
  car.carData[47] = FloatWord(25.0f);
  car.carData[55] = FloatWord(32.0f);
  car.carData[56] = FloatWord(1.0f + 0.1f * classIndex);
  car.carData[57] = FloatWord(0.02f);
  return car;
}

std::string CarDataFile(const CarDesign& car) {
  std::string data;
  for (uint32_t word : car.carData)
    for (int b = 0; b < 4; ++b) data += static_cast<char>((word >> (8 * b)) & 0xFF);
  return data;
}

}  // namespace tools
