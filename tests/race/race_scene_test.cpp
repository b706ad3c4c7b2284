// The scene set-up and tear-down, the track lights, the race start's player
// preparation, process order and control records, and the demo controller.
#include "race/race_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/engine_objects.h"
#include "engine/lights.h"
#include "engine/particles.h"
#include "engine/render_state.h"
#include "engine/viewport.h"
#include "gamedata/game_files.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "input/input_devices.h"
#include "kernel/frame_timing.h"
#include "kernel/process.h"
#include "math/random.h"
#include "platform/keys.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "race/player_controls.h"
#include "race/race_camera.h"
#include "race/race_clock.h"
#include "race/race_control.h"
#include "race/race_start.h"
#include "race/scene/display_device.h"
#include "race/scene/object_slots.h"
#include "race/screen_effects.h"
#include "race/sky.h"
#include "sound/audio_front.h"
#include "sound/chorus.h"
#include "tests/engine/device_fixture.h"
#include "tests/engine/float_bits.h"

namespace {

// What the installed services were asked, in order.
std::vector<std::string> gLog;
// Whether a viewport still existed when a service ran (the engine release
// lies between the UI's and the sky's tear-down).
std::vector<bool> gViewportsAlive;
// Set by the recording uiSetViewport service and cleared in SetUp, so a non-null value shows that
// a scene start in the current test handed a viewport to the UI.
N3D_VIEWPORT* gUiViewport = nullptr;
N3D_CAMERA* gUiCamera = nullptr;
// The answer the recorded startGameFromDemo gives. Tests flip it to choose whether START in the
// demo gets a game or is refused.
bool gCreditAvailable = false;

bool ViewportsAlive() { return gViewportPool.Used() > 0; }

// Body for the marker and the car, pickup, HUD and UI services. It just waits on a timer again, so
// a created process can be counted by its type without doing any race work.
uint32_t Idle(Process* p) { return ProcessWait(p, PROCESS_TIMER, 0, 1); }

RaceSceneServices RecordingServices() {
  RaceSceneServices s;
  s.carProcessEntry = Idle;
  s.aiCarCreate = Idle;
  s.pickupSpawner = Idle;
  s.hudStart = Idle;
  s.uiProcessStart = Idle;
  s.prepareBombletMesh = [] { gLog.push_back("bomblets"); };
  // The entry carries gSkyCount as it stood at the call, which lets one log line prove both the
  // order of the calls and whether the sky had been forgotten by then.
  s.clearClusterBombs = [] {
    gLog.push_back("clearBombs " + std::to_string(gSkyCount));
    gViewportsAlive.push_back(ViewportsAlive());
  };
  s.uiLoadResources = [] { gLog.push_back("uiLoad"); };
  s.uiFreeResources = [] {
    gLog.push_back("uiFree " + std::to_string(gSkyCount));
    gViewportsAlive.push_back(ViewportsAlive());
  };
  s.uiSetViewport = [](N3D_VIEWPORT* v) { gUiViewport = v; };
  s.uiSetCamera = [](N3D_CAMERA* c) { gUiCamera = c; };
  // The request is logged before the answer is given, so a refused start still leaves "startGame"
  // in the log.
  s.startGameFromDemo = [] {
    gLog.push_back("startGame");
    return gCreditAvailable;
  };
  s.setStartedFromDemo = [] { gLog.push_back("startedFromDemo"); };
  // Builds entries such as "end Code Screen 0 leave". The demo tests look for the "end" prefix to
  // notice that the race was left.
  s.endRaceAndNotify = [](const char* page, int32_t reason, bool leave) {
    gLog.push_back(std::string("end ") + page + " " + std::to_string(reason) + (leave ? " leave" : ""));
  };
  return s;
}

// The types of the processes created after the marker, in creation order
// (each new process goes to the head of the run list, before the marker).
std::vector<int32_t> CreatedAfter(Process* marker) {
  // Follows prev from the marker towards the head of the list, so the oldest newcomer comes first.
  // The walk stops at a null link or at an entry that is not live.
  std::vector<int32_t> types;
  for (Process* q = marker->prev; q && q->live; q = q->prev) types.push_back(q->type);
  return types;
}

// Fixture that gives each test a fresh game database, recording services and a running process
// system holding one marker process. Most of the state under test is global, so SetUp writes every
// selection field the tests depend on and TearDown undoes what outlives a test.
class RaceSceneTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(platform::RegistryOpenStore(root_));
    // The reset comes first because the bindings, screen mode and detail settings below are
    // written into the same database and would be lost if it ran later.
    gGameDb.Reset();
    gGameDb.SetDefaultBindings(true);
    gGameDb.SetDefaultBindings(false);
    gGameDb.SetScreenMode(640, 480, 16);
    // The fog distances of 750 and 750/16 in the viewport test are expected under this view
    // distance; change it and those figures must change too.
    gGameDb.settings.detail.viewDistance = 1000;
    gGameDb.settings.nearClip = 1.0f;
    gRaceSelection.networkGame = 0;
    gRaceSelection.gameMode = kGameModeSingle;
    gRaceSelection.inputRecordingAllowed = 1;
    gRaceSelection.recordDemo = 0;
    gRaceSelection.localProfileRace = 0;
    gRaceSelection.aiCarCount = 0;
    gRaceSelection.circuit = 1;
    gRaceSelection.length = 0;
    gSceneCarryOver = 0;
    gDemoRace = 0;
    gRacePhase = 0;
    gLog.clear();
    gViewportsAlive.clear();
    gUiViewport = nullptr;
    gUiCamera = nullptr;
    gCreditAvailable = false;
    SetRaceSceneServices(RecordingServices());
    ASSERT_TRUE(ProcessSystemStart(0));
    // Created before anything else in the test, so every later process lies ahead of it in the run
    // list. Type 99 matches none of the types the tests expect.
    marker_ = ProcessCreate(99, Idle);
    ASSERT_NE(marker_, nullptr);
  }
  void TearDown() override {
    ProcessSystemStop();
    InputShutdown();
    N3D_ReleaseAll();
    // These globals point at objects that N3D_ReleaseAll has just given up, so they are cleared
    // before another test could read them.
    gRaceViewport = nullptr;
    gOverlayViewport = nullptr;
    gRaceCameras[0] = gRaceCameras[1] = nullptr;
    N3D_ResetRenderState();
    FreeFogZones();
    CloseDisplay();
    SetRaceSceneServices(RaceSceneServices{});
    platform::KeyResetAll();
    gGameDb.Reset();
    DeviceTest::TearDown();
  }

  // Looks the track up on every call, so the result follows the current race selection. It refers
  // straight into gGameDb, and writes through it change what the next scene start reads.
  TrackInfo& Track() { return gGameDb.tracks[gGameDb.GetCurrentTrack()].info; }

  // Opens the display on a library whose calls can be counted with CountCalls. The library has to
  // be added and named before OpenDisplay, which is what loads the chosen device.
  bool OpenRecordingDevice() {
    gRaceSelection.textureSwitch = 1;
    gRaceSelection.displaySetting[0] = 2;
    gRaceSelection.displaySetting[1] = 60;
    AddLibrary("Recording.so", "kind 1\n");
    N3D_SetDeviceLibraryName("Recording.so");
    return OpenDisplay();
  }

  // The keyboard's held bits reach the demo controller through the input
  // poll; the scene start hands the keyboard the menu key table.
  void StartKeyboard() {
    // An ASSERT that fails in a helper returns from the helper alone; the calling test would carry
    // on without a keyboard.
    ASSERT_TRUE(InputStart());
    ResetPlayerControls();
    InputEnableDevice(kInputKeyboard, 0);
  }
  // Runs one frame of the demo by hand. The poll goes first so that keys set with KeySetDown are
  // seen in this frame, and the controller is called directly instead of through the process
  // scheduler.
  void DemoFrame() {
    InputPoll();
    DemoRaceControl(demo_);
  }

  Process* marker_ = nullptr;
  Process* demo_ = nullptr;
};

