// Writes small .bmp files for tests, field by field as the format lays them
// out: 24-bit colour or 8-bit palette indices, rows bottom-up, each row
// padded to 4 bytes.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

struct BmpFile {
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bits = 24;
  uint32_t usedColours = 0;
  std::vector<uint32_t> palette;  // 0x00RRGGBB entries for 8-bit files
  std::vector<uint32_t> pixels;   // top-down: 0x00RRGGBB, or indices for 8-bit files

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out;
    auto u16 = [&](uint32_t v) { out.push_back(uint8_t(v)); out.push_back(uint8_t(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
    size_t stride = (size_t(width) * (bits / 8) + 3) & ~size_t(3);
    uint32_t offset = 14 + 40 + uint32_t(palette.size()) * 4;
    out.push_back('B');
    out.push_back('M');
    u32(offset + uint32_t(stride * height));
    u32(0);
    u32(offset);
    u32(40);
    u32(uint32_t(width));
    u32(uint32_t(height));
    u16(1);
    u16(bits);
    u32(0);  // no compression
    u32(uint32_t(stride * height));
    u32(2835);
    u32(2835);
    u32(usedColours);
    u32(0);
    for (uint32_t colour : palette) u32(colour);  // B, G, R, 0 in memory order
    for (int32_t row = height - 1; row >= 0; --row) {
      size_t start = out.size();
      for (int32_t x = 0; x < width; ++x) {
        uint32_t p = pixels[size_t(row) * width + x];
        if (bits == 8) {
          out.push_back(uint8_t(p));
        } else {
          out.push_back(uint8_t(p));
          out.push_back(uint8_t(p >> 8));
          out.push_back(uint8_t(p >> 16));
        }
      }
      while (out.size() - start < stride) out.push_back(0);
    }
    return out;
  }

  void Write(const std::string& path) const {
    std::vector<uint8_t> bytes = Bytes();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
  }
};
