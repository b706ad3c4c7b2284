#include "race/hud.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/device/device_api.h"
#include "engine/engine_objects.h"
#include "engine/font.h"
#include "engine/render_stats.h"
#include "engine/viewport.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "kernel/display_list.h"
#include "kernel/mob.h"
#include "kernel/process.h"
#include "platform/debug_output.h"
#include "platform/home.h"
#include "platform/paths.h"
#include "race/car.h"
#include "race/credits_roll.h"
#include "race/hud_messages.h"
#include "race/race_clock.h"
#include "race/race_control.h"
#include "race/race_scene.h"
#include "race/racing_line.h"
#include "race/scene/display_device.h"
#include "math/matrix.h"
#include "platform/registry.h"
#include "tests/engine/device_fixture.h"
#include "tests/engine/frame_png.h"
#include "tests/engine/test_view.h"
#include "tests/temp_folder.h"

namespace {

// What the HUD asked the device to draw: the material current at each
// shape and the shapes' colours.
struct Drawn {
  N3D_MATERIAL* material = nullptr;
  float colour[4] = {};
  float y0 = 0;
};
std::vector<Drawn> gTriangles;
std::vector<Drawn> gFills;
N3D_MATERIAL* gCurrent = nullptr;
int gPostRaceCalls = 0;
// What the place line last handed over to the post-race pages.
struct HandedOver {
  CarBase* car = nullptr;
  bool tooSlow = false;
  int32_t place = 0;
} gHandedOver;

class HudTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::DebugOutputSetQuiet(true);
    N3D_ReleaseAll();
    gGameDb.Reset();
    savedApi_ = gDeviceApi;
    gDeviceApi = N3D_DEVICEAPI{};
    gDeviceApi.SetCurrentMaterial = [](N3D_MATERIAL* m) { gCurrent = m; };
    gDeviceApi.RenderTriangleColor2D = [](float, float y0, float, float, float, float, const float* c0,
                                          const float*, const float*, uint32_t, uint32_t, uint32_t) {
      Drawn d{gCurrent, {c0[0], c0[1], c0[2], c0[3]}, y0};
      gTriangles.push_back(d);
    };
    gDeviceApi.RenderRectColor = [](float, float, float, float, const float* rgba) {
      gFills.push_back(Drawn{gCurrent, {rgba[0], rgba[1], rgba[2], rgba[3]}, 0});
    };
    gTriangles.clear();
    gFills.clear();
    gPostRaceCalls = 0;
    gRaceSelection.textureSwitch = 0;
    gDisplayGauges = 1;
    gDemoRace = 0;
    gRacePhase = kRacePhaseIntro;
    gRaceTime = 0.0;
    HudServices services;
    gHandedOver = HandedOver{};
    services.postRaceCar = [](CarBase* car, bool, bool tooSlow, int32_t place) { gHandedOver = {car, tooSlow, place}; };
    services.beginPostRace = [] { ++gPostRaceCalls; };
    SetHudServices(services);

    N3D_VIEWPORTDESC desc;
    desc.width = 640;
    desc.height = 480;
    ASSERT_TRUE(N3D_CreateViewport(&viewport_, &desc));
    gCurrentViewport = viewport_;

    car_.engineSpeed = &engineSpeed_;
    car_.gear = &gear_;
    car_.energy = 50.0f;
    car_.gunEnergy = 25.0f;
    ASSERT_TRUE(ProcessSystemStart(0));
    ASSERT_NE(ProcessCreate(-1, HudStart), nullptr);
    gPlayerCar = &car_;
    RunProcesses(0);  // the start
    RunProcesses(0);  // the first update finds the viewed car
    ASSERT_EQ(HudViewedCar(), &car_);
  }
  void TearDown() override {
    ProcessSystemStop();
    gPlayerCar = nullptr;
    gCurrentViewport = nullptr;
    N3D_ReleaseAll();
    gDeviceApi = savedApi_;
    SetHudServices(HudServices{});
    gDemoRace = 0;
    gRaceSelection.textureSwitch = 1;
    platform::DebugOutputSetQuiet(false);
  }

  // The triangles drawn in a material, in order.
  static std::vector<Drawn> In(N3D_MATERIAL* material) {
    std::vector<Drawn> out;
    for (const Drawn& d : gTriangles)
      if (d.material == material) out.push_back(d);
    return out;
  }

  N3D_DEVICEAPI savedApi_;
  N3D_VIEWPORT* viewport_ = nullptr;
  CarBase car_;
  float engineSpeed_ = 0.0f;
  int32_t gear_ = 1;
};

