// The game's audio front over the sound library.
#include "sound/audio_front.h"

#include <cmath>
#include <cstdio>

#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "input/input_devices.h"
#include "platform/paths.h"

// Turns the player's sound settings and a sound category into a library volume and hands play
// requests on to CHORUS. SetEffectVolumes condenses the settings into gEffectVolumes, and the
// effect play calls add the master entry and one category entry from that table. Music bypasses
// the table and works out its own volume from the database. gAudioPaused holds back PlayEffect,
// the 3D plays and PlayVoice, while PlayEffectAlways and the music ignore it. InitAudioDefaults
// has to run before the first effect: until then the table is all zeros, which means full volume,
// and the 3D records are not filled in.
uint8_t gReducedSound = 0;
uint8_t gAudioPaused = 0;
int32_t gEffectVolumes[10] = {};
CHORUS_PARAMS3D gSound3DCarEngine;
CHORUS_PARAMS3D gSound3DAiEngine;
CHORUS_PARAMS3D gSound3DEffect;
CHORUS_PARAMS3D gSound3DExplosion;

namespace {

constexpr int32_t kSilent = -10000;
constexpr int32_t kTopPriority = 0x7fffffff;

// Zero means no music stream is held; gMusicTrack has a meaning only while this is non-zero.
uint32_t gMusicHandle = 0;
int32_t gMusicTrack = 0;

// The game database's sound settings, 0..20 except the channel count.
struct DbSoundSettings {
  int32_t master;
  int32_t effects;
  int32_t music;
  int32_t menu;
  int32_t channels;
  bool musicInGame;
};

// Reads the database on every call and keeps no copy, so a changed setting counts from the next
// call on.
DbSoundSettings ReadDbSound() {
  return DbSoundSettings{static_cast<int32_t>(gGameDb.GetMasterVolume()),
                         static_cast<int32_t>(gGameDb.GetEffectsVolume()),
                         static_cast<int32_t>(gGameDb.GetMusicVolume()),
                         static_cast<int32_t>(gGameDb.GetMenuVolume()),
                         static_cast<int32_t>(gGameDb.GetSoundChannels()),
                         gGameDb.IsMusicInGame()};
}

int32_t NotBelowSilent(int32_t volume) { return volume < kSilent ? kSilent : volume; }

// Both table entries are logarithmic, so adding them multiplies the loudness factors: -2500 and
// -2500 give -5000. A silent entry plus anything negative would pass the floor, so the sum is held
// at -10000. A category outside 0..8 is treated as SOUND_CAT_EFFECTS, which keeps the index inside
// the ten elements.
int32_t CategoryVolume(int32_t category) {
  if (category < 0 || category > 8) category = SOUND_CAT_EFFECTS;
  return NotBelowSilent(gEffectVolumes[category + 1] + gEffectVolumes[0]);
}

// A linear level 0..1 as a volume: silent at 0, else trunc((v - 1) 50 100),
// every step in single precision.
int32_t LevelToVolume(float v) {
  if (v == 0.0f) return kSilent;
  float t = v - 1.0f;
  t = t * 50.0f;
  t = t * 100.0f;
  return static_cast<int32_t>(t);
}

// Multiplies the linear levels before converting, unlike CategoryVolume, which adds converted
// ones. With master and music both at 10 the product is 0.25 and the result -3750, where the table
// method would give -5000.
int32_t MusicVolume() {
  DbSoundSettings db = ReadDbSound();
  float master = static_cast<float>(db.master) / 20.0f;
  float music = static_cast<float>(db.music) / 20.0f;
  return LevelToVolume(master * music);
}

}  // namespace

// Setting 20 with divisor 20 gives 0, setting 10 gives -2500, and setting 20 with divisor 40 also
// gives -2500. Setting 0 jumps straight to -10000.
int32_t SettingToVolume(int32_t setting, int32_t divisor) {
  return LevelToVolume(static_cast<float>(setting) / static_cast<float>(divisor));
}

