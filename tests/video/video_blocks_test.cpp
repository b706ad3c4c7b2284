// The block decoders on pictures written code by code with the data
// builder's block stream writer, checked against pixels worked out by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/video_writer.h"
#include "video/video_blocks.h"

namespace {

using tools::BlockStreamWriter;

// The shapes as the pixels they mark, rows from the top.
const char* const kShapeArt[64] = {
    "..../.##./.##./....", "..../..../####/####", "..##/..##/..##/..##", "..../..../..../####",  // 0-3
    "...#/...#/...#/...#", "####/..../..../....", "#.../#.../#.../#...", "...#/..##/.###/####",  // 4-7
    "####/.###/..##/...#", "####/###./##../#...", "#.../##../###./####", "..../..../...#/..##",  // 8-11
    "..##/...#/..../....", "##../#.../..../....", "..../..../#.../##..", "..../..../..##/..##",  // 12-15
    "..##/..##/..../....", "##../##../..../....", "..../..../##../##..", "..../####/####/....",  // 16-19
    ".##./.##./.##./.##.", "..../####/..../....", "..../..../####/....", ".#../.#../.#../.#..",  // 20-23
    "..#./..#./..#./..#.", "..../..../.##./####", "...#/..##/..##/...#", "####/.##./..../....",  // 24-27
    "#.../##../##../#...", "..##/...#/#.../##..", "##../#.../...#/..##", "..##/..##/##../##..",  // 28-31
    "..../..../.##./.##.", "..../..##/..##/....", ".##./.##./..../....", "..../##../##../....",  // 32-35
    "..../..../#..#/####", "..##/...#/...#/..##", "####/#..#/..../....", "##../#.../#.../##..",  // 36-39
    "..../..../..../.##.", "..../...#/...#/....", ".##./..../..../....", "..../#.../#.../....",  // 40-43
    "...#/...#/..##/..##", "..../..../..##/####", "####/..##/..../....", "..##/..##/...#/...#",  // 44-47
    "####/##../..../....", "##../##../#.../#...", "#.../#.../##../##..", "..../..../##../####",  // 48-51
    ".##./####/####/.##.", "##../..../.##./....", ".##./..##/...#/....", "##../.##./..##/...#",  // 52-55
    "#.../##../.##./..##", "..../#.../##../.##.", "..../.##./..../..##", ".##./##../#.../....",  // 56-59
    "..##/.##./##../#...", "...#/..##/.##./##..", "..../...#/..##/.##.", "..##/..#./.#../##..",  // 60-63
};

bool ArtBit(int k, int x, int y) { return kShapeArt[k][y * 5 + x] == '#'; }

// The motion-offset table of a picture of the width, in bytes.
std::vector<int32_t> MotionTable(int width, int bpp) {
  std::vector<int32_t> t(256);
  for (int dy = -8; dy <= 7; ++dy)
    for (int dx = -8; dx <= 7; ++dx) t[(dy & 15) * 16 + (dx & 15)] = (width * dy + dx) * bpp;
  return t;
}

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// An 8-bit picture of across x down blocks whose previous picture holds
// pixel i = i mod 251, so every copied pixel tells where it came from.
struct Picture8 {
  int width, height;
  std::vector<uint8_t> prev, out;
  std::vector<int32_t> motion;
  Picture8(int across, int down) : width(across * 4), height(down * 4), motion(MotionTable(width, 1)) {
    prev.resize(size_t(width * height));
    for (size_t i = 0; i < prev.size(); ++i) prev[i] = uint8_t(i % 251);
    out.assign(prev.size(), 0xEE);
  }
  const uint8_t* Decode(const std::string& s, int32_t offset = 0) {
    return VideoTessel_DecodeBlocks8(width / 4, height / 4, Bytes(s), Bytes(s) + s.size(), out.data(), prev.data(),
                                     offset, width, motion.data());
  }
  uint8_t Prev(int x, int y) const { return prev[size_t(y * width + x)]; }
  uint8_t At(int x, int y) const { return out[size_t(y * width + x)]; }
};

TEST(VideoBlocks, EveryCodeKindOfAnEightBitPicture) {
  Picture8 p(4, 3);
  BlockStreamWriter w(1, 4, false);
  std::vector<uint32_t> raw(16);
  for (int i = 0; i < 16; ++i) raw[size_t(i)] = uint32_t(200 + i);
  w.Copy().Copy().Copy().Copy();                    // row 0
  w.Copy().Motion(1, 1).Raw(raw).Fill(7);           // row 1
  w.Pattern(7, 1, 2).Pattern(64, 9).Pattern(128, 9).Motion(-2, -3);  // row 2
  const std::string s = w.Bytes();
  ASSERT_EQ(p.Decode(s), Bytes(s) + s.size());

  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) {
      const int bx = x / 4, by = y / 4, ix = x % 4, iy = y % 4;
      uint8_t want = p.Prev(x, y);
      if (by == 1 && bx == 1) want = p.Prev(x + 1, y + 1);
      if (by == 1 && bx == 2) want = uint8_t(200 + iy * 4 + ix);
      if (by == 1 && bx == 3) want = 7;
      // Shape 7 is the lower right triangle with its diagonal.
      if (by == 2 && bx == 0) want = ix + iy >= 3 ? 2 : 1;
      // Shape 0 is the 2 x 2 square in the middle: 64 paints it, 128 the rest.
      const bool middle = ix >= 1 && ix <= 2 && iy >= 1 && iy <= 2;
      if (by == 2 && bx == 1 && middle) want = 9;
      if (by == 2 && bx == 2 && !middle) want = 9;
      if (by == 2 && bx == 3) want = p.Prev(x - 2, y - 3);
      EXPECT_EQ(p.At(x, y), want) << "pixel " << x << ", " << y;
    }
}

