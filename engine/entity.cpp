/*
 * Links entities into trees, turns their position, orientation and scale into local matrices, and
 * walks the trees to draw or prelight them. The transform setters mostly store values and raise
 * changed bits; N3D_UpdateAllEntities later rebuilds the matrices and clears the bits. It has to
 * run before a walk, which reads the local matrices as they stand. World matrices are not stored:
 * each walk passes them down from parent to child. Pool membership decides lifetime, as
 * N3D_DeleteEntity destroys only what it could remove from the pool.
 */
#include "engine/entity.h"

#include <cstring>

#include "engine/engine_objects.h"

void N3D_NODELINK::Clear() { parent = firstChild = nextSibling = nullptr; }

// The chain must not already hang under this node, or the list would close into a loop;
// AttachChild unlinks the child first for that reason.
void N3D_NODELINK::AppendChildren(N3D_ENTITY* chain) {
  for (N3D_ENTITY* e = chain; e; e = e->link.nextSibling) e->link.parent = owner;
  if (!firstChild) {
    firstChild = chain;
    return;
  }
  N3D_ENTITY* last = firstChild;
  while (last->link.nextSibling) last = last->link.nextSibling;
  last->link.nextSibling = chain;
}

void N3D_NODELINK::Unlink() {
  if (parent) {
    // Follows the pointers rather than the nodes, so the first child needs no special case. With
    // children A, B, C, unlinking B writes C into A's nextSibling; unlinking A writes B into the
    // parent's firstChild.
    N3D_ENTITY** at = &parent->link.firstChild;
    while (*at && *at != owner) at = &(*at)->link.nextSibling;
    if (*at) *at = nextSibling;
  }
  parent = nullptr;
  nextSibling = nullptr;
}

void N3D_NODELINK::RemoveKeepChildren() {
  Unlink();
  for (N3D_ENTITY* child = firstChild; child; child = child->link.nextSibling)
    child->link.parent = nullptr;
  firstChild = nullptr;
}

N3D_ENTITY::N3D_ENTITY() : link(this), flags(kEntityKindPlain) {}

// The copy gets a fresh link owned by itself, with no parent, children or sibling, and is not in
// the pool. Register resets position, orientation, scale and local matrix, so set those after
// registering.
N3D_ENTITY::N3D_ENTITY(const N3D_ENTITY& other)
    : link(this),
      flags(other.flags),
      overrideOn(other.overrideOn),
      overrideOff(other.overrideOff),
      scale(other.scale),
      radius(other.radius),
      orientation(other.orientation),
      local(other.local),
      viewDistance(other.viewDistance) {
  std::memcpy(centre, other.centre, sizeof centre);
  std::memcpy(target, other.target, sizeof target);
  std::memcpy(boxMax, other.boxMax, sizeof boxMax);
  std::memcpy(boxMin, other.boxMin, sizeof boxMin);
  std::memcpy(position, other.position, sizeof position);
}

bool N3D_ENTITY::Register() {
  // Joins the pool before touching any field, so a full pool leaves the entity unchanged.
  if (!gEntityPool.Add(this)) return false;
  flags |= kEntityActive | kEntityChanged;
  position[0] = position[1] = position[2] = 0.0f;
  orientation = Quat{1.0f, 0.0f, 0.0f, 0.0f};
  link.Clear();
  scale = 1.0f;
  Mat4Identity(local);
  return true;
}

void N3D_ENTITY::UpdateMatrix() {
  if (flags & kEntityOrientationChanged) {
    // Rewrites the rotation before scaling it, so repeated updates don't multiply the scale up.
    QuatToMatrix4(local, orientation);
    if (flags & kEntityScaled)
      for (int i = 0; i < 12; ++i) local[i] *= scale;
  }
  // Tests both changed bits, so the translation is also written again after a rotation rebuild.
  if (flags & kEntityChanged) {
    local[12] = position[0];
    local[13] = position[1];
    local[14] = position[2];
  }
}

// Unlinking cuts the child's sibling pointer, so only the child and its subtree move. The child
// must not be this entity or one of its ancestors, as the walks would then recurse without end.
bool N3D_ENTITY::AttachChild(N3D_ENTITY* child) {
  if (!child) return false;
  child->link.Unlink();
  link.AppendChildren(child);
  return true;
}

bool N3D_ENTITY::SetPosition(const float p[3]) {
  std::memcpy(position, p, sizeof position);
  flags |= kEntityPositionChanged;
  return true;
}

bool N3D_ENTITY::SetOrientation(const Quat& q) {
  orientation = q;
  flags |= kEntityOrientationChanged;
  return true;
}

bool N3D_ENTITY::SetScale(float newScale) {
  // The radius follows the scale: 6 at scale 2 becomes 9 at scale 3. An old scale of 0 skips the
  // division.
  if (scale != 0.0f) radius = radius / scale * newScale;
  scale = newScale;
  // Scale is baked into the rotation elements, which UpdateMatrix rebuilds only for the
  // orientation bit.
  flags |= kEntityOrientationChanged;
  if (newScale == 1.0f)
    flags &= ~kEntityScaled;
  else
    flags |= kEntityScaled;
  return true;
}

bool N3D_ENTITY::LookAt(const float targetPoint[3], const float up[3]) {
  std::memcpy(target, targetPoint, sizeof target);
  Mat4 frame;
  Mat4LookAt(frame, Vec3{targetPoint[0], targetPoint[1], targetPoint[2]},
             Vec3{position[0], position[1], position[2]}, Vec3{up[0], up[1], up[2]});
  for (int i = 0; i < 12; ++i) local[i] = frame[i];
  // The frame goes straight into the local matrix and the quaternion stays as it was, so the
  // orientation bit is cleared to stop UpdateMatrix overwriting the frame. The position bit still
  // gets the translation written.
  flags = (flags & ~kEntityOrientationChanged) | kEntityPositionChanged;
  return true;
}

