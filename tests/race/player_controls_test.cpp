#include "race/player_controls.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "gamedata/gamedb.h"
#include "gamedata/gamedb_layout.h"
#include "gamedata/race_selection.h"
#include "input/input_devices.h"
#include "input/input_services.h"
#include "input/joystick.h"
#include "input/keyboard.h"
#include "kernel/frame_timing.h"
#include "platform/debug_output.h"
#include "platform/home.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "race/race_scene.h"
#include "tests/temp_folder.h"

namespace {

// A started input layer with one scripted wheel (identity calibration), a
// fresh database and a game folder with a replays folder.
class PlayerControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::DebugOutputSetQuiet(true);
    std::filesystem::create_directories(folder_.path() + "/data/replays");
    savedFolder_ = platform::GameFolder();
    ASSERT_TRUE(platform::SetGameFolder(folder_.path()));
    ASSERT_TRUE(platform::RegistryOpenStore(folder_.path()));
    platform::InputScriptClear();
    platform::JoystickSetSource(platform::JoystickSource::kScripted);
    platform::JoystickScriptClear();
    platform::KeyResetAll();
    SetInputServices(InputServices{});
    gJoystickCalibration = JoystickCalibration{};
    gJoyMinX = gJoyMinY = 0;
    gJoyMidX = gJoyMidY = 32768;
    gJoyMaxX = gJoyMaxY = 65536;
    gOperatorMenuKeys = 0;
    gGameDb.Reset();
    gGameDb.SetDefaultBindings(true);
    gGameDb.SetDefaultBindings(false);
    gRaceSelection.networkGame = 0;
    gRaceSelection.inputRecordingAllowed = 1;
    gRaceSelection.recordDemo = 0;
    gRaceSelection.circuit = 1;
    gRaceSelection.length = 1;
    gDemoRace = 0;
    gFrameRate = 60;
  }
  void TearDown() override {
    RecordingCommand(1, kRecordStop);
    InputShutdown();
    platform::JoystickScriptClear();
    platform::SetGameFolder(savedFolder_);
    gGameDb.Reset();
    platform::DebugOutputSetQuiet(false);
  }

  void StartWithWheel() {
    platform::JoystickInfo wheel;
    wheel.name = "Cabinet Wheel";
    wheel.type = platform::JoystickType::kWheel;
    wheel.buttons = 12;
    platform::JoystickScriptAdd(wheel);
    ASSERT_TRUE(InputStart());
    ResetPlayerControls();
  }
  // Sets the wheel's reading and runs one frame's input poll and control
  // update (several polls so the smoothing holds only this reading).
  static void Frame(int32_t x, int32_t y, uint32_t buttons = 0, int polls = 1) {
    platform::JoystickState state;
    state.x = x;
    state.y = y;
    for (int b = 0; b < platform::kJoystickMaxButtons; ++b)
      state.buttons[b] = (buttons >> b) & 1 ? platform::kButtonDown : 0;
    platform::JoystickScriptSetState(0, state);
    for (int i = 0; i < polls; ++i) InputPoll();
    UpdatePlayerControls();
  }
  static ControlMap Map(int kind) {
    ControlMap map;
    BuildDefaultControlMap(kind, &map);
    return map;
  }

  TempFolder folder_;
  std::string savedFolder_;
};

TEST_F(PlayerControlsTest, DefaultMapsFollowTheBindingsByKind) {
  StartWithWheel();
  // The default joystick bindings are 4, 8, 1, 2, 64, 128, 256, 512, 1024, 2048.
  ControlMap driving = Map(1);
  struct Entry {
    int entry;
    uint32_t mask, command;
  };
  for (const Entry& e : std::vector<Entry>{{0, 4, 0x1},
                                           {1, 8, 0x2},
                                           {2, 0, 0x4},
                                           {4, 2, 0x20},
                                           {5, 1, 0x10},
                                           {10, 256 | kMaskPressed, 0x100},
                                           {14, 64, 0x400},
                                           {15, 128 | kMaskPressed, 0x800},
                                           {16, 0x40000 | kMaskPressed, 0x10000},
                                           {23, 2048, 0x200000},
                                           {24, 0x1000 | kMaskPressed, 0x400000}}) {
    EXPECT_EQ(driving.masks[e.entry], e.mask) << "entry " << e.entry;
    EXPECT_EQ(driving.commands[e.entry], e.command) << "entry " << e.entry;
  }
  EXPECT_EQ(driving.always, 0u);
  ControlMap network = Map(23);
  EXPECT_EQ(std::memcmp(&driving, &network, sizeof driving), 0);

  ControlMap camera = Map(9);
  EXPECT_EQ(camera.masks[0], 1024 | kMaskPressed);
  EXPECT_EQ(camera.commands[7], 0x80u);
  EXPECT_EQ(camera.masks[16], 2048u);
  EXPECT_EQ(camera.commands[16], 0x10000u);

  ControlMap menu = Map(kMapKindMenu);
  EXPECT_EQ(menu.masks[2], 0x8 | kMaskPressed);
  EXPECT_EQ(menu.commands[2], 0x4u);
  EXPECT_EQ(menu.masks[6], 0x10u);  // held, not pressed
  EXPECT_EQ(menu.commands[9], 0x200u);

  ControlMap view = Map(kMapKindViewSwitch);
  EXPECT_EQ(view.masks[1], 0x400 | kMaskPressed);
  EXPECT_EQ(view.commands[5], 0x20u);

  const ControlMap empty{};
  for (int kind : {0, 13, 20, 24, -1}) {
    ControlMap map = Map(kind);
    EXPECT_EQ(std::memcmp(&empty, &map, sizeof empty), 0) << "kind " << kind;
  }
}