void SetEffectVolumes(int32_t halfScale) {
  DbSoundSettings db = ReadDbSound();
  // Doubling the divisor halves the linear level. Master, music and menu keep 20, so half scale
  // touches only the categories that use this value.
  const int32_t half = halfScale ? 40 : 20;
  gEffectVolumes[0] = SettingToVolume(db.master, 20);
  gEffectVolumes[1 + SOUND_CAT_EFFECTS] = SettingToVolume(db.effects, half);
  gEffectVolumes[1 + SOUND_CAT_MUSIC] = SettingToVolume(db.music, 20);
  gEffectVolumes[1 + SOUND_CAT_EFFECTS2] = SettingToVolume(db.effects, half);
  gEffectVolumes[1 + SOUND_CAT_MENU] = SettingToVolume(db.menu, 20);
  gEffectVolumes[1 + SOUND_CAT_FULL] = 0;
  gEffectVolumes[1 + SOUND_CAT_EXPLOSIONS] = SettingToVolume(gExplosionsVolume, half);
  gEffectVolumes[1 + SOUND_CAT_ENGINES] = SettingToVolume(gEngineVolume, half);
  gEffectVolumes[1 + SOUND_CAT_SHOOTINGS] = SettingToVolume(gShootingsVolume, half);
  gEffectVolumes[1 + SOUND_CAT_SILENT] = kSilent;
}

bool IsSoundOn() {
  DbSoundSettings db = ReadDbSound();
  return db.master != 0 && db.channels != 0;
}

bool IsFullRateSound() { return gReducedSound == 0; }

// Force feedback is set before the sound check, so it follows its own setting even with the sound
// off. The managed count and rate are only stored by the library and reach its live fields at the
// next CHORUS_Init, whereas the enable flag counts at once for CHORUS_Play.
void ApplySoundSettings() {
  InputEnableForceFeedback(gGameDb.IsForceFeedbackOn());
  if (!IsSoundOn()) {
    CHORUS_SetEnabled(0);
    return;
  }
  DbSoundSettings db = ReadDbSound();
  CHORUS_SetEnabled(1);
  CHORUS_SetCdEnabled(db.musicInGame ? 1 : 0);
  CHORUS_Set3DListenerEnabled(0);
  CHORUS_SetManagedCount(gReducedSound ? 6 : db.channels);
  CHORUS_SetRateIndex(gReducedSound ? 0 : 1);
}

int32_t InitAudioDefaults() {
  gAudioPaused = 0;
  CHORUS_SetVoiceCount(64);
  CHORUS_SetDopplerLimit(10.0f);
  ApplySoundSettings();
  // The records are copies, so a later CHORUS_Init, which resets gChorusDefaultParams3D, leaves
  // them alone. The car record gets its distances first because the other three are copied from it
  // and then change only what differs; the AI engine keeps the minimum of 50.
  gSound3DCarEngine = gChorusDefaultParams3D;
  gSound3DCarEngine.minDistance = 50.0f;
  gSound3DCarEngine.maxDistance = 500.0f;
  gSound3DAiEngine = gSound3DCarEngine;
  gSound3DEffect = gSound3DCarEngine;
  gSound3DExplosion = gSound3DCarEngine;
  gSound3DAiEngine.maxDistance = 300.0f;
  gSound3DEffect.minDistance = 100.0f;
  gSound3DEffect.maxDistance = 400.0f;
  gSound3DExplosion.minDistance = 150.0f;
  gSound3DExplosion.maxDistance = 600.0f;
  SetEffectVolumes(0);
  return 1;
}

int32_t PlayEffect(uint32_t* handleOut, int32_t soundId, int32_t loop, int32_t priority,
                   int32_t category, int32_t pan, Process* owner) {
  if (gAudioPaused) {
    // Zeroing the handle keeps the caller from holding on to an earlier voice; the library finds
    // no voice for handle 0.
    if (handleOut) *handleOut = 0;
    return 0;
  }
  return CHORUS_Play2D(handleOut, soundId, loop, priority, CategoryVolume(category), pan, owner,
                       SOUND_GROUP_EFFECTS);
}

int32_t PlayEffectAlways(uint32_t* handleOut, int32_t soundId, int32_t loop, int32_t priority,
                         int32_t category, int32_t pan, Process* owner) {
  return CHORUS_Play2D(handleOut, soundId, loop, priority, CategoryVolume(category), pan, owner,
                       SOUND_GROUP_FRONTEND);
}

// The library keeps the params pointer in the voice and writes the volume into the record, so the
// record must outlive the voice.
int32_t PlayEffect3D(uint32_t* handleOut, int32_t soundId, int32_t loop, int32_t priority,
                     int32_t category, Mob* source, CHORUS_PARAMS3D* params, Process* owner) {
  if (gAudioPaused) {
    if (handleOut) *handleOut = 0;
    return 0;
  }
  return CHORUS_Play3D(handleOut, soundId, loop, priority, CategoryVolume(category), source,
                       params, owner, SOUND_GROUP_EFFECTS);
}