TEST(VideoBlocks, TheSixtyFourShapesInEachWay) {
  for (int k = 0; k < 64; ++k) {
    for (int group = 0; group < 3; ++group) {
      Picture8 p(4, 2);
      BlockStreamWriter w(1, 4, false);
      // The block under test is the last one, (3, 1), so the previous
      // picture is inside the picture wherever it is read.
      w.Copy().Copy().Copy().Copy().Copy().Copy().Copy();
      const uint8_t pattern = uint8_t(k + 64 * group);
      w.Pattern(pattern, 30, 40);
      const std::string s = w.Bytes();
      ASSERT_EQ(p.Decode(s), Bytes(s) + s.size()) << "pattern " << int(pattern);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
          const bool bit = ArtBit(k, x, y);
          const uint8_t prev = p.Prev(12 + x, 4 + y);
          const uint8_t want = group == 0 ? (bit ? 40 : 30) : group == 1 ? (bit ? 30 : prev) : (bit ? prev : 30);
          EXPECT_EQ(p.At(12 + x, 4 + y), want) << "pattern " << int(pattern) << " pixel " << x << ", " << y;
        }
    }
  }
}

TEST(VideoBlocks, PatternWithEqualColoursIsSolid) {
  Picture8 p(2, 1);
  BlockStreamWriter w(1, 2, false);
  w.Pattern(19, 5, 5).Fill(6);
  const std::string s = w.Bytes();
  ASSERT_NE(p.Decode(s), nullptr);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(p.At(x, y), 5);
}

TEST(VideoBlocks, EightBitControlBytesRunOnAcrossBlockRows) {
  // 10 blocks across: the third control byte's low two codes are the next
  // row's first two blocks; 30 blocks end in the middle of a control byte,
  // whose last two codes are ignored.
  Picture8 p(10, 3);
  std::string s;
  for (int c = 0; c < 7; ++c) {
    s += char(0xAA);  // four fills
    for (int b = 0; b < 4; ++b) s += char(c * 4 + b + 1);
  }
  s += char(0xAF);  // two fills, then two codes past the picture's end
  s += char(29);
  s += char(30);
  const uint8_t* end = p.Decode(s);
  ASSERT_EQ(end, Bytes(s) + s.size());
  for (int b = 0; b < 30; ++b) EXPECT_EQ(p.At((b % 10) * 4, (b / 10) * 4), b + 1) << "block " << b;
}

