// Material-effect slots: a second look for a mesh computed per vertex while
// it is drawn (environment reflections, shimmers, de-res). A slot holds its
// own material and texture and a texture-coordinate generator that turns the
// reflected view direction of each vertex (or whatever a registered callback
// computes) into texture coordinates. Material groups put into a slot draw
// through it. Slots 1..15 are usable; 0 means none. Window thread only.
#pragma once

#include <cstdint>

#include "engine/component.h"
#include "engine/device/n3d_device.h"
#include "math/matrix.h"
#include "math/vector.h"

struct N3D_LODGROUP;
struct N3D_MESHNODE;

// Writes the cache entry's u, v from the vertex and may scale its colour.
typedef void (*N3D_TEXGEN)(N3D_CACHEVERTEX* entry, const N3D_VERTEX* source);

// Generator modes.
constexpr uint32_t kEffectGenElevation = 0;
constexpr uint32_t kEffectGenHemisphere = 1;
constexpr uint32_t kEffectGenSphere = 2;
constexpr uint32_t kEffectGenCallback = 3;

constexpr int kEffectSlotCount = 16;
// N3D_SetComponentEffectSlot's last group meaning every group.
constexpr int kAllEffectGroups = 0x7fffffff;

struct N3D_EFFECTSLOT {
  uint32_t mode;
  uint32_t axis;      // sphere map: 0 first axis, 1 second, any other third
  uint8_t axisByte;   // stored, not read
  N3D_MATERIAL* material;
  N3D_TEXTURE* texture;
  uint8_t overlay;    // drawn over the group's own material
  uint8_t scaled;     // sphere maps also scale the vertex colour
  N3D_TEXGEN callback;
};

extern N3D_EFFECTSLOT gEffectSlots[kEffectSlotCount];
// The generator of the group being drawn (N3D_SelectEffectSlot).
extern N3D_TEXGEN gEffectTexGen;

// Zeroes slots 1 to 15 (engine release and scene reset).
void N3D_ClearEffectSlots();
// Sets mode and overlay, clears scaled and makes the slot's material. False
// for a slot outside 1..15 or when no material can be made.
bool N3D_DefineEffectSlot(int slot, uint32_t mode, uint8_t overlay, float transparency);
bool N3D_SetEffectSlotTexture(int slot, N3D_TEXTURE* texture);
// Bit 0: scaled.
bool N3D_SetEffectSlotFlags(int slot, uint32_t bits);
// The callback becomes the slot's generator (mode 3).
bool N3D_SetEffectSlotGenerator(int slot, N3D_TEXGEN callback);
bool N3D_SetEffectSlotAxis(int slot, uint32_t axis, uint8_t axisByte);
// Puts groups first..last of the component into the slot, or takes them out
// with slot 0 (last kAllEffectGroups: every group). A group's material
// becomes a private copy first (flag 0x10000) and stays one. False for a
// null component or a slot outside 0..15.
bool N3D_SetComponentEffectSlot(N3D_COMPONENT* component, int slot, int first, int last);
// The same on the component of every level of the group.
bool N3D_SetLodGroupEffectSlot(N3D_LODGROUP* group, int slot);
// The same on every alternative of the node, or its current component when
// it has none.
bool N3D_SetMeshNodeEffectSlot(N3D_MESHNODE* node, int slot);
// For a group drawn through its slot: makes the slot's material and texture
// current in the device (the group's own where the slot has none) and
// selects the slot's generator. True.
bool N3D_SelectEffectSlot(N3D_MATERIAL* material, N3D_TEXTURE* texture);
// The drawing state of the component being drawn: its object-to-world
// matrix and the camera position in its object space.
void N3D_SetEffectMatrix(const Mat4& matrix);
void N3D_SetEffectEyePoint(const float point[3]);

// The view direction reflected about the vertex normal, in world space:
// r = d - 2 (d . n) n with d = vertex - eye point, through the effect matrix.
Vec3 N3D_ReflectToWorld(const N3D_VERTEX& vertex);
// The built-in generators.
void N3D_GenElevationTexCoords(N3D_CACHEVERTEX* entry, const N3D_VERTEX* source);
void N3D_GenHemisphereTexCoords(N3D_CACHEVERTEX* entry, const N3D_VERTEX* source);
void N3D_GenSphereTexCoordsX(N3D_CACHEVERTEX* entry, const N3D_VERTEX* source);
void N3D_GenSphereTexCoordsY(N3D_CACHEVERTEX* entry, const N3D_VERTEX* source);
void N3D_GenSphereTexCoordsZ(N3D_CACHEVERTEX* entry, const N3D_VERTEX* source);
void N3D_GenSphereTexCoordsScaledX(N3D_CACHEVERTEX* entry, const N3D_VERTEX* source);
void N3D_GenSphereTexCoordsScaledY(N3D_CACHEVERTEX* entry, const N3D_VERTEX* source);
void N3D_GenSphereTexCoordsScaledZ(N3D_CACHEVERTEX* entry, const N3D_VERTEX* source);
