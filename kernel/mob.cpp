#include "kernel/mob.h"

namespace {
MobDisplayCallback gMobCallback = MobTransformDefault;
}  // namespace

bool MobSystemStart() {
  gMobCallback = MobTransformDefault;
  return true;
}
void MobDestroyAll() {}
void MobSetDisplayCallback(MobDisplayCallback callback) { gMobCallback = callback; }
MobDisplayCallback MobGetDisplayCallback() { return gMobCallback; }
void MobTransformDefault(void* argument, DisplayNode* node) {}
void MobTransformRace(void* argument, DisplayNode* node) {}

bool MapRecordSystemStart() { return true; }
void MapRecordSystemStop() {}
