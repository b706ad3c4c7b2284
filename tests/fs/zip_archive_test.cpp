// Archives made by the standard zip command, stored and deflated.
#include "fs/zip_archive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fs/file_api.h"
#include "tests/fs/temp_folder.h"
#include "tests/fs/test_data.h"

namespace {

// A missing entry gives an empty list: the loop does not start, and FileClose takes the null
// stream.
std::vector<std::string> AllLines(const char* name) {
  std::vector<std::string> lines;
  Stream* stream = FileOpen(name);
  char line[256];
  while (stream && FileGets(line, sizeof line, stream)) lines.emplace_back(line);
  FileClose(stream);
  return lines;
}

// Builds an archive with the zip command, using the parameter as its compression option, and
// mounts it for the test. The sources lie below src, so paths such as data\track.txt name no loose
// file and have to come from the archive.
class ZipCommand : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_EQ(std::system("command -v zip >/dev/null"), 0) << "the zip command is missing";
    folder_.Write("src/Models/Car/A.qz4", NoiseBytes(1536 * 1024));
    folder_.Write("src/Data/track.txt", TextLines(1200 * 1024));
    folder_.Write("src/Data/small.txt", "one\r\ntwo\r\nthree\r\n");
    folder_.Write("src/Textures/Sky/t.tga", std::string(100, 'x'));
    folder_.Write("src/empty.bin", "");
    // Run from inside src, so that entry names begin with Models or Data and not with src.
    // Recursing from "." also adds entries for the folders themselves.
    std::string command = "cd " + folder_.Host("src") + " && zip -q -r " + GetParam() + " " +
                          folder_.Host("Game.qzz") + " .";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Mounted in other letter case than the file on disk, so the archive's own name is matched
    // without regard to case too.
    archive_ = ArchiveMount("game.QZZ", "");
    ASSERT_NE(archive_, nullptr);
  }
  // Also runs when SetUp stopped early, and archive_ is then still null.
  void TearDown() override { ArchiveUnmount(archive_); }

  // Outlives TearDown, so the archive is unmounted before its folder is removed.
  TempFolder folder_;
  Archive* archive_ = nullptr;
};

TEST_P(ZipCommand, EntriesReadWhole) {
  EXPECT_EQ(ReadAll("models\\car\\a.QZ4"), NoiseBytes(1536 * 1024));
  EXPECT_EQ(ReadAll("Data\\Track.txt"), TextLines(1200 * 1024));
  EXPECT_EQ(ReadAll("textures/sky/T.TGA"), std::string(100, 'x'));
  // ReadAll returns a marker text for a missing file, so an empty string shows that the empty
  // entry was found.
  EXPECT_EQ(ReadAll("EMPTY.BIN"), "");
  EXPECT_EQ(FileSize("data\\track.txt"), 1200 * 1024);
  EXPECT_EQ(FileSize("data\\missing.txt"), -1);
  // Folder entries are never found.
  EXPECT_EQ(FileOpen("textures\\"), nullptr);
  EXPECT_EQ(FileOpen("textures\\sky\\"), nullptr);
}

