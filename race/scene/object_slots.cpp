/*
 * Keeps a fixed table of 512 object slots, fills them with models as engine nodes, and draws the
 * frame that shows them. LoadSlotModel gives a slot a level group with a mesh node beneath it;
 * LoadSlotChildModel makes a mesh node that hangs from another slot's mesh node, so the parent is
 * loaded first. In a frame, pass 0 updates the entities and opens it, pass 1 culls, queues and
 * draws the scene, pass 2 draws the interface, and EndRenderFrame closes it. A null node marks a
 * free slot. InstallSceneLayer hands these functions to the layer below.
 */
#include "race/scene/object_slots.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/component.h"
#include "engine/effect_slots.h"
#include "engine/entity.h"
#include "engine/material.h"
#include "engine/mesh_node.h"
#include "engine/model_reader.h"
#include "engine/render_stats.h"
#include "engine/render_state.h"
#include "engine/texture.h"
#include "engine/triangle_set.h"
#include "engine/viewport.h"
#include "fs/file_api.h"
#include "gamedata/game_files.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "kernel/data_paths.h"
#include "kernel/mob.h"
#include "kernel/scene_layer.h"
#include "math/vector.h"
#include "platform/debug_output.h"
#include "platform/missing_service.h"
#include "race/scene/display_device.h"
#include "video/fmv.h"

namespace {

// An entry of the render pass service table that the game left empty is logged once.
template <typename Entry>
bool Installed(Entry entry, const char* name) {
  return platform::ServiceInstalled(entry, "render pass", name);
}

}  // namespace

const ModelTableEntry gModelTable[kModelTableRows] = {
    {"car\\fast\\platinum\\carbody", 7},    {"car\\fast\\platinum\\wheelfl", 4},
    {"car\\fast\\platinum\\wheelfr", 4},    {"car\\fast\\platinum\\wheelrl", 4},
    {"car\\fast\\platinum\\wheelrr", 4},    {"bg_anims\\cube1", 0},
    {"bg_anims\\start", 0},                 {"bg_anims\\missile", 0},
    {"bg_anims\\missile", 0},               {"bg_anims\\missile", 0},
    {"bg_anims\\powerup", 0},               {"", 0},
    {"", 0},                                {"bg_anims\\shuttle", 0},
    {"car\\fast\\platinum\\carbody", 7},    {"", 0},
    {"cBomb", 0},                           {"car\\fast\\platinum\\wheelfl", 4},
    {"car\\fast\\platinum\\wheelfr", 4},    {"car\\fast\\platinum\\wheelrl", 4},
    {"car\\fast\\platinum\\wheelrr", 4},    {"car\\fast\\platinum\\carbody", 7},
    {"car\\fast\\iridium\\carbody", 7},     {"car\\fast\\titanium\\carbody", 7},
    {"car\\killer\\platinum\\wheelfl", 4},  {"car\\killer\\platinum\\wheelfr", 4},
    {"car\\killer\\platinum\\wheelrl", 4},  {"car\\killer\\platinum\\wheelrr", 4},
    {"car\\killer\\platinum\\carbody", 7},  {"car\\killer\\iridium\\carbody", 7},
    {"car\\killer\\titanium\\carbody", 7},  {"car\\killer\\titanium\\wheelfl", 4},
    {"car\\killer\\titanium\\wheelfr", 4},  {"car\\killer\\titanium\\wheelrl", 4},
    {"car\\killer\\titanium\\wheelrr", 4},  {"car\\rounder\\platinum\\wheelfl", 4},
    {"car\\rounder\\platinum\\wheelfr", 4}, {"car\\rounder\\platinum\\wheelrl", 4},
    {"car\\rounder\\platinum\\wheelrr", 4}, {"car\\rounder\\platinum\\carbody", 7},
    {"car\\rounder\\iridium\\carbody", 7},  {"car\\rounder\\titanium\\carbody", 7},
    {"car\\rounder\\titanium\\wheelfl", 4}, {"car\\rounder\\titanium\\wheelfr", 4},
    {"car\\rounder\\titanium\\wheelrl", 4}, {"car\\rounder\\titanium\\wheelrr", 4},
    {"car\\steady\\platinum\\wheelfl", 4},  {"car\\steady\\platinum\\wheelfr", 4},
    {"car\\steady\\platinum\\wheelrl", 4},  {"car\\steady\\platinum\\wheelrr", 4},
    {"car\\steady\\platinum\\carbody", 7},  {"car\\steady\\iridium\\carbody", 7},
    {"car\\steady\\titanium\\carbody", 7},  {"car\\secret\\wheelfl", 4},
    {"car\\secret\\wheelfr", 4},            {"car\\secret\\wheelrl", 4},
    {"car\\secret\\wheelrr", 4},            {"car\\secret\\carbody", 7},
    {"explosionBall", 0},                   {"carEnvelope", 0},
    {"bg_anims\\ship2", 0},                 {"bg_anims\\HaemoDisk", 0},
    {"bg_anims\\AirShip", 0},               {"bg_anims\\Waterfall", 0},
    {"UI\\trophy\\trophy_1", 0},            {"UI\\trophy\\trophy_2", 0},
    {"UI\\trophy\\trophy_3", 0},            {"UI\\trophy\\trophy_4", 0},
    {"UI\\trophy\\trophy_5", 0},            {"UI\\trophy\\trophy_6", 0},
    {"UI\\trophy\\trophy_7", 0},            {"UI\\trophy\\trophy_8", 0},
    {"bg_anims\\MarsShip", 0},              {"bg_anims\\SearchLight", 0},
    {"UI\\qzlogo", 0},                      {"UI\\qzring", 0},
};

