// The accessors of the game database and the algorithms over its race
// field, grid and record tables.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "math/cut_to_int.h"
#include "platform/debug_output.h"

namespace {

// Answers queries on settings, player slots, cars and tracks out of one database object, and
// maintains the record tables, the starting grid and the race field held there. Set-up clears the
// grid to -1 pairs before entrants are placed on it. Building the field fills the entrant records
// from the roster and the active players, then points their names at that data. The standings are
// arrays of pointers into those same records, so sorting moves pointers and writes the new places
// back into the records. Some answers also depend on the global race selection.
constexpr DbColour kWhite = {1, 1, 1, 1};

// Separate from gameMode, which the grid and race field code test instead. While it holds, some
// getters return fixed values and the stored settings stay unchanged.
bool NetworkGame() { return gRaceSelection.networkGame != 0; }

// The array reference lets the compiler supply the field size, so a plain pointer does not compile
// here. Longer text is cut to N - 1 characters plus the terminator, and null becomes an empty
// string.
template <size_t N>
void CopyText(char (&field)[N], const char* text) {
  std::snprintf(field, N, "%s", text ? text : "");
}

void CopyColour(float out[4], const float in[4]) { std::memcpy(out, in, 4 * sizeof(float)); }

void CopyColour(float out[4], const DbColour& c) {
  out[0] = c.r;
  out[1] = c.g;
  out[2] = c.b;
  out[3] = c.a;
}

// A count read from a file, limited to what its record holds.
uint32_t Limited(uint32_t count, int capacity) { return std::min<uint32_t>(count, static_cast<uint32_t>(capacity)); }


// Record tables by length code 5, 4, 3; any other code is table 0.
int TableOf(uint32_t lengthCode) {
  switch (lengthCode) {
    case 4: return 1;
    case 3: return 2;
    default: return 0;
  }
}

// Class of a car for the computer drivers: 0..2 by car div 4, 3 for the
// secret car; other numbers leave the class as it was.
void ClassOfCar(uint32_t car, uint32_t* carClass) {
  if (car <= 11)
    *carClass = car / 4;
  else if (car == 12)
    *carClass = 3;
}

// Entrant records keep pointers to this array, so it needs static lifetime.
const char kNoName[] = "";

}  // namespace

// Settings.

uint32_t GameDb::GetAiSpeedLevel() const { return NetworkGame() ? 1 : settings.aiSpeedLevel; }
bool GameDb::IsStrongAi() const { return NetworkGame() || settings.strongAi != 0; }
uint32_t GameDb::GetCarLod() const { return NetworkGame() ? 1 : settings.detail.carLod; }

void GameDb::GetScreenMode(uint32_t* width, uint32_t* height, uint32_t* depth) const {
  *width = settings.screenWidth;
  *height = settings.screenHeight;
  *depth = settings.colourDepth;
}

void GameDb::SetScreenMode(uint32_t width, uint32_t height, uint32_t depth) {
  settings.screenWidth = width;
  settings.screenHeight = height;
  settings.colourDepth = depth;
}

// Levels 0 to 4 load a preset and 5 loads the custom block. A preset also overwrites soundChannels
// and strongAi, which lie outside the detail block, so values set separately for them are lost.
void GameDb::SetDetailLevel(uint32_t level) {
  struct Preset {
    // Read by position in the assignments below, so both orders must change together. In level 1,
    // {0, 1, 0, 1, 1, 0, 0} turns on smokeAndDebris, dither and bilinear.
    uint8_t flags[7];
    uint32_t hud, viewDistance;
    uint8_t sky, videoWalls;
    uint32_t carLod, soundChannels;
    uint8_t strongAi;
  };
  static const Preset kPresets[5] = {
      {{0, 0, 0, 0, 0, 0, 0}, 1, 250, 1, 0, 2, 4, 1},
      {{0, 1, 0, 1, 1, 0, 0}, 1, 450, 0, 0, 2, 5, 1},
      {{1, 1, 1, 1, 1, 1, 1}, 2, 500, 0, 0, 1, 6, 0},
      {{1, 1, 1, 1, 1, 1, 1}, 2, 650, 1, 1, 1, 7, 0},
      {{1, 1, 1, 1, 1, 1, 1}, 2, 1000, 1, 1, 0, 8, 0},
  };
  settings.detailLevel = level;
  DetailBlock& d = settings.detail;
  if (level == 5) {
    // Copies the detail block only: soundChannels and strongAi keep their values.
    d = settings.customDetail;
    return;
  }
  if (level > 4) return;
  const Preset& p = kPresets[level];
  d.skidMarks = p.flags[0];
  d.smokeAndDebris = p.flags[1];
  d.particleEffects = p.flags[2];
  d.dither = p.flags[3];
  d.bilinear = p.flags[4];
  d.mipmapping = p.flags[5];
  d.reflections = p.flags[6];
  d.hudDetail = p.hud;
  d.viewDistance = p.viewDistance;
  d.drawSky = p.sky;
  d.drawVideoWalls = p.videoWalls;
  d.carLod = p.carLod;
  settings.soundChannels = p.soundChannels;
  settings.strongAi = p.strongAi;
}

