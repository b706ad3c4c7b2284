// The game database's file, its built-in defaults, the car records rebuilt
// from the car files, the attract copies and the network copies.
#include "gamedata/gamedb.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

#include "fs/file_api.h"
#include "fs/stream.h"
#include "gamedata/data_file.h"
#include "gamedata/game_files.h"
#include "gamedata/game_names.h"
#include "gamedata/gamedb_layout.h"
#include "gamedata/race_selection.h"
#include "kernel/data_paths.h"
#include "kernel/texts.h"
#include "platform/debug_output.h"
#include "platform/missing_service.h"

namespace {

// An entry of the game database service table that the game left empty is logged once.
template <typename Entry>
bool Installed(Entry entry, const char* name) {
  return platform::ServiceInstalled(entry, "game database", name);
}

}  // namespace

using namespace gamedb_layout;

GameDb gGameDb;

const DbColour kPaintColours[kPaintColourCount] = {
    {0, 0, 1, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1},
    {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 1},
};

namespace {

constexpr DbColour kWhite = {1, 1, 1, 1};
constexpr int kDefaultPlayerNameText = 527;

GameDbServices gServices;

int FrameRate(const GameDb& db) {
  if (Installed(gServices.frameRate, "frameRate")) return gServices.frameRate();
  if (gRaceSelection.networkGame) return 30;
  return db.GetFrameRateMode() == 2 ? 60 : 30;
}

template <class T>
void Zero(T& record) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memset(static_cast<void*>(&record), 0, sizeof record);
}

template <size_t N>
void CopyText(char (&field)[N], const char* text) {
  std::snprintf(field, N, "%s", text ? text : "");
}

struct BuiltInCar {
  const char* name;
  uint32_t body;
  uint32_t wheels[4];
  uint32_t ratings[4];
  uint32_t rating100, strength, rating108;
  uint8_t carFlag;
  uint32_t behaviourClass;
};

const BuiltInCar kBuiltInCars[kCarRecords] = {
    {"forge", 28, {24, 25, 26, 27}, {95, 95, 100, 98}, 40, 100, 100, 0, 0},
    {"redoubtable", 50, {46, 47, 48, 49}, {103, 103, 95, 93}, 40, 80, 90, 1, 2},
    {"bullet", 21, {17, 18, 19, 20}, {97, 95, 102, 105}, 40, 70, 70, 1, 3},
    {"arrow", 39, {35, 36, 37, 38}, {100, 100, 100, 100}, 40, 90, 80, 0, 1},
    {"anvil", 29, {24, 25, 26, 27}, {99, 99, 104, 102}, 40, 120, 125, 0, 0},
    {"resolute", 51, {46, 47, 48, 49}, {107, 107, 99, 97}, 40, 96, 113, 1, 2},
    {"streak", 22, {17, 18, 19, 20}, {101, 99, 106, 109}, 40, 84, 88, 1, 3},
    {"straightway", 40, {35, 36, 37, 38}, {104, 104, 104, 104}, 40, 108, 100, 0, 1},
    {"hammer", 30, {31, 32, 33, 34}, {107, 107, 112, 110}, 50, 140, 150, 0, 0},
    {"reliable", 52, {46, 47, 48, 49}, {115, 115, 107, 105}, 50, 112, 135, 1, 2},
    {"lightning", 23, {17, 18, 19, 20}, {109, 107, 114, 117}, 50, 98, 105, 1, 3},
    {"flash", 41, {42, 43, 44, 45}, {112, 112, 112, 112}, 50, 126, 120, 0, 1},
    {"shadow", 57, {53, 54, 55, 56}, {125, 125, 125, 125}, 50, 150, 150, 0, 1},
};

// Reference path length and order value of the built-in tracks 0..11.
const uint32_t kTrackPathLengths[kBuiltInTracks] = {3657, 3743, 5259, 5371, 5866, 5882,
                                                    5686, 9081, 6292, 8895, 7829, 10522};
const uint32_t kTrackOrderValues[kBuiltInTracks] = {2, 3, 1, 4, 4, 5, 3, 6, 6, 7, 5, 8};
const char* const kCircuitDisplayNames[4] = {"Metro City", "The Pole", "Grand Keys", "Red Planet"};

const char* const kTeamNames[kTeams] = {"RKA-1 Collective", "New Empire Racers", "Speedar Group",
                                        "Team Kibachi"};
const char* const kDriverNames[kTeams][kDriversPerTeam] = {
    {"Volkov", "Ritter", "Hale", "Okafor", "Brandt"},
    {"Castellan", "Moreau", "Ashby", "Quint", "Delacroix"},
    {"Vance", "Kestrel", "Marlow", "Sato", "Ferris"},
    {"Kibachi", "Tanaka", "Ishida", "Mori", "Kagawa"},
};

