// A temporary game folder for the track collision files: each test writes
// its files with the data builder under "Data/tracks" and loads them by the
// game's own path.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "physics/track_edges.h"
#include "physics/wall_grid.h"
#include "platform/debug_output.h"
#include "platform/home.h"
#include "tests/temp_folder.h"

class TrackFilesTest : public ::testing::Test {
 public:
  // The loaders add the extension. The files lie under "Data/tracks", so where names are
  // case-sensitive a load works only if case and backslashes are mapped to the real path.
  static constexpr const char* kTrack = "data\\tracks\\test";

  void SetUp() override {
    std::filesystem::create_directories(temp_.path() + "/Data/tracks");
    saved_ = platform::GameFolder();
    ASSERT_TRUE(platform::SetGameFolder(temp_.path()));
    platform::DebugOutputSetQuiet(true);
  }
  // The loaded grids and the game folder outlive the fixture, so without this the next test would
  // start with them.
  void TearDown() override {
    FreeWalls();
    FreeDeresGrid();
    FreeEdges();
    platform::SetGameFolder(saved_);
    platform::DebugOutputSetQuiet(false);
  }

  // Replaces the whole file, so a shorter one keeps no old tail. The stream closes on return,
  // before a load reads it.
  void WriteTrackFile(const std::string& extension, const std::string& bytes) {
    std::ofstream out(temp_.path() + "/Data/tracks/test" + extension, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  static void Put32(std::string& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
  }
  // Copies the float's bits, so NaN and infinity reach the file too.
  static void PutF(std::string& bytes, size_t at, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    Put32(bytes, at, u);
  }
  static void Put16(std::string& bytes, size_t at, uint16_t v) {
    bytes[at] = static_cast<char>(v);
    bytes[at + 1] = static_cast<char>(v >> 8);
  }

  TempFolder temp_;
  std::string saved_;
};