TEST_F(PlayerControlsTest, AssigningAWheelToADrivingRecordEnablesItAndPutsThePedalsOnTheAxes) {
  StartWithWheel();
  AssignPlayerControl(kControlJoystick0, 1, Map(1));
  InputDevice wheel{};
  ASSERT_TRUE(InputGetDevice(0, &wheel));
  EXPECT_TRUE(wheel.flags & kInputEnabled);
  EXPECT_EQ(wheel.enableCount, 1);

  const PlayerControl& c = gPlayerControls[1];
  EXPECT_EQ(c.map.always, 0x20C0u);
  EXPECT_EQ(c.map.masks[0], 0u);
  EXPECT_EQ(c.map.masks[2], 4u);
  EXPECT_EQ(c.map.masks[4], 0u);  // brake on a direction: moved to entry 6
  EXPECT_EQ(c.map.masks[6], 2u);
  EXPECT_EQ(c.map.masks[7], 1u);
  EXPECT_EQ(c.device, 0);
  EXPECT_EQ(c.record, 1);

  // A camera record keeps its map as given.
  AssignPlayerControl(kControlJoystick0, 9, Map(9));
  EXPECT_EQ(gPlayerControls[9].map.always, 0u);
}

TEST_F(PlayerControlsTest, FramesComeFromTheDeviceTheKeyboardAndTheComputer) {
  StartWithWheel();
  AssignPlayerControl(kControlKeyboard, kMenuControlRecord, Map(kMapKindMenu));
  AssignPlayerControl(kControlJoystick0, 1, Map(1));
  AssignPlayerControl(kControlComputer, 2, Map(2));

  // Full right, pedal released, button 4 (bit 256: shift up) pressed.
  Frame(65535, 0, 1u << 4, 4);
  ControlFrame f;
  ASSERT_TRUE(GetPlayerControlFrame(1, &f));
  EXPECT_NEAR(f.axisA, 1.0f, 1e-4f);
  EXPECT_NEAR(f.axisB, -1.0f, 1e-4f);
  EXPECT_EQ(f.commands & 0x100, 0u) << "the button was pressed in an earlier poll of this frame";
  EXPECT_EQ(f.commands & 0x20C0, 0x20C0u);

  Frame(65535, 0, 0);
  Frame(65535, 0, 1u << 4);
  ASSERT_TRUE(GetPlayerControlFrame(1, &f));
  EXPECT_EQ(f.commands & 0x100, 0x100u) << "a new press shifts up once";
  Frame(65535, 0, 1u << 4);
  ASSERT_TRUE(GetPlayerControlFrame(1, &f));
  EXPECT_EQ(f.commands & 0x100, 0u);

  // A key on the keyboard fires the entries of a wheel-driven record too:
  // Esc (0x1000) is entry 24's input.
  platform::KeyPress(platform::kKeyEscape);
  Frame(32768, 32768);
  ASSERT_TRUE(GetPlayerControlFrame(1, &f));
  EXPECT_EQ(f.commands & 0x400000, 0x400000u);
  EXPECT_TRUE(IsKeyDown(kKeyCommandEscape));
  EXPECT_FALSE(IsKeyDown(kKeyCommandStart));

  ControlFrame computer{7, 7.0f, 0.5f};
  gPlayerControls[2].output.axisB = 0.5f;
  Frame(32768, 32768);
  ASSERT_TRUE(GetPlayerControlFrame(2, &computer));
  EXPECT_EQ(computer.commands, 0u);
  EXPECT_EQ(computer.axisA, 0.0f);
  EXPECT_EQ(computer.axisB, 0.5f) << "axis B keeps its value";

  ControlFrame untouched{1, 2.0f, 3.0f};
  EXPECT_FALSE(GetPlayerControlFrame(3, &untouched)) << "a record of type 0 has no frame";
  EXPECT_FALSE(GetControlFrame(3, &untouched));
  EXPECT_EQ(untouched.commands, 1u);
  EXPECT_FALSE(GetPlayerControlFrame(99, &untouched));
}

