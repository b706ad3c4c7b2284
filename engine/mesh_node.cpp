/*
 * Builds trees of entity nodes that draw components and switches them between levels of detail. A
 * part tree is walked depth first: each part becomes a registered node, attached under its parent,
 * placed, bounded and then given its children. An index chosen on a group or node spreads through
 * child and sibling links, each node swapping in its own alternative. Drawing sets up render
 * state, lights and the user-data word before the component is drawn; the flags record whether
 * lighting is worked out per draw or was done once.
 */
#include "engine/mesh_node.h"

#include <cstring>

#include "engine/component.h"
#include "engine/lights.h"
#include "engine/render_state.h"

uint32_t gCurrentNodeUserData = 0;

namespace {

bool IsMeshKind(const N3D_ENTITY* entity) {
  return entity && (entity->flags & (kEntityKindMeshNode | kEntityLeafKindB));
}

char* CopyName(const char* name) {
  if (!name) return nullptr;
  size_t length = std::strlen(name);
  char* copy = new char[length + 1];
  std::memcpy(copy, name, length + 1);
  return copy;
}

// Counts the filled slots, not the highest index: with slots 0 and 3 set the result is 2.
uint16_t CountFilled(N3D_COMPONENT* const* slots) {
  uint16_t count = 0;
  for (int i = 0; i < kMeshNodeAlternatives; ++i)
    if (slots[i]) ++count;
  return count;
}

// A mesh node for one part under node, placed and bounded, with the part's
// children under it.
bool BuildPart(N3D_ENTITY* node, const N3D_MODELPART* part) {
  N3D_MESHNODE* mesh = nullptr;
  // A failure here leaves the nodes of earlier parts attached; nothing in the build takes them
  // down.
  if (!N3D_CreateMeshNode(&mesh, part->component, part->name)) return false;
  node->AttachChild(mesh);
  // The part's place goes to the node made for it (not to the parent's
  // first child, which for every sibling after the first is another node).
  mesh->SetPosition(part->position);
  mesh->SetOrientation(part->orientation);
  mesh->UpdateBounds();
  if (part->flags & kModelPartPrelit) mesh->flags |= kEntityPrelit;
  if (part->firstChild) return N3D_BuildMeshNodeTree(mesh, part->firstChild);
  return true;
}

}  // namespace

N3D_MESHNODE::N3D_MESHNODE() { flags = kEntityKindMeshNode; }

N3D_MESHNODE::~N3D_MESHNODE() {
  delete[] name;
  name = nullptr;
}

void N3D_MESHNODE::Render(const Mat4* world) {
  if (!component) return;
  uint32_t saved = 0;
  const bool override = (flags & kEntityRenderOverride) != 0;
  if (override) {
    // The bits are saved first because the masks may change ones the caller had set. Switching on
    // comes before switching off, so a bit named in both masks ends up off.
    saved = N3D_GetRenderStateBits();
    N3D_SetRenderStateBits(overrideOn, true);
    N3D_SetRenderStateBits(overrideOff, false);
  }
  if (!(flags & kEntityPrelit)) N3D_TransformLights(this, world);
  // A request that Prelight has not served is served here, once: the flag is swapped for
  // kEntityPrelit, so the next draw skips both lighting steps.
  if (flags & kEntityPrelightRequested) {
    N3D_PrelightComponent(component, world, flags);
    flags = (flags & ~kEntityPrelightRequested) | kEntityPrelit;
  }
  gCurrentNodeUserData = userData;
  N3D_DrawComponent(component, world, flags);
  if (override) N3D_RestoreRenderStateBits(saved);
}

void N3D_MESHNODE::Prelight(const Mat4* world) {
  // Does the lighting part of Render ahead of time and draws nothing. Render later finds the
  // request cleared and the node marked prelit.
  if (!(flags & kEntityPrelightRequested) || !component) return;
  uint32_t saved = 0;
  const bool override = (flags & kEntityRenderOverride) != 0;
  if (override) {
    saved = N3D_GetRenderStateBits();
    N3D_SetRenderStateBits(overrideOn, true);
    N3D_SetRenderStateBits(overrideOff, false);
  }
  N3D_TransformLights(this, world);
  N3D_PrelightComponent(component, world, flags);
  flags = (flags & ~kEntityPrelightRequested) | kEntityPrelit;
  gCurrentNodeUserData = userData;
  if (override) N3D_RestoreRenderStateBits(saved);
}

void N3D_MESHNODE::UpdateBounds() {
  if (!component) return;
  component->GetBoundingSphere(&radius, centre);
  float box[6];
  component->GetBoundingBox(box);
  // The box comes with its maximum corner in floats 0 to 2 and its minimum corner in 3 to 5.
  std::memcpy(boxMax, box, sizeof boxMax);
  std::memcpy(boxMin, box + 3, sizeof boxMin);
  flags |= kEntityBoundsComputed;
}

bool N3D_MESHNODE::SetAlternative(N3D_COMPONENT* c, int index, uint32_t threshold) {
  if (index < 0 || index >= kMeshNodeAlternatives) return false;
  alternatives[index] = c;
  thresholds[index] = threshold;
  // Only the slot changes; the drawn component stays until an index is selected. To show a new
  // component under the current index, SelectAlternative is needed, since
  // SelectAlternativeIfChanged returns false for it.
  alternativeCount = CountFilled(alternatives);
  return true;
}

