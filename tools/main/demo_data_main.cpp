// tyrovast-demo-data GAME_FOLDER: lays out the demo data set in the game
// folder (the build runs it into its own game folder).
#include <cstdio>
#include <string>

#include "platform/debug_output.h"
#include "tools/demo_data.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tyrovast-demo-data GAME_FOLDER\n");
    return 2;
  }
  platform::DebugOutputSetQuiet(true);
  std::string problem;
  if (!tools::BuildDemoData(argv[1], &problem)) {
    std::fprintf(stderr, "tyrovast-demo-data: %s\n", problem.c_str());
    return 1;
  }
  return 0;
}
