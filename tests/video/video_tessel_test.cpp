// Video stream files written by the data builder, read back frame by frame:
// the header, the chunks of each record, the chain of records and its
// wrap-round, and files the decoder must refuse.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/debug_output.h"
#include "tests/temp_folder.h"
#include "tools/video_writer.h"
#include "tools/zip_writer.h"
#include "video/video_tessel.h"

namespace {

using tools::BlockStreamWriter;
using tools::VideoFrame;
using tools::VideoHeader;

// Keeps at most one stream open through stream_. Tests that call Open leave the closing to the
// fixture; a stream taken straight from VideoTessel_Open belongs to the test that opened it.
class VideoStreamTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::DebugOutputSetQuiet(true); }
  void TearDown() override {
    // stream_ is null here when a test never called Open or its last Open was refused, so Close
    // gets null in ordinary runs.
    VideoTessel_Close(stream_);
    platform::DebugOutputSetQuiet(false);
  }
  // Numbers the files v0.vtc, v1.vtc and so on, so a new write does not land on a file that an
  // open stream may still be reading. The write is checked with EXPECT because ASSERT cannot be
  // used in a function that returns a value.
  std::string Write(const std::string& bytes) {
    const std::string path = folder_.path() + "/v" + std::to_string(files_++) + ".vtc";
    EXPECT_TRUE(tools::WriteHostFile(path, bytes));
    return path;
  }
  // Closes the previous stream before opening the next, so a pointer from an earlier Open is dead
  // after this call. Returns null when the bytes are refused.
  VideoTesselStream* Open(const std::string& bytes) {
    VideoTessel_Close(stream_);
    stream_ = VideoTessel_Open(Write(bytes).c_str());
    return stream_;
  }

  // Members are destroyed after TearDown has run, so the stream is closed before its folder goes.
  TempFolder folder_;
  int files_ = 0;
  VideoTesselStream* stream_ = nullptr;
};

// Sets the size alone. The remaining fields keep VideoHeader's defaults, which give pixel format
// 1; a 16-bit test must set format 2 itself.
VideoHeader Header8(uint16_t width, uint16_t height) {
  VideoHeader h;
  h.width = width;
  h.height = height;
  return h;
}

// A whole picture of one fill colour per block.
std::string FillPicture(int blocks, int colourBytes, uint32_t colour, int across = 4) {
  // Blocks are 4x4 pixels, so a 16x8 picture needs 4 x 2 = 8 fills and a 16x4 one needs 4. The
  // count must cover the whole picture.
  BlockStreamWriter w(colourBytes, across, colourBytes == 2);
  for (int i = 0; i < blocks; ++i) w.Fill(colour);
  return w.Bytes();
}

// A block stream of copies alone: two zero bits a block, rounded up to whole bytes. Eight blocks
// give (8 + 3) / 4 = 2 bytes.
std::string Copies(int blocks) { return std::string(size_t((blocks + 3) / 4), '\0'); }

TEST_F(VideoStreamTest, OpenReadsTheHeader) {
  VideoHeader h = Header8(16, 8);
  h.soundFormat = 0x110;
  h.sampleRate = 22050;
  h.unused1 = 7;
  VideoFrame f;
  f.picture = FillPicture(8, 1, 3);
  VideoTesselStream* s = Open(tools::VideoWrite(h, {f, f}));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->pixelFormat, 1);
  EXPECT_EQ(s->width, 16);
  EXPECT_EQ(s->height, 8);
  EXPECT_EQ(s->unused1, 7);
  EXPECT_EQ(s->frameCount, 2);
  EXPECT_EQ(s->soundFormat, 0x110);
  EXPECT_EQ(s->soundRate, 22050u);
  // No frame has been read yet; the first VideoTessel_NextFrame moves this to 0.
  EXPECT_EQ(s->currentFrame, -1);
  // The first picture will be decoded into frames[1], and later pictures alternate between the two
  // buffers.
  EXPECT_EQ(s->nextBuffer, 1);
  EXPECT_EQ(s->picture, nullptr);
  // Motion byte 0x1F: one row down, one pixel left.
  EXPECT_EQ(s->motionOffsets[0x1F], 15);
  // Both nibbles are signed four-bit numbers, rows in the high one and pixels in the low one. 0x80
  // is therefore eight rows up and no pixels across: -8 * 16 = -128.
  EXPECT_EQ(s->motionOffsets[0x80], -8 * 16);
}