// Player slots and the local profile.

void GameDb::SetPlayerName(int player, const char* text) { CopyText(players[player].name, text); }
void GameDb::SetLocalPlayerName(const char* text) { CopyText(localProfile.name, text); }

void GameDb::ClearPlayerNumbers() {
  for (auto& p : players) {
    p.controlCode = 0;
    p.playerNumber = 0;
  }
}

void GameDb::GetLocalCarColour(float out[4]) const { CopyColour(out, localProfile.paint); }

void GameDb::SetLocalCarColour(float r, float g, float b, float a) { localProfile.paint = {r, g, b, a}; }

void GameDb::GetPlayerCarColour(float out[4], int player) const { CopyColour(out, players[player].paint); }

// Every bit of the mask must be set: with flags 5, mask 4 passes and mask 2 fails. A zero mask
// passes outside network games.
bool GameDb::TestProfileFlags(uint32_t mask) const {
  if (NetworkGame()) return false;
  return (localProfile.flags & mask) == mask;
}

int GameDb::CountActivePlayers() const {
  int n = 0;
  for (const auto& p : players) n += p.active != 0;
  return n;
}

void GameDb::SetAllPlayersReady(bool ready) {
  for (auto& p : players) p.ready = ready;
}

// Inactive slots are ignored, so the result is true when no player is active.
bool GameDb::AreActivePlayersReady() const {
  for (const auto& p : players)
    if (p.active && !p.ready) return false;
  return true;
}

// Returns kPlayerSlots, not -1, when nothing matches, so check the result before using it as an
// index. Slots cleared by ResetPlayerSlot hold -1, and a search for -1 can find one of them.
int GameDb::FindPlayerByNetId(int32_t id) const {
  for (int i = 0; i < kPlayerSlots; ++i)
    if (players[i].netId == id) return i;
  return kPlayerSlots;
}

// Name, car, paint and control bindings are left as they were.
void GameDb::ResetPlayerSlot(int player) {
  PlayerSlot& p = players[player];
  p.active = 0;
  p.ready = 0;
  p.colourIndex = 0;
  p.netId = -1;
  p.netState = 0;
}

void GameDb::ResetAllPlayerSlots() {
  for (int i = 0; i < kPlayerSlots; ++i) ResetPlayerSlot(i);
}

void GameDb::ActivateLocalPlayer() {
  localProfile.active = 1;
  localProfile.netState = 2;
}

namespace {

// The parts of a player record that belong to the machine, not the player.
struct MachineBindings {
  uint32_t keys[kControlActions];
  uint32_t buttons[kControlActions];
  uint32_t controlCode;
  uint32_t protocol;

  // Copies the values instead of keeping a reference, because the callers overwrite the source
  // record before they call PutInto.
  explicit MachineBindings(const PlayerSlot& p) : controlCode(p.controlCode), protocol(p.protocol) {
    std::memcpy(keys, p.keyBindings, sizeof keys);
    std::memcpy(buttons, p.joyBindings, sizeof buttons);
  }
  void PutInto(PlayerSlot& p) const {
    std::memcpy(p.keyBindings, keys, sizeof keys);
    std::memcpy(p.joyBindings, buttons, sizeof buttons);
    p.controlCode = controlCode;
    p.protocol = protocol;
  }
};

}  // namespace

// The whole record is replaced, then the local bindings, control code and protocol go back on top.
// They must be saved before the assignment, which would otherwise destroy them.
void GameDb::TakePlayerProfile(int player) {
  MachineBindings kept(localProfile);
  localProfile = players[player];
  kept.PutInto(localProfile);
}

