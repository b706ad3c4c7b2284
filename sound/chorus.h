// CHORUS, the game's sound library: a fixed pool of voices over the sound
// device (platform/audio.h), 2D bank sounds (volume and pan from the caller)
// and 3D bank sounds (volume, pan and pitch worked out every update from the
// listener and the source), two sound banks, and the per-frame update that
// carries out every request.
//
// The library is started once per scene (CHORUS_Init) and closed at its end
// (CHORUS_Close). Without a device (no driver, library disabled at init) it
// stays unstarted: plays return 0 with the handle 0, requests and the update
// do nothing, and the game runs silently. Window thread only.
//
// Sound handles are 32-bit values, 0 for none, 1 the CD's pseudo-handle,
// voices from 3 on; requests to an ended voice do nothing. Volumes are
// hundredths of a decibel (0 full, -10000 silent), pans -1000..1000 in the
// same unit (-1000 attenuates the right channel by 10 dB); values outside
// are clamped. Changes to a voice are requests carried out by the next
// CHORUS_Update.
//
// Long sounds (music, voices) are streamed from their WAVE files, each by a
// thread of its own. Every hardware start opens the CD drive (its disc's
// audio tracks are counted, but nothing plays it, so the CD pseudo-handle
// answers as a CD that is not playing) and the sound card's mixer.
#pragma once

#include <cstdint>

struct Mob;
struct Process;
namespace platform {
class AudioDevice;
struct AudioFormat;
}

// The event a voice's owner receives when the voice ends, is stopped or is
// stolen: ProcessPostEvent (0, SOUND_EVENT_VOICE_ENDED, 0, 0, owner).
constexpr int32_t SOUND_EVENT_VOICE_ENDED = -3;

// The 3D parameters of a sound, shared by every voice that plays with it.
struct CHORUS_PARAMS3D {
  int32_t dopplerOn;
  int32_t panOn;
  int32_t distanceVolumeOn;
  int32_t volume;          // the base volume the 3D play functions store here
  int32_t updateInterval;  // updates between 3D recomputations; 0 once only
  int32_t reserved;        // kept 0
  float minDistance;
  float maxDistance;
  float rollOff;
};

// The library's working default record, from which the game builds its own
// 3D records: {1, 1, 1, -10000, 1, 0, 50.0, 800.0, 1.0}.
extern CHORUS_PARAMS3D gChorusDefaultParams3D;
// The sound device while the library has one, else null (the video player
// tests it).
extern platform::AudioDevice* gChorusDevice;

// Settings; those read at init keep their value for the scene.
void CHORUS_SetVoiceCount(int32_t n);    // voice records (at init), default 16
void CHORUS_SetManagedCount(int32_t n);  // voices let play at once (at init);
                                         // 0 no limit; negative ignored
// The global enable flag (default 1), read at init (no device is made when
// off), by the update, every request and every play: while it is off a play
// starts nothing and leaves nothing to start when it is on again.
void CHORUS_SetEnabled(int32_t flag);
int32_t CHORUS_IsEnabled();
void CHORUS_SetCdEnabled(int32_t flag);
void CHORUS_SetRateIndex(int32_t index);  // 0 11025 Hz, 1 22050 Hz, 2 44100 Hz (at init)
void CHORUS_Set3DListenerEnabled(int32_t flag);  // the hardware 3D path: never built
void CHORUS_SetDopplerLimit(float limit);  // ceiling of the doppler factor, default 200

// "CHORUS 01.00.<revisions>" in one static buffer.
const char* CHORUS_GetVersionText();

// Starts the library for a scene. Always 1.
int32_t CHORUS_Init();
// Shuts the library down: every voice stopped, banks freed, device closed.
void CHORUS_Close();
// Loads a sound bank file into slot 0 or 1 and numbers the sounds of both
// banks with one range of ids; 1 on success. Until a load succeeds every
// play is refused.
int32_t CHORUS_LoadBank(const char* fileName, int32_t slot);
// Scene end: releases every voice (owners are not told), runs one update,
// frees the sound cache and both banks.
void CHORUS_UnloadBanks();
// The per-frame update: listener, requests, 3D sounds, the playing-voice
// limit, starts and ends of voices (owners told).
void CHORUS_Update();

// The source of the 3D listener (position, and the across axis of its
// orientation for the pan), or none; asks for a velocity reset (no doppler
// jump in the next update).
void CHORUS_SetListener(Mob* object);
Mob* CHORUS_GetListener();
void CHORUS_MarkListenerChanged();

