/*
 * Checks the file API on loose files: line reading, seeking, sizes, writing, and the results for
 * null streams and files that are not there. Each test makes a TempFolder the game folder, writes
 * its files by host path, and opens them by game paths with backslashes and often other letter
 * case. Lines collects what FileGets returns and watches the memory around the buffer.
 */
#include "fs/file_api.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/fs/temp_folder.h"

namespace {

// Every line FileGets gives for a file, with a buffer of max bytes.
std::vector<std::string> Lines(const std::string& name, int max) {
  // A file that does not open gives an empty list, just as an empty file does.
  std::vector<std::string> lines;
  Stream* stream = FileOpen(name.c_str());
  if (!stream) return lines;
  // Four '#' lie on each side of the part given to FileGets. With max 6 the vector has 14 bytes:
  // the line may use 4 to 9, and 0 to 3 and 10 to 13 are guards.
  std::vector<char> buffer(static_cast<size_t>(max) + 8, '#');
  char* guard = buffer.data() + 4;  // bytes around the buffer must stay untouched
  while (char* line = FileGets(guard, max, stream)) {
    EXPECT_EQ(line, guard);
    lines.emplace_back(line);
    // Ends the loop if FileGets never returns null.
    if (lines.size() > 1000) break;
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(buffer[static_cast<size_t>(i)], '#') << "written before the buffer";
    EXPECT_EQ(buffer[static_cast<size_t>(max) + 4 + static_cast<size_t>(i)], '#')
        << "written after the buffer";
  }
  FileClose(stream);
  return lines;
}

TEST(FileGets, ReturnsEachLineWithOneLineFeed) {
  TempFolder folder;
  struct Case {
    const char* what;
    std::string bytes;
    int max;
    std::vector<std::string> lines;
  };
  // Whatever ends a line in the file, the caller gets one "\n", added even to an unterminated last
  // line. With max 6 a piece holds 4 characters, the line feed and the terminator, so the ten
  // letters come as 4, 4 and 2. When the 4 characters fit exactly, their CR LF is consumed with
  // them and no empty line follows.
  const Case cases[] = {
      {"CR LF", "x y z\r\nsecond\r\n\r\nlast\r\n", 256, {"x y z\n", "second\n", "\n", "last\n"}},
      {"LF only", "x y z\nsecond\n\nlast\n", 256, {"x y z\n", "second\n", "\n", "last\n"}},
      {"empty LF line first", "\nx\n", 256, {"\n", "x\n"}},
      {"unterminated last line", "one\r\nlast", 256, {"one\n", "last\n"}},
      {"lone CR kept inside", "a\rb\r\n", 256, {"a\rb\n"}},
      // A line that does not fit comes in pieces of max - 2, nothing lost.
      {"over-long", "abcdefghij\r\nk\r\n", 6, {"abcd\n", "efgh\n", "ij\n", "k\n"}},
      // Exactly filling the buffer: characters, CR LF.
      {"fits exactly", "abcd\r\nef\r\n", 6, {"abcd\n", "ef\n"}},
      // The line feed would land on the terminator's place.
      {"LF at the buffer's end", "abcde\nf\n", 6, {"abcd\n", "e\n", "f\n"}},
      {"CR at the buffer's end", "abcde\r\nf\r\n", 6, {"abcd\n", "e\n", "f\n"}},
      {"unterminated, one short of max", "abcde", 6, {"abcd\n", "e\n"}},
      {"empty file", "", 256, {}},
  };
  for (const Case& c : cases) {
    folder.Write("data/text.txt", c.bytes);
    EXPECT_EQ(Lines("data\\text.txt", c.max), c.lines) << c.what;
  }
  Stream* stream = FileOpen("data\\text.txt");
  char small[1];
  EXPECT_EQ(FileGets(small, 1, stream), nullptr);  // no room for "\n" and the end
  FileClose(stream);
}

TEST(FileGets, LeavesTheStreamAtTheNextLine) {
  TempFolder folder;
  folder.Write("data/t.txt", "first\r\nsecond\r\n");
  Stream* stream = FileOpen("data\\t.txt");
  ASSERT_NE(stream, nullptr);
  char line[256];
  ASSERT_NE(FileGets(line, sizeof line, stream), nullptr);
  // The position counts the file's bytes, CR included: 5 + 2 = 7, though the line returned has 6
  // characters.
  EXPECT_EQ(FileTell(stream), 7);
  // Zeroed and larger than the 6 bytes read, so the text stays terminated for the comparison.
  char rest[8] = {};
  EXPECT_EQ(FileRead(rest, 1, 6, stream), 6u);
  EXPECT_STREQ(rest, "second");
  FileClose(stream);
}

TEST(DiskStream, SizeSeekTellEofAndReadsAtTheEnd) {
  TempFolder folder;
  folder.Write("Data/Ten.bin", "0123456789");
  EXPECT_EQ(FileSize("data\\ten.bin"), 10);
  EXPECT_EQ(FileSize("data\\missing.bin"), -1);
  folder.Write("data/empty.bin", "");
  EXPECT_EQ(FileSize("data\\empty.bin"), 0);
  EXPECT_EQ(FileOpen("data\\missing.bin"), nullptr);

  Stream* stream = FileOpen("DATA\\TEN.BIN");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->Size(), 10);
  EXPECT_FALSE(FileEof(stream));
  // The origins are numbered as in stdio: 0 the start, 1 the current position, 2 the end. Three
  // back from 10 is 7.
  EXPECT_EQ(FileSeek(stream, -3, 2), 0);
  EXPECT_EQ(FileTell(stream), 7);
  char bytes[8] = {};
  // Four items of two bytes asked, one whole item remains.
  EXPECT_EQ(FileRead(bytes, 2, 4, stream), 1u);
  EXPECT_EQ(std::string(bytes, 2), "78");
  EXPECT_EQ(FileSeek(stream, -1, 0), -1);
  // Counted from the start, so it does not depend on where the partial read left the stream. The
  // relative step then gives 2 + 3 = 5.
  EXPECT_EQ(FileSeek(stream, 2, 0), 0);
  EXPECT_EQ(FileSeek(stream, 3, 1), 0);
  EXPECT_EQ(FileTell(stream), 5);
  EXPECT_EQ(FileSeek(stream, 0, 2), 0);
  // Standing at the end is enough; unlike stdio's feof, no read has to fail first.
  EXPECT_TRUE(FileEof(stream));
  EXPECT_EQ(FileRead(bytes, 1, 4, stream), 0u);
  EXPECT_EQ(FileClose(stream), 0);
}

