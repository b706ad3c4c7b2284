#include "app/main_window.h"
#include "platform/debug_output.h"

bool SelectDisplayDevice() {
  platform::DebugOutput("3D device selection: none yet\n");
  return true;
}