void SetColour(float out[4], float r, float g, float b, float a = 1.0f) {
  out[0] = r;
  out[1] = g;
  out[2] = b;
  out[3] = a;
}

// Runs a whole scene start for four mixes of sky, track fog and detail, then compares the
// viewports, render state, counters and created processes with the track record and the options.
TEST_F(RaceSceneTest, TheRaceViewportTakesTheTracksColoursFogAndTheDetailOptions) {
  struct Case {
    uint8_t drawSky, trackFog, detail;
    bool fogBit;
  };
  // Fog is expected to be off in just one mix: sky drawn and no track fog. Without the drawn sky
  // it is on even when the track asks for none, as the third case shows.
  for (const Case& c : {Case{1, 0, 1, false}, Case{1, 1, 0, true}, Case{0, 0, 1, true}, Case{0, 1, 0, true}}) {
    SCOPED_TRACE(testing::Message() << "sky " << int(c.drawSky) << " track fog " << int(c.trackFog));
    DetailBlock& d = gGameDb.settings.detail;
    d.drawSky = c.drawSky;
    // One value drives all three options here, and the checks on 0x2004, 0x20 and 0x800 below
    // expect the matching bits to follow it.
    d.dither = d.bilinear = d.mipmapping = c.detail;
    d.smokeAndDebris = 0;
    d.skidMarks = 0;
    d.particleEffects = c.detail;
    TrackInfo& t = Track();
    // Every colour has its own numbers, so a start that read the wrong one of the three would fail
    // the comparison.
    SetColour(t.skyColour, 0.1f, 0.2f, 0.3f);
    SetColour(t.sky2Colour, 0.4f, 0.5f, 0.6f);
    SetColour(t.fogColour, 0.7f, 0.8f, 0.9f);
    t.fogOn = c.trackFog;
    t.lights[0].type = 1;
    SetColour(t.lights[0].colour, 0.25f, 0.5f, 0.75f);
    t.lightCount = 1;
    t.localFogCount = 2;
    const uint32_t scenesBefore = gSceneCount;
    gDrawnFrameCounter = 7;
    gFrameCounter = 9;
    // Draws a number beforehand, so that the zero seed checked below has to come from the scene
    // start and not from an untouched generator.
    RandA();
    // Merely a non-null address. It does not point at a sprite, so the scene start must overwrite
    // the pointer without following it.
    N3D_SPRITE* staleFlash = reinterpret_cast<N3D_SPRITE*>(&t);
    gScreenFlashSprite = staleFlash;

    GameSceneInit();

    EXPECT_EQ(gScreenFlashSprite, nullptr) << "the flash sprite of the last scene is forgotten";

    EXPECT_EQ(gSceneCount, scenesBefore + 1);
    EXPECT_EQ(gDrawnFrameCounter, 0u);
    EXPECT_EQ(gFrameCounter, 0u);
    EXPECT_EQ(GetRandSeed(), 0u);
    ASSERT_NE(gRaceViewport, nullptr);
    EXPECT_EQ(gCurrentViewport, gRaceViewport);
    EXPECT_EQ(gRaceViewport->width, 640);
    EXPECT_EQ(gRaceViewport->height, 480);
    // The clear colour is the sky the accessor picks for the draw-sky option.
    const float* sky = c.drawSky ? t.sky2Colour : t.skyColour;
    // The viewport keeps its clear colour as raw float bits, hence Bits() here, while the light
    // colour on the next line is compared as plain floats.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(gRaceViewport->clear[i], Bits(sky[i]));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(gRaceViewport->light.colour[i], t.lights[0].colour[i]);
    ASSERT_NE(gRaceCameras[0], nullptr);
    EXPECT_EQ(gRaceViewport->camera, gRaceCameras[0]);

    // Linear fog from camera 0's far distance in the track's fog colour.
    EXPECT_EQ(FloatOf(N3D_GetRenderStateValue(kRenderValueFogEnd)), 750.0f);
    // Fog starts at a sixteenth of its end distance: 750 / 16 = 46.875.
    EXPECT_EQ(FloatOf(N3D_GetRenderStateValue(kRenderValueFogStart)), 750.0f / 16.0f);
    // With the sky drawn, the fog takes the track's fog colour, red 0.7 here. Without it the fog
    // takes the sky colour, red 0.1, which is also the clear colour, so distant objects fade into
    // the background.
    const float* fog = c.drawSky ? t.fogColour : t.skyColour;
    EXPECT_EQ(FloatOf(N3D_GetRenderStateValue(kRenderValueFogRed)), fog[0]);
    EXPECT_EQ(FloatOf(N3D_GetRenderStateValue(kRenderValueFogBlue)), fog[2]);
    EXPECT_EQ(N3D_GetRenderStateBit(kRenderStateFog, true), c.fogBit);
    EXPECT_EQ(FogZoneCount(), 2);

    EXPECT_TRUE(N3D_GetRenderStateBit(0x1, true));
    EXPECT_TRUE(N3D_GetRenderStateBit(0x2, true));
    EXPECT_TRUE(N3D_GetRenderStateBit(0x10, true));
    EXPECT_EQ(N3D_GetRenderStateBit(0x2004, true), c.detail != 0);
    EXPECT_EQ(N3D_GetRenderStateBit(0x20, true), c.detail != 0);
    EXPECT_EQ(N3D_GetRenderStateBit(0x800, true), c.detail != 0);
    EXPECT_EQ(gParticlesEnabled != 0, c.detail != 0);

    // The overlay: white ambient light, camera 1, handed to the UI.
    ASSERT_NE(gOverlayViewport, nullptr);
    EXPECT_NE(gOverlayViewport, gRaceViewport);
    EXPECT_EQ(gOverlayViewport->width, 640);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(gOverlayViewport->light.colour[i], 1.0f);
    ASSERT_NE(gRaceCameras[1], nullptr);
    EXPECT_EQ(gOverlayViewport->camera, gRaceCameras[1]);
    EXPECT_EQ(gUiViewport, gOverlayViewport);
    EXPECT_EQ(gUiCamera, gRaceCameras[1]);

    EXPECT_EQ(gLog, (std::vector<std::string>{"uiLoad", "bomblets"}));
    EXPECT_EQ(CreatedAfter(marker_), std::vector<int32_t>{0}) << "the UI process";

    // Each case needs a scene and run list of its own. Stopping the process system also ends the
    // marker, so a new one is made before the next case counts processes.
    GameSceneEnd();
    gLog.clear();
    ProcessSystemStop();
    ASSERT_TRUE(ProcessSystemStart(0));
    marker_ = ProcessCreate(99, Idle);
  }
}

