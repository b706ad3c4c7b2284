// The 32 player-control records: every reader of input in a race reads one
// of them instead of a device. Once per frame UpdatePlayerControls turns the
// input devices (or a network peer, or the computer) into one output frame
// per record through the record's control map. The frames of a record can be
// recorded to a file during a race and played back in the attract demo race,
// which then repeats the recorded race exactly.
//
// Records: 1..4 the player cars, 9.. the race cameras, 21 the menus, 22 the
// view switching while a computer car is viewed, 23 this machine's input in
// network play. Game thread only.
#pragma once

#include <cstdint>
#include <vector>

constexpr int kPlayerControlCount = 32;
constexpr int kMenuControlRecord = 21;
constexpr int kViewSwitchControlRecord = 22;
constexpr int kNetworkControlRecord = 23;

// Control types: where a record's frames come from.
constexpr int32_t kControlNone = 0;
constexpr int32_t kControlKeyboard = 1;
constexpr int32_t kControlMouse = 2;
constexpr int32_t kControlJoystick0 = 3;  // .. 6 joystick 3
constexpr int32_t kControlNetworkSlot0 = 7;  // .. 14 network slot 7
constexpr int32_t kControlComputer = 15;

// Map kinds of BuildDefaultControlMap: 1..8 and 23 driving, 9..12 camera,
// 21 menu, 22 view switch; the others are empty.
constexpr int kMapKindMenu = 21;
constexpr int kMapKindViewSwitch = 22;

// A mask's selector bits: bit 31 reads the released bits, else bit 30 the
// pressed bits, else the held bits.
constexpr uint32_t kMaskReleased = 0x80000000u;
constexpr uint32_t kMaskPressed = 0x40000000u;

constexpr int kControlMapEntries = 32;

// 260 bytes: 32 input masks, their 32 command words, the always word. An
// entry with mask 0 never fires.
struct ControlMap {
  uint32_t masks[kControlMapEntries] = {};
  uint32_t commands[kControlMapEntries] = {};
  uint32_t always = 0;
};
static_assert(sizeof(ControlMap) == 260, "a control map is 260 bytes");

// One frame: command bits, steering axis and pedal axis (-1..1).
struct ControlFrame {
  uint32_t commands = 0;
  float axisA = 0.0f;
  float axisB = 0.0f;
};

// Recording flags.
constexpr uint32_t kControlRecording = 0x1;
constexpr uint32_t kControlPlayingBack = 0x2;
constexpr uint32_t kControlGhostCapture = 0x4;  // the ghost capture takes the record's car

struct PlayerControl {
  ControlMap map;
  int32_t type = kControlNone;
  int32_t record = 0;
  ControlFrame output;
  uint32_t recordingFlags = 0;
  int32_t device = 0;
  uint8_t frameValid = 0;
};

extern PlayerControl gPlayerControls[kPlayerControlCount];

// RecordingCommand's commands.
constexpr int kRecordStart = 0;
constexpr int kRecordStop = 1;
constexpr int kRecordPlayBack = 4;
constexpr int kRecordLoadRacingLines = 8;

// The recording file: the database's shared area, the local profile's car,
// transmission, gun and paint, the grid order, then 16 bytes per frame.
constexpr long kRecordingHeaderBytes = 46162;
constexpr long kRecordingFrameBytes = 16;

// The racing-line buffers: 11,000 samples of 48 bytes per line.
constexpr int kRailSampleBytes = 48;
constexpr int kRailMaxSamples = 11000;
constexpr int32_t kRailBufferBytes = kRailSampleBytes * kRailMaxSamples;

// Zeroes every record and restarts the camera records; loads the driving
// key table from the local profile and hands the keyboard the driving table
// when the scene carries over from a chosen page, else the menu table; and
// enables the mouse. At every race scene start.
void ResetPlayerControls();
// Gives a record its source and map and enables the source's device; a
// local driving record (types 1..6 on records 1..8 and 23) takes steering,
// and throttle and brake where they are on an axis, from the axes.
void AssignPlayerControl(int32_t type, int record, ControlMap map);
// The default map of a kind (zeroed first).
void BuildDefaultControlMap(int kind, ControlMap* out);
// Once per frame, after the input poll and before any logic.
void UpdatePlayerControls();

// The cars' read: the record's frame, recorded or played back as the record
// says. False when the record has no frame this frame (and no play back).
bool GetControlFrame(int record, ControlFrame* out);
// The record's frame when it is valid this frame; false otherwise, out
// untouched.
bool GetPlayerControlFrame(int record, ControlFrame* out);
bool GetControlBits(int record, uint32_t* bits);
bool GetCameraControlBits(int record, uint32_t* bits);
// Any of the bits held on this frame's keyboard record.
bool IsKeyDown(uint32_t bits);
// Control type 0 for records 1..4 (the own race is over in a network game).
void ClearPlayerControlTypes();
// Hands the keyboard key table n (0 driving, 1 menus).
void SelectKeyTable(int n);
// 9 on the first call after ResetPlayerControls, then 10, 11, ...
int NextCameraControlRecord();
// Recording commands 0 start, 1 stop, 4 play back, 8 load the racing lines;
// the ghost commands 2 save, 3 load, 5 start and 7 restart the capture
// (race/ghost.h); the others do nothing.
void RecordingCommand(int record, int command);
// Writes a recording's header as the game's own recording starts it: the
// database's shared area, the local profile's car, transmission, gun and
// paint, and the race selection's grid order and seed.
class Stream;
std::vector<uint8_t> RecordingHeaderBytes();
void WriteRecordingHeader(Stream* file);
// The buffer and sample count of racing line 0 or 1; null and 0 otherwise.
int32_t GetGhostPath(int line, const uint8_t** buffer);
int32_t GetRailSampleCount(int line);
// The buffer of racing line 0 or 1 (null otherwise), writable, so that the
// line is built in place.
uint8_t* GetRailBuffer(int line);

// The key tables (32 pairs each) as they are handed to the keyboard.
struct KeyMapEntry;
const KeyMapEntry* GetKeyTable(int n);
