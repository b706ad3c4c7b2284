#include "race/race_scene.h"

#include <cstring>

#include "engine/camera.h"
#include "engine/engine_objects.h"
#include "engine/lights.h"
#include "engine/particles.h"
#include "engine/render_state.h"
#include "engine/viewport.h"
#include "gamedata/game_files.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "kernel/process.h"
#include "math/random.h"
#include "platform/debug_output.h"
#include "platform/missing_service.h"
#include "race/effect_textures.h"
#include "race/particle_world.h"
#include "race/player_controls.h"
#include "race/race_camera.h"
#include "race/race_clock.h"
#include "race/race_control.h"
#include "race/scene/display_device.h"
#include "race/scene/object_slots.h"
#include "race/screen_effects.h"
#include "race/sky.h"
#include "race/track_scenery.h"
#include "race/weapons.h"

namespace {

// An entry of the race scene service table that the game left empty is logged once.
template <typename Entry>
bool Installed(Entry entry, const char* name) {
  return platform::ServiceInstalled(entry, "race scene", name);
}

}  // namespace

N3D_VIEWPORT* gOverlayViewport = nullptr;
uint8_t gDemoRace = 0;
float gDemoClock = 0.0f;
int32_t gAiKillCount = 0;
int32_t gDemoSoundCountdown = 0;
uint32_t gSceneCount = 0;

namespace {

RaceSceneServices gServices;

// Render-state bits of the race set-up (the device library gives them their
// meaning): the depth pair, dither, bilinear filtering, mip-mapping and the
// bit the race start switches on.
constexpr uint32_t kDepthBits = kRenderStateDepthTest | kRenderStateDepthWrite;
constexpr uint32_t kDitherBits = 0x2004;
constexpr uint32_t kBilinearBit = 0x20;
constexpr uint32_t kMipmapBit = 0x800;
constexpr uint32_t kRaceStartBit = 0x10;

// Linear fog ends at three quarters of camera 0's far distance and starts at
// a sixteenth of that.
constexpr float kFogEndShare = 0.75f;
constexpr float kFogStartDivisor = 16.0f;

// Track light types.
constexpr uint32_t kTrackLightAmbient = 1;
constexpr uint32_t kTrackLightDirectional = 2;
constexpr uint32_t kTrackLightPoint = 3;

void Call(void (*f)(), const char* name) {
  if (Installed(f, name)) f();
}

// The scene's track: the race set-up's current track when it names one of
// the 24 records; none for a number from elsewhere (a host's session).
const TrackRecord* SceneTrack(uint32_t* track) {
  *track = gGameDb.GetCurrentTrack();
  return gGameDb.GetTrackRecord(*track);
}

// A viewport covering the screen of the settings' screen mode.
N3D_VIEWPORTDESC ScreenViewport() {
  N3D_VIEWPORTDESC desc;
  uint32_t width = 0, height = 0, depth = 0;
  gGameDb.GetScreenMode(&width, &height, &depth);
  desc.width = static_cast<uint16_t>(width);
  desc.height = static_cast<uint16_t>(height);
  return desc;
}

void LoadTrackGamma() {
  uint8_t table[kGammaTableBytes];
  if (ReadGameFile(kGameFileGamma, table, sizeof table, 0) == 1) N3D_SetGammaTable(table);
}

}  // namespace

void SetRaceSceneServices(const RaceSceneServices& services) { gServices = services; }
const RaceSceneServices& GetRaceSceneServices() { return gServices; }

void SetupRaceViewport() {
  uint32_t track = 0;
  const bool haveTrack = SceneTrack(&track) != nullptr;

  N3D_VIEWPORTDESC desc = ScreenViewport();
  float sky[4] = {};
  if (haveTrack) {
    gGameDb.GetTrackSkyColour(sky, track);
    gGameDb.GetTrackAmbientLight(desc.ambient, track);
  }
  desc.SetClearColour(sky);
  if (!N3D_CreateViewport(&gRaceViewport, &desc))
    platform::DebugOutput("The race viewport was not made: the viewport pool is full\n");

  N3D_CAMERA* camera = CreateRaceCameras(0);
  CreateRaceCameras(1);
  if (gRaceViewport && camera) N3D_SetViewportCamera(gRaceViewport, camera);
  N3D_SetCurrentViewport(gRaceViewport);

  N3D_SetRenderStateBits(kDepthBits, true);
  N3D_SetRenderStateBits(kDitherBits, gGameDb.IsDitherOn());
  N3D_SetRenderStateBits(kBilinearBit, gGameDb.IsBilinearOn());
  N3D_SetRenderStateBits(kMipmapBit, gGameDb.IsMipmappingOn());

  const float farDistance = camera ? camera->farClip : static_cast<float>(gGameDb.GetViewDistance());
  const float fogEnd = kFogEndShare * farDistance;
  float fog[4] = {};
  if (haveTrack) gGameDb.GetTrackFogColour(fog, track);
  N3D_SetLinearFog(fogEnd / kFogStartDivisor, fogEnd, fog);

  // With the sky drawn the track description decides; without it the fog
  // hides the empty background.
  const bool fogOn = !gGameDb.IsDrawSkyOn() || (haveTrack && gGameDb.IsTrackFogOn(track));
  N3D_SetRenderStateBits(kRenderStateFog, fogOn);

  BuildFogZones();
}

