#include "tools/track_text_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gamedata/gamedb_layout.h"
#include "gamedata/track_info.h"
#include "tests/fs/temp_folder.h"

namespace {

// Gives every number of the record a value of its own, in stored order.
class Numbering {
 public:
  template <class T>
  void U8(T& v) {
    v = static_cast<T>(next_++ % 200);
  }
  template <class T>
  void U32(T& v) {
    v = static_cast<T>(next_++);
  }
  template <class T>
  void I32(T& v) {
    v = -static_cast<T>(next_++);
  }
  void F32(float& v) { v = static_cast<float>(next_++) * 0.37f - 1000.0f; }
  void Chars(char*, size_t) {}
  void Pad(size_t) {}

 private:
  int next_ = 1;
};

std::vector<uint8_t> Stored(const TrackInfo& info) {
  std::vector<uint8_t> bytes(kTrackInfoBytes);
  gamedb_layout::Writer w(bytes.data(), bytes.size());
  gamedb_layout::Layout(w, info);
  return bytes;
}

// A record the file can say whole and the reader keeps: every list full,
// every number its own (the computer cars' speed factor, the texture
// scroll steps and the emitters' intervals within the ranges the reader
// holds them to), each pick-up, light, treatment and sprite of a kind the
// file names.
std::unique_ptr<TrackInfo> FullRecord() {
  auto info = std::make_unique<TrackInfo>();
  TrackInfo& t = *info;
  Numbering numbering;
  gamedb_layout::Layout(numbering, t);
  t.fogOn = 1;
  t.aiSpeed = 1.25f;
  std::snprintf(t.fmvName, sizeof t.fmvName, "wall.vtc");
  t.checkpointCount = kTrackCheckpoints;
  t.pickupCount = kTrackPickups;
  static const uint32_t kPickupTypes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11};
  for (int i = 0; i < kTrackPickups; ++i) t.pickups[i].type = kPickupTypes[i % 10];
  t.lightCount = kTrackLights;
  for (int i = 0; i < kTrackLights; ++i) t.lights[i].type = 1 + i % 3;
  t.localFogCount = kTrackLocalFogs;
  t.cameraCount = kTrackCameras;
  t.textureAnimCount = kTrackTextureAnims;
  t.treatmentCount = kTrackTextureTreatments;
  static const uint32_t kFlags[6][2] = {{17, 0}, {0, 32}, {2, 0}, {0, 256}, {0, 512}, {129, 0}};
  for (int i = 0; i < kTrackTextureTreatments; ++i) {
    t.treatments[i].renderFlags = kFlags[i % 6][0];
    t.treatments[i].addressingFlags = kFlags[i % 6][1];
    std::snprintf(t.treatments[i].name, sizeof t.treatments[i].name, "treated%d.bmp", i);
  }
  for (int i = 0; i < kTrackTextureAnims; ++i) {
    TrackTextureAnim& a = t.textureAnims[i];
    std::snprintf(a.name, sizeof a.name, "scroll%d.bmp", i);
    a.values[0] = 0.01f * static_cast<float>(i);
    a.values[1] = -0.02f * static_cast<float>(i);
  }
  t.spriteCount = kTrackSprites;
  for (int i = 0; i < kTrackSprites; ++i) {
    t.sprites[i].shape = i % 5;
    t.sprites[i].unread52 = 0;  // no line sets it
    std::snprintf(t.sprites[i].name, sizeof t.sprites[i].name, "sprite%d.bmp", i);
  }
  t.emitterCount = kTrackEmitters;
  for (int i = 0; i < kTrackEmitters; ++i) {
    TrackEmitter& e = t.emitters[i];
    std::snprintf(e.name, sizeof e.name, "smoke%d.bmp", i);
    // A lifetime and count whose share per particle, the interval, is one
    // the reader keeps (a millisecond or more).
    e.count = 10 + i;
    e.values[6] = 2.0f + static_cast<float>(i);
    e.values[7] = e.values[6] / static_cast<float>(e.count);
  }
  return info;
}

TEST(TrackDescriptionText, AFullRecordReadsBackFieldForField) {
  TempFolder folder;
  const std::unique_ptr<TrackInfo> written = FullRecord();
  tools::FileFields fields;
  const std::string text = tools::TrackDescriptionText(*written, &fields);
  const std::string path = folder.path() + "/full.track";
  std::ofstream(path, std::ios::binary) << text;
  auto read = std::make_unique<TrackInfo>();
  ReadTrackInfo(path.c_str(), read.get());
  const std::vector<uint8_t> a = Stored(*written), b = Stored(*read);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "first difference at byte " << i << " of the record";

  // Each number noted is one the text holds where noted, whole.
  ASSERT_FALSE(fields.list.empty());
  for (const tools::FileField& f : fields.list) {
    ASSERT_TRUE(f.text);
    ASSERT_LE(f.offset + f.size, text.size());
    const std::string number = text.substr(f.offset, f.size);
    char* end = nullptr;
    std::strtod(number.c_str(), &end);
    EXPECT_EQ(end, number.c_str() + number.size()) << number;
    EXPECT_TRUE(f.offset == 0 || text[f.offset - 1] == ' ' || text[f.offset - 1] == '\n') << number;
    const char after = text[f.offset + f.size];
    EXPECT_TRUE(after == ' ' || after == '\r') << number;
  }
}

TEST(TrackDescriptionText, LeavesOutWhatTheFileCannotSay) {
  auto info = std::make_unique<TrackInfo>();
  info->pickupCount = 2;
  info->pickups[0].type = 10;  // no header names it
  info->pickups[1].type = 4;
  info->lightCount = 1;        // of no type
  info->treatmentCount = 1;    // of flags no header gives
  info->treatments[0].renderFlags = 3;
  info->spriteCount = 1000;    // more than the room: the room is written
  const std::string text = tools::TrackDescriptionText(*info);
  EXPECT_EQ(text.find("#pu_homer"), std::string::npos);
  EXPECT_NE(text.find("#pu_torpedo\r\n"), std::string::npos);
  EXPECT_EQ(text.find("#light"), std::string::npos);
  EXPECT_EQ(text.find("#texture_"), std::string::npos);
  size_t sprites = 0;
  for (size_t at = text.find("#sprite\r\n"); at != std::string::npos; at = text.find("#sprite\r\n", at + 1)) ++sprites;
  EXPECT_EQ(sprites, size_t(kTrackSprites));
}

}  // namespace
