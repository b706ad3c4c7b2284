// The description of one track (a circuit in one of its lengths), read from
// its ".track" file when the game database is built from its defaults and
// kept inside the database file afterwards: start/finish, grid, sky and fog,
// the computer cars' speed factor, the video stream, checkpoints, pick-up
// places, lights, local fogs, trackside cameras, texture treatments, sprites
// and particle emitters.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kTrackGridPositions = 20;
constexpr int kTrackCheckpoints = 16;
constexpr int kTrackPickups = 256;
constexpr int kTrackLights = 100;
constexpr int kTrackLocalFogs = 32;
constexpr int kTrackCameras = 64;
constexpr int kTrackTextureAnims = 10;
constexpr int kTrackTextureTreatments = 10;
constexpr int kTrackSprites = 50;
constexpr int kTrackEmitters = 10;
constexpr int kTrackFileNameChars = 260;

struct TrackCheckpoint {
  float values[4] = {};
};

struct TrackPickup {
  float position[3] = {};
  float value = 0;
  uint32_t type = 0;  // 1 mystery .. 11 nitro
};

struct TrackLight {
  float colour[4] = {};
  float direction[3] = {};
  float range = 0;
  uint32_t type = 0;  // 1 ambient, 2 directional, 3 ranged
};

struct TrackLocalFog {
  float values[11] = {};
};

// Position x, y, z; a kind used as an integer; zoom; target x, y, z; a last value.
struct TrackCamera {
  float values[9] = {};
};

struct TrackTextureAnim {
  char name[kTrackFileNameChars] = {};
  float values[3] = {};
};

struct TrackTextureTreatment {
  char name[kTrackFileNameChars] = {};
  uint32_t renderFlags = 0;
  uint32_t addressingFlags = 0;
};

struct TrackSprite {
  uint32_t shape = 0;  // 0 ball, 1 spinning, 2 cylinder, 3 plane, 4 ellipse
  float groups[12] = {};
  uint32_t unread52 = 0;
  int32_t intValue = 0;
  float value60 = 0;
  float value64 = 0;
  float tail[5] = {};  // the floats at 68..84
  char name[kTrackFileNameChars] = {};
};

// The float at byte 32 of an emitter record, its interval.
constexpr int kTrackEmitterInterval = (32 - 4) / 4;

struct TrackEmitter {
  int32_t count = 0;
  float values[21] = {};  // the floats at 4..84
  int32_t intValue = 0;
  char name[kTrackFileNameChars] = {};
};

struct TrackInfo {
  float startFinish[3] = {};
  float grid[kTrackGridPositions][3] = {};
  float skyColour[4] = {};
  float sky2Colour[4] = {};
  float fogColour[4] = {};
  uint8_t fogOn = 0;
  float aiSpeed = 0;
  char fmvName[16] = {};  // not terminated when 16 characters long
  TrackCheckpoint checkpoints[kTrackCheckpoints];
  uint32_t checkpointCount = 0;
  TrackPickup pickups[kTrackPickups];
  uint32_t pickupCount = 0;
  TrackLight lights[kTrackLights];
  uint32_t lightCount = 0;
  TrackLocalFog localFogs[kTrackLocalFogs];
  uint32_t localFogCount = 0;
  TrackCamera cameras[kTrackCameras];
  uint32_t cameraCount = 0;
  TrackTextureAnim textureAnims[kTrackTextureAnims];
  uint32_t textureAnimCount = 0;
  TrackTextureTreatment treatments[kTrackTextureTreatments];
  uint32_t treatmentCount = 0;
  TrackSprite sprites[kTrackSprites];
  uint32_t spriteCount = 0;
  TrackEmitter emitters[kTrackEmitters];
  uint32_t emitterCount = 0;
  int32_t cdTrack = 0;
  int32_t lapTime = 0;
  int32_t lapTimePercent = 0;
};

constexpr size_t kTrackInfoBytes = 39380;

// Reads a track description file into the record. The lap time and lap time
// percentage set before the call survive a file that does not set them; a
// missing file leaves the record zeroed apart from them.
// Always false (callers ignore the result). Every list keeps to its room in
// the record, and the video name is always terminated (at most 15
// characters).
bool ReadTrackInfo(const char* path, TrackInfo* out);
// The values of a description that set a speed, a rate or a count, held to
// what the race takes wherever a description is loaded (its file, the game
// database, an attract copy, a host's area); each value held is logged with
// the description's name. Returns how many were held.
// - ai_speed, the computer cars' speed factor: 0 .. kMostTrackAiSpeed;
// - every count: 0 .. its list's room;
// - an animated texture's u and v steps: -1 .. 1 (one repeat of the texture
//   a tick);
// - an emitter's interval (its lifetime over its count): at least
//   kLeastTrackEmitterInterval, a thousand particles a second.
constexpr float kMostTrackAiSpeed = 2.0f;
constexpr float kLeastTrackEmitterInterval = 0.001f;
int HoldTrackInfoInRange(TrackInfo* info, const char* name);
// The readers of a sprite line and an emitter line of the file.
void ParseSpriteLine(TrackSprite* sprite, const char* line);
void ParseEmitterLine(TrackEmitter* emitter, const char* line);
