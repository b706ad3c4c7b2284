#include "gamedata/gamedb_layout.h"

#include <cmath>

#include "platform/debug_output.h"

namespace gamedb_layout {
namespace {

template <class Io>
void Check(const Io& io, size_t expected, const char* what) {
  if (io.pos() != expected) platform::DebugPrintf("Game database %s layout is %zu bytes, not %zu\n", what, io.pos(), expected);
}

// Texts that came from outside the process end inside their fields.
template <size_t N>
void Terminate(char (&text)[N]) {
  text[N - 1] = 0;
}

void TerminatePlayer(PlayerSlot& p) { Terminate(p.name); }

// Goes through a record's fields in their stored order and makes every
// number finite: one that is not reads as 0, as the track file's reader
// reads it.
class FiniteFloats {
 public:
  template <class T>
  void U8(T&) {}
  template <class T>
  void U32(T&) {}
  template <class T>
  void I32(T&) {}
  void F32(float& v) {
    if (std::isfinite(v)) return;
    v = 0.0f;
    ++replaced;
  }
  void Chars(char*, size_t) {}
  void Pad(size_t) {}
  template <class T>
  void Pointer(T*&) {}
  size_t pos() const { return 0; }
  int replaced = 0;
};

void TerminateTrack(TrackRecord& t) {
  // A track's description places the grid, the pick-ups, the cameras and the
  // lights: a number that is not finite would put a car or a camera nowhere.
  FiniteFloats finite;
  Layout(finite, t.info);
  if (finite.replaced)
    platform::DebugPrintf("Game database: %d numbers of the description of track \"%.63s\" are not finite; they read as 0\n",
                          finite.replaced, t.displayName);
  Terminate(t.displayName);
  HoldTrackInfoInRange(&t.info, t.displayName);
  Terminate(t.lapRecord.name);
  for (auto& table : t.tables)
    for (auto& e : table) Terminate(e.name);
  for (auto& a : t.info.textureAnims) Terminate(a.name);
  for (auto& x : t.info.treatments) Terminate(x.name);
  for (auto& s : t.info.sprites) Terminate(s.name);
  for (auto& e : t.info.emitters) Terminate(e.name);
}

// The car's ratings held to what the race takes, with one line for a car
// that had any outside.
void HoldCarRatings(CarRecord& c) {
  uint32_t* const driving[5] = {&c.ratings[0], &c.ratings[1], &c.ratings[2], &c.ratings[3], &c.rating100};
  const uint32_t before[7] = {c.ratings[0], c.ratings[1], c.ratings[2], c.ratings[3], c.rating100, c.strength,
                              c.rating108};
  bool held = false;
  auto hold = [&held](uint32_t* r, uint32_t most) {
    if (*r <= most) return;
    *r = most;
    held = true;
  };
  for (uint32_t* r : driving) hold(r, kMostCarDrivingRating);
  hold(&c.strength, kMostCarStrength);
  hold(&c.rating108, kMostCarStrength);
  if (held)
    platform::DebugPrintf("Game database: car \"%.63s\" ratings %u %u %u %u %u, strength %u, firepower %u are held "
                          "to %u and %u\n",
                          c.name, before[0], before[1], before[2], before[3], before[4], before[5], before[6],
                          kMostCarDrivingRating, kMostCarStrength);
}

// A stored shape has no hull: its counts go with the arrays that are rebuilt.
void ForgetHull(RigidBodyShape& shape) {
  shape.cornerCount = 0;
  shape.edgeCount = 0;
  shape.planeCount = 0;
}

void AfterSavedSections(GameDb& db) {
  Terminate(db.settings.headerText);
  if (db.settings.aiSpeedLevel > kMostAiSpeedLevel) {
    platform::DebugPrintf("Game database: computer-car speed level %u is held to %u\n", db.settings.aiSpeedLevel,
                          kMostAiSpeedLevel);
    db.settings.aiSpeedLevel = kMostAiSpeedLevel;
  }
  for (auto& c : db.cars) {
    Terminate(c.name);
    ForgetHull(c.shape);
    HoldCarRatings(c);
  }
  for (auto& t : db.tracks) TerminateTrack(t);
  TerminatePlayer(db.localProfile);
  // The race points the player carries into the next race (seconds of its
  // time allowance): no race gives more than kMostRacePoints, so a saved
  // file with more carries none.
  if (db.localProfile.racePoints > kMostRacePoints) {
    platform::DebugPrintf("Game database: the player's carried race points %u are more than a race gives; none "
                          "are carried\n",
                          db.localProfile.racePoints);
    db.localProfile.racePoints = 0;
  }
}

void AfterSharedArea(GameDb& db) {
  Terminate(db.settings.headerText);
  for (auto& p : db.players) TerminatePlayer(p);
  Terminate(db.raceSetup.name);
  TerminateTrack(db.currentTrackCopy);
}

}  // namespace

void WriteFile(const GameDb& db, uint8_t* out) {
  Writer w(out, kFileBytes);
  LayoutFile(w, db);
  Check(w, kFileBytes, "file");
}

void ReadFile(GameDb& db, const uint8_t* in) {
  Reader r(in, kFileBytes);
  LayoutFile(r, db);
  Check(r, kFileBytes, "file");
  AfterSavedSections(db);
  // The player drives what the file names; an attract copy's race plays
  // back its recording, and the copy's own check refuses what names nothing.
  GameDb::HoldLocalDriving(db.localProfile);
}

void WriteSharedArea(const GameDb& db, uint8_t* out) {
  Writer w(out, kSharedAreaBytes);
  LayoutSharedArea(w, db);
  Check(w, kSharedAreaBytes, "shared area");
}

void ReadSharedArea(GameDb& db, const uint8_t* in) {
  Reader r(in, kSharedAreaBytes);
  LayoutSharedArea(r, db);
  Check(r, kSharedAreaBytes, "shared area");
  AfterSharedArea(db);
}

void WriteObjectImage(const GameDb& db, uint8_t* out) {
  Writer w(out, kObjectImageBytes);
  LayoutObjectImage(w, db);
  Check(w, kObjectImageBytes, "object image");
}

void ReadObjectImage(GameDb& db, const uint8_t* in) {
  Reader r(in, kObjectImageBytes);
  LayoutObjectImage(r, db);
  Check(r, kObjectImageBytes, "object image");
  AfterSharedArea(db);
  AfterSavedSections(db);
  for (auto& roster : db.roster) {
    Terminate(roster.teamName);
    for (auto& d : roster.drivers) Terminate(d);
  }
}

}  // namespace gamedb_layout
