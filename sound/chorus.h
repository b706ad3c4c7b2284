// CHORUS, the game's sound library: voices, 2D and 3D bank sounds, streamed
// files and the per-frame update.
//
// This build has no sound device behind the library: it keeps its settings
// and the listener, answers every play request with no voice (handle 0,
// result 0) and reports nothing as playing. The game calls it exactly as it
// will call the library with a device, so the device version replaces these
// bodies without any change to the callers.
//
// Sound handles are 32-bit values, 0 for none (1 is the CD's pseudo-handle);
// volumes are hundredths of a decibel (0 full, -10000 silent); pan -1000..1000.
#pragma once

#include <cstdint>

struct Mob;
struct Process;

// The 3D parameters of a sound, shared by every voice that plays with it.
struct CHORUS_PARAMS3D {
  int32_t dopplerOn;
  int32_t panOn;
  int32_t distanceVolumeOn;
  int32_t volume;          // the base volume the 3D play functions store here
  int32_t updateInterval;  // updates between 3D recomputations
  int32_t reserved;        // kept 0
  float minDistance;
  float maxDistance;
  float rollOff;
};

// The library's working default record, from which the game builds its own
// 3D records: {1, 1, 1, -10000, 1, 0, 50.0, 800.0, 1.0}.
extern CHORUS_PARAMS3D gChorusDefaultParams3D;

// Settings; the ones read at init keep their value for the scene.
void CHORUS_SetVoiceCount(int32_t n);
void CHORUS_SetManagedCount(int32_t n);  // negative values are ignored
// The global enable flag (default 1). With 0 the next CHORUS_Init makes no
// hardware and every play and request call does nothing.
void CHORUS_SetEnabled(int32_t flag);
int32_t CHORUS_IsEnabled();
void CHORUS_SetCdEnabled(int32_t flag);
void CHORUS_SetRateIndex(int32_t index);  // 0 11025 Hz, 1 22050 Hz, 2 44100 Hz
void CHORUS_Set3DListenerEnabled(int32_t flag);
void CHORUS_SetDopplerLimit(float limit);

// Starts the library for a scene. Always 1.
int32_t CHORUS_Init();
// Loads a sound bank file into slot 0 or 1; 1 on success.
int32_t CHORUS_LoadBank(const char* fileName, int32_t slot);
// The per-frame update: playlists, listener, requests, voice assignment.
void CHORUS_Update();
// Scene end: stops every voice, runs one update, frees both banks.
void CHORUS_UnloadBanks();
// System shut-down: stops everything and closes the hardware and mixer.
void CHORUS_Close();

// The source of the 3D listener, or none; asks for a velocity reset.
void CHORUS_SetListener(Mob* object);
Mob* CHORUS_GetListener();
void CHORUS_MarkListenerChanged();

// Play functions: write the new handle (0 when no voice started) and return
// 1 on success, 0 otherwise.
int32_t CHORUS_Play2D(uint32_t* handleOut, int32_t soundId, int32_t loop, int32_t priority,
                      int32_t volume, int32_t pan, Process* owner, int32_t group);
int32_t CHORUS_Play3D(uint32_t* handleOut, int32_t soundId, int32_t loop, int32_t priority,
                      int32_t volume, Mob* positionSource, CHORUS_PARAMS3D* params,
                      Process* owner, int32_t group);
int32_t CHORUS_Play3DAt(uint32_t* handleOut, int32_t soundId, int32_t loop, int32_t priority,
                        int32_t volume, const float position[3], CHORUS_PARAMS3D* params,
                        Process* owner, int32_t group);
int32_t CHORUS_StreamFile(uint32_t* handleOut, const char* path, int32_t loop, int32_t priority,
                          int32_t volume, int32_t pan, Process* owner, int32_t group);

// Non-zero while the voice plays (also paused or waiting for hardware).
int32_t CHORUS_IsPlaying(uint32_t handle);
// Requests the voice's stop and clears the caller's handle; 0 does nothing.
void CHORUS_Stop(uint32_t* handle);
void CHORUS_StopGroup(int32_t group);  // 0 = every group, the music included
void CHORUS_SuspendGroup(int32_t group);
void CHORUS_ResumeGroup(int32_t group);
void CHORUS_SetVolume(uint32_t handle, int32_t volume);
void CHORUS_SetBaseVolume(uint32_t handle, int32_t volume);
// The voice's new pitch as a ratio of its recorded rate, applied next update.
void CHORUS_SetFrequency(uint32_t handle, float ratio);
// Its 3D position is taken again from its source; 1 when the voice exists.
int32_t CHORUS_MarkMoved(uint32_t handle);
