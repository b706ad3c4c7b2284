/*
 * Writes small bitmaps into a temporary folder, reads them back and checks pixels, palette and
 * format. ReadFile gathers the reader's outputs in one record. The refusal test starts from the
 * bytes of a good file and damages one thing at a time, so each refusal has a single cause.
 */
#include "engine/bmp_reader.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/debug_output.h"
#include "tests/bmp_file.h"
#include "tests/temp_folder.h"

namespace {

struct Read {
  bool ok = false;
  std::vector<uint8_t> pixels;
  N3D_BMPINFO info;
  uint8_t palette[256 * 4] = {};
  uint32_t format = 0;
  uint32_t size = 0;
};

Read ReadFile(const std::string& path) {
  Read r;
  r.ok = N3D_ReadBmp(path.c_str(), &r.pixels, &r.info, r.palette, &r.format, &r.size);
  return r;
}

TEST(BmpReader, ReadsColourAndPaletteFilesWithoutRowPadding) {
  TempFolder folder;
  BmpFile colour{3, 2, 24, 0, {}, {0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0, 0x010203}};
  colour.Write(folder.path() + "/c.bmp");
  Read c = ReadFile(folder.path() + "/c.bmp");
  ASSERT_TRUE(c.ok);
  EXPECT_EQ(c.format, kBmpFormatRgb24);
  EXPECT_EQ(c.info.width, 3);
  // Two rows of 3 pixels at 3 bytes make 18. In the file each 9-byte row is padded to 12, so a
  // reader that kept the padding would report 24.
  EXPECT_EQ(c.size, 18u);
  // Bottom row first, bytes B, G, R.
  EXPECT_EQ(std::vector<uint8_t>(c.pixels.begin(), c.pixels.begin() + 3),
            (std::vector<uint8_t>{0xC0, 0xB0, 0xA0}));
  EXPECT_EQ(c.pixels[6], 0x03);   // the last pixel of the bottom row
  EXPECT_EQ(c.pixels[15], 0x90);  // then the top row

  BmpFile indexed{2, 1, 8, 2, {0x00FF0000, 0x0000FF00}, {1, 0}};
  indexed.Write(folder.path() + "/p.bmp");
  Read p = ReadFile(folder.path() + "/p.bmp");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.format, kBmpFormatPalette8);
  EXPECT_EQ(p.pixels, (std::vector<uint8_t>{1, 0}));
  EXPECT_EQ(p.palette[0], 0xFF);  // entry 0 red as R, G, B, 0
  EXPECT_EQ(p.palette[5], 0xFF);  // entry 1 green
  EXPECT_EQ(p.palette[8], 0);     // past the colour count: zero
}

TEST(BmpReader, DamagedFilesAreRefused) {
  // The quiet setting outlives this test unless it is switched back, hence the matching call at
  // the end.
  platform::DebugOutputSetQuiet(true);
  TempFolder folder;
  BmpFile good{4, 4, 24, 0, {}, std::vector<uint32_t>(16, 0x123456)};
  std::vector<uint8_t> bytes = good.Bytes();
  auto variant = [&](const char* name, std::vector<uint8_t> data) {
    std::string path = folder.path() + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                std::streamsize(data.size()));
    return ReadFile(path).ok;
  };
  // The undamaged bytes must pass first; otherwise the refusals below would prove nothing.
  EXPECT_TRUE(variant("good.bmp", bytes));
  EXPECT_FALSE(variant("short.bmp", std::vector<uint8_t>(bytes.begin(), bytes.end() - 1)));
  std::vector<uint8_t> magic = bytes;
  magic[0] = 'X';
  EXPECT_FALSE(variant("magic.bmp", magic));
  std::vector<uint8_t> huge = bytes;
  // The width is a little-endian number at byte 18, so byte 21 is its highest: 4 becomes
  // 0x7F000004.
  huge[18 + 3] = 0x7F;  // width far beyond the file
  EXPECT_FALSE(variant("huge.bmp", huge));
  std::vector<uint8_t> offset = bytes;
  // The offset of the pixel data starts at byte 10, and this again sets its highest byte.
  offset[10 + 3] = 0xFF;  // pixel data past the end
  EXPECT_FALSE(variant("offset.bmp", offset));
  BmpFile colours{1, 1, 8, 300, std::vector<uint32_t>(2, 0), {0}};  // more colours than 256
  EXPECT_FALSE(variant("colours.bmp", colours.Bytes()));
  EXPECT_FALSE(ReadFile(folder.path() + "/missing.bmp").ok);
  platform::DebugOutputSetQuiet(false);
}

}  // namespace