TEST(HudSpaceTest, TheSpaceIsAtLeast640By480AndScalesToTheViewport) {
  struct Case {
    int w, h;
    float width, height, sx, sy;
  } cases[] = {
      {640, 480, 640, 480, 1, 1},
      {800, 600, 800, 600, 1, 1},
      {320, 240, 640, 480, 0.5f, 0.5f},
      {640, 240, 640, 480, 1, 0.5f},
  };
  for (const Case& c : cases) {
    HudSpace s = HudSpaceFor(c.w, c.h);
    EXPECT_EQ(s.width, c.width) << c.w << "x" << c.h;
    EXPECT_EQ(s.height, c.height) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(s.sx, c.sx) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(s.sy, c.sy) << c.w << "x" << c.h;
  }
}

TEST_F(HudTest, RevolutionBarsTurnRedFrom6000AndTheLedTakesTheRevolutions) {
  struct Case {
    float rpm;
    size_t bars;
    bool lastRed;
    int32_t led;
  } cases[] = {{5999, 11, false, 171}, {6000, 12, true, 171}, {0, 0, false, 1}, {20000, 19, true, 200}};
  for (const Case& c : cases) {
    gTriangles.clear();
    engineSpeed_ = c.rpm / 9.549296f;
    HudDraw();
    std::vector<Drawn> bars = In(gHudMaterials.revolutionBars);
    ASSERT_EQ(bars.size(), 2 * c.bars) << c.rpm;
    if (c.bars) {
      EXPECT_EQ(bars.back().colour[1], c.lastRed ? 0.0f : 0.659f) << c.rpm;
      EXPECT_EQ(bars.front().colour[1], 0.659f) << c.rpm;
    }
    EXPECT_EQ(gHudLed.revolutions, c.led) << c.rpm;
  }
}

TEST_F(HudTest, WithoutGaugesNoBarsAreDrawnButTheLedStillGetsItsValues) {
  gDisplayGauges = 0;
  engineSpeed_ = 3000 / 9.549296f;
  car_.pendingPowerUp = POWERUP_NITRO;
  HudDraw();
  EXPECT_TRUE(In(gHudMaterials.revolutionBars).empty());
  EXPECT_TRUE(In(gHudMaterials.shape).empty());
  EXPECT_EQ(gHudLed.heldPowerUp, 19);  // nitro 11 + 9 = 20, clamped
  EXPECT_FLOAT_EQ(gHudLed.gunEnergy, 0.25f);

  // With gauges: the energy bar (a car without a record has no energy, so
  // only its black part shows) and the gun bar's energy, empty and charge
  // parts, two triangles each.
  gDisplayGauges = 1;
  engineSpeed_ = 0;
  car_.charge = 50.0f;
  gTriangles.clear();
  HudDraw();
  EXPECT_EQ(In(gHudMaterials.shape).size(), 2u * 1 + 2u * 3);
}

TEST_F(HudTest, TheDemoClosesWithABlackFadeFrom73Seconds) {
  gDemoRace = 1;
  gDemoClock = 72.0f;
  HudDraw();
  EXPECT_TRUE(gFills.empty());
  gDemoClock = 73.5f;
  HudDraw();
  HudDraw();
  ASSERT_EQ(gFills.size(), 2u);
  EXPECT_EQ(gFills[0].material, gHudMaterials.black);
  EXPECT_NEAR(gHudMaterials.black->transparency, 1.0f - 2 * 0.033333f, 1e-4f);
  // A rewind of the credits starts the fade again.
  RewindCredits();
  HudDraw();
  EXPECT_NEAR(gHudMaterials.black->transparency, 1.0f - 0.033333f, 1e-4f);
  // The demo overlay draws no gauges.
  EXPECT_TRUE(In(gHudMaterials.revolutionBars).empty());
}

