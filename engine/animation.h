// Keyframe animation: the controller every level-of-detail group and mesh
// node embeds.
//
// Here only the least the scene nodes need: the controller record, idle
// while its animation id is 0, and a tick that does nothing while idle.
#pragma once

#include <cstdint>

struct N3D_ANIMTRACK;
struct N3D_ENTITY;

struct N3D_ANIMCONTROLLER {
  uint16_t animationId;
  const char* animationName;
  const char* queuedName;
  uint32_t flags;
  void* trackSet;
  uint16_t step;
  uint16_t accumulator;
  int16_t frame;
  uint16_t end;
  int16_t lastApplied;
  uint16_t storedEnd, storedFrame;
  uint16_t trackIndex[32];

  // One frame of the running animation over the group's tree.
  void Tick(N3D_ENTITY* group) {}
};
