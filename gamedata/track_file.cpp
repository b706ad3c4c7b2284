// The track description file (".track"): sections opened by "#word" headers,
// each followed by data lines of numbers, a name, or one line read by the
// section's own reader. Every list has a fixed room in TrackInfo; a line for
// a full list is dropped (with a line on the debugger output) and no line
// writes more numbers than its record holds.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <strings.h>

#include "fs/file_api.h"
#include "gamedata/track_info.h"
#include "platform/debug_output.h"

namespace {

constexpr int kLineBytes = 256;       // lines of up to 255 characters
constexpr int kNextLineBytes = 262;   // the name lines: up to 260 characters

enum class Section {
  kNone,
  kGridPositions,
  kLapTimePercent,
  kLapTime,
  kCdTrack,
  kFmvName,
  kStartFinish,
  kAiSpeed,
  kCheckpoint,
  kPickup,
  kSkyColour,
  kSky2Colour,
  kFogColour,
  kLight,
  kLocalFog,
  kCamera,
  kTextureAnim,
  kTreatment,
  kSprite,
  kEmitter,
};

// The headers in the order they are tried; each matches on all but its last
// character, so "#laptime_percent" must be tried before "#laptime".
struct Header {
  const char* word;
  Section section;
  uint32_t value;  // pick-up type, light type, or treatment index
};

constexpr Header kHeaders[] = {
    {"gridpositions", Section::kGridPositions, 0},
    {"laptime_percent", Section::kLapTimePercent, 0},
    {"laptime", Section::kLapTime, 0},
    {"cd_track", Section::kCdTrack, 0},
    {"fmv_name", Section::kFmvName, 0},
    {"startfinish", Section::kStartFinish, 0},
    {"ai_speed", Section::kAiSpeed, 0},
    {"checkpoint", Section::kCheckpoint, 0},
    {"pu_homer", Section::kPickup, 2},
    {"pu_heatseeker", Section::kPickup, 3},
    {"pu_torpedo", Section::kPickup, 4},
    {"pu_antishield", Section::kPickup, 5},
    {"pu_mystery", Section::kPickup, 1},
    {"pu_shield", Section::kPickup, 6},
    {"pu_stealth", Section::kPickup, 7},
    {"pu_nitro", Section::kPickup, 11},
    {"pu_cluster", Section::kPickup, 8},
    {"pu_health", Section::kPickup, 9},
    {"skycolour", Section::kSkyColour, 0},
    {"sky2colour", Section::kSky2Colour, 0},
    {"fogcolour", Section::kFogColour, 0},
    {"lightDirectional", Section::kLight, 2},
    {"lightAmbient", Section::kLight, 1},
    {"lightRanged", Section::kLight, 3},
    {"localFog", Section::kLocalFog, 0},
    {"camera", Section::kCamera, 0},
    {"texture_anim", Section::kTextureAnim, 0},
    {"texture_alpha", Section::kTreatment, 0},
    {"texture_copy", Section::kTreatment, 1},
    {"texture_2sided", Section::kTreatment, 2},
    {"texture_Uclamp", Section::kTreatment, 3},
    {"texture_Vclamp", Section::kTreatment, 4},
    {"texture_additive", Section::kTreatment, 5},
    {"sprite", Section::kSprite, 0},
    {"emitter", Section::kEmitter, 0},
};

// Render and addressing flags of the texture treatments, by treatment index.
constexpr uint32_t kTreatmentFlags[6][2] = {{17, 0}, {0, 32}, {2, 0}, {0, 256}, {0, 512}, {129, 0}};

const char* const kSpriteShapes[] = {"BALL", "SPINNING", "CYLINDER", "PLANE", "ELLIPSE"};

// A keyword matches on its first (length - 1) characters, any case.
bool MatchesKeyword(const char* word, const char* keyword) {
  return strncasecmp(word, keyword, std::strlen(keyword) - 1) == 0;
}

// Splits a data line at blanks, commas and tabs and reads up to max numbers
// as decimal floats; returns how many were read.
int ReadNumbers(const char* line, float* out, int max) {
  int n = 0;
  const char* p = line;
  while (*p && n < max) {
    while (*p == ' ' || *p == ',' || *p == '\t' || *p == '\r') ++p;
    if (!*p) break;
    const char* end = p;
    while (*end && *end != ' ' && *end != ',' && *end != '\t' && *end != '\r') ++end;
    char token[kLineBytes];
    size_t length = static_cast<size_t>(end - p);
    std::memcpy(token, p, length);
    token[length] = 0;
    // The numbers place the cars, the lights and the cameras: one that is
    // not finite ("inf", or too many digits) reads as 0.
    const float value = std::strtof(token, nullptr);
    if (!std::isfinite(value))
      platform::DebugPrintf("Track description number %.40s is not finite; it reads as 0\n", token);
    out[n++] = std::isfinite(value) ? value : 0.0f;
    p = end;
  }
  return n;
}

// Copies text into a name field of size bytes, always terminated.
void CopyName(char* field, size_t size, const char* text) {
  std::memset(field, 0, size);
  std::memcpy(field, text, strnlen(text, size - 1));
}

// The section's list is full: its line is dropped.
bool Full(uint32_t count, int capacity, const char* what, const char* path) {
  if (count < static_cast<uint32_t>(capacity)) return false;
  platform::DebugPrintf("%s: more than %d %s; the rest are not used\n", path, capacity, what);
  return true;
}

// The state of the reader between lines.
struct TrackReader {
  TrackInfo* out;
  const char* path;
  Section section = Section::kNone;
  uint32_t headerValue = 0;
  uint32_t gridCount = 0;
  bool sky2Given = false;

