// Zip archives written by the data builder, read back by the game's reader,
// and the reader's checks on damaged archives.
#include "tools/zip_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fs/file_api.h"
#include "fs/little_endian.h"
#include "fs/zip_archive.h"
#include "tests/fs/temp_folder.h"
#include "tests/fs/test_data.h"

namespace {

// The entries mix both storage methods with sizes from nothing to 1300 KB, so reading back covers
// empty, small and large data.
TEST(ZipWriter, StoredDeflatedAndFolderEntriesReadBack) {
  TempFolder folder;
  tools::ZipWriter writer;
  writer.AddFolder("textures");
  writer.AddFile("textures/sky.tga", NoiseBytes(3000), false);
  writer.AddFile("models/car/big.qz4", NoiseBytes(1300 * 1024, 7), true);
  writer.AddFile("data/track.txt", TextLines(1100 * 1024), true);
  writer.AddFile("data/stored.txt", TextLines(1100 * 1024), false);
  writer.AddFile("data/empty.txt", "", true);
  ASSERT_TRUE(writer.WriteFile(folder.Host("game.qzz")));
  // The standard unzip agrees that the archive is whole.
  EXPECT_EQ(std::system(("unzip -tqq " + folder.Host("game.qzz")).c_str()), 0);

  // The mount name differs in case from the file written, and the lookups below use other case and
  // backslashes as well.
  Archive* archive = ArchiveMount("GAME.QZZ", "");
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(ReadAll("textures\\SKY.tga"), NoiseBytes(3000));
  EXPECT_EQ(ReadAll("models\\car\\big.qz4"), NoiseBytes(1300 * 1024, 7));
  EXPECT_EQ(ReadAll("data\\track.txt"), TextLines(1100 * 1024));
  EXPECT_EQ(ReadAll("data\\stored.txt"), TextLines(1100 * 1024));
  EXPECT_EQ(ReadAll("data\\empty.txt"), "");
  // The size reported is that of the inflated text, not of the compressed data.
  EXPECT_EQ(FileSize("data\\track.txt"), 1100 * 1024);
  // A folder entry is in the archive but cannot be opened as a file, with or without the trailing
  // separator.
  EXPECT_EQ(FileOpen("textures\\"), nullptr);
  EXPECT_EQ(FileOpen("textures"), nullptr);
  ArchiveUnmount(archive);
  EXPECT_EQ(FileOpen("data\\track.txt"), nullptr);
}

TEST(ZipEntryStream, EachStreamKeepsItsOwnReadState) {
  TempFolder folder;
  std::string text = TextLines(300000);
  tools::ZipWriter writer;
  writer.AddFile("a.txt", text, true);
  writer.AddFile("b.bin", NoiseBytes(300000), false);
  ASSERT_TRUE(writer.WriteFile(folder.Host("two.zip")));
  Archive* archive = ArchiveMount("two.zip", "");
  ASSERT_NE(archive, nullptr);
  for (const char* name : {"a.txt", "b.bin"}) {
    std::string whole = ReadAll(name);
    Stream* first = FileOpen(name);
    char a[1000], b[1000];
    // The first stream stops at byte 500 and must go on from there after the second has read from
    // 100000. A position or inflate state shared by the two would show up as wrong bytes in the
    // second half of a.
    ASSERT_EQ(FileRead(a, 1, 500, first), 500u);
    // A second stream on the same entry, opened and read in between.
    Stream* second = FileOpen(name);
    ASSERT_EQ(FileSeek(second, 100000, 0), 0);
    ASSERT_EQ(FileRead(b, 1, 1000, second), 1000u);
    EXPECT_EQ(std::string(b, 1000), whole.substr(100000, 1000)) << name;
    ASSERT_EQ(FileRead(a + 500, 1, 500, first), 500u);
    EXPECT_EQ(std::string(a, 1000), whole.substr(0, 1000)) << name;
    FileClose(second);
    // A stream left open across the unmount still reads.
    if (std::strcmp(name, "b.bin") == 0) {
      // This must happen on the last name in the list, since the archive serves no further opens.
      // The stream stands at 1000, so the next read gives bytes 1000 to 1999.
      ArchiveUnmount(archive);
      // Cleared so that the call after the loop does not unmount the same archive twice.
      archive = nullptr;
      ASSERT_EQ(FileRead(a, 1, 1000, first), 1000u);
      EXPECT_EQ(std::string(a, 1000), whole.substr(1000, 1000));
    }
    FileClose(first);
  }
  ArchiveUnmount(archive);
}

// A small archive of one deflated and one stored entry, and where its
// records lie, for damaging it field by field.
struct Layout {
  std::string bytes;
  size_t local2 = 0;    // second local header
  size_t central1 = 0;  // first central entry
  size_t end = 0;       // end record
};

Layout SmallArchive() {
  tools::ZipWriter writer;
  writer.AddFile("a.txt", TextLines(4000), true);
  writer.AddFile("b.bin", NoiseBytes(100), false);
  Layout layout;
  layout.bytes = writer.Finish();
  const auto* p = reinterpret_cast<const uint8_t*>(layout.bytes.data());
  // The end record is 22 bytes long when the archive has no comment, so it is found by counting
  // back from the end.
  layout.end = layout.bytes.size() - 22;
  layout.central1 = GetLe32(p + layout.end + 16);
  // Skips the first central entry, 46 fixed bytes and the 5 of "a.txt", then reads the local
  // header offset 42 bytes into the second. Renaming the first file, or giving it an extra field
  // or comment, would shift this.
  layout.local2 = GetLe32(p + layout.central1 + 46 + 5 + 42);
  return layout;
}

// Overwrites four bytes in place, little-endian, so the length and the offsets in Layout stay
// valid.
void Put32(std::string& bytes, size_t at, uint32_t value) {
  std::string field;
  PutLe32(field, value);
  bytes.replace(at, 4, field);
}

void Put16(std::string& bytes, size_t at, uint16_t value) {
  std::string field;
  PutLe16(field, value);
  bytes.replace(at, 2, field);
}

TEST(ZipReader, DamagedArchivesFailTheirMount) {
  TempFolder folder;
  Layout good = SmallArchive();
  // Confirms that the offsets worked out above really land on a header before the cases rely on
  // them.
  ASSERT_EQ(GetLe32(reinterpret_cast<const uint8_t*>(good.bytes.data()) + good.local2),
            kZipLocalSignature);
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas capture nothing and get the offsets as an argument.
    void (*damage)(std::string&, const Layout&);
  };
  // Offsets are relative to the record damaged; the bare 18 and 26 lie in the first local header,
  // which starts at byte 0. Adding 46 + 5 to central1 reaches the second central entry. The values
  // contradict the good archive: 3 entries where there are 2, or 99 bytes for a stored entry of
  // 100.
  const Case cases[] = {
      {"end record counts another number of entries",
       [](std::string& b, const Layout& l) { Put16(b, l.end + 10, 3); }},
      {"central directory offset is wrong",
       [](std::string& b, const Layout& l) { Put32(b, l.end + 16, 7); }},
      {"central directory size is wrong",
       [](std::string& b, const Layout& l) { Put32(b, l.end + 12, 9); }},
      {"comment runs past the end",
       [](std::string& b, const Layout& l) { Put16(b, l.end + 20, 5); }},
      {"archive on a second disk", [](std::string& b, const Layout& l) { Put16(b, l.end + 4, 1); }},
      {"local header's compressed size runs past the file",
       [](std::string& b, const Layout&) { Put32(b, 18, 0x7FFFFFFF); }},
      {"local name length runs past the file",
       [](std::string& b, const Layout&) { Put16(b, 26, 0xFFFF); }},
      {"central entry points at no local header",
       [](std::string& b, const Layout& l) { Put32(b, l.central1 + 42, 1); }},
      {"central compressed size runs into the directory",
       [](std::string& b, const Layout& l) { Put32(b, l.central1 + 20, 0x10000); }},
      {"deflated entry claims an impossible size",
       [](std::string& b, const Layout& l) { Put32(b, l.central1 + 24, 0xFFFFFFF0); }},
      {"central name runs past the file",
       [](std::string& b, const Layout& l) { Put16(b, l.central1 + 28, 0xFFFF); }},
      {"stored entry's sizes differ",
       [](std::string& b, const Layout& l) { Put32(b, l.central1 + 46 + 5 + 24, 99); }},
      {"no end record", [](std::string& b, const Layout& l) { Put32(b, l.end, 0x12345678); }},
      {"data before the first local header",
       [](std::string& b, const Layout&) { b.insert(0, "MZ"); }},
  };
  for (const Case& c : cases) {
    // Each case damages a fresh copy, so a failed mount comes from that one change.
    std::string bytes = good.bytes;
    c.damage(bytes, good);
    folder.Write("bad.zip", bytes);
    EXPECT_EQ(ArchiveMount("bad.zip", ""), nullptr) << c.what;
  }
  // Every shorter copy of the archive fails, at any length.
  for (size_t length = 0; length < good.bytes.size(); ++length) {
    // Length 0 writes an empty file, which must be refused as well.
    folder.Write("short.zip", good.bytes.substr(0, length));
    Archive* archive = ArchiveMount("short.zip", "");
    EXPECT_EQ(archive, nullptr) << length;
    ArchiveUnmount(archive);
  }
  // And the whole one mounts, so the cases above fail for their damage.
  folder.Write("good.zip", good.bytes);
  Archive* archive = ArchiveMount("good.zip", "");
  EXPECT_NE(archive, nullptr);
  ArchiveUnmount(archive);
}