// Levels below this one are not loaded; LoadLevels gives their places to the first level that is.
int32_t gFirstLodLevel = 0;
// Shared by all loads: a car's file overwrites what the previous one left, and LoadLevels squares
// the values right afterwards, so the distances must be read before the levels are loaded.
int32_t gLodDistances[8] = {};
// Only pass 0 starts switched on; the scene and interface passes draw nothing until
// SetRenderPassEnabled turns them on.
uint8_t gRenderPassEnabled[3] = {1, 0, 0};
// Set by pass 0 once N3D_BeginFrame has run; passes 1 and 2 draw nothing while it is 0.
uint8_t gFrameOpen = 0;
uint8_t gSceneDrawn = 0;
uint32_t gDrawnFrameCounter = 0;
N3D_VIEWPORT* gRaceViewport = nullptr;

namespace {

constexpr int kComponentSearchLast = 2559;
// The characters of a component name a model file holds.
constexpr size_t kModelComponentNameLength = 39;
constexpr uint32_t kGroupLitOnce = 0x10000;
constexpr uint32_t kQueuedTranslucent = 0x200;
constexpr uint32_t kFogBit = 0x1000;
constexpr int kPowerUpModel = 10;
constexpr int kShadowModel = 12;

ObjectSlot gSlots[kObjectSlotCount];
int gLastSlot = 0;
int gLastChildSlot = 0;
bool gDisplayOpen = false;
RenderPassServices gPasses;

// Local fog around a point: full strength inside inner, fading to none at outer. The square of
// outer is kept so that UpdateFog can rule a zone out without a square root.
struct FogZone {
  float position[3];
  float strength;
  float inner;
  float outer;
  float colour[4];
  float outerSquared;
  float farClip;
};
std::vector<FogZone> gFogZones;
int gFogZoneFrames = 0;

// Row 0 and the body rows of the five car styles. Row 14 has a body path too but is not counted,
// so its components stay shared and no distance file is read for it.
bool IsCarBody(int m) {
  return m == 0 || (m >= 21 && m <= 23) || (m >= 28 && m <= 30) || (m >= 39 && m <= 41) ||
         (m >= 50 && m <= 52) || m == 57;
}
// These models get components of their own because effects are put on single objects: the
// reflection on one car's body, the effect slot on one power-up.
bool HasPrivateInstance(int m) { return IsCarBody(m) || m == kPowerUpModel; }

// The texture folder a model loads its textures from.
void SetModelTextureFolder(int m) {
  // A row without a case keeps the folder as it stands; both load functions set the general
  // texture folder again at their end.
  if (IsCarBody(m) && m != 0) {
    if (const char* folder = CarClassFolder(m)) SetTextureFolder(folder);
  } else if (m == 60 || m == 61) {
    SetTextureFolder("data\\models\\tracks\\thePole\\");
  } else if (m == 62) {
    SetTextureFolder("data\\models\\tracks\\theCity\\");
  } else if (m >= 64 && m <= 71) {
    SetTextureFolder("data\\models\\ui\\trophy\\");
  } else if (m == 72 || m == 73) {
    SetTextureFolder("data\\models\\tracks\\theMoon\\");
  }
}

// A free slot: the first whose node is null. A full table refuses (-1)
// rather than overwrite the live model in the slot taken last.
int TakeSlot(int* remembered) {
  // The search starts at 0 every time, so a freed slot is taken again before higher ones, and an
  // index kept after the free can come to mean another object.
  for (int i = 0; i < kObjectSlotCount; ++i) {
    if (!gSlots[i].node) {
      *remembered = i;
      return i;
    }
  }
  platform::DebugOutput("Object slots: all 512 in use, the model is not loaded\n");
  return -1;
}

// The distances of a row with levels: read from its file and scaled for
// the device. A missing file leaves the distances as they stand; they are
// scaled only when they came from the file, so repeated loads without one
// do not shrink them further.
void ReadLodDistances(int m) {
  // The reader's result says only whether 260 bytes were read, so a
  // missing file is told by its size.
  const char* folder = CarClassFolder(m);
  if (!folder || FileSize((std::string(folder) + "distance.lod").c_str()) < 0) return;
  int32_t read[8];
  std::memcpy(read, gLodDistances, sizeof read);
  ReadGameFile(kGameFileDistances, read, 8, m);
  // A level group keeps each distance squared in 32 bits: a distance from
  // the file is held to within 65535 of 0, whose square fits.
  constexpr int32_t kLongestLodDistance = 65535;
  for (int i = 0; i < 8; ++i) {
    // 65535 squared is 4294836225, just under the 4294967296 where 32 bits run out; 65536 squared
    // is the first square that does not fit.
    const int32_t distance = std::clamp(read[i], -kLongestLodDistance, kLongestLodDistance);
    // The conversion cuts the fraction off: on the Software device 33 x 0.4 = 13.2 is kept as 13,
    // and 250 becomes 100.
    gLodDistances[i] = static_cast<int32_t>(static_cast<float>(distance) * gLodDistanceScale);
  }
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // Keeps the first 39 characters, unlike SlotModelKey, which keeps the last 39.
  if (base.size() > kModelComponentNameLength) base.resize(kModelComponentNameLength);
  return base;
}

// Loaded components are searched first, so a model already in memory is not read from its file
// again. After a load the same look-up fetches the component by its key; null means that the file
// did not load or holds no component of that name.
N3D_COMPONENT* FindOrLoad(const std::string& file, const std::string& key) {
  N3D_COMPONENT* component = nullptr;
  if (N3D_FindComponent(&component, key.c_str(), 0, kComponentSearchLast)) return component;
  if (!N3D_LoadModel(file.c_str(), nullptr, 0)) {
    platform::DebugPrintf("Object slots: model %s not loaded\n", file.c_str());
    return nullptr;
  }
  if (N3D_FindComponent(&component, key.c_str(), 0, kComponentSearchLast)) return component;
  platform::DebugPrintf("Object slots: model %s has no component %s\n", file.c_str(), key.c_str());
  return nullptr;
}

// A component sharing the geometry, materials and textures of another;
// the materials become shared so that a later change copies them first.
N3D_COMPONENT* InstanceCopy(N3D_COMPONENT* c) {
  N3D_COMPONENT* copy = nullptr;
  if (!c || !N3D_CreateComponent(&copy, 0, "")) return nullptr;
  // AddRange appends to a copy made with no ranges, so entry r exists, under the same number as in
  // the source, before its triangle numbers are written.
  for (int r = 0; r < c->rangeCount; ++r) {
    if (c->materials[r]) c->materials[r]->flags |= kMaterialShared;
    copy->AddRange(c->materials[r], c->textures[r]);
    copy->firstTriangles[r] = c->firstTriangles[r];
    copy->triangleCounts[r] = c->triangleCounts[r];
  }
  copy->SetTriangleSet(c->triangleSet);
  return copy;
}

N3D_COMPONENT* CurrentComponent(N3D_ENTITY* e) {
  if (!e) return nullptr;
  if (e->flags & kEntityKindMeshNode) return static_cast<N3D_MESHNODE*>(e)->component;
  return nullptr;
}

N3D_ENTITY* FirstChild(N3D_ENTITY* e) { return e ? e->link.firstChild : nullptr; }

// The low 32 bits of the first texture's address: components with the same first texture get the
// same key, but the number can differ from run to run. A component without ranges gives 0.
uint32_t RangeZeroTextureKey(N3D_COMPONENT* c) {
  if (!c || c->rangeCount <= 0 || !c->textures) return 0;
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(c->textures[0]) & 0xFFFFFFFFu);
}