TEST_F(VideoStreamTest, HeadersWithoutAPlayableVideoAreRefused) {
  struct Case {
    const char* name;
    uint16_t format, width, height, frames;
  };
  // Sizes and counts are read as signed 16-bit values: 0xFFF8 is -8 and 0x8000 is -32768. Width 12
  // is a whole number of blocks and is still refused, as is 24 in 16-bit format.
  const Case cases[] = {
      {"pixel format 3", 3, 16, 8, 1},        {"width 0", 1, 0, 8, 1},
      {"8-bit width 12", 1, 12, 8, 1},        {"16-bit width 24", 2, 24, 8, 1},
      {"height 6", 1, 16, 6, 1},              {"no frames", 1, 16, 8, 0x0},
      {"negative width", 1, 0xFFF8, 8, 1},    {"negative frame count", 1, 16, 8, 0x8000},
      {"width past 1024", 1, 1032, 8, 1},     {"height past 1024", 1, 16, 1028, 1},
  };
  for (const Case& c : cases) {
    std::string bytes = tools::VideoWrite(Header8(c.width, c.height), {});
    // The fields are patched after writing, so the file can hold values that do not match its
    // frames. Frame counts are stored low byte first: 0x8000 becomes 0x00, 0x80.
    bytes[20] = char(c.format);
    bytes[30] = char(c.frames & 0xFF);
    bytes[31] = char(c.frames >> 8);
    EXPECT_EQ(Open(bytes), nullptr) << c.name;
  }
  EXPECT_EQ(Open(tools::VideoWrite(Header8(16, 8), {}).substr(0, 59)), nullptr) << "short header";
  // Skips the fixture's Open, which would create a file first.
  EXPECT_EQ(VideoTessel_Open((folder_.path() + "/missing.vtc").c_str()), nullptr);
}

