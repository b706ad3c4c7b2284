#include "race/player_controls.h"

#include <cstring>
#include <string>
#include <vector>

#include "fs/file_api.h"
#include "gamedata/game_files.h"
#include "gamedata/game_names.h"
#include "gamedata/gamedb.h"
#include "gamedata/gamedb_layout.h"
#include "gamedata/race_selection.h"
#include "input/input_devices.h"
#include "input/keyboard.h"
#include "kernel/data_paths.h"
#include "kernel/frame_timing.h"
#include "net/net_game.h"
#include "platform/debug_output.h"
#include "platform/durable_file.h"
#include "platform/paths.h"
#include "platform/keys.h"
#include "race/ghost.h"
#include "race/racing_line.h"
#include "race/race_scene.h"

PlayerControl gPlayerControls[kPlayerControlCount];

// The local profile's input sources are control types.
static_assert(kControlKeyboard == int32_t{kLocalControlKeyboard} && kControlJoystick0 == int32_t{kLocalControlWheel});

namespace {

constexpr int kKeyTableSize = 32;

// The driving table as stored; pairs 0..9 are replaced from the local
// profile's bindings at every race start.
constexpr KeyMapEntry kDrivingKeys[] = {
    {platform::kKeyLeft, 4},         {platform::kKeyRight, 8},      {platform::kKeyUp, 16},
    {platform::kKeyDown, 32},        {platform::kKeySpace, 64},     {platform::kKeyControl, 128},
    {platform::kKeyCapital, 256},    {platform::kKeyShift, 512},    {'V', 1024},
    {'B', 2048},                     {platform::kKeyEscape, 4096},  {'1', 16384},
    {'2', 32768},                    {platform::kKeySpace, 65536},  {'6', 131072},
    {'7', 262144},                   {'9', 524288},                 {'0', 1048576},
    {'A', 2097152},
};

// The menu table; the pairs without a key keep their bits for the joystick.
constexpr KeyMapEntry kMenuKeys[] = {
    {platform::kKeyUp, 64},    {platform::kKeyDown, 64},  {platform::kKeyLeft, 4}, {platform::kKeyRight, 8},
    {0, 16},                   {0, 32},                   {platform::kKeyUp, 64},  {'V', 128},
    {0, 256},                  {0, 512},                  {'V', 1024},             {'B', 2048},
    {platform::kKeyEscape, 4096}, {'T', 16384},           {'V', 32768},            {'S', 65536},
    {0, 131072},               {0, 262144},               {0, 524288},             {0, 1048576},
    {0, 2097152},              {1, 16},  // the left mouse button
};

KeyMapEntry gKeyTables[2][kKeyTableSize];

int gNextCameraRecord = 9;

// The local profile as it was when a recording or play back started.
PlayerSlot gSavedProfile;
// The recording played back.
Stream* gRecordingFile = nullptr;

// The race being recorded: its header and frames are kept in memory, and
// written with the database's attract copy of the race's start when the
// recording stops, both or neither, so that the demo never plays one race's
// frames against another race's copy. A race stopped before its end leaves
// the pair it found.
struct PendingRecording {
  bool active = false;
  std::string name, path;
  std::vector<uint8_t> bytes;
  std::string copyPath;
  std::vector<uint8_t> copy;
};
PendingRecording gPending;
// An hour at 60 frames a second; the frames past it are not kept, and play
// back holds the last.
constexpr size_t kMostRecordedFrames = 60 * 3600;

uint8_t gRailBuffers[2][kRailBufferBytes];
int32_t gRailCounts[2] = {0, 0};

void FillTable(KeyMapEntry* table, const KeyMapEntry* from, size_t count) {
  for (int i = 0; i < kKeyTableSize; ++i) table[i] = {0, 0};
  for (size_t i = 0; i < count; ++i) table[i] = from[i];
}

struct TablesInit {
  TablesInit() {
    FillTable(gKeyTables[0], kDrivingKeys, std::size(kDrivingKeys));
    FillTable(gKeyTables[1], kMenuKeys, std::size(kMenuKeys));
  }
} gTablesInit;

// The device of a control type; 0 for the types without one.
int32_t DeviceOfType(int32_t type) {
  if (type == kControlKeyboard) return kInputKeyboard;
  if (type == kControlMouse) return kInputMouse;
  if (type >= kControlJoystick0 && type <= kControlJoystick0 + 3) return type - kControlJoystick0;
  return 0;
}

bool ValidRecord(int record) { return record >= 0 && record < kPlayerControlCount; }

// The word of a device record a mask selects.
uint32_t SelectedWord(uint32_t mask, const InputDevice& device) {
  if (mask & kMaskReleased) return device.released;
  if (mask & kMaskPressed) return device.pressed;
  return device.held;
}

// The OR of the command words of every fired entry, and the always word.
// An entry fires on the record's device or on the keyboard (and, for the
// menu record, on the mouse too).
uint32_t MapCommands(const ControlMap& map, const InputDevice* const* sources, int sourceCount) {
  uint32_t bits = 0;
  for (int i = 0; i < kControlMapEntries; ++i) {
    uint32_t mask = map.masks[i];
    if (mask == 0) continue;
    for (int s = 0; s < sourceCount; ++s) {
      if (SelectedWord(mask, *sources[s]) & mask) {
        bits |= map.commands[i];
        break;
      }
    }
  }
  return bits | map.always;
}

// An axis word 0..65535 (taken as unsigned) as -1..1.
float AxisValue(int32_t word) { return static_cast<float>(static_cast<uint32_t>(word)) / 32768.0f - 1.0f; }

// Fills a record's frame from its device record, by the record's number.
void Fill(PlayerControl& control, const InputDevice& device, const InputDevice& keyboard,
          const InputDevice& mouse) {
  int n = control.record;
  if ((n >= 1 && n <= 8) || n == 22 || n == 23) {
    const InputDevice* sources[] = {&device, &keyboard};
    control.output.commands = MapCommands(control.map, sources, 2);
    control.output.axisA = AxisValue(device.steering);
    control.output.axisB = AxisValue(device.pedal);
  } else if (n >= 9 && n <= 12) {
    const InputDevice* sources[] = {&device, &keyboard};
    control.output.commands = MapCommands(control.map, sources, 2);
  } else if (n == kMenuControlRecord) {
    const InputDevice* sources[] = {&device, &keyboard, &mouse};
    control.output.commands = MapCommands(control.map, sources, 3);
    control.output.axisA = static_cast<float>(mouse.reserved[0]);
    control.output.axisB = static_cast<float>(mouse.reserved[1]);
  } else {
    return;
  }
  control.frameValid = 1;
}

bool RecordDemoWanted() { return gRaceSelection.recordDemo != 0 || gDemoRace != 0; }

// The header's profile part (car, transmission, gun, paint) and grid part
// (the starting order and its seed).
constexpr size_t kRecordingProfileBytes = 4 + 1 + 1 + 16;
constexpr size_t kRecordingGridBytes = 4 * (kGridEntrants + 1);
static_assert(gamedb_layout::kSharedAreaBytes + kRecordingProfileBytes + kRecordingGridBytes ==
              size_t(kRecordingHeaderBytes));

// Starts the recording (its header kept in memory) or opens the recording
// to play back and reads its header; false when the recording's folder is
// missing or the file cannot be opened.
bool StartRecording(bool write) {
  std::string name = RecordingName(gRaceSelection.GetTrackNumber(), RecordDemoWanted(), gFrameRate);
  if (gRecordingFile) {
    FileClose(gRecordingFile);
    gRecordingFile = nullptr;
  }
  gPending = PendingRecording{};
  if (write) {
    std::string path = platform::PathForCreate(name);
    if (path.empty()) {
      platform::DebugPrintf("Player controls: cannot create the recording %s\n", name.c_str());
      return false;
    }
    gGameDb.GetLocalProfileCopy(&gSavedProfile);
    gPending.active = true;
    gPending.name = std::move(name);
    gPending.path = std::move(path);
    gPending.bytes = RecordingHeaderBytes();
    if (gRaceSelection.recordDemo) {
      std::string copyName;
      if (gGameDb.AttractCopyImage(&gPending.copy, &copyName)) gPending.copyPath = platform::PathForCreate(copyName);
      if (gPending.copyPath.empty()) {
        platform::DebugPrintf("Player controls: the recording %s has no database copy to go with it\n",
                              gPending.name.c_str());
        gPending = PendingRecording{};
        return false;
      }
    }
    return true;
  }
  Stream* file = FileOpen(name.c_str());
  if (!file) {
    platform::DebugPrintf("Player controls: cannot open the recording %s\n", name.c_str());
    return false;
  }
  static uint8_t area[gamedb_layout::kSharedAreaBytes];
  uint8_t profile[kRecordingProfileBytes];
  uint8_t grid[kRecordingGridBytes];
  // A short header leaves the later fields as they were; play back then
  // finds no frames.
  const size_t areaBytes = FileRead(area, 1, sizeof(area), file);
  // The demo race plays a recording only against the attract copy written
  // with it, which holds the database as the recorded race began. A newer
  // pair may reach the disk between the copy's load and this race start (a
  // pair the disk refused is made again by the coin thread): its recording
  // is not played against the older copy.
  if (gGameDb.attractCopyLoaded && (areaBytes != sizeof(area) || !gGameDb.IsLoadedAttractCopyArea(area))) {
    platform::DebugPrintf("Player controls: the recording %s was not made with the attract copy loaded; "
                          "it is not played\n",
                          name.c_str());
    FileClose(file);
    return false;
  }
  gRecordingFile = file;
  gGameDb.GetLocalProfileCopy(&gSavedProfile);
  if (FileRead(profile, 1, sizeof(profile), file) == sizeof(profile)) {
    // The header's car, transmission, gun and paint are checked as a
    // player record from another machine is; one that names nothing and the
    // player keeps the profile's own.
    PlayerSlot recorded = gSavedProfile;
    std::memcpy(&recorded.carIndex, profile, 4);
    recorded.transmission = profile[4];
    recorded.gunType = profile[5];
    std::memcpy(&recorded.paint, profile + 6, 16);
    if (std::string problem = GameDb::PlayerRecordProblem(recorded, "its player's"); problem.empty()) {
      gGameDb.SetLocalCarIndex(recorded.carIndex);
      gGameDb.SetLocalTransmission(recorded.transmission);
      gGameDb.SetLocalGunType(recorded.gunType);
      gGameDb.SetLocalCarColour(recorded.paint.r, recorded.paint.g, recorded.paint.b, recorded.paint.a);
    } else {
      platform::DebugPrintf("Player controls: the recording %s names %s\n", name.c_str(), problem.c_str());
    }
  }
  if (FileRead(grid, 1, sizeof(grid), file) == sizeof(grid)) {
    // The order names entrants 0..19; a grid naming any other is not used.
    int32_t order[kGridEntrants];
    std::memcpy(order, grid, sizeof order);
    bool valid = true;
    for (int32_t entrant : order) valid = valid && entrant >= 0 && entrant < kGridEntrants;
    if (valid) {
      std::memcpy(gRaceSelection.grid.order, order, sizeof order);
      std::memcpy(&gRaceSelection.grid.seed, grid + 4 * kGridEntrants, 4);
    } else {
      platform::DebugPrintf("Player controls: the recording %s names a car not on the grid\n", name.c_str());
    }
  }
  gGameDb.BuildAllCarRecords();
  return true;
}

// Writes the race's recording with its database copy, both or neither. A
// pair the disk refuses is kept and written once the disk takes it; until
// then the pair before stays.
void WritePendingRecording() {
  std::vector<platform::DurableWrite> files = {{gPending.path, gPending.bytes.data(), gPending.bytes.size()}};
  if (!gPending.copyPath.empty()) files.push_back({gPending.copyPath, gPending.copy.data(), gPending.copy.size()});
  if (!platform::WriteFilesDurablyOrKeep(files))
    platform::DebugPrintf("Player controls: the recording %s and its database copy are not saved yet; "
                          "the ones before stay until the disk takes them\n",
                          gPending.name.c_str());
}

void StopRecording(PlayerControl& control) {
  control.recordingFlags &= ~kControlRecording;
  const bool recorded = gPending.active;
  if (recorded) WritePendingRecording();
  gPending = PendingRecording{};
  if (!gRecordingFile && !recorded) return;
  FileClose(gRecordingFile);
  gRecordingFile = nullptr;
  gGameDb.SetLocalCarIndex(gSavedProfile.carIndex);
  gGameDb.SetLocalTransmission(gSavedProfile.transmission);
  gGameDb.SetLocalGunType(gSavedProfile.gunType);
  const DbColour& c = gSavedProfile.paint;
  gGameDb.SetLocalCarColour(c.r, c.g, c.b, c.a);
}

// Loads and builds both lines. A main line that can give no lap line, or
// a repair lane without samples, is named in the log: the race still runs
// on what there is.
void LoadRacingLines() {
  std::memset(gRailBuffers, 0, sizeof(gRailBuffers));
  for (int line = 0; line < 2; ++line) {
    int32_t n = ReadGameFile(kGameFileRacingLine, gRailBuffers[line], kRailBufferBytes, line + 1);
    gRailCounts[line] = n > 0 ? (n - 1) / kRailSampleBytes : 0;
    const std::string path = TrackRacingLinePath(gRaceSelection.circuit, gRaceSelection.length, line + 1);
    if (line == 0) {
      float s[3] = {0.0f, 0.0f, 0.0f};
      const uint32_t track = gGameDb.GetCurrentTrack();
      if (track < static_cast<uint32_t>(kTrackRecords)) gGameDb.GetTrackStartFinish(track, s);
      if (std::string problem = RacingLineProblem(gRailBuffers[0], gRailCounts[0], {s[0], s[1], s[2]});
          !problem.empty())
        platform::DebugPrintf("Racing lines: %s %s: no lap can be counted on this track\n", path.c_str(),
                              problem.c_str());
    } else if (gRailCounts[line] < 1) {
      platform::DebugPrintf("Racing lines: %s holds no racing line: the track has no repair lane\n", path.c_str());
    }
    if (n > 0) RailBuildFromSamples(line);
  }
}

}  // namespace

