/*
 * Keeps the keys' state in arrays of atomics indexed by key code, so threads can write and read it
 * without a lock. KeySetDown turns changes from up to down into a press count, which KeyAsyncState
 * and KeyTakePresses both empty: a press taken by one is gone for the other. Scripted keys have a
 * flag and a count of their own that follow the same rule. The scan code functions are plain
 * lookups and touch none of this.
 */
#include "platform/keys.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<bool> gDown[kKeyCount];
// Presses since the last read: every press counts, however many come
// before the reader looks (a reader held up, presses queued meanwhile).
std::atomic<uint32_t> gPresses[kKeyCount];
std::atomic<bool> gScriptedDown[kKeyCount];
std::atomic<uint32_t> gScriptedPresses[kKeyCount];

bool Valid(int key) { return key >= 0 && key < kKeyCount; }

}  // namespace

void KeySetDown(int key, bool down) {
  if (!Valid(key)) return;
  // The exchange sets the flag and returns the old one in a single step, so two threads reporting
  // the same key down count one press. Down, down, up, down gives two presses.
  bool wasDown = gDown[key].exchange(down);
  if (down && !wasDown) gPresses[key].fetch_add(1);
}

void KeyNoteScripted(int key, bool down) {
  if (!Valid(key)) return;
  bool wasDown = gScriptedDown[key].exchange(down);
  if (down && !wasDown) gScriptedPresses[key].fetch_add(1);
}

int KeyTakeScriptedPresses(int key) {
  return Valid(key) ? static_cast<int>(gScriptedPresses[key].exchange(0)) : 0;
}

void KeyPress(int key) {
  // If the key is already held, this adds no press and leaves the key up.
  KeySetDown(key, true);
  KeySetDown(key, false);
}

uint16_t KeyAsyncState(int key) {
  if (!Valid(key)) return 0;
  // Any number of presses becomes the one bit: after three presses and releases the first read
  // gives 0x0001 and the next 0. A key newly pressed and still held gives 0x8001, then 0x8000.
  uint16_t state = gPresses[key].exchange(0) > 0 ? 0x0001 : 0;
  if (gDown[key].load()) state |= 0x8000;
  return state;
}

int KeyTakePresses(int key) { return Valid(key) ? static_cast<int>(gPresses[key].exchange(0)) : 0; }

bool KeyIsDown(int key) { return Valid(key) && gDown[key].load(); }

void KeyResetAll() {
  for (int key = 0; key < kKeyCount; ++key) {
    gDown[key].store(false);
    gPresses[key].store(0);
    gScriptedDown[key].store(false);
    gScriptedPresses[key].store(0);
  }
}

int KeyScanCode(int key) {
  // Letters in keyboard order, rows of the main block.
  static const char kRows[][11] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  // The code of each row's first letter; the rest of the row follows without gaps. 'D' is third in
  // the second row, so it gets 0x1E + 2 = 0x20.
  static const int kRowStart[] = {0x10, 0x1E, 0x2C};
  if (key >= 'A' && key <= 'Z') {
    for (int row = 0; row < 3; ++row)
      for (int i = 0; kRows[row][i]; ++i)
        if (kRows[row][i] == key) return kRowStart[row] + i;
  }
  // '1' to '9' give 0x02 to 0x0A. '0' sits after 9 on the keyboard though before '1' as a
  // character, so the switch handles it.
  if (key >= '1' && key <= '9') return 0x02 + (key - '1');
  // F1 to F10 give 0x3B to 0x44. F11 and F12 do not continue the run and have their own cases
  // below.
  if (key >= kKeyF1 && key <= kKeyF1 + 9) return 0x3B + (key - kKeyF1);
  switch (key) {
    case '0': return 0x0B;
    case kKeyEscape: return 0x01;
    case kKeyBack: return 0x0E;
    case kKeyTab: return 0x0F;
    case kKeyReturn: return 0x1C;
    case kKeyControl: return 0x1D;
    case kKeyShift: return 0x2A;
    case kKeyMenu: return 0x38;
    case kKeySpace: return 0x39;
    case kKeyCapital: return 0x3A;
    case kKeyF1 + 10: return 0x57;
    case kKeyF1 + 11: return 0x58;
    // From here the cursor and editing keys share codes with the numpad: Home and numpad 7 are
    // both 0x47. KeyIsExtended tells them apart.
    case kKeyHome: case kKeyNumpad0 + 7: return 0x47;
    case kKeyUp: case kKeyNumpad0 + 8: return 0x48;
    case kKeyPrior: case kKeyNumpad0 + 9: return 0x49;
    case kKeySubtract: return 0x4A;
    case kKeyLeft: case kKeyNumpad0 + 4: return 0x4B;
    case kKeyNumpad0 + 5: return 0x4C;
    case kKeyRight: case kKeyNumpad0 + 6: return 0x4D;
    case kKeyAdd: return 0x4E;
    case kKeyEnd: case kKeyNumpad0 + 1: return 0x4F;
    case kKeyDown: case kKeyNumpad0 + 2: return 0x50;
    case kKeyNext: case kKeyNumpad0 + 3: return 0x51;
    case kKeyInsert: case kKeyNumpad0: return 0x52;
    case kKeyDelete: case kKeyDecimal: return 0x53;
    case kKeyMultiply: return 0x37;
    // The punctuation keys have no names in KeyCode; their codes are matched as on a US keyboard.
    case 0xBA: return 0x27;  // ;
    case 0xBB: return 0x0D;  // =
    case 0xBC: return 0x33;  // ,
    case 0xBD: return 0x0C;  // -
    case 0xBE: return 0x34;  // .
    case 0xBF: case kKeyDivide: return 0x35;  // /
    case 0xC0: return 0x29;  // `
    case 0xDB: return 0x1A;  // [
    case 0xDC: return 0x2B;  // backslash
    case 0xDD: return 0x1B;  // ]
    case 0xDE: return 0x28;  // '
    // Reached by keys not listed, such as kKeyPause, and by codes out of range, so callers need no
    // check first.
    default: return 0;
  }
}

// The numpad keys with the same scan codes answer false here.
bool KeyIsExtended(int key) {
  switch (key) {
    case kKeyHome: case kKeyEnd: case kKeyPrior: case kKeyNext: case kKeyInsert:
    case kKeyDelete: case kKeyLeft: case kKeyRight: case kKeyUp: case kKeyDown:
      return true;
    default:
      return false;
  }
}

}  // namespace platform
