/*
 * Maps car and track numbers to the names and paths of their files. A number is split by 4, the
 * remainder picking the style or circuit and the quotient the class or length. Folders and
 * recorded files use separate word tables, so "TheCity" and "MetroCity" are the same circuit.
 */
#include "gamedata/game_names.h"

#include "kernel/data_paths.h"

const char* const kCircuitFolderNames[4] = {"TheCity", "ThePole", "TheKeys", "TheMoon"};
const char* const kLengthNames[3] = {"Platinum", "Iridium", "Titanium"};
const char* const kCarStyleNames[4] = {"Killer", "Steady", "Fast", "Rounder"};
const int kCircuitLabelTexts[4] = {104, 107, 106, 105};
const int kLengthLabelTexts[3] = {108, 109, 110};

namespace {

// The words recorded races and ghosts are named with, by circuit and length.
const char* const kCircuitWords[4] = {"MetroCity", "ThePole", "GrandKeys", "RedPlanet"};
const char* const kLengthWords[3] = {"Short", "Medium", "Long"};

}  // namespace

bool GetCarStyleAndClass(uint32_t car, const char** style, const char** carClass) {
  if (car >= 13) return false;
  // Handled apart because 12 / 4 is 3, past the last class name.
  if (car == 12) {
    *style = "Secret";
    *carClass = "";
  } else {
    *style = kCarStyleNames[car % 4];
    *carClass = kLengthNames[car / 4];
  }
  return true;
}

std::string GetAttractFileName(int32_t track, bool attract) {
  if (track < 0 || track > 11) return "";
  return std::string(attract ? "Attract" : "QZ") + "_" + kCircuitWords[track % 4] + "_" +
         kLengthWords[track / 4] + ".Joy";
}

std::string GetGhostFileName(int32_t track, bool download) {
  // Track 12 would give length 3 and a negative track a negative index, both outside the tables.
  if (track < 0 || track > 11) return "";
  return std::string(download ? "Download" : "Local") + "_" + kCircuitWords[track % 4] + "_" +
         kLengthWords[track / 4] + ".ghost";
}

std::string CarFilePath(uint32_t car, const char* file) {
  const char* style;
  const char* carClass;
  if (!GetCarStyleAndClass(car, &style, &carClass)) return "";
  std::string path = std::string(CarPath(style)) + "\\";
  // Car 12 has an empty class, which would add a second backslash.
  if (car != 12) path += std::string(carClass) + "\\";
  return path + file;
}

std::string TrackDescriptionPath(int circuit, int length) {
  // Indexes unchecked: callers must pass circuit 0..3 and length 0..2.
  return std::string(TrackPath(kCircuitFolderNames[circuit])) + "\\" + kLengthNames[length] + "\\" +
         kCircuitFolderNames[circuit] + ".track";
}