  void OnHeader(const char* word, Stream* stream);
  void OnData(const char* line);
  void Finish();
};

// Reads the line after a header of the sections that take exactly one line;
// false at the end of the file.
bool NextLine(Stream* stream, char* line) {
  if (!FileGets(line, kNextLineBytes, stream)) return false;
  size_t length = std::strlen(line);
  if (length > 0) line[length - 1] = 0;
  return true;
}

void TrackReader::OnHeader(const char* word, Stream* stream) {
  const Header* header = nullptr;
  for (const Header& h : kHeaders)
    if (MatchesKeyword(word, h.word)) {
      header = &h;
      break;
    }
  if (!header) return;  // the previous section stays in force
  section = header->section;
  headerValue = header->value;
  char line[kNextLineBytes];
  switch (section) {
    case Section::kFogColour:
      out->fogOn = 1;
      break;
    case Section::kSky2Colour:
      sky2Given = true;
      break;
    case Section::kPickup:
      if (out->pickupCount < kTrackPickups) out->pickups[out->pickupCount].type = headerValue;
      break;
    case Section::kLight:
      if (out->lightCount < kTrackLights) out->lights[out->lightCount].type = headerValue;
      break;
    case Section::kTextureAnim:
      if (!NextLine(stream, line) || Full(out->textureAnimCount, kTrackTextureAnims, "animated textures", path))
        break;
      {
        TrackTextureAnim& a = out->textureAnims[out->textureAnimCount++];
        std::sscanf(line, "%259s %f %f %f", a.name, &a.values[0], &a.values[1], &a.values[2]);
      }
      break;
    case Section::kTreatment:
      if (!NextLine(stream, line) || Full(out->treatmentCount, kTrackTextureTreatments, "texture treatments", path))
        break;
      {
        TrackTextureTreatment& t = out->treatments[out->treatmentCount++];
        CopyName(t.name, sizeof t.name, line);
        t.renderFlags = kTreatmentFlags[headerValue][0];
        t.addressingFlags = kTreatmentFlags[headerValue][1];
      }
      break;
    case Section::kSprite:
      if (!NextLine(stream, line) || Full(out->spriteCount, kTrackSprites, "sprites", path)) break;
      ParseSpriteLine(&out->sprites[out->spriteCount++], line);
      break;
    case Section::kEmitter:
      if (!NextLine(stream, line) || Full(out->emitterCount, kTrackEmitters, "emitters", path)) break;
      ParseEmitterLine(&out->emitters[out->emitterCount++], line);
      break;
    default:
      break;
  }
}

void TrackReader::OnData(const char* line) {
  float numbers[11];
  // The numbers of the line go one after another into the record's fields;
  // fields the line has no number for keep their values.
  auto store = [&](std::initializer_list<float*> fields) {
    int n = ReadNumbers(line, numbers, static_cast<int>(fields.size()));
    int i = 0;
    for (float* field : fields)
      if (i < n) *field = numbers[i++];
  };
  auto storeArray = [&](float* values, int count) {
    int n = ReadNumbers(line, numbers, count);
    for (int i = 0; i < n; ++i) values[i] = numbers[i];
  };
  switch (section) {
    case Section::kStartFinish:
      storeArray(out->startFinish, 3);
      break;
    case Section::kAiSpeed:
      storeArray(&out->aiSpeed, 1);
      break;
    case Section::kSkyColour:
      storeArray(out->skyColour, 4);
      break;
    case Section::kSky2Colour:
      storeArray(out->sky2Colour, 4);
      break;
    case Section::kFogColour:
      storeArray(out->fogColour, 4);
      break;
    case Section::kGridPositions:
      if (Full(gridCount, kTrackGridPositions, "grid positions", path)) break;
      storeArray(out->grid[gridCount++], 3);
      break;
    case Section::kCheckpoint:
      // Each line fills one checkpoint record of its own.
      if (Full(out->checkpointCount, kTrackCheckpoints, "checkpoints", path)) break;
      storeArray(out->checkpoints[out->checkpointCount++].values, 4);
      break;
    case Section::kPickup: {
      if (Full(out->pickupCount, kTrackPickups, "pick-ups", path)) break;
      TrackPickup& p = out->pickups[out->pickupCount++];
      store({&p.position[0], &p.position[1], &p.position[2], &p.value});
      break;
    }
    case Section::kLight: {
      if (Full(out->lightCount, kTrackLights, "lights", path)) break;
      TrackLight& l = out->lights[out->lightCount++];
      store({&l.colour[0], &l.colour[1], &l.colour[2], &l.colour[3], &l.direction[0], &l.direction[1],
             &l.direction[2], &l.range});
      break;
    }
    case Section::kLocalFog:
      if (Full(out->localFogCount, kTrackLocalFogs, "local fogs", path)) break;
      storeArray(out->localFogs[out->localFogCount++].values, 11);
      break;
    case Section::kCamera:
      if (Full(out->cameraCount, kTrackCameras, "cameras", path)) break;
      storeArray(out->cameras[out->cameraCount++].values, 9);
      break;
    case Section::kCdTrack:
    case Section::kLapTime:
    case Section::kLapTimePercent: {
      int32_t* target = section == Section::kCdTrack ? &out->cdTrack
                        : section == Section::kLapTime ? &out->lapTime
                                                       : &out->lapTimePercent;
      if (ReadNumbers(line, numbers, 1) == 1) *target = static_cast<int32_t>(std::strtol(line, nullptr, 10));
      break;
    }
    case Section::kFmvName:
      // The name field has 16 bytes: at most 15 characters and the end.
      CopyName(out->fmvName, sizeof out->fmvName, line);
      break;
    default:
      break;  // the one-line sections ignore data lines until the next header
  }
}

void TrackReader::Finish() {
  if (out->pickupCount > 0 && out->pickups[0].type != 0)
    for (uint32_t i = 1; i < out->pickupCount; ++i)
      if (out->pickups[i].type == 0) out->pickups[i].type = out->pickups[i - 1].type;
  if (out->lightCount > 0 && out->lights[0].type != 0)
    for (uint32_t i = 1; i < out->lightCount; ++i)
      if (out->lights[i].type == 0) out->lights[i].type = out->lights[i - 1].type;
  if (!sky2Given) std::memcpy(out->sky2Colour, out->skyColour, sizeof out->skyColour);
}

// A value held to low..high (a float that is no number to low), logged.
int HoldFloat(float* v, float low, float high, const char* field, const char* name) {
  if (*v >= low && *v <= high) return 0;
  const float held = *v > high ? high : low;
  platform::DebugPrintf("Track %.63s: %s %g is held to %g\n", name, field, static_cast<double>(*v),
                        static_cast<double>(held));
  *v = held;
  return 1;
}

int HoldCount(uint32_t* count, int room, const char* field, const char* name) {
  if (*count <= static_cast<uint32_t>(room)) return 0;
  platform::DebugPrintf("Track %.63s: %u %s are held to %d\n", name, *count, field, room);
  *count = static_cast<uint32_t>(room);
  return 1;
}

bool IsDataStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

}  // namespace

