// The video player without a decoder.
#include "video/fmv.h"

#include <cstring>

namespace {

struct FmvPlayer {
  bool enabled = false;
  bool streamOpen = false;
  float sceneMatrix[16] = {};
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

void FmvSetSceneMatrix(const float matrix[16]) {
  if (matrix) std::memcpy(gFmv.sceneMatrix, matrix, sizeof gFmv.sceneMatrix);
}

void FmvUpdate() {}
bool FmvIsPlaying() { return gFmv.enabled && gFmv.streamOpen; }
void FmvDraw() {}
N3D_TEXTURE* FmvGetTexture() { return nullptr; }
void FmvClose() { gFmv.streamOpen = false; }