const uint32_t kKeyBindings[kControlActions] = {37, 39, 38, 40, 16, 90, 81, 65, 86, 66};
const uint32_t kJoyBindings[kControlActions] = {4, 8, 1, 2, 64, 128, 256, 512, 1024, 2048};
constexpr uint32_t kDefaultLocalCar = 1;
// The command bits a wheel's reading can hold: its four directions and the
// bits of its buttons (0x10 .. 0x2000). A mask with any other bit, or with
// the pressed or released selector, was never the profile's own.
constexpr uint32_t kWheelDirections = 0xF;
constexpr uint32_t kWheelCommandBits = 0x3FFF;
// The accelerator and the brake: the pedals reach the car only through a
// binding on a direction, which hands them to the pedal axis.
constexpr int kAccelerateAction = 2;
constexpr int kBrakeAction = 3;

// The car data may give at most as many gears as the handling record holds
// gear values for (G + 1 of them).
constexpr uint32_t kMaxGearCount = kCarGearValues - 1;
// What the car's physics takes of a car data file: a centre of mass within
// a car's reach (units, as its collision mesh), a torque curve, a brake
// factor and a fall-off of the steering lock with speed of these sizes, the
// drive and gear ratios between 1/100 and 100 (a smaller ratio would spin
// the wheels without end), a steering lock within a half turn (degrees) and
// a steering time (seconds) of 1/100 to 1000.
constexpr float kMostCarDataReach = 50.0f;
constexpr float kMostCarDataTorque = 100000.0f;
constexpr float kMostCarDataBrake = 1000.0f;
constexpr float kMostCarDataLockFallOff = 100.0f;
constexpr float kLeastCarDataRatio = 0.01f, kMostCarDataRatio = 100.0f;
constexpr float kMostCarDataAngle = 180.0f;
constexpr float kLeastCarDataSteeringTime = 0.01f, kMostCarDataSteeringTime = 1000.0f;
constexpr float kDegreesToRadians = 0.017453292f;

std::string AttractCopyPath(const GameDb& db) {
  return AttractCopyName(gRaceSelection.GetTrackNumber(), FrameRate(db));
}

// The defaults of a missing or foreign file.
void LoadDefaults(GameDb& db) {
  for (auto& c : db.cars) {
    ResetRigidBodyShape(c.shape);
    Zero(c);
  }
  for (auto& r : db.racers) Zero(r);
  for (auto& t : db.tracks) Zero(t);
  Zero(db.localProfile);
  Zero(db.savedSnapshot);
  db.SetDefaults();
  db.localProfile.flags = 0;
  db.attractCopyLoaded = 0;
}

// The sound page sets each volume 0..20, and the sound's volume arithmetic
// takes no more: a file's larger volume is held to 20.
void KeepVolumesInRange(DbSettings& s, const char* name) {
  constexpr uint32_t kLoudest = 20;
  for (uint32_t* volume : {&s.masterVolume, &s.effectsVolume, &s.musicVolume, &s.menuVolume}) {
    if (*volume <= kLoudest) continue;
    platform::DebugPrintf("Game database %s has the volume %u: %u is used\n", name, *volume, kLoudest);
    *volume = kLoudest;
  }
}

// A car's behaviour class picks its engine sound and pitch among four
// kinds: a file's class that is none of them gives the car its built-in one.
void KeepBehaviourClasses(CarRecord (&cars)[kCarRecords], const char* name) {
  for (int i = 0; i < kCarRecords; ++i) {
    if (cars[i].behaviourClass < kCarBehaviourClasses) continue;
    platform::DebugPrintf("Game database %s gives car %d the behaviour class %u: %u is used\n", name, i,
                          cars[i].behaviourClass, kBuiltInCars[i].behaviourClass);
    cars[i].behaviourClass = kBuiltInCars[i].behaviourClass;
  }
}

}  // namespace

// The built-in tracks whose records the file cannot give a race with: cut
// off by the file's end (what is missing would read as zeros, a start line
// and a grid among them). They are built as a missing file builds them,
// from their track description files, and the file is named as the cause;
// the next save writes them whole. A record the file holds whole keeps
// what it holds, its records and times.
static void RebuildTracksThatGiveNoRace(GameDb& db, size_t size, const char* name) {
  for (int track = 0; track < kBuiltInTracks; ++track) {
    if (size >= kFileTracksOffset + size_t(track + 1) * kTrackRecordBytes) continue;
    platform::DebugPrintf("Game database %s is cut short inside track record %d (%s %s): it is built from its "
                          "track description file\n",
                          name, track, kCircuitFolderNames[track % 4], kLengthNames[track / 4]);
    db.SetTrackDefaults(track);
  }
}

std::string RecordingName(int32_t track, bool attract, int frameRate) {
  return std::string(ReplayFolder()) + GetAttractFileName(track, attract) + "." + std::to_string(frameRate);
}

std::string AttractCopyName(int32_t track, int frameRate) {
  std::string name = GetAttractFileName(track, true);
  if (name.empty()) return "";
  return std::string(ReplayFolder()) + name + ".db." + std::to_string(frameRate);
}

void SetGameDbServices(const GameDbServices& services) { gServices = services; }
const GameDbServices& GetGameDbServices() { return gServices; }