// Fills in state that a scene end has to clear, ends the scene, and checks the result once without
// and once with the scene being carried over.
TEST_F(RaceSceneTest, TheSceneEndTearsDownInOrderAndKeepsTheDemoOnlyWhileCarriedOver) {
  for (uint8_t carryOver : {0, 1}) {
    SCOPED_TRACE(int(carryOver));
    GameSceneInit();
    EXPECT_TRUE(N3D_HasParticleWorld()) << "the particles follow the race's bodies and ground";
    // The fog count is set after the scene start has read the track, so the zones are built again
    // to give the scene end something to remove.
    Track().localFogCount = 1;
    BuildFogZones();
    SetRenderPassEnabled(1, true);
    SetRenderPassEnabled(2, true);
    // Only the flag is set, with no real recording behind it; the scene end is expected to clear
    // that bit.
    gPlayerControls[1].recordingFlags = kControlRecording;
    gDemoRace = 1;
    gSceneCarryOver = carryOver;
    // Any non-zero count would do. It shows up as "uiFree 3" while the sky still exists and as
    // "clearBombs 0" once it has been forgotten.
    gSkyCount = 3;
    gLog.clear();
    gViewportsAlive.clear();

    GameSceneEnd();

    // The sky is forgotten between the UI's resources and the bomblets.
    EXPECT_EQ(gLog, (std::vector<std::string>{"uiFree 3", "clearBombs 0"}));
    EXPECT_EQ(gViewportsAlive, (std::vector<bool>{true, false})) << "the engine release between";
    EXPECT_EQ(gPlayerControls[1].recordingFlags & kControlRecording, 0u) << "the recording stopped";
    EXPECT_EQ(FogZoneCount(), 0);
    EXPECT_FALSE(IsRenderPassEnabled(1));
    EXPECT_FALSE(IsRenderPassEnabled(2));
    EXPECT_EQ(gRaceViewport, nullptr);
    EXPECT_EQ(gOverlayViewport, nullptr);
    // The flag was 1 before the end, so it falls to 0 with carryOver 0 and stays 1 with carryOver
    // 1.
    EXPECT_EQ(gDemoRace, carryOver);
    EXPECT_FALSE(N3D_HasParticleWorld());
  }
}