// Loads lod0, lod1 and so on beneath the path, into the group when there is one and otherwise into
// a mesh node returned through childNode. The first level loaded makes the node; later ones only
// add alternatives. A level that fails ends the load with false and leaves what was made so far,
// and only a complete load sets kSlotLevelsLoaded.
bool LoadLevels(ObjectSlot& slot, int m, const std::string& path, N3D_LODGROUP* group, N3D_MESHNODE** childNode,
                N3D_ENTITY* parentEntity, bool alwaysCopy) {
  const int levels = gModelTable[m].levels;
  int skipped = 0;
  bool first = true;
  for (int i = 0; i < levels; ++i) {
    if (i < gFirstLodLevel) {
      ++skipped;
      continue;
    }
    std::string level = path + "\\lod" + std::to_string(i);
    N3D_COMPONENT* component = FindOrLoad(level, SlotModelKey(level));
    if (!component) return false;
    if (alwaysCopy || HasPrivateInstance(m)) component = InstanceCopy(component);
    if (!component) return false;
    if (first) {
      first = false;
      if (group) {
        N3D_AddComponentNode(group, component, nullptr);
        // Culling tests the group's own radius, so the group takes over the radius of its first
        // loaded level, once UpdateBounds has worked it out.
        N3D_ENTITY* node = FirstChild(group);
        if (node) {
          node->UpdateBounds();
          group->radius = node->radius;
        }
        if (gSoftwareDevice) group->flags |= kGroupLitOnce;
      } else {
        N3D_MESHNODE* node = nullptr;
        if (!N3D_CreateMeshNode(&node, component, level.c_str())) return false;
        node->UpdateBounds();
        if (parentEntity) parentEntity->AttachChild(node);
        // A child model (a car's wheel) is lit every frame on every device.
        // Marked lit once it would draw its vertices' normals as colours:
        // nothing prelights it, and no single prelight could, as each of its
        // levels shares one triangle set with every wheel of the class and
        // the levels change with the body's.
        node->alternatives[0] = nullptr;
        *childNode = node;
      }
    }
    auto d = static_cast<float>(gLodDistances[i]);
    // Squared so that CullEntityAndPickLod can compare it with a squared distance: 100 becomes
    // 10000, and a distance of -100 gives the same.
    uint32_t threshold = static_cast<uint32_t>(d * d);
    // Only a group gets thresholds; the alternatives of a child mesh node are entered with 0.
    if (group) {
      group->SetLevel(component, i, threshold);
    } else {
      (*childNode)->SetAlternative(component, i, 0);
    }
    // Does its work at the first loaded level, which also takes the places of the skipped ones.
    // With gFirstLodLevel at 2, lod2 has just gone to place 2 and now goes to places 1 and 0, each
    // with its own distance; skipped is then 0, so later levels pass by.
    for (int j = i - 1; skipped > 0; --j, --skipped) {
      auto dj = static_cast<float>(gLodDistances[j]);
      if (group)
        group->SetLevel(component, j, static_cast<uint32_t>(dj * dj));
      else
        (*childNode)->SetAlternative(component, j, 0);
    }
  }
  // Place 0 is filled as soon as one level has loaded, because the first one also fills the places
  // below it. When all were skipped there is no child node to select on.
  if (group) group->SelectAlternativeIfChanged(0);
  else if (*childNode) (*childNode)->SelectAlternativeIfChanged(0);
  slot.flags |= kSlotLevelsLoaded;
  return true;
}

// A group slot answers with its mesh node and not the group, so a wheel hangs from the body
// itself. A bad index or an empty slot gives null, and the child then stays unattached.
N3D_ENTITY* ParentEntity(int parentSlot) {
  if (parentSlot < 0 || parentSlot >= kObjectSlotCount) return nullptr;
  ObjectSlot& parent = gSlots[parentSlot];
  if (!parent.node) return nullptr;
  if (parent.flags & kSlotMeshNode) return parent.node;
  return FirstChild(parent.node);
}

}  // namespace

// The component key of a level: its path with every backslash an
// underscore. A model file's name field holds 39 characters, fewer than
// such a path, so the key is the path's last 39 characters: they still tell
// the style, class, part and level apart (the first 39 would be the same
// for every level of a car body).
std::string SlotModelKey(const std::string& levelPath) {
  std::string key = levelPath;
  for (char& c : key)
    if (c == '\\') c = '_';
  // The tail of a rounder body, car_rounder_platinum_carbody_lod0, is 33 characters long, so a cut
  // at 39 still keeps all of it.
  if (key.size() > kModelComponentNameLength) key = key.substr(key.size() - kModelComponentNameLength);
  return key;
}