TEST_F(VideoStreamTest, FramesCarryTheirChunksAndKeepWhatLaterFramesLack) {
  // Frame 0: picture, a full 256-entry palette, duration, sound and extra
  // data. Frame 1: nothing but flag 2. Frame 2: a 2-entry palette and a
  // picture of copies displaced by (1, 0).
  std::vector<uint8_t> colours(256 * 3);
  for (size_t i = 0; i < colours.size(); ++i) colours[i] = uint8_t(i * 7);
  VideoFrame f0;
  BlockStreamWriter w(1, 4, false);
  // Gives every block its own colour, 10 to 17, so a pixel's value tells which block it came from.
  for (int i = 0; i < 8; ++i) w.Fill(uint32_t(10 + i));
  f0.picture = w.Bytes();
  f0.palette = tools::VideoPalette8(0, colours);
  f0.duration = 40;
  f0.sound = std::string("\x80\x81\x82", 3);
  f0.extra = "xy";
  VideoFrame f1;
  f1.otherFlags = 2;
  VideoFrame f2;
  f2.offset = std::make_pair(int16_t(1), int16_t(0));
  // 6 copies, shape 0 over the old picture, a fill (a copy there would
  // read past the picture's end).
  f2.picture = std::string("\x00\x0E\x40\x05\x07", 5);
  // Six bytes are two entries of three, so this replaces entries 254 and 255 and must leave 253
  // alone.
  f2.palette = tools::VideoPalette8(254, {1, 2, 3, 4, 5, 6});
  VideoHeader h = Header8(16, 8);
  VideoTesselStream* s = Open(tools::VideoWrite(h, {f0, f1, f2}));
  ASSERT_NE(s, nullptr);

  ASSERT_EQ(VideoTessel_NextFrame(s), 0);
  EXPECT_EQ(s->currentFrame, 0);
  ASSERT_NE(s->picture, nullptr);
  EXPECT_EQ(s->picture, s->frames[1]);
  EXPECT_EQ(s->picture[0], 10);
  EXPECT_EQ(s->picture[4 * 16 + 15], 17);
  EXPECT_EQ(s->paletteFirst, 0);
  EXPECT_EQ(s->paletteCount, 256);
  EXPECT_EQ(std::memcmp(s->palette, colours.data(), colours.size()), 0);
  EXPECT_EQ(s->frameDuration, 40);
  ASSERT_EQ(s->soundBytes, 3u);
  EXPECT_EQ(s->sound[2], 0x82);
  ASSERT_EQ(s->extraBytes, 2u);
  EXPECT_EQ(s->extra[1], 'y');

  // Frame 1 has no picture, so the pointer must stay put and the buffers must not swap.
  uint8_t* first = s->picture;
  ASSERT_EQ(VideoTessel_NextFrame(s), 0);
  EXPECT_EQ(s->currentFrame, 1);
  EXPECT_EQ(s->picture, first);
  EXPECT_EQ(s->nextBuffer, 0);
  // Duration and palette persist until a later record replaces them; sound and extra data belong
  // to one frame and drop to zero bytes.
  EXPECT_EQ(s->frameDuration, 40);
  EXPECT_EQ(s->soundBytes, 0u);
  EXPECT_EQ(s->extraBytes, 0u);
  EXPECT_EQ(s->paletteCount, 256);

  ASSERT_EQ(VideoTessel_NextFrame(s), 0);
  // Decoded into the other buffer, because the copies still read the old picture in frames[1].
  EXPECT_EQ(s->picture, s->frames[0]);
  EXPECT_EQ(s->paletteFirst, 254);
  EXPECT_EQ(s->paletteCount, 2);
  EXPECT_EQ(s->palette[254 * 3], 1);
  EXPECT_EQ(s->palette[255 * 3 + 2], 6);
  EXPECT_EQ(s->palette[253 * 3], colours[253 * 3]);
  // Copies displaced by one pixel: block 0's last column is block 1's first.
  EXPECT_EQ(s->picture[3], 11);
  // Pixel 0 comes from old pixel 1, still inside block 0.
  EXPECT_EQ(s->picture[0], 10);
  EXPECT_EQ(s->picture[4 * 16 + 8], 16);  // shape 0's corner: the old picture, one to the right
  EXPECT_EQ(s->picture[5 * 16 + 9], 5);
  EXPECT_EQ(s->picture[7 * 16 + 15], 7);

  // After the last frame the stream starts again at the first record and
  // decodes it against the last picture.
  ASSERT_EQ(VideoTessel_NextFrame(s), 0);
  EXPECT_EQ(s->currentFrame, 0);
  EXPECT_EQ(s->picture, s->frames[1]);
  // Frame 0's fill for block 6 (10 + 6) has replaced the 5 that frame 2 left here.
  EXPECT_EQ(s->picture[5 * 16 + 9], 16);
  EXPECT_EQ(s->soundBytes, 3u);
}

TEST_F(VideoStreamTest, AOneFrameStreamReadsItsFrameAgainAndAgain) {
  VideoFrame f;
  f.picture = FillPicture(8, 1, 9);
  VideoTesselStream* s = Open(tools::VideoWrite(Header8(16, 8), {f}));
  ASSERT_NE(s, nullptr);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(VideoTessel_NextFrame(s), 0);
    EXPECT_EQ(s->currentFrame, 0);
    EXPECT_EQ(s->picture[16 * 8 - 1], 9);
    // The frame carries no duration, so the value stays at its initial 0.
    EXPECT_EQ(s->frameDuration, 0);
  }
}