std::vector<uint8_t> RecordingHeaderBytes() {
  std::vector<uint8_t> header(kRecordingHeaderBytes);
  uint8_t* area = header.data();
  gamedb_layout::WriteSharedArea(gGameDb, area);
  PlayerSlot profile;
  gGameDb.GetLocalProfileCopy(&profile);
  uint8_t* bytes = area + gamedb_layout::kSharedAreaBytes;
  std::memcpy(bytes, &profile.carIndex, 4);
  bytes[4] = profile.transmission;
  bytes[5] = profile.gunType;
  std::memcpy(bytes + 6, &profile.paint, 16);
  uint8_t* grid = bytes + kRecordingProfileBytes;
  std::memcpy(grid, gRaceSelection.grid.order, 4 * kGridEntrants);
  std::memcpy(grid + 4 * kGridEntrants, &gRaceSelection.grid.seed, 4);
  return header;
}

void WriteRecordingHeader(Stream* file) {
  const std::vector<uint8_t> header = RecordingHeaderBytes();
  FileWrite(header.data(), 1, header.size(), file);
}

const KeyMapEntry* GetKeyTable(int n) { return n == 0 || n == 1 ? gKeyTables[n] : nullptr; }

void ResetPlayerControls() {
  for (auto& c : gPlayerControls) c = PlayerControl{};
  gNextCameraRecord = 9;
  for (int i = 0; i < 10; ++i) gKeyTables[0][i] = {gGameDb.GetKeyBinding(i), gGameDb.GetJoyButtonBinding(i)};
  SelectKeyTable(gSceneCarryOver ? 0 : 1);
  InputEnableDevice(kInputMouse, 0);
}