TEST(VideoBlocks, SixteenBitRowsStartAFreshControlByte) {
  // Two blocks across: each row's control byte leaves two codes unused.
  std::vector<uint16_t> prev(8 * 8, 0x1111), out(8 * 8, 0);
  std::vector<int32_t> motion = MotionTable(8, 2);
  const std::string s = std::string("\xAF\x01\x7C\x02\x03", 5) + std::string("\x8F\x03\x00", 3);
  // Row 0: fill 0x7C01, fill 0x0302. Row 1: fill 0x0003, copy.
  const uint8_t* end = VideoTessel_DecodeBlocks16(2, 2, Bytes(s), Bytes(s) + s.size(), out.data(), prev.data(), 0,
                                                  8, motion.data(), kVideoColoursDirect);
  ASSERT_EQ(end, Bytes(s) + s.size());
  EXPECT_EQ(out[0], 0x7C01);
  EXPECT_EQ(out[4], 0x0302);
  EXPECT_EQ(out[4 * 8 + 3], 0x0003);
  EXPECT_EQ(out[7 * 8 + 7], 0x1111);
}

TEST(VideoBlocks, BytesEachBlockTakesInEveryColourMode) {
  struct Case {
    const char* name;
    void (*write)(BlockStreamWriter&);
    size_t bytes8, direct16, indexed16;
  };
  static const std::vector<uint32_t> kRaw(16, 3);
  const Case cases[] = {
      {"copy", [](BlockStreamWriter& w) { w.Copy(); }, 0, 0, 0},
      {"motion", [](BlockStreamWriter& w) { w.Motion(1, 0); }, 1, 1, 1},
      {"raw", [](BlockStreamWriter& w) { w.Raw(kRaw); }, 17, 33, 17},
      {"fill", [](BlockStreamWriter& w) { w.Fill(3); }, 1, 2, 1},
      {"two-colour shape", [](BlockStreamWriter& w) { w.Pattern(5, 1, 2); }, 3, 5, 3},
      {"one-colour shape", [](BlockStreamWriter& w) { w.Pattern(100, 1); }, 2, 3, 2},
  };
  // The block under test is the second of a row of four (the first a copy).
  for (const Case& c : cases) {
    for (int mode = 0; mode < 3; ++mode) {
      const int colourBytes = mode == 1 ? 2 : 1;
      BlockStreamWriter w(colourBytes, 4, mode != 0);
      w.Copy();
      c.write(w);
      w.Copy().Copy();
      const std::string s = w.Bytes();
      const size_t want = mode == 0 ? c.bytes8 : mode == 1 ? c.direct16 : c.indexed16;
      EXPECT_EQ(s.size(), 1 + want) << c.name;
      const uint8_t* end = nullptr;
      if (mode == 0) {
        std::vector<uint8_t> prev(16 * 4), out(16 * 4);
        std::vector<int32_t> motion = MotionTable(16, 1);
        end = VideoTessel_DecodeBlocks8(4, 1, Bytes(s), Bytes(s) + s.size(), out.data(), prev.data(), 0, 16,
                                        motion.data());
      } else {
        std::vector<uint16_t> prev(16 * 4), out(16 * 4);
        std::vector<int32_t> motion = MotionTable(16, 2);
        end = VideoTessel_DecodeBlocks16(4, 1, Bytes(s), Bytes(s) + s.size(), out.data(), prev.data(), 0, 16,
                                         motion.data(), mode == 1 ? kVideoColoursDirect : kVideoColoursIndexed);
      }
      EXPECT_EQ(end, Bytes(s) + s.size()) << c.name << " mode " << mode;
    }
  }
}