// The position is copied when the voice starts, so the caller's array need not outlive the call;
// params must, as in PlayEffect3D.
int32_t PlayEffect3DAt(uint32_t* handleOut, int32_t soundId, int32_t loop, int32_t priority,
                       int32_t category, const float position[3], CHORUS_PARAMS3D* params,
                       Process* owner) {
  if (gAudioPaused) {
    if (handleOut) *handleOut = 0;
    return 0;
  }
  return CHORUS_Play3DAt(handleOut, soundId, loop, priority, CategoryVolume(category), position,
                         params, owner, SOUND_GROUP_EFFECTS);
}

void SetEffectVolume(uint32_t handle, int32_t offset, int32_t category) {
  CHORUS_SetBaseVolume(handle, NotBelowSilent(CategoryVolume(category) + offset));
}

int32_t GetFmvVolume() { return CategoryVolume(SOUND_CAT_MENU); }

void PlayVoice(const char* name) {
  if (gAudioPaused || !name) return;
  char path[260];
  std::snprintf(path, sizeof path, "Data\\Sounds\\%s", name);
  CHORUS_StreamFile(nullptr, path, 0, kTopPriority, CategoryVolume(SOUND_CAT_EXPLOSIONS), 0,
                    nullptr, 0);
}

void PlayMusicTrack(int32_t n) {
  if (gMusicHandle) {
    // The same track plays on without a restart. Another track is stopped first, and both
    // variables are cleared before the music setting is checked, so with music off the state reads
    // as nothing playing.
    if (gMusicTrack == n) return;
    CHORUS_Stop(&gMusicHandle);
  }
  gMusicHandle = 0;
  gMusicTrack = 0;
  if (!ReadDbSound().musicInGame) return;
  // The music drive Z: first, when it holds the track; else the data folder.
  char path[260];
  std::snprintf(path, sizeof path, gReducedSound ? "Z:\\wav11\\track%d.wav" : "Z:\\wav\\track%d.wav", n);
  // Opened only to learn whether the file exists; the library opens the path itself.
  if (FILE* probe = platform::PathOpen(path, "rb")) {
    std::fclose(probe);
  } else {
    std::snprintf(path, sizeof path,
                  gReducedSound ? "Data\\wav11\\track%d.wav" : "Data\\wav\\track%d.wav", n);
  }
  // The track number is recorded only when the stream started, so a failed start is not remembered
  // as playing.
  if (CHORUS_StreamFile(&gMusicHandle, path, 1, kTopPriority, MusicVolume(), 0, nullptr, 0))
    gMusicTrack = n;
}

void UpdateMusicVolume() {
  if (gMusicHandle) CHORUS_SetVolume(gMusicHandle, MusicVolume());
}

void StopMusic() {
  if (gMusicHandle) CHORUS_Stop(&gMusicHandle);
  gMusicHandle = 0;
  gMusicTrack = 0;
}

// Pauses do not nest: a second call does nothing, and one ResumeAudio ends the pause.
void PauseAudio() {
  if (gAudioPaused) return;
  CHORUS_SuspendGroup(SOUND_GROUP_EFFECTS);
  gAudioPaused = 1;
}

void ResumeAudio() {
  if (!gAudioPaused) return;
  CHORUS_ResumeGroup(SOUND_GROUP_EFFECTS);
  gAudioPaused = 0;
}

int32_t LevelToAttenuation(float level) {
  // Written as a negated comparison so that NaN is caught along with zero and negative levels
  // before the logarithm. Level 0.1 gives -1000, level 0.5 gives -301.
  if (!(level >= 1e-10f)) return kSilent;
  float db = 1000.0f * std::log10(level);
  if (db <= -10000.0f) return kSilent;
  if (db >= 0.0f) return 0;
  return static_cast<int32_t>(db);
}

// With start 10, peak 20 and end 40, x = 15 and x = 30 both give t = 0.5 and the result 0.5, while
// x = 35 gives t = 0.25 and about 0.156. When start equals peak the rising branch is never
// reached, so it cannot divide by zero.
float SmoothStepWindow(float x, float start, float peak, float end) {
  if (x < start || x > end) return 0.0f;
  float t;
  if (x < peak) {
    t = (x - start) / (peak - start);
  } else if (end > peak) {
    t = 1.0f - (x - peak) / (end - peak);
  } else {
    // Reached when end is not beyond peak; it holds the value at 1 instead of dividing by zero.
    t = 1.0f;
  }
  return (3.0f - 2.0f * t) * t * t;
}