void BuildDefaultControlMap(int kind, ControlMap* out) {
  *out = ControlMap{};
  ControlMap& m = *out;
  auto set = [&m](int entry, uint32_t mask, uint32_t command) {
    m.masks[entry] = mask;
    m.commands[entry] = command;
  };
  auto action = [](int i) { return gKeyTables[0][i].bits; };
  if ((kind >= 1 && kind <= 8) || kind == 23) {
    set(0, action(0), 0x1);
    set(1, action(1), 0x2);
    set(2, 0, 0x4);
    set(3, 0, 0x8);
    set(4, action(3), 0x20);
    set(5, action(2), 0x10);
    set(6, 0, 0x80);
    set(7, 0, 0x40);
    set(10, action(6) | kMaskPressed, 0x100);
    set(11, action(7) | kMaskPressed, 0x200);
    set(12, 0, 0x2000000);
    set(13, 0, 0x4000000);
    set(14, action(4), 0x400);
    set(15, action(5) | kMaskPressed, 0x800);
    set(16, 0x40000 | kMaskPressed, 0x10000);
    set(17, 0x10000, 0x1000);
    set(18, 0x20000, 0x20000);
    set(19, 0x200000, 0x8000000);
    set(20, 0x80000 | kMaskPressed, 0x40000);
    set(21, 0x100000 | kMaskPressed, 0x80000);
    set(22, action(8) | kMaskPressed, 0x100000);
    set(23, action(9), 0x200000);
    set(24, gKeyTables[0][10].bits | kMaskPressed, 0x400000);
  } else if (kind >= 9 && kind <= 12) {
    set(0, action(8) | kMaskPressed, 0x1);
    for (int i = 1; i <= 15; ++i) set(i, 0, 1u << i);
    set(16, action(9), 0x10000);
  } else if (kind == kMapKindMenu) {
    static const uint32_t kMenu[10][2] = {{0x1, 0x1},   {0x2, 0x2},   {0x8, 0x4},   {0x4, 0x8},
                                          {0x80, 0x10}, {0x100, 0x20}, {0x10, 0x40}, {0x20, 0x80},
                                          {0x40, 0x100}, {0x200, 0x200}};
    for (int i = 0; i < 10; ++i) {
      // Entry 6 is held; the others fire on the press.
      set(i, kMenu[i][0] | (i == 6 ? 0 : kMaskPressed), kMenu[i][1]);
    }
  } else if (kind == kMapKindViewSwitch) {
    set(0, 0x800 | kMaskPressed, 0x1);
    set(1, 0x400 | kMaskPressed, 0x2);
    for (int i = 2; i <= 5; ++i) set(i, 0, 1u << i);
  }
}

