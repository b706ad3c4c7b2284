// The game's text data files of cars and tracks: a car's handling file
// "qzcar.txt" (one key and number a line) and a track's description file
// ".track" (sections opened by "#word" headers, each followed by its data
// lines). Lines end in CR LF, as the game's files do.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "gamedata/track_info.h"
#include "tools/file_fields.h"

namespace tools {

// "key value" lines in the order given.
std::string CarHandlingText(const std::vector<std::pair<std::string, float>>& values);

class TrackText {
 public:
  // Fields, when given, notes each number the text gets (in part
  // "records").
  explicit TrackText(FileFields* fields = nullptr) : fields_(fields) {}
  // "#word".
  TrackText& Header(const std::string& word);
  // One data line of numbers, separated by blanks.
  TrackText& Numbers(std::initializer_list<float> values);
  TrackText& Numbers(const float* values, int count);
  // A line of words and numbers, in the order given: a word as it stands,
  // a float, or an integer (the sprite and emitter lines).
  struct Item {
    enum Kind { kWord, kFloat, kInteger } kind;
    std::string word;
    float value = 0;
    int32_t integer = 0;
  };
  TrackText& Items(const std::vector<Item>& items);
  // Any line as it stands (data, comment, name).
  TrackText& Line(const std::string& text);
  // One record of the description's effect sections under its own header:
  // an animated texture, a texture treatment (under the header of its flags;
  // nothing for flags no header gives), a sprite, an emitter (the reader
  // derives its float at 32, which is left out).
  TrackText& TextureAnim(const TrackTextureAnim& anim);
  TrackText& Treatment(const TrackTextureTreatment& treatment);
  TrackText& Sprite(const TrackSprite& sprite);
  TrackText& Emitter(const TrackEmitter& emitter);
  const std::string& Text() const { return text_; }

 private:
  void Number(std::string& line, const std::string& text, bool floating);

  std::string text_;
  FileFields* fields_;
};

// A track description file that reads back as the record: every list up to
// its count (at most its room), each pick-up and light under the header of
// its type, each texture treatment under the header of its flags. What the
// file cannot say is left out: a pick-up or light of no type, a treatment of
// other flags, the record's word that no line sets (a sprite's word at 52)
// and the one the reader derives (an emitter's share per particle). Fields,
// when given, notes each number.
std::string TrackDescriptionText(const TrackInfo& info, FileFields* fields = nullptr);

// A number as the game's files write it: as short as reads back exactly.
std::string TextNumber(float value);

}  // namespace tools
