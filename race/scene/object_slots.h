// The game's scene layer over the engine: 512 object slots, each holding one
// loaded model as an engine node with the display handler the display list
// calls for it; models loaded by their number in the game's model table with
// their levels of detail; the car shadow quad; the three render passes the
// display list runs every drawn frame (begin the frame, draw the 3D scene,
// draw the overlay); and the fog zones of the race viewport.
//
// It lives with the race because it reads the game database and the race
// selection. Window thread only.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/display_list.h"

struct Mob;
struct N3D_ENTITY;
struct N3D_VIEWPORT;

constexpr int kObjectSlotCount = 512;
constexpr int kModelTableRows = 76;
constexpr uint32_t kSlotLevelsLoaded = 0x1;
constexpr uint32_t kSlotMeshNode = 0x2;

struct ObjectSlot {
  DisplayObjectHandler handler = nullptr;  // PlaceSlotObject once a model was loaded
  N3D_ENTITY* node = nullptr;              // its group, or a mesh node for a child model; null = free
  uint32_t flags = 0;
};

struct ModelTableEntry {
  const char* path;  // relative to the models folder, without extension; "" = no model
  int32_t levels;    // 7 for car bodies, 4 for wheels, 0 for the rest
};
extern const ModelTableEntry gModelTable[kModelTableRows];

extern int32_t gFirstLodLevel;
extern int32_t gLodDistances[8];
extern uint8_t gRenderPassEnabled[3];
extern uint8_t gFrameOpen;
extern uint8_t gSceneDrawn;
extern uint32_t gDrawnFrameCounter;
// The race scene's full-screen viewport (set by the scene set-up); pass 1
// draws into it.
extern N3D_VIEWPORT* gRaceViewport;

// The name a model file gives the component of a level file path
// ("data\models\car\fast\platinum\carbody\lod2"): the path with every
// backslash an underscore, its last 39 characters when longer.
std::string SlotModelKey(const std::string& levelPath);

int ClearObjectSlots();
int32_t LoadSlotModel(int32_t model);
int32_t LoadSlotChildModel(int32_t model, int32_t parentSlot);
void FreeObjectSlot(int32_t slot);
int32_t SetSlotTransform(int32_t slot, const float* quaternion, const float* position);
int32_t SetSlotVisible(int32_t slot, int32_t on);
int32_t HideGameObject(Mob* mob, bool hide);
float GetSlotRadius(int32_t slot);
N3D_ENTITY* GetSlotEntity(int32_t slot);
ObjectSlot* GetObjectSlot(int32_t index);
int32_t SlotIndexFromAddress(const ObjectSlot* slot);
void SetFirstLodLevel(int32_t n);
int32_t CreateCarShadow(int32_t slot);
bool IsCarReflectionEnabled();
// Puts every level of the slot's car body into effect slot 1 when car
// reflections are on; *reflecting tells the car which body it draws with.
int32_t ApplyCarReflection(int32_t bodySlot, int32_t* reflecting);

int SceneStartNoOp();
void SetRenderPassEnabled(int pass, bool on);
uint8_t IsRenderPassEnabled(int pass);
int RenderPass(int pass);
int EndRenderFrame();
// The display device is open: the display list runs three passes a frame
// (one before).
void SetDisplayDeviceOpen(bool open);
bool DrawSlotEntityCallback(N3D_ENTITY* entity, N3D_VIEWPORT* viewport, const float* parentMatrix);
bool QueueSiblingEntity(N3D_ENTITY* entity, N3D_VIEWPORT* viewport, const float* parentMatrix);
bool CullEntityAndPickLod(N3D_ENTITY* entity, N3D_VIEWPORT* viewport, const float* parentMatrix);

void BuildFogZones();
void FreeFogZones();
void UpdateFog();
int FogZoneCount();
// The drawn frames since the zones were built in which a local fog zone
// around the camera changed the fog.
int FogZoneFrames();

// The parts of the frame drawn by the race, the scenery, the video and the
// front end, installed by them; a null one draws nothing.
struct RenderPassServices {
  void (*applyCameraEffects)(N3D_VIEWPORT* viewport) = nullptr;
  void (*drawSky)(N3D_VIEWPORT* viewport) = nullptr;
  void (*drawTrackScenery)(N3D_VIEWPORT* viewport) = nullptr;
  void (*drawSortedScenery)(N3D_VIEWPORT* viewport) = nullptr;
  void (*drawParticles)(N3D_VIEWPORT* viewport) = nullptr;
  void (*drawClusterBomblets)(N3D_VIEWPORT* viewport) = nullptr;
  void (*hudDraw)() = nullptr;
  void (*uiDraw)(bool sceneDrawn) = nullptr;
};
void SetRenderPassServices(const RenderPassServices& services);
const RenderPassServices& GetRenderPassServices();

// Installs the slots and passes as the kernel's scene layer (mobs and the
// display list call them).
void InstallSceneLayer();
