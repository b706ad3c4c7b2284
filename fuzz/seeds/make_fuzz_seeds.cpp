/*
 * Writes the seed files for the fuzz targets. FuzzSeeds objects register a target name and a
 * function while statics are constructed, before main runs; main then calls each function and
 * writes its string i to FOLDER/target/i, stopping with 1 at the first failed write.
 */
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/seeds/seeds.h"
#include "tools/zip_writer.h"

namespace {

using Maker = std::pair<const char*, std::vector<std::string> (*)()>;

std::vector<Maker>& Makers() {
  // Built on first call, so registrations from other source files work in whatever order their
  // statics are constructed.
  static std::vector<Maker> makers;
  return makers;
}

}  // namespace

FuzzSeeds::FuzzSeeds(const char* target, std::vector<std::string> (*make)()) {
  Makers().emplace_back(target, make);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_fuzz_seeds FOLDER\n", stderr);
    return 2;
  }
  for (const Maker& maker : Makers()) {
    std::filesystem::path folder = std::filesystem::path(argv[1]) / maker.first;
    std::filesystem::create_directories(folder);
    std::vector<std::string> seeds = maker.second();
    for (size_t i = 0; i < seeds.size(); ++i)
      if (!tools::WriteHostFile((folder / std::to_string(i)).string(), seeds[i])) return 1;
  }
  return 0;
}
