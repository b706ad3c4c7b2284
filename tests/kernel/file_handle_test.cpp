/*
 * Runs file handles of both modes, a mapped view and a plain file, through the same seek, read,
 * chunk and close calls, and shows where the modes differ. The fixture writes the files and starts
 * and frees the handle pool around each test. Handles come from a pool of fixed size, so an open
 * that is not closed uses up a place. A chunk's buffer belongs to the caller, who releases it with
 * free.
 */
#include "kernel/file_handle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/kernel/image_files.h"

namespace {

class FileHandleTest : public ImageFiles {};

std::string Ten() { return "0123456789"; }

TEST_F(FileHandleTest, MappedSeeksStayInsideTheView) {
  const uint8_t* base = nullptr;
  FileHandle* h = FileOpenMapped(Put("ten.bin", Ten()).c_str(), &base);
  ASSERT_NE(h, nullptr);
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(h->mode, kFileHandleMapped);
  struct Seek {
    int32_t offset;
    int whence;
    int32_t expected;
  };
  // The rows run in order, each from where the last one left the cursor: 4, then 3 on to 7, then 2
  // back to 5, then 100 back, which stops at 0. Targets outside the ten bytes are pulled to 0 or
  // 10. An unknown whence gives -1 and leaves the cursor alone.
  const Seek seeks[] = {
      {-10, 0, 0}, {4, 0, 4}, {3, 1, 7}, {-2, 1, 5}, {-100, 1, 0}, {0, 2, 10},
      {-3, 2, 7},  {5, 2, 10}, {11, 0, 10}, {0, 3, -1}, {0, -1, -1},
  };
  for (const Seek& s : seeks) {
    int32_t before = static_cast<int32_t>(h->cursor - base);
    int32_t result = FileHandleSeek(h, s.offset, s.whence);
    EXPECT_EQ(result, s.expected) << s.offset << " from " << s.whence;
    if (s.expected < 0) {
      EXPECT_EQ(h->cursor - base, before);
    }
  }
  FileHandleSeek(h, 7, 0);
  char buffer[8] = {};
  EXPECT_EQ(FileHandleRead(h, buffer, sizeof buffer), 3u);  // what is left of the view
  EXPECT_EQ(std::string(buffer, 3), "789");
  EXPECT_EQ(FileHandleRead(h, buffer, sizeof buffer), 0u);
  CloseFileHandle(h);
  EXPECT_EQ(FileHandlesOpen(), 0);
}

TEST_F(FileHandleTest, PlainReadsAndSeeks) {
  FileHandle* h = FileOpenPlain(Put("ten.bin", Ten()).c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->mode, kFileHandlePlain);
  EXPECT_EQ(FileHandleSeek(h, 6, 0), 6);
  // A plain file refuses a seek before its start, where a mapped one would stop at 0.
  EXPECT_EQ(FileHandleSeek(h, -10, 1), -1);  // before the start
  EXPECT_EQ(FileHandleSeek(h, -2, 2), 8);
  char buffer[4] = {};
  EXPECT_EQ(FileHandleRead(h, buffer, sizeof buffer), 2u);
  EXPECT_EQ(std::string(buffer, 2), "89");
  CloseFileHandle(h);
}

// A chunk is a four-character tag, a four-byte length and the body. The bytes 00 00 00 10 mean 16
// and 00 00 01 00 mean 256.
TEST_F(FileHandleTest, ChunkLengthIsMostSignificantByteFirst) {
  std::string body(16, 'b');
  // The size 8 is given because the string would otherwise end at the first zero byte.
  std::string file = std::string("TAG1\x00\x00\x00\x10", 8) + body +
                     std::string("TAG2\x00\x00\x01\x00", 8) + "short";
  for (bool mapped : {false, true}) {
    const uint8_t* base;
    std::string name = Put("chunks.bin", file);
    FileHandle* h = mapped ? FileOpenMapped(name.c_str(), &base) : FileOpenPlain(name.c_str());
    ASSERT_NE(h, nullptr);
    uint32_t length = 0;
    uint8_t* chunk = ReadChunk(h, &length);
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(length, 16u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(chunk), length), body);
    std::free(chunk);
    EXPECT_EQ(ReadChunk(h, &length), nullptr);  // 256 bytes claimed, 5 there
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(ReadChunk(h, &length), nullptr);  // short header
    CloseFileHandle(h);
  }
  FileHandle* h = FileOpenPlain(Put("empty.bin", std::string("NONE\0\0\0\0", 8)).c_str());
  // Starts at 1, so the 0 below must come from ReadChunk.
  uint32_t length = 1;
  uint8_t* chunk = ReadChunk(h, &length);
  EXPECT_NE(chunk, nullptr);  // an empty body is a chunk
  EXPECT_EQ(length, 0u);
  std::free(chunk);
  CloseFileHandle(h);
}

TEST_F(FileHandleTest, PoolOfHundred) {
  std::string name = Put("ten.bin", Ten());
  FileHandle* handles[kFileHandleCount];
  for (int i = 0; i < kFileHandleCount; ++i) {
    const uint8_t* base;
    // Even places are mapped and odd ones plain, so the test shows that both modes draw on one
    // pool.
    handles[i] = i % 2 ? FileOpenPlain(name.c_str()) : FileOpenMapped(name.c_str(), &base);
    ASSERT_NE(handles[i], nullptr) << i;
  }
  const uint8_t* base = nullptr;
  EXPECT_EQ(FileOpenPlain(name.c_str()), nullptr);
  EXPECT_EQ(FileOpenMapped(name.c_str(), &base), nullptr);
  EXPECT_EQ(FileHandlesOpen(), kFileHandleCount);
  CloseFileHandle(handles[10]);
  EXPECT_NE(FileOpenPlain(name.c_str()), nullptr);
  FileHandlePoolFree();  // closes every open handle
  EXPECT_EQ(FileHandlesOpen(), 0);
  EXPECT_EQ(FileOpenPlain(name.c_str()), nullptr);  // no pool
}

TEST_F(FileHandleTest, FailedOpensKeepThePool) {
  // Not null to begin with, so the check below shows that a failed open clears it.
  const uint8_t* base = reinterpret_cast<const uint8_t*>(1);
  EXPECT_EQ(FileOpenMapped("data\\missing.bin", &base), nullptr);
  EXPECT_EQ(base, nullptr);
  EXPECT_EQ(FileOpenMapped(Put("empty.bin", "").c_str(), &base), nullptr);
  EXPECT_EQ(FileOpenMapped("data", &base), nullptr);  // a folder
  EXPECT_EQ(FileOpenPlain("data\\missing.bin"), nullptr);
  EXPECT_EQ(FileOpenPlain(nullptr), nullptr);
  EXPECT_EQ(FileHandlesOpen(), 0);
  // All 100 handles are still there.
  std::string name = Put("ten.bin", Ten());
  // One handle lost by a failed open above would make the last of these fail. The fixture closes
  // them with the pool.
  for (int i = 0; i < kFileHandleCount; ++i) ASSERT_NE(FileOpenPlain(name.c_str()), nullptr);
}

}  // namespace