void ParseSpriteLine(TrackSprite* sprite, const char* line) {
  char shape[kNextLineBytes] = {};
  float* g = sprite->groups;
  float* t = sprite->tail;
  std::sscanf(line, "%261s %259s %f%f%f %f%f%f %f%f%f %f%f%f %f%f %i %f%f%f%f%f", shape, sprite->name, &g[0], &g[1],
              &g[2], &g[3], &g[4], &g[5], &g[6], &g[7], &g[8], &g[9], &g[10], &g[11], &sprite->value60,
              &sprite->value64, &sprite->intValue, &t[0], &t[1], &t[2], &t[3], &t[4]);
  for (uint32_t i = 0; i < sizeof kSpriteShapes / sizeof *kSpriteShapes; ++i)
    if (MatchesKeyword(shape, kSpriteShapes[i])) {
      sprite->shape = i;
      break;
    }
}

void ParseEmitterLine(TrackEmitter* emitter, const char* line) {
  // values[k] is the float at byte 4 + 4k of the record.
  float* v = emitter->values;
  auto at = [v](int offset) { return &v[(offset - 4) / 4]; };
  std::sscanf(line, "%259s %i %f  %f%f%f %f%f%f %f%f %f%f%f %f%f%f %f%f%f %f%f %i", emitter->name, &emitter->count,
              at(28), at(4), at(8), at(12), at(16), at(20), at(24), at(36), at(40), at(44), at(48), at(52), at(56),
              at(60), at(64), at(72), at(76), at(80), at(68), at(84), &emitter->intValue);
  // The share of each particle; a count of 0 gives an infinite share.
  float total = *at(28);
  if (emitter->count != 0)
    *at(32) = total / static_cast<float>(emitter->count);
  else
    *at(32) = total == 0 ? std::numeric_limits<float>::quiet_NaN()
                         : std::copysign(std::numeric_limits<float>::infinity(), total);
}