bool N3D_MESHNODE::SelectAlternative(int index) {
  if (index < 0 || index >= kMeshNodeAlternatives) return false;
  currentAlternative = uint16_t(index);
  // An empty slot makes component null, and Render then draws nothing for this node.
  component = alternatives[index];
  // Each sibling passes the call on to the next, so one call on a first child covers its row and
  // what lies below, up to a link that is not of a mesh kind.
  if (IsMeshKind(link.nextSibling)) link.nextSibling->SelectAlternative(index);
  if (IsMeshKind(link.firstChild)) link.firstChild->SelectAlternative(index);
  return true;
}

bool N3D_MESHNODE::SelectAlternativeIfChanged(int index) {
  // A node that already has the index ends the walk: its siblings and children are not visited.
  // The initial 0xFFFF matches no valid index, so a first selection always goes through.
  if (index < 0 || index >= kMeshNodeAlternatives || index == currentAlternative) return false;
  currentAlternative = uint16_t(index);
  component = alternatives[index];
  N3D_ENTITY* sibling = link.nextSibling;
  N3D_ENTITY* child = link.firstChild;
  if (sibling && (sibling->flags & kEntityKindMeshNode)) sibling->SelectAlternativeIfChanged(index);
  if (child && (child->flags & kEntityKindMeshNode)) child->SelectAlternativeIfChanged(index);
  return true;
}

bool N3D_MESHNODE::BakePosition() {
  if (flags & kEntityPositionBaked) return true;
  for (int k = 0; k < 3; ++k) {
    centre[k] += position[k];
    boxMax[k] += position[k];
    boxMin[k] += position[k];
  }
  // The vertices belong to the component's triangle set, so every node that draws the component
  // sees them move.
  if (component && component->triangleSet) {
    N3D_TRIANGLESET* set = component->triangleSet;
    for (uint32_t i = 0; i < set->vertexCount; ++i) {
      set->vertices[i].x += position[0];
      set->vertices[i].y += position[1];
      set->vertices[i].z += position[2];
    }
  }
  flags |= kEntityPositionBaked;
  position[0] = position[1] = position[2] = 0.0f;
  // The local matrix still carries the old position: rebuild it.
  flags |= kEntityPositionChanged;
  return true;
}

N3D_LODGROUP::N3D_LODGROUP() { flags = kEntityKindLodGroup; }

bool N3D_LODGROUP::SetLevel(N3D_COMPONENT* c, int index, uint32_t squaredDistance) {
  if (index < 0 || index >= kMeshNodeAlternatives) return false;
  levels[index] = c;
  thresholds[index] = squaredDistance;
  levelCount = CountFilled(levels);
  return true;
}

bool N3D_LODGROUP::SelectAlternative(int index) {
  // Checked against the eight level slots as well as the count, so an index
  // past the last slot is never read.
  if (index < 0 || index >= kMeshNodeAlternatives || index > levelCount || !levels[index])
    return false;
  currentLevel = uint16_t(index);
  N3D_ENTITY* root = link.firstChild;
  if (root && (root->flags & kEntityKindMeshNode)) {
    static_cast<N3D_MESHNODE*>(root)->component = levels[index];
    // Children that already show this level stop the walk at the first node.
    if (root->link.firstChild) root->link.firstChild->SelectAlternativeIfChanged(index);
  }
  return true;
}

bool N3D_CreateMeshNode(N3D_MESHNODE** out, N3D_COMPONENT* component, const char* name) {
  *out = nullptr;
  uint16_t vertices = 0;
  if (component) component->GetVertexCount(&vertices);
  // Tested before anything is allocated: 4095 vertices pass, 4096 do not. A null component counts
  // as 0 and gives an empty node.
  if (vertices >= kMaxMeshNodeVertices) return false;
  auto* node = new N3D_MESHNODE();
  node->alternatives[0] = component;
  node->alternativeCount = component ? 1 : 0;
  node->component = component;
  node->SetScale(1.0f);
  node->name = CopyName(name);
  node->vertexCount = vertices;
  if (!node->Register()) {
    // The destructor also frees the copied name.
    delete node;
    return false;
  }
  *out = node;
  return true;
}

void N3D_DestroyMeshNode(N3D_MESHNODE* node) { N3D_DeleteEntity(node); }

bool N3D_CreateLodGroup(N3D_LODGROUP** out, const N3D_MODELPART* parts) {
  *out = nullptr;
  auto* group = new N3D_LODGROUP();
  if (!group->Register()) {
    delete group;
    return false;
  }
  *out = group;
  if (parts) {
    // The group was handed out above, so after a failure the caller still holds it, with the parts
    // made so far.
    if (!N3D_BuildMeshNodeTree(group, parts)) return false;
    group->SelectAlternativeIfChanged(0);
  }
  return true;
}

bool N3D_BuildMeshNodeTree(N3D_ENTITY* node, const N3D_MODELPART* part) {
  if (!BuildPart(node, part)) return false;
  return part->nextSibling ? N3D_BuildMeshNodeSiblings(node, part->nextSibling) : true;
}

bool N3D_BuildMeshNodeSiblings(N3D_ENTITY* node, const N3D_MODELPART* part) {
  // Siblings are walked in a loop, so the call depth grows with the nesting of parts and not with
  // the length of a row.
  for (; part; part = part->nextSibling)
    if (!BuildPart(node, part)) return false;
  return true;
}

bool N3D_AddComponentNode(N3D_ENTITY* node, N3D_COMPONENT* component, const char* name) {
  N3D_MESHNODE* mesh = nullptr;
  if (!N3D_CreateMeshNode(&mesh, component, name)) return false;
  node->AttachChild(mesh);
  return true;
}
