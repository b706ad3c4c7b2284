// The video sound buffer: one looping buffer of the library's device, kept
// outside the voice pool, that the video player writes as a ring and times
// its pictures by.
#include <algorithm>

#include "platform/audio.h"
#include "sound/chorus.h"
#include "sound/chorus_internal.h"

namespace {

platform::AudioBuffer* gFmvBuffer = nullptr;
// Kept across buffers and set at every play.
int32_t gFmvVolume = 0;

}  // namespace

int32_t CHORUS_CreateFmvBuffer(const platform::AudioFormat* format, uint32_t bytes) {
  CHORUS_ReleaseFmvBuffer();
  if (!gChorusDevice || !format) return 0;
  platform::AudioBufferDesc desc;
  desc.flags = platform::kAudioBufferCtrlVolume;
  desc.bufferBytes = bytes;
  desc.format = format;
  if (gChorusDevice->CreateSoundBuffer(&desc, &gFmvBuffer) != platform::kAudioOk) {
    gFmvBuffer = nullptr;
    return 0;
  }
  return 1;
}

void CHORUS_ReleaseFmvBuffer() {
  if (gFmvBuffer) gFmvBuffer->Release();
  gFmvBuffer = nullptr;
}

bool CHORUS_HasFmvBuffer() { return gFmvBuffer != nullptr; }

int32_t CHORUS_LockFmvBuffer(uint32_t offset, uint32_t bytes, void** piece1, uint32_t* length1, void** piece2,
                             uint32_t* length2) {
  return gFmvBuffer && gFmvBuffer->Lock(offset, bytes, piece1, length1, piece2, length2, 0) == platform::kAudioOk;
}

int32_t CHORUS_UnlockFmvBuffer(void* piece1, uint32_t length1, void* piece2, uint32_t length2) {
  return gFmvBuffer && gFmvBuffer->Unlock(piece1, length1, piece2, length2) == platform::kAudioOk;
}

int32_t CHORUS_PlayFmvBuffer() {
  if (!gFmvBuffer) return 0;
  gFmvBuffer->SetVolume(gFmvVolume);
  return gFmvBuffer->Play(0, 0, platform::kAudioPlayLooping) == platform::kAudioOk;
}

void CHORUS_StopFmvBuffer() {
  if (!gFmvBuffer) return;
  gFmvBuffer->SetVolume(platform::kAudioVolumeMin);
  gFmvBuffer->Stop();
}

void CHORUS_PauseFmvBuffer() {
  if (gFmvBuffer) gFmvBuffer->Stop();
}

void CHORUS_ResumeFmvBuffer() {
  if (gFmvBuffer) gFmvBuffer->Play(0, 0, platform::kAudioPlayLooping);
}

int32_t CHORUS_GetFmvPosition(uint32_t* playCursor, uint32_t* writeCursor) {
  return gFmvBuffer && gFmvBuffer->GetCurrentPosition(playCursor, writeCursor) == platform::kAudioOk;
}

void CHORUSI_SetFmvVolume(int32_t volume, int32_t apply) {
  // A volume out of range is held to the range: taking it as 0 would play
  // a too quiet request at full volume.
  if (volume < platform::kAudioVolumeMin || volume > 0) {
    ChorusLog("CHORUSI_SetFmvVolume invalid volume of %d\n", volume);
    volume = std::clamp(volume, platform::kAudioVolumeMin, 0);
  }
  gFmvVolume = volume;
  if (apply && gFmvBuffer) gFmvBuffer->SetVolume(volume);
}

int32_t CHORUSI_GetFmvVolume() { return gFmvVolume; }
