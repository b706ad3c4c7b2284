// tyrovast-demo-data GAME_FOLDER: lays out the demo data set in the game
// folder (the build runs it into its own game folder). Into another folder
// it also copies the build's device libraries and fonts, so that the game
// starts from it with --data GAME_FOLDER.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/debug_output.h"
#include "platform/instance.h"
#include "tools/attract_recordings.h"
#include "tools/demo_data.h"

namespace {

namespace fs = std::filesystem;

constexpr char kUsage[] =
    "usage: tyrovast-demo-data GAME_FOLDER\n"
    "Writes the demo data set (Data/, the time tables, the lamp table) into GAME_FOLDER and,\n"
    "when it is not the build's own game folder, copies the build's \"Device Libraries/\" and\n"
    "fonts beside it. Then: tyrovast --data GAME_FOLDER\n";

// The build's folder of part into the same place under root, unless it is
// that folder; false with the reason when a copy fails.
bool CopyFromBuild(const fs::path& root, const char* part, std::string* problem) {
  const fs::path from = fs::path(TYROVAST_BUILD_GAME_DIR) / part;
  const fs::path to = root / part;
  std::error_code error;
  if (fs::equivalent(root, TYROVAST_BUILD_GAME_DIR, error)) return true;
  if (!fs::is_directory(from, error)) {
    *problem = "the build has no " + from.string() + " to copy; build the whole project first";
    return false;
  }
  if (fs::exists(to, error) && fs::equivalent(from, to, error)) return true;
  fs::create_directories(to, error);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
  if (error) {
    *problem = "cannot copy " + from.string() + " to " + to.string() + ": " + error.message();
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 2 || argv[1][0] == '-' || argv[1][0] == '\0') {
    std::fputs(kUsage, stderr);
    return 2;
  }
  platform::DebugOutputSetQuiet(true);
  // The builder moves the game folder while it writes: a relative name is
  // taken from where the tool was started.
  std::error_code error;
  const fs::path root = fs::absolute(argv[1], error);
  if (!error) fs::create_directories(root, error);
  if (error) {
    std::fprintf(stderr, "tyrovast-demo-data: cannot make the game folder %s: %s\n", argv[1], error.message().c_str());
    return 1;
  }
  // The game folder's lock, as a game holds it: a second build of the same
  // folder, or a game running on it, would remove or overwrite the files
  // this one writes (a build starts by removing the demo recordings). The
  // builder waits for it, and holds it, with its demo races, to the end.
  platform::InstanceLock folderLock;
  if (!folderLock.AcquireFolder(root.string())) {
    std::printf("tyrovast-demo-data: waiting for %s: another build or a game is using it\n", root.string().c_str());
    std::fflush(stdout);
    if (!folderLock.AcquireFolderWaiting(root.string())) {
      std::fprintf(stderr, "tyrovast-demo-data: cannot lock the game folder %s\n", root.string().c_str());
      return 1;
    }
  }
  std::string problem;
  if (!tools::BuildDemoData(root.string(), &problem) ||
      !CopyFromBuild(root, "Device Libraries", &problem) ||
      !CopyFromBuild(root, "Data/Fonts", &problem) || !tools::RecordAttractRaces(root.string(), &problem)) {
    std::fprintf(stderr, "tyrovast-demo-data: %s\n", problem.c_str());
    return 1;
  }
  std::printf("tyrovast-demo-data: the demo game folder is ready in %s\n", root.string().c_str());
  return 0;
}
