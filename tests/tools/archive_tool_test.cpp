/*
 * Runs the archive tool in-process with command-line style arguments and checks exit codes,
 * listings and extracted bytes. Each test works in its own temporary folder: it writes sources or
 * an archive there, passes the paths through one helper that captures the tool's output, and reads
 * results back from disk with another.
 */
#include "tools/archive_tool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/fs/temp_folder.h"
#include "tests/fs/test_data.h"
#include "tools/zip_writer.h"

namespace {

// A file that cannot be opened reads as an empty string, so comparing it with non-empty expected
// bytes still fails.
std::string HostBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Captured output is appended to the caller's string, so pass an empty one; the error stream is
// discarded.
int RunTool(const std::vector<std::string>& args, std::string* output = nullptr) {
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  int result = tools::ArchiveToolRun(args, out, err);
  if (output) {
    // The tool leaves the position at the end of what it wrote; without the rewind nothing would
    // be read back.
    std::rewind(out);
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, out)) > 0) output->append(buffer, got);
  }
  std::fclose(out);
  std::fclose(err);
  return result;
}

TEST(ArchiveTool, BuildsListsAndExtractsZipAndPackArchives) {
  TempFolder folder;
  folder.Write("src/Models/Car/a.qz4", NoiseBytes(70000));
  folder.Write("src/data/track.txt", TextLines(150000));
  for (const char* archive : {"game.qzz", "game.pak"}) {
    for (bool store : {false, true}) {
      std::vector<std::string> build = {"build", folder.Host(archive), folder.Host("src")};
      if (store) build.push_back("--store");
      ASSERT_EQ(RunTool(build), 0) << archive;
      std::string listing;
      ASSERT_EQ(RunTool({"list", folder.Host(archive)}, &listing), 0);
      EXPECT_NE(listing.find("track.txt"), std::string::npos) << listing;
      // Each archive and mode gets its own folder, such as out-game.pak-s, so files from an
      // earlier round cannot satisfy the checks.
      std::string out = folder.Host(std::string("out-") + archive + (store ? "-s" : ""));
      ASSERT_EQ(RunTool({"extract", folder.Host(archive), out}), 0);
      EXPECT_EQ(HostBytes(out + "/Models/Car/a.qz4"), NoiseBytes(70000)) << archive;
      EXPECT_EQ(HostBytes(out + "/data/track.txt"), TextLines(150000)) << archive;
    }
  }
  EXPECT_NE(RunTool({"list", folder.Host("missing.zip")}), 0);
  // Files that are no archive, though their last eight bytes read as an
  // empty pack's directory.
  folder.Write("zeros.pak", std::string(100, '\0'));
  // The literal is split because a hex escape would otherwise take the E as another digit.
  folder.Write("program", "\x7f" "ELF" + std::string(64, '\0'));
  for (const char* file : {"zeros.pak", "program"}) EXPECT_EQ(RunTool({"list", folder.Host(file)}), 1) << file;
  // Eight zero bytes and nothing else do count as an empty pack.
  folder.Write("empty.pak", std::string(8, '\0'));
  std::string listing;
  EXPECT_EQ(RunTool({"list", folder.Host("empty.pak")}, &listing), 0);
  EXPECT_NE(listing.find("an empty archive"), std::string::npos) << listing;
  EXPECT_NE(RunTool({"frobnicate", "x"}), 0);
}

TEST(ArchiveTool, NamesThatLeaveTheFolderAreNotExtracted) {
  TempFolder folder;
  tools::ZipWriter writer;
  writer.AddFile("../escaped.txt", "no", false);
  writer.AddFile("/tmp/absolute.txt", "no", false);
  writer.AddFile("ok/../../escaped2.txt", "no", false);
  writer.AddFile("fine.txt", "yes", false);
  ASSERT_TRUE(writer.WriteFile(folder.Host("evil.zip")));
  // One refused name makes the run fail, yet fine.txt, added last, must still be extracted.
  EXPECT_NE(RunTool({"extract", folder.Host("evil.zip"), folder.Host("out/in")}), 0);
  EXPECT_EQ(HostBytes(folder.Host("out/in/fine.txt")), "yes");
  // From out/in, "../escaped.txt" would land here.
  EXPECT_FALSE(std::filesystem::exists(folder.Host("out/escaped.txt")));
  EXPECT_FALSE(std::filesystem::exists(folder.Host("escaped2.txt")));
  EXPECT_FALSE(tools::SafeEntryName("C:\\x"));
  EXPECT_FALSE(tools::SafeEntryName("a\\..\\..\\x"));
  EXPECT_TRUE(tools::SafeEntryName("textures/"));
  EXPECT_TRUE(tools::SafeEntryName("data\\models\\x.qz4"));
}

}  // namespace