TEST_F(PlayerControlsTest, TheMenuRecordFollowsTheCabinetButtons) {
  StartWithWheel();
  AssignPlayerControl(kControlKeyboard, kMenuControlRecord, Map(kMapKindMenu));
  InputDevice keyboard{};
  ASSERT_TRUE(InputGetDevice(kInputKeyboard, &keyboard));
  EXPECT_TRUE(keyboard.flags & kInputEnabled);

  // In the operator's menu START moves up and VIEW down.
  gOperatorMenuKeys = 1;
  platform::KeyPress('S');
  Frame(32768, 32768);
  ControlFrame f;
  ASSERT_TRUE(GetPlayerControlFrame(kMenuControlRecord, &f));
  EXPECT_EQ(f.commands, 0x1u);
  platform::KeyPress('V');
  Frame(32768, 32768);
  Frame(32768, 32768);
  ASSERT_TRUE(GetPlayerControlFrame(kMenuControlRecord, &f));
  EXPECT_EQ(f.commands, 0u) << "a press fires once";
}

TEST_F(PlayerControlsTest, RecordingAndPlayBackRepeatTheFrames) {
  StartWithWheel();
  AssignPlayerControl(kControlJoystick0, 1, Map(1));
  gRaceSelection.grid.order[0] = 17;
  gRaceSelection.grid.seed = 4242;
  gGameDb.SetLocalCarIndex(5);

  RecordingCommand(1, kRecordStart);
  ASSERT_TRUE(gPlayerControls[1].recordingFlags & kControlRecording);
  const std::vector<int32_t> steering = {0, 16384, 65535};
  std::vector<float> recorded;
  for (int32_t x : steering) {
    Frame(x, 32768, 0, 4);
    ControlFrame f;
    ASSERT_TRUE(GetControlFrame(1, &f));
    recorded.push_back(f.axisA);
  }
  // Recording ends: the profile gets its own values back.
  gGameDb.SetLocalCarIndex(9);
  RecordingCommand(1, kRecordStop);
  EXPECT_EQ(gGameDb.GetLocalCarIndex(), 5u);

  const std::string path = folder_.path() + "/data/replays/QZ_ThePole_Medium.Joy.60";
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(std::filesystem::file_size(path), static_cast<uintmax_t>(kRecordingHeaderBytes + 16 * 3));

  // Play back on a record with no device: the recorded frames, then the last
  // one held; the grid comes back from the file.
  gRaceSelection.grid.order[0] = 0;
  gRaceSelection.grid.seed = 0;
  ResetPlayerControls();
  RecordingCommand(1, kRecordPlayBack);
  EXPECT_EQ(gRaceSelection.grid.order[0], 17);
  EXPECT_EQ(gRaceSelection.grid.seed, 4242);
  for (size_t i = 0; i < recorded.size() + 2; ++i) {
    ControlFrame f;
    ASSERT_TRUE(GetControlFrame(1, &f));
    EXPECT_EQ(f.axisA, recorded[std::min(i, recorded.size() - 1)]) << "frame " << i;
  }

  // A grid naming a car that is not on the grid is not taken.
  RecordingCommand(1, kRecordStop);
  {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(kRecordingHeaderBytes - 4 * (kGridEntrants + 1));
    const int32_t foreign = 99;
    file.write(reinterpret_cast<const char*>(&foreign), 4);
  }
  gRaceSelection.grid.order[0] = 3;
  ResetPlayerControls();
  RecordingCommand(1, kRecordPlayBack);
  EXPECT_EQ(gRaceSelection.grid.order[0], 3);

  // A header naming a car that is not one of the 13, a transmission or gun
  // that is none, or a paint that is not a colour, leaves the player's car
  // and paint as they were.
  const struct {
    const char* what;
    size_t at;
    uint32_t value;
  } foreign[] = {{"car 13", 0, 13},
                 {"car 1,000,000", 0, 1000000},
                 {"transmission 7", 4, 7},
                 {"gun type 200", 5, 200},
                 {"red not a number", 6, 0x7FC00000u},
                 {"alpha 2", 18, 0x40000000u}};
  for (const auto& f : foreign) {
    SCOPED_TRACE(f.what);
    RecordingCommand(1, kRecordStop);
    {
      std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(gamedb_layout::kSharedAreaBytes);
      const uint32_t car = 5;
      file.write(reinterpret_cast<const char*>(&car), 4);
      const uint8_t manualSingleBolt[2] = {0, 0};
      file.write(reinterpret_cast<const char*>(manualSingleBolt), 2);
      const float paint[4] = {0.5f, 0.5f, 0.5f, 1.0f};
      file.write(reinterpret_cast<const char*>(paint), sizeof paint);
      file.seekp(gamedb_layout::kSharedAreaBytes + f.at);
      file.write(reinterpret_cast<const char*>(&f.value), 4);
    }
    gGameDb.SetLocalCarIndex(2);
    gGameDb.SetLocalCarColour(0.0f, 0.0f, 1.0f, 1.0f);
    ResetPlayerControls();
    RecordingCommand(1, kRecordPlayBack);
    EXPECT_EQ(gGameDb.GetLocalCarIndex(), 2u);
    float paint[4];
    gGameDb.GetLocalCarColour(paint);
    EXPECT_EQ(paint[2], 1.0f);
  }
}

