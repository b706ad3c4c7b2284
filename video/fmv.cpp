// The video player without a decoder.
#include "video/fmv.h"

#include <cstring>

namespace {

struct FmvPlayer {
  bool enabled = false;
  bool streamOpen = false;
  float sceneMatrix[16] = {};
  int32_t audioDisabled = 0;
  int32_t volume = 0;
};

FmvPlayer gFmv;

}  // namespace

int FmvInit() {
  gFmv.enabled = true;
  gFmv.streamOpen = false;
  return 1;
}

void FmvShutdown() {
  FmvClose();
  gFmv.enabled = false;
}

bool FmvOpenInScene(const char* path) { return false; }
bool FmvOpenOnScreen(const char*, int32_t, int32_t, int32_t, int32_t) { return false; }
void FmvSetAudioDisabled(int32_t flag) { gFmv.audioDisabled = flag; }

int32_t FmvSetVolume(int32_t volume, int32_t apply) {
  if (apply) return 0;  // no video sound ever runs
  gFmv.volume = volume;
  return 1;
}

void FmvSetSceneMatrix(const float matrix[16]) {
  if (matrix) std::memcpy(gFmv.sceneMatrix, matrix, sizeof gFmv.sceneMatrix);
}

void FmvUpdate() {}
bool FmvIsPlaying() { return gFmv.enabled && gFmv.streamOpen; }
void FmvDraw() {}
N3D_TEXTURE* FmvGetTexture() { return nullptr; }
void FmvClose() { gFmv.streamOpen = false; }
