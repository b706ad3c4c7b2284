// LZRW1 packing of the big network messages (the game set-up and the slot
// table). The stream is LZRW1's item stream with no header: groups of up to
// 16 items, each group led by a 16-bit control word (low byte first) whose
// bit i says whether item i is a literal byte (0) or a two-byte copy item
// (1: length 3..16, offset 1..4095 back in the output).
#pragma once

#include <cstdint>

// The most bytes LzrwCompress writes for length input bytes: every byte a
// literal, plus a control word per 16 of them.
constexpr uint32_t LzrwPackedBound(uint32_t length) { return length + 2 * ((length + 15) / 16); }

// Packs length bytes into output, which must hold LzrwPackedBound(length)
// bytes; sets outLength to the bytes written.
void LzrwCompress(const uint8_t* input, uint32_t length, uint8_t* output, uint32_t* outLength);

// Unpacks a whole stream. outLength holds the capacity of output on entry
// and the bytes produced on return. False, with outLength the bytes produced
// so far, when the stream is not a valid one: a copy item cut short, a copy
// reaching before the start of the output, or more bytes than the capacity.
// Never reads or writes outside the two buffers.
bool LzrwDecompress(const uint8_t* input, uint32_t packedLength, uint8_t* output,
                    uint32_t* outLength);
