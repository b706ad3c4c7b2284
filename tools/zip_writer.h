// Zip archives as the game reads them: local headers that carry the sizes,
// one after the other from the first byte, then the central directory and
// the end record. Entries are stored or deflated; folder entries end in '/'
// and carry the folder attribute. Dates are fixed so that the same input
// always gives the same archive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

class ZipWriter {
 public:
  // A file entry; deflate picks method 8 (raw DEFLATE, zlib level given),
  // else the bytes are stored.
  void AddFile(const std::string& name, const std::string& data, bool deflate = true,
               int level = 6);
  // A folder entry: the name gets a final '/' when it has none.
  void AddFolder(const std::string& name);
  // The archive's bytes.
  std::string Finish() const;
  // Finish() written to a host path; false when it cannot be written.
  bool WriteFile(const std::string& path) const;

 private:
  struct Entry {
    std::string name;
    uint16_t method = 0;
    uint32_t crc32 = 0;
    uint32_t uncompressedSize = 0;
    uint32_t externalAttributes = 0;
    std::string data;  // as stored in the archive
  };
  static void PutCommonFields(std::string& out, const Entry& entry);
  std::vector<Entry> entries_;
};

// Raw DEFLATE of data at a zlib level (no zlib or gzip wrapper).
std::string DeflateRaw(const std::string& data, int level = 6);

// Writes bytes to a host path; false when it cannot.
bool WriteHostFile(const std::string& path, const std::string& bytes);

}  // namespace tools
