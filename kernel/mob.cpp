/*
 * Hands out mobs from a fixed pool and ties each to a display node, a model slot and optionally an
 * owner and a parent. A record is either on the singly linked free list or on the circular live
 * list, and its node pointer tells which. MobSystemStart must succeed before MobCreate can return
 * a mob. The node keeps the mob as its argument, through which the transform callbacks copy
 * placement into the node's view.
 */
#include "kernel/mob.h"

#include <cmath>
#include <memory>

#include "kernel/display_list.h"
#include "kernel/scene_layer.h"
#include "platform/missing_service.h"

namespace {

// An entry of the scene layer service table that the game left empty is logged once.
template <typename Entry>
bool Installed(Entry entry, const char* name) {
  return platform::ServiceInstalled(entry, "scene layer", name);
}

struct MobPool {
  Mob mobs[kMobCount];
  Mob live;          // sentinel of the live list, in creation order
  Mob* free = nullptr;  // linked through next
  int liveCount = 0;
};

std::unique_ptr<MobPool> gPool;
MobDisplayCallback gMobCallback = MobTransformDefault;
// Copied into every new mob: links cleared, position at the origin, no
// slot, scale 1.0.
Mob gTemplate;

void MobTemplateReset() { gTemplate = Mob{}; }

// Without a pool no pointer qualifies, so the calls that check through here ignore mobs kept from
// before MobDestroyAll.
bool InPool(const Mob* mob) {
  return gPool && mob >= gPool->mobs && mob < gPool->mobs + kMobCount;
}

bool IsLive(const Mob* mob) {
  // A free mob has no node: every live one has.
  return InPool(mob) && mob->node != nullptr;
}

// Truncates toward zero (12.9 gives 12, -12.9 gives -12). The limits are tested first because
// casting an out-of-range float is undefined; 2147483520 is the largest float below 2^31.
// Infinities and NaN give 0.
int32_t DepthKey(float z) {
  if (!std::isfinite(z)) return 0;
  if (z >= 2147483520.0f) return INT32_MAX;
  if (z <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(z);
}

}  // namespace

bool MobSystemStart() {
  gPool.reset(new (std::nothrow) MobPool);
  if (!gPool) return false;
  MobTemplateReset();
  gPool->live.next = gPool->live.previous = &gPool->live;
  gPool->free = nullptr;
  // Filling from the top down leaves mobs[0] at the head, so the first create takes it.
  for (int i = kMobCount - 1; i >= 0; --i) {
    gPool->mobs[i] = Mob{};
    gPool->mobs[i].next = gPool->free;
    gPool->free = &gPool->mobs[i];
  }
  // A callback set before the start is lost here.
  gMobCallback = MobTransformDefault;
  return true;
}

void MobDestroyAll() {
  if (!gPool) return;
  while (gPool->live.next != &gPool->live) MobDestroy(gPool->live.next);
  gPool.reset();
}

Mob* MobCreate(int32_t model, MobOwner* owner, Mob* parent) {
  if (!gPool || !gPool->free) return nullptr;
  if (parent && !IsLive(parent)) parent = nullptr;
  Mob* mob = gPool->free;
  // The node is made before the record leaves the free list, so a failure here needs no undoing.
  DisplayNode* node = DisplayNodeCreate(mob, gMobCallback);
  if (!node) return nullptr;
  gPool->free = mob->next;
  *mob = gTemplate;
  mob->node = node;
  Mob& live = gPool->live;
  mob->next = &live;
  mob->previous = live.previous;
  live.previous->next = mob;
  live.previous = mob;
  ++gPool->liveCount;

  mob->model = model;
  mob->owner = owner;
  if (owner) owner->mob = mob;
  const SceneLayerServices& scene = GetSceneLayerServices();
  if (parent) {
    mob->parent = parent;
    mob->nextSibling = parent->firstChild;
    parent->firstChild = mob;
    for (int i = 0; i < 3; ++i) mob->position[i] = parent->position[i];
    // An inherited owner's back link is not redirected: it keeps pointing where it did, typically
    // at the parent.
    if (!mob->owner && parent->owner) mob->owner = parent->owner;
    mob->slot =
        Installed(scene.loadSlotChildModel, "loadSlotChildModel") ? scene.loadSlotChildModel(model, parent->slot) : -1;
  } else {
    mob->slot = Installed(scene.loadSlotModel, "loadSlotModel") ? scene.loadSlotModel(model) : -1;
  }
  mob->radius = Installed(scene.getSlotRadius, "getSlotRadius") ? scene.getSlotRadius(mob->slot) : 0.0f;
  return mob;
}

void MobDestroy(Mob* mob) {
  if (!IsLive(mob)) return;
  DisplayNode* node = mob->node;
  if (node->view.block) {
    ::operator delete(node->view.block);
    node->view.block = nullptr;
  }
  node->flags |= kDisplayNodeDead;
  // The node outlasts the mob's record; both transform callbacks return at once on a null
  // argument.
  node->argument = nullptr;

  if (Mob* parent = mob->parent) {
    for (Mob** link = &parent->firstChild; *link; link = &(*link)->nextSibling) {
      if (*link == mob) {
        *link = mob->nextSibling;
        break;
      }
    }
  }
  for (Mob* child = mob->firstChild; child;) {
    // Read before the link is cleared below, or the walk would stop after one child.
    Mob* next = child->nextSibling;
    child->parent = nullptr;
    child->nextSibling = nullptr;
    child = next;
  }
  mob->firstChild = nullptr;

  // The owner may point at another mob, as with an inherited owner or one reused for a later mob;
  // that link must survive.
  if (mob->owner && mob->owner->mob == mob) mob->owner->mob = nullptr;
  const SceneLayerServices& scene = GetSceneLayerServices();
  if (Installed(scene.freeObjectSlot, "freeObjectSlot") && mob->slot >= 0) scene.freeObjectSlot(mob->slot);

  mob->previous->next = mob->next;
  mob->next->previous = mob->previous;
  --gPool->liveCount;
  *mob = Mob{};
  // The reset above cleared the node, so a second destroy fails IsLive and cannot put the record
  // on the free list twice.
  mob->next = gPool->free;
  gPool->free = mob;
}

Mob* GetMobList() { return gPool ? &gPool->live : nullptr; }
int MobLiveCount() { return gPool ? gPool->liveCount : 0; }

// Existing nodes keep the callback they were created with.
void MobSetDisplayCallback(MobDisplayCallback callback) { gMobCallback = callback; }
MobDisplayCallback MobGetDisplayCallback() { return gMobCallback; }

void MobTransformDefault(void* argument, DisplayNode* node) {
  const Mob* mob = static_cast<const Mob*>(argument);
  if (!mob || !node) return;
  node->view.depthKey = DepthKey(mob->position[2]);
  node->view.object = nullptr;
  node->view.viewport = DisplayScreenViewport();
}

void MobTransformRace(void* argument, DisplayNode* node) {
  Mob* mob = static_cast<Mob*>(argument);
  if (!mob || !node) return;
  ObjectView& view = node->view;
  view.depthKey = DepthKey(mob->position[2]);
  const SceneLayerServices& scene = GetSceneLayerServices();
  view.object = Installed(scene.getObjectSlot, "getObjectSlot") ? scene.getObjectSlot(mob->slot) : nullptr;
  for (int i = 0; i < 4; ++i) view.orientation[i] = mob->orientation[i];
  for (int i = 0; i < 3; ++i) view.position[i] = mob->position[i];
  view.scale = mob->scale;
  // A scale of 2.0 reaches the view once; unless it is written again, the next call copies 1.0.
  // Position and orientation persist.
  mob->scale = 1.0f;
  view.viewport = DisplayScreenViewport();
}

bool MapRecordSystemStart() { return true; }
void MapRecordSystemStop() {}
