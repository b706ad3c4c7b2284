/*
 * Packs and unpacks byte streams by replacing repeats with two-byte references to earlier output.
 * The compressor finds repeats through a table of earlier positions and leaves a gap for each
 * control word, filled once its group of items is known. The decompressor follows the control bits
 * and checks each item against what remains of both buffers before it moves a byte.
 */
#include "net/lib/lzrw1.h"

#include <vector>

namespace {

constexpr uint32_t kMaxOffset = 4095;
constexpr uint32_t kMaxMatch = 16;
constexpr uint32_t kMinMatch = 3;
constexpr uint32_t kItemsPerGroup = 16;

void StoreControl(uint8_t* at, uint32_t control) {
  at[0] = static_cast<uint8_t>(control);
  at[1] = static_cast<uint8_t>(control >> 8);
}

}  // namespace

void LzrwCompress(const uint8_t* input, uint32_t length, uint8_t* output, uint32_t* outLength) {
  // Earlier positions by the hash of the three bytes there; -1 is none.
  std::vector<int64_t> table(4096, -1);
  uint32_t controlAt = 0;
  uint32_t out = 2;
  uint32_t control = 0;
  uint32_t items = 0;
  uint32_t in = 0;
  while (in < length) {
    bool copied = false;
    // Copies are tried only with at least 16 bytes left, so the match loop needs no end test;
    // bytes nearer the end that no copy covers go out as literals.
    if (length - in >= kMaxMatch) {
      uint32_t p0 = input[in], p1 = input[in + 1], p2 = input[in + 2];
      uint32_t h = ((40543u * ((((p0 << 4) ^ p1) << 4) ^ p2)) >> 4) & 0xFFF;
      int64_t candidate = table[h];
      table[h] = in;
      uint32_t offset = candidate < 0 ? 0 : in - static_cast<uint32_t>(candidate);
      if (offset > 0 && offset <= kMaxOffset && input[candidate] == p0 &&
          input[candidate + 1] == p1 && input[candidate + 2] == p2) {
        uint32_t len = kMinMatch;
        while (len < kMaxMatch && input[candidate + len] == input[in + len]) ++len;
        // For offset 291 (0x123) and length 5 the bytes are 0x14 and 0x23: the offset's top four
        // bits beside the length minus one, then its low byte.
        output[out++] = static_cast<uint8_t>(((offset >> 4) & 0xF0) + (len - 1));
        output[out++] = static_cast<uint8_t>(offset & 0xFF);
        in += len;
        control = (control >> 1) | 0x8000;
        copied = true;
      }
    }
    if (!copied) {
      output[out++] = input[in++];
      control >>= 1;
    }
    if (++items == kItemsPerGroup) {
      StoreControl(output + controlAt, control);
      controlAt = out;
      out += 2;
      control = 0;
      items = 0;
    }
  }
  // The bits of a group cut short sit too high. Three items, the second a copy, leave 0x4000;
  // shifting by the missing 13 gives 0x0002, which is bit 1 for item 1.
  control >>= (kItemsPerGroup - items);
  if (out == controlAt + 2) {
    out -= 2;  // no item followed the last control word
  } else {
    StoreControl(output + controlAt, control);
  }
  *outLength = out;
}

bool LzrwDecompress(const uint8_t* input, uint32_t packedLength, uint8_t* output,
                    uint32_t* outLength) {
  uint32_t capacity = *outLength;
  uint32_t out = 0;
  uint32_t in = 0;
  uint32_t control = 0;
  uint32_t bitsLeft = 0;
  bool valid = true;
  while (in < packedLength) {
    if (bitsLeft == 0) {
      if (packedLength - in < 2) {
        valid = false;
        break;
      }
      control = input[in] | static_cast<uint32_t>(input[in + 1]) << 8;
      in += 2;
      bitsLeft = kItemsPerGroup;
      continue;  // a control word may end the stream
    }
    if (control & 1) {
      if (packedLength - in < 2) {
        valid = false;
        break;
      }
      uint32_t b0 = input[in], b1 = input[in + 1];
      in += 2;
      uint32_t len = (b0 & 0x0F) + 1;
      uint32_t offset = ((b0 & 0xF0) << 4) | b1;
      // out never exceeds capacity, so the subtraction cannot wrap.
      if (offset == 0 || offset > out || len > capacity - out) {
        valid = false;
        break;
      }
      // Byte by byte: an overlapping copy repeats its pattern.
      for (uint32_t i = 0; i < len; ++i, ++out) output[out] = output[out - offset];
    } else {
      if (out >= capacity) {
        valid = false;
        break;
      }
      output[out++] = input[in++];
    }
    control >>= 1;
    --bitsLeft;
  }
  *outLength = out;
  return valid;
}
