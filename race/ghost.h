// Ghosts: the path of one car through a race, one pose sample per captured
// frame, saved to a ghost file and loaded back.
//
// The capture runs inside the control read of a record (GetControlFrame)
// while the record's capture flag is set (RecordingCommand's command 5; the
// race scene start clears every record's flags); commands 7, 2 and 3
// restart it, save it as the track's ghost file and load that file back
// into the loaded-ghost buffer.
//
// A ghost file (little-endian): a 40-byte plain header (the title text
// "TYROVAST - GHOST" zero-filled to 32 bytes, the payload size P, the
// version 104), then P bytes enciphered with Blowfish in 64-bit CFB mode:
// the SHA-1 digest of the rest of the payload, the 8 words of ghost
// information, the sample byte count S = P - 56, and S bytes of samples.
// Game thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "gamedata/game_files.h"

// A car body's world position and orientation (w, x, y, z): 28 bytes in a
// file.
struct GhostSample {
  float position[3] = {};
  float orientation[4] = {1, 0, 0, 0};
};
static_assert(sizeof(GhostSample) == 28, "a ghost sample is 28 bytes");

constexpr int32_t kGhostMaxSamples = 5400;  // three minutes at 30 captures a second
constexpr int32_t kGhostSampleBytes = 28;
constexpr int32_t kGhostBufferBytes = kGhostMaxSamples * kGhostSampleBytes;  // 151,200

constexpr size_t kGhostHeaderBytes = 40;
constexpr size_t kGhostPayloadExtraBytes = 56;  // digest, information and S
constexpr uint32_t kGhostVersion = 104;

// The ghost commands of RecordingCommand.
constexpr int kRecordGhostSave = 2;
constexpr int kRecordGhostLoad = 3;
constexpr int kRecordGhostCapture = 5;
constexpr int kRecordGhostRestart = 7;

// The ghost file of `bytes` sample bytes and the information, made in out
// (the caller puts it on disk); the payload's digest into digest when given.
// False without samples.
bool GhostWrite(std::string* out, const void* samples, int32_t bytes, const GhostInfo& info,
                uint8_t* digest = nullptr);
// The ghost file of a payload body as it stands (the information, the
// sample byte count and the samples, whatever they say): the header, and the
// body after its digest, enciphered. GhostWrite lays out the body.
std::string GhostSeal(const std::string& body, uint8_t* digest = nullptr);
// Reads a ghost file: checks the header, deciphers the payload and checks
// its digest and sizes against the file. On success the information (its
// last word the sample byte count S) goes to info, the digest to digest when
// given, and the samples to buffer when one is given and S fits its size;
// returns S. 0 for a file that is short, not a ghost, of another version or
// key, or whose digest does not match: then nothing is copied.
int32_t GhostRead(std::FILE* file, void* buffer, int32_t size, GhostInfo* info, uint8_t* digest = nullptr);

// The ghost commands (2, 3, 5, 7) for a record; the others do nothing.
void GhostCommand(int record, int command);
// One capture step of the record, after its frame was produced: the pose of
// its car's body while the capture runs (every frame at 30 frames a second,
// every second frame at 60).
void GhostCapture(int record);

// The capture and the loaded ghost as they stand.
int32_t GhostCaptureCount();
bool GhostCaptureOverflowed();
const GhostSample* GhostLoadedSamples();
int32_t GhostLoadedCount();
// Stops every capture and forgets the capture and the loaded ghost.
void GhostReset();
