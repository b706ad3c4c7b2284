// The sound library without a device: settings and the listener are kept,
// no voice is ever started.
#include "sound/chorus.h"

CHORUS_PARAMS3D gChorusDefaultParams3D = {1, 1, 1, -10000, 1, 0, 50.0f, 800.0f, 1.0f};

namespace {

struct ChorusState {
  int32_t voiceCount = 16;
  int32_t managedCount = 0;
  int32_t enabled = 1;
  int32_t cdEnabled = 1;
  int32_t rateIndex = 1;
  int32_t listener3D = 0;
  float dopplerLimit = 200.0f;
  bool listenerChanged = false;
  Mob* listener = nullptr;
};

ChorusState gChorus;

int32_t NoVoice(uint32_t* handleOut) {
  if (handleOut) *handleOut = 0;
  return 0;
}

}  // namespace

void CHORUS_SetVoiceCount(int32_t n) { gChorus.voiceCount = n; }
void CHORUS_SetManagedCount(int32_t n) {
  if (n >= 0) gChorus.managedCount = n;
}
void CHORUS_SetEnabled(int32_t flag) { gChorus.enabled = flag; }
int32_t CHORUS_IsEnabled() { return gChorus.enabled; }
void CHORUS_SetCdEnabled(int32_t flag) { gChorus.cdEnabled = flag; }
void CHORUS_SetRateIndex(int32_t index) {
  if (index >= 0 && index <= 2) gChorus.rateIndex = index;
}
void CHORUS_Set3DListenerEnabled(int32_t flag) { gChorus.listener3D = flag; }
void CHORUS_SetDopplerLimit(float limit) { gChorus.dopplerLimit = limit; }

int32_t CHORUS_Init() {
  gChorus.listener = nullptr;
  gChorus.listenerChanged = false;
  return 1;
}
// No device: no bank is held, so the scene runs without bank sounds.
int32_t CHORUS_LoadBank(const char* fileName, int32_t slot) { return 0; }
void CHORUS_Update() { gChorus.listenerChanged = false; }
void CHORUS_UnloadBanks() {}
void CHORUS_Close() { gChorus.listener = nullptr; }

void CHORUS_SetListener(Mob* object) {
  gChorus.listener = object;
  gChorus.listenerChanged = true;
}
Mob* CHORUS_GetListener() { return gChorus.listener; }
void CHORUS_MarkListenerChanged() { gChorus.listenerChanged = true; }

int32_t CHORUS_Play2D(uint32_t* handleOut, int32_t, int32_t, int32_t, int32_t, int32_t, Process*,
                      int32_t) {
  return NoVoice(handleOut);
}
int32_t CHORUS_Play3D(uint32_t* handleOut, int32_t, int32_t, int32_t, int32_t, Mob*,
                      CHORUS_PARAMS3D*, Process*, int32_t) {
  return NoVoice(handleOut);
}
int32_t CHORUS_Play3DAt(uint32_t* handleOut, int32_t, int32_t, int32_t, int32_t, const float*,
                        CHORUS_PARAMS3D*, Process*, int32_t) {
  return NoVoice(handleOut);
}
int32_t CHORUS_StreamFile(uint32_t* handleOut, const char*, int32_t, int32_t, int32_t, int32_t,
                          Process*, int32_t) {
  return NoVoice(handleOut);
}

int32_t CHORUS_IsPlaying(uint32_t handle) { return 0; }
void CHORUS_Stop(uint32_t* handle) {
  if (handle) *handle = 0;
}
void CHORUS_StopGroup(int32_t group) {}
void CHORUS_SuspendGroup(int32_t group) {}
void CHORUS_ResumeGroup(int32_t group) {}
void CHORUS_SetVolume(uint32_t handle, int32_t volume) {}
void CHORUS_SetBaseVolume(uint32_t handle, int32_t volume) {}
void CHORUS_SetFrequency(uint32_t handle, float ratio) {}
int32_t CHORUS_MarkMoved(uint32_t handle) { return 0; }