// Here the records still agree with one another, so the mount succeeds and the fault appears only
// when the entry's content is read.
TEST(ZipReader, WrongChecksumsAndBadDataFailTheRead) {
  TempFolder folder;
  Layout good = SmallArchive();
  std::string text = TextLines(4000);
  struct Case {
    const char* what;
    void (*damage)(std::string&, const Layout&);
    const char* name;
  };
  // The checksum lies 16 bytes into a central entry. Byte 30 + 5 is the first of the deflate data,
  // after the fixed local header and the name; flipping its bits 1 and 2 changes the first block's
  // type. The claim of 4001 is one byte more than the text holds.
  const Case cases[] = {
      {"deflated entry's CRC-32", [](std::string& b, const Layout& l) { b[l.central1 + 16] ^= 1; },
       "a.txt"},
      {"stored entry's CRC-32",
       [](std::string& b, const Layout& l) { b[l.central1 + 46 + 5 + 16] ^= 1; }, "b.bin"},
      {"deflate data damaged", [](std::string& b, const Layout&) { b[30 + 5] ^= 0x06; }, "a.txt"},
      {"entry claims more than it inflates to",
       [](std::string& b, const Layout& l) { Put32(b, l.central1 + 24, 4001); }, "a.txt"},
      {"unknown method", [](std::string& b, const Layout& l) { Put16(b, l.central1 + 10, 12); },
       "a.txt"},
  };
  for (const Case& c : cases) {
    std::string bytes = good.bytes;
    c.damage(bytes, good);
    folder.Write("bad.zip", bytes);
    Archive* archive = ArchiveMount("bad.zip", "");
    ASSERT_NE(archive, nullptr) << c.what;
    // The whole entry in one read, then in pieces after a seek.
    EXPECT_EQ(ReadAll(c.name), "<failed>") << c.what;
    Stream* stream = FileOpen(c.name);
    ASSERT_NE(stream, nullptr);
    char piece[10];
    EXPECT_EQ(FileSeek(stream, 5, 0), 0);
    EXPECT_EQ(FileRead(piece, 1, sizeof piece, stream), 0u) << c.what;
    // A failed read leaves the position where the seek put it, at 5 and not 15.
    EXPECT_EQ(FileTell(stream), 5) << c.what;
    FileClose(stream);
    ArchiveUnmount(archive);
  }
}

