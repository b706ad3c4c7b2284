// Pack archives and LZ blocks written by the data builder, read back by the
// game's reader, and the reader's checks on damaged archives.
#include "tools/pack_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fs/file_api.h"
#include "fs/little_endian.h"
#include "fs/pack_archive.h"
#include "tests/fs/temp_folder.h"
#include "tests/fs/test_data.h"

namespace {

// Encodes the data and decodes it into a buffer of exactly the original size. A nonzero decoder
// result becomes a marker text that equals none of the blocks tested, so a failed decode shows up
// as a plain mismatch.
std::string RoundTrip(const std::string& data, size_t* encodedSize = nullptr) {
  std::string encoded =
      tools::PackBlockEncode(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  if (encodedSize) *encodedSize = encoded.size();
  std::string out(data.size(), '\0');
  int result = PackBlockDecode(reinterpret_cast<const uint8_t*>(encoded.data()), encoded.size(),
                               reinterpret_cast<uint8_t*>(out.data()), out.size());
  return result == 0 ? out : "<does not decode>";
}

TEST(PackBlockEncode, EveryKindOfBlockDecodesToItself) {
  std::vector<std::string> blocks = {
      "", "a", "abc", std::string(10000, 'z'), "abababababababababab", TextLines(65536),
      NoiseBytes(65536),
  };
  // Literal runs around the lengths where the token forms change, between copies.
  for (size_t run : {1, 31, 32, 279, 280, 281, 511, 512, 513, 32768, 40000}) {
    std::string block = std::string(20, 'r') + NoiseBytes(run, static_cast<uint32_t>(run)) +
                        std::string(20, 'r');
    // The second copy of the block starts 2 * run + 40 bytes after the first, so the distance back
    // to a repeat grows with the run: 42 bytes for a run of 1, 80040 for a run of 40000.
    blocks.push_back(block + NoiseBytes(run, 3) + block);
  }
  // The comparison sits inside EXPECT_TRUE so that a failure prints the block's size and not up to
  // 120080 bytes of content.
  for (const std::string& block : blocks)
    EXPECT_TRUE(RoundTrip(block) == block) << "block of " << block.size();
  size_t encoded = 0;
  RoundTrip(TextLines(65536), &encoded);
  EXPECT_LT(encoded, 65536u / 4);  // text compresses
}

TEST(PackArchive, StoredAndLzEntriesReadBackWholeAndInPieces) {
  TempFolder folder;
  std::string text = TextLines(1300 * 1024);  // several LZ blocks
  tools::PackWriter writer;
  writer.Add("Maps\\Track.txt", text, true);
  writer.Add("maps\\noise.bin", NoiseBytes(200000), false);
  // Noise marked for LZ covers data that hardly compresses, and the empty entry below covers one
  // with no bytes to decode. The names are looked up later in another case than they were added
  // in.
  writer.Add("maps\\Noise.lz", NoiseBytes(200000), true);
  writer.Add("maps\\empty.lz", "", true);
  writer.Add("maps/slash.txt", "slash", false);
  ASSERT_TRUE(writer.WriteFile(folder.Host("Data.pak")));
  Archive* archive = ArchiveMount("data.pak", "");
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(ReadAll("MAPS\\TRACK.TXT"), text);
  EXPECT_EQ(ReadAll("maps\\noise.bin"), NoiseBytes(200000));
  EXPECT_EQ(ReadAll("maps\\noise.lz"), NoiseBytes(200000));
  EXPECT_EQ(ReadAll("maps\\empty.lz"), "");
  EXPECT_EQ(FileSize("maps\\track.txt"), static_cast<long>(text.size()));
  // '\' and '/' are different characters in pack names.
  EXPECT_EQ(ReadAll("maps/slash.txt"), "slash");
  EXPECT_EQ(FileOpen("maps\\slash.txt"), nullptr);

  // Odd pieces, forwards across block ends, then back and forth.
  Stream* stream = FileOpen("maps\\track.txt");
  ASSERT_NE(stream, nullptr);
  std::string pieces;
  // 7001 does not divide 65536, so reads straddle that offset: the tenth runs from 63009 to 70010.
  // The loop ends on a read of 0 bytes, and only then is end of file checked.
  char piece[7001];
  while (size_t got = FileRead(piece, 1, sizeof piece, stream)) pieces.append(piece, got);
  EXPECT_TRUE(pieces == text);
  EXPECT_TRUE(FileEof(stream));
  // The first seek also has to work from end of file. Reading 100 bytes at 65535 crosses 65536,
  // and at 1300 * 1024 - 3 only 3 bytes are left, where substr shortens the expected text in the
  // same way.
  for (long at : {1000000L, 5L, 65535L, 65536L, 1300L * 1024 - 3, 70000L}) {
    ASSERT_EQ(FileSeek(stream, at, 0), 0);
    size_t got = FileRead(piece, 1, 100, stream);
    EXPECT_EQ(std::string(piece, got), text.substr(static_cast<size_t>(at), 100)) << at;
  }
  // Origin 2 counts from the end and origin 0 from the start, so these ask for one byte past the
  // end and one before the start. Both are refused.
  EXPECT_EQ(FileSeek(stream, 1, 2), -1);
  EXPECT_EQ(FileSeek(stream, -1, 0), -1);
  FileClose(stream);

  std::vector<std::string> lines;
  stream = FileOpen("maps\\track.txt");
  char line[256];
  while (FileGets(line, sizeof line, stream)) lines.emplace_back(line);
  FileClose(stream);
  ASSERT_GT(lines.size(), 2000u);
  EXPECT_EQ(lines[2000], "Line 2000 of the track description\n");
  ArchiveUnmount(archive);
}

// The mount prefix becomes part of every name: Track.txt is reached only as maps\track.txt. Case
// is ignored in prefix and name alike, but the separator has to be the same character.
TEST(PackArchive, PrefixMustLeadTheName) {
  TempFolder folder;
  tools::PackWriter writer;
  writer.Add("Track.txt", "track", false);
  ASSERT_TRUE(writer.WriteFile(folder.Host("maps.pak")));
  Archive* archive = ArchiveMount("maps.pak", "maps\\");
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(ReadAll("MAPS\\track.txt"), "track");
  EXPECT_EQ(ReadAll("maps\\TRACK.TXT"), "track");
  EXPECT_EQ(FileOpen("track.txt"), nullptr);
  EXPECT_EQ(FileOpen("maps/track.txt"), nullptr);
  EXPECT_EQ(FileOpen("other\\track.txt"), nullptr);
  ArchiveUnmount(archive);
}

TEST(PackArchive, DamagedArchivesFailTheirMountOrTheirRead) {
  TempFolder folder;
  tools::PackWriter writer;
  writer.Add("a.txt", TextLines(100000), true);
  writer.Add("b.bin", NoiseBytes(50), false);
  std::string good = writer.Finish();
  const size_t end = good.size();
  // The archive ends in two 32-bit words, the directory's size and then its entry count. The
  // directory lies directly before them, which gives its start by counting back from the end.
  uint32_t directorySize = GetLe32(reinterpret_cast<const uint8_t*>(good.data()) + end - 8);
  const size_t directory = end - 8 - directorySize;
  // Overwrites four bytes in place, so the length stays the same and offsets worked out from the
  // good archive hold for each damaged copy.
  auto put32 = [](std::string& bytes, size_t at, uint32_t value) {
    std::string field;
    PutLe32(field, value);
    bytes.replace(at, 4, field);
  };
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  };
  // A directory entry is 12 bytes followed by its name: data offset at 0, stored size at 4, and at
  // 8 a word with the flags in its low half and the name length in its high half. The second entry
  // therefore starts at directory + 12 + 5, after the name "a.txt".
  const Case mountCases[] = {
      {"directory larger than the file", end - 8, 0x7FFFFFF0},
      {"more entries than the directory holds", end - 4, 1000},
      {"entry data past the directory", directory, 0x7FFFFFF0},
      {"stored entry size past the directory", directory + 12 + 5 + 4, 0x00FFFFFF},
      {"name length past the directory", directory + 8, 0xFFFF0000u | kPackEntryLz},
  };
  for (const Case& c : mountCases) {
    std::string bytes = good;
    put32(bytes, c.at, c.value);
    folder.Write("bad.pak", bytes);
    EXPECT_EQ(ArchiveMount("bad.pak", ""), nullptr) << c.what;
  }
  // Below 8 bytes there is no room for the two closing words. From 8 up, bytes of the first block
  // stand where those words are expected.
  for (size_t length = 0; length < 64; ++length) {
    folder.Write("short.pak", good.substr(0, length));
    EXPECT_EQ(ArchiveMount("short.pak", ""), nullptr) << length;
  }

  // Damaged blocks: the read gives only what came before them.
  const Case readCases[] = {
      {"block claims more than the entry", 0, 200000},
      {"block data past the file", 4, 0x7FFFFFF0},
      {"block claims more than its data can make", 4, 10},
  };
  // a.txt was added first, so its first block starts at file offset 0 with the decoded size, then
  // the encoded size at 4. Mounting still succeeds with either word damaged; the fault appears
  // when a.txt is read, and b.bin has to stay readable.
  for (const Case& c : readCases) {
    std::string bytes = good;
    put32(bytes, c.at, c.value);
    folder.Write("bad.pak", bytes);
    Archive* archive = ArchiveMount("bad.pak", "");
    ASSERT_NE(archive, nullptr) << c.what;
    EXPECT_EQ(ReadAll("a.txt"), "<failed>") << c.what;
    EXPECT_EQ(ReadAll("b.bin"), NoiseBytes(50)) << c.what;
    ArchiveUnmount(archive);
  }
  std::string bytes = good;
  // The block's two size words take 8 bytes, so this is byte 100 of its tokens. XOR with a nonzero
  // value is certain to change it.
  bytes[8 + 100] ^= 0x5A;  // inside the first block's tokens
  folder.Write("bad.pak", bytes);
  Archive* archive = ArchiveMount("bad.pak", "");
  ASSERT_NE(archive, nullptr);
  std::string text = ReadAll("a.txt");
  // Changed tokens may still decode to something, so a failed read and a different text both pass.
  // Only getting the original text back is an error.
  EXPECT_TRUE(text == "<failed>" || text != TextLines(100000));
  ArchiveUnmount(archive);
}

}  // namespace
