/*
 * Rebuilds a picture block by block from a compressed byte stream and the picture before it. Both
 * public decoders share one template, which checks the arguments, sets up the decoding state and
 * walks the grid; each two-bit code goes to a block routine that consumes its own data bytes and
 * writes 16 pixels. A failed read or a refused pattern travels up as false and comes out as null.
 * The colour table is the only changeable state kept between calls, so it must be loaded before an
 * indexed picture is decoded.
 */
#include "video/video_blocks.h"

#include <cstddef>
#include <cstring>

const uint16_t kVideoTesselShapes[64] = {
    0x0660, 0x00FF, 0x3333, 0x000F, 0x1111, 0xF000, 0x8888, 0x137F,  //
    0xF731, 0xFEC8, 0x8CEF, 0x0013, 0x3100, 0xC800, 0x008C, 0x0033,  //
    0x3300, 0xCC00, 0x00CC, 0x0FF0, 0x6666, 0x0F00, 0x00F0, 0x4444,  //
    0x2222, 0x006F, 0x1331, 0xF600, 0x8CC8, 0x318C, 0xC813, 0x33CC,  //
    0x0066, 0x0330, 0x6600, 0x0CC0, 0x009F, 0x3113, 0xF900, 0xC88C,  //
    0x0006, 0x0110, 0x6000, 0x0880, 0x1133, 0x003F, 0xF300, 0x3311,  //
    0xFC00, 0xCC88, 0x88CC, 0x00CF, 0x6FF6, 0xC060, 0x6310, 0xC631,  //
    0x8C63, 0x08C6, 0x0603, 0x6C80, 0x36C8, 0x136C, 0x0136, 0x324C,
};

namespace {

uint16_t gColours[256];

// One picture's decoding state. Pixel is uint8_t or uint16_t; colourBytes
// is what one colour takes in the stream (1 or 2), and indexed maps a
// one-byte colour through the shared table.
template <typename Pixel>
struct BlockDecoder {
  const uint8_t* p;
  const uint8_t* end;
  Pixel* dest;
  const Pixel* prev;
  int64_t pixelCount;
  int32_t width;
  // Counted in pixels, whereas motionOffsets holds bytes.
  int32_t globalOffset;
  const int32_t* motionOffsets;
  int colourBytes;
  bool indexed;

  // Relies on p not being past end, which the reads keep true by calling this before they advance.
  bool Take(size_t n) const { return size_t(end - p) >= n; }

  bool Colour(Pixel* out) {
    if (!Take(size_t(colourBytes))) return false;
    if (colourBytes == 2)
      *out = Pixel(p[0] | p[1] << 8);
    else
      *out = indexed ? Pixel(gColours[p[0]]) : Pixel(p[0]);
    p += colourBytes;
    return true;
  }

  // References follow the stream's linear addressing; one that falls before
  // the first or past the last pixel of the previous picture (a motion or a
  // global offset at the picture's edge) takes the nearest pixel of the
  // picture, so that the picture decodes and the video plays on.
  bool Inside(int64_t index) const { return index >= 0 && index + 3 * int64_t(width) + 3 < pixelCount; }
  // Clamps each pixel on its own, so a block that straddles the picture's edge keeps its valid
  // pixels.
  Pixel Previous(int64_t index, int x, int y) const {
    const int64_t at = index + int64_t(y) * width + x;
    return prev[at < 0 ? 0 : at >= pixelCount ? pixelCount - 1 : at];
  }

  // The fast path copies whole rows with memcpy, so dest and prev must not overlap.
  void CopyBlock(Pixel* to, int64_t index) const {
    if (Inside(index)) {
      for (int y = 0; y < 4; ++y) std::memcpy(to + y * width, prev + index + y * width, 4 * sizeof(Pixel));
      return;
    }
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) to[y * width + x] = Previous(index, x, y);
  }

