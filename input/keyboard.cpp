/*
 * Serves two independent inputs: a queue of typed characters, taken in arrival order, and
 * KeyboardPoll, which turns a fixed set of operator keys into the keyboard record's held bits. The
 * latches let a press between polls count, and hold one back when the key was reported in the poll
 * before. KeyboardPoll also steps the lamps and answers a coin with its sound, so InputPoll runs
 * these only while the keyboard is enabled and the window active. The key map is stored and handed
 * out here; KeyboardPoll does not use it.
 */
#include "input/keyboard.h"

#include <algorithm>
#include <vector>

#include "input/input_devices.h"
#include "input/input_services.h"
#include "platform/keys.h"
#include "platform/missing_service.h"

namespace {

// An entry of the input service table that the game left empty is logged once.
template <typename Entry>
bool Installed(Entry entry, const char* name) {
  return platform::ServiceInstalled(entry, "input", name);
}

}  // namespace

uint8_t gOperatorMenuKeys = 0;
uint8_t gViewKeyBlocked = 0;

namespace {

constexpr int32_t kCoinSound = 15;
constexpr int32_t kCoinSoundPriority = 100;
constexpr int32_t kCoinSoundCategory = 3;
constexpr int32_t kDemoSoundFrames = 20;

constexpr KeyMapEntry kDefaultKeyMap[kDefaultKeyMapSize] = {
    {'A', 0x10},
    {'S', 0x20},
    {'D', 0x40},
    {'F', 0x80},
    {'Q', 0x2000},
    {'W', 0x1000},
    {platform::kKeySpace, 0x100},
    {'H', 0x200},
    {'W', 0x800},
    {platform::kKeyReturn, 0x400},
    {'V', 0x800},
    {platform::kKeyEscape, 0x40000000},
    {'P', 0x80000000},
    {platform::kKeyUp, kCommandUp},
    {platform::kKeyDown, kCommandDown},
    {platform::kKeyLeft, kCommandLeft},
    {platform::kKeyRight, kCommandRight},
    {platform::kKeyNumpad0 + 8, kCommandUp},
    {platform::kKeyNumpad0 + 2, kCommandDown},
    {platform::kKeyNumpad0 + 4, kCommandLeft},
    {platform::kKeyNumpad0 + 6, kCommandRight},
    {platform::kKeyNumpad0 + 7, kCommandUp | kCommandLeft},
    {platform::kKeyNumpad0 + 9, kCommandUp | kCommandRight},
    {platform::kKeyNumpad0 + 1, kCommandDown | kCommandLeft},
    {platform::kKeyNumpad0 + 3, kCommandDown | kCommandRight},
};

uint16_t gQueue[kKeyQueueSize];
int gQueueCount = 0;
bool gQueueOn = false;
std::vector<KeyMapEntry> gKeyMap;

// The operator keys that count a press since the last read. A press that
// comes while the previous poll still reported the same key is held over to
// the next poll, so that two quick presses give two pressed reports.
struct LatchedKey {
  int key;
  bool heldOver;
};
enum { kLatchEscape, kLatchService, kLatchStart, kLatchView, kLatchCount };
LatchedKey gLatched[kLatchCount] = {
    {platform::kKeyEscape, false}, {'T', false}, {'S', false}, {'V', false}};

// The command bits of one latched key for this poll; 0 when it was not
// pressed or its press is held over.
uint32_t ReadLatched(LatchedKey& latched, uint32_t bits, uint32_t previousHeld) {
  // The key is read even when bits is 0, so the press of a blocked key is used up and not reported
  // later.
  int presses = (latched.heldOver ? 1 : 0) + ((platform::KeyAsyncState(latched.key) & 1) ? 1 : 0);
  latched.heldOver = false;
  if (presses == 0 || bits == 0) return 0;
  // The same bit in two polls running would show no new press, so it waits: presses seen in polls
  // 1 and 2 are reported in 1 and 3. Only one press can wait; a further one merges with it.
  if (bits & previousHeld) {
    latched.heldOver = true;
    return 0;
  }
  latched.heldOver = presses > 1;
  return bits;
}

void ClearHeldOver() {
  for (LatchedKey& latched : gLatched) latched.heldOver = false;
}

}  // namespace