// Follows the database through a demo: live data saved as a copy, the copy loaded, one scene
// carried over, one scene ended for good. After that, changes must reach the saved file again.
TEST_F(RaceSceneTest, TheDemoRacesEndPutsTheLiveDatabaseBackSoLaterChangesAreSaved) {
  std::filesystem::create_directories(root_ + "/Data/replays");
  platform::PathsFlushCache();
  gGameDb.SetMasterVolume(11);
  // Fills track 5 with ten-hour times, so the 61.25 seconds inserted later beats every entry and
  // must come back in place 0.
  for (auto& table : gGameDb.tracks[5].tables)
    for (RecordEntry& entry : table) entry.time = 36000.0f;
  // The copy is of the race the attract loop set up.
  gGameDb.SetupRace("", static_cast<uint32_t>(gRaceSelection.GetTrackNumber()), 2);
  ASSERT_TRUE(gGameDb.SaveAttractCopy());
  // The attract loop loads the copy before the demo's loading page; the
  // loading page's scene carries over into the demo race.
  ASSERT_EQ(gGameDb.LoadAttractCopy(), GameDb::AttractCopy::kLoaded);
  gDemoRace = 1;
  gSceneCarryOver = 1;
  // Plays the loading page's scene. Its end happens with the carry-over set, so the copy has to
  // stay loaded.
  GameSceneInit();
  GameSceneEnd();
  EXPECT_TRUE(gGameDb.attractCopyLoaded) << "the demo race runs on the copy";
  // The demo race ends (any of its exits ends the scene without carrying it
  // over).
  gSceneCarryOver = 0;
  // Plays the demo race itself. With the carry-over cleared, this end has to bring the live
  // database back.
  GameSceneInit();
  GameSceneEnd();
  EXPECT_FALSE(gGameDb.attractCopyLoaded);

  // Later a setting and a record change; the save keeps them.
  gGameDb.SetMasterVolume(7);
  RecordCar car;
  car.driverName = "ACE";
  gGameDb.InsertRecordTime(5, 5, car, 61.25f);
  ASSERT_TRUE(gGameDb.Save(kGameDbPath));
  // Loading into a second GameDb makes the checks read what the file holds, not what is still in
  // memory in gGameDb.
  auto reloaded = std::make_unique<GameDb>();
  ASSERT_TRUE(reloaded->Load(kGameDbPath));
  EXPECT_EQ(reloaded->GetMasterVolume(), 7u);
  EXPECT_FLOAT_EQ(reloaded->GetRecordTime(5, 5, 0), 61.25f);
}