TEST_F(HudTest, ThePlaceLineHandsOverToThePostRacePagesAfterTwoSeconds) {
  car_.lapState = kLapStateFinished;
  gFinishList = FinishList{};
  gFinishList.Add(&car_, 95.0f, 1);
  HudDraw();
  EXPECT_EQ(gHandedOver.place, 1);
  EXPECT_EQ(gPostRaceCalls, 0);
  EXPECT_TRUE(In(gHudMaterials.revolutionBars).empty()) << "a car out of play shows only its place";
  gRaceTime = 2.5;
  HudDraw();
  EXPECT_EQ(gPostRaceCalls, 1);
  EXPECT_FALSE(HudIsVisible());
  // Hidden, the place line is not drawn again.
  HudDraw();
  EXPECT_EQ(gPostRaceCalls, 1);
  gFinishList = FinishList{};
}

// Once the player's car is out of time the race is over, his car drives on
// under a computer driver's record, and VIEW switches the view to the car
// ahead, which is out of play too: the finish display and the results it
// hands over stay his own car's, with its first lap (a record) for the
// record's pages, whenever in the display the view switches.
TEST_F(HudTest, TheFinishDisplayIsThePlayersOwnCarsWhateverCarTheViewWatches) {
  for (const int switchAt : {1, 2}) {
    SCOPED_TRACE(switchAt == 1 ? "in the display's middle" : "in its last frame");
    // The player's car left play: the record that drives on has its
    // process, and no longer the player's flag.
    Process ownProcess{};
    ownProcess.type = 1;
    gCars[0].flags() = kCarLocalPlayer;
    gCars[0].process = &ownProcess;
    CarBase own;
    own.process = &ownProcess;
    own.lapState = kLapStateOutOfTime;
    own.lapsCompleted = 1;
    own.entrantNumber = 3;
    Process aheadProcess{};
    aheadProcess.type = 0x40000 + 3;
    CarBase ahead;
    ahead.process = &aheadProcess;
    ahead.lapsCompleted = 1;
    ahead.entrantNumber = 7;
    AddToRunningOrder(&ahead);
    AddToRunningOrder(&own);
    gFinishList = FinishList{};
    gFinishList.Add(&ahead, 80.0f, 0);
    gFinishList.Add(&own, 80.0f, 0);
    gRacePhase = kRacePhaseFinished;
    gPostRaceCalls = 0;
    gHandedOver = HandedOver{};
    HudResetMessages();
    HudSetVisible(true);
    gPlayerCar = &own;
    RunProcesses(0);
    const double times[] = {0.0, 1.0, 2.5};
    for (int draw = 0; draw < 3; ++draw) {
      if (draw == switchAt) {
        gPlayerCar = &ahead;
        RunProcesses(0);
        ASSERT_EQ(HudViewedCar(), &ahead);
      }
      gRaceTime = times[draw];
      HudDraw();
      EXPECT_EQ(gHandedOver.car, &own) << "draw " << draw;
      EXPECT_TRUE(gHandedOver.tooSlow) << "draw " << draw;
      EXPECT_EQ(gHandedOver.place, 2) << "draw " << draw;
    }
    EXPECT_EQ(gPostRaceCalls, 1);
    RemoveFromRunningOrder(&own);
    RemoveFromRunningOrder(&ahead);
    gCars[0] = Car{};
    gFinishList = FinishList{};
  }
  gRacePhase = kRacePhaseIntro;
  gPlayerCar = &car_;
}

