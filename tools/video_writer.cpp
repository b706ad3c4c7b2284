/*
 * Builds video streams in memory, from pixels up to finished files, and reads such files back. A
 * picture is cut into 4 x 4 blocks, and the encoder turns each into one BlockStreamWriter call;
 * the bytes become a VideoFrame's picture chunk, and VideoWrite lays the frame records one after
 * the other behind the header. FrameBody and VideoRead rely on the same flags and chunk order, so
 * they have to change together. The two demo videos are drawn and given sound in code, encoded by
 * the same route and saved by WriteDemoVideos.
 */
#include "tools/video_writer.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <utility>

#include "tools/record_reader.h"
#include "tools/zip_writer.h"
#include "video/video_blocks.h"

namespace tools {

namespace {

// Low byte first whatever the host's order: 0x1234 goes out as 34 12, and bits above 16 are
// dropped.
void Put16(std::string& out, uint32_t v) {
  out += char(v & 0xFF);
  out += char(v >> 8 & 0xFF);
}

// The shape whose set pixels are all b and clear pixels all a, or -1.
template <typename Pixel>
int FindShape(const std::array<Pixel, 16>& block, Pixel a, Pixel b) {
  // The lowest matching shape wins. Pixels lie row by row, so index 6 is column 2 of row 1.
  for (int k = 0; k < 64; ++k) {
    bool match = true;
    for (int i = 0; i < 16 && match; ++i) match = block[i] == (VideoTesselShapeBit(k, i % 4, i / 4) ? b : a);
    if (match) return k;
  }
  return -1;
}

// Tries the cheapest form first. With 8-bit pixels a copy costs no bytes beyond its two-bit code,
// a fill 1, a shape 3 and a raw block 17.
template <typename Pixel>
std::string Encode(const Pixel* picture, const Pixel* previous, int width, int height) {
  // Only whole blocks are coded: a width of 130 gives 32 blocks and leaves the last two columns
  // out.
  const int across = width / 4;
  BlockStreamWriter out(int(sizeof(Pixel)), across, sizeof(Pixel) == 2);
  for (int by = 0; by < height / 4; ++by)
    for (int bx = 0; bx < across; ++bx) {
      std::array<Pixel, 16> block;
      bool same = previous != nullptr;
      for (int i = 0; i < 16; ++i) {
        // For block (1, 1) of a picture 320 wide, pixel 5 is at row 5, column 5, which is index
        // 1605.
        const size_t at = size_t(by * 4 + i / 4) * size_t(width) + size_t(bx * 4 + i % 4);
        block[i] = picture[at];
        if (previous && previous[at] != picture[at]) same = false;
      }
      if (same) {
        out.Copy();
        continue;
      }
      const Pixel a = block[0];
      Pixel b = a;
      int colours = 1;
      // While b equals a, no second colour has been met. A third colour rules out the shapes and
      // leaves the block to Raw.
      for (Pixel p : block)
        if (p != a && p != b) {
          if (b == a) {
            b = p;
            colours = 2;
          } else {
            colours = 3;
          }
        }
      if (colours == 1) {
        out.Fill(a);
        continue;
      }
      int shape = colours == 2 ? FindShape(block, a, b) : -1;
      if (shape >= 0) {
        out.Pattern(uint8_t(shape), a, b);
        continue;
      }
      // The shape table may hold this block only with set and clear pixels exchanged, so the
      // search is repeated with the colours swapped.
      if (colours == 2 && (shape = FindShape(block, b, a)) >= 0) {
        out.Pattern(uint8_t(shape), b, a);
        continue;
      }
      out.Raw(std::vector<uint32_t>(block.begin(), block.end()));
    }
  return out.Bytes();
}

}  // namespace

namespace {

// A chunk's length word noted with the frame's numbers, its bytes as given.
void PutNotedChunk(std::string& out, const std::string& bytes, FileFields* fields) {
  // The length counts its own four bytes: 10 bytes of data get the word 14.
  PutField32(out, uint32_t(bytes.size() + 4), fields);
  out += bytes;
}

// The body of a frame; fields, when given, notes its flag word, offsets,
// chunk lengths, duration and an 8-bit palette's first entry and count in
// part "records", and every byte of its block stream in part "blocks".
std::string FrameBody(const VideoFrame& f, bool eightBit, FileFields* fields) {
  // The chunk flags follow from which optionals are set. otherFlags must not hold one of them, or
  // the flag word would announce a chunk that is not there.
  uint16_t flags = f.otherFlags;
  if (f.offset) flags |= 1;
  if (f.sound) flags |= 4;
  if (f.picture) flags |= 8;
  if (f.palette) flags |= 16;
  if (f.duration) flags |= 32;
  if (f.extra) flags |= 64;
  std::string out;
  SetFieldPart(fields, "records");
  PutField16(out, flags, fields);
  if (f.offset) {
    PutField16(out, uint16_t(f.offset->first), fields);
    PutField16(out, uint16_t(f.offset->second), fields);
  }
  if (f.sound) PutNotedChunk(out, *f.sound, fields);
  if (f.picture) {
    PutNotedChunk(out, *f.picture, fields);
    SetFieldPart(fields, "blocks");
    // The chunk was appended last, so its data starts at the end less its own size, just past the
    // length word.
    if (fields)
      for (size_t i = out.size() - f.picture->size(); i < out.size(); ++i) fields->Note(i, 1, false);
    SetFieldPart(fields, "records");
  }
  if (f.palette) {
    PutNotedChunk(out, *f.palette, fields);
    // A 16-bit palette has no first entry and count; its colours start at the first byte.
    if (fields && eightBit && f.palette->size() >= 2) {
      fields->Note(out.size() - f.palette->size(), 1, false);
      fields->Note(out.size() - f.palette->size() + 1, 1, false);
    }
  }
  if (f.duration) PutField16(out, uint16_t(*f.duration), fields);
  if (f.extra) PutNotedChunk(out, *f.extra, fields);
  return out;
}

}  // namespace

// The pixel format only decides what gets noted, so without fields the bytes are the same for both
// formats.
std::string VideoFrameBody(const VideoFrame& f) { return FrameBody(f, false, nullptr); }

std::string VideoWrite(const VideoHeader& h, const std::vector<VideoFrame>& frames, FileFields* fields) {
  // The first 20 bytes stay zero, the fields take the next 18, and the resize below pads to 60,
  // where the first record starts.
  std::string out(20, '\0');
  SetFieldPart(fields, "header");
  PutField16(out, h.pixelFormat, fields);
  PutField16(out, h.width, fields);
  PutField16(out, h.height, fields);
  PutField16(out, h.unused1, fields);
  PutField16(out, h.unused2, fields);
  PutField16(out, h.frameCount ? h.frameCount : uint16_t(frames.size()), fields);
  PutField16(out, uint16_t(h.soundFormat), fields);
  PutField32(out, h.sampleRate, fields);
  out.resize(60, '\0');
  for (const VideoFrame& frame : frames) {
    // The body is built before its length word, which needs its size; its notes are placed four
    // bytes on to leave room for that word.
    const std::string body = WriteNotedAt(fields, out.size() + 4,
                                          [&](FileFields* f) { return FrameBody(frame, h.pixelFormat == 1, f); });
    SetFieldPart(fields, "records");
    // Counts itself too: a frame without chunks has a two-byte body and the length 6.
    PutField32(out, uint32_t(body.size() + 4), fields);
    out += body;
  }
  return out;
}

// Parses into locals and hands them over at the very end, so a failed read leaves the caller's
// header and frames as they were.
bool VideoRead(const std::string& bytes, VideoHeader* header, std::vector<VideoFrame>* frames) {
  VideoHeader h;
  std::vector<VideoFrame> read;
  RecordReader in(bytes);
  if (!in.To(0, 20) || !in.U16(&h.pixelFormat) || !in.U16(&h.width) || !in.U16(&h.height) || !in.U16(&h.unused1) ||
      !in.U16(&h.unused2) || !in.U16(&h.frameCount) || !in.I16(&h.soundFormat) || !in.U32(&h.sampleRate) ||
      !in.To(0, 60))
    return false;
  auto chunk = [&in](std::optional<std::string>* to) {
    uint32_t length;
    // A length below 4 would make length - 4 wrap round to a huge count.
    if (!in.U32(&length) || length < 4) return false;
    std::string body;
    if (!in.Raw(length - 4, &body)) return false;
    *to = std::move(body);
    return true;
  };
  while (in.Has(1)) {
    const size_t start = in.At();
    uint32_t length;
    uint16_t flags;
    if (!in.U32(&length) || !in.U16(&flags)) return false;
    VideoFrame& f = read.emplace_back();
    // 0x7D is the sum of the chunk flags 1, 4, 8, 16, 32 and 64. The remaining bits are kept so
    // that the frame can be written back unchanged.
    f.otherFlags = uint16_t(flags & ~0x7D);
    if (flags & 1) {
      int16_t dx, dy;
      if (!in.I16(&dx) || !in.I16(&dy)) return false;
      f.offset = std::pair<int16_t, int16_t>{dx, dy};
    }
    // Evaluation runs left to right and stops at the first failure, so the chunks are read in the
    // order FrameBody writes them.
    if (((flags & 4) && !chunk(&f.sound)) || ((flags & 8) && !chunk(&f.picture)) ||
        ((flags & 16) && !chunk(&f.palette)))
      return false;
    if (flags & 32) {
      int16_t duration;
      if (!in.I16(&duration)) return false;
      f.duration = duration;
    }
    // The length is measured from the record's own length word; a mismatch means the chunks do not
    // exactly fill the record.
    if (((flags & 64) && !chunk(&f.extra)) || in.At() != start + length) return false;
  }
  // Writing the result again catches what the parsing passes over, such as non-zero bytes in the
  // header's gaps or a stored frame count of 0 ahead of frames.
  if (VideoWrite(h, read) != bytes) return false;
  *header = h;
  *frames = std::move(read);
  return true;
}

std::string VideoPalette8(uint8_t first, const std::vector<uint8_t>& colourBytes) {
  std::string out;
  out += char(first);
  // 24 bytes give the count 8; 768 bytes give 256, which the mask turns into 0.
  out += char((colourBytes.size() / 3) & 0xFF);
  out.append(colourBytes.begin(), colourBytes.end());
  return out;
}

std::string VideoPalette16(const std::vector<uint16_t>& colours) {
  std::string out;
  // The result is 512 bytes for any input: missing colours become 0, and those past the 256th are
  // ignored.
  for (size_t i = 0; i < 256; ++i) Put16(out, i < colours.size() ? colours[i] : 0);
  return out;
}

BlockStreamWriter::BlockStreamWriter(int colourBytes, int across, bool freshRows)
    : colourBytes_(colourBytes), across_(across), freshRows_(freshRows) {}

// Gives the next block its two-bit code. A control byte holds four, the first in the top bits, so
// the codes 2, 0, 3, 1 make 0x8D. It stands ahead of its blocks' data, so this must be called
// before a block's own bytes are written.
void BlockStreamWriter::Code(int code) {
  int slot = block_ % 4;
  // With 6 blocks across, the slots run 0 1 2 3 0 1 and the next row begins at 0 again; the two
  // unused codes stay 0.
  if (freshRows_ && across_ > 0) slot = (block_ % across_) % 4;
  if (slot == 0) {
    control_ = out_.size();
    out_ += '\0';
  }
  out_[control_] = char(uint8_t(out_[control_]) | code << (6 - 2 * slot));
  ++block_;
}

void BlockStreamWriter::Colour(uint32_t c) {
  if (colourBytes_ == 2)
    Put16(out_, c);
  else
    out_ += char(c & 0xFF);
}

BlockStreamWriter& BlockStreamWriter::Copy() {
  Code(0);
  return *this;
}

BlockStreamWriter& BlockStreamWriter::Motion(int dx, int dy) {
  Code(1);
  // Two signed four-bit numbers, dy in the upper half: dx -1 with dy 2 gives 0x2F.
  out_ += char((dy & 15) << 4 | (dx & 15));
  return *this;
}

BlockStreamWriter& BlockStreamWriter::Raw(const std::vector<uint32_t>& colours) {
  Code(1);
  // Code 1 is shared with Motion; the zero byte, which would be the move (0, 0), marks sixteen
  // colours instead.
  out_ += '\0';
  for (size_t i = 0; i < 16; ++i) Colour(i < colours.size() ? colours[i] : 0);
  return *this;
}

BlockStreamWriter& BlockStreamWriter::Fill(uint32_t colour) {
  Code(2);
  Colour(colour);
  return *this;
}

BlockStreamWriter& BlockStreamWriter::Pattern(uint8_t p, uint32_t a, uint32_t b) {
  Code(3);
  out_ += char(p);
  Colour(a);
  // A second colour after a one-colour pattern would shift everything behind it in the stream.
  if (p < 64) Colour(b);
  return *this;
}

std::string VideoEncodePicture8(const uint8_t* picture, const uint8_t* previous, int width, int height) {
  return Encode(picture, previous, width, height);
}

std::string VideoEncodePicture16(const uint16_t* picture, const uint16_t* previous, int width, int height) {
  return Encode(picture, previous, width, height);
}

namespace {

// Palette bytes of 256 entries: a colour wheel turned by the phase.
std::vector<uint8_t> WheelPalette(int phase) {
  std::vector<uint8_t> colours(256 * 3);
  for (int i = 0; i < 256; ++i) {
    const int k = (i + phase) & 255;
    // Three ramps of 85 steps: entry 0 is pure red, 85 green, 170 blue, and 255 is red again, so
    // the values stay within 0..255.
    const int r = k < 85 ? 255 - 3 * k : k < 170 ? 0 : 3 * (k - 170);
    const int g = k < 85 ? 3 * k : k < 170 ? 255 - 3 * (k - 85) : 0;
    const int b = k < 85 ? 0 : k < 170 ? 3 * (k - 85) : 255 - 3 * (k - 170);
    colours[size_t(3 * i)] = uint8_t(r);
    colours[size_t(3 * i + 1)] = uint8_t(g);
    colours[size_t(3 * i + 2)] = uint8_t(b);
  }
  return colours;
}

// The attract loop's intro: rings whose colours turn, a white block that
// bounces across them, and a rising tone, 8-bit pictures of 320 x 240 and
// 8-bit mono sound at 11025 Hz.
std::string IntroVideo() {
  constexpr int kWidth = 320, kHeight = 240, kFrames = 45, kFrameMs = 66, kRate = 11025, kLeadMs = 200;
  VideoHeader h;
  h.width = kWidth;
  h.height = kHeight;
  h.soundFormat = 8;
  h.sampleRate = kRate;
  std::vector<uint8_t> rings(size_t(kWidth) * kHeight), previous, picture;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const int dx = x - kWidth / 2, dy = y - kHeight / 2;
      // Rings 8 pixels wide, in the wheel's colours 1..254 (255 is white).
      rings[size_t(y * kWidth + x)] = uint8_t(1 + (int(std::sqrt(float(dx * dx + dy * dy))) / 8 * 17) % 254);
    }
  std::vector<VideoFrame> frames;
  long samples = 0;
  for (int f = 0; f < kFrames; ++f) {
    picture = rings;
    // The remainders keep the 32-pixel block at least 8 pixels inside the picture. It starts over
    // instead of turning back: x is 272 in frame 22 and 12 in frame 23.
    const int bx = 8 + (f * 12) % (kWidth - 48), by = 8 + (f * 7) % (kHeight - 48);
    for (int y = by; y < by + 32; ++y)
      for (int x = bx; x < bx + 32; ++x) picture[size_t(y * kWidth + x)] = 255;
    VideoFrame frame;
    frame.picture = VideoEncodePicture8(picture.data(), previous.empty() ? nullptr : previous.data(), kWidth, kHeight);
    std::vector<uint8_t> palette = WheelPalette(f * 6);
    // The turning wheel would recolour entry 255 in every frame, so it is set back to white for
    // the block.
    palette[255 * 3] = palette[255 * 3 + 1] = palette[255 * 3 + 2] = 255;
    frame.palette = VideoPalette8(0, palette);
    frame.duration = kFrameMs;
    // Each frame brings the sound up to its own end and the lead beyond it.
    const long until = long(kRate) * ((f + 1) * kFrameMs + kLeadMs) / 1000;
    std::string sound;
    // The count runs on over all frames, so the tone has no break between chunks. Frame 0 brings
    // 2932 samples (266 ms), and frame 1 adds 728 to reach 3660.
    for (; samples < until; ++samples) {
      const float t = float(samples) / float(kRate);
      const float pitch = 220.0f + 220.0f * t / 3.0f;
      // Unsigned 8-bit samples rest at 128; the tone swings between about 88 and 168.
      sound += char(uint8_t(128.0f + 40.0f * std::sin(6.2831853f * pitch * t)));
    }
    frame.sound = sound;
    frames.push_back(frame);
    previous = picture;
  }
  return VideoWrite(h, frames);
}

// The tracks' video walls: bands of colour rolling upwards, 128 x 64 8-bit
// pictures, and a quiet hum that swells with each band, 8-bit mono at
// 11025 Hz; the 64 frames loop without a seam.
std::string WallVideo() {
  constexpr int kWidth = 128, kHeight = 64, kFrames = 64, kFrameMs = 66, kRate = 11025, kLeadMs = 200;
  VideoHeader h;
  h.width = kWidth;
  h.height = kHeight;
  h.soundFormat = 8;
  h.sampleRate = kRate;
  std::vector<uint8_t> picture(size_t(kWidth) * kHeight), previous;
  std::vector<VideoFrame> frames;
  long samples = 0;
  for (int f = 0; f < kFrames; ++f) {
    // Row y shows what row y + 1 showed a frame earlier. After 64 frames the bands have moved by
    // eight steps of 8 rows, which the remainder maps back to frame 0.
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) picture[size_t(y * kWidth + x)] = uint8_t(1 + ((y + f) / 8 + x / 32) % 8);
    VideoFrame frame;
    frame.picture = VideoEncodePicture8(picture.data(), previous.empty() ? nullptr : previous.data(), kWidth, kHeight);
    // The colours stay fixed while the pixels move, so one palette is enough: entries 1 to 8,
    // taken from the wheel 32 steps apart.
    if (f == 0) {
      std::vector<uint8_t> palette;
      for (int i = 0; i < 8; ++i) {
        const std::vector<uint8_t> wheel = WheelPalette(i * 32);
        palette.insert(palette.end(), wheel.begin(), wheel.begin() + 3);
      }
      frame.palette = VideoPalette8(1, palette);
    }
    frame.duration = kFrameMs;
    // Each frame brings the sound up to its own end and the lead beyond it;
    // a band rolls past every eight frames, and the hum swells with it.
    const long until = long(kRate) * ((f + 1) * kFrameMs + kLeadMs) / 1000;
    std::string sound;
    for (; samples < until; ++samples) {
      const float t = float(samples) / float(kRate);
      const float band = 0.5f - 0.5f * std::cos(6.2831853f * t * 1000.0f / float(8 * kFrameMs));
      const float hum = std::sin(6.2831853f * 110.0f * t) + 0.5f * std::sin(6.2831853f * 165.0f * t);
      // The hum peaks below 1.5 and its factor at 14, so samples stay within 21 of the middle.
      sound += char(uint8_t(128.0f + (6.0f + 8.0f * band) * hum));
    }
    frame.sound = sound;
    frames.push_back(frame);
    previous = picture;
  }
  return VideoWrite(h, frames);
}

}  // namespace

bool WriteDemoVideos(const std::string& gameFolder, std::string* problem) {
  const std::filesystem::path folder = std::filesystem::path(gameFolder) / "Data" / "fmv";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    *problem = "cannot make " + folder.string() + ": " + error.message();
    return false;
  }
  // Both videos are built before the first is written. If the second write fails, the first file
  // stays on disk.
  for (const auto& [name, bytes] : {std::pair<const char*, std::string>{kIntroVideoName, IntroVideo()},
                                    std::pair<const char*, std::string>{kWallVideoName, WallVideo()}}) {
    if (!WriteHostFile((folder / name).string(), bytes)) {
      *problem = "cannot write " + (folder / name).string();
      return false;
    }
  }
  return true;
}

}  // namespace tools
