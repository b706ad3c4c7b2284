// A temporary game folder with a "Data" folder, and a fresh database and
// race selection for each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "platform/debug_output.h"
#include "platform/home.h"
#include "tests/temp_folder.h"

// Gives each test a game folder of its own and puts the global database, race selection and
// services into a known state before it runs. SetUp creates the folder first, then points the
// platform layer at it, keeping the earlier folder for TearDown to restore. A derived fixture that
// overrides either method has to call this class's version too, or its tests work on the folder
// and globals that the previous test left.
class GameDbTest : public ::testing::Test {
 public:
  void SetUp() override {
    folder_ = temp_.path();
    ASSERT_FALSE(folder_.empty());
    std::filesystem::create_directories(folder_ + "/Data/replays");
    savedFolder_ = platform::GameFolder();
    ASSERT_TRUE(platform::SetGameFolder(folder_));
    platform::DebugOutputSetQuiet(true);
    gGameDb.Reset();
    ResetRaceSelection();
    SetGameDbServices(GameDbServices{});
  }
  void TearDown() override {
    platform::SetGameFolder(savedFolder_);
    platform::DebugOutputSetQuiet(false);
    gGameDb.Reset();
    ResetRaceSelection();
  }

  static void ResetRaceSelection() {
    RaceSelection& r = gRaceSelection;
    r.aiCarCount = 0;
    r.circuit = 0;
    r.length = 0;
    r.grid = GridOrder{};
    r.gameMode = 0;
    r.networkGame = 0;
    for (auto& w : r.raceWords) w = 0;
  }

  std::string HostPath(const std::string& relative) const { return folder_ + "/" + relative; }

  // A file that can't be opened gives an empty vector, just as an empty file does.
  std::vector<uint8_t> ReadHost(const std::string& relative) const {
    std::ifstream in(HostPath(relative), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  void WriteHost(const std::string& relative, const std::vector<uint8_t>& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(HostPath(relative)).parent_path());
    std::ofstream out(HostPath(relative), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // Lowest byte first: 04 03 02 01 gives 0x01020304. There is no range check, so at + 3 has to lie
  // inside b.
  static uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
  }
  static void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
  }
  static void PutF32(std::vector<uint8_t>& b, size_t at, float v) {
    uint32_t u;
    // Copies the float's bits instead of converting its value: 1.0f is stored as 0x3F800000, not
    // as 1.
    std::memcpy(&u, &v, 4);
    PutLe32(b, at, u);
  }
  // Stops at the first zero byte, so b has to hold one at or after this position.
  static std::string Text(const std::vector<uint8_t>& b, size_t at) {
    return std::string(reinterpret_cast<const char*>(&b[at]));
  }

  TempFolder temp_;
  std::string folder_;
  std::string savedFolder_;
};