TEST(VideoBlocks, IndexedColoursComeFromTheTable) {
  std::vector<uint8_t> table(512);
  for (int i = 0; i < 256; ++i) {
    table[size_t(2 * i)] = uint8_t(i);
    table[size_t(2 * i + 1)] = uint8_t(0x40 | (i & 0x3F));
  }
  VideoTessel_SetColours(table.data());
  BlockStreamWriter w(1, 4, true);
  std::vector<uint32_t> raw(16);
  for (int i = 0; i < 16; ++i) raw[size_t(i)] = uint32_t(i + 1);
  w.Fill(2).Raw(raw).Pattern(0, 3, 4).Copy();
  const std::string s = w.Bytes();
  std::vector<uint16_t> prev(16 * 4, 0x7FFF), out(16 * 4);
  std::vector<int32_t> motion = MotionTable(16, 2);
  ASSERT_NE(VideoTessel_DecodeBlocks16(4, 1, Bytes(s), Bytes(s) + s.size(), out.data(), prev.data(), 0, 16,
                                       motion.data(), kVideoColoursIndexed),
            nullptr);
  EXPECT_EQ(out[0], 0x4202);
  EXPECT_EQ(out[4 + 16 * 3 + 3], 0x5010);   // raw colour 16
  EXPECT_EQ(out[8], 0x4303);                // shape 0's clear corner: A
  EXPECT_EQ(out[8 + 16 + 1], 0x4404);       // its middle: B
  EXPECT_EQ(out[12], 0x7FFF);
}

TEST(VideoBlocks, GlobalOffsetDisplacesEveryReference) {
  // (1, 0): every copied pixel comes from its right-hand neighbour, across
  // the row's end into the next row.
  Picture8 p(2, 3);
  BlockStreamWriter w(1, 2, false);
  w.Copy().Copy().Copy().Pattern(64, 99).Fill(0).Fill(0);
  const std::string s = w.Bytes();
  ASSERT_NE(p.Decode(s, 1), nullptr);
  EXPECT_EQ(p.At(0, 0), p.Prev(1, 0));
  EXPECT_EQ(p.At(7, 0), p.Prev(0, 1));
  EXPECT_EQ(p.At(3, 5), p.Prev(4, 5));
  EXPECT_EQ(p.At(5, 5), 99);
  EXPECT_EQ(p.At(4, 4), p.Prev(5, 4));
}

TEST(VideoBlocks, ReferencesOutsideThePictureTakeItsNearestPixel) {
  // A 16 x 16 picture: a reference before the first pixel takes pixel 0, one
  // past the last takes pixel 255; the pixels inside keep their linear
  // address.
  struct Case {
    const char* name;
    std::string stream;
    int32_t offset;
    int x, y;      // a pixel whose reference lies outside
    int fromX, fromY;  // the pixel it takes
    int inX, inY;  // a pixel of the same block whose reference lies inside
    int inFromX, inFromY;
  } cases[] = {
      // Block 0 moved by dy -1: row 0 reads before the picture, row 1 row 0.
      {"motion above the top", std::string("\x40\xF0\x00\x00\x00", 5), 0, 2, 0, 0, 0, 2, 1, 2, 0},
      // Block 14 of the bottom row moved by dy 1: its row 15 reads past the
      // end, its row 14 row 15.
      {"motion below the bottom", std::string("\x00\x00\x00\x04\x10", 5), 0, 9, 15, 15, 15, 9, 14, 9, 15},
      {"global offset before the start", std::string(4, '\0'), -1, 0, 0, 0, 0, 1, 0, 0, 0},
      // (1, 0) at the last block: its last pixel has no right-hand neighbour.
      {"global offset past the end", std::string("\x00\x00\x00\x00", 4), 1, 15, 15, 15, 15, 14, 15, 15, 15},
      {"one-colour shape past the end", std::string("\x00\x00\x00\x03\x40\x05", 6), 1, 15, 15, 15, 15, 12, 15,
       13, 15},
  };
  for (const Case& c : cases) {
    Picture8 p(4, 4);
    ASSERT_NE(p.Decode(c.stream, c.offset), nullptr) << c.name;
    EXPECT_EQ(p.At(c.x, c.y), p.Prev(c.fromX, c.fromY)) << c.name;
    EXPECT_EQ(p.At(c.inX, c.inY), p.Prev(c.inFromX, c.inFromY)) << c.name;
  }
}