TEST_F(RaceSceneTest, TheTrackGammaReachesTheDeviceOnlyWhenItsFileIsThere) {
  // The display must be open before the scene starts, because the gamma and viewport checks count
  // calls made into this library.
  ASSERT_TRUE(OpenRecordingDevice());
  GameSceneInit();
  GameSceneEnd();
  EXPECT_EQ(CountCalls("Recording.so", "SetGammaTable"), 0) << "a missing table leaves the gamma";

  std::filesystem::create_directories(root_ + "/ghosts");
  // The file name is built from the labels of the current selection, circuit then length, so the
  // test stays right if SetUp picks another track.
  const std::string name = std::string(gRaceSelection.GetCircuitLabel()) + "_" +
                           gRaceSelection.GetLengthLabel() + ".gama";
  std::ofstream(root_ + "/ghosts/" + name, std::ios::binary) << std::string(kGammaTableBytes, '\x40');
  platform::PathsFlushCache();
  GameSceneInit();
  // The count runs over the whole test. It was 0 after the first scene, so 1 means a single call
  // from the second.
  EXPECT_EQ(CountCalls("Recording.so", "SetGammaTable"), 1);
  EXPECT_GE(CountCalls("Recording.so", "CreateViewport"), 4) << "two viewports per scene";
}

// Feeds light records straight to ApplyTrackLights and reads the results from the race viewport.
// The record's type decides the outcome: 1 sets the ambient light, 2 makes a directional light, 3
// a point light, and 9 makes nothing.
TEST_F(RaceSceneTest, TrackLightsStartFromBlackAndMakeDirectionalAndPointLights) {
  GameSceneInit();
  TrackInfo& t = Track();
  // The vector in a record is a direction for type 2 and a position for type 3; the number after
  // it is the range, which is checked for the point light.
  t.lights[0] = TrackLight{{0.9f, 0.1f, 0.1f, 1.0f}, {0.0f, 0.0f, -1.0f}, 0.0f, 2};
  t.lights[1] = TrackLight{{0.2f, 0.3f, 0.4f, 1.0f}, {5.0f, 6.0f, 7.0f}, 40.0f, 3};
  t.lights[2] = TrackLight{{0.5f, 0.5f, 0.5f, 1.0f}, {}, 0.0f, 9};
  t.lightCount = 3;
  // Makes the overlay current first, so the check after the call proves that ApplyTrackLights
  // switches to the race viewport by itself.
  N3D_SetCurrentViewport(gOverlayViewport);

  ApplyTrackLights(gGameDb.GetCurrentTrack());

  EXPECT_EQ(gCurrentViewport, gRaceViewport);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(gRaceViewport->light.colour[i], 0.0f) << "no ambient record";
  // Track lights hang as children under the viewport's own ambient light, which is why the search
  // starts at light.link and keeps just the entities flagged as lights.
  std::vector<N3D_LIGHT*> lights;
  for (N3D_ENTITY* e = gRaceViewport->light.link.firstChild; e; e = e->link.nextSibling)
    if (e->flags & kEntityKindLight) lights.push_back(static_cast<N3D_LIGHT*>(e));
  ASSERT_EQ(lights.size(), 2u) << "type 9 is ignored";
  // The two are told apart by kind, so the test does not depend on the order in which children are
  // linked.
  N3D_LIGHT* directional = lights[0]->kind == kLightDirectionalSpecular ? lights[0] : lights[1];
  N3D_LIGHT* point = directional == lights[0] ? lights[1] : lights[0];
  EXPECT_EQ(directional->kind, kLightDirectionalSpecular);
  EXPECT_EQ(directional->colour[0], 0.9f);
  EXPECT_EQ(directional->direction[2], -1.0f) << "the record is the direction itself";
  EXPECT_EQ(point->kind, kLightPoint);
  EXPECT_EQ(point->colour[2], 0.4f);
  EXPECT_EQ(point->position[1], 6.0f);
  EXPECT_EQ(point->range, 40.0f);

  t.lights[3] = TrackLight{{0.3f, 0.6f, 0.9f, 1.0f}, {}, 0.0f, 1};
  t.lightCount = 4;
  ApplyTrackLights(gGameDb.GetCurrentTrack());
  EXPECT_EQ(gRaceViewport->light.colour[1], 0.6f) << "an ambient record sets the ambient light";
  // kTrackRecords is one past the last valid index. The green ambient value drops from 0.6 to 0,
  // which shows that the clearing happens even though no record is read.
  ApplyTrackLights(kTrackRecords);
  EXPECT_EQ(gRaceViewport->light.colour[1], 0.0f) << "a track out of range only clears the ambient";
}