void GameDb::Reset() {
  Zero(settings);
  for (auto& r : racers) Zero(r);
  for (auto& p : players) Zero(p);
  Zero(liveSnapshot);
  Zero(raceSetup);
  Zero(currentTrackCopy);
  Zero(field);
  for (auto& e : entrants) Zero(e);
  for (auto& t : teams) Zero(t);
  for (auto& p : entrantOrder) p = nullptr;
  for (auto& p : teamOrder) p = nullptr;
  for (auto& c : cars) {
    ResetRigidBodyShape(c.shape);
    Zero(c);
  }
  for (auto& t : tracks) Zero(t);
  Zero(localProfile);
  Zero(savedSnapshot);
  for (auto& r : roster) Zero(r);
  attractCopyLoaded = 0;
  liveImage_.clear();
  liveImage_.shrink_to_fit();
}

bool GameDb::Load(const char* path) {
  std::fesetenv(FE_DFL_ENV);
  std::vector<uint8_t> bytes;
  const unsigned refusals = DiskOpenRefusalsSoFar().count;
  refused_ = false;
  if (!ReadGameDataFile(path, &bytes, kFileBytes)) {
    // A file the system would not open for want of its own resources (too
    // many open files) is there all the same.
    refused_ = DiskOpenRefusalsSoFar().count != refusals;
    if (refused_)
      platform::DebugPrintf("Game database %s: %s\n", path, FileReadFailure(refusals).c_str());
    else
      platform::DebugPrintf("Game database %s not found: built-in defaults\n", path);
    LoadDefaults(*this);
    liveImage_.clear();
    return false;
  }
  return LoadFromBytes(bytes.data(), bytes.size(), path);
}

bool GameDb::LoadFromBytes(const uint8_t* data, size_t size, const char* name) {
  size = std::min(size, kFileBytes);
  // What the file does not hold stays as it was.
  std::vector<uint8_t> image(kFileBytes);
  WriteFile(*this, image.data());
  if (size) std::memcpy(image.data(), data, size);
  Reader header(image.data(), kSettingsBytes);
  Layout(header, settings);
  liveImage_.clear();
  if (!IsOwnFileHeader(settings)) {
    platform::DebugPrintf("Game database %s is of another kind or version: built-in defaults\n", name);
    LoadDefaults(*this);
    return false;
  }
  // The file holds no hulls: the shapes' arrays go before their pointers
  // are read as empty.
  for (auto& c : cars) ResetRigidBodyShape(c.shape);
  ReadFile(*this, image.data());
  KeepVolumesInRange(settings, name);
  KeepBehaviourClasses(cars, name);
  RebuildTracksThatGiveNoRace(*this, size, name);
  liveSnapshot = savedSnapshot;
  BuildTeamRoster();
  localProfile.flags = 0;
  attractCopyLoaded = 0;
  if (size < kFileBytes) {
    platform::DebugPrintf("Game database %s is short (%zu of %zu bytes): the rest keeps its values\n", name, size,
                          kFileBytes);
    return false;
  }
  return true;
}

bool GameDb::IsOwnFileHeader(const DbSettings& settings) {
  return std::memcmp(settings.headerText, kGameDbHeaderText, sizeof kGameDbHeaderText) == 0 &&
         settings.version == kGameDbVersion;
}

bool GameDb::Save(const char* path) {
  // While an attract copy is loaded the live database is the one to keep.
  std::unique_ptr<GameDb> live;
  GameDb* db = this;
  if (attractCopyLoaded) {
    if (liveImage_.size() != kObjectImageBytes) {
      platform::DebugPrintf("Game database not saved to %s: an attract copy is loaded\n", path);
      return false;
    }
    live = std::make_unique<GameDb>();
    ReadObjectImage(*live, liveImage_.data());
    db = live.get();
  }
  std::memcpy(db->settings.headerText, kGameDbHeaderText, sizeof kGameDbHeaderText);
  db->settings.version = kGameDbVersion;
  std::vector<uint8_t> bytes(kFileBytes);
  WriteFile(*db, bytes.data());
  if (!WriteGameDataFile(path, bytes.data(), bytes.size())) {
    platform::DebugPrintf("Game database not saved to %s\n", path);
    return false;
  }
  return true;
}

void GameDb::SetTrackDefaults(int track) {
  static const uint32_t kLapCounts[3] = {5, 4, 3};
  TrackRecord& t = tracks[track];
  Zero(t);
  CopyText(t.displayName, kCircuitDisplayNames[track % 4]);
  t.pathLength = kTrackPathLengths[track];
  t.orderValue = kTrackOrderValues[track];
  t.lapCount = kLapCounts[track / 4];
  t.info.lapTime = 36000;
  t.info.lapTimePercent = 10;
  RecordEntry empty;
  CopyText(empty.name, "*****");
  empty.car = 0;
  empty.recordByte = 1;
  empty.time = kNoRecordTime;
  t.lapRecord = empty;
  t.entrySize = kRecordEntryBytes;
  for (auto& table : t.tables)
    for (auto& e : table) e = empty;
  for (auto& block : t.bestBlocks)
    for (auto& v : block) v = kNoRecordTime;
  ReadTrackInfo(TrackDescriptionPath(track % 4, track / 4).c_str(), &t.info);
}

