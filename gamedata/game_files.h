// The game's per-car and per-track data files, read and written by kind:
// the car data, ghost files, the car's collision hull, recorded racing
// lines, level-of-detail distances and gamma tables. Each file's name comes
// from the race selection (circuit and length) or from the index given.
//
// A missing or uncreatable file gives 0 or false without a message; a file
// whose contents do not fit the caller's buffer is refused (0, with a line
// on the debugger output), so no count read from a file runs past a buffer.
// Window thread only.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <cstdio>
#include <vector>

// File kinds.
constexpr int kGameFileCarData = 0;        // "qzcar.dat" of a car (index = car 0..12)
constexpr int kGameFileGhost = 1;          // the current track's ghost file (index = player slot)
constexpr int kGameFileCollisionHull = 3;  // "collision.qz3" of a car, into a RigidBodyShape
constexpr int kGameFileRacingLine = 4;     // "tyrovas<index>.rail" of the chosen track
constexpr int kGameFileDistances = 5;      // "distance.lod" of a car model (index = model number)
constexpr int kGameFileGamma = 6;          // the chosen track's gamma table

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
  // The car's centre of mass in the model's frame (floats 11, 12, 13); the
  // car's body keeps minus this vector as its centre-of-mass offset.
  static constexpr int kCentreOfMass = 11;
  static constexpr int kTorqueCurve = 14;   // 32 floats
  static constexpr int kWordB = 47;
  static constexpr int kAngleDegrees = 55;  // float
  static constexpr int kReciprocalOf = 56;  // float
  static constexpr int kWordA = 57;
};

// A gamma table as the display device takes it.
constexpr size_t kGammaTableBytes = 1536;
// The most bytes of a distance file that are read.
constexpr size_t kDistanceFileBytes = 260;

// Who recorded a ghost, on which track, with which car and database. The
// first eight words are stored in every ghost file; the last is 0 when a
// ghost is written and the sample byte count when one is read.
struct GhostInfo {
  char playerName[12] = {};
  uint32_t track = 0;
  uint32_t car = 0;
  uint32_t snapshotTag = 0;
  float lapRecord = 0;
  uint32_t revision = 0;
  uint32_t extra = 0;
};

// The ghost information of the last ghost read or written, and whether that
// read or write succeeded.
extern GhostInfo gGhostInfo;
extern bool gGhostInfoValid;

// What the ghost files need from above the game data: the ghost format's
// reader and writer (the race) and the program's revision number (the front
// end). The game installs them at start-up. Without a reader and writer no
// ghost is read or written; without the revision it is written as 0.
struct GameFileServices {
  // Reads the ghost at the file into buffer (at most size bytes) and its
  // information into info; the sample bytes read, 0 on failure.
  int32_t (*ghostRead)(FILE* file, void* buffer, int32_t size, GhostInfo* info) = nullptr;
  // Makes the ghost file of bytes of samples and the information in out;
  // the game data puts it on disk whole or not at all.
  bool (*ghostWrite)(std::string* out, const void* samples, int32_t bytes, const GhostInfo& info) = nullptr;
  int32_t (*revision)() = nullptr;
};
void SetGameFileServices(const GameFileServices& services);
const GameFileServices& GetGameFileServices();

// Reads a game file of the kind into buffer; size says what the buffer
// holds:
// - kind 0: buffer is a CarData and size kCarDataBytes; 1 when the car data
//   was read whole, 0 when the file is missing or short.
// - kind 1: size bytes of ghost samples; the bytes read (0 on failure). The
//   ghost information becomes gGhostInfo, valid only when the read worked.
//   The file is the download ghost when the ghost mode setting is 1.
// - kind 3: buffer is a RigidBodyShape; the hull of car index is loaded
//   from its "collision.qz3" (a car without one keeps its hull) and the
//   shape's shared contact values set; 0.
// - kind 4: the racing line numbered index, size bytes at most; the byte
//   count of the line, 0 when the file is missing, short or larger than the
//   buffer.
// - kind 5: size integers at most, taken from the text's numbers (split at
//   blanks, commas and tabs); 1 when the whole 260 bytes were read, else 0
//   (the numbers found are stored either way).
// - kind 6: size at least kGammaTableBytes; 1 when the table was read whole.
// Any other kind reads nothing: 0.
int32_t ReadGameFile(int kind, void* buffer, int32_t size, int32_t index);

// The racing line numbered number ("tyrovas<number>.rail") of the track of
// the circuit (0..3) and length (0..2), named as the file layer finds it
// (empty for a track that is none of the 12), and read as kind 4 reads the
// chosen track's: the byte count, 0 when it is missing, short or larger
// than size.
std::string TrackRacingLinePath(int32_t circuit, int32_t length, int32_t number);
int32_t ReadTrackRacingLine(int32_t circuit, int32_t length, int32_t number, void* buffer, int32_t size);

// The game-folder data that decides a race, which every cabinet of a linked
// race must have alike, handed to take piece by piece: the time tables as
// loaded at start-up; then, read through the file layer, each track's
// collision files and racing lines and each car's handling, data and
// collision files, each after its name (a missing file gives its name
// alone). A track's description travels in the host's race set-up. What
// the game writes itself (the database, the attract copies, recordings and
// ghosts) and the registry are not in it: they differ between cabinets
// that race alike.
void ReadRaceData(const std::function<void(const void* bytes, size_t size)>& take);

// Writes a game file of the kind from buffer (size bytes):
// - kind 1: the samples as the local ghost of the current track for player
//   slot index; unless the ghost mode setting is 1 the written information
//   becomes gGhostInfo, valid when the write worked. The writer's result.
// - kind 4: the racing line numbered index + 1 (the reader's number for the
//   line written at index), its byte count and the bytes; true once on disk.
// Any other kind, or a file that cannot be created: false.
bool WriteGameFile(int kind, const void* buffer, int32_t size, int32_t index);

// The host paths of every file the game writes into the game folder whole
// or not at all (a temporary file beside it, then its rename): the
// database, and of each track its attract copies at 30 and 60 frames a
// second, its local ghost and its two racing lines. A file whose folder
// does not exist is left out.
std::vector<std::string> GameFolderFilesWritten();
// The files the game writes there together, in the order they are written
// (platform/durable_file.h, WriteFilesDurably): of each track and frame
// rate, the attract demo's recording and its attract copy.
std::vector<std::vector<std::string>> GameFolderGroupsWritten();
