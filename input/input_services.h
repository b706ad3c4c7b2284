// What the input layer asks of the parts of the game above it: the game
// window, the message pump, the database's dead zone, the cabinet lamps, the
// coin flag, the demo race's sound and the coin sound.
//
// The program's start-up installs them (app/). Each entry may be left empty;
// the input layer then does what the entry's comment says.
#pragma once

#include <cstdint>

namespace platform {
struct Window;
}

struct InputServices {
  // The game window, which the joysticks are taken for and which scripted
  // keys are typed into. Empty: none.
  platform::Window* (*gameWindow)() = nullptr;
  // Whether the game window is the active window; devices are read only
  // then. Empty: always active.
  bool (*windowActive)() = nullptr;
  // One turn of the message pump (PumpMessages): 0 once the program no
  // longer runs. A line editor outside a process waits in it. Empty: a
  // line editor outside a process gives up when no key is queued.
  int (*pumpMessages)() = nullptr;
  // The game database's joystick dead zone, a fraction of half the range,
  // read on every poll. Empty: 0.
  float (*joyDeadZone)() = nullptr;

  // Whether the cabinet lamps are driven (the front end's lamp byte), and
  // one step of them. Empty: no lamps.
  bool (*lampsActive)() = nullptr;
  void (*updateLamps)() = nullptr;
  // Takes the coin thread's coin-inserted flag: true when it was set, and
  // it is then clear. Empty: no coin is seen.
  bool (*takeCoinInserted)() = nullptr;
  // Whether demo races play with sound ("DemoSound"). Empty: they do not.
  bool (*demoSound)() = nullptr;
  // The sound library's enable flag (CHORUS_SetEnabled). Empty: nothing.
  void (*setSoundEnabled)(int32_t flag) = nullptr;
  // The demo race's sound counter in frames; the demo controller turns the
  // sound off again when it runs out. Empty: nothing.
  void (*setDemoSoundFrames)(int32_t frames) = nullptr;
  // A front-end sound that plays also while audio is paused
  // (PlayEffectAlways without a handle or owner). Empty: silent.
  void (*playEffectAlways)(int32_t soundId, int32_t loop, int32_t priority, int32_t category,
                           int32_t pan) = nullptr;
};

void SetInputServices(const InputServices& services);
const InputServices& GetInputServices();