void AssignPlayerControl(int32_t type, int record, ControlMap map) {
  if (!ValidRecord(record)) return;
  PlayerControl& c = gPlayerControls[record];
  c.type = type;
  c.record = record;
  c.map = map;
  c.device = DeviceOfType(type);
  if (type == kControlKeyboard) {
    InputEnableDevice(c.device, 0);
  } else if (type == kControlMouse) {
    InputEnableDevice(c.device, 4);
  } else if (type >= kControlJoystick0 && type <= kControlJoystick0 + 3) {
    InputDevice joystick{};
    InputGetDevice(c.device, &joystick);
    bool stickOrWheel = joystick.storedValue == kJoystickKindJoystick || joystick.storedValue == kJoystickKindWheel;
    InputEnableDevice(c.device, stickOrWheel ? 4 : 0);
  } else {
    return;
  }
  if (!((record >= 1 && record <= 8) || record == kNetworkControlRecord)) return;
  // Local driving: steering from the axis; the pedals' entries move to the
  // axis entries where the bindings put throttle or brake on a direction.
  ControlMap& m = c.map;
  uint32_t m2 = gKeyTables[0][2].bits;
  uint32_t m3 = gKeyTables[0][3].bits;
  m.masks[0] = m.masks[1] = 0;
  m.masks[2] = gKeyTables[0][0].bits;
  m.commands[2] = 0x4;
  m.masks[3] = gKeyTables[0][1].bits;
  m.commands[3] = 0x8;
  m.masks[4] = m3;
  m.commands[4] = 0x20;
  m.masks[5] = m2;
  m.commands[5] = 0x10;
  m.masks[6] = m.masks[7] = 0;
  m.always = (m.always & ~0x4000u) | 0x2000u;
  constexpr uint32_t kDirections = 0xF;
  if (m3 & kDirections) {
    m.masks[4] = 0;
    m.masks[6] = m3;
    m.commands[6] = 0x80;
    m.always |= 0x80;
  }
  if (m2 & kDirections) {
    m.masks[5] = 0;
    m.masks[7] = m2;
    m.commands[7] = 0x40;
    m.always |= 0x40;
  }
}

