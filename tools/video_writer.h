// Video stream files (.vtc): the 60-byte header and the chain of frame
// records, each with its chunks in the game's fixed order; block streams
// built code by code, and an encoder that codes whole pictures against the
// previous one with copies, fills, shapes and raw blocks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/file_fields.h"

namespace tools {

struct VideoHeader {
  uint16_t pixelFormat = 1;  // 1 8-bit palettised, 2 16-bit
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t unused1 = 0, unused2 = 0;
  uint16_t frameCount = 0;  // 0: the number of frames written
  int16_t soundFormat = 8;  // bits per sample in the low byte; 0x100 stereo
  uint32_t sampleRate = 0;
};

// One frame record; every chunk present is written with its flag.
struct VideoFrame {
  std::optional<std::pair<int16_t, int16_t>> offset;  // dx, dy
  std::optional<std::string> sound;
  std::optional<std::string> picture;  // a block stream
  std::optional<std::string> palette;  // the chunk's bytes after its length word
  std::optional<int16_t> duration;
  std::optional<std::string> extra;
  uint16_t otherFlags = 0;  // flag bits that carry no chunk (2, above 64)
};

// The frame's body (flag word and chunks), and the whole file; fields, when
// given, notes the header's numbers in part "header", the records' lengths,
// flag words, offsets, chunk lengths, durations and 8-bit palette ranges in
// part "records", and each byte of the block streams in part "blocks".
std::string VideoFrameBody(const VideoFrame& frame);
std::string VideoWrite(const VideoHeader& header, const std::vector<VideoFrame>& frames,
                       FileFields* fields = nullptr);
// The header and frames of a file VideoWrite writes byte for byte (the game
// folder's videos read back to have their numbers noted); false otherwise.
bool VideoRead(const std::string& bytes, VideoHeader* header, std::vector<VideoFrame>* frames);

// Palette chunk bytes: 8-bit from entry first, three colour bytes an entry
// (256 entries are written as count 0); 16-bit: 256 colours.
std::string VideoPalette8(uint8_t first, const std::vector<uint8_t>& colourBytes);
std::string VideoPalette16(const std::vector<uint16_t>& colours);

// Builds a block stream block by block in raster order. colourBytes is 1
// (8-bit, or 16-bit indexed) or 2 (16-bit direct); with freshRows (16-bit
// pictures) every row of across blocks starts a new control byte.
class BlockStreamWriter {
 public:
  BlockStreamWriter(int colourBytes, int across, bool freshRows);
  BlockStreamWriter& Copy();
  // A copy moved by (dx, dy), each -8..7, not both 0.
  BlockStreamWriter& Motion(int dx, int dy);
  BlockStreamWriter& Raw(const std::vector<uint32_t>& colours);  // 16
  BlockStreamWriter& Fill(uint32_t colour);
  // Pattern byte p: 0..63 with colours a, b; 64..191 with colour a alone.
  BlockStreamWriter& Pattern(uint8_t p, uint32_t a, uint32_t b = 0);
  const std::string& Bytes() const { return out_; }

 private:
  void Code(int code);
  void Colour(uint32_t c);
  int colourBytes_, across_;
  bool freshRows_;
  int block_ = 0;
  size_t control_ = 0;
  std::string out_;
};

// Codes a picture (pixels of 1 or 2 bytes, width x height, rows top
// down) against the previous one (null: none), choosing for each block a
// copy, a fill, a two-tone shape or raw pixels. 16-bit pictures use direct
// colours.
std::string VideoEncodePicture8(const uint8_t* picture, const uint8_t* previous, int width, int height);
std::string VideoEncodePicture16(const uint16_t* picture, const uint16_t* previous, int width, int height);

// The demo data set's videos, in "Data/fmv/" of the game folder: the
// attract loop's intro and the tracks' video-wall video.
inline constexpr const char* kIntroVideoName = "qz_intro.vtc";
inline constexpr const char* kWallVideoName = "qz_wall.vtc";
bool WriteDemoVideos(const std::string& gameFolder, std::string* problem);

}  // namespace tools