TEST_P(ZipCommand, PiecesLinesAndTheEnd) {
  std::string whole = TextLines(1200 * 1024);
  Stream* stream = FileOpen("data\\track.txt");
  ASSERT_NE(stream, nullptr);
  std::string halves(whole.size(), '\0');
  // Seven bytes past the middle, 614407 of 1228800, so the second read must go on from an uneven
  // position.
  size_t half = whole.size() / 2 + 7;
  EXPECT_EQ(FileRead(halves.data(), 1, half, stream), half);
  EXPECT_EQ(FileRead(halves.data() + half, 1, whole.size() - half, stream), whole.size() - half);
  EXPECT_EQ(halves, whole);
  EXPECT_TRUE(FileEof(stream));
  // Near the end only the whole items that remain come back.
  EXPECT_EQ(FileSeek(stream, -10, 2), 0);
  char tail[64];
  // Ten bytes remain, which make two whole items of 4. The position still ends at the file's size,
  // past the 2 bytes left over.
  EXPECT_EQ(FileRead(tail, 4, 8, stream), 2u);
  EXPECT_EQ(FileTell(stream), static_cast<long>(whole.size()));
  // A position past the end is refused, as is one before the start.
  EXPECT_EQ(FileSeek(stream, 1, 1), -1);
  EXPECT_EQ(FileSeek(stream, -1, 0), -1);
  FileClose(stream);

  std::vector<std::string> expected = {"one\n", "two\n", "three\n"};
  EXPECT_EQ(AllLines("data\\small.txt"), expected);
  std::vector<std::string> lines = AllLines("data\\track.txt");
  // Asserted, because the next check indexes the list. Lines are numbered from 0, so entry 1000
  // matches only if none before it was lost or split.
  ASSERT_GT(lines.size(), 1000u);
  EXPECT_EQ(lines[1000], "Line 1000 of the track description\n");
}

// "-0" only stores and "-9" asks for deflate, so both ways of reading an entry get the same
// checks.
INSTANTIATE_TEST_SUITE_P(StoredAndDeflated, ZipCommand, ::testing::Values("-0", "-9"));

TEST(ZipCommandDamage, BadBytesFailTheirReadAndShortArchivesFailTheMount) {
  TempFolder folder;
  folder.Write("src/a.txt", TextLines(200000));
  folder.Write("src/b.bin", NoiseBytes(5000));
  // Two runs on one archive: the first deflates a.txt, the second adds b.bin stored.
  ASSERT_EQ(std::system(("cd " + folder.Host("src") + " && zip -q -9 " + folder.Host("d.zip") +
                         " a.txt && zip -q -0 " + folder.Host("d.zip") + " b.bin")
                            .c_str()),
            0);
  // Opened directly to learn where each entry's data lies, which the archive API used elsewhere
  // here does not tell.
  ZipReader reader;
  ASSERT_TRUE(reader.Open("d.zip"));
  ASSERT_EQ(reader.directory().files.size(), 2u);
  std::string bytes = NoiseBytes(0);
  {
    FILE* file = std::fopen(folder.Host("d.zip").c_str(), "rb");
    // Room for 1 MiB, more than the sources together, then cut to the bytes actually read.
    bytes.resize(1 << 20);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
  }
  // One byte changed inside each entry's data.
  std::string damaged = bytes;
  // The xor changes the middle byte of the data for certain and leaves headers and directory
  // intact, so the mount still succeeds and the reads have to notice the damage.
  for (const ZipCentralEntry& entry : reader.directory().files)
    damaged[entry.local.dataStart + entry.compressedSize / 2] ^= 0x55;
  folder.Write("damaged.zip", damaged);
  Archive* archive = ArchiveMount("damaged.zip", "");
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(ReadAll("a.txt"), "<failed>");
  EXPECT_EQ(ReadAll("b.bin"), "<failed>");
  // Read in pieces, the stored entry fails too, before any byte comes back.
  Stream* stream = FileOpen("b.bin");
  char piece[16];
  // The changed byte of b.bin is at 2500, far behind the 16 asked for, so the check cannot wait
  // until reading gets there.
  EXPECT_EQ(FileRead(piece, 1, sizeof piece, stream), 0u);
  FileClose(stream);
  ArchiveUnmount(archive);

  // A zip is found through the record at its end, at least 22 bytes long. Each of these lengths
  // cuts into it: one byte less breaks it, and 30 less removes it with part of the directory
  // before it.
  for (size_t length : {size_t{0}, size_t{3}, size_t{40}, bytes.size() / 2, bytes.size() - 30,
                        bytes.size() - 1}) {
    folder.Write("short.zip", bytes.substr(0, length));
    EXPECT_EQ(ArchiveMount("short.zip", ""), nullptr) << length;
  }
}

}  // namespace
