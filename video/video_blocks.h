// The block codes of a video picture: a grid of 4 x 4 pixel blocks, each
// copied from the previous picture (in place or moved by a small motion
// vector), stored raw, filled with one colour, or painted with one of 64
// two-tone shapes. One decoder for 8-bit palettised pictures, one for
// 16-bit pictures with direct colours or one-byte indices into a table of
// 256 16-bit colours.
//
// A block stream is a control byte of four 2-bit codes (bits 7-6 first) for
// four blocks in raster order, followed by the data of those blocks, then
// the next control byte. In an 8-bit picture the codes run on across block
// rows; in a 16-bit picture every block row starts a fresh control byte.
//
// References to the previous picture are linear (a displacement across a
// row's end reads the neighbouring row); a pixel referenced before the
// picture's first pixel or past its last takes that first or last pixel,
// so that a motion or a global offset at the picture's edge still decodes.
//
// The stream comes from a file: the decoders stop at the end of the bytes
// they are given and refuse pattern bytes 192..255, and then return null. A
// refused picture has been written only partly.
#pragma once

#include <cstdint>

// The 64 shapes, one hexadecimal digit per block row from the top; in a
// digit 8 is the leftmost pixel. A set bit marks the pixel.
extern const uint16_t kVideoTesselShapes[64];

// True when pixel (x, y) of the block is marked in shape k.
inline bool VideoTesselShapeBit(int k, int x, int y) {
  return (kVideoTesselShapes[k] >> (15 - 4 * y - x)) & 1;
}

// Colour modes of the 16-bit decoder.
constexpr int kVideoColoursDirect = 0;   // every colour two bytes, little-endian
constexpr int kVideoColoursIndexed = 1;  // every colour one byte, an index into the table

// The 16-bit colour table for the indexed mode, shared by every stream (one
// plays at a time): 256 little-endian colours of 512 bytes.
void VideoTessel_SetColours(const uint8_t* colours);

// Decodes blocks across x blocks down blocks from stream .. end into dest,
// taking copies from prev (both width x 4 x down pixels). globalOffset
// displaces every reference to prev (pixels); motionOffsets holds the byte
// offset of each motion byte. Returns the position after the last byte
// used, or null when the stream is refused.
const uint8_t* VideoTessel_DecodeBlocks8(int32_t across, int32_t down, const uint8_t* stream, const uint8_t* end,
                                         uint8_t* dest, const uint8_t* prev, int32_t globalOffset, int32_t width,
                                         const int32_t motionOffsets[256]);
// The same for 16-bit pixels in the colour mode given.
const uint8_t* VideoTessel_DecodeBlocks16(int32_t across, int32_t down, const uint8_t* stream, const uint8_t* end,
                                          uint16_t* dest, const uint16_t* prev, int32_t globalOffset, int32_t width,
                                          const int32_t motionOffsets[256], int colourMode);