  // Decodes one block at pixel index base with the code.
  bool Block(int code, int64_t base) {
    Pixel* to = dest + base;
    const int64_t same = base + globalOffset;
    switch (code) {
      case 0:
        CopyBlock(to, same);
        return true;
      case 1: {
        if (!Take(1)) return false;
        const uint8_t m = *p++;
        // Motion byte 0 means 16 raw colours follow, so motionOffsets[0] is never read.
        if (m != 0) {
          // The cast keeps the division signed for negative offsets. With 16-bit pixels and width
          // 640, -1276 bytes become -638 pixels: one row up, two pixels right.
          CopyBlock(to, same + motionOffsets[m] / int32_t(sizeof(Pixel)));
          return true;
        }
        for (int y = 0; y < 4; ++y)
          for (int x = 0; x < 4; ++x)
            if (!Colour(to + y * width + x)) return false;
        return true;
      }
      case 2: {
        Pixel c;
        if (!Colour(&c)) return false;
        for (int y = 0; y < 4; ++y)
          for (int x = 0; x < 4; ++x) to[y * width + x] = c;
        return true;
      }
      default: {
        if (!Take(1)) return false;
        const uint8_t pattern = *p++;
        if (pattern >= 192) return false;
        const int shape = pattern & 63;
        Pixel clear, set;
        // Below 64 both colours are in the stream, clear first. From 64 to 127 only the set colour
        // follows, from 128 to 191 only the clear one, and the other pixels come from the previous
        // picture. Pattern 65 is thus shape 1 with its unmarked pixels copied.
        if (pattern < 64) {
          if (!Colour(&clear) || !Colour(&set)) return false;
        } else {
          if (!Colour(pattern < 128 ? &set : &clear)) return false;
        }
        const Pixel* from = pattern >= 64 && Inside(same) ? prev + same : nullptr;
        for (int y = 0; y < 4; ++y)
          for (int x = 0; x < 4; ++x) {
            const bool bit = VideoTesselShapeBit(shape, x, y);
            Pixel* out = to + y * width + x;
            if (pattern < 64)
              *out = bit ? set : clear;
            else if ((pattern < 128) == bit)
              *out = bit ? set : clear;
            else
              *out = from ? from[y * width + x] : Previous(same, x, y);
          }
        return true;
      }
    }
  }

  // Visits the blocks in raster order; freshRows starts every block row
  // with a new control byte.
  const uint8_t* Run(int32_t across, int32_t down, bool freshRows) {
    int codesLeft = 0;
    uint8_t control = 0;
    for (int32_t by = 0; by < down; ++by) {
      // Drops unused codes: with 6 blocks across, the last two codes of each row's second control
      // byte are skipped.
      if (freshRows) codesLeft = 0;
      for (int32_t bx = 0; bx < across; ++bx) {
        if (codesLeft == 0) {
          if (!Take(1)) return nullptr;
          control = *p++;
          codesLeft = 4;
        }
        --codesLeft;
        // codesLeft is already lowered, so the shifts run 6, 4, 2, 0; control 0x1B gives codes 0,
        // 1, 2, 3.
        const int code = (control >> (2 * codesLeft)) & 3;
        if (!Block(code, int64_t(by) * 4 * width + int64_t(bx) * 4)) return nullptr;
      }
    }
    return p;
  }
};

template <typename Pixel>
const uint8_t* Decode(int32_t across, int32_t down, const uint8_t* stream, const uint8_t* end, Pixel* dest,
                      const Pixel* prev, int32_t globalOffset, int32_t width, const int32_t* motionOffsets,
                      int colourBytes, bool indexed) {
  // width may exceed the blocks' span; the columns to the right are then left unwritten.
  if (!stream || !end || !dest || !prev || !motionOffsets || across < 0 || down < 0 || int64_t(across) * 4 > width)
    return nullptr;
  // The initialisers follow the member order of BlockDecoder, so both must change together.
  BlockDecoder<Pixel> d{stream, end, dest, prev, int64_t(width) * 4 * down, width, globalOffset,
                        motionOffsets, colourBytes, indexed};
  return d.Run(across, down, sizeof(Pixel) == 2);
}

}  // namespace

void VideoTessel_SetColours(const uint8_t* colours) {
  for (int i = 0; i < 256; ++i) gColours[i] = uint16_t(colours[2 * i] | colours[2 * i + 1] << 8);
}

const uint8_t* VideoTessel_DecodeBlocks8(int32_t across, int32_t down, const uint8_t* stream, const uint8_t* end,
                                         uint8_t* dest, const uint8_t* prev, int32_t globalOffset, int32_t width,
                                         const int32_t motionOffsets[256]) {
  return Decode<uint8_t>(across, down, stream, end, dest, prev, globalOffset, width, motionOffsets, 1, false);
}

const uint8_t* VideoTessel_DecodeBlocks16(int32_t across, int32_t down, const uint8_t* stream, const uint8_t* end,
                                          uint16_t* dest, const uint16_t* prev, int32_t globalOffset, int32_t width,
                                          const int32_t motionOffsets[256], int colourMode) {
  // Any other mode value is treated as direct colours.
  const bool indexed = colourMode == kVideoColoursIndexed;
  return Decode<uint16_t>(across, down, stream, end, dest, prev, globalOffset, width, motionOffsets,
                          indexed ? 1 : 2, indexed);
}