// The largest single allocation made while it is counted, seen by the
// sanitizer's allocation hook (a build without the sanitizer has none).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*)) __attribute__((weak));
// Atomic because the hook runs on whichever thread allocates.
std::atomic<bool> gCountAllocations{false};
std::atomic<size_t> gLargestAllocation{0};

bool CountAllocations() {
  // The weak symbol is null without the sanitizer, so it is tested before the call. The static
  // makes the installation happen once, however often this function is called.
  static const bool installed = __sanitizer_install_malloc_and_free_hooks &&
                                __sanitizer_install_malloc_and_free_hooks(
                                    [](const volatile void*, size_t size) {
                                      if (!gCountAllocations) return;
                                      size_t seen = gLargestAllocation;
                                      // Raises the maximum without a lock. If seen is 100, size is
                                      // 300 and another thread stores 200 first, the exchange
                                      // fails, seen becomes 200 and the loop tries again; had it
                                      // stored 400, the loop would end.
                                      while (size > seen && !gLargestAllocation.compare_exchange_weak(seen, size)) {
                                      }
                                    },
                                    [](const volatile void*) {}) != 0;
  gLargestAllocation = 0;
  return installed;
}

// A deflated entry whose directory claims far more than its data inflates
// to: a piece read of it (as the distance files are read) fails, and the
// copy it inflates into never takes the claim in memory.
TEST(ZipEntryStream, AClaimLargerThanTheDataIsNeverTakenInMemory) {
  if (!CountAllocations()) GTEST_SKIP() << "allocations are counted only in the sanitizer build";
  TempFolder folder;
  tools::ZipWriter writer;
  writer.AddFile("distance.lod", NoiseBytes(80 * 1024), true);
  std::string bytes = writer.Finish();
  // The end record, 22 bytes from the end, holds the directory's offset at 16. The only entry is
  // the first there, with its compressed size at 20 and its inflated size at 24.
  const size_t central = GetLe32(reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size() - 22 + 16);
  const uint32_t compressed = GetLe32(reinterpret_cast<const uint8_t*>(bytes.data()) + central + 20);
  // As much as the compressed bytes could make, so the mount accepts it.
  const uint32_t claim = 64u << 20;
  // Deflate expands at most about 1032 to 1. The claim of 67108864 bytes needs over 65027
  // compressed bytes, which the noise must supply or the mount would refuse the archive.
  ASSERT_LT(claim / 1032, compressed);
  Put32(bytes, central + 24, claim);
  folder.Write("claims.zip", bytes);
  Archive* archive = ArchiveMount("claims.zip", "");
  ASSERT_NE(archive, nullptr);
  // The size comes from the directory, so it repeats the claim before any data is inflated.
  EXPECT_EQ(FileSize("distance.lod"), long{claim});
  Stream* stream = FileOpen("distance.lod");
  ASSERT_NE(stream, nullptr);
  char text[260];
  // Counting covers the read alone, which keeps the test's own buffers and the mount out of the
  // maximum.
  gCountAllocations = true;
  const size_t got = FileRead(text, 1, sizeof text, stream);
  gCountAllocations = false;
  EXPECT_EQ(got, 0u);
  // The limit of 1 MiB leaves room for the real 80 KB but is a sixty-fourth of the claim.
  EXPECT_LT(gLargestAllocation, size_t{1} << 20);
  FileClose(stream);
  ArchiveUnmount(archive);
}

}  // namespace