void GameDb::SetDefaults() {
  DbSettings& s = settings;
  s.optionWord36 = 0;
  s.unlockedClasses = 0;
  std::memset(s.zeroed44, 0, sizeof s.zeroed44);
  s.reservedFlag = 0;
  s.secretCarUnlocked = 0;
  s.aiSpeedLevel = 1;
  s.catchUp = 1;
  s.pickups = 1;
  s.ghostMode = 2;
  s.optionWord84 = 5;
  s.raceOptionWord = 2;
  s.optionByte92 = 1;
  s.optionByte93 = 1;
  s.forceFeedback = 0;
  s.optionValue96 = 1.0f;
  s.joyDeadZone = 0.2f;
  s.joySensitivity = 0.2f;
  s.masterVolume = 20;
  s.effectsVolume = 19;
  s.musicVolume = 19;
  s.volumeWord224 = 18;
  s.menuVolume = 18;
  s.zero232 = 0;
  s.optionByte236 = 1;
  s.startupFlag = 0;
  s.musicInGame = 1;
  s.optionByte239 = 0;
  ResetDisplaySettings();
  BuildTeamRoster();

  for (int i = 0; i < kCarRecords; ++i) {
    const BuiltInCar& b = kBuiltInCars[i];
    CarRecord& c = cars[i];
    CopyText(c.name, b.name);
    c.bodyModel = b.body;
    for (int w = 0; w < 4; ++w) c.wheelModels[w] = b.wheels[w];
    for (int r = 0; r < 4; ++r) c.ratings[r] = b.ratings[r];
    c.rating100 = b.rating100;
    c.strength = b.strength;
    c.rating108 = b.rating108;
    c.recordByte = 1;
    c.carFlag = b.carFlag;
    c.behaviourClass = b.behaviourClass;
  }

  for (int track = 0; track < kBuiltInTracks; ++track) SetTrackDefaults(track);

  PlayerSlot& p = localProfile;
  CopyText(p.name, GetText(kDefaultPlayerNameText));
  p.controlCode = kLocalControlKeyboard;
  SetDefaultBindings(true);
  SetDefaultBindings(false);
  p.colourIndex = 0;
  p.paint = kPaintColours[0];
  p.secondColour = kWhite;
  p.carIndex = kDefaultLocalCar;
  p.transmission = 1;
  p.gunType = 1;
  p.flags = 0;
  p.netId = -1;
  p.ready = 0;
  p.active = 1;
  p.netState = 2;
  p.protocol = 1;

  RaceSnapshot& snap = savedSnapshot;
  snap.aiCarCount = static_cast<uint32_t>(gRaceSelection.aiCarCount);
  snap.circuit = static_cast<uint32_t>(gRaceSelection.circuit);
  snap.length = static_cast<uint32_t>(gRaceSelection.length);
  snap.raceOptionWord = s.raceOptionWord;
  snap.catchUp = s.catchUp;
  snap.pickups = s.pickups;
  snap.word5 = 1;
  for (int i = 0; i < 4; ++i) snap.raceWords[i] = gRaceSelection.raceWords[i];
  for (int i = 0; i < kGridEntrants; ++i) snap.grid[i] = gRaceSelection.grid.order[i];
  snap.grid[kGridEntrants] = gRaceSelection.grid.seed;
  snap.tag = 0;
  liveSnapshot = snap;
}

void GameDb::ResetDisplaySettings() {
  SetDetailLevel(3);
  DbSettings& s = settings;
  s.screenWidth = 640;
  s.screenHeight = 480;
  s.colourDepth = 16;
  s.frameRateMode = 2;
  s.slowDownMode = 0;
  s.fieldOfView = 90;
  s.nearClip = 0.5f;
  s.videoSync = 0;
  s.zero196 = 0;
  s.zero204 = 0;
  DetailBlock& d = s.detail;
  d.skidMarks = d.smokeAndDebris = d.particleEffects = d.dither = d.bilinear = d.mipmapping = d.reflections = 1;
  d.hudDetail = 2;
  d.viewDistance = 850;
  d.drawSky = 1;
  d.drawVideoWalls = 1;
  d.carLod = 1;
  s.soundChannels = 6;
}

void GameDb::SetDefaultBindings(bool keyboard) {
  if (keyboard)
    std::memcpy(localProfile.keyBindings, kKeyBindings, sizeof kKeyBindings);
  else
    std::memcpy(localProfile.joyBindings, kJoyBindings, sizeof kJoyBindings);
}

void GameDb::HoldLocalDriving(PlayerSlot& p) {
  if (p.controlCode != kLocalControlKeyboard && p.controlCode != kLocalControlWheel) {
    platform::DebugPrintf("Game database: the player's control code %u is no input the cabinet has; the keyboard "
                          "(the wheel when there is one) is used\n",
                          p.controlCode);
    p.controlCode = kLocalControlKeyboard;
  }
  if (p.carIndex >= static_cast<uint32_t>(kCarRecords)) {
    platform::DebugPrintf("Game database: the player's car %u is none of the %d; car %u is used\n", p.carIndex,
                          kCarRecords, kDefaultLocalCar);
    p.carIndex = kDefaultLocalCar;
  }
  for (int action = 0; action < kControlActions; ++action) {
    const uint32_t mask = p.joyBindings[action];
    const bool pedal = action == kAccelerateAction || action == kBrakeAction;
    if (mask != 0 && (mask & ~kWheelCommandBits) == 0 && (!pedal || (mask & kWheelDirections) != 0)) continue;
    platform::DebugPrintf("Game database: the player's joystick mask 0x%X of action %d is none the wheel gives; "
                          "0x%X is used\n",
                          mask, action, kJoyBindings[action]);
    p.joyBindings[action] = kJoyBindings[action];
  }
}

