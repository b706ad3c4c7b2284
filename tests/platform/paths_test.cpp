#include "platform/paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

// A name whose folders must be listed to be found, when the system will not
// list them (the open-file limit reached): the open fails for that reason,
// as the open of the file itself would, not as a missing file. The readers
// of game data tell the two apart (a paid race is not given without its
// files). In a child process, which alone has the lowered limit.
TEST_F(Paths, AFolderTheSystemWillNotListFailsTheOpenForItsReason) {
  platform::PathsFlushCache();
  const pid_t child = fork();
  if (child == 0) {
    int open = 0;
    for (int fd = 0; fd < 1024; ++fd) open = fcntl(fd, F_GETFD) != -1 ? fd + 1 : open;
    const rlimit none = {rlim_t(open), rlim_t(open)};
    if (setrlimit(RLIMIT_NOFILE, &none) != 0) _exit(2);
    // The descriptors below the limit that are free are taken too.
    while (::open("/dev/null", O_RDONLY) >= 0) {
    }
    errno = 0;
    FILE* found = platform::PathOpen("data\\models\\car\\fast\\blade.qz4", "rb");
    const int why = errno;
    errno = 0;
    FILE* missing = platform::PathOpen("data\\models\\car\\fast\\none.qz4", "rb");
    _exit(found == nullptr && why == EMFILE && missing == nullptr && errno == EMFILE ? 0 : 10 + why);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the open failed with error " << WEXITSTATUS(status) - 10;
  // With the files to spare the name is found.
  FILE* file = platform::PathOpen("data\\models\\car\\fast\\blade.qz4", "rb");
  EXPECT_NE(file, nullptr);
  if (file) std::fclose(file);
}

}  // namespace
