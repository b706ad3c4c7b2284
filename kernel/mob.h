// Mobile objects: a model in an object slot tied to an owner, an optional
// parent and a display node. The pool of 512 is made at every world start.
//
// Here only the least the scene loop needs: the pool's start and end and
// the choice of the display callback of new mobs.
#pragma once

struct Mob;
struct DisplayNode;

// The display callback of a mob's node: copies the mob's placement into it.
using MobDisplayCallback = void (*)(void* argument, DisplayNode* node);

// False when out of memory.
bool MobSystemStart();
// Destroys every live mob and frees the pool (world stop).
void MobDestroyAll();
// The callback given to the nodes of mobs created from now on.
void MobSetDisplayCallback(MobDisplayCallback callback);
MobDisplayCallback MobGetDisplayCallback();
// The callbacks of new mobs outside and inside the race.
void MobTransformDefault(void* argument, DisplayNode* node);
void MobTransformRace(void* argument, DisplayNode* node);

// Map records exist only for a world image with a "MAPD" entry.
bool MapRecordSystemStart();
void MapRecordSystemStop();
