#include "platform/keys.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<bool> gDown[kKeyCount];
std::atomic<bool> gLatch[kKeyCount];

bool Valid(int key) { return key >= 0 && key < kKeyCount; }

}  // namespace

void KeySetDown(int key, bool down) {
  if (!Valid(key)) return;
  if (down) gLatch[key].store(true);
  gDown[key].store(down);
}

void KeyPress(int key) {
  KeySetDown(key, true);
  KeySetDown(key, false);
}

uint16_t KeyAsyncState(int key) {
  if (!Valid(key)) return 0;
  uint16_t state = gLatch[key].exchange(false) ? 0x0001 : 0;
  if (gDown[key].load()) state |= 0x8000;
  return state;
}

bool KeyIsDown(int key) { return Valid(key) && gDown[key].load(); }

void KeyResetAll() {
  for (int key = 0; key < kKeyCount; ++key) {
    gDown[key].store(false);
    gLatch[key].store(false);
  }
}

}  // namespace platform