bool N3D_ENTITY::SetRenderStateOverride(uint32_t bitsOn, uint32_t bitsOff) {
  overrideOn = bitsOn;
  overrideOff = bitsOff;
  flags |= kEntityRenderOverride;
  return true;
}

bool N3D_ENTITY::SetVisible(bool on) {
  if (on)
    flags |= kEntitySubmit;
  else
    flags &= ~kEntitySubmit;
  return true;
}

int N3D_ENTITY::SetActive(bool on) {
  if (on)
    flags |= kEntityActive;
  else
    flags &= ~kEntityActive;
  return 1;
}

// The result points at this entity's local matrix or at the caller's storage, so it must not
// outlive either.
const Mat4* N3D_ENTITY::WorldMatrix(const Mat4* parentWorld, Mat4* world) {
  const bool translationOnly = (flags & kEntityTranslationOnly) != 0;
  if (!parentWorld) return translationOnly ? nullptr : &local;
  if (translationOnly)
    Mat4MulTranslation(*world, local, *parentWorld);
  else
    Mat4MulAffine(*world, local, *parentWorld);
  return world;
}

void N3D_ENTITY::RenderSubtree(const Mat4* parentWorld) {
  Mat4 world;
  // Leaf kinds return before the sibling and child steps, and without a parent they use the local
  // matrix even when marked translation-only.
  if (flags & kEntityLeafKinds) {
    const Mat4* own = parentWorld ? WorldMatrix(parentWorld, &world) : &local;
    if (flags & kEntityActive) Render(own);
    return;
  }
  // Recursing into the sibling first draws a chain backwards: A, B, C come out as C, B, A, each
  // after its own children.
  if (link.nextSibling) link.nextSibling->RenderSubtree(parentWorld);
  const Mat4* own = WorldMatrix(parentWorld, &world);
  if (link.firstChild) {
    if (flags & kEntityChildrenQueuedOnly)
      link.firstChild->RenderQueued(own);
    else
      link.firstChild->RenderSubtree(own);
  }
  // Inactivity hides only this entity; its children have already been walked.
  if (flags & kEntityActive) Render(own);
}

void N3D_ENTITY::RenderQueued(const Mat4* parentWorld) {
  if (link.nextSibling) link.nextSibling->RenderQueued(parentWorld);
  Mat4 world;
  const Mat4* own = WorldMatrix(parentWorld, &world);
  if (link.firstChild) link.firstChild->RenderQueued(own);
  // An inactive entity keeps its queued mark for a later walk.
  if ((flags & kEntityActive) && (flags & kEntityQueued)) {
    Render(own);
    flags &= ~kEntityQueued;
  }
}

// Unlike RenderSubtree, this has no shortcut for leaf kinds.
void N3D_ENTITY::PrelightSubtree(const Mat4* parentWorld) {
  if (link.nextSibling) link.nextSibling->PrelightSubtree(parentWorld);
  Mat4 world;
  const Mat4* own = WorldMatrix(parentWorld, &world);
  if (link.firstChild) link.firstChild->PrelightSubtree(own);
  if (flags & kEntityActive) Prelight(own);
}

bool N3D_DeleteEntity(N3D_ENTITY* entity) {
  if (!entity) return false;
  if (!gEntityPool.Remove(entity)) return true;
  // The destructor doesn't touch the links, so neighbours must be detached before the delete.
  entity->link.RemoveKeepChildren();
  delete entity;
  return true;
}

// Children aren't deleted with their parent; they become roots and are reached through their own
// slots.
void N3D_DeleteAllEntities() {
  for (int i = gEntityPool.Count() - 1; i >= 0; --i)
    if (auto* entity = static_cast<N3D_ENTITY*>(gEntityPool.Slot(i))) N3D_DeleteEntity(entity);
}

bool N3D_UpdateAllEntities() {
  for (int i = gEntityPool.Count() - 1; i >= 0; --i) {
    auto* entity = static_cast<N3D_ENTITY*>(gEntityPool.Slot(i));
    if (!entity || !(entity->flags & kEntityActive)) continue;
    N3D_ENTITY* parent = entity->link.parent;
    // The parent's bits must still be set when the child is reached. With the parent in slot 2 and
    // the child in slot 5, the descending loop meets the child first and it inherits both bits.
    if (!(entity->flags & kEntityChanged) && parent && (parent->flags & kEntityChanged))
      entity->flags |= kEntityChanged;
    if (entity->flags & kEntityChanged) {
      entity->UpdateMatrix();
      entity->OnTransformUpdated();
      // Cleared after OnTransformUpdated, so the hook can still see what changed.
      entity->flags &= ~kEntityChanged;
    }
  }
  return true;
}

bool N3D_ForEachEntity(uint32_t kindMask, void* context,
                       bool (*callback)(N3D_ENTITY* entity, void* context, int unused)) {
  for (int i = gEntityPool.Count() - 1; i >= 0; --i) {
    auto* entity = static_cast<N3D_ENTITY*>(gEntityPool.Slot(i));
    // Masking with kEntityKindBits keeps state bits from matching: a kindMask of 0x1 finds
    // nothing, although active entities carry that bit.
    if (!entity || !(entity->flags & kindMask & kEntityKindBits)) continue;
    if (!(entity->flags & (kEntitySubmit | kEntityForEach))) continue;
    if (!callback(entity, context, 0)) return false;
  }
  return true;
}

bool ReturnTrue() { return true; }
void NoOpWithArg(void* argument) {}