// The opposite direction to TakePlayerProfile: here the slot's own bindings survive and everything
// else comes from the given record.
void GameDb::StorePlayerProfile(int player, const PlayerSlot& in) {
  MachineBindings kept(players[player]);
  players[player] = in;
  kept.PutInto(players[player]);
}

// Gives the player the lowest palette index that no other counted slot uses. With 0 and 2 taken,
// the player gets 1.
void GameDb::AssignPlayerColour(int player) {
  bool taken[kPaintColourCount] = {};
  for (int s = 0; s < kPlayerSlots; ++s) {
    const PlayerSlot& other = players[s];
    // The player's own present colour must not block the choice, so its slot is skipped and it may
    // get the same colour again.
    if (s == player || !other.active || other.netState == 1) continue;
    if (other.colourIndex < kPaintColourCount) taken[other.colourIndex] = true;
  }
  PlayerSlot& p = players[player];
  p.secondColour = kWhite;
  for (int i = 0; i < kPaintColourCount; ++i) {
    if (!taken[i]) {
      p.colourIndex = static_cast<uint32_t>(i);
      p.paint = kPaintColours[i];
      return;
    }
  }
  // With every palette colour taken, colour 0 is shared.
  p.colourIndex = 0;
  p.paint = kPaintColours[0];
}

// Cars.

CarRecord* GameDb::GetCarRecord(uint32_t car) { return car < kCarRecords ? &cars[car] : nullptr; }

uint32_t GameDb::GetCarBodyModel(uint32_t car) const { return car < kCarRecords ? cars[car].bodyModel : 0; }

uint32_t GameDb::GetCarWheelModel(uint32_t car, int wheel) const {
  return car < kCarRecords ? cars[car].wheelModels[wheel] : 0;
}

// Tracks.

TrackRecord* GameDb::GetTrackRecord(uint32_t track) { return track < kTrackRecords ? &tracks[track] : nullptr; }

void GameDb::GetTrackStartFinish(uint32_t track, float out[3]) const {
  std::memcpy(out, tracks[track].info.startFinish, 3 * sizeof(float));
}

void GameDb::GetTrackSkyColour(float out[4], uint32_t track) const {
  const TrackInfo& t = tracks[track].info;
  CopyColour(out, IsDrawSkyOn() ? t.sky2Colour : t.skyColour);
}

// With the sky switched off this returns the same skyColour as GetTrackSkyColour, so fog and
// background match.
void GameDb::GetTrackFogColour(float out[4], uint32_t track) const {
  const TrackInfo& t = tracks[track].info;
  CopyColour(out, IsDrawSkyOn() ? t.fogColour : t.skyColour);
}

uint32_t GameDb::GetTrackPickupCount(uint32_t track) const {
  return Limited(tracks[track].info.pickupCount, kTrackPickups);
}

// The index n is not checked here; keep it below GetTrackPickupCount. Pass null for value if it is
// not needed.
uint32_t GameDb::GetTrackPickup(uint32_t track, int n, float out[3], int32_t* value) const {
  const TrackPickup& p = tracks[track].info.pickups[n];
  std::memcpy(out, p.position, 3 * sizeof(float));
  if (value) *value = CutToInt(p.value);
  return p.type;
}

uint32_t GameDb::GetTrackLightCount(uint32_t track) const {
  return Limited(tracks[track].info.lightCount, kTrackLights);
}

uint32_t GameDb::GetTrackLight(uint32_t track, int n, float direction[3], float colour[4], float* range) const {
  const TrackLight& l = tracks[track].info.lights[n];
  std::memcpy(direction, l.direction, 3 * sizeof(float));
  CopyColour(colour, l.colour);
  *range = l.range;
  return l.type;
}

// The first light of type 1 wins. Without one, all four components are zero, alpha included.
void GameDb::GetTrackAmbientLight(float out[4], uint32_t track) const {
  const TrackInfo& t = tracks[track].info;
  uint32_t count = GetTrackLightCount(track);
  for (uint32_t i = 0; i < count; ++i) {
    if (t.lights[i].type == 1) {
      CopyColour(out, t.lights[i].colour);
      return;
    }
  }
  std::memset(out, 0, 4 * sizeof(float));
}