void SetupOverlayViewport() {
  N3D_VIEWPORTDESC desc = ScreenViewport();
  desc.ambient[0] = desc.ambient[1] = desc.ambient[2] = 1.0f;
  if (!N3D_CreateViewport(&gOverlayViewport, &desc))
    platform::DebugOutput("The overlay viewport was not made: the viewport pool is full\n");
  N3D_CAMERA* camera = gRaceCameras[1];
  if (gOverlayViewport && camera) N3D_SetViewportCamera(gOverlayViewport, camera);
  if (Installed(gServices.uiSetViewport, "uiSetViewport")) gServices.uiSetViewport(gOverlayViewport);
  if (Installed(gServices.uiSetCamera, "uiSetCamera")) gServices.uiSetCamera(camera);
  N3D_SetCurrentViewport(gRaceViewport);
}

void GameSceneInit() {
  gFrameCounter = 0;
  gDrawnFrameCounter = 0;
  ++gSceneCount;

  ClearObjectSlots();
  ResetPlayerControls();
  RaceClockReset();

  SetupRaceViewport();
  SetupOverlayViewport();
  LoadTrackGamma();

  CreateCarEffectMaterials();
  LoadFxTextures();
  Call(gServices.uiLoadResources, "uiLoadResources");
  if (Installed(gServices.uiProcessStart, "uiProcessStart") && !ProcessCreate(0, gServices.uiProcessStart))
    platform::DebugOutput("The scene has no UI process: the process pool is full\n");

  N3D_SetRenderStateBits(kRaceStartBit, true);
  Call(gServices.prepareBombletMesh, "prepareBombletMesh");
  ResetScreenFlash();

  if (gGameDb.IsSmokeAndDebrisOn() || gGameDb.IsSkidMarksOn() || gGameDb.IsParticleEffectsOn())
    N3D_EnableParticles();
  else
    N3D_DisableParticles();
  // Emitters follow the race's rigid bodies and lay tyre tracks on its
  // ground.
  InstallParticleWorld();

  SetRandSeed(0);
}

void GameSceneEnd() {
  LogRaceFaults();
  RecordingCommand(1, kRecordStop);
  FreeFogZones();
  FreeFxTextures();
  SetRenderPassEnabled(1, false);
  SetRenderPassEnabled(2, false);
  Call(gServices.uiFreeResources, "uiFreeResources");
  N3D_ReleaseAll();
  RemoveParticleWorld();
  // The viewports and cameras went with the engine objects.
  gRaceViewport = nullptr;
  gOverlayViewport = nullptr;
  gRaceCameras[0] = gRaceCameras[1] = nullptr;
  FreeTrackScene();
  ResetSky();
  Call(gServices.clearClusterBombs, "clearClusterBombs");
  ForgetWeaponScene();
  if (!gSceneCarryOver) {
    gDemoRace = 0;
    // The demo race ran on the attract copy of the database. Whatever ended
    // it (START, the service key, VIEW, Esc, its time, its finish or a
    // quit), the live database is back before anything can change or save
    // it again.
    if (gGameDb.attractCopyLoaded) gGameDb.RestoreLiveDatabase();
  }
}

void ApplyTrackLights(uint32_t track) {
  N3D_SetCurrentViewport(gRaceViewport);
  N3D_SetAmbientLight(0.0f, 0.0f, 0.0f);
  if (!gGameDb.GetTrackRecord(track)) return;
  const uint32_t count = gGameDb.GetTrackLightCount(track);
  for (uint32_t n = 0; n < count; ++n) {
    float vector[3];
    float colour[4];
    float range = 0.0f;
    const uint32_t type = gGameDb.GetTrackLight(track, static_cast<int>(n), vector, colour, &range);
    N3D_LIGHT* light = nullptr;
    if (type == kTrackLightAmbient) {
      N3D_SetAmbientLight(colour[0], colour[1], colour[2]);
    } else if (type == kTrackLightDirectional) {
      if (!N3D_CreateLight(&light, kLightDirectionalSpecular)) continue;
      light->SetColour(colour);
      // The record holds the direction itself, not a point to look at.
      std::memcpy(light->direction, vector, sizeof vector);
    } else if (type == kTrackLightPoint) {
      if (!N3D_CreateLight(&light, kLightPoint)) continue;
      light->SetColour(colour);
      light->SetPosition(vector);
      light->SetRange(range);
    }
  }
}
