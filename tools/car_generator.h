// The demo cars: four styles in three classes and the secret car, each with
// a body in seven levels of detail, wheels in four, a collision box, the
// level-of-detail distances, the handling values of its "qzcar.txt" and the
// words of its "qzcar.dat". The same car number always gives the same car.
//
// Cars are x forward, y to the left, z up, in world units, the origin on
// the ground under the centre of the wheelbase.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/generated_mesh.h"

namespace tools {

constexpr int kCarCount = 13;
constexpr int kBodyLevels = 7;
constexpr int kWheelLevels = 4;

struct CarDesign {
  int number = 0;            // 0..12 (car = style + 4 x class; 12 the secret car)
  std::string style;         // "Killer", "Steady", "Fast", "Rounder", "Secret"
  std::string carClass;      // "Platinum", "Iridium", "Titanium"; "" for the secret car
  float length = 0, width = 0, height = 0;
  float wheelRadius = 0, wheelWidth = 0;
  float wheelbase = 0, track = 0;
  std::vector<GeneratedMesh> body[kBodyLevels];   // level 0 is the finest
  std::vector<GeneratedMesh> wheel[kWheelLevels];  // one wheel, axle along y, centred on the origin
  GeneratedMesh collision;                         // a box around the body
  std::vector<int> lodDistances;                   // 8 distances, nearest first
  // "qzcar.txt": key and value, in file order.
  std::vector<std::pair<std::string, float>> handling;
  // "qzcar.dat": the 61 words (floats and integers mixed).
  std::vector<uint32_t> carData;
};

CarDesign GenerateCar(int number);
// The car data file "qzcar.dat" of the car: its words, little-endian.
std::string CarDataFile(const CarDesign& car);

}  // namespace tools
