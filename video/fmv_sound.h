// What the video player needs of the sound library: its one looping video
// sound buffer, written as a ring and timed by its play cursor. The sound
// library owns the buffer; the game installs the library's functions here
// at start. Until then (and in tests that install nothing) the default is a
// library without a sound device: no buffer is ever made, so every video
// plays silently on the system clock.
#pragma once

#include <cstdint>

// The PCM format of a video's sound.
struct FmvSoundFormat {
  uint16_t channels;       // 1 or 2
  uint32_t sampleRate;     // samples per second
  uint16_t bitsPerSample;  // 8 (unsigned) or 16 (signed)
  uint16_t blockAlign;     // bytes of one sample frame
  uint32_t bytesPerSecond;
};

// Results are 1 for success, 0 for failure.
struct FmvSoundService {
  // True when the library has a sound device.
  bool (*HasDevice)();
  // Makes the buffer of bytes in the format (silent, not playing).
  int32_t (*CreateFmvBuffer)(const FmvSoundFormat* format, uint32_t bytes);
  void (*ReleaseFmvBuffer)();
  // Locks bytes from offset; the second piece is the part that wraps to the
  // buffer's start.
  int32_t (*LockFmvBuffer)(uint32_t offset, uint32_t bytes, void** piece1, uint32_t* length1, void** piece2,
                           uint32_t* length2);
  int32_t (*UnlockFmvBuffer)(void* piece1, uint32_t length1, void* piece2, uint32_t length2);
  // Plays looping at the stored video sound volume.
  int32_t (*PlayFmvBuffer)();
  void (*StopFmvBuffer)();
  // Stops with the play cursor kept; resume plays on from it.
  void (*PauseFmvBuffer)();
  void (*ResumeFmvBuffer)();
  int32_t (*GetFmvPosition)(uint32_t* playCursor, uint32_t* writeCursor);
  // Keeps the volume (hundredths of a decibel, -10000..0) for the next play;
  // with apply also changes the playing buffer.
  void (*SetFmvVolume)(int32_t volume, int32_t apply);
};

// Installs the sound library's functions; null restores the default
// without a device. Every entry must be set.
void FmvSetSoundService(const FmvSoundService* service);
const FmvSoundService& FmvSound();
