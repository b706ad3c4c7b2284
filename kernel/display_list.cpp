#include "kernel/display_list.h"

#include "kernel/frame_timing.h"

namespace {

struct DisplayState {
  bool started = false;
  int32_t width = 0;
  int32_t height = 0;
  int32_t depth = 0;
};

DisplayState gDisplay;
bool gDisplayListStarted = false;

}  // namespace

bool DisplayStart(int32_t width, int32_t height, int32_t depth, int32_t flag, int32_t unused) {
  if (gDisplay.started) return false;
  if (depth == 15) depth = 16;
  if (depth != 8 && depth != 16 && depth != 24) return false;
  gDisplay = {true, width, height, depth};
  return true;
}

void DisplayStop() { gDisplay.started = false; }
bool DisplayIsStarted() { return gDisplay.started; }

bool DisplayListStart() {
  gDisplayListStarted = true;
  return true;
}

void DisplayListFree() { gDisplayListStarted = false; }

int DisplayListPass() { return FrameShouldDraw() ? 1 : 0; }
