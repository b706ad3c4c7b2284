// The game's per-car and per-track data files, read and written by kind.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

// File kinds.
constexpr int kGameFileCarData = 0;       // "qzcar.dat" of a car (index = car 0..12)
constexpr int kGameFileGhost = 1;
constexpr int kGameFileCollisionHull = 3;  // "collision.qz3" of a car, into a RigidBodyShape
constexpr int kGameFileRacingLine = 4;
constexpr int kGameFileDistances = 5;
constexpr int kGameFileGamma = 6;

// A car data file: 61 little-endian words, floats and integers mixed. The
// database derives handling values from a few of them; the car physics reads
// the rest from the car record.
constexpr int kCarDataWords = 61;
constexpr size_t kCarDataBytes = 244;

struct CarData {
  uint32_t words[kCarDataWords] = {};

  float Float(int i) const { return std::bit_cast<float>(words[i]); }
  uint32_t Word(int i) const { return words[i]; }

  static constexpr int kDriveRatio = 5;     // float
  static constexpr int kFirstGearRatio = 7;  // floats 7 onward
  static constexpr int kGearCount = 10;     // word
  static constexpr int kTorqueCurve = 14;   // 32 floats
  static constexpr int kWordB = 47;
  static constexpr int kAngleDegrees = 55;  // float
  static constexpr int kReciprocalOf = 56;  // float
  static constexpr int kWordA = 57;
};

// Reads a game file of the kind into buffer (size bytes). Kind 0: 1 when
// the car data was read whole, 0 when the file is missing or short (the
// buffer then holds a CarData). Kind 3: buffer is a RigidBodyShape; the
// collision hull is loaded and the shape's shared contact values set; 0.
int32_t ReadGameFile(int kind, void* buffer, int32_t size, int32_t index);
