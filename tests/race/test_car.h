// The flat ground and the mid-size test car that the car, weapon and pick-up
// suites race on: car record 0 with its handling file, the derived car data
// values and a box hull standing on the model's ground plane.
#pragma once

#include <bit>
#include <cstdint>
#include <fstream>
#include <string>

#include "gamedata/car_handling.h"
#include "gamedata/gamedb.h"
#include "physics/ground_grid.h"
#include "physics/rigid_body_shape.h"
#include "tools/ground_writer.h"

namespace test_car {

inline constexpr char kHandling[] =
    "mass 1200\nlength 4.4\nwidth 1.9\nheight 1.3\n"
    "FWradius 0.35\nFWwidth 0.25\nRWradius 0.37\nRWwidth 0.28\n"
    "FWplaceX 1.35\nFWplaceY 0.8\nFWplaceZ 0.35\nRWplaceX -1.35\nRWplaceY 0.8\nRWplaceZ 0.37\n"
    "FWfricA 1.6\nFWfricB 1.2\nRWfricA 1.7\nRWfricB 1.25\n"
    "SuspensionTravel 0.35\nSuspensionStiffness 32\nSuspensionDamping 3.5\n"
    "torqueMultiplyer 1.15\nslideOverSteer 0.3\nslideMaxSteerAngle 25\n"
    "changeUpRPM 6500\nchangeDownRPM 3000\nmaxRPM 7500\nengineMass 150\nengineFriction 0.05\n"
    "windResistance 0.35\nFWbrakeFactor 0.6\nRWbrakeFactor 0.4\n"
    "accelTravelTime 0.25\nbrakeTravelTime 0.2\nweightTransHeight 0.5\n";

// Writes a flat ground 1800 units square round the origin into folder and
// loads it.
inline bool LoadFlatGround(const std::string& folder) {
  tools::GroundWriter ground(2000, 2000);
  ground.AddRectangle(-900, -900, 900, 900, 0.0f);
  return ground.WriteFile(folder + "/track.gnd") && LoadGround((folder + "/track").c_str());
}

// Gives the record the test car's handling (written to folder/qzcar.txt and
// read back), torque curve, gears and car data words, and its box hull.
inline bool SetUpRecord(CarRecord& record, const std::string& folder) {
  const std::string file = folder + "/qzcar.txt";
  std::ofstream(file) << kHandling;
  CarHandling& h = record.handling;
  for (int i = 0; i < kCarTorqueValues; ++i) {
    const float t = static_cast<float>(i) / 31.0f;
    h.torqueCurve[i] = 5.0f * 6000.0f * (0.55f + 1.2f * t - 1.1f * t * t);
  }
  const float ratios[3] = {-2.9f, 1.8f, 1.2f};
  for (int i = 0; i < 3; ++i) h.gearValues[i] = 1.0f / (3.6f * ratios[i]);
  h.gearCount = 2;
  h.angle = 32.0f * 0.017453292f;
  h.reciprocal = 1.0f / 1.1f;
  h.carDataWordA = std::bit_cast<uint32_t>(0.02f);
  h.carDataWordB = std::bit_cast<uint32_t>(25.0f);
  if (!ReadCarParameters(&record.shape, &h, file.c_str())) return false;
  BuildBoxHull(record.shape, -2.2f, 2.2f, -0.95f, 0.95f, 0.0f, 1.3f);
  return true;
}

}  // namespace test_car
