// The game's scene set-up and tear-down, run by every world start and every
// system shut-down, whether the scene is a run of front-end pages or a race:
// the race viewport with its cameras, render state, fog and fog zones; the
// overlay viewport the front end draws into; the track's gamma table; the
// car effect materials and effect textures; the UI's resources and its
// process; the particles and random stream A. Also the track's lights, the
// demo-race state and the services the scene calls in the parts of the game
// that stand beside or above it. The race start itself is race_start.h.
// Window thread only.
#pragma once

#include <cstdint>

#include "kernel/process.h"
// The race start's entries (the loading page creates RaceSessionStart).
#include "race/race_start.h"

struct N3D_CAMERA;
struct N3D_VIEWPORT;

// The 2D overlay viewport of every scene (the 3D one is gRaceViewport,
// race/scene/object_slots.h). Both are made by GameSceneInit and go with the
// engine release of GameSceneEnd.
extern N3D_VIEWPORT* gOverlayViewport;

// Set while the current race is the attract demo race: the attract loop sets
// it; GameSceneEnd clears it unless the scene carries over (gSceneCarryOver),
// and so does the post-race entry.
extern uint8_t gDemoRace;
// Computer cars wrecked in the race: each computer car whose energy reaches
// 0 adds 1; the front end sets it to 0 when it sets up a Destroyer race and
// reads it on the result pages.
extern int32_t gAiKillCount;
// Seconds the demo race has run (the HUD reads it).
extern float gDemoClock;
// Frames until a demo race that a coin woke up with sound goes silent again;
// the keyboard poll sets it, the demo controller counts it down.
extern int32_t gDemoSoundCountdown;
// Scenes started since the program began.
extern uint32_t gSceneCount;

// The pages the demo race ends towards (the front end's page names).
constexpr char kCodeScreenPage[] = "Code Screen";
constexpr char kOptionsScreenPage[] = "Options Screen";
constexpr char kBestLapTimeScreenPage[] = "Best Lap Time Screen";

// What the scene set-up and the race start call in the parts of the game
// that are built beside the race (cars, computer cars, pick-ups, HUD,
// cluster bombs) or above it (the front end and the
// program). Each is installed by its owner; a null one does nothing (a
// null process entry creates no process, a null query answers false).
struct RaceSceneServices {
  // Process entries of the race.
  ProcessFunction carProcessEntry = nullptr;     // a player car (types 1..4)
  ProcessFunction aiCarCreate = nullptr;         // a computer car (types 0x40000 + j)
  ProcessFunction pickupSpawner = nullptr;       // the pick-up spawner (type 0x20000)
  ProcessFunction hudStart = nullptr;            // the HUD start-up (type -1)
  // The cluster bomb's bomblet model.
  void (*prepareBombletMesh)() = nullptr;
  void (*clearClusterBombs)() = nullptr;

  // The front end.
  ProcessFunction uiProcessStart = nullptr;  // the UI process of every scene (type 0)
  void (*uiLoadResources)() = nullptr;
  void (*uiFreeResources)() = nullptr;
  void (*uiSetViewport)(N3D_VIEWPORT* viewport) = nullptr;
  void (*uiSetCamera)(N3D_CAMERA* camera) = nullptr;
  // START during the demo race: true when a credit was taken and a game set
  // up; then the front end is told the game started from the demo.
  bool (*startGameFromDemo)() = nullptr;
  void (*setStartedFromDemo)() = nullptr;

  // The program's race exit towards the front-end page of that name.
  void (*endRaceAndNotify)(const char* page, int32_t leaveReason, bool leaveNetwork) = nullptr;
};
void SetRaceSceneServices(const RaceSceneServices& services);
const RaceSceneServices& GetRaceSceneServices();

// At the end of every world start: counters, object slots, player controls
// and race clock reset; the race and overlay viewports; gamma; effect
// materials and textures; UI resources and process; render bits, bomblets,
// screen flash, particles and their world (the race's bodies and ground);
// random stream A seeded with 0.
void GameSceneInit();
// At every scene's shut-down: the input recording stopped; fog zones and
// effect textures freed; render passes 1 and 2 off; UI resources freed;
// every engine object released; the particles' world taken away; track
// scenery, sky and bomblets forgotten; unless the scene carries over, gDemoRace cleared and the live game
// database put back in place of an attract copy.
void GameSceneEnd();

// The 3D viewport of the scene and its cameras, render state and fog.
void SetupRaceViewport();
// The 2D viewport the front end draws into, with camera 1.
void SetupOverlayViewport();

// The track's light records into the race viewport (which becomes current):
// ambient black first, then ambient (type 1), directional (2) and point (3)
// lights; other types are ignored. Called by the track scenery loader.
void ApplyTrackLights(uint32_t track);
