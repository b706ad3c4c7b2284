/*
 * Checks a script line in turn for its name, a car with a running process and a valid kind, and
 * logs the outcome whichever way it goes.
 */
#include "race/race_test_hook.h"

#include "kernel/process.h"
#include "platform/debug_output.h"
#include "race/car.h"
#include "race/pickups.h"
#include "race/race_control.h"

void RaceTestHook(const std::string& name, int64_t value) {
  if (name != "powerup") {
    platform::DebugPrintf("Race: the test hook has no \"%s\"\n", name.c_str());
    return;
  }
  CarBase* car = GetLocalPlayerCar();
  if (!car || !car->process) {
    platform::DebugPrintf("Race: the test hook finds no player's car for power-up kind %lld\n",
                          static_cast<long long>(value));
    return;
  }
  // The range is tested on the 64-bit value before narrowing, so 4294967297 is refused instead of
  // becoming kind 1. Kind 0 marks a refusal and keeps PickupGiveKind from being called.
  const int32_t kind = value >= POWERUP_MYSTERY && value <= POWERUP_NITRO ? static_cast<int32_t>(value) : 0;
  if (kind != 0 && PickupGiveKind(kind, car->process) != 0)
    platform::DebugPrintf("Race: the test hook gives the player's car power-up kind %d\n", kind);
  else
    platform::DebugPrintf("Race: the player's car cannot take power-up kind %lld now\n", static_cast<long long>(value));
}
