/*
 * Compresses data with a greedy LZ coder and assembles archives from named entries. Finish cuts a
 * compressed entry into blocks and encodes each by itself, so that no copy reaches into an earlier
 * block. Inside a block, literals wait until a copy is found or the data ends. Entry offsets are
 * gathered while the data is written, for the directory that follows.
 */
#include "tools/pack_writer.h"

#include <algorithm>

#include "fs/little_endian.h"
#include "fs/pack_archive.h"
#include "tools/zip_writer.h"

namespace tools {
namespace {

// The tokens set these limits: distance - 1 has 13 bits, and a long copy stores length - 9 in one
// byte.
constexpr size_t kMaxDistance = 8192;
constexpr size_t kMinMatch = 3;
constexpr size_t kMaxMatch = 264;
constexpr size_t kMaxShortMatch = 8;
// Copies from fewer than this many bytes back are kept to kMinMatch bytes.
constexpr size_t kUnitBytes = 4;
constexpr int kHashBits = 15;
constexpr int kChainLimit = 48;

// Reads three bytes, which the caller must know to exist. Different triples can share a hash, so
// the encoder compares the bytes themselves.
uint32_t Hash3(const uint8_t* p) {
  uint32_t v = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  return (v * 2654435761u) >> (32 - kHashBits);
}

// Literal runs: long forms first (they leave the decoder in its normal
// state, so another run may follow), then one short form.
void EmitLiterals(std::string& out, const uint8_t* data, size_t length) {
  // A run of 1000 becomes 512, 280 and 208, the last headed by the bytes 0 and 176.
  while (length > 0) {
    size_t run;
    if (length >= 512) {
      int n = 249;
      while (n < 255 && (size_t{256} << (n + 1 - 248)) <= length) ++n;
      run = size_t{256} << (n - 248);
      out += '\0';
      out += static_cast<char>(n);
    } else if (length >= 280) {
      run = 280;
      out += '\0';
      out += static_cast<char>(248);
    } else if (length >= 32) {
      run = length;
      out += '\0';
      out += static_cast<char>(length - 32);
    } else {
      run = length;
      out += static_cast<char>(length);
    }
    out.append(reinterpret_cast<const char*>(data), run);
    data += run;
    length -= run;
  }
}

// The first byte's top three bits hold length - 2, from 1 to 6, or 7 for a long copy; 0 there
// means literals. Distance 200 with length 5 gives 199 = 6 * 32 + 7, hence the bytes 103 and 6;
// length 20 gives 231, 6 and 11.
void EmitCopy(std::string& out, size_t distance, size_t length) {
  size_t d = distance - 1;
  if (length <= kMaxShortMatch) {
    out += static_cast<char>(((length - 2) << 5) | (d & 31));
    out += static_cast<char>(d >> 5);
  } else {
    out += static_cast<char>(224 | (d & 31));
    out += static_cast<char>(d >> 5);
    out += static_cast<char>(length - 9);
  }
}

}  // namespace

std::string PackBlockEncode(const uint8_t* data, size_t size) {
  std::string out;
  std::vector<int32_t> head(size_t{1} << kHashBits, -1);
  // head holds the newest position for a hash, previous the next older one; -1 ends the chain.
  std::vector<int32_t> previous(size, -1);
  auto insert = [&](size_t at) {
    if (at + kMinMatch > size) return;
    uint32_t h = Hash3(data + at);
    previous[at] = head[h];
    head[h] = static_cast<int32_t>(at);
  };
  size_t literalStart = 0;
  size_t i = 0;
  while (i < size) {
    size_t bestLength = 0;
    size_t bestDistance = 0;
    if (i + kMinMatch <= size) {
      int chain = kChainLimit;
      for (int32_t c = head[Hash3(data + i)]; c >= 0 && chain-- > 0; c = previous[c]) {
        size_t distance = i - static_cast<size_t>(c);
        // Chains run from newest to oldest, so the remaining candidates lie farther back still.
        if (distance > kMaxDistance) break;
        size_t limit = std::min(kMaxMatch, size - i);
        // Twelve equal bytes become one literal, a copy of 3 from 1 back, then a copy of 8 from 4
        // back.
        if (distance < kUnitBytes) limit = std::min(limit, kMinMatch);
        size_t length = 0;
        while (length < limit && data[c + length] == data[i + length]) ++length;
        if (length > bestLength) {
          bestLength = length;
          bestDistance = distance;
        }
      }
    }
    if (bestLength >= kMinMatch) {
      EmitLiterals(out, data + literalStart, i - literalStart);
      EmitCopy(out, bestDistance, bestLength);
      // Positions are inserted after the search, so that none finds itself at distance 0.
      for (size_t k = 0; k < bestLength; ++k) insert(i + k);
      i += bestLength;
      literalStart = i;
    } else {
      insert(i);
      ++i;
    }
  }
  EmitLiterals(out, data + literalStart, size - literalStart);
  return out;
}

void PackWriter::Add(const std::string& name, const std::string& data, bool lz) {
  entries_.push_back(Entry{name, data, lz});
}

std::string PackWriter::Finish() const {
  std::string out;
  std::vector<uint32_t> offsets;
  for (const Entry& entry : entries_) {
    offsets.push_back(static_cast<uint32_t>(out.size()));
    if (!entry.lz) {
      out += entry.data;
      continue;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(entry.data.data());
    // 150,000 bytes make blocks of 65,536, 65,536 and 18,928; an empty entry makes none.
    for (size_t at = 0; at < entry.data.size(); at += kPackBlockBytes) {
      size_t length = std::min(kPackBlockBytes, entry.data.size() - at);
      std::string block = PackBlockEncode(bytes + at, length);
      PutLe32(out, static_cast<uint32_t>(length));
      PutLe32(out, static_cast<uint32_t>(block.size()));
      out += block;
    }
  }
  std::string directory;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& entry = entries_[i];
    PutLe32(directory, offsets[i]);
    // The uncompressed size, for LZ entries too.
    PutLe32(directory, static_cast<uint32_t>(entry.data.size()));
    PutLe16(directory, entry.lz ? kPackEntryLz : 0);
    PutLe16(directory, static_cast<uint16_t>(entry.name.size()));
    directory += entry.name;
  }
  out += directory;
  PutLe32(out, static_cast<uint32_t>(directory.size()));
  PutLe32(out, static_cast<uint32_t>(entries_.size()));
  return out;
}

bool PackWriter::WriteFile(const std::string& path) const { return WriteHostFile(path, Finish()); }

}  // namespace tools