// Checks PrepareRacePlayers in both modes: outside network play the slots are wiped and slot 0 may
// be filled from the local profile, while in network play occupied slots stay and get codes and
// numbers from their position.
TEST_F(RaceSceneTest, PlayersArePreparedForALocalOrANetworkRace) {
  // Outside network play slot 0 takes the local profile only when the race
  // selection says so.
  for (uint8_t local : {0, 1}) {
    SCOPED_TRACE(int(local));
    gGameDb.localProfile.active = 1;
    gGameDb.localProfile.controlCode = 3;
    // Slot 2 is given leftovers from an imagined earlier race, which must be gone after the call.
    gGameDb.players[2].active = 1;
    gGameDb.players[2].playerNumber = 4;
    gRaceSelection.localProfileRace = local;
    PrepareRacePlayers();
    EXPECT_STREQ(gGameDb.tracks[gGameDb.GetCurrentTrack()].displayName, gRaceSelection.GetCircuitName());
    EXPECT_FALSE(gGameDb.IsPlayerActive(2)) << "every slot reset";
    EXPECT_EQ(gGameDb.GetPlayerNumber(2), 0u);
    EXPECT_EQ(gGameDb.IsPlayerActive(0), local != 0);
    EXPECT_EQ(gGameDb.GetPlayerNumber(0), local ? 1u : 0u);
    EXPECT_EQ(gGameDb.GetPlayerControlCode(0), local ? 3u : 0u);
  }

  gRaceSelection.networkGame = 1;
  // Slots 0 and 2 are taken, with a gap between them, and all start with wrong codes and numbers.
  // This shows that numbering goes by slot and not by how many players there are.
  for (int i = 0; i < kPlayerSlots; ++i) {
    gGameDb.players[i].active = (i == 0 || i == 2);
    gGameDb.players[i].controlCode = 1;
    gGameDb.players[i].playerNumber = 9;
  }
  PrepareRacePlayers();
  // The code is 7 plus the slot and the number is the slot plus 1, so slot 2 gets code 9 and
  // number 3. Empty slots get 0 for both.
  EXPECT_EQ(gGameDb.GetPlayerControlCode(0), 7u);
  EXPECT_EQ(gGameDb.GetPlayerNumber(0), 1u);
  EXPECT_EQ(gGameDb.GetPlayerControlCode(2), 9u);
  EXPECT_EQ(gGameDb.GetPlayerNumber(2), 3u);
  EXPECT_EQ(gGameDb.GetPlayerControlCode(1), 0u);
  EXPECT_EQ(gGameDb.GetPlayerNumber(1), 0u);
  EXPECT_TRUE(gGameDb.IsPlayerActive(2)) << "network slots are kept";
}

