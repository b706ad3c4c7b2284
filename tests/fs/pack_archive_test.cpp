// Pack archives whose claims are more memory than can be had.
#include "fs/pack_archive.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "fs/file_api.h"
#include "platform/debug_output.h"
#include "tests/fs/temp_folder.h"

// In the sanitizer build an allocation of more than 64 MiB finds no memory
// in these suites, as it would on a machine short of it: the allocator then
// gives none rather than ending the program, and a reader must fail its
// read. (Without the sanitizer the call is never made.)
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:max_allocation_size_mb=64"; }

namespace {

void Put32(std::string& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
}
void Put16(std::string& bytes, uint16_t value) {
  for (int i = 0; i < 2; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
}

// A block of an LZ entry claims what its packed bytes could make at most
// (88 bytes of each) and the entry as much; with a packed block of 800 KiB
// that is more than the 64 MiB to be had. Its read fails with a line, the
// game goes on, and the archive's other entry still reads.
TEST(PackArchiveMemory, ABlockClaimingMoreThanCanBeHadFailsItsRead) {
  if (!TYROVAST_CHECKED_BUILD) GTEST_SKIP() << "an allocation finds no memory at a bound only in the sanitizer build";
  TempFolder folder;
  constexpr uint32_t kPacked = 800 * 1024, kClaim = 88 * kPacked;
  std::string bytes;
  Put32(bytes, kClaim);
  Put32(bytes, kPacked);
  bytes.append(kPacked, '\x20');
  const uint32_t stored = static_cast<uint32_t>(bytes.size());
  bytes += "kept";
  std::string directory;
  for (const auto& [name, offset, size, flags] :
       {std::tuple{"big.dat", 0u, kClaim, kPackEntryLz}, std::tuple{"kept.txt", stored, 4u, uint16_t{0}}}) {
    Put32(directory, offset);
    Put32(directory, size);
    Put16(directory, flags);
    Put16(directory, static_cast<uint16_t>(std::strlen(name)));
    directory += name;
  }
  bytes += directory;
  Put32(bytes, static_cast<uint32_t>(directory.size()));
  Put32(bytes, 2);
  folder.Write("claims.pak", bytes);
  const std::string log = folder.Host("fs.log");
  ASSERT_TRUE(platform::DebugOutputSetFile(log));

  Archive* archive = ArchiveMount("claims.pak", "");
  ASSERT_NE(archive, nullptr);
  Stream* stream = FileOpen("big.dat");
  ASSERT_NE(stream, nullptr);
  char piece[100];
  EXPECT_EQ(FileRead(piece, 1, sizeof piece, stream), 0u);
  EXPECT_EQ(FileRead(piece, 1, sizeof piece, stream), 0u);
  FileClose(stream);
  stream = FileOpen("kept.txt");
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(FileRead(piece, 1, 4, stream), 4u);
  EXPECT_EQ(std::string(piece, 4), "kept");
  FileClose(stream);
  ArchiveUnmount(archive);

  platform::DebugOutputSetFile("");
  std::ifstream in(log);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find("entry big.dat: block is too large to be held in memory"), std::string::npos) << all;
}

}  // namespace
