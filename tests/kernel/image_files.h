// A game folder in /tmp for the linked-image suites: files written under its
// "Data" folder by name, the kernel's pools started, and the pool counts to
// compare after a failed load.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kernel/linked_image.h"
#include "kernel/type_registry.h"
#include "platform/debug_output.h"
#include "platform/home.h"
#include "platform/paths.h"
#include "tests/temp_folder.h"
#include "tools/linked_image_writer.h"

// The four counts are compared as one value, so a test sees a leftover of any of these kinds. The
// output operator lets a failed comparison print both sides.
struct PoolCounts {
  int handles, nested, mapped, images;
  friend bool operator==(const PoolCounts&, const PoolCounts&) = default;
  friend std::ostream& operator<<(std::ostream& os, const PoolCounts& c) {
    return os << "{handles " << c.handles << ", nested " << c.nested << ", mapped " << c.mapped
              << ", images " << c.images << "}";
  }
};

inline PoolCounts Pools() {
  return {FileHandlesOpen(), NestedImagesRecorded(), MappedFilesRecorded(), LinkedImagesLive()};
}

class ImageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::DebugOutputSetQuiet(true);
    // The game folder is shared by the whole process, so the old one is kept and put back in
    // TearDown.
    oldGame_ = platform::GameFolder();
    std::filesystem::create_directories(folder_.path() + "/Data");
    ASSERT_TRUE(platform::SetGameFolder(folder_.path()));
    platform::PathsFlushCache();
    ClearImageOwners();
    ASSERT_TRUE(TypePoolStart());
    ASSERT_TRUE(FileHandlePoolStart());
  }
  void TearDown() override {
    // Closes handles a test left open, so a failed test does not use up the pool for the next one.
    FileHandlePoolFree();
    TypePoolFree();
    ClearImageOwners();
    platform::SetGameFolder(oldGame_);
    platform::DebugOutputSetQuiet(false);
  }


 public:
  // Writes bytes as Data/<file> and returns the game's name "data\<file>".
  std::string Put(const std::string& file, const std::string& bytes) {
    std::string path = folder_.path() + "/Data/" + file;
    // The name may hold folders: "a/b.bin" is written below Data/a and returned as "data\a\b.bin".
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are written before
    // the file is used.
    std::ofstream(path, std::ios::binary) << bytes;
    // Lookups made before the write must not answer for the new file.
    platform::PathsFlushCache();
    std::string name = "data\\" + file;
    for (char& c : name)
      if (c == '/') c = '\\';
    return name;
  }
  std::string Put(const std::string& file, const tools::LinkedImageWriter& writer) {
    return Put(file, writer.Build());
  }
  const std::string& Folder() const { return folder_.path(); }

 private:
  // Outlives TearDown, so the game folder has been switched back before this one goes.
  TempFolder folder_;
  std::string oldGame_;
};
