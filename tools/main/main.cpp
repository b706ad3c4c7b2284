// tyrovast-archive: list, extract and build the game's archives.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/debug_output.h"
#include "tools/archive_tool.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return tools::ArchiveToolRun(args, stdout, stderr);
}
