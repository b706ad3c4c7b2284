/*
 * Connects the video player to the sound library through a table of function pointers, converting
 * the player's sound format on the way.
 */
#include "app/video_sound.h"

#include "platform/audio.h"
#include "sound/chorus.h"

namespace {

int32_t CreateBuffer(const FmvSoundFormat* f, uint32_t bytes) {
  if (!f) return 0;
  platform::AudioFormat format;
  format.formatTag = 1;
  format.channels = f->channels;
  format.samplesPerSec = f->sampleRate;
  format.avgBytesPerSec = f->bytesPerSecond;
  format.blockAlign = f->blockAlign;
  format.bitsPerSample = f->bitsPerSample;
  return CHORUS_CreateFmvBuffer(&format, bytes);
}

// Entries are matched by position, so their order must follow the members of FmvSoundService. The
// first looks at the device on each call, not once at start.
const FmvSoundService kChorusVideoSound = {
    [] { return gChorusDevice != nullptr; },
    CreateBuffer,
    CHORUS_ReleaseFmvBuffer,
    CHORUS_LockFmvBuffer,
    CHORUS_UnlockFmvBuffer,
    CHORUS_PlayFmvBuffer,
    CHORUS_StopFmvBuffer,
    CHORUS_PauseFmvBuffer,
    CHORUS_ResumeFmvBuffer,
    CHORUS_GetFmvPosition,
    CHORUSI_SetFmvVolume,
};

}  // namespace

const FmvSoundService& ChorusVideoSound() { return kChorusVideoSound; }