void GameDb::BuildTeamRoster() {
  for (int t = 0; t < kTeams; ++t) {
    CopyText(roster[t].teamName, kTeamNames[t]);
    for (int d = 0; d < kDriversPerTeam; ++d) CopyText(roster[t].drivers[d], kDriverNames[t][d]);
  }
}

void GameDb::BuildCarRecord(int car) {
  if (car < 0 || car >= kCarRecords) return;
  CarRecord& record = cars[car];
  CarData& data = record.carData;
  CarHandling& handling = record.handling;
  Zero(data);
  Zero(handling);
  ResetRigidBodyShape(record.shape);

  ReadGameFile(kGameFileCarData, &data, kCarDataBytes, car);
  // The centre of mass, the torque curve, the brake factor and the fall-off
  // of the steering lock with speed go straight into the car's physics:
  // each is held to the range the physics takes, and a value of the file
  // outside it, or not finite, reads as 0.
  bool unfit = false;
  auto hold = [&data, &unfit](int word, float low, float high) {
    const float v = data.Float(word);
    if (v >= low && v <= high) return;
    data.words[word] = 0;
    unfit = true;
  };
  for (int i = 0; i < 3; ++i) hold(CarData::kCentreOfMass + i, -kMostCarDataReach, kMostCarDataReach);
  for (int i = 0; i < kCarTorqueValues; ++i) hold(CarData::kTorqueCurve + i, -kMostCarDataTorque, kMostCarDataTorque);
  hold(CarData::kWordB, -kMostCarDataBrake, kMostCarDataBrake);
  hold(CarData::kWordA, 0.0f, kMostCarDataLockFallOff);
  if (unfit)
    platform::DebugPrintf("Car %d data has numbers that are not finite or lie beyond what the car's physics takes; "
                          "they read as 0\n",
                          car);
  for (int i = 0; i < kCarTorqueValues; ++i) handling.torqueCurve[i] = data.Float(CarData::kTorqueCurve + i) * 5.0f;
  uint32_t gears = data.Word(CarData::kGearCount);
  if (gears > kMaxGearCount) {
    platform::DebugPrintf("Car %d data gives %u gears; %u are used\n", car, gears, kMaxGearCount);
    gears = kMaxGearCount;
  }
  // The gear values, the steering lock and the steering rate go into the
  // car's physics too: one that is not finite (a ratio of 0 or of no
  // number), or that comes of a ratio, an angle or a steering time beyond
  // what the physics takes, reads as 0.
  bool unfitDerived = false;
  auto derived = [&unfitDerived](float value) {
    if (std::isfinite(value)) return value;
    unfitDerived = true;
    return 0.0f;
  };
  // A ratio or time held to kLeast..kMost in size (sign kept); 0 beyond.
  auto sized = [&unfitDerived](float value, float least, float most) {
    if (value == 0.0f || (std::fabs(value) >= least && std::fabs(value) <= most)) return value;
    unfitDerived = true;
    return 0.0f;
  };
  handling.gearValue0 = 0;
  float ratios[kCarGearValues];
  for (uint32_t g = 0; g <= gears; ++g)
    ratios[g] = sized(data.Float(7 + static_cast<int>(g)), kLeastCarDataRatio, kMostCarDataRatio);
  SetCarGears(&handling, sized(data.Float(CarData::kDriveRatio), kLeastCarDataRatio, kMostCarDataRatio), ratios,
              gears);
  for (uint32_t g = 0; g <= handling.gearCount; ++g) handling.gearValues[g] = derived(handling.gearValues[g]);
  handling.angle = derived(sized(data.Float(CarData::kAngleDegrees), 0.0f, kMostCarDataAngle) * kDegreesToRadians);
  handling.reciprocal =
      derived(1.0f / sized(data.Float(CarData::kReciprocalOf), kLeastCarDataSteeringTime, kMostCarDataSteeringTime));
  if (unfitDerived)
    platform::DebugPrintf("Car %d data gives gear values or a steering angle or rate that are not finite; "
                          "they read as 0\n",
                          car);
  handling.carDataWordA = data.Word(CarData::kWordA);
  handling.carDataWordB = data.Word(CarData::kWordB);

  ReadCarParameters(&record.shape, &handling, CarFilePath(car, "qzcar.txt").c_str());
  ReadGameFile(kGameFileCollisionHull, &record.shape, static_cast<int32_t>(kRigidBodyShapeBytes), car);
}

