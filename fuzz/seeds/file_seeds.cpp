// Seeds of the file layer's readers: small zip and pack archives of every
// entry kind, and text in every line form.
#include <string>
#include <vector>

#include "fuzz/seeds/seeds.h"
#include "tools/pack_writer.h"
#include "tools/zip_writer.h"

namespace {

// The 34 bytes mix CRLF lines, a blank line, a line ended by LF alone and a last line with no
// terminator.
const char kText[] = "Laps 3\r\nName Bay\r\n\r\nlf only\nno end";

// Whole 11-byte phrases are appended until the size is reached, then the excess is cut: for 3000,
// 273 copies make 3003 bytes and the last phrase loses three.
std::string Repeated(size_t size) {
  std::string out;
  while (out.size() < size) out += "track 0123 ";
  out.resize(size);
  return out;
}

std::vector<std::string> ZipSeeds() {
  tools::ZipWriter full;
  full.AddFolder("textures");
  full.AddFile("textures/a.txt", kText, false);
  full.AddFile("data/b.txt", Repeated(3000), true);
  full.AddFile("data/empty.bin", "", true);
  tools::ZipWriter one;
  one.AddFile("x", "xyzzy", true);
  // The last seed comes from a writer given no entries.
  return {full.Finish(), one.Finish(), tools::ZipWriter().Finish()};
}

std::vector<std::string> PackSeeds() {
  tools::PackWriter full;
  full.Add("maps\\a.txt", kText, false);
  full.Add("maps\\b.txt", Repeated(3000), true);
  full.Add("maps\\big.txt", Repeated(70000), true);  // two blocks
  tools::PackWriter one;
  one.Add("x", "xyzzy", true);
  std::string block =
      tools::PackBlockEncode(reinterpret_cast<const uint8_t*>(kText), sizeof kText - 1);
  // Two bytes, low byte first, hold the text's length without its terminating zero: 34, then 0.
  // The fixed high byte is right only while kText stays under 256 bytes.
  std::string length = {static_cast<char>(sizeof kText - 1), 0};
  return {full.Finish(), one.Finish(), length + block};
}

std::vector<std::string> FileGetsSeeds() {
  return {std::string("\x05") + kText, std::string("\x40") + kText, "\x01\r\n\r\n\n",
          "\x02" + Repeated(200)};
}

FuzzSeeds zipSeeds("fuzz_zip", ZipSeeds);
FuzzSeeds packSeeds("fuzz_pack", PackSeeds);
FuzzSeeds fileGetsSeeds("fuzz_file_gets", FileGetsSeeds);

}  // namespace