int KeyboardStart() {
  gQueueCount = 0;
  // Has to be on before KeyboardSetKeyMap below, which restores the default map only while the
  // queue is on.
  gQueueOn = true;
  ClearHeldOver();
  InputDevice* record = InputDeviceRecord(kInputKeyboard);
  record->flags = kInputPresent | kInputAxisX | kInputAxisY;
  record->kind = kKeyboardKind;
  record->storedValue = kKeyboardKind;
  record->z = record->rz = record->pov = -1;
  KeyboardSetKeyMap(nullptr, 0);
  return 1;
}

void KeyboardStop() {
  gQueueCount = 0;
  gQueueOn = false;
}

void KeyboardPoll() {
  InputDevice* record = InputDeviceRecord(kInputKeyboard);
  uint32_t previousHeld = InputPreviousRecord(kInputKeyboard)->held;
  uint32_t held = 0;
  const InputServices& services = GetInputServices();
  if (Installed(services.lampsActive, "lampsActive") && services.lampsActive() &&
      Installed(services.updateLamps, "updateLamps"))
    services.updateLamps();

  // Taking the flag clears it, so each set flag is answered once. With demo sound off, sound is
  // enabled first and the counter set to 20 frames, so the coin can be heard.
  if (Installed(services.takeCoinInserted, "takeCoinInserted") && services.takeCoinInserted()) {
    if (!(Installed(services.demoSound, "demoSound") && services.demoSound())) {
      if (Installed(services.setSoundEnabled, "setSoundEnabled")) services.setSoundEnabled(1);
      if (Installed(services.setDemoSoundFrames, "setDemoSoundFrames")) services.setDemoSoundFrames(kDemoSoundFrames);
    }
    if (Installed(services.playEffectAlways, "playEffectAlways"))
      services.playEffectAlways(kCoinSound, 0, kCoinSoundPriority, kCoinSoundCategory, 0);
  }

  held |= ReadLatched(gLatched[kLatchEscape], kKeyCommandEscape, previousHeld);
  held |= ReadLatched(gLatched[kLatchService], kKeyCommandService, previousHeld);
  held |= ReadLatched(gLatched[kLatchStart],
                      kKeyCommandStart | (gOperatorMenuKeys ? kCommandUp : 0u), previousHeld);
  // With the view key blocked, V gives only down while the menu keys are on, and nothing when they
  // are off.
  held |= ReadLatched(gLatched[kLatchView],
                      (gViewKeyBlocked ? 0u : kKeyCommandView) | (gOperatorMenuKeys ? kCommandDown : 0u),
                      previousHeld);
  if (platform::KeyIsDown('B')) held |= kKeyCommandB;

  record->held = held;
  // Keys give full deflection; left is tested before right, and up before down.
  record->steering = (held & kCommandLeft) ? 0 : (held & kCommandRight) ? 65535 : 32768;
  record->pedal = (held & kCommandUp) ? 0 : (held & kCommandDown) ? 65535 : 32768;
  record->direction = -1;
}

void KeyboardQueueChar(uint64_t character, int64_t keyData) {
  // A full queue drops the new character and keeps the older ones.
  if (!gQueueOn || gQueueCount >= kKeyQueueSize) return;
  uint16_t scan = static_cast<uint16_t>((static_cast<uint64_t>(keyData) >> 16) & 0xFF);
  // Character 0x41 with keyData 0x1E0001 has scan code 0x1E and is stored as 0x1E41.
  gQueue[gQueueCount++] = static_cast<uint16_t>((scan << 8) | (character & 0xFF));
}

uint16_t KeyboardTakeCode() {
  if (gQueueCount == 0) return 0;
  uint16_t code = gQueue[0];
  std::copy(gQueue + 1, gQueue + gQueueCount, gQueue);
  --gQueueCount;
  return code;
}

void KeyboardClearQueue() { gQueueCount = 0; }

int KeyboardQueueCount() { return gQueueCount; }

void KeyboardSetKeyMap(const KeyMapEntry* table, int count) {
  if (table) {
    // Copies the table; a negative count gives an empty map. The table must not be the pointer
    // from KeyboardGetKeyMap, since a vector cannot be assigned from its own elements.
    gKeyMap.assign(table, table + std::max(count, 0));
  } else if (gQueueOn) {
    gKeyMap.assign(kDefaultKeyMap, kDefaultKeyMap + kDefaultKeyMapSize);
  }
}

const KeyMapEntry* KeyboardGetKeyMap(int* count) {
  if (count) *count = static_cast<int>(gKeyMap.size());
  // The pointer holds only until the map is next set, which KeyboardStart also does.
  return gKeyMap.data();
}
