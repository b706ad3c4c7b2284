#include "app/run_options.h"

RunOptions gRunOptions;

namespace {
int64_t gFramesDone = 0;
}

bool RunFrameCounted() {
  ++gFramesDone;
  return gRunOptions.frameLimit > 0 && gFramesDone >= gRunOptions.frameLimit;
}

int64_t RunFramesDone() { return gFramesDone; }

void RunFramesReset() { gFramesDone = 0; }