uint32_t GameDb::GetTrackLocalFogCount(uint32_t track) const {
  return Limited(tracks[track].info.localFogCount, kTrackLocalFogs);
}

void GameDb::GetTrackLocalFog(uint32_t track, int n, float out[11]) const {
  std::memcpy(out, tracks[track].info.localFogs[n].values, 11 * sizeof(float));
}

uint32_t GameDb::GetTrackCameraCount(uint32_t track) const {
  return Limited(tracks[track].info.cameraCount, kTrackCameras);
}

void GameDb::GetTrackCamera(uint32_t track, int n, float position[3], int32_t* kind, float* zoom, float vector[3],
                            float* last) const {
  // Layout of the nine floats: 0 to 2 position, 3 kind, 4 zoom, 5 to 7 vector, 8 last.
  const float* v = tracks[track].info.cameras[n].values;
  std::memcpy(position, v, 3 * sizeof(float));
  *kind = CutToInt(v[3]);
  *zoom = v[4];
  std::memcpy(vector, v + 5, 3 * sizeof(float));
  *last = v[8];
}

void GameDb::InsertRecordTime(uint32_t track, uint32_t lengthCode, const RecordCar& car, float time) {
  TrackRecord& t = tracks[track];
  int table = TableOf(lengthCode);
  RecordEntry* entries = t.tables[table];
  // The table is kept fastest first, so the last entry is the time to beat. Equalling it is not
  // enough, and the negated test also turns away a NaN.
  if (!(time < entries[kRecordTableEntries - 1].time)) return;
  // Must be taken before the table changes. A time equal to the old best does not count, so the
  // best block stays with the earlier holder.
  bool best = time < entries[0].time;

  // One spare place holds the new entry at the end. Each pass can move it forward by one, so ten
  // passes are enough to bring it from index 10 to index 0.
  RecordEntry list[kRecordTableEntries + 1];
  std::copy(entries, entries + kRecordTableEntries, list);
  RecordEntry& added = list[kRecordTableEntries];
  CopyText(added.name, car.driverName);
  added.car = car.carIndex;
  const CarRecord* record = GetCarRecord(car.carIndex);
  added.recordByte = record ? record->recordByte : 0;
  added.time = time;
  // Ten passes of neighbour swaps on a strictly greater time: the new entry
  // goes behind entries of an equal time.
  for (int pass = 0; pass < kRecordTableEntries; ++pass)
    for (int j = 0; j < kRecordTableEntries; ++j)
      if (list[j].time > list[j + 1].time) std::swap(list[j], list[j + 1]);
  // The eleventh entry, now the slowest, is dropped.
  std::copy(list, list + kRecordTableEntries, entries);

  if (best) std::copy(car.bestLap, car.bestLap + kBestBlockValues, t.bestBlocks[table]);
}

// Rank counts from 0, the fastest.
float GameDb::GetRecordTime(uint32_t track, uint32_t lengthCode, int rank) const {
  return tracks[track].tables[TableOf(lengthCode)][rank].time;
}

// Race set-up and grid.

void GameDb::SetupRace(const char* name, uint32_t track, uint32_t lengthCode) {
  // Clears everything first, so name must not point into raceSetup itself.
  std::memset(static_cast<void*>(&raceSetup), 0, sizeof raceSetup);
  CopyText(raceSetup.name, name);
  raceSetup.currentTrack = track;
  raceSetup.lengthCode = lengthCode;
  // Zero is a valid entrant number: a grid left at zero would show entrant 0 on every place.
  for (auto& pair : raceSetup.grid) pair = {-1, -1};
}

const char* GameDb::GetCurrentTrackName() const {
  uint32_t track = raceSetup.currentTrack;
  return track < kTrackRecords ? tracks[track].displayName : kNoName;
}

void GameDb::GetGridPosition(int slot, float out[3]) const {
  uint32_t track = raceSetup.currentTrack;
  if (track >= kTrackRecords) {
    std::memset(out, 0, 3 * sizeof(float));
    return;
  }
  std::memcpy(out, tracks[track].info.grid[slot], 3 * sizeof(float));
}

