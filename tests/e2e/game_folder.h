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

// The operator's time tables (one per car class, a start time and a lap's
// bonus time per course): 6 seconds to start with and no bonus, so that a
// car that does not reach the end of its lap runs out of time in a short
// run.
inline void ShortTimeTables(const std::filesystem::path& game) {
  static const char* const kCourses[] = {"TheCity_0", "ThePole_0", "TheKeys_0", "TheMoon_0",
                                         "TheCity_1", "ThePole_1", "TheKeys_1", "TheMoon_1",
                                         "TheCity_2", "ThePole_2", "TheKeys_2", "TheMoon_2"};
  for (const char* file : {"TimesP.txt", "TimesI.txt", "TimesT.txt", "TimesS.txt"}) {
    std::ofstream out(game / file, std::ios::binary);
    for (const char* course : kCourses) out << course << "\t6\t0\r\n";
  }
}
