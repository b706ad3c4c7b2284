// Pack archives: entry data, then the directory of records (u32 offset, u32
// size, u16 flags, u16 name length, name), then u32 directory size and u32
// entry count. LZ entries are cut into blocks of kPackBlockBytes, each block
// u32 uncompressed size, u32 compressed size and its LZ tokens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

constexpr size_t kPackBlockBytes = 64 * 1024;

// Encodes one block for PackBlockDecode: greedy matches up to 264 bytes from
// up to 8,192 bytes back. It never asks for a copy of more than three bytes
// from fewer than four bytes back, whose four-byte units would read bytes not
// yet made.
std::string PackBlockEncode(const uint8_t* data, size_t size);

class PackWriter {
 public:
  // Names are stored as given: the game looks them up with '\'.
  void Add(const std::string& name, const std::string& data, bool lz = true);
  std::string Finish() const;
  bool WriteFile(const std::string& path) const;

 private:
  struct Entry {
    std::string name;
    std::string data;
    bool lz = false;
  };
  std::vector<Entry> entries_;
};

}  // namespace tools
