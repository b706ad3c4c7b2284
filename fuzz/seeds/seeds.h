// Seed inputs for the fuzz targets, made by the data builder's writers at
// build time. Each seeds/*.cpp registers the seeds of its targets; the
// program make_fuzz_seeds writes them to <folder>/<target>/<n>.
#pragma once

#include <string>
#include <vector>

struct FuzzSeeds {
  FuzzSeeds(const char* target, std::vector<std::string> (*make)());
};