GameDb::~GameDb() {
  for (auto& c : cars) ResetRigidBodyShape(c.shape);
}

void GameDb::BuildAllCarRecords() {
  for (int car = 0; car < kCarRecords; ++car) BuildCarRecord(car);
}

// Attract copies.

bool GameDb::AttractCopyImage(std::vector<uint8_t>* image, std::string* name) {
  *name = AttractCopyPath(*this);
  if (name->empty()) {
    platform::DebugPrintf("No attract copy for track %d\n", gRaceSelection.GetTrackNumber());
    return false;
  }
  // The copy says it is one; the live database stays the one saved at exit.
  image->assign(kObjectImageBytes, 0);
  WriteObjectImage(*this, image->data());
  (*image)[kImageAttractFlagOffset] = 1;
  return true;
}

bool GameDb::SaveAttractCopy() {
  std::vector<uint8_t> image;
  std::string path;
  if (!AttractCopyImage(&image, &path)) return false;
  if (!WriteGameDataFile(path.c_str(), image.data(), image.size())) {
    platform::DebugPrintf("Attract copy not saved to %s\n", path.c_str());
    return false;
  }
  return true;
}

GameDb::AttractCopy GameDb::LoadAttractCopy() {
  std::string path = AttractCopyPath(*this);
  if (path.empty()) return AttractCopy::kMissing;
  std::vector<uint8_t> image;
  if (!ReadGameDataFile(path.c_str(), &image, kObjectImageBytes + 1)) return AttractCopy::kMissing;
  std::string problem;
  if (image.size() != kObjectImageBytes) {
    problem = "it is " + std::to_string(image.size()) + " bytes, not " + std::to_string(kObjectImageBytes);
  } else {
    // The copy's race values are checked before it replaces anything.
    auto copy = std::make_unique<GameDb>();
    ReadObjectImage(*copy, image.data());
    problem = copy->RaceValuesProblem(static_cast<uint32_t>(gRaceSelection.GetTrackNumber()));
  }
  if (!problem.empty()) {
    platform::DebugPrintf("Attract copy %s refused: %s\n", path.c_str(), problem.c_str());
    return AttractCopy::kRefused;
  }
  if (!attractCopyLoaded) {
    liveImage_.resize(kObjectImageBytes);
    WriteObjectImage(*this, liveImage_.data());
  }
  // The machine keeps its own settings from 108 on, except the car level of
  // detail, which the race was recorded with.
  uint8_t kept[kSettingsBytes];
  {
    Writer w(kept, sizeof kept);
    Layout(w, settings);
  }
  for (auto& c : cars) ResetRigidBodyShape(c.shape);
  ReadObjectImage(*this, image.data());
  uint8_t loaded[kSettingsBytes];
  {
    Writer w(loaded, sizeof loaded);
    Layout(w, settings);
  }
  constexpr size_t kKeptFrom = 108, kCarLodAt = 152;
  std::memcpy(loaded + kKeptFrom, kept + kKeptFrom, kCarLodAt - kKeptFrom);
  std::memcpy(loaded + kCarLodAt + 4, kept + kCarLodAt + 4, kSettingsBytes - kCarLodAt - 4);
  {
    Reader r(loaded, sizeof loaded);
    Layout(r, settings);
  }
  attractCopyLoaded = 1;
  attractCopyArea_.assign(image.begin(), image.begin() + kSharedAreaBytes);
  BuildTeamRoster();
  RepointEntrantNames();
  RebuildStandingOrder();
  BuildAllCarRecords();
  return AttractCopy::kLoaded;
}

std::string GameDb::RaceValuesProblem(uint32_t track) const {
  char text[96];
  auto say = [&text](const char* format, auto... values) {
    std::snprintf(text, sizeof text, format, values...);
    return std::string(text);
  };
  if (raceSetup.currentTrack != track)
    return say("it names track %u where the race is on track %u", raceSetup.currentTrack, track);
  for (const GridPair& pair : raceSetup.grid)
    if (pair.requested < -1 || pair.requested >= kEntrants) return say("grid place %d", pair.requested);
  for (const PlayerSlot& p : players)
    if (p.active)
      if (std::string problem = PlayerRecordProblem(p, "player"); !problem.empty()) return problem;
  if (std::string problem = PlayerRecordProblem(localProfile, "local player"); !problem.empty()) return problem;
  for (const Entrant& e : entrants) {
    const uint32_t drivers = e.human ? kPlayerSlots : kDriversPerTeam;
    if (e.team >= kTeams || e.driver >= drivers || e.car >= static_cast<uint32_t>(kCarRecords))
      return say("entrant of team %u, driver %u, car %u", e.team, e.driver, e.car);
  }
  if (field.aiClass > 3) return say("computer cars of class %u", field.aiClass);
  if (settings.unlockedClasses > 3) return say("unlocked car class %u", settings.unlockedClasses);
  if (settings.detail.carLod > 2) return say("car level of detail %u", settings.detail.carLod);
  for (const CarRecord& c : cars)
    if (c.behaviourClass >= kCarBehaviourClasses) return say("car behaviour class %u", c.behaviourClass);
  return "";
}

