// Mesh nodes draw a component, with up to eight alternatives (levels of
// detail); level-of-detail groups hold the levels of a loaded model over a
// tree of mesh nodes built from the model's parts.
#pragma once

#include <cstdint>

#include "engine/animation.h"
#include "engine/entity.h"

struct N3D_COMPONENT;

// Alternatives of a mesh node and levels of a group.
constexpr int kMeshNodeAlternatives = 8;
// Components of this many vertices or more do not fit the vertex cache.
constexpr uint16_t kMaxMeshNodeVertices = 4096;
// Part flag of a model part whose mesh is lit once.
constexpr uint32_t kModelPartPrelit = 0x4;

// One part of a loaded model's part tree.
struct N3D_MODELPART {
  N3D_COMPONENT* component;
  const char* name;
  float position[3];
  Quat orientation;
  uint32_t flags;
  const N3D_MODELPART* firstChild;
  const N3D_MODELPART* nextSibling;
};

// The user-data word of the mesh node being drawn, published while it draws.
extern uint32_t gCurrentNodeUserData;

struct N3D_MESHNODE : N3D_ENTITY {
  N3D_MESHNODE();
  ~N3D_MESHNODE() override;

  void Render(const Mat4* world) override;
  void Prelight(const Mat4* world) override;
  void UpdateBounds() override;
  const char* GetName() override { return name; }
  bool SelectAlternativeIfChanged(int index) override;
  bool SelectAlternative(int index) override;

  // index 0..7; false for any other.
  bool SetAlternative(N3D_COMPONENT* component, int index, uint32_t threshold);
  // Moves the position into the vertices and bounds (static scenery). True.
  bool BakePosition();

  N3D_COMPONENT* alternatives[kMeshNodeAlternatives] = {};
  uint32_t thresholds[kMeshNodeAlternatives] = {};
  uint16_t alternativeCount = 0;
  uint16_t currentAlternative = 0xFFFF;
  N3D_COMPONENT* component = nullptr;
  N3D_ANIMTRACK* currentTrack = nullptr;
  N3D_ANIMCONTROLLER animation = {};
  uint16_t vertexCount = 0;
  char* name = nullptr;
  uint32_t userData = 0;
};

struct N3D_LODGROUP : N3D_ENTITY {
  N3D_LODGROUP();

  void Animate() override { animation.Tick(this); }
  bool SelectAlternativeIfChanged(int index) override { return SelectAlternative(index); }
  // False when the index is not a filled level; otherwise the level's
  // component goes to the root mesh node and its descendants switch to
  // their alternative of the same index.
  bool SelectAlternative(int index) override;

  // index 0..7; false for any other.
  bool SetLevel(N3D_COMPONENT* component, int index, uint32_t squaredDistance);

  N3D_COMPONENT* levels[kMeshNodeAlternatives] = {};
  uint32_t thresholds[kMeshNodeAlternatives] = {};
  uint16_t levelCount = 0;
  uint16_t currentLevel = 0xFFFF;
  N3D_ANIMCONTROLLER animation = {};
};

// A registered mesh node for the component (alternative 0 and current),
// named with a copy of name. False, out null, for a component of 4096
// vertices or more or a full entity pool.
bool N3D_CreateMeshNode(N3D_MESHNODE** out, N3D_COMPONENT* component, const char* name);
void N3D_DestroyMeshNode(N3D_MESHNODE* node);
// A registered group; with a part tree, the mesh nodes under it and level 0
// selected. False when a node cannot be made (the group stays registered).
bool N3D_CreateLodGroup(N3D_LODGROUP** out, const N3D_MODELPART* parts);
// A mesh node for each part under node, with its children, then the parts
// that follow it (N3D_BuildMeshNodeSiblings).
bool N3D_BuildMeshNodeTree(N3D_ENTITY* node, const N3D_MODELPART* part);
bool N3D_BuildMeshNodeSiblings(N3D_ENTITY* node, const N3D_MODELPART* part);
bool N3D_AddComponentNode(N3D_ENTITY* node, N3D_COMPONENT* component, const char* name);