// Spawns the cars for a full and a bare race and checks the creation order, the grid and the
// control records.
TEST_F(RaceSceneTest, CarsSpawnInTheirOrderWithTheirGridPlacesAndControls) {
  struct Case {
    uint8_t pickups;
    int32_t computerCars;
    std::vector<int32_t> types;
  };
  // With pickups on, 0x20000 comes first; then the player's car with type 1, the computer cars
  // counting up from 0x40000, and a closing process of type -1.
  const Case cases[] = {
      {1, 2, {0x20000, 1, 0x40000, 0x40001, -1}},
      {0, 0, {1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.computerCars);
    // The grid lives in the global database, so places from the previous case would otherwise
    // satisfy the FindGridIndex checks.
    for (GridPair& pair : gGameDb.raceSetup.grid) pair = GridPair{};
    ResetPlayerControls();
    gGameDb.settings.pickups = c.pickups;
    gRaceSelection.aiCarCount = c.computerCars;
    gGameDb.localProfile.active = 1;
    gGameDb.localProfile.controlCode = kControlJoystick0;
    gRaceSelection.localProfileRace = 1;
    // Has to run before RaceSpawnCars: it gives the local player number 1 and the joystick code
    // that the spawn then writes into control record 1.
    PrepareRacePlayers();

    RaceSpawnCars();

    EXPECT_EQ(CreatedAfter(marker_), c.types);
    EXPECT_EQ(gPlayerControls[1].type, kControlJoystick0) << "player number 1's code replaces the keyboard";
    EXPECT_EQ(gPlayerControls[kViewSwitchControlRecord].type, kControlKeyboard);
    EXPECT_EQ(gPlayerControls[kNetworkControlRecord].type, kControlNone) << "only in network play";
    EXPECT_EQ(gGameDb.FindGridIndex(1) >= 0, true);
    // A negative index means no grid place. Three numbers are tried for at most two cars, so
    // 0x40002 must be missing even in the first case.
    for (int32_t j = 0; j < 3; ++j)
      EXPECT_EQ(gGameDb.FindGridIndex(0x40000 + j) >= 0, j < c.computerCars) << j;

    ProcessSystemStop();
    ASSERT_TRUE(ProcessSystemStart(0));
    marker_ = ProcessCreate(99, Idle);
  }
}

TEST_F(RaceSceneTest, ANetworkRaceCarriesTheLocalInputOnRecord23AndSlotCodes) {
  gRaceSelection.networkGame = 1;
  gRaceSelection.gameMode = kGameModeNetwork;
  gGameDb.localProfile.controlCode = kControlJoystick0;
  gGameDb.players[0].active = 1;
  gGameDb.players[1].active = 1;
  ResetPlayerControls();
  PrepareRacePlayers();

  RaceSpawnCars();

  EXPECT_EQ(gPlayerControls[kNetworkControlRecord].type, kControlJoystick0);
  // Records are indexed by player number, which is the slot plus 1, so slot 0's code lands in
  // record 1 and slot 1's in record 2.
  EXPECT_EQ(gPlayerControls[1].type, kControlNetworkSlot0);
  EXPECT_EQ(gPlayerControls[2].type, kControlNetworkSlot0 + 1);
  EXPECT_EQ(gGameDb.FindGridIndex(1), 0);
  EXPECT_EQ(gGameDb.FindGridIndex(2), 1);
  EXPECT_EQ(CreatedAfter(marker_), (std::vector<int32_t>{1, 2, -1}));
}

// Steps the race start through its phases by calling its functions directly, for a normal race and
// for a demo.
TEST_F(RaceSceneTest, TheRaceStartWaitsForTheTrackThenCreatesTheRaceAndEnds) {
  // The processes are created, not run: the functions are called directly.
  for (uint8_t demo : {0, 1}) {
    SCOPED_TRACE(int(demo));
    ResetPlayerControls();
    gDemoRace = demo;
    gGameDb.settings.pickups = 0;
    gGameDb.localProfile.active = 1;
    gGameDb.localProfile.controlCode = kControlJoystick0;
    gRaceSelection.localProfileRace = 1;
    gRacePhase = 0;
    // Switched on beforehand so that finding it off shows the race start did it.
    SetRenderPassEnabled(1, true);
    Process* start = ProcessCreate(0, RaceSessionStart);
    ASSERT_NE(start, nullptr);

    RaceSessionStart(start);
    EXPECT_FALSE(IsRenderPassEnabled(1));
    EXPECT_EQ(FrameSyncMode(), 3);
    // The race start moves on by replacing its own process function, so the same process runs the
    // state machine from its next turn.
    EXPECT_EQ(start->function, RaceStateMachine);
    EXPECT_EQ(gGameDb.GetPlayerNumber(0), 1u) << "players prepared";
    EXPECT_EQ(CreatedAfter(marker_), (std::vector<int32_t>{0, 0})) << "the race start, then the loader";

    // A second marker, made after the race start and the loader, so that the lists below hold just
    // what the state machine creates.
    Process* loaded = ProcessCreate(98, Idle);
    RaceStateMachine(start);
    EXPECT_TRUE(CreatedAfter(loaded).empty()) << "phase 0 waits";
    EXPECT_FALSE(start->wakeBits & PROCESS_KILLED);

    gRacePhase = 1;
    RaceStateMachine(start);
    // The camera, the player car and the race task, the demo controller,
    // the HUD start-up.
    std::vector<int32_t> expected = {0, 1, -1};
    // The demo adds one more process of type -1: {0, 1, -1, -1} for a normal race and {0, 1, -1,
    // -1, -1} for a demo.
    if (demo) expected.push_back(-1);
    expected.push_back(-1);
    EXPECT_EQ(CreatedAfter(loaded), expected);
    // The profile asks for a joystick in both passes, so the computer control seen in the demo
    // pass has to come from gDemoRace.
    EXPECT_EQ(gPlayerControls[9].type, demo ? kControlComputer : kControlJoystick0);
    EXPECT_TRUE(start->wakeBits & PROCESS_KILLED);

    ProcessSystemStop();
    ASSERT_TRUE(ProcessSystemStart(0));
    marker_ = ProcessCreate(99, Idle);
    gLog.clear();
  }

  // A phase past 1 ends the race start without creating anything.
  gRacePhase = 2;
  Process* start = ProcessCreate(0, RaceStateMachine);
  Process* loaded = ProcessCreate(98, Idle);
  RaceStateMachine(start);
  EXPECT_TRUE(CreatedAfter(loaded).empty());
  EXPECT_TRUE(start->wakeBits & PROCESS_KILLED);
}

// Presses each demo key early, where none may end the race, then runs idle frames until the demo
// ends by its clock.
TEST_F(RaceSceneTest, TheDemoEndsAfter75SecondsAndKeysOfItsFirstSecondOnlyChangeVolumes) {
  StartKeyboard();
  gDemoRace = 1;
  gFrameTime = 1.0f / 30.0f;
  demo_ = ProcessCreate(-1, DemoRaceControlStart);
  ASSERT_NE(demo_, nullptr);
  // A leftover value, so the zero after DemoRaceControlStart shows a real reset.
  gDemoClock = 12.0f;
  DemoRaceControlStart(demo_);
  EXPECT_EQ(gDemoClock, 0.0f);
  EXPECT_EQ(demo_->function, DemoRaceControl);

  // START, service and VIEW inside the first second.
  gCreditAvailable = true;
  // Three key frames and the idle one after them take about 4/30 = 0.13 seconds, well inside the
  // first second. Credit is available, so the missing "startGame" entry shows that START is not
  // even tried this early.
  for (int key : {'S', 'T', 'V'}) {
    platform::KeySetDown(key, true);
    // An unlikely marker value: if it is gone after the frame, the volumes were written again.
    std::fill(std::begin(gEffectVolumes), std::end(gEffectVolumes), 12345);
    DemoFrame();
    platform::KeySetDown(key, false);
    if (key != 'S') {
      EXPECT_NE(gEffectVolumes[0], 12345) << char(key) << " recomputes the volumes";
    }
  }
  gCreditAvailable = false;
  DemoFrame();
  for (const std::string& entry : gLog) EXPECT_EQ(entry.rfind("end", 0), std::string::npos) << entry;
  EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "startGame"), 0);

  int frames = 0;
  // The limit of 3000 frames is 100 seconds at this frame time, above the roughly 2250 needed, so
  // a demo that never ends fails the checks instead of hanging the test.
  while (std::none_of(gLog.begin(), gLog.end(), [](const std::string& e) { return e.rfind("end", 0) == 0; }) &&
         frames < 3000) {
    DemoFrame();
    ++frames;
  }
  EXPECT_GT(gDemoClock, 75.0f);
  // The race must end on the first frame past 75 seconds. One and a half frames, 0.05 seconds,
  // leaves room for that frame and for rounding in the summed clock.
  EXPECT_LT(gDemoClock, 75.0f + 1.5f / 30.0f);
  EXPECT_EQ(gLog.back(), "end Best Lap Time Screen 0 leave");
}