void UpdatePlayerControls() {
  InputDevice keyboard{};
  InputDevice mouse{};
  InputGetDevice(kInputKeyboard, &keyboard);
  InputGetDevice(kInputMouse, &mouse);
  for (auto& c : gPlayerControls) {
    c.frameValid = 0;
    switch (c.type) {
      case kControlKeyboard:
        Fill(c, keyboard, keyboard, mouse);
        break;
      case kControlMouse:
        Fill(c, mouse, keyboard, mouse);
        break;
      case kControlJoystick0:
      case kControlJoystick0 + 1:
      case kControlJoystick0 + 2:
      case kControlJoystick0 + 3: {
        InputDevice joystick{};
        InputGetDevice(c.device, &joystick);
        if (joystick.flags & kInputPresent) Fill(c, joystick, keyboard, mouse);
        break;
      }
      case kControlComputer:
        c.output.commands = 0;
        c.output.axisA = 0.0f;
        c.frameValid = 1;
        break;
      default:
        if (c.type >= kControlNetworkSlot0 && c.type < kControlNetworkSlot0 + 8) {
          NetInputFrame frame{};
          if (gNetGame.GetPlayerInput(c.type - kControlNetworkSlot0, &frame)) {
            c.output = {frame.commands, frame.axisA, frame.axisB};
            c.frameValid = 1;
          }
        }
        break;
    }
  }
  if (gRaceSelection.IsNetworkGame()) {
    ControlFrame frame;
    if (GetControlFrame(kNetworkControlRecord, &frame)) {
      NetCaptureLocalInput(NetInputFrame{frame.commands, frame.axisA, frame.axisB});
    }
  }
}

