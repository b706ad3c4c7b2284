// The keyboard: input device 4, which carries the cabinet's buttons (START,
// VIEW, the service and test buttons and a fourth one), and the queue of
// typed keys that the line editor reads.
//
// The buttons are read from the key state (platform/keys.h): START ('S'),
// VIEW ('V'), Esc and the service button 'T' count a press since the last
// read, 'B' counts while it is held. The coin signal is the coin thread's;
// the poll plays the coin sound for it and steps the cabinet lamps.
#pragma once

#include <cstdint>

// The keyboard's command bits.
constexpr uint32_t kKeyCommandView = 0x400;
constexpr uint32_t kKeyCommandB = 0x800;
constexpr uint32_t kKeyCommandEscape = 0x1000;
constexpr uint32_t kKeyCommandService = 0x4000;
constexpr uint32_t kKeyCommandStart = 0x10000;

// Bytes of the front end that the poll reads: while gOperatorMenuKeys is
// set START also gives up (1) and VIEW down (2), so that they move through
// the operator's menu; while gViewKeyBlocked is set VIEW gives no 0x400.
extern uint8_t gOperatorMenuKeys;
extern uint8_t gViewKeyBlocked;

// The typed-key queue: 32 key codes, (scan code << 8) | character.
constexpr int kKeyQueueSize = 32;

// A key map pair: a virtual-key code and the command bits it gives.
struct KeyMapEntry {
  uint32_t key;
  uint32_t bits;
};
constexpr int kDefaultKeyMapSize = 25;

// Empties and turns on the queue, sets up the keyboard record (present, X
// and Y axes, kind 4) and selects the default key map; 1 (from InputStart).
int KeyboardStart();
// The keyboard's part of InputPoll.
void KeyboardPoll();
// Empties and turns off the queue (from InputShutdown).
void KeyboardStop();

// A character typed in the game window, with its key data (the scan code in
// bits 16-23): queued while the queue is on and holds fewer than 32 codes,
// otherwise dropped.
void KeyboardQueueChar(uint64_t character, int64_t keyData);
// The oldest queued code, taken from the queue; 0 when it is empty.
uint16_t KeyboardTakeCode();
void KeyboardClearQueue();
int KeyboardQueueCount();

// Selects a key map (the table is copied); nullptr selects the default map
// while the queue is on. The keyboard poll does not consult it.
void KeyboardSetKeyMap(const KeyMapEntry* table, int count);
// The key map in use and its length.
const KeyMapEntry* KeyboardGetKeyMap(int* count);