TEST(DiskStream, CreatedFilesAreWrittenAndReadBack) {
  TempFolder folder;
  // Makes the Data folder, since FileCreate fails for a folder that does not exist.
  folder.Write("Data/keep.txt", "");
  Stream* out = FileCreate("data\\Ghost.bin");
  ASSERT_NE(out, nullptr);
  // The result counts items, two of 3 bytes, while the position counts 6 bytes.
  EXPECT_EQ(FileWrite("abcdef", 3, 2, out), 2u);
  EXPECT_EQ(FileTell(out), 6);
  FileClose(out);
  EXPECT_EQ(FileSize("DATA\\GHOST.BIN"), 6);
  EXPECT_EQ(FileCreate("data\\no such folder\\x.bin"), nullptr);
  // Streams that only read write nothing.
  Stream* in = FileOpen("data\\ghost.bin");
  ASSERT_NE(in, nullptr);
  char bytes[6];
  EXPECT_EQ(FileRead(bytes, 1, 6, in), 6u);
  EXPECT_EQ(std::string(bytes, 6), "abcdef");
  FileClose(in);
}

TEST(FileApi, NullStreamsAndUnknownArchivesFailQuietly) {
  TempFolder folder;
  EXPECT_EQ(FileRead(nullptr, 1, 1, nullptr), 0u);
  EXPECT_EQ(FileSeek(nullptr, 0, 0), -1);
  // A null stream counts as ended, so a loop that runs until the end stops.
  EXPECT_TRUE(FileEof(nullptr));
  EXPECT_EQ(FileClose(nullptr), 0);
  EXPECT_EQ(ArchiveMount("Data\\Tyrovast.qzz", ""), nullptr);  // missing: loose files only
  EXPECT_EQ(ArchiveMount("Data\\maps.pak", ""), nullptr);
  // A failed mount returns null, so unmounting must accept it.
  ArchiveUnmount(nullptr);
}

}  // namespace
