#include "platform/dynlib.h"

#include <gmock/gmock.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/debug_output.h"

namespace {

TEST(DynLib, ListFolderGivesSortedSharedObjectFilesOnly) {
  char pattern[] = "/tmp/tyrovast_dynlib_XXXXXX";
  const std::string dir = mkdtemp(pattern);
  for (const char* name : {"b.so", "a.so", "notes.txt", "c.so.bak", ".so"})
    std::ofstream(dir + "/" + name) << "x";
  std::filesystem::create_directory(dir + "/folder.so");
  EXPECT_THAT(platform::DynLibListFolder(dir), ::testing::ElementsAre("a.so", "b.so"));
  EXPECT_TRUE(platform::DynLibListFolder(dir + "/missing").empty());

  // A file that is not a shared object does not open.
  platform::DebugOutputSetQuiet(true);
  EXPECT_EQ(platform::DynLibOpen(dir + "/a.so"), nullptr);
  EXPECT_EQ(platform::DynLibOpen(dir + "/none.so"), nullptr);
  platform::DebugOutputSetQuiet(false);
  EXPECT_EQ(platform::DynLibSymbol(nullptr, "Init"), nullptr);
  platform::DynLibClose(nullptr);
  std::filesystem::remove_all(dir);
}

// The library runs from the copy made when it was opened: the installed
// file cut to nothing, then written over with other bytes, leaves the
// loaded library as it was (a loader that maps the file itself ends the
// program with SIGBUS there). The library finds what lies beside its
// installed file (the recording library its configuration). A named pipe
// in the file's place is refused at once, never waited for.
TEST(DynLib, ALoadedLibraryNeverDependsOnItsInstalledFile) {
  char pattern[] = "/tmp/tyrovast_dynlib_XXXXXX";
  const std::string dir = mkdtemp(pattern), path = dir + "/lib.so";
  std::filesystem::copy_file(TYROVAST_BINARY_DIR "/tests/engine/recording_device/recording_device.so", path);
  std::ofstream(path + ".cfg") << "version As installed\n";
  platform::DebugOutputSetQuiet(true);
  platform::DynLib* lib = platform::DynLibOpen(path);
  ASSERT_NE(lib, nullptr);
  using DeviceVersion = void (*)(const char** text);
  const auto version = reinterpret_cast<DeviceVersion>(platform::DynLibSymbol(lib, "GetDeviceVersion"));
  ASSERT_NE(version, nullptr);
  const auto size = std::filesystem::file_size(path);
  std::filesystem::resize_file(path, 0);
  const char* text = nullptr;
  version(&text);
  EXPECT_STREQ(text, "As installed");
  std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(size, 'x');
  text = nullptr;
  version(&text);
  EXPECT_STREQ(text, "As installed");
  platform::DynLibClose(lib);
  EXPECT_EQ(platform::DynLibOpen(path), nullptr) << "what is there now is no library";

  std::filesystem::remove(path);
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  static std::string said;
  platform::DebugOutputSetObserver([](const std::string& line) { said += line; });
  EXPECT_EQ(platform::DynLibOpen(path), nullptr);
  platform::DebugOutputSetObserver(nullptr);
  platform::DebugOutputSetQuiet(false);
  EXPECT_EQ(said, "Cannot load library " + path + ": not a file\n");
  std::filesystem::remove_all(dir);
}

}  // namespace