TEST_F(VideoStreamTest, SixteenBitFramesChooseTheirColourModeByThePaletteChunk) {
  VideoHeader h = Header8(16, 4);
  h.pixelFormat = 2;
  std::vector<uint16_t> table(256);
  for (int i = 0; i < 256; ++i) table[size_t(i)] = uint16_t(0x1000 + i);
  VideoFrame indexed;
  indexed.picture = FillPicture(4, 1, 5, 4);  // one byte a colour
  indexed.palette = tools::VideoPalette16(table);
  VideoFrame direct;
  direct.picture = FillPicture(4, 2, 0x7C1F, 4);
  VideoFrame paletteOnly;
  paletteOnly.palette = tools::VideoPalette16(std::vector<uint16_t>(256, 0x0001));
  VideoFrame indexedAgain;
  indexedAgain.picture = FillPicture(4, 1, 6, 4);
  indexedAgain.palette = tools::VideoPalette16(table);
  // A direct frame follows the palette-only one to show that the table does not linger: without a
  // palette chunk of its own, a picture is read as two-byte colours.
  VideoTesselStream* s = Open(tools::VideoWrite(h, {indexed, direct, paletteOnly, direct, indexedAgain}));
  ASSERT_NE(s, nullptr);
  // Pixels are two bytes behind a byte pointer; memcpy reads them without alignment or aliasing
  // trouble.
  auto pixel = [&](int i) {
    uint16_t v;
    std::memcpy(&v, s->picture + 2 * i, 2);
    return v;
  };
  ASSERT_EQ(VideoTessel_NextFrame(s), 0);
  // The last of the 16 x 4 pixels: index 5 looked up in the table gives 0x1000 + 5.
  EXPECT_EQ(pixel(63), 0x1005);
  ASSERT_EQ(VideoTessel_NextFrame(s), 0);
  EXPECT_EQ(pixel(0), 0x7C1F);
  ASSERT_EQ(VideoTessel_NextFrame(s), 0);  // a palette without a picture changes nothing
  EXPECT_EQ(pixel(0), 0x7C1F);
  // A 16-bit table is not reported through the 8-bit palette fields.
  EXPECT_EQ(s->paletteCount, 0);
  ASSERT_EQ(VideoTessel_NextFrame(s), 0);
  EXPECT_EQ(pixel(17), 0x7C1F);
  ASSERT_EQ(VideoTessel_NextFrame(s), 0);
  EXPECT_EQ(pixel(17), 0x1006);
}

