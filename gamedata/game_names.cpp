#include "gamedata/game_names.h"

#include "kernel/data_paths.h"

const char* const kCircuitFolderNames[4] = {"TheCity", "ThePole", "TheKeys", "TheMoon"};
const char* const kLengthNames[3] = {"Platinum", "Iridium", "Titanium"};
const char* const kCarStyleNames[4] = {"Killer", "Steady", "Fast", "Rounder"};

bool GetCarStyleAndClass(uint32_t car, const char** style, const char** carClass) {
  if (car >= 13) return false;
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
  static const char* const kCircuitWords[4] = {"MetroCity", "ThePole", "GrandKeys", "RedPlanet"};
  static const char* const kLengthWords[3] = {"Short", "Medium", "Long"};
  if (track < 0 || track > 11) return "";
  return std::string(attract ? "Attract" : "QZ") + "_" + kCircuitWords[track % 4] + "_" +
         kLengthWords[track / 4] + ".Joy";
}

std::string CarFilePath(uint32_t car, const char* file) {
  const char* style;
  const char* carClass;
  if (!GetCarStyleAndClass(car, &style, &carClass)) return "";
  std::string path = std::string(CarPath(style)) + "\\";
  if (car != 12) path += std::string(carClass) + "\\";
  return path + file;
}

std::string TrackDescriptionPath(int circuit, int length) {
  return std::string(TrackPath(kCircuitFolderNames[circuit])) + "\\" + kLengthNames[length] + "\\" +
         kCircuitFolderNames[circuit] + ".track";
}