std::string GameDb::PlayerRecordProblem(const PlayerSlot& p, const char* whose) {
  char text[128];
  auto say = [&text, whose](const char* format, auto... values) {
    std::snprintf(text, sizeof text, format, whose, values...);
    return std::string(text);
  };
  // A paint is a colour: each part within 0..1, which no NaN is. The
  // second colour is read by nothing.
  const DbColour& c = p.paint;
  bool colour = true;
  for (float v : {c.r, c.g, c.b, c.a}) colour = colour && v >= 0.0f && v <= 1.0f;
  if (p.carIndex >= static_cast<uint32_t>(kCarRecords)) return say("%s car %u", p.carIndex);
  if (p.colourIndex >= static_cast<uint32_t>(kPaintColourCount)) return say("%s colour %u", p.colourIndex);
  if (!colour) return say("%s paint %g %g %g %g", double(c.r), double(c.g), double(c.b), double(c.a));
  if (p.gunType > 1) return say("%s gun type %u", unsigned{p.gunType});
  if (p.transmission > 1) return say("%s transmission %u", unsigned{p.transmission});
  if (p.racePoints > kMostRacePoints) return say("%s race points %u", p.racePoints);
  return "";
}

void GameDb::ApplyLiveImage(const std::vector<uint8_t>& image) {
  for (auto& c : cars) ResetRigidBodyShape(c.shape);
  ReadObjectImage(*this, image.data());
  attractCopyLoaded = 0;
  BuildTeamRoster();
  RepointEntrantNames();
  RebuildStandingOrder();
  BuildAllCarRecords();
}

bool GameDb::IsLoadedAttractCopyArea(const uint8_t* area) const {
  return attractCopyLoaded && attractCopyArea_.size() == kSharedAreaBytes &&
         std::memcmp(area, attractCopyArea_.data(), attractCopyArea_.size()) == 0;
}

bool GameDb::RestoreLiveDatabase() {
  if (!attractCopyLoaded || liveImage_.size() != kObjectImageBytes) return false;
  std::vector<uint8_t> image;
  image.swap(liveImage_);
  ApplyLiveImage(image);
  return true;
}

// Network copies.

void GameDb::CaptureSession() {
  liveSnapshot.aiCarCount = static_cast<uint32_t>(gRaceSelection.aiCarCount);
  liveSnapshot.circuit = static_cast<uint32_t>(gRaceSelection.circuit);
  liveSnapshot.length = static_cast<uint32_t>(gRaceSelection.length);
  for (int i = 0; i < 4; ++i) liveSnapshot.raceWords[i] = gRaceSelection.raceWords[i];
  for (int i = 0; i < kGridEntrants; ++i) liveSnapshot.grid[i] = gRaceSelection.grid.order[i];
  liveSnapshot.grid[kGridEntrants] = gRaceSelection.grid.seed;
  if (raceSetup.currentTrack < kTrackRecords) currentTrackCopy = tracks[raceSetup.currentTrack];
}

namespace {

// Where the race snapshot and the race set-up lie in the shared area.
constexpr size_t kAreaSnapshotOffset =
    kSettingsBytes + kRacerRecords * kRacerBytes + kPlayerSlots * kPlayerSlotBytes;
// Computer cars a host may ask for: the grid's 20 places less at least the
// host and one client.
constexpr uint32_t kMaxPeerAiCars = kEntrants - 2;

// The values of a snapshot from another machine that index tables here,
// and its race words: linked machines of one build have the same fixed
// ones, and the third scales the nitro's push, so a host's other words
// would push this cabinet's cars by another force.
bool ValidPeerSnapshot(const RaceSnapshot& s, const char* what) {
  bool ok = s.circuit < 4 && s.length < 3 && s.aiCarCount <= kMaxPeerAiCars;
  for (int i = 0; ok && i < kGridEntrants; ++i) ok = s.grid[i] >= -1 && s.grid[i] < kEntrants;
  if (!ok) {
    platform::DebugPrintf("%s refused: circuit %u, length %u, %u computer cars\n", what,
                          s.circuit, s.length, s.aiCarCount);
    return false;
  }
  for (int i = 0; i < 4; ++i) {
    if (s.raceWords[i] != gRaceSelection.raceWords[i]) {
      platform::DebugPrintf("%s refused: race word %d is %d, this cabinet's is %d\n", what, i, s.raceWords[i],
                            gRaceSelection.raceWords[i]);
      return false;
    }
  }
  return true;
}

}  // namespace

