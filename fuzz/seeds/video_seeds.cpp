// Seeds of the video decoder: small streams of both pixel widths with every
// chunk kind, as the data builder writes them.
#include <string>
#include <vector>

#include "fuzz/seeds/seeds.h"
#include "tools/video_writer.h"

namespace {

// Makes one two-frame video for each pixel format, 1 with 8-bit pixels and 2 with 16-bit ones. The
// first frame is a whole encoded picture with sound; the second is put together block by block and
// adds an offset and extra data.
std::vector<std::string> VideoSeeds() {
  std::vector<std::string> seeds;
  for (uint16_t format : {1, 2}) {
    tools::VideoHeader h;
    h.pixelFormat = format;
    h.width = 16;
    h.height = 8;
    h.sampleRate = 11025;
    std::vector<uint16_t> picture16(16 * 8);
    std::vector<uint8_t> picture8(16 * 8);
    for (size_t i = 0; i < picture8.size(); ++i) {
      // Every third pixel repeats one value and the rest follow the index: 5, 1, 2, 5, 4 and so
      // on.
      picture8[i] = uint8_t(i % 3 == 0 ? 5 : i);
      picture16[i] = uint16_t(i % 3 == 0 ? 0x7C00 : i * 33);
    }
    tools::VideoFrame first;
    first.picture = format == 1 ? tools::VideoEncodePicture8(picture8.data(), nullptr, 16, 8)
                                : tools::VideoEncodePicture16(picture16.data(), nullptr, 16, 8);
    first.palette = format == 1 ? tools::VideoPalette8(0, std::vector<uint8_t>(12, 200)) : std::string();
    // The line above leaves an empty but present palette for format 2; reset removes it
    // altogether.
    if (format == 2) first.palette.reset();
    first.sound = std::string(64, '\x80');
    first.duration = 33;
    tools::VideoFrame second;
    second.offset = std::make_pair(int16_t(1), int16_t(0));
    tools::BlockStreamWriter w(format == 1 ? 1 : 2, 4, format == 2);
    // Eight blocks, as many as the 4 by 4 blocks in a 16 by 8 picture; Raw brings 16 values, one a
    // pixel.
    w.Copy().Motion(1, 1).Fill(3).Pattern(70, 4).Pattern(2, 1, 2).Raw(std::vector<uint32_t>(16, 7)).Fill(1).Fill(2);
    second.picture = w.Bytes();
    second.extra = "extra";
    seeds.push_back(tools::VideoWrite(h, {first, second}));
  }
  return seeds;
}

FuzzSeeds videoSeeds("fuzz_video", VideoSeeds);

}  // namespace
