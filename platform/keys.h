// Asynchronous key state, as the coin thread and the key-binding capture see
// it: for each key whether it is down now and whether it was pressed since
// the last read (the latch).
//
// Fed by the window backend's key events, by tests and by scripted input;
// read from any thread (the coin thread polls the coin key every 100 ms).
// Key codes are the Windows virtual-key values the game stores ('A'..'Z' and
// '0'..'9' as their characters, the named ones below).
#pragma once

#include <cstdint>

namespace platform {

enum KeyCode : int {
  kKeyBack = 0x08,
  kKeyTab = 0x09,
  kKeyReturn = 0x0D,
  kKeyShift = 0x10,
  kKeyControl = 0x11,
  kKeyMenu = 0x12,  // Alt
  kKeyPause = 0x13,
  kKeyCapital = 0x14,
  kKeyEscape = 0x1B,
  kKeySpace = 0x20,
  kKeyPrior = 0x21,
  kKeyNext = 0x22,
  kKeyEnd = 0x23,
  kKeyHome = 0x24,
  kKeyLeft = 0x25,
  kKeyUp = 0x26,
  kKeyRight = 0x27,
  kKeyDown = 0x28,
  kKeyInsert = 0x2D,
  kKeyDelete = 0x2E,
  kKeyNumpad0 = 0x60,  // .. 0x69 numpad 9
  kKeyMultiply = 0x6A,
  kKeyAdd = 0x6B,
  kKeySubtract = 0x6D,
  kKeyDecimal = 0x6E,
  kKeyDivide = 0x6F,
  kKeyF1 = 0x70,  // .. 0x7B F12
  kKeyF10 = 0x79,
  kKeyCount = 256,
};

// Records a key going down or up. Going down from up sets the latch; the
// auto-repeat of a held key does not, so a held key is one press. Codes
// outside 0..255 are ignored.
void KeySetDown(int key, bool down);
// Down then up: one press for the latch.
void KeyPress(int key);

// The key's state in the form the game reads: bit 0x8000 while it is down,
// bit 0x0001 when it was pressed since the last read. The read clears the
// latch.
uint16_t KeyAsyncState(int key);
// The presses since the last read, each one (the read clears the latch
// too): the coin key's presses while the reader was held up all count.
int KeyTakePresses(int key);
// Whether the key is down now, leaving the latch alone.
bool KeyIsDown(int key);

// An input script's key going down or up, besides its event to the window:
// a key no keyboard pressed, counted apart for those who read the real
// keyboard elsewhere (platform/system_keys.h).
void KeyNoteScripted(int key, bool down);
// The script's presses of the key since the last call, each one.
int KeyTakeScriptedPresses(int key);

// Releases every key and clears every latch (scene or test start).
void KeyResetAll();

// The key's scan code (the PC keyboard's set 1), which the window's key and
// character messages carry in bits 16-23 of their key data; 0 for a key
// that has none. The cursor and editing keys (Home, End, Page Up, Page Down,
// Insert, Delete and the arrows) are the extended keys: their character
// messages carry the character 0xE0.
int KeyScanCode(int key);
bool KeyIsExtended(int key);

}  // namespace platform