// A pause opened in the frame the car's race ended keeps the place line up:
// the results begin only once the race goes on again.
TEST_F(HudTest, ThePlaceLineWaitsWhileTheRaceIsPaused) {
  car_.lapState = kLapStateOutOfTime;
  gFinishList = FinishList{};
  gFinishList.Add(&car_, 95.0f, 0);
  gPaused = 1;
  HudDraw();
  gRaceTime = 2.5;
  HudDraw();
  EXPECT_EQ(gPostRaceCalls, 0);
  EXPECT_TRUE(HudIsVisible());
  gPaused = 0;
  HudDraw();
  EXPECT_EQ(gPostRaceCalls, 1);
  gFinishList = FinishList{};
}

// Drawn in the game's own fonts, no text of the HUD shows the missing-glyph
// box for a character: the padded speed and place, the timer, the laps, the
// countdown, the demo's coin prompt and credit count, the place line.
TEST_F(HudTest, EveryTextTheHudDrawsHasItsGlyphsInItsFont) {
  const std::string savedFolder = platform::GameFolder();
  ASSERT_TRUE(platform::SetGameFolder(TYROVAST_GAME_DIR));
  platform::PathsFlushCache();
  static N3D_FONT* fonts[3];
  N3D_FONT mainFont("QZ_Main_Font"), bigNumbers("bignumbers1"), smallFont("QZ_Small_Font");
  fonts[0] = &mainFont, fonts[1] = &bigNumbers, fonts[2] = &smallFont;
  platform::SetGameFolder(savedFolder);
  platform::PathsFlushCache();
  for (N3D_FONT* font : fonts) ASSERT_TRUE(font->loaded);
  HudServices services = GetHudServices();
  services.font = [](HudFont which) { return fonts[int(which)]; };
  SetHudServices(services);

  gLapCount = 2;
  struct State {
    int32_t phase;
    float phaseClock, timeLeft;
    bool demo;
  } states[] = {{kRacePhaseCountdown, 2.6f, 30, false}, {kRacePhaseCountdown, 5.2f, 30, false},
                {kRacePhaseRacing, 0, 65.5f, false},    {kRacePhaseLastLap, 0, 4.0f, false},
                {kRacePhaseRacing, 0, 30, true}};
  for (const State& state : states) {
    gRacePhase = state.phase;
    gPhaseClock = state.phaseClock;
    gDisplayedTimeLeft = state.timeLeft;
    gDemoRace = state.demo;
    HudDraw();
  }
  gDemoRace = 0;
  // A finished car's place line.
  car_.lapState = kLapStateFinished;
  gFinishList = FinishList{};
  gFinishList.Add(&car_, 95.0f, 1);
  HudDraw();
  gFinishList = FinishList{};
  for (N3D_FONT* font : fonts)
    for (int code = 1; code < 256; ++code)
      EXPECT_FALSE(font->DrewWithoutGlyph(char(code))) << font->fileName << " has no '" << char(code) << "'";
  services.font = nullptr;
  SetHudServices(services);
}

TEST_F(HudTest, AfterTheWorldStopsNothingIsDrawn) {
  ProcessNotifyStop();
  EXPECT_EQ(gHudMaterials.text, nullptr);
  engineSpeed_ = 5000 / 9.549296f;
  HudDraw();
  EXPECT_TRUE(gTriangles.empty());
}

TEST_F(HudTest, AMessageStaysFor300DrawnFrames) {
  HudMessage(std::string(150, 'x').c_str());
  EXPECT_EQ(std::string(HudMessageText()).size(), 99u);
  HudClearMessage();
  for (int i = 0; i < 299; ++i) HudDraw();
  EXPECT_EQ(HudMessageFrames(), 1);
  HudDraw();
  EXPECT_EQ(HudMessageFrames(), 0);
}

TEST_F(HudTest, TheCountdownFadesEachDigitIn) {
  gRacePhase = kRacePhaseCountdown;
  gPhaseClock = 2.6f;  // 3.4 s left: the "3" at transparency 0.6
  HudDraw();
  EXPECT_NEAR(gHudMaterials.fadingText->transparency, 0.6f, 1e-5f);
  gPhaseClock = 1.0f;  // the first two seconds show no count
  gHudMaterials.fadingText->transparency = 0.0f;
  HudDraw();
  EXPECT_EQ(gHudMaterials.fadingText->transparency, 0.0f);
}