// Presses keys after the quiet first second and compares the whole log, so an extra or missing
// service call fails as well.
TEST_F(RaceSceneTest, DemoKeysAfterTheFirstSecondLeaveTowardsTheirPages) {
  StartKeyboard();
  gDemoRace = 1;
  gFrameTime = 1.0f / 30.0f;
  // Installs the running controller at once and skips DemoRaceControlStart, since each case sets
  // the clock itself.
  demo_ = ProcessCreate(-1, DemoRaceControl);
  struct Case {
    std::vector<int> keys;
    bool credit;
    std::vector<std::string> log;
  };
  // START without credit asks for a game and stays in the demo. When START and VIEW come together,
  // START wins and VIEW adds no entry of its own.
  const Case cases[] = {
      {{'S'}, false, {"startGame"}},
      {{'S'}, true, {"startGame", "startedFromDemo", "end Code Screen 0 leave"}},
      {{'S', 'V'}, true, {"startGame", "startedFromDemo", "end Code Screen 0 leave"}},
      {{'T'}, false, {"end Options Screen 0 leave"}},
      {{'V'}, false, {"end Best Lap Time Screen 0 leave"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log.back());
    // START, VIEW and service count as pressed once: a frame without them
    // comes between the cases.
    DemoFrame();
    gLog.clear();
    // Put back for each case, at the end of the first second and far from the 75-second limit, so
    // an exit can come only from the keys.
    gDemoClock = 1.0f;
    gCreditAvailable = c.credit;
    for (int key : c.keys) platform::KeySetDown(key, true);
    DemoFrame();
    for (int key : c.keys) platform::KeySetDown(key, false);
    EXPECT_EQ(gLog, c.log);
    gLog.clear();
  }
}

// Runs the countdown outside a demo race, which shows that it works there while the demo clock
// does not.
TEST_F(RaceSceneTest, TheDemoSoundCountdownStopsSoundsAndSwitchesSoundOff) {
  StartKeyboard();
  gDemoRace = 0;
  demo_ = ProcessCreate(-1, DemoRaceControl);
  CHORUS_SetEnabled(1);
  gDemoSoundCountdown = 4;
  gDemoClock = 5.0f;
  std::vector<int32_t> enabled;
  for (int i = 0; i < 5; ++i) {
    DemoFrame();
    enabled.push_back(CHORUS_IsEnabled());
  }
  // Starting from 4, the countdown goes 3, 2, 1 with sound still on, reaches 0 on the fourth frame
  // and switches it off. The fifth frame changes nothing more.
  EXPECT_EQ(enabled, (std::vector<int32_t>{1, 1, 1, 0, 0}));
  EXPECT_EQ(gDemoSoundCountdown, 0);
  EXPECT_EQ(gDemoClock, 5.0f) << "outside a demo race the clock stands";
  // The switch is global and no other clean-up in this fixture sets it, so it is turned back on
  // for the tests that follow.
  CHORUS_SetEnabled(1);
}

}  // namespace
