// Entities: every object the engine places in a scene is a node of a tree
// with a position, an orientation and a local matrix, kept in the entity
// pool. Derived kinds draw a mesh (engine/mesh_node.h), look at the scene
// (engine/camera.h) or light it. Window thread only.
#pragma once

#include <cstdint>

#include "math/matrix.h"
#include "math/quaternion.h"

struct N3D_ENTITY;

// Flag bits of N3D_ENTITY::flags.
constexpr uint32_t kEntityActive = 0x1;
constexpr uint32_t kEntityKindPlain = 0x2;
constexpr uint32_t kEntityKindMeshNode = 0x4;
constexpr uint32_t kEntityKindLodGroup = 0x8;
constexpr uint32_t kEntityKindCamera = 0x10;
constexpr uint32_t kEntityKindLight = 0x20;
constexpr uint32_t kEntityOrientationChanged = 0x40;
constexpr uint32_t kEntityPositionChanged = 0x80;
constexpr uint32_t kEntityChanged = kEntityOrientationChanged | kEntityPositionChanged;
constexpr uint32_t kEntitySubmit = 0x100;
constexpr uint32_t kEntityQueued = 0x800;
constexpr uint32_t kEntityChildrenQueuedOnly = 0x1000;
constexpr uint32_t kEntityBoundsComputed = 0x2000;
constexpr uint32_t kEntityInsideView = 0x4000;
constexpr uint32_t kEntityPositionBaked = 0x8000;
constexpr uint32_t kEntityPrelit = 0x10000;
constexpr uint32_t kEntityScaled = 0x20000;
constexpr uint32_t kEntityForEach = 0x40000;
constexpr uint32_t kEntityRenderOverride = 0x80000;
constexpr uint32_t kEntityPrelightRequested = 0x200000;
constexpr uint32_t kEntityKindText3D = 0x400000;
constexpr uint32_t kEntityLeafKindA = 0x800000;
constexpr uint32_t kEntityLeafKindB = 0x1000000;
constexpr uint32_t kEntityLeafKinds = kEntityLeafKindA | kEntityLeafKindB;
constexpr uint32_t kCameraViewChanged = 0x2000000;
// For cameras the projection changed; for other entities: compose with the
// parent by translation only.
constexpr uint32_t kCameraProjectionChanged = 0x4000000;
constexpr uint32_t kEntityTranslationOnly = 0x4000000;
constexpr uint32_t kCameraViewRebuilt = 0x8000000;
// The kind bits N3D_ForEachEntity matches against.
constexpr uint32_t kEntityKindBits = 0x1C0003E;

// The tree link every entity embeds: parent, first child, next sibling.
struct N3D_NODELINK {
  explicit N3D_NODELINK(N3D_ENTITY* owner) : owner(owner) {}
  // No parent, children or sibling.
  void Clear();
  // Appends a sibling chain at the end of this node's children and makes this
  // node their parent.
  void AppendChildren(N3D_ENTITY* chain);
  // Removes the node with its subtree from its parent's children.
  void Unlink();
  // Removes the node from its parent's children; its children lose their
  // parent and become roots, keeping their sibling chain.
  void RemoveKeepChildren();

  N3D_ENTITY* owner;
  N3D_ENTITY* parent = nullptr;
  N3D_ENTITY* firstChild = nullptr;
  N3D_ENTITY* nextSibling = nullptr;
};

struct N3D_ENTITY {
  N3D_ENTITY();
  N3D_ENTITY(const N3D_ENTITY& other);
  N3D_ENTITY& operator=(const N3D_ENTITY&) = delete;

  // The kind's own operations, in the order of the engine's virtual table.
  virtual ~N3D_ENTITY() = default;
  virtual void OnTransformUpdated() {}
  virtual void Animate() {}
  // Draws this entity alone with its world matrix (null: identity).
  virtual void Render(const Mat4* world) {}
  virtual void Prelight(const Mat4* world) {}
  virtual void UpdateBounds() {}
  virtual const char* GetName() { return nullptr; }
  virtual bool SelectAlternativeIfChanged(int index) { return false; }
  virtual bool SelectAlternative(int index) { return false; }
  // Rebuilds the local matrix from the changed orientation, scale and position.
  virtual void UpdateMatrix();

  // Adds the entity to the pool with the defaults: active, both changed bits,
  // position 0, identity orientation and matrix, scale 1, no links. False
  // when the pool is full: the creating function then frees it and fails.
  bool Register();
  bool AttachChild(N3D_ENTITY* child);
  bool SetPosition(const float position[3]);
  bool SetOrientation(const Quat& orientation);
  bool SetScale(float newScale);
  bool LookAt(const float targetPoint[3], const float up[3]);
  bool SetRenderStateOverride(uint32_t bitsOn, uint32_t bitsOff);
  bool SetVisible(bool on);
  int SetActive(bool on);

  // The subtree walks: siblings first, then the children with this entity's
  // world matrix, then this entity (kinds drawn as leaves draw alone).
  void RenderSubtree(const Mat4* parentWorld);
  // The same walk drawing only active entities marked queued (0x800),
  // clearing the mark.
  void RenderQueued(const Mat4* parentWorld);
  void PrelightSubtree(const Mat4* parentWorld);
  // This entity's world matrix under the parent's into *world; null when it
  // has none (translation-only without a parent).
  const Mat4* WorldMatrix(const Mat4* parentWorld, Mat4* world);

  N3D_NODELINK link;
  uint32_t flags;
  uint32_t overrideOn = 0;
  uint32_t overrideOff = 0;
  float scale = 1.0f;
  float radius = 0.0f;
  float centre[3] = {};
  float target[3] = {};
  float boxMax[3] = {};
  float boxMin[3] = {};
  float position[3] = {};
  Quat orientation = {1.0f, 0.0f, 0.0f, 0.0f};
  Mat4 local = {};
  float viewDistance = 0.0f;
};

// False for null; an entity not in the pool is left alone (true); otherwise
// it leaves the pool, its children become roots and it is destroyed.
bool N3D_DeleteEntity(N3D_ENTITY* entity);
void N3D_DeleteAllEntities();
// The per-frame transform update over the pool, highest slot first. True.
bool N3D_UpdateAllEntities();
// Calls back each entity of the kinds (a bit shared with kindMask) that is
// submitted (0x100) or marked 0x40000, highest slot first, until the
// callback returns false (the result is then false).
bool N3D_ForEachEntity(uint32_t kindMask, void* context,
                       bool (*callback)(N3D_ENTITY* entity, void* context, int unused));

// Do-nothing entries for the front end's screen tables and the network code.
bool ReturnTrue();
void NoOpWithArg(void* argument);
