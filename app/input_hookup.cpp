/*
 * Fills one table with functions and lambdas that capture nothing, then hands it over complete in
 * a single call. The lambdas read the globals each time they are called, so a window created later
 * or a flag changed during play is seen without installing again.
 */
#include "app/input_hookup.h"

#include "app/main_window.h"
#include "frontend/arcade/lamps.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "input/input_services.h"
#include "race/race_scene.h"
#include "sound/audio_front.h"
#include "sound/chorus.h"

void InstallInputServices() {
  InputServices services;
  services.gameWindow = [] { return gMainWindow; };
  services.windowActive = [] { return gMainWindow != nullptr && !gAppInactive; };
  services.pumpMessages = PumpMessages;
  // The wheel's dead zone is the database's, as the operator settings set it.
  services.joyDeadZone = [] { return gGameDb.GetJoyDeadZone(); };
  services.lampsActive = [] { return gLampsActive != 0; };
  services.updateLamps = UpdateLamps;
  // Reads and clears the flag in one step; two coins before one call count as one.
  services.takeCoinInserted = [] { return gCoinInserted.exchange(0) != 0; };
  services.demoSound = [] { return gDemoSound != 0; };
  services.setSoundEnabled = CHORUS_SetEnabled;
  services.setDemoSoundFrames = [](int32_t frames) { gDemoSoundCountdown = frames; };
  services.playEffectAlways = [](int32_t soundId, int32_t loop, int32_t priority, int32_t category,
                                 int32_t pan) {
    PlayEffectAlways(nullptr, soundId, loop, priority, category, pan, nullptr);
  };
  SetInputServices(services);
}