// Nothing is deleted here: a node that is to go with its slot must pass through FreeObjectSlot
// first.
int ClearObjectSlots() {
  for (auto& s : gSlots) s = ObjectSlot{};
  gLastSlot = gLastChildSlot = 0;
  return 0;
}

int32_t LoadSlotModel(int32_t m) {
  if (m == -1) return -1;
  if (m < 0 || m >= kModelTableRows) return -1;
  int index = TakeSlot(&gLastSlot);
  if (index < 0) return -1;
  ObjectSlot& slot = gSlots[index];
  slot.handler = PlaceSlotObject;
  slot.flags = 0;
  // Set before a model file is read, because the texture hooks look the model's textures up in the
  // current folder.
  SetModelTextureFolder(m);
  if (IsCarBody(m)) ReadLodDistances(m);
  const std::string path = std::string(ModelPath(gModelTable[m].path));
  if (gModelTable[m].path[0]) {
    N3D_LODGROUP* group = nullptr;
    N3D_CreateLodGroup(&group, nullptr);
    // Stored before the model is loaded, so a model that fails still leaves its group in the slot,
    // where the slot counts as taken and FreeObjectSlot can delete the group.
    slot.node = group;
    if (group) {
      if (gModelTable[m].levels == 0) {
        N3D_COMPONENT* component = nullptr;
        // The full path is tried as a component name first; FindOrLoad then searches, loads and
        // searches again under the file's base name.
        if (!N3D_FindComponent(&component, path.c_str(), 0, kComponentSearchLast))
          component = FindOrLoad(path, BaseName(path));
        if (component && HasPrivateInstance(m)) component = InstanceCopy(component);
        if (component) {
          N3D_AddComponentNode(group, component, nullptr);
          if (N3D_ENTITY* node = FirstChild(group)) {
            node->UpdateBounds();
            group->radius = node->radius;
          }
          if (gSoftwareDevice) group->flags |= kGroupLitOnce;
        }
      } else {
        LoadLevels(slot, m, path, group, nullptr, nullptr, false);
      }
    }
  }
  // Row 10 was given an instance copy above, so the effect slot is not set on the component that
  // other slots find by name.
  if (m == kPowerUpModel && slot.node) {
    N3D_ENTITY* first = (slot.flags & kSlotMeshNode) ? slot.node : FirstChild(slot.node);
    if (N3D_COMPONENT* c = CurrentComponent(first)) N3D_SetComponentEffectSlot(c, 0, 0, kAllEffectGroups);
  }
  // Row 12 gets its node in code: CreateCarShadow puts a group of its own in the slot.
  if (m == kShadowModel) CreateCarShadow(index);
  SetTextureFolder("data\\textures\\");
  return index;
}

int32_t LoadSlotChildModel(int32_t m, int32_t parentSlot) {
  if (m == -1) return -1;
  if (m < 0 || m >= kModelTableRows) return -1;
  int index = TakeSlot(&gLastChildSlot);
  if (index < 0) return -1;
  ObjectSlot& slot = gSlots[index];
  slot.handler = PlaceSlotObject;
  slot.flags = kSlotMeshNode;
  const std::string path = std::string(ModelPath(gModelTable[m].path));
  if (const char* folder = CarClassFolder(m)) SetTextureFolder(folder);
  N3D_ENTITY* parent = ParentEntity(parentSlot);
  if (gModelTable[m].levels > 0) {
    ReadLodDistances(m);
    N3D_MESHNODE* node = nullptr;
    // The node is written as soon as the first level exists, so the slot keeps it even when a
    // later level fails, with kSlotLevelsLoaded left clear. The final argument gives each child
    // its own component copies, which FreeObjectSlot deletes with it.
    LoadLevels(slot, m, path, nullptr, &node, parent, true);
    slot.node = node;
    slot.flags |= kSlotMeshNode;
  } else if (gModelTable[m].path[0]) {
    N3D_COMPONENT* component = nullptr;
    if (!N3D_FindComponent(&component, path.c_str(), 0, kComponentSearchLast))
      component = FindOrLoad(path, BaseName(path));
    N3D_MESHNODE* node = nullptr;
    // Without levels the node uses the component found by name and no copy of it, so other slots
    // may share it and FreeObjectSlot leaves it alone.
    if (component && N3D_CreateMeshNode(&node, component, path.c_str())) {
      node->UpdateBounds();
      if (parent) parent->AttachChild(node);
      slot.node = node;
    }
  }
  SetTextureFolder("data\\textures\\");
  return index;
}

namespace {

// The distinct components of a node's levels (and its current one), so a
// component that stands for several levels is deleted once.
struct DistinctComponents {
  // One place more than a mesh node has alternatives, for the current component, which need not be
  // among them.
  N3D_COMPONENT* items[kMeshNodeAlternatives + 1] = {};
  int count = 0;
  void Add(N3D_COMPONENT* c) {
    if (!c) return;
    for (int k = 0; k < count; ++k)
      if (items[k] == c) return;
    if (count < kMeshNodeAlternatives + 1) items[count++] = c;
  }
};

}  // namespace

