/*
 * Turns a track record into the lines of a description file, and car keys and numbers into a
 * handling file. TrackDescriptionText walks the record section by section and drives one
 * TrackText, whose methods return the object itself so that a header and its data line can be
 * chained. Each line is built whole and then handed to Line, the single place where the text
 * grows. Because of that, the place of a number can be worked out and noted before its line is
 * appended, provided nothing else is appended in between.
 */
#include "tools/track_text_writer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tools {

std::string TextNumber(float value) {
  char buffer[32];
  // Whole numbers are written whole: the integer sections read them so.
  if (value == std::trunc(value) && std::fabs(value) < 1e9f) {
    std::snprintf(buffer, sizeof buffer, "%.0f", double(value));
    return buffer;
  }
  // Tries one significant digit more each time until the text reads back as the same float: 0.25
  // gives "0.2", which fails, then "0.25". Nine digits are enough for every finite float, so the
  // loop needs no failure case.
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

void TrackText::Number(std::string& line, const std::string& text, bool floating) {
  if (!line.empty()) line += ' ';
  // The blank is already in the line here, so the sum is the offset the number will have in the
  // finished text. After "#startfinish" and its line end, 14 characters, a first number "5" is
  // noted at 14 and the next one at 16.
  if (fields_) {
    fields_->part = "records";
    fields_->Note(text_.size() + line.size(), text.size(), floating, true);
  }
  line += text;
}

TrackText& TrackText::Numbers(std::initializer_list<float> values) { return Numbers(values.begin(), int(values.size())); }

TrackText& TrackText::Numbers(const float* values, int count) {
  std::string line;
  // Noted as floating even when TextNumber writes the value without a decimal point.
  for (int i = 0; i < count; ++i) Number(line, TextNumber(values[i]), true);
  return Line(line);
}

TrackText& TrackText::Items(const std::vector<Item>& items) {
  std::string line;
  for (const Item& item : items) {
    if (item.kind == Item::kWord) {
      // Words are not noted, but their length counts towards the offsets of the numbers after
      // them.
      line += (line.empty() ? "" : " ") + item.word;
    } else {
      Number(line, item.kind == Item::kFloat ? TextNumber(item.value) : std::to_string(item.integer),
             item.kind == Item::kFloat);
    }
  }
  return Line(line);
}

TrackText& TrackText::Line(const std::string& text) {
  text_ += text + "\r\n";
  return *this;
}

namespace {

// The length is bounded by the field, since a name that fills it has no terminating zero.
std::string Name(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// The header words of the pick-up types 1..11 (10 has none) and of the
// light types 1..3.
const char* const kPickupHeaders[12] = {"",          "pu_mystery", "pu_homer",   "pu_heatseeker",
                                        "pu_torpedo", "pu_antishield", "pu_shield", "pu_stealth",
                                        "pu_cluster", "pu_health",  "",           "pu_nitro"};
const char* const kLightHeaders[4] = {"", "lightAmbient", "lightDirectional", "lightRanged"};
// The treatment headers and the render and addressing flags each gives.
struct TreatmentKind {
  const char* header;
  uint32_t render, addressing;
};
constexpr TreatmentKind kTreatments[] = {{"texture_alpha", 17, 0},  {"texture_copy", 0, 32},   {"texture_2sided", 2, 0},
                                     {"texture_Uclamp", 0, 256}, {"texture_Vclamp", 0, 512}, {"texture_additive", 129, 0}};
const char* const kSpriteShapes[5] = {"BALL", "SPINNING", "CYLINDER", "PLANE", "ELLIPSE"};

// Caps a record's count at the size of its array, so a count of 40 with room for 32 lists 32
// entries.
uint32_t Listed(uint32_t count, int room) { return count < uint32_t(room) ? count : uint32_t(room); }

using Item = TrackText::Item;
Item Word(const std::string& w) { return Item{Item::kWord, w}; }
Item Real(float v) { return Item{Item::kFloat, "", v}; }
Item Integer(int32_t v) { return Item{Item::kInteger, "", 0, v}; }

}  // namespace

TrackText& TrackText::TextureAnim(const TrackTextureAnim& a) {
  return Header("texture_anim").Items({Word(Name(a.name, sizeof a.name)), Real(a.values[0]), Real(a.values[1]),
                                       Real(a.values[2])});
}

TrackText& TrackText::Treatment(const TrackTextureTreatment& x) {
  // Both flag words must match the same row: render 2 with addressing 256 finds none, though each
  // value occurs in the table, and then not even a header is written.
  for (const TreatmentKind& kind : kTreatments)
    if (kind.render == x.renderFlags && kind.addressing == x.addressingFlags)
      return Header(kind.header).Line(Name(x.name, sizeof x.name));
  return *this;
}

TrackText& TrackText::Sprite(const TrackSprite& s) {
  // A shape number of 5 or more is written as BALL, which keeps the index inside the table.
  std::vector<Item> line = {Word(kSpriteShapes[s.shape < 5 ? s.shape : 0]), Word(Name(s.name, sizeof s.name))};
  for (float g : s.groups) line.push_back(Real(g));
  line.push_back(Real(s.value60));
  line.push_back(Real(s.value64));
  line.push_back(Integer(s.intValue));
  for (float v : s.tail) line.push_back(Real(v));
  return Header("sprite").Items(line);
}

TrackText& TrackText::Emitter(const TrackEmitter& e) {
  // values[k] is the float at byte 4 + 4k of the record, in the order of
  // the reader's line; the float at 32 is the reader's own.
  std::vector<Item> line = {Word(Name(e.name, sizeof e.name)), Integer(e.count)};
  // Byte offsets become indices by (offset - 4) / 4, so 28 is values[6] and 84 is values[20]. The
  // fields have no names in the file, so their order alone tells them apart; note that 68 comes
  // after 80.
  for (int offset : {28, 4, 8, 12, 16, 20, 24, 36, 40, 44, 48, 52, 56, 60, 64, 72, 76, 80, 68, 84})
    line.push_back(Real(e.values[(offset - 4) / 4]));
  line.push_back(Integer(e.intValue));
  return Header("emitter").Items(line);
}

std::string TrackDescriptionText(const TrackInfo& t, FileFields* fields) {
  TrackText text(fields);
  text.Header("startfinish").Numbers(t.startFinish, 3);
  text.Header("gridpositions");
  for (const auto& g : t.grid) text.Numbers(g, 3);
  text.Header("skycolour").Numbers(t.skyColour, 4);
  text.Header("sky2colour").Numbers(t.sky2Colour, 4);
  // Without fog the whole section is absent, header included.
  if (t.fogOn) text.Header("fogcolour").Numbers(t.fogColour, 4);
  text.Header("ai_speed").Numbers(&t.aiSpeed, 1);
  text.Header("fmv_name").Line(Name(t.fmvName, sizeof t.fmvName));
  text.Header("checkpoint");
  for (uint32_t i = 0; i < Listed(t.checkpointCount, kTrackCheckpoints); ++i) text.Numbers(t.checkpoints[i].values, 4);
  for (uint32_t i = 0; i < Listed(t.pickupCount, kTrackPickups); ++i) {
    const TrackPickup& p = t.pickups[i];
    // The range test has to come first, as it guards the table lookup. Types 0 and 10 have an
    // empty header and are skipped.
    if (p.type >= 12 || !kPickupHeaders[p.type][0]) continue;
    const float values[4] = {p.position[0], p.position[1], p.position[2], p.value};
    text.Header(kPickupHeaders[p.type]).Numbers(values, 4);
  }
  for (uint32_t i = 0; i < Listed(t.lightCount, kTrackLights); ++i) {
    const TrackLight& l = t.lights[i];
    if (l.type < 1 || l.type > 3) continue;
    const float values[8] = {l.colour[0], l.colour[1], l.colour[2], l.colour[3],
                             l.direction[0], l.direction[1], l.direction[2], l.range};
    text.Header(kLightHeaders[l.type]).Numbers(values, 8);
  }
  text.Header("localFog");
  for (uint32_t i = 0; i < Listed(t.localFogCount, kTrackLocalFogs); ++i) text.Numbers(t.localFogs[i].values, 11);
  text.Header("camera");
  for (uint32_t i = 0; i < Listed(t.cameraCount, kTrackCameras); ++i) text.Numbers(t.cameras[i].values, 9);
  for (uint32_t i = 0; i < Listed(t.textureAnimCount, kTrackTextureAnims); ++i) text.TextureAnim(t.textureAnims[i]);
  for (uint32_t i = 0; i < Listed(t.treatmentCount, kTrackTextureTreatments); ++i) text.Treatment(t.treatments[i]);
  for (uint32_t i = 0; i < Listed(t.spriteCount, kTrackSprites); ++i) text.Sprite(t.sprites[i]);
  for (uint32_t i = 0; i < Listed(t.emitterCount, kTrackEmitters); ++i) text.Emitter(t.emitters[i]);
  // Integers go through Items, not Numbers, because a float cannot hold every whole number above
  // 16777216.
  text.Header("cd_track").Items({Integer(t.cdTrack)});
  text.Header("laptime").Items({Integer(t.lapTime)});
  text.Header("laptime_percent").Items({Integer(t.lapTimePercent)});
  return text.Text();
}

}  // namespace tools