bool GameDb::ApplyHostSession(const uint8_t* area, size_t size) {
  if (!area || size < kSharedAreaBytes) {
    platform::DebugPrintf("Host session area of %zu bytes refused\n", size);
    return false;
  }
  // The race values that index tables are checked before anything is taken:
  // the snapshot's, then the area's against the snapshot's track.
  RaceSnapshot snapshot;
  Reader snapshotReader(area + kAreaSnapshotOffset, kSnapshotBytes);
  Layout(snapshotReader, snapshot);
  if (!ValidPeerSnapshot(snapshot, "Host session area")) return false;
  {
    auto received = std::make_unique<GameDb>();
    ReadSharedArea(*received, area);
    received->settings = settings;  // the machine keeps its own
    const std::string problem = received->RaceValuesProblem(snapshot.circuit + 4 * snapshot.length);
    if (!problem.empty()) {
      platform::DebugPrintf("Host session area refused: %s\n", problem.c_str());
      return false;
    }
  }
  DbSettings own = settings;
  ReadSharedArea(*this, area);
  settings = own;
  gRaceSelection.aiCarCount = static_cast<int32_t>(liveSnapshot.aiCarCount);
  gRaceSelection.circuit = static_cast<int32_t>(liveSnapshot.circuit);
  gRaceSelection.length = static_cast<int32_t>(liveSnapshot.length);
  for (int i = 0; i < 4; ++i) gRaceSelection.raceWords[i] = liveSnapshot.raceWords[i];
  for (int i = 0; i < kGridEntrants; ++i) gRaceSelection.grid.order[i] = liveSnapshot.grid[i];
  gRaceSelection.grid.seed = liveSnapshot.grid[kGridEntrants];
  tracks[raceSetup.currentTrack] = currentTrackCopy;
  RepointEntrantNames();
  RebuildStandingOrder();
  return true;
}

uint32_t GameDb::CopyCarSection(uint8_t* out) const {
  if (!out) return 0;
  for (int i = 0; i < kCarRecords; ++i) {
    uint8_t* record = out + i * kCarRecordBytes;
    Writer w(record, kCarRecordBytes);
    Layout(w, cars[i]);
    constexpr size_t kShapeAt = 976;
    std::memset(record + kShapeAt + kRigidBodyShapePointerPartOffset, 0, kRigidBodyShapePointerPartBytes);
  }
  return 0;
}

void GameDb::BuildRaceSnapshot(uint8_t* out) {
  liveSnapshot.aiCarCount = static_cast<uint32_t>(gRaceSelection.aiCarCount);
  liveSnapshot.circuit = static_cast<uint32_t>(gRaceSelection.circuit);
  liveSnapshot.length = static_cast<uint32_t>(gRaceSelection.length);
  liveSnapshot.raceOptionWord = settings.raceOptionWord;
  liveSnapshot.catchUp = settings.catchUp;
  liveSnapshot.pickups = settings.pickups;
  // The race words as this cabinet races them: the copy a loaded database
  // holds may be another's, and every cabinet checks them in a join answer.
  for (int i = 0; i < 4; ++i) liveSnapshot.raceWords[i] = gRaceSelection.raceWords[i];
  if (out) {
    Writer w(out, kSnapshotBytes);
    Layout(w, liveSnapshot);
  }
  savedSnapshot = liveSnapshot;
}

bool GameDb::ApplyRaceSnapshot(const uint8_t* in) {
  RaceSnapshot snapshot;
  Reader r(in, kSnapshotBytes);
  Layout(r, snapshot);
  if (!ValidPeerSnapshot(snapshot, "Race snapshot")) return false;
  liveSnapshot = snapshot;
  gRaceSelection.aiCarCount = static_cast<int32_t>(liveSnapshot.aiCarCount);
  gRaceSelection.circuit = static_cast<int32_t>(liveSnapshot.circuit);
  gRaceSelection.length = static_cast<int32_t>(liveSnapshot.length);
  settings.raceOptionWord = liveSnapshot.raceOptionWord;
  settings.catchUp = liveSnapshot.catchUp;
  settings.pickups = liveSnapshot.pickups;
  return true;
}

float GameDb::GetTrackLapRecord(uint32_t track) const {
  if (track >= kTrackRecords) {
    platform::DebugPrintf("Lap record of track %u asked: there is no such track\n", track);
    return 0.0f;
  }
  return tracks[track].lapRecord.time;
}

void GameDb::WritePlayerRecord(const PlayerSlot& in, uint8_t* out) {
  Writer w(out, kPlayerSlotBytes);
  PlayerSlot copy = in;
  Layout(w, copy);
}

void GameDb::ReadPlayerRecord(const uint8_t* in, PlayerSlot* out) {
  Reader r(in, kPlayerSlotBytes);
  Layout(r, *out);
  out->name[sizeof out->name - 1] = 0;
}

// Start-up and exit.

bool OpenGameDb() {
  gGameDb.Load(kGameDbPath);
  gGameDb.BuildAllCarRecords();
  gGameDb.ResetDisplaySettings();
  if (!gGameDb.LoadRefused()) return true;
  platform::DebugPrintf("Game database %s could not be read: the game cannot start\n", kGameDbPath);
  return false;
}

bool CloseGameDb() {
  // The defaults never go over a file that is there but was not read.
  if (gGameDb.LoadRefused()) {
    platform::DebugPrintf("Game database not saved to %s: it could not be read at the start\n", kGameDbPath);
    return false;
  }
  return gGameDb.Save(kGameDbPath);
}

bool WriteDefaultGameDb(const char* path) {
  auto db = std::make_unique<GameDb>();
  LoadDefaults(*db);
  db->BuildAllCarRecords();
  db->ResetDisplaySettings();
  return db->Save(path);
}