std::vector<char> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The attract demo plays a recording against the database copy saved with
// it: a race's recording is written with its copy when it stops, both or
// neither. Nothing is written while the race runs, and a disk that takes
// the recording but not the copy (here a file-size limit between their
// sizes) keeps the pair that was there.
TEST_F(PlayerControlsTest, TheRecordingAndItsDatabaseCopyAreReplacedTogetherOrNotAtAll) {
  StartWithWheel();
  AssignPlayerControl(kControlJoystick0, 1, Map(1));
  gRaceSelection.recordDemo = 1;
  const std::string recording = folder_.path() + "/data/replays/Attract_ThePole_Medium.Joy.60";
  // The copy is named by the database's frame rate.
  const std::string copy = platform::PathForCreate(AttractCopyName(5, gGameDb.GetFrameRateMode() == 2 ? 60 : 30));
  auto race = [&](uint32_t seed, int frames) {
    gRaceSelection.grid.seed = seed;
    RecordingCommand(1, kRecordStart);
    ASSERT_TRUE(gPlayerControls[1].recordingFlags & kControlRecording);
    for (int i = 0; i < frames; ++i) {
      Frame(1000 * i, 32768);
      ControlFrame f;
      ASSERT_TRUE(GetControlFrame(1, &f));
    }
  };
  race(1, 3);
  RecordingCommand(1, kRecordStop);
  const std::vector<char> firstRecording = FileBytes(recording), firstCopy = FileBytes(copy);
  ASSERT_EQ(firstRecording.size(), size_t(kRecordingHeaderBytes + 16 * 3));
  ASSERT_EQ(firstCopy.size(), gamedb_layout::kObjectImageBytes);

  race(2, 5);
  EXPECT_TRUE(FileBytes(recording) == firstRecording) << "the recording is written when it stops";
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  small.rlim_cur = 200000;
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  RecordingCommand(1, kRecordStop);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_TRUE(FileBytes(recording) == firstRecording);
  EXPECT_TRUE(FileBytes(copy) == firstCopy);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.path() + "/data/replays")) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 2) << "no temporary file is left";

  // With room, the next race (another car) replaces both.
  gGameDb.SetLocalCarIndex(7);
  race(3, 4);
  RecordingCommand(1, kRecordStop);
  EXPECT_EQ(FileBytes(recording).size(), size_t(kRecordingHeaderBytes + 16 * 4));
  EXPECT_FALSE(FileBytes(copy) == firstCopy);
}

