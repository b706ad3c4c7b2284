// The object-type registry: handlers of the game's object kinds, bound by
// their four-character tag when a linked-data image names them, initialised
// at world start and shut down at world stop.
//
// A tag is a 32-bit value with its first character in the most significant
// byte and its last in the least ('SPR8' is 0x53505238), so a tag stored as
// a little-endian word in a file holds its characters last first.
// Pool of 16 types, made at every system start. Window thread only.
//
// The scene set-up starts and stops the images' owner tables and the file
// handles beside the types; their declarations come with this header.
#pragma once

#include <cstdint>

#include "kernel/file_handle.h"
#include "kernel/linked_image.h"

constexpr int kObjectTypeCount = 16;

constexpr uint32_t MakeTag(const char (&name)[5]) {
  return (uint32_t(uint8_t(name[0])) << 24) | (uint32_t(uint8_t(name[1])) << 16) |
         (uint32_t(uint8_t(name[2])) << 8) | uint32_t(uint8_t(name[3]));
}

// An object's handler, called with the display list's view of the object
// and a mode (4 hides the object).
using ObjectHandler = int32_t (*)(void* objectView, int32_t mode);

struct ObjectType {
  ObjectType* next;  // the bound list, in binding order
  ObjectType* prev;
  uint32_t tag;
  int32_t (*init)();  // 0 = failed; none = nothing to do
  ObjectHandler handler;
  void (*shutdown)();
};

// Makes the pool of 16 free types (an earlier pool is freed first); false
// when out of memory.
bool TypePoolStart();
void TypePoolFree();

// The bound type with that tag; a tag not yet bound is looked up in the
// game's type table and bound. 0 for a tag the table lacks, a full pool or
// no pool.
ObjectType* TypeBind(uint32_t tag);
// Calls every bound type's init in binding order; false at the first that
// fails (the later ones are not called).
bool TypesInitAll();
// Calls every bound type's shutdown.
void TypesShutdownAll();
// The number of bound types.
int TypesBound();

// The handler of the object kinds that need none: does nothing, returns 0.
int32_t NullTypeHandler(void* objectView, int32_t mode);

// The models of object slots ('3DOB' placed and shown or hidden, '3DTN'
// shown) are handled by the display list, which installs its two handlers
// here. Until then, and for a null handler, such objects do nothing and
// return 0.
void TypeSetSlotObjectHandlers(ObjectHandler place, ObjectHandler show);
// The handlers installed, null where none is.
void TypeGetSlotObjectHandlers(ObjectHandler* place, ObjectHandler* show);