void GameDb::PlaceOnGrid(int index, int32_t entrant) {
  // Removes the entrant's earlier place first, so that moving it does not leave it on the grid
  // twice.
  for (auto& pair : raceSetup.grid)
    if (pair.entrant == entrant) pair = {-1, -1};
  if (gRaceSelection.gameMode == kGameModeNetwork) {
    if (index >= 0 && index < kEntrants) raceSetup.grid[index] = {entrant, index};
    return;
  }
  // Spread the n cars over the 20 places.
  int n = CountRaceCars();
  // Walks to the place of car number index, with acc gathering the spare places. For n = 10 each
  // step adds 5, so every second step jumps by 3 and the cars stand on 0, 1, 4, 5, 8, 9 and so on.
  // With a full field of 20 nothing is added and place equals index.
  int place = 0;
  int acc = 0;
  for (int k = 0; k < n && place < kEntrants; ++k) {
    if (k == index) {
      raceSetup.grid[place] = {entrant, index};
      return;
    }
    acc += (kEntrants - n) / 2;
    if (acc >= n) {
      acc -= n;
      place += 3;
    } else {
      place += 1;
    }
  }
  raceSetup.grid[0] = {entrant, index};
}

// Gives the actual grid place, which after spreading can differ from the index asked for;
// GetGridSlotOf returns that index. Both give -1 for an entrant not on the grid.
int GameDb::FindGridIndex(int32_t entrant) const {
  for (int i = 0; i < kEntrants; ++i)
    if (raceSetup.grid[i].entrant == entrant) return i;
  return -1;
}

int GameDb::GetGridSlotOf(int32_t entrant) const {
  for (const auto& pair : raceSetup.grid)
    if (pair.entrant == entrant) return pair.requested;
  return -1;
}

// The race field.

void GameDb::ResetEntrants() {
  BuildEntrants();
  for (int t = 0; t < kTeams; ++t) {
    teams[t].name = roster[t].teamName;
    teams[t].team = static_cast<uint32_t>(t);
  }
}

// Fills all seats with computer drivers first, then lets active players replace some of them.
// Points, positions and results are not touched.
void GameDb::BuildEntrants() {
  uint32_t k = 0;
  if (gRaceSelection.gameMode == kGameModeSingle) {
    // A single race takes the highest class among the local car and the active players' cars.
    ClassOfCar(localProfile.carIndex, &k);
    for (const auto& p : players) {
      if (!p.active) continue;
      uint32_t c = 0;
      ClassOfCar(p.carIndex, &c);
      k = std::max(k, c);
    }
    // The secret car's class 3 is lowered to 2, so in this mode the computer drivers do not get
    // car 12.
    k = std::min<uint32_t>(k, 2);
  } else {
    k = field.aiClass;
    if (k > 3) {
      platform::DebugPrintf("Race field class %u is not a car class: class 0 used\n", k);
      k = 0;
    }
  }
  for (int team = 0; team < kTeams; ++team) {
    for (int driver = 0; driver < kDriversPerTeam; ++driver) {
      Entrant& e = entrants[kDriversPerTeam * team + driver];
      e.human = 0;
      e.team = static_cast<uint32_t>(team);
      e.driver = static_cast<uint32_t>(driver);
      // Each class has four cars, one per team: team 1 in class 2 drives car 1 + 4 * 2 = 9.
      e.car = k == 3 ? 12 : static_cast<uint32_t>(team) + 4 * k;
    }
  }
  // Players take seats from the last one downwards. Car 6 belongs to team 6 % 4 = 2, so its first
  // player gets seat 4 of team 2 and the next player with that team gets seat 3.
  int nextFree[kTeams] = {4, 4, 4, 4};
  for (int s = 0; s < kPlayerSlots; ++s) {
    const PlayerSlot& p = players[s];
    if (!p.active) continue;
    int style = static_cast<int>(p.carIndex % 4);
    Entrant& e = entrants[kDriversPerTeam * style + nextFree[style]];
    e.human = 1;
    // For a human, driver is the player slot; for a computer driver it is the number within the
    // roster team. RepointEntrantNames relies on this, so human and driver must be set together.
    e.driver = static_cast<uint32_t>(s);
    e.team = static_cast<uint32_t>(style);
    e.car = p.carIndex;
    nextFree[style] = std::max(0, nextFree[style] - 1);
  }
  RepointEntrantNames();
}

