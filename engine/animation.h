// Keyframe animation: the controller every level-of-detail group and mesh
// node embeds.
//
// A group's controller plays a named animation over the group's tree of mesh
// nodes; each mesh node's controller is that node's own track state (track,
// frame, range and flags). The group's Animate ticks its controller once per
// frame. A controller is idle (animation id 0) until an animation is queued
// by name and found in the engine's list of named animations. Keys are
// sampled per frame from three channels: position keys move the nearest
// movable ancestor by frame-to-frame differences, rotation and scale keys set
// the node's own orientation and scale. Window thread only.
//
// Nothing in the game's data carries animations yet (the model reader skips
// them): an animation is a list item made in memory and queued with
// N3D_QueueAnimation.
#pragma once

#include <cstdint>

#include "math/quaternion.h"

struct N3D_ENTITY;
struct N3D_MESHNODE;

// The engine's sub-steps per frame: a step of 30 advances one frame a tick.
constexpr uint16_t kAnimSubSteps = 30;
// Animation ids index the nodes' track tables: 1 .. 31.
constexpr int kAnimTrackTable = 32;
constexpr uint16_t kAnimNoTrack = 65535;

// Controller and track flags.
constexpr uint32_t kAnimLoop = 0x2;
constexpr uint32_t kAnimRestartStored = 0x28;  // 0x8 or 0x20: restart the stored range
constexpr uint32_t kAnimJumpStored = 0x10;     // jump to the stored frame
constexpr uint32_t kAnimHold = 0x40;           // hold at the end
// Entity flag set on a group when an animation starts on it.
constexpr uint32_t kEntityAnimationStarted = 0x2000000;

// A position or scale key, and a rotation key.
struct N3D_ANIMKEY {
  uint16_t frame;
  float value[3];
};
struct N3D_ANIMROTATIONKEY {
  uint16_t frame;
  Quat value;
};

struct N3D_ANIMTRACK {
  N3D_ANIMKEY* positionKeys;          // null: no position channel
  N3D_ANIMROTATIONKEY* rotationKeys;  // null: no rotation channel
  N3D_ANIMKEY* scaleKeys;             // null: no scale channel
  uint32_t flags;                     // copied into the node's controller (kAnimLoop)
  uint16_t positionFrames, positionKeyCount;
  uint16_t rotationFrames, rotationKeyCount;
  uint16_t scaleFrames, scaleKeyCount;

  // Applies the node's current frame of the track to the node; group owns
  // the controller that plays it.
  void Apply(N3D_ENTITY* group, N3D_MESHNODE* node) const;
  // A channel's value at a frame: one key per frame when the key count
  // equals the frame count, otherwise interpolated between the keys that
  // bracket it (held at the first and last key outside them). A channel
  // without keys gives zero (the identity for rotations).
  void SamplePosition(float out[3], int frame) const;
  void SampleRotation(Quat* out, int frame) const;
  void SampleScale(float out[3], int frame) const;
};

// An item of a track list.
struct N3D_ANIMTRACKITEM {
  N3D_ANIMTRACK* track;
  N3D_ANIMTRACKITEM* next;
};

// An item of the engine's list of named animations.
struct N3D_NAMEDANIMATION {
  const char* name;
  uint32_t flags;
  uint16_t step;
  N3D_ANIMTRACKITEM* trackSet;
  uint16_t animationId;  // 1 .. 31
  N3D_NAMEDANIMATION* next;
};

// The head of the engine's list of named animations (null: none).
extern N3D_NAMEDANIMATION* gNamedAnimations;

struct N3D_ANIMCONTROLLER {
  uint16_t animationId;        // 0 = idle
  const char* animationName;   // the running animation (group)
  const char* queuedName;      // to start when the current one has ended (group)
  uint32_t flags;
  N3D_ANIMTRACKITEM* trackSet;  // the running animation's track list (group)
  uint16_t step;                // sub-steps added per tick
  uint16_t accumulator;         // sub-steps not yet turned into frames
  int16_t frame;
  uint16_t end;                 // frames in the running range
  int16_t lastApplied;          // -1 = none
  uint16_t storedEnd, storedFrame;
  // By animation id: the index of this node's track in that animation's
  // track list, kAnimNoTrack for none.
  uint16_t trackIndex[kAnimTrackTable];

  // One frame of the running animation over the group's tree.
  void Tick(N3D_ENTITY* group);
  // The node tick over the node, its children and its following siblings.
  void ApplyFrame(N3D_ENTITY* group, N3D_ENTITY* node);
};

// Queues the named animation on the group's controller; an idle controller
// starts it at once. False when the list holds no animation of that name.
bool N3D_QueueAnimation(N3D_ENTITY* group, N3D_ANIMCONTROLLER* controller, const char* name);
// Gives the node, its children and following siblings (mesh-node kinds
// only) their tracks of the animation; the largest end among them.
uint16_t N3D_SelectAnimTrack(N3D_ENTITY* node, N3D_ANIMTRACKITEM* trackSet, uint16_t step,
                             uint16_t animationId);
// Clears the track and animation id of the node, its children and following
// siblings (mesh-node kinds only).
void N3D_ClearAnimState(N3D_ENTITY* node);
// The first item named name, without regard to case; null for a null name or
// an empty list.
N3D_NAMEDANIMATION* N3D_FindNamedItem(N3D_NAMEDANIMATION* list, const char* name);