// Once gRaceFinished is set the nodes are left alone and only the record is cleared. The cleared
// node makes the slot free for the next load, so the caller must drop its index.
void FreeObjectSlot(int32_t index) {
  if (index < 0 || index >= kObjectSlotCount) return;
  ObjectSlot& slot = gSlots[index];
  if (slot.node && !gRaceFinished) {
    if (slot.flags & kSlotMeshNode) {
      auto* node = static_cast<N3D_MESHNODE*>(slot.node);
      // The components are gathered and deleted while the node still exists, as its list could not
      // be read afterwards. Skipped levels make several places hold one component, which without
      // this set would be deleted several times.
      DistinctComponents seen;
      for (N3D_COMPONENT* c : node->alternatives) seen.Add(c);
      seen.Add(node->component);
      // Only the slot's own instance copies (no name) go; a component found
      // by name is shared with every slot that uses it.
      for (int k = 0; k < seen.count; ++k)
        if (seen.items[k]->name && seen.items[k]->name[0] == '\0') N3D_DeleteComponent(seen.items[k]);
      N3D_DestroyMeshNode(node);
    } else {
      auto* group = static_cast<N3D_LODGROUP*>(slot.node);
      // A level shared by skipped levels is deleted once; a component a
      // later load found by name (levels without instance copies) belongs
      // to every slot that uses it and is left for the engine release.
      DistinctComponents seen;
      for (N3D_COMPONENT* c : group->levels) seen.Add(c);
      // The child mesh node goes with its group. A model without levels
      // (the pick-up pod) has its instance copy only there.
      if (N3D_ENTITY* child = FirstChild(group)) {
        // Read before the child is deleted, since the child is what leads to this component.
        seen.Add(CurrentComponent(child));
        N3D_DeleteEntity(child);
      }
      for (int k = 0; k < seen.count; ++k)
        if (seen.items[k]->name && seen.items[k]->name[0] == '\0') N3D_DeleteComponent(seen.items[k]);
      N3D_DeleteEntity(group);
    }
  }
  slot.node = nullptr;
  slot.flags = 0;
}

// Answers 0 only for an index outside the table. An empty slot gives 1 although nothing moved, and
// SetSlotVisible answers in the same way.
int32_t SetSlotTransform(int32_t index, const float* quaternion, const float* position) {
  if (index < 0 || index >= kObjectSlotCount) return 0;
  N3D_ENTITY* node = gSlots[index].node;
  if (!node) return 1;
  node->SetOrientation(Quat{quaternion[0], quaternion[1], quaternion[2], quaternion[3]});
  node->SetPosition(position);
  return 1;
}

int32_t SetSlotVisible(int32_t index, int32_t on) {
  if (index < 0 || index >= kObjectSlotCount) return 0;
  if (gSlots[index].node) gSlots[index].node->SetVisible(on != 0);
  return 1;
}

// Works on the active state, not on visibility, which the draw walk changes itself when it queues
// an entity. Unlike SetSlotTransform it answers 0 for an empty slot.
int32_t HideGameObject(Mob* mob, bool hide) {
  if (!mob || mob->slot < 0 || mob->slot >= kObjectSlotCount || !gSlots[mob->slot].node) return 0;
  gSlots[mob->slot].node->SetActive(!hide);
  return 1;
}

// For a group this is the radius of its mesh node, not the group's own. A bad index, an empty slot
// and a group without a mesh node all give 0.
float GetSlotRadius(int32_t index) {
  if (index < 0 || index >= kObjectSlotCount) return 0.0f;
  const ObjectSlot& slot = gSlots[index];
  if (!slot.node) return 0.0f;
  if (slot.flags & kSlotMeshNode) return slot.node->radius;
  N3D_ENTITY* first = FirstChild(slot.node);
  return first ? first->radius : 0.0f;
}

// Gives the mesh node for both kinds of slot, so callers need not know whether a group stands
// above it; null when there is none.
N3D_ENTITY* GetSlotEntity(int32_t index) {
  if (index < 0 || index >= kObjectSlotCount) return nullptr;
  const ObjectSlot& slot = gSlots[index];
  if (slot.flags & kSlotMeshNode) return slot.node;
  return FirstChild(slot.node);
}

ObjectSlot* GetObjectSlot(int32_t index) {
  return index >= 0 && index < kObjectSlotCount ? &gSlots[index] : nullptr;
}

int32_t SlotIndexFromAddress(const ObjectSlot* slot) {
  if (slot < gSlots || slot >= gSlots + kObjectSlotCount) return -1;
  return static_cast<int32_t>(slot - gSlots);
}

void SetFirstLodLevel(int32_t n) { gFirstLodLevel = n; }

