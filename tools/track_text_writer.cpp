#include "tools/track_text_writer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tools {

std::string TextNumber(float value) {
  char buffer[32];
  // Whole numbers are written whole: the integer sections read them so.
  if (value == std::trunc(value) && std::fabs(value) < 1e9f) {
    std::snprintf(buffer, sizeof buffer, "%.0f", double(value));
    return buffer;
  }
  for (int digits = 1; digits <= 9; ++digits) {
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, double(value));
    if (std::strtof(buffer, nullptr) == value) break;
  }
  return buffer;
}

std::string CarHandlingText(const std::vector<std::pair<std::string, float>>& values) {
  std::string out;
  for (const auto& [key, value] : values) out += key + " " + TextNumber(value) + "\r\n";
  return out;
}

TrackText& TrackText::Header(const std::string& word) { return Line("#" + word); }

TrackText& TrackText::Numbers(std::initializer_list<float> values) {
  std::string line;
  for (float v : values) {
    if (!line.empty()) line += ' ';
    line += TextNumber(v);
  }
  return Line(line);
}

TrackText& TrackText::Line(const std::string& text) {
  text_ += text + "\r\n";
  return *this;
}

}  // namespace tools