int HoldTrackInfoInRange(TrackInfo* info, const char* name) {
  int held = HoldFloat(&info->aiSpeed, 0.0f, kMostTrackAiSpeed, "ai_speed", name);
  held += HoldCount(&info->checkpointCount, kTrackCheckpoints, "checkpoints", name);
  held += HoldCount(&info->pickupCount, kTrackPickups, "pick-ups", name);
  held += HoldCount(&info->lightCount, kTrackLights, "lights", name);
  held += HoldCount(&info->localFogCount, kTrackLocalFogs, "local fogs", name);
  held += HoldCount(&info->cameraCount, kTrackCameras, "cameras", name);
  held += HoldCount(&info->textureAnimCount, kTrackTextureAnims, "animated textures", name);
  held += HoldCount(&info->treatmentCount, kTrackTextureTreatments, "texture treatments", name);
  held += HoldCount(&info->spriteCount, kTrackSprites, "sprites", name);
  held += HoldCount(&info->emitterCount, kTrackEmitters, "emitters", name);
  for (uint32_t r = 0; r < info->textureAnimCount; ++r) {
    held += HoldFloat(&info->textureAnims[r].values[0], -1.0f, 1.0f, "animated texture u step", name);
    held += HoldFloat(&info->textureAnims[r].values[1], -1.0f, 1.0f, "animated texture v step", name);
  }
  for (uint32_t r = 0; r < info->emitterCount; ++r)
    held += HoldFloat(&info->emitters[r].values[kTrackEmitterInterval], kLeastTrackEmitterInterval,
                      std::numeric_limits<float>::infinity(), "emitter interval", name);
  return held;
}

bool ReadTrackInfo(const char* path, TrackInfo* out) {
  int32_t lapTime = out->lapTime;
  int32_t lapTimePercent = out->lapTimePercent;
  *out = TrackInfo{};
  out->lapTime = lapTime;
  out->lapTimePercent = lapTimePercent;
  Stream* stream = FileOpen(path);
  if (!stream) return false;
  TrackReader reader{out, path};
  char line[kLineBytes];
  while (FileGets(line, kLineBytes, stream)) {
    size_t length = std::strlen(line);
    if (length > 0) line[--length] = 0;
    if (length == 0 || line[0] == '!' || std::isspace(static_cast<unsigned char>(line[0]))) continue;
    if (line[0] == '#') {
      reader.OnHeader(line + 1, stream);
      continue;
    }
    if (!IsDataStart(line[0])) continue;
    reader.OnData(line);
  }
  reader.Finish();
  FileClose(stream);
  HoldTrackInfoInRange(out, path);
  return false;
}
