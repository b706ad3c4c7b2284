#include "platform/paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/home.h"

namespace {

namespace fsys = std::filesystem;

class Paths : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tyrovast_paths_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    ASSERT_TRUE(platform::SetGameFolder(root_));
    Touch("Data/Models/Car/Fast/Blade.QZ4");
    Touch("Data/Tyrovast.qzz");
  }
  void TearDown() override {
    platform::PathsMapDrive('Z', "");
    platform::PathsFlushCache();
    fsys::remove_all(root_);
  }
  void Touch(const std::string& part) {
    fsys::create_directories(fsys::path(root_ + "/" + part).parent_path());
    FILE* file = std::fopen((root_ + "/" + part).c_str(), "wb");
    std::fputs("data", file);
    std::fclose(file);
  }
  std::string root_;
};

TEST_F(Paths, GameNamesMatchWithoutCaseAndWithEitherSeparator) {
  std::string blade = root_ + "/Data/Models/Car/Fast/Blade.QZ4";
  const char* names[] = {
      "data\\models\\car\\fast\\blade.qz4", "Data\\Models\\Car\\Fast\\Blade.QZ4",
      "DATA/MODELS/CAR/FAST/BLADE.QZ4",    "data\\\\models/car\\.\\fast\\Blade.qz4",
      "Data\\Models\\Car\\..\\Car\\Fast\\blade.qz4",
  };
  for (const char* name : names) {
    std::string found = platform::PathFind(name);
    EXPECT_TRUE(found == blade || fsys::equivalent(found, blade)) << name << " -> " << found;
  }
  EXPECT_EQ(platform::PathFind("data\\models\\car\\fast\\missing.qz4"), "");
  EXPECT_EQ(platform::PathFind("data\\nowhere\\blade.qz4"), "");
  EXPECT_EQ(platform::PathFileSize("data\\TYROVAST.QZZ"), 4);
  EXPECT_EQ(platform::PathFileSize("data\\models"), -1);  // a folder is no file
  EXPECT_EQ(platform::PathOpen("data\\models", "rb"), nullptr);
  // A host path is taken as it stands.
  EXPECT_EQ(platform::PathFind(root_ + "/Data/Tyrovast.qzz"), root_ + "/Data/Tyrovast.qzz");
}

TEST_F(Paths, DriveRootsLieUnderTheirMappedFolder) {
  Touch("drive/Scores.txt");
  EXPECT_EQ(platform::PathFind("Z:\\scores.txt"), "");  // not mapped
  platform::PathsMapDrive('z', root_ + "/drive/");
  EXPECT_EQ(platform::PathFind("Z:\\scores.txt"), root_ + "/drive/Scores.txt");
  EXPECT_EQ(platform::PathFind("z:scores.TXT"), root_ + "/drive/Scores.txt");
  EXPECT_EQ(platform::PathFind("Y:\\scores.txt"), "");
}

TEST_F(Paths, ListingsFollowChangesToTheFolder) {
  // The cached listing of Data/ must not hide a file added after it was read.
  EXPECT_EQ(platform::PathFind("data\\Late.txt"), "");
  Touch("Data/LATE.TXT");
  EXPECT_EQ(platform::PathFind("data\\late.txt"), root_ + "/Data/LATE.TXT");
  fsys::remove(root_ + "/Data/LATE.TXT");
  EXPECT_EQ(platform::PathFind("data\\late.txt"), "");
}

TEST_F(Paths, CreationUsesTheExistingEntryOrTheNameAsWritten) {
  EXPECT_EQ(platform::PathForCreate("data\\tyrovast.QZZ"), root_ + "/Data/Tyrovast.qzz");
  EXPECT_EQ(platform::PathForCreate("data\\ghosts.bin"), root_ + "/Data/ghosts.bin");
  EXPECT_EQ(platform::PathForCreate("data\\no\\ghosts.bin"), "");
  FILE* file = platform::PathOpen("DATA\\New.txt", "wb");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  // Created under the existing "Data" and found again in any case.
  EXPECT_EQ(platform::PathFind("data\\new.TXT"), root_ + "/Data/New.txt");
}

}  // namespace