// Play functions: write 0 to handleOut (which may be null), then the new
// voice's handle on success; 1 on success, else 0. loop 1 loops. A higher
// priority wins a voice. The voice starts at the next update.
int32_t CHORUS_Play2D(uint32_t* handleOut, int32_t soundId, int32_t loop, int32_t priority,
                      int32_t volume, int32_t pan, Process* owner, int32_t group);
// A 3D voice following positionSource / at a fixed position (copied). It
// starts silent and takes its level at the first update with a listener;
// volume is its base volume (at or inside the minimum distance) and is also
// stored in params->volume.
int32_t CHORUS_Play3D(uint32_t* handleOut, int32_t soundId, int32_t loop, int32_t priority,
                      int32_t volume, Mob* positionSource, CHORUS_PARAMS3D* params,
                      Process* owner, int32_t group);
int32_t CHORUS_Play3DAt(uint32_t* handleOut, int32_t soundId, int32_t loop, int32_t priority,
                        int32_t volume, const float position[3], CHORUS_PARAMS3D* params,
                        Process* owner, int32_t group);
// Plays a PCM WAVE file (a game file name) from disk through a three-second
// buffer that the stream's thread refills every 100 ms; loop 1 loops without
// a gap. 1 when the stream started (the file is read by its thread: a file
// that is missing or bad ends the stream, and its owner is told, at the next
// updates); 0 when the library is not started, the path is empty or longer
// than 259 characters, or no voice or thread is free. Stop, volume, pan and
// suspend go through the ordinary requests.
int32_t CHORUS_StreamFile(uint32_t* handleOut, const char* path, int32_t loop, int32_t priority,
                          int32_t volume, int32_t pan, Process* owner, int32_t group);

// The video sound buffer, outside the voice pool: one looping buffer of the
// device that the video player writes as a ring and times its pictures by.
// Create needs the device (0 without one, or when it cannot be made) and
// releases a buffer that is still there; the others do nothing (result 0)
// without a buffer. The video sound volume (hundredths of a decibel) is kept
// across buffers and set at every play; one out of range is held to it.
// The buffer must go before the device: CHORUS_Close releases it too.
int32_t CHORUS_CreateFmvBuffer(const platform::AudioFormat* format, uint32_t bytes);
void CHORUS_ReleaseFmvBuffer();
bool CHORUS_HasFmvBuffer();
int32_t CHORUS_LockFmvBuffer(uint32_t offset, uint32_t bytes, void** piece1, uint32_t* length1, void** piece2,
                             uint32_t* length2);
int32_t CHORUS_UnlockFmvBuffer(void* piece1, uint32_t length1, void* piece2, uint32_t length2);
int32_t CHORUS_PlayFmvBuffer();    // at the video sound volume, looping
void CHORUS_StopFmvBuffer();       // silenced, then stopped
void CHORUS_PauseFmvBuffer();      // stopped, cursor kept
void CHORUS_ResumeFmvBuffer();     // plays on from the cursor
int32_t CHORUS_GetFmvPosition(uint32_t* playCursor, uint32_t* writeCursor);
void CHORUSI_SetFmvVolume(int32_t volume, int32_t apply);
int32_t CHORUSI_GetFmvVolume();

// The sound card's mixer, opened at every hardware start: its wave-out
// volume is set to -4000 (60 % of its range), or to the top of its range on
// a card whose name contains "SB LIVE!" in any case; every close puts its
// lines back to the volumes found at the open. Without a card, or on one
// without wave-out and CD lines, the volume is left as it was. Always 1.
int32_t CHORUSI_InitMixer();
void CHORUSI_CloseMixer();

// 1 while the voice plays (also halted, paused or not yet started); 0 for
// handle 0 or an ended voice.
int32_t CHORUS_IsPlaying(uint32_t handle);
// Requests the voice's stop and sets the caller's handle to 0.
void CHORUS_Stop(uint32_t* handle);
// group 0 = every group.
void CHORUS_StopGroup(int32_t group);  // also takes every voice's owner away
void CHORUS_SuspendGroup(int32_t group);
void CHORUS_ResumeGroup(int32_t group);  // reaches only voices already halted
void CHORUS_SetVolume(uint32_t handle, int32_t volume);
// A 3D voice's base volume, used from its next 3D recomputation.
void CHORUS_SetBaseVolume(uint32_t handle, int32_t volume);
// The playback frequency becomes the sound's rate times ratio.
void CHORUS_SetFrequency(uint32_t handle, float ratio);
// Its 3D position jumped (a respawn): the next doppler keeps the old factor.
// 1 when the voice exists.
int32_t CHORUS_MarkMoved(uint32_t handle);
