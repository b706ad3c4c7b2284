// The game's text data files of cars and tracks: a car's handling file
// "qzcar.txt" (one key and number a line) and a track's description file
// ".track" (sections opened by "#word" headers, each followed by its data
// lines). Lines end in CR LF, as the game's files do.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace tools {

// "key value" lines in the order given.
std::string CarHandlingText(const std::vector<std::pair<std::string, float>>& values);

class TrackText {
 public:
  // "#word".
  TrackText& Header(const std::string& word);
  // One data line of numbers, separated by blanks.
  TrackText& Numbers(std::initializer_list<float> values);
  // Any line as it stands (data, comment, name).
  TrackText& Line(const std::string& text);
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// A number as the game's files write it: as short as reads back exactly.
std::string TextNumber(float value);

}  // namespace tools
