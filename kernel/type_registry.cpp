/*
 * Binds object types on demand from a fixed table into a pool of records. A record moves from the
 * free list to the tail of the bound list, which the init and shutdown passes then walk from its
 * head. The pool must be started before anything can be bound, and shutdown has to run before the
 * pool is freed, because freeing empties the bound list without calling the types.
 */
#include "kernel/type_registry.h"
#include "platform/missing_service.h"

#include <new>

namespace {

ObjectType* gTypes = nullptr;  // the pool's block
ObjectType* gFree = nullptr;   // free list through next
ObjectType* gFirst = nullptr;  // bound list, in binding order
ObjectType* gLast = nullptr;
int gBound = 0;

ObjectHandler gPlaceSlotObject = nullptr;
ObjectHandler gShowSlotObject = nullptr;

int32_t InitNothing() { return 1; }

// Bound records keep this wrapper, not the installed handler, so a handler installed or replaced
// after binding takes effect on the next call.
int32_t PlaceSlotObjectType(void* objectView, int32_t mode) {
  return platform::ServiceInstalled(gPlaceSlotObject, "object type", "slot object placing")
             ? gPlaceSlotObject(objectView, mode)
             : 0;
}
int32_t ShowSlotObjectType(void* objectView, int32_t mode) {
  return platform::ServiceInstalled(gShowSlotObject, "object type", "slot object showing")
             ? gShowSlotObject(objectView, mode)
             : 0;
}

struct TypeRow {
  uint32_t tag;
  int32_t (*init)();
  ObjectHandler handler;
  void (*shutdown)();
};

// The game's object types; a row with tag 0 ends the table.
const TypeRow kTypeTable[] = {
    {MakeTag("SPR8"), InitNothing, NullTypeHandler, nullptr},
    {MakeTag("SPRC"), InitNothing, NullTypeHandler, nullptr},
    {MakeTag("SPRD"), InitNothing, NullTypeHandler, nullptr},
    {MakeTag("MAPD"), InitNothing, NullTypeHandler, nullptr},
    {MakeTag("MAPZ"), InitNothing, NullTypeHandler, nullptr},
    {MakeTag("SPTD"), InitNothing, NullTypeHandler, nullptr},
    {MakeTag("BLTD"), InitNothing, NullTypeHandler, nullptr},
    {MakeTag("FMV8"), InitNothing, NullTypeHandler, nullptr},
    {MakeTag("CAMV"), InitNothing, NullTypeHandler, nullptr},
    {MakeTag("3DOB"), InitNothing, PlaceSlotObjectType, nullptr},
    {MakeTag("3DTN"), InitNothing, ShowSlotObjectType, nullptr},
    {0, nullptr, nullptr, nullptr},
};

}  // namespace

bool TypePoolStart() {
  TypePoolFree();
  gTypes = new (std::nothrow) ObjectType[kObjectTypeCount]{};
  if (!gTypes) return false;
  // Pushing from the last record down leaves record 0 at the head, so the first bind takes
  // gTypes[0] and the sixteenth gTypes[15].
  for (int i = kObjectTypeCount - 1; i >= 0; --i) {
    gTypes[i].next = gFree;
    gFree = &gTypes[i];
  }
  return true;
}

void TypePoolFree() {
  delete[] gTypes;
  gTypes = gFree = gFirst = gLast = nullptr;
  gBound = 0;
}

ObjectType* TypeBind(uint32_t tag) {
  // Searched first so that a tag is bound only once, and a bound tag is still found when the pool
  // is full.
  for (ObjectType* type = gFirst; type; type = type->next)
    if (type->tag == tag) return type;
  const TypeRow* row = kTypeTable;
  while (row->tag != 0 && row->tag != tag) ++row;
  // Tag 0 also ends here, since the search stops at the end row.
  if (row->tag == 0 || !gFree) return nullptr;
  ObjectType* type = gFree;
  // The free list must advance before the record is overwritten, which clears its next link.
  gFree = type->next;
  *type = ObjectType{nullptr, gLast, row->tag, row->init, row->handler, row->shutdown};
  if (gLast) gLast->next = type;
  else gFirst = type;
  gLast = type;
  ++gBound;
  return type;
}

bool TypesInitAll() {
  for (ObjectType* type = gFirst; type; type = type->next)
    if (type->init && !type->init()) return false;
  return true;
}

void TypesShutdownAll() {
  for (ObjectType* type = gFirst; type; type = type->next)
    if (type->shutdown) type->shutdown();
}

int TypesBound() { return gBound; }

int32_t NullTypeHandler(void*, int32_t) { return 0; }

void TypeGetSlotObjectHandlers(ObjectHandler* place, ObjectHandler* show) {
  *place = gPlaceSlotObject;
  *show = gShowSlotObject;
}

void TypeSetSlotObjectHandlers(ObjectHandler place, ObjectHandler show) {
  gPlaceSlotObject = place;
  gShowSlotObject = show;
}
