// FileGets on any text with any buffer size: it never writes outside its
// buffer, always ends a line with "\n", and loses no character.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fs/file_api.h"
#include "fuzz/fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  int max = 3 + data[0] % 64;  // room for one character, "\n" and the end
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string& path = FuzzInputFile(".txt", data + 1, size - 1);
  Stream* stream = FileOpen(path.c_str());
  if (!stream) __builtin_trap();
  // The buffer sits in a larger block whose bytes around it must not change.
  std::vector<char> block(static_cast<size_t>(max) + 32, '#');
  char* buffer = block.data() + 16;
  // Lines are checked as text when the input holds no NUL byte.
  bool plain = text.find('\0') == std::string::npos;
  std::string joined;
  size_t lines = 0;
  while (char* line = FileGets(buffer, max, stream)) {
    size_t length = std::strlen(line);
    if (length >= static_cast<size_t>(max)) __builtin_trap();
    if (plain && (length == 0 || line[length - 1] != '\n')) __builtin_trap();
    if (length) joined.append(line, length - 1);
    if (++lines > text.size() + 1) __builtin_trap();  // always moves on
  }
  for (size_t i = 0; i < 16; ++i)
    if (block[i] != '#' || block[block.size() - 1 - i] != '#') __builtin_trap();
  FileClose(stream);
  // Without NUL bytes, the lines joined are the text without its line ends.
  if (plain) {
    std::string expected;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') continue;
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
      expected += text[i];
    }
    if (joined != expected) __builtin_trap();
  }
  return 0;
}