TEST_F(HudTest, TheCentreMessageTellsTheLapTheFinishAndTheWreck) {
  gRacePhase = kRacePhaseRacing;
  gLapCount = 2;
  struct Case {
    int32_t laps;
    float lapTime;
    int32_t banner;
    int32_t lapState;
    uint32_t flags;
    int32_t message;
  } cases[] = {
      {0, 1.0f, 0, 1, 0, 0},       // still in the first lap
      {1, 1.0f, 90, 1, 0, 424},    // a record on the last lap's crossing: "Final Lap"
      {1, 5.0f, 0, 1, 0, 0},       // the crossing was a while ago
      {2, 1.0f, 0, 1, 0, 425},     // over the line: "Finished"
      {1, 1.0f, 0, 1, kCarWrecked, 426},  // "destroyed" over everything
  };
  for (const Case& c : cases) {
    car_.lapsCompleted = c.laps;
    car_.lapTime = c.lapTime;
    car_.lapState = c.lapState;
    car_.flags() = c.flags;
    HudSetLapRecordBanner(c.banner);
    gDisplayedTimeLeft = 30.0f;
    HudDrawRaceMessages(&car_);
    EXPECT_EQ(HudCentreMessage(), c.message) << c.laps << " " << c.lapTime;
  }
  // With three laps a record on the first crossing shows its banner.
  gLapCount = 3;
  car_.flags() = 0;
  car_.lapsCompleted = 1;
  car_.lapTime = 1.0f;
  HudSetLapRecordBanner(2);
  HudDrawRaceMessages(&car_);
  EXPECT_EQ(HudCentreMessage(), 423);
  // The next race starts with none: its countdown's wrong-way warning
  // takes the message's place.
  HudResetMessages();
  EXPECT_EQ(HudCentreMessage(), 0);
  gLapCount = 2;
}

TEST_F(HudTest, WrongWayWhenFacingAndMovingAgainstTheLine) {
  // A straight line along +x.
  std::vector<RailSample> line(10);
  for (int i = 0; i < 10; ++i) {
    line[i].position = Vec3{float(i), 0, 0};
    line[i].orientation = Quat{1, 0, 0, 0};
  }
  car_.rail.samples = reinterpret_cast<const uint8_t*>(line.data());
  car_.rail.count = 10;
  car_.rail.index = 4.5f;
  car_.body.matrix = Mat3{{-1, 0, 0, 0, -1, 0, 0, 0, 1}};  // facing -x
  car_.body.velocity = Vec3{-10, 0, 0};
  gFrameTime = 1.0f / 60.0f;
  HudDrawWrongWay(&car_);
  EXPECT_TRUE(HudWrongWay());
  // Turned round: the next test, 1.5 s later, clears it.
  car_.body.matrix = Mat3{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  car_.body.velocity = Vec3{10, 0, 0};
  HudDrawWrongWay(&car_);
  EXPECT_TRUE(HudWrongWay()) << "tested again only after 1.5 s";
  for (int i = 0; i < 91; ++i) HudDrawWrongWay(&car_);
  EXPECT_FALSE(HudWrongWay());
  car_.rail.samples = nullptr;
}

TEST_F(HudTest, TheRadarShowsTheLeaderRedOnABlackMarkAndTheLocalCarInItsPaint) {
  ASSERT_TRUE(DisplayListStart());
  ASSERT_TRUE(MobSystemStart());
  CarBase leader;
  leader.bodyMob = MobCreate(-1, nullptr, nullptr);
  car_.bodyMob = MobCreate(-1, nullptr, nullptr);
  ASSERT_NE(leader.bodyMob, nullptr);
  leader.bodyMob->position[0] = 100.0f;
  car_.flags() = kCarLocalPlayer;
  const float paint[4] = {0.2f, 0.4f, 0.6f, 1.0f};
  std::memcpy(car_.paint, paint, sizeof paint);
  AddToRunningOrder(&leader);
  AddToRunningOrder(&car_);
  gPhaseClock = 0.3f;  // the local car's blink shows its paint
  gTriangles.clear();
  HudCarMarkers(&car_);
  std::vector<Drawn> dots = In(gHudMaterials.shape);
  ASSERT_EQ(dots.size(), 3u);
  // Pass 1 holds both: the leader's black mark, its red dot, then the local car.
  EXPECT_EQ(dots[0].colour[0], 0.0f);
  EXPECT_EQ(dots[0].colour[3], 1.0f);
  EXPECT_EQ(dots[1].colour[0], 1.0f);
  EXPECT_EQ(dots[1].colour[3], 0.75f);
  EXPECT_EQ(dots[2].colour[2], 0.6f);
  // Blinking: black.
  gPhaseClock = 0.1f;
  gTriangles.clear();
  HudCarMarkers(&car_);
  EXPECT_EQ(In(gHudMaterials.shape).back().colour[2], 0.0f);
  EXPECT_EQ(HudMarkerCount(), 0) << "no other human player, no marker";
  RemoveFromRunningOrder(&leader);
  RemoveFromRunningOrder(&car_);
  MobDestroyAll();
  DisplayListFree();
}

// The credits file through the game's own folder.
// The energy and gun bars drawn through the Spindle Software library: each
// bar is two triangles that share their diagonal, so every row of a bar is
// one unbroken run of lit pixels, whichever way it leans and however long.
class HudBarOnTheSoftwareDevice : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(platform::RegistryOpenStore(root_));
    std::filesystem::copy_file(std::string(TYROVAST_DEVICE_DIR) + "/Spindle Software.so",
                               libraries_ + "/Spindle Software.so");
    N3D_SetDeviceLibraryName("Spindle Software");
  }
  void TearDown() override {
    N3D_ReleaseAll();
    CloseDisplay();
    DeviceTest::TearDown();
  }
};

