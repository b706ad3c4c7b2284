// Racing-line files ("tyrovas<n>.rail"): whatever the two files of a track
// hold, loading refuses them or builds lines whose every tracker operation
// stays inside the line buffers and section tables.
//
// The input: one byte choosing the circuit and length (the circuits differ
// in how heights are checked), then the main line's file and, after the
// bytes its count claims, the lane's file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>

#include "gamedata/race_selection.h"
#include "platform/debug_output.h"
#include "platform/home.h"
#include "race/player_controls.h"
#include "race/racing_line.h"

namespace {

// Inputs beyond this are not run: the lane's landmarks search the main line
// once per lane sample, and longer lines only take longer.
constexpr size_t kLargestInput = 24 * 1024;

// The game folder of this process, removed when the fuzzer exits.
std::string gGameFolder;

const std::string& GameFolder() {
  if (gGameFolder.empty()) {
    gGameFolder = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/tyrovast_fuzz_rail_") +
                  std::to_string(getpid());
    std::filesystem::create_directories(gGameFolder);
    platform::DebugOutputSetQuiet(true);
    platform::SetGameFolder(gGameFolder);
    std::atexit([] { std::filesystem::remove_all(gGameFolder); });
  }
  return gGameFolder;
}

void WriteFile(const std::filesystem::path& path, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) __builtin_trap();
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);
}

void Exercise(int line) {
  const uint8_t* bytes = nullptr;
  const int32_t count = GetGhostPath(line, &bytes);
  RailTracker t{};
  t.line = line;
  const RailSample first = count > 0 ? DecodeRailSample(bytes) : RailSample{};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (float index : {0.0f, 0.5f * float(count), float(count) + 3.0f, -7.5f, 1e30f, nan}) {
    RailAttachAtIndex(&t, index);
    RailUpdatePose(&t);
    RailSetLateralTarget(&t, index);
  }
  RailAttach(&t, first.position);
  t.speed = 12.0f;
  t.lateralStiffness = 2.0f;
  t.lateralDamping = 1.0f;
  RailSetTargetSpeed(&t, 30.0f, 1.5f);
  RailSetLateralTarget(&t, 3.0f);
  for (int k = 0; k < 300; ++k) RailAdvance(&t, 1.0f / 30.0f);
  Vec3 p = first.position;
  for (int k = 0; k < 40; ++k) {
    p.x += 0.7f;
    RailTrack(&t, p);
  }
  t.speed = -5.0f;
  t.index = nan;
  RailTrack(&t, first.position);
  float index = 0.0f;
  RailLocate(line, first.position, &index);
  RailTracker other = t;
  RailTrackerCopy(&other, &t);
  RailDistanceAhead(&t, &other);
  RailGap(&t, &other);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > kLargestInput) return 0;
  const std::string& root = GameFolder();
  gRaceSelection.circuit = data[0] & 3;
  gRaceSelection.length = (data[0] >> 2) % 3;
  const std::filesystem::path folder = std::filesystem::path(root) / "Data" / "models" / "tracks" /
                                       gRaceSelection.GetCircuitName() / gRaceSelection.GetLengthName();
  std::filesystem::create_directories(folder);
  ++data, --size;
  size_t mainSize = size;
  if (size >= 4) {
    const size_t claimed = 4 + (size_t(data[0]) | size_t(data[1]) << 8 | size_t(data[2]) << 16 | size_t(data[3]) << 24);
    if (claimed < size) mainSize = claimed;
  }
  WriteFile(folder / "tyrovas1.rail", data, mainSize);
  if (mainSize < size)
    WriteFile(folder / "tyrovas2.rail", data + mainSize, size - mainSize);
  else
    std::filesystem::remove(folder / "tyrovas2.rail");

  FreeRacingLines();
  RecordingCommand(0, kRecordLoadRacingLines);
  for (int line = 0; line < 2; ++line) {
    const RailSection* sections = GetRacingLine(line);
    const int32_t n = GetRacingLineCount(line);
    if ((sections == nullptr) != (n == 0)) __builtin_trap();
    if (n > kRailMaxSamples / 64 + 1) __builtin_trap();
    Exercise(line);
  }
  GetLapLineIndex();
  FreeRacingLines();
  return 0;
}