// The demo race plays a recording only against the attract copy written with
// it: a newer pair that reaches the disk after the older copy was loaded for
// the demo (a pair the disk refused, made again by the coin thread) is not
// played against it; loaded again, the newer pair plays.
TEST_F(PlayerControlsTest, TheDemoPlaysARecordingOnlyAgainstTheAttractCopyWrittenWithIt) {
  StartWithWheel();
  AssignPlayerControl(kControlJoystick0, 1, Map(1));
  gRaceSelection.recordDemo = 1;
  gGameDb.SetupRace("", 5, 2);
  const std::string recording = folder_.path() + "/data/replays/Attract_ThePole_Medium.Joy.60";
  const std::string copy = platform::PathForCreate(AttractCopyName(5, gGameDb.GetFrameRateMode() == 2 ? 60 : 30));
  auto race = [&](uint32_t master) {
    gGameDb.SetMasterVolume(master);
    RecordingCommand(1, kRecordStart);
    Frame(1000, 32768);
    RecordingCommand(1, kRecordStop);
    return std::vector<std::vector<char>>{FileBytes(recording), FileBytes(copy)};
  };
  const auto older = race(3), newer = race(9);
  auto put = [&](const std::string& path, const std::vector<char>& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  };
  struct Case {
    const char* what;
    const std::vector<std::vector<char>>* loaded;  // the pair on disk as the copy is loaded
    bool played;
  } cases[] = {{"a newer pair after the load", &older, false}, {"the pair loaded", &newer, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put(recording, (*c.loaded)[0]);
    put(copy, (*c.loaded)[1]);
    ASSERT_EQ(gGameDb.LoadAttractCopy(), GameDb::AttractCopy::kLoaded);
    put(recording, newer[0]);
    put(copy, newer[1]);
    gDemoRace = 1;
    ResetPlayerControls();
    RecordingCommand(1, kRecordPlayBack);
    EXPECT_EQ((gPlayerControls[1].recordingFlags & kControlPlayingBack) != 0, c.played);
    RecordingCommand(1, kRecordStop);
    gDemoRace = 0;
    gGameDb.RestoreLiveDatabase();
  }
}

TEST_F(PlayerControlsTest, RecordingIsRefusedWhereItMayNotHappen) {
  StartWithWheel();
  AssignPlayerControl(kControlJoystick0, 1, Map(1));
  gRaceSelection.networkGame = 1;
  RecordingCommand(1, kRecordStart);
  EXPECT_EQ(gPlayerControls[1].recordingFlags, 0u);
  gRaceSelection.networkGame = 0;
  gRaceSelection.inputRecordingAllowed = 0;
  RecordingCommand(1, kRecordStart);
  EXPECT_EQ(gPlayerControls[1].recordingFlags, 0u);
  gRaceSelection.inputRecordingAllowed = 1;
  // A missing recording leaves the record driven by its own device.
  RecordingCommand(1, kRecordPlayBack);
  EXPECT_EQ(gPlayerControls[1].recordingFlags, 0u);
  // No replays folder: nothing is recorded.
  std::filesystem::remove_all(folder_.path() + "/data/replays");
  platform::PathsFlushCache();
  RecordingCommand(1, kRecordStart);
  EXPECT_EQ(gPlayerControls[1].recordingFlags, 0u);
  RecordingCommand(1, 6);
  RecordingCommand(1, 9);
  RecordingCommand(-1, kRecordStart);
}

TEST_F(PlayerControlsTest, CameraRecordsAndKeyTables) {
  StartWithWheel();
  EXPECT_EQ(NextCameraControlRecord(), 9);
  EXPECT_EQ(NextCameraControlRecord(), 10);
  ResetPlayerControls();
  EXPECT_EQ(NextCameraControlRecord(), 9);

  // The driving table takes the profile's bindings; the menu table is
  // handed to the keyboard outside a carried-over scene.
  const KeyMapEntry* driving = GetKeyTable(0);
  EXPECT_EQ(driving[0].key, gGameDb.GetKeyBinding(0));
  EXPECT_EQ(driving[2].bits, gGameDb.GetJoyButtonBinding(2));
  EXPECT_EQ(driving[10].bits, 4096u);
  int count = 0;
  EXPECT_EQ(KeyboardGetKeyMap(&count)[21].key, 1u);
  EXPECT_EQ(count, 32);
  SelectKeyTable(0);
  EXPECT_EQ(KeyboardGetKeyMap(&count)[0].key, gGameDb.GetKeyBinding(0));

  InputDevice mouse{};
  ASSERT_TRUE(InputGetDevice(kInputMouse, &mouse));
  AssignPlayerControl(kControlJoystick0, 3, Map(3));
  ClearPlayerControlTypes();
  EXPECT_EQ(gPlayerControls[3].type, kControlNone);
  const uint8_t* buffer = reinterpret_cast<const uint8_t*>(1);
  EXPECT_EQ(GetGhostPath(2, &buffer), 0);
  EXPECT_EQ(buffer, nullptr);
}

}  // namespace