TEST_F(HudBarOnTheSoftwareDevice, EveryRowOfABarIsOneUnbrokenRun) {
  ASSERT_TRUE(OpenDisplay());
  ASSERT_TRUE(gSoftwareDevice);
  gHudSpace = HudSpaceFor(640, 480);
  const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
  const float eye[3] = {0, 0, 10}, target[3] = {100, 0, 10};
  TestView view = MakeTestView(black, nullptr, eye, target);
  ASSERT_NE(view.viewport, nullptr);
  const struct {
    float x, y, length;
    int lean;
  } bars[] = {{10, 100, 170, 0}, {10, 160, 37.4f, 0}, {300, 60, 170, 1}, {300, 220, 91.8f, 1}};
  ASSERT_TRUE(N3D_BeginFrame());
  N3D_ClearViewport(view.viewport);
  for (const auto& b : bars) HudBar(b.x, b.y, b.length, white, white, b.lean);
  N3D_EndFrame(0);
  const std::string path = root_ + "/bars.png";
  gDeviceApi.DumpFrame(path.c_str());
  FramePng frame;
  ASSERT_TRUE(ReadFramePng(path, &frame));
  for (const auto& b : bars) {
    int rows = 0;
    // HUD rows run down from the top; the frame's rows up from the bottom.
    for (int hudY = int(b.y) - 13; hudY <= int(b.y) + 2; ++hudY) {
      const int y = frame.height - 1 - hudY;
      int first = -1, last = -1, dark = 0;
      for (int x = int(b.x) - 2; x <= int(b.x + b.length + 10); ++x) {
        const bool lit = frame.At(x, y)[0] > 128;
        if (lit && first < 0) first = x;
        if (lit) last = x;
      }
      if (first < 0) continue;
      ++rows;
      for (int x = first; x <= last; ++x) dark += frame.At(x, y)[0] <= 128;
      EXPECT_EQ(dark, 0) << "bar at " << b.x << "," << b.y << " lean " << b.lean << ": row " << hudY << " has "
                         << dark << " dark pixels between " << first << " and " << last;
    }
    EXPECT_GE(rows, 11) << "bar at " << b.x << "," << b.y;
  }
}

class CreditsRollTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = platform::GameFolder();
    ASSERT_TRUE(platform::SetGameFolder(folder_.path()));
    std::filesystem::create_directories(folder_.path() + "/data");
    platform::PathsFlushCache();
  }
  void TearDown() override {
    std::filesystem::remove(folder_.path() + "/data/credits.txt");
    CreditsLoad();
    platform::SetGameFolder(saved_);
    platform::PathsFlushCache();
  }
  void Write(const std::string& text) {
    std::ofstream(folder_.path() + "/data/credits.txt", std::ios::binary) << text;
    platform::PathsFlushCache();
  }
  TempFolder folder_;
  std::string saved_;
};

TEST_F(CreditsRollTest, LinesEndAtCrLfAndHeadingsLoseTheirStar) {
  Write("*Made by\r\nSomeone\r\n\r\nno end");
  CreditsLoad();
  ASSERT_EQ(CreditsLineCount(), 3) << "text after the last CR LF is not a line";
  bool heading = false;
  EXPECT_STREQ(CreditsLine(0, &heading), "Made by");
  EXPECT_TRUE(heading);
  EXPECT_STREQ(CreditsLine(1, &heading), "Someone");
  EXPECT_FALSE(heading);
  EXPECT_STREQ(CreditsLine(2, &heading), "");
  EXPECT_EQ(CreditsLine(3, &heading), nullptr);
  EXPECT_EQ(gAttractDemoCounter, 0);

  // Only the first 4,095 bytes and the first 300 lines count.
  std::string many;
  for (int i = 0; i < 350; ++i) many += "ab\r\n";
  Write(many);
  CreditsLoad();
  EXPECT_EQ(CreditsLineCount(), 300);
  Write(std::string(5000, 'a') + "\r\n");
  CreditsLoad();
  EXPECT_EQ(CreditsLineCount(), 0);

  std::filesystem::remove(folder_.path() + "/data/credits.txt");
  platform::PathsFlushCache();
  CreditsLoad();
  EXPECT_EQ(CreditsLineCount(), 0);
  gAttractDemoCounter = 1;
  CreditsDraw();  // nothing to draw, nothing breaks
}

TEST_F(CreditsRollTest, TheRollMovesOnOneDemoInThree) {
  std::string ten;
  for (int i = 1; i <= 10; ++i) ten += "line " + std::to_string(i) + "\r\n";
  Write(ten);
  CreditsLoad();
  gAttractDemoCounter = 3;  // not this demo
  CreditsDraw();
  EXPECT_EQ(CreditsScroll(), 479);
  EXPECT_EQ(CreditsFirstLine(), 0);
  // Ten lines: the first frame shows line 1 at 479; from then on the rows
  // stand one line on, at 459.
  gAttractDemoCounter = 4;
  CreditsDraw();
  EXPECT_EQ(CreditsFirstLine(), 1);
  EXPECT_EQ(CreditsScroll(), 459);
  for (int i = 0; i < 5; ++i) CreditsDraw();
  EXPECT_EQ(CreditsFirstLine(), 1);
  EXPECT_EQ(CreditsScroll(), 459);

  // A long roll scrolls a pixel a frame and takes a new line every 20.
  std::string long_;
  for (int i = 1; i <= 40; ++i) long_ += "line " + std::to_string(i) + "\r\n";
  Write(long_);
  CreditsLoad();
  gAttractDemoCounter = 1;
  CreditsDraw();
  EXPECT_EQ(CreditsScroll(), 460);
  EXPECT_EQ(CreditsFirstLine(), 1);
  for (int i = 0; i < 19; ++i) CreditsDraw();
  EXPECT_EQ(CreditsFirstLine(), 2);
  EXPECT_EQ(CreditsScroll(), 459);
  RewindCredits();
  EXPECT_EQ(CreditsFirstLine(), 0);
  EXPECT_EQ(CreditsScroll(), 479);
}

}  // namespace