TEST(VideoBlocks, BadStreamsAreRefused) {
  std::vector<uint32_t> raw(16, 1);
  struct Case {
    const char* name;
    std::string stream;
    int32_t offset;
  };
  const Case cases[] = {
      {"pattern byte 192", std::string("\xC0\xC0\x01", 3), 0},
      {"pattern byte 255", std::string("\xC0\xFF\x01", 3), 0},
  };
  for (const Case& c : cases) {
    Picture8 p(4, 4);
    EXPECT_EQ(p.Decode(c.stream, c.offset), nullptr) << c.name;
  }
  // Every stream cut short is refused, whichever block it ends in.
  BlockStreamWriter w(1, 4, false);
  w.Fill(1).Raw(raw).Pattern(3, 1, 2).Pattern(70, 4).Motion(1, 1).Copy().Fill(2).Fill(3);
  const std::string whole = w.Bytes() + std::string(2, '\0');  // rows 2 and 3: copies
  Picture8 full(4, 4);
  ASSERT_NE(full.Decode(whole), nullptr);
  for (size_t n = 0; n < whole.size(); ++n) {
    Picture8 p(4, 4);
    EXPECT_EQ(p.Decode(whole.substr(0, n)), nullptr) << n << " bytes";
  }
}

// Pictures coded by the data builder's encoder decode to themselves: solid
// blocks, two-tone shapes, noise, and blocks unchanged since the previous
// picture, at both pixel widths.
template <typename Pixel>
void CheckEncoderRoundTrip(std::string (*encode)(const Pixel*, const Pixel*, int, int),
                           const uint8_t* (*decode)(const std::string&, Pixel*, const Pixel*, int, int)) {
  const int width = 32, height = 16;
  std::vector<Pixel> prev(size_t(width * height)), next(prev.size()), out(prev.size());
  uint32_t seed = 12345;
  for (size_t i = 0; i < prev.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    prev[i] = Pixel(seed >> 16);
    const int x = int(i) % width, y = int(i) / width, block = (y / 4) * (width / 4) + x / 4;
    switch (block % 4) {
      case 0: next[i] = prev[i]; break;                                      // unchanged
      case 1: next[i] = Pixel(block); break;                                 // solid
      case 2: next[i] = VideoTesselShapeBit(block % 64, x % 4, y % 4) ? 3 : 9; break;  // a shape
      default: next[i] = Pixel(seed >> 8); break;                            // noise
    }
  }
  const std::string intra = encode(prev.data(), nullptr, width, height);
  ASSERT_NE(decode(intra, out.data(), next.data(), width, height), nullptr);
  EXPECT_EQ(out, prev);
  const std::string inter = encode(next.data(), prev.data(), width, height);
  ASSERT_EQ(decode(inter, out.data(), prev.data(), width, height), Bytes(inter) + inter.size());
  EXPECT_EQ(out, next);
  EXPECT_LT(inter.size(), intra.size());
}

TEST(VideoBlocks, EncodedPicturesDecodeToThemselves) {
  CheckEncoderRoundTrip<uint8_t>(tools::VideoEncodePicture8,
                                 [](const std::string& s, uint8_t* out, const uint8_t* prev, int w, int h) {
                                   std::vector<int32_t> motion = MotionTable(w, 1);
                                   return VideoTessel_DecodeBlocks8(w / 4, h / 4, Bytes(s), Bytes(s) + s.size(), out,
                                                                    prev, 0, w, motion.data());
                                 });
  CheckEncoderRoundTrip<uint16_t>(tools::VideoEncodePicture16,
                                  [](const std::string& s, uint16_t* out, const uint16_t* prev, int w, int h) {
                                    std::vector<int32_t> motion = MotionTable(w, 2);
                                    return VideoTessel_DecodeBlocks16(w / 4, h / 4, Bytes(s), Bytes(s) + s.size(),
                                                                      out, prev, 0, w, motion.data(),
                                                                      kVideoColoursDirect);
                                  });
}

}  // namespace
