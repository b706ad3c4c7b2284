// The game's audio front: the thin layer through which the game plays sound.
// It turns the volume settings into library volumes per sound category,
// pushes the sound settings into the library before every scene, wraps the
// library's play calls so that callers name a category instead of a volume,
// keeps the four 3D parameter records, plays the race music and the spoken
// voices, and pauses the effects with the game. Window thread only.
#pragma once

#include <cstdint>

#include "sound/chorus.h"

// Set by the /W switch: the 11 kHz bank, rate index 0, six managed voices
// and the "wav11" music folders.
extern uint8_t gReducedSound;
// Set by PauseAudio, cleared by ResumeAudio.
extern uint8_t gAudioPaused;

// Sound groups of the played effects.
constexpr int32_t SOUND_GROUP_FRONTEND = 4;
constexpr int32_t SOUND_GROUP_EFFECTS = 3;

// Sound categories: each names the setting that controls a sound's volume.
enum SoundCategory : int32_t {
  SOUND_CAT_EFFECTS = 0,
  SOUND_CAT_MUSIC = 1,
  SOUND_CAT_EFFECTS2 = 2,
  SOUND_CAT_MENU = 3,  // front-end sounds, the coin sound, video sound
  SOUND_CAT_FULL = 4,
  SOUND_CAT_EXPLOSIONS = 5,  // spoken voices too
  SOUND_CAT_ENGINES = 6,
  SOUND_CAT_SHOOTINGS = 7,
  SOUND_CAT_SILENT = 8,  // voices whose volume the caller sets afterwards
};

// Element 0 the master volume, elements 1..9 the volumes of categories 0..8,
// in hundredths of a decibel.
extern int32_t gEffectVolumes[10];

// The game's four 3D records.
extern CHORUS_PARAMS3D gSound3DCarEngine;  // 50..500
extern CHORUS_PARAMS3D gSound3DAiEngine;   // 50..300
extern CHORUS_PARAMS3D gSound3DEffect;     // 100..400: guns, missiles, pick-ups
extern CHORUS_PARAMS3D gSound3DExplosion;  // 150..600: car explosions

// Start-up (main window creation and GameMain): clears the pause, sets 64
// voice records and the doppler limit 10, applies the sound settings, builds
// the 3D records and the category volumes. Always 1.
int32_t InitAudioDefaults();
// Before every scene: the enable flag (on only when IsSoundOn), the CD flag,
// the managed voice count and the rate go into the library.
void ApplySoundSettings();
// True when the master volume and the sound-channel setting are both non-zero.
bool IsSoundOn();
// True unless /W selected the reduced 11 kHz sound.
bool IsFullRateSound();
// Recomputes gEffectVolumes; with halfScale 1 the effect categories are
// quieter (the attract demo race with sound).
void SetEffectVolumes(int32_t halfScale);
// A setting 0..20 as a volume with divisor 20 (or 40 at half scale).
int32_t SettingToVolume(int32_t setting, int32_t divisor);

// 2D bank sound in the effects group at master plus category volume; while
// audio is paused plays nothing, writes 0 and returns 0.
int32_t PlayEffect(uint32_t* handleOut, int32_t soundId, int32_t loop, int32_t priority,
                   int32_t category, int32_t pan, Process* owner);
// The same in the front-end group, also while audio is paused.
int32_t PlayEffectAlways(uint32_t* handleOut, int32_t soundId, int32_t loop, int32_t priority,
                         int32_t category, int32_t pan, Process* owner);
// A 3D voice following a placed object / at a fixed world position.
int32_t PlayEffect3D(uint32_t* handleOut, int32_t soundId, int32_t loop, int32_t priority,
                     int32_t category, Mob* source, CHORUS_PARAMS3D* params, Process* owner);
int32_t PlayEffect3DAt(uint32_t* handleOut, int32_t soundId, int32_t loop, int32_t priority,
                       int32_t category, const float position[3], CHORUS_PARAMS3D* params,
                       Process* owner);
// A playing 3D voice's volume := master + category + offset, not below -10000.
void SetEffectVolume(uint32_t handle, int32_t offset, int32_t category);
// Category 3 plus master, for the video player.
int32_t GetFmvVolume();
// Streams "Data\Sounds\<name>" once at category 5 volume unless paused.
void PlayVoice(const char* name);
// Music track n in a loop (kept when it already plays), when music is on:
// "Z:\wav\track<n>.wav" when the music drive Z: holds it, else
// "Data\wav\track<n>.wav" ("wav11" for both with the reduced sound).
void PlayMusicTrack(int32_t n);
void UpdateMusicVolume();
void StopMusic();
void PauseAudio();
void ResumeAudio();

// trunc(1000 log10(level)) clamped to -10000..0; below 1e-10 gives -10000.
int32_t LevelToAttenuation(float level);
// 0 outside [start, end]; a smooth step up to 1 at peak and down again.
float SmoothStepWindow(float x, float start, float peak, float end);
