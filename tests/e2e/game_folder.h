// What the whole-game runs share: a copy of the built game folder for each
// run (the game saves its database into its folder) and reading back the
// files a run wrote.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Copies the built game folder. Other runs of the game may be saving into it
// meanwhile (a save writes a temporary file and renames it), so a file that
// is gone by the time it is copied was one of those and is left out.
inline void CopyGameFolder(const std::filesystem::path& from, const std::filesystem::path& to) {
  namespace fs = std::filesystem;
  fs::create_directories(to);
  for (auto entry = fs::recursive_directory_iterator(from); entry != fs::recursive_directory_iterator(); ++entry) {
    fs::path target = to / fs::relative(entry->path(), from);
    std::error_code error;
    if (entry->is_directory(error)) {
      fs::create_directories(target);
    } else if (!fs::copy_file(entry->path(), target, error) && fs::exists(entry->path())) {
      ADD_FAILURE() << "cannot copy " << entry->path() << ": " << error.message();
    }
  }
}