// Builds a flat quad, 6 units along x and 4 along y, in a group of its own. The index comes back
// on every path, so a failure shows only in the slot: no group, or a group without a mesh node.
int32_t CreateCarShadow(int32_t index) {
  if (index < 0 || index >= kObjectSlotCount) return index;
  N3D_LODGROUP* group = nullptr;
  N3D_CreateLodGroup(&group, nullptr);
  gSlots[index].node = group;
  if (!group) return index;
  N3D_COMPONENT* component = nullptr;
  // One range, the one added below: a component made with ranges already
  // holds them empty.
  if (!N3D_CreateComponent(&component, 0, "shadow_alpha")) return index;
  N3D_MATERIAL templ{};
  templ.diffuse[0] = templ.diffuse[1] = templ.diffuse[2] = 1.0f;
  templ.diffuse[3] = 0.0f;
  templ.transparency = 0.5f;
  templ.shadingMode = 9;
  templ.flags = gSoftwareDevice ? 0x203 : 0x213;
  N3D_MATERIAL* material = nullptr;
  N3D_CreateMaterial(&material, &templ, true);
  N3D_TEXTURE* texture = nullptr;
  if (gSoftwareDevice) {
    // LoadGameTexture sets the key only on a file found with the "_ck" it appends itself. Here the
    // ending is part of the base name, so the key is set on the result as well.
    texture = LoadGameTexture("shadow_ck", nullptr);
    if (texture) N3D_SetTextureColourKey(texture, kTextureKeyColour, true);
  }
  if (!texture) texture = LoadGameTexture("shadow_alpha", nullptr);
  const float positions[4][3] = {{3, 2, 0}, {-3, 2, 0}, {-3, -2, 0}, {3, -2, 0}};
  const float uvs[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  N3D_VERTEX vertices[4] = {};
  for (int i = 0; i < 4; ++i) {
    vertices[i].x = positions[i][0];
    vertices[i].y = positions[i][1];
    vertices[i].z = positions[i][2];
    vertices[i].u = uvs[i][0];
    vertices[i].v = uvs[i][1];
  }
  // The description's arrays are copied (vertex count + 1 entries).
  N3D_VERTEX described[5] = {vertices[0], vertices[1], vertices[2], vertices[3], {}};
  // The triangles share the diagonal from corner 0 to corner 2 and both run counter-clockwise seen
  // from +z.
  N3D_TRIANGLE triangles[2] = {{{0, 1, 2}, {0, 0, 0}}, {{0, 2, 3}, {0, 0, 0}}};
  N3D_TRIANGLESET description{};
  description.vertices = described;
  description.triangles = triangles;
  description.vertexCount = 4;
  description.triangleCount = 2;
  N3D_TRIANGLESET* set = nullptr;
  if (!N3D_CreateTriangleSet(&set, &description, true, true, false, false)) return index;
  for (int i = 0; i < set->vertexCount; ++i) set->vertices[i].nx = set->vertices[i].ny = set->vertices[i].nz = 1.0f;
  component->SetTriangleSet(set);
  component->AddRange(material, texture);
  // Written after AddRange, which creates range 0; the count covers both triangles of the quad.
  component->triangleCounts[0] = 2;
  N3D_AddComponentNode(group, component, nullptr);
  if (N3D_ENTITY* node = FirstChild(group)) {
    // Culled by its whole extent, not by its centre alone.
    node->UpdateBounds();
    group->radius = node->radius;
    node->SetRenderStateOverride(0, 0x2);
    // The child and the group both carry the flag because the queue functions look in different
    // places: DrawSlotEntityCallback at the group, QueueSiblingEntity at the group's first child.
    node->flags |= kQueuedTranslucent;
  }
  group->flags |= kQueuedTranslucent;
  return index;
}

// The player's setting decides, except that a Software device without the 800 capability keeps
// reflections off.
bool IsCarReflectionEnabled() {
  if (!gGameDb.IsReflectionsOn()) return false;
  return !(gSoftwareDevice && !gDeviceCapBlend800);
}

int32_t ApplyCarReflection(int32_t bodySlot, int32_t* reflecting) {
  ObjectSlot* slot = GetObjectSlot(bodySlot);
  // A mesh-node slot is refused because the cast to a level group below would be wrong for it.
  if (!IsCarReflectionEnabled() || !slot || !slot->node || (slot->flags & kSlotMeshNode)) {
    if (reflecting) *reflecting = 0;
    return bodySlot;
  }
  if (reflecting) *reflecting = 1;
  auto* group = static_cast<N3D_LODGROUP*>(slot->node);
  // Effect slot 1 is the environment map set up by CreateCarEffectMaterials. It goes on all
  // levels, so the reflection does not come and go as the level changes; a component that fills
  // several places is simply set again.
  for (N3D_COMPONENT* c : group->levels)
    if (c) N3D_SetComponentEffectSlot(c, 1, 0, kAllEffectGroups);
  // No level has this number, so choosing level 0 next counts as a change even when it was the
  // current one.
  group->currentLevel = 0xFFFF;
  group->SelectAlternativeIfChanged(0);
  return bodySlot;
}

int SceneStartNoOp() { return 1; }

void SetRenderPassEnabled(int pass, bool on) {
  if (pass >= 0 && pass < 3) gRenderPassEnabled[pass] = on ? 1 : 0;
}

uint8_t IsRenderPassEnabled(int pass) { return pass >= 0 && pass < 3 ? gRenderPassEnabled[pass] : 0; }

void SetRenderPassServices(const RenderPassServices& services) { gPasses = services; }
const RenderPassServices& GetRenderPassServices() { return gPasses; }
void SetDisplayDeviceOpen(bool open) { gDisplayOpen = open; }

namespace {

// The 3D pass's walk meets every group to be drawn once a frame: its
// keyframe animation takes the frame's tick here, seen or not.
bool DrawEntity(N3D_ENTITY* entity, void* context, int) {
  if (entity && (entity->flags & kEntityActive)) entity->Animate();
  return DrawSlotEntityCallback(entity, static_cast<N3D_VIEWPORT*>(context), nullptr);
}

void DrawVideo() {
  // A playing video is held back only while gSceneCarryOver is set and the video-wall option is
  // off.
  if ((!gSceneCarryOver || gGameDb.IsDrawVideoWallsOn()) && FmvIsPlaying()) FmvDraw();
}

// The entity is what gets queued, but the key comes from the component passed beside it, because a
// group has no component of its own and uses its child's.
void Queue(N3D_VIEWPORT* v, N3D_ENTITY* e, N3D_COMPONENT* c, bool translucent) {
  uint32_t key = RangeZeroTextureKey(c);
  if (translucent)
    v->sortList.InsertTranslucent(e, key, 0);
  else
    v->sortList.InsertOpaque(e, key, 0);
  e->SetVisible(false);
}

}  // namespace

// The passes have to run in the order 0, 1, 2. Pass 0 clears both frame flags and opens the frame,
// pass 1 records that a scene was drawn, and pass 2 passes that on to the interface. The result is
// 1 on every path, so it does not tell whether anything was drawn.
int RenderPass(int pass) {
  if (pass == 0) {
    gSceneDrawn = 0;
    gFrameOpen = 0;
    if (gRenderPassEnabled[0]) {
      N3D_UpdateAllEntities();
      N3D_BeginFrame();
      gFrameOpen = 1;
    }
    return 1;
  }
  if (pass == 1) {
    if (!gRenderPassEnabled[1] || !gFrameOpen) return 1;
    N3D_VIEWPORT* v = gRaceViewport;
    // Counted before the viewport test, so a frame without a race viewport counts too.
    ++gDrawnFrameCounter;
    if (!v) return 1;
    if (Installed(gPasses.applyCameraEffects, "applyCameraEffects")) gPasses.applyCameraEffects(v);
    N3D_SetCurrentViewport(v);
    // The walk below queues into this list and culls against these planes, so both are renewed
    // first. The planes are taken after the camera effects, so that they match the camera the
    // scene is drawn with.
    v->sortList.Reset();
    if (v->camera) v->camera->GetFrustumPlanes(v->planes);
    N3D_ForEachEntity(kEntityKindLodGroup, v, DrawEntity);
    N3D_ClearViewport(v);
    gSceneDrawn = 1;
    // The sky is drawn once in either case: here on other devices, after the entities on the
    // Software device.
    if (!gSoftwareDevice && Installed(gPasses.drawSky, "drawSky")) gPasses.drawSky(v);
    UpdateFog();
    if (Installed(gPasses.drawTrackScenery, "drawTrackScenery")) gPasses.drawTrackScenery(v);
    N3D_RenderViewportEntities(v);
    if (gSoftwareDevice && Installed(gPasses.drawSky, "drawSky")) gPasses.drawSky(v);
    if (Installed(gPasses.drawSortedScenery, "drawSortedScenery")) gPasses.drawSortedScenery(v);
    if (Installed(gPasses.drawParticles, "drawParticles")) gPasses.drawParticles(v);
    if (Installed(gPasses.drawClusterBomblets, "drawClusterBomblets")) gPasses.drawClusterBomblets(v);
    DrawVideo();
    if (Installed(gPasses.hudDraw, "hudDraw")) gPasses.hudDraw();
    return 1;
  }
  if (pass == 2) {
    if (!gRenderPassEnabled[2] || !gFrameOpen) return 1;
    if (Installed(gPasses.uiDraw, "uiDraw")) gPasses.uiDraw(gSceneDrawn != 0);
    DrawVideo();
    return 1;
  }
  return 1;
}

int EndRenderFrame() {
  if (gRenderPassEnabled[0]) N3D_EndFrame(gGameDb.IsVideoSyncOn() ? 1 : 0);
  return 1;
}

// Returns true on every path, also for an entity that is inactive or out of view.
bool DrawSlotEntityCallback(N3D_ENTITY* e, N3D_VIEWPORT* v, const float* m) {
  if (!e || !(e->flags & kEntityActive)) return true;
  // Done before the cull test, so siblings are looked at even when this entity itself is out of
  // view.
  if (e->link.nextSibling) QueueSiblingEntity(e->link.nextSibling, v, m);
  if (e->flags & kEntityChildrenQueuedOnly) return true;
  if (!CullEntityAndPickLod(e, v, m)) return true;
  // An entity with a parent does not enter the sort list itself; it is only marked as queued.
  if (e->link.parent) {
    e->flags |= kEntityQueued;
    e->SetVisible(false);
    return true;
  }
  if (e->flags & kEntityKindMeshNode) {
    Queue(v, e, CurrentComponent(e), false);
    return true;
  }
  N3D_COMPONENT* c = CurrentComponent(FirstChild(e));
  if (!c) return true;
  Queue(v, e, c, (e->flags & kQueuedTranslucent) != 0);
  return true;
}

bool QueueSiblingEntity(N3D_ENTITY* e, N3D_VIEWPORT* v, const float* m) {
  if (!e || !(e->flags & kEntityActive)) return true;
  // The recursion comes before the work on this entity, so the last sibling is queued first, and
  // its depth grows with the number of siblings.
  if (e->link.nextSibling) QueueSiblingEntity(e->link.nextSibling, v, m);
  if ((e->flags & kEntityChildrenQueuedOnly) && FirstChild(e)) {
    Mat4 matrix = e->local;
    if (m) {
      Mat4 parent;
      std::memcpy(parent.m, m, sizeof parent.m);
      Mat4Mul(matrix, e->local, parent);
    }
    // The children are walked with this node's combined matrix. The node itself then goes in under
    // key 0 without a cull test of its own, so it is queued even when its children are all out of
    // view.
    QueueSiblingEntity(FirstChild(e), v, matrix.m);
    v->sortList.InsertOpaque(e, 0, 0);
    e->SetVisible(false);
    return true;
  }
  if (!CullEntityAndPickLod(e, v, m)) return true;
  if (e->link.parent) {
    e->flags |= kEntityQueued;
    e->SetVisible(false);
    return true;
  }
  if (e->flags & kEntityKindMeshNode) {
    Queue(v, e, CurrentComponent(e), (e->flags & kQueuedTranslucent) != 0);
    return true;
  }
  N3D_ENTITY* first = FirstChild(e);
  N3D_COMPONENT* c = CurrentComponent(first);
  if (!c) return true;
  Queue(v, e, c, first && (first->flags & kQueuedTranslucent));
  return true;
}

// Answers whether the entity is in view and, for a group with several levels, selects the one to
// draw. A culled entity returns early and keeps its old level and its old kEntityInsideView flag.
bool CullEntityAndPickLod(N3D_ENTITY* e, N3D_VIEWPORT* v, const float* m) {
  if (!e || !v) return false;
  const float* centre = (e->flags & kEntityPositionBaked) ? e->centre : e->position;
  bool inside = false;
  if (!N3D_SphereInFrustum(centre, e->radius, v->planes, &e->viewDistance, &inside)) return false;
  // A sphere wholly inside needs no further test, and one wholly outside has already returned.
  // Only a sphere that crosses a plane is settled by the tighter box, given as its maximum corner
  // and then its minimum corner.
  if (!inside && (e->flags & kEntityBoundsComputed)) {
    float box[6] = {e->boxMax[0], e->boxMax[1], e->boxMax[2], e->boxMin[0], e->boxMin[1], e->boxMin[2]};
    bool boxInside = false;
    if (!N3D_BoxInFrustum(box, v->planes, &boxInside)) return false;
  }
  if ((e->flags & kEntityKindLodGroup) && v->camera) {
    auto* group = static_cast<N3D_LODGROUP*>(e);
    if (group->levelCount > 1) {
      const float* cam = &v->camera->local.m[12];
      float dx = cam[0] - e->position[0], dy = cam[1] - e->position[1], dz = cam[2] - e->position[2];
      float d2 = dx * dx + dy * dy + dz * dz;
      // For these groups viewDistance now holds the squared distance to the camera, in place of
      // what the sphere test wrote.
      e->viewDistance = d2;
      float t = v->camera->tanHalfFov;
      // Scaling by the tangent keeps detail further out in a narrow view. With thresholds 1600 and
      // 10000, an entity 60 units away gives 3600 and level 1 at a tangent of 1, but 900 and level
      // 0 at a tangent of 0.5.
      float x = d2 * t * t;
      // Stays the choice when the value lies beyond all thresholds. A threshold of 0 is never
      // picked, as x cannot be below it.
      int level = group->levelCount - 1;
      for (int i = 0; i < group->levelCount; ++i) {
        if (static_cast<float>(group->thresholds[i]) > x) {
          level = i;
          break;
        }
      }
      // The low 16 bits of this setting are added to the level found, shifting the choice by that
      // many levels.
      uint16_t offset = static_cast<uint16_t>(v->settings[1] & 0xFFFF);
      group->SelectAlternativeIfChanged(static_cast<uint16_t>(level + offset));
    }
  }
  if (inside)
    e->flags |= kEntityInsideView;
  else
    e->flags &= ~kEntityInsideView;
  return true;
}

// Replaces the list with the current track's zones, so it has to run again after a change of
// track. Database order is kept, because it decides in UpdateFog which of two overlapping zones
// counts.
void BuildFogZones() {
  FreeFogZones();
  gFogZoneFrames = 0;
  uint32_t track = gGameDb.GetCurrentTrack();
  uint32_t count = gGameDb.GetTrackLocalFogCount(track);
  for (uint32_t n = 0; n < count; ++n) {
    float f[11];
    gGameDb.GetTrackLocalFog(track, static_cast<int>(n), f);
    FogZone z;
    // A record holds the colour in 0 to 3, the position in 4 to 6, and then strength, inner
    // radius, outer radius and far clip distance in 7 to 10.
    for (int i = 0; i < 4; ++i) z.colour[i] = f[i];
    for (int i = 0; i < 3; ++i) z.position[i] = f[4 + i];
    z.strength = f[7];
    z.inner = f[8];
    z.outer = f[9];
    z.farClip = f[10];
    z.outerSquared = z.outer * z.outer;
    gFogZones.push_back(z);
  }
}

void FreeFogZones() { gFogZones.clear(); }
int FogZoneCount() { return static_cast<int>(gFogZones.size()); }
int FogZoneFrames() { return gFogZoneFrames; }

// Starts each time from the track's own colour and the set view distance, so leaving a zone brings
// both back without any remembered state. Without the fog bit or a camera nothing is changed.
void UpdateFog() {
  if (!N3D_GetRenderStateBit(kFogBit, true)) return;
  N3D_VIEWPORT* v = gRaceViewport;
  if (!v || !v->camera) return;
  const float* p = &v->camera->local.m[12];
  float farClip = static_cast<float>(gGameDb.GetViewDistance());
  float colour[4];
  gGameDb.GetTrackFogColour(colour, gGameDb.GetCurrentTrack());
  for (const FogZone& z : gFogZones) {
    float dx = p[0] - z.position[0], dy = p[1] - z.position[1], dz = p[2] - z.position[2];
    float d2 = dx * dx + dy * dy + dz * dz;
    if (d2 > z.outerSquared) continue;
    float d = std::sqrt(d2);
    // With inner 50, outer 100 and strength 0.8, a camera 75 units away gets 25 x 0.8 / 50 = 0.4.
    // The comparison of the radii keeps a zone with equal ones from dividing by zero.
    float t = d < z.inner ? z.strength
                          : (z.outer > z.inner ? (z.outer - d) * z.strength / (z.outer - z.inner) : 0.0f);
    if (t <= 0.0f) continue;
    for (int i = 0; i < 4; ++i) colour[i] += (z.colour[i] - colour[i]) * t;
    // At t = 0.4 a view distance of 1000 and a zone's far clip of 400 give 760.
    farClip += (z.farClip - farClip) * t;
    ++gFogZoneFrames;
    // The first zone with any effect is the only one blended in; a zone whose t came out as 0 does
    // not stop the search.
    break;
  }
  v->camera->SetFarClip(farClip);
  N3D_SetViewportExpFog(v, colour);
  // The bit ends up set, as it was on entry. Left off, it would make the next call return at its
  // first test.
  N3D_SetRenderStateBits(kFogBit, false);
  N3D_SetRenderStateBits(kFogBit, true);
}

void InstallSceneLayer() {
  SceneLayerServices s;
  s.loadSlotModel = LoadSlotModel;
  s.loadSlotChildModel = LoadSlotChildModel;
  s.getSlotRadius = GetSlotRadius;
  s.freeObjectSlot = FreeObjectSlot;
  // The record goes out as an untyped pointer and slotIndexFromAddress turns one back into its
  // number, so users of the table need not know ObjectSlot.
  s.getObjectSlot = [](int32_t slot) -> void* { return GetObjectSlot(slot); };
  s.slotIndexFromAddress = [](const void* record) {
    return SlotIndexFromAddress(static_cast<const ObjectSlot*>(record));
  };
  s.setSlotTransform = SetSlotTransform;
  s.setSlotVisible = SetSlotVisible;
  // Until the device is open only pass 0 is offered, so neither the scene nor the interface pass
  // is asked for.
  s.renderPassCount = [] { return gDisplayOpen ? 3 : 1; };
  s.renderPass = RenderPass;
  s.endRenderFrame = EndRenderFrame;
  SetSceneLayerServices(s);
}