// Names point at the player slot (a human) or the roster (a computer
// driver); numbers that name neither give an empty name.
void GameDb::RepointEntrantNames() {
  // A human's name points into the slot itself, so a later SetPlayerName shows without another
  // call. Changing human, driver or team does need one.
  for (auto& e : entrants) {
    if (e.human)
      e.name = e.driver < kPlayerSlots ? players[e.driver].name : kNoName;
    else
      e.name = e.team < kTeams && e.driver < kDriversPerTeam ? roster[e.team].drivers[e.driver] : kNoName;
  }
  for (int t = 0; t < kTeams; ++t) teams[t].name = roster[t].teamName;
}

// The standing order from the positions and ranks the records hold (record
// order where they are not a full set).
void GameDb::RebuildStandingOrder() {
  // Positions are used only if they are a full set of 1 to kEntrants without repeats. Otherwise
  // some places in the order would be filled twice and others not at all.
  bool byPosition = true;
  bool seen[kEntrants] = {};
  for (const auto& e : entrants) {
    if (e.position < 1 || e.position > kEntrants || seen[e.position - 1]) {
      byPosition = false;
      break;
    }
    seen[e.position - 1] = true;
  }
  for (int i = 0; i < kEntrants; ++i)
    entrantOrder[byPosition ? entrants[i].position - 1 : i] = &entrants[i];
  // Teams are judged apart from entrants: bad positions do not discard good ranks.
  bool byRank = true;
  bool ranked[kTeams] = {};
  for (const auto& t : teams) {
    if (t.rank < 1 || t.rank > kTeams || ranked[t.rank - 1]) {
      byRank = false;
      break;
    }
    ranked[t.rank - 1] = true;
  }
  for (int i = 0; i < kTeams; ++i) teamOrder[byRank ? teams[i].rank - 1 : i] = &teams[i];
}

// Rebuilds all names and order pointers without reading the old ones, so it also works when those
// are stale. The pointers must be set before SortStandings, which follows them.
void GameDb::RelinkEntrants() {
  RepointEntrantNames();
  for (int t = 0; t < kTeams; ++t) teams[t].team = static_cast<uint32_t>(t);
  for (int i = 0; i < kEntrants; ++i) entrantOrder[i] = &entrants[i];
  for (int i = 0; i < kTeams; ++i) teamOrder[i] = &teams[i];
  SortStandings(true);
  field.standingsValid = 1;
}

void GameDb::SortStandings(bool byPosition) {
  for (int i = 0; i < kEntrants; ++i)
    if (!entrantOrder[i]) {
      // Refills both order arrays, so one call is enough even if the team array has gaps too.
      RebuildStandingOrder();
      break;
    }
  for (int i = 0; i < kTeams; ++i)
    if (!teamOrder[i]) {
      RebuildStandingOrder();
      break;
    }
  // While the counters differ, stored positions or points decide. When they are equal, the results
  // of the race numbered raceCounterA decide, lowest first, and byPosition has no effect on the
  // entrants.
  bool counted = field.raceCounterA != field.raceCounterB;
  uint32_t race = field.raceCounterA;
  // True when a must stand behind b.
  auto behind = [&](const Entrant* a, const Entrant* b) {
    if (counted) return byPosition ? a->position > b->position : a->points < b->points;
    // No result is stored for such a race number, so the present order is kept.
    if (race >= kRaceResults) return false;
    return a->results[race].result > b->results[race].result;
  };
  // Only a strict difference swaps neighbours, so entrants that tie keep their previous order.
  for (int pass = 0; pass < kEntrants - 1; ++pass)
    for (int j = 0; j < kEntrants - 1; ++j)
      if (behind(entrantOrder[j], entrantOrder[j + 1])) std::swap(entrantOrder[j], entrantOrder[j + 1]);
  // Writing the places back makes them 1 to kEntrants without gaps, which RebuildStandingOrder
  // needs to restore this order later.
  for (int i = 0; i < kEntrants; ++i) entrantOrder[i]->position = static_cast<uint32_t>(i + 1);
  // Teams are ordered by points, highest first, whatever byPosition says.
  for (int pass = 0; pass < kTeams - 1; ++pass)
    for (int j = 0; j < kTeams - 1; ++j)
      if (teamOrder[j]->points < teamOrder[j + 1]->points) std::swap(teamOrder[j], teamOrder[j + 1]);
  for (int i = 0; i < kTeams; ++i) teamOrder[i]->rank = static_cast<uint32_t>(i + 1);
}