bool GetControlFrame(int record, ControlFrame* out) {
  if (!ValidRecord(record)) return false;
  PlayerControl& c = gPlayerControls[record];
  if (c.recordingFlags & kControlPlayingBack) {
    uint8_t bytes[kRecordingFrameBytes];
    if (gRecordingFile && FileRead(bytes, 1, sizeof(bytes), gRecordingFile) == sizeof(bytes)) {
      std::memcpy(&c.output.commands, bytes, 4);
      std::memcpy(&c.output.axisA, bytes + 4, 4);
      std::memcpy(&c.output.axisB, bytes + 8, 4);
    }
    // At the end of the file the last frame holds.
    *out = c.output;
    GhostCapture(record);
    return true;
  }
  if (!c.frameValid) return false;
  *out = c.output;
  if ((c.recordingFlags & kControlRecording) && gPending.active &&
      gPending.bytes.size() < size_t(kRecordingHeaderBytes) + kMostRecordedFrames * kRecordingFrameBytes) {
    uint8_t bytes[kRecordingFrameBytes] = {};
    std::memcpy(bytes, &c.output.commands, 4);
    std::memcpy(bytes + 4, &c.output.axisA, 4);
    std::memcpy(bytes + 8, &c.output.axisB, 4);
    gPending.bytes.insert(gPending.bytes.end(), bytes, bytes + sizeof bytes);
  }
  GhostCapture(record);
  return true;
}

bool GetPlayerControlFrame(int record, ControlFrame* out) {
  if (!ValidRecord(record) || !gPlayerControls[record].frameValid) return false;
  *out = gPlayerControls[record].output;
  return true;
}

bool GetControlBits(int record, uint32_t* bits) {
  if (!ValidRecord(record) || !gPlayerControls[record].frameValid) return false;
  *bits = gPlayerControls[record].output.commands;
  return true;
}

bool GetCameraControlBits(int record, uint32_t* bits) { return GetControlBits(record, bits); }

bool IsKeyDown(uint32_t bits) {
  InputDevice keyboard{};
  if (!InputGetDevice(kInputKeyboard, &keyboard)) return false;
  return (keyboard.held & bits) != 0;
}

void ClearPlayerControlTypes() {
  for (int r = 1; r <= 4; ++r) gPlayerControls[r].type = kControlNone;
}

void SelectKeyTable(int n) {
  if (n != 0 && n != 1) return;
  KeyboardSetKeyMap(gKeyTables[n], kKeyTableSize);
}

int NextCameraControlRecord() { return gNextCameraRecord++; }

void RecordingCommand(int record, int command) {
  if (command == kRecordGhostSave || command == kRecordGhostLoad || command == kRecordGhostCapture ||
      command == kRecordGhostRestart) {
    GhostCommand(record, command);
    return;
  }
  if (command == kRecordLoadRacingLines) {
    LoadRacingLines();
    return;
  }
  if (command != kRecordStart && command != kRecordStop && command != kRecordPlayBack) return;
  if (!ValidRecord(record)) return;
  if (!gRaceSelection.inputRecordingAllowed || gRaceSelection.IsNetworkGame()) return;
  PlayerControl& c = gPlayerControls[record];
  if (command == kRecordStart) {
    if (StartRecording(true)) c.recordingFlags |= kControlRecording;
  } else if (command == kRecordStop) {
    StopRecording(c);
  } else if (StartRecording(false)) {
    c.recordingFlags |= kControlPlayingBack;
  }
}

int32_t GetGhostPath(int line, const uint8_t** buffer) {
  if (line != 0 && line != 1) {
    *buffer = nullptr;
    return 0;
  }
  *buffer = gRailBuffers[line];
  return gRailCounts[line];
}

int32_t GetRailSampleCount(int line) { return line == 0 || line == 1 ? gRailCounts[line] : 0; }

uint8_t* GetRailBuffer(int line) { return line == 0 || line == 1 ? gRailBuffers[line] : nullptr; }