TEST_F(VideoStreamTest, CorruptRecordsAreRefusedAndTheStreamStartsAgain) {
  // Frame 0 is good; frame 1 is damaged in each way; the call after the
  // refusal reads frame 0 again.
  VideoFrame good;
  good.picture = FillPicture(8, 1, 4);
  const std::string goodRecord = tools::VideoWrite(Header8(16, 8), {good}).substr(60);
  // Puts a little-endian length in front of the body. The length counts its own four bytes, so a
  // two-byte body gives 6.
  auto record = [](const std::string& body) {
    std::string r(4, '\0');
    const uint32_t n = uint32_t(body.size() + 4);
    for (int i = 0; i < 4; ++i) r[size_t(i)] = char(n >> (8 * i) & 0xFF);
    return r + body;
  };
  // Builds a record with one chunk: two flag bytes, the chunk length, then the data. lengthChange
  // falsifies the chunk length only and leaves the record length true; chunk(4, "", -1) stores 0 +
  // 4 - 1 = 3, less than the length field itself.
  auto chunk = [&](uint16_t flag, const std::string& bytes, int32_t lengthChange = 0) {
    std::string body(1, char(flag & 0xFF));
    body += char(flag >> 8);
    const uint32_t n = uint32_t(int32_t(bytes.size()) + 4 + lengthChange);
    for (int i = 0; i < 4; ++i) body += char(n >> (8 * i) & 0xFF);
    return record(body + bytes);
  };
  struct Case {
    const char* name;
    std::string record;
  };
  std::string huge(4, '\0');
  huge[2] = 0x02;  // 131072
  huge[0] = 0x01;  // 131073
  // The short cases stop partway through a value: record length 5 leaves one byte for the two-byte
  // flags, and the cut offset holds two of its four bytes. The palette starting at 255 has two
  // entries, so its second would be entry 256.
  const Case cases[] = {
      {"record length 5", std::string("\x05\x00\x00\x00\x00", 5)},
      {"record length past the largest", huge + std::string(16, '\0')},
      {"file ends inside the record", record(std::string(2, '\x08')).substr(0, 5)},
      {"picture chunk longer than the record", chunk(8, Copies(8), 1)},
      {"sound chunk length 3", chunk(4, "", -1)},
      {"block stream cut short", chunk(8, std::string(1, '\xAA'))},
      {"8-bit palette past entry 255", chunk(16, tools::VideoPalette8(255, {1, 2, 3, 4, 5, 6}))},
      {"8-bit palette shorter than its count", chunk(16, std::string("\x00\x03\x01\x02\x03", 5))},
      {"duration cut short", record(std::string("\x20\x00\x01", 3))},
      {"global offset cut short", record(std::string("\x01\x00\x01\x00", 4))},
  };
  for (const Case& c : cases) {
    std::string file = tools::VideoWrite(Header8(16, 8), {good, good});
    // Keeps the 60-byte header with its count of two frames and drops the written records, so the
    // damaged one can take second place.
    file.resize(60);
    file += goodRecord + c.record;
    VideoTesselStream* s = Open(file);
    // Open must succeed, since damage in a record is found only when that record is read.
    ASSERT_NE(s, nullptr) << c.name;
    ASSERT_EQ(VideoTessel_NextFrame(s), 0) << c.name;
    EXPECT_EQ(VideoTessel_NextFrame(s), -1) << c.name;
    EXPECT_EQ(VideoTessel_NextFrame(s), 0) << c.name;
    EXPECT_EQ(s->currentFrame, 0) << c.name;
  }
  // A global offset reaching outside the picture is no damage: the frame
  // decodes (the reference takes the picture's nearest pixel) and the
  // video plays on.
  std::string file = tools::VideoWrite(Header8(16, 8), {good, good});
  file.resize(60);
  // Flags 9 are offset (1) plus picture (8). The offset is -8 across and 0 down, and the chunk
  // length 6 is its own four bytes plus two bytes of copies.
  file += goodRecord + record(std::string("\x09\x00\xF8\xFF\x00\x00", 6) + std::string("\x06\x00\x00\x00", 4) +
                              Copies(8));
  VideoTesselStream* s = Open(file);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(VideoTessel_NextFrame(s), 0);
  ASSERT_EQ(VideoTessel_NextFrame(s), 0);
  EXPECT_EQ(s->currentFrame, 1);
  // Pixels 0 and 7 take their source from columns -8 and -1, outside the picture; 8 and 127 read
  // from inside it.
  for (int i : {0, 7, 8, 127}) EXPECT_EQ(s->picture[i], 4) << i;
}

TEST_F(VideoStreamTest, TheDemoVideosDecodeFromStartToEnd) {
  std::string problem;
  ASSERT_TRUE(tools::WriteDemoVideos(folder_.path(), &problem)) << problem;
  struct Case {
    const char* name;
    int width, height;
    bool sound;
  };
  for (const Case& c : {Case{tools::kIntroVideoName, 320, 240, true}, Case{tools::kWallVideoName, 128, 64, true}}) {
    VideoTesselStream* s = VideoTessel_Open((folder_.path() + "/Data/fmv/" + c.name).c_str());
    ASSERT_NE(s, nullptr) << c.name;
    EXPECT_EQ(s->width, c.width);
    EXPECT_EQ(s->height, c.height);
    uint64_t soundBytes = 0, milliseconds = 0;
    // Stops at frameCount, because one more call would wrap to the first record and count its
    // sound and duration twice.
    for (int i = 0; i < s->frameCount; ++i) {
      ASSERT_EQ(VideoTessel_NextFrame(s), 0) << c.name << " frame " << i;
      ASSERT_NE(s->picture, nullptr);
      EXPECT_GT(s->frameDuration, 0);
      soundBytes += s->soundBytes;
      milliseconds += uint64_t(s->frameDuration);
    }
    // The sound lasts at least as long as the pictures (8-bit mono).
    if (c.sound) {
      // One byte is one sample, so bytes * 1000 / rate is milliseconds: 22050 bytes at 22050 Hz
      // make 1000.
      EXPECT_GE(soundBytes * 1000 / s->soundRate, milliseconds) << c.name;
    }
    if (!c.sound) {
      EXPECT_EQ(soundBytes, 0u);
    }
    VideoTessel_Close(s);
  }
}

}  // namespace
