// Mobile objects: a model loaded into an object slot of the scene layer,
// tied to an owner record, an optional parent mob and a display node. Race
// objects create mobs, move them by writing their position and orientation,
// and destroy them; every drawn frame the display list copies the placement
// into the node and the slot's handler places and shows the model.
//
// The pool of 512 is made at every world start and freed at world stop.
// Window thread only.
#pragma once

#include <cstdint>

struct DisplayNode;
struct Mob;

constexpr int kMobCount = 512;

// The part of an owner record that points back at its mob.
struct MobOwner {
  Mob* mob = nullptr;
};

struct Mob {
  Mob* next = nullptr;
  Mob* previous = nullptr;
  Mob* parent = nullptr;
  Mob* nextSibling = nullptr;
  Mob* firstChild = nullptr;  // newest first
  int32_t model = -1;
  float position[3] = {0, 0, 0};  // world units, z up
  uint32_t userA[4] = {0, 0, 0, 0};
  float orientation[4] = {1, 0, 0, 0};  // quaternion w, x, y, z
  uint32_t userB[4] = {0, 0, 0, 0};
  DisplayNode* node = nullptr;
  MobOwner* owner = nullptr;
  uint32_t userC[4] = {0, 0, 0, 0};
  int32_t slot = -1;
  float scale = 1.0f;  // handed to the node once per pass, then back to 1.0
  float radius = 0.0f;  // the slot's bounding radius at creation
};

// The display callback of a mob's node: copies the mob's placement into it.
using MobDisplayCallback = void (*)(void* argument, DisplayNode* node);

// Makes the pool (the world images carry no mob description, so the
// built-in template is used), resets the template and makes
// MobTransformDefault the callback of new mobs. False when out of memory.
bool MobSystemStart();
// Destroys every live mob and frees the pool (world stop).
void MobDestroyAll();
// A mob with its display node and its model in a slot (a child slot of the
// parent's model when there is a parent); null when the pool or the node
// pool is empty (nothing changes then).
Mob* MobCreate(int32_t model, MobOwner* owner, Mob* parent);
// Marks the node dead (the list drops it two passes later), unlinks the
// mob from its parent and children (who live on without it), clears the
// owner's link, frees the slot and returns the mob to the pool. Null, a mob
// already destroyed and a foreign pointer are ignored.
void MobDestroy(Mob* mob);
// The live list's sentinel: walk next until back at it.
Mob* GetMobList();
int MobLiveCount();

// The callback given to the nodes of mobs created from now on.
void MobSetDisplayCallback(MobDisplayCallback callback);
MobDisplayCallback MobGetDisplayCallback();
// The callbacks of new mobs outside and inside the race.
void MobTransformDefault(void* argument, DisplayNode* node);
void MobTransformRace(void* argument, DisplayNode* node);

// Map records exist only for a world image with a "MAPD" entry; the game's
// world images have none, so both do nothing.
bool MapRecordSystemStart();
void MapRecordSystemStop();
