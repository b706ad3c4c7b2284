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
  Terminate(t.lapRecord.name);
  for (auto& table : t.tables)
    for (auto& e : table) Terminate(e.name);
  for (auto& a : t.info.textureAnims) Terminate(a.name);
  for (auto& x : t.info.treatments) Terminate(x.name);
  for (auto& s : t.info.sprites) Terminate(s.name);
  for (auto& e : t.info.emitters) Terminate(e.name);
}

// A stored shape has no hull: its counts go with the arrays that are rebuilt.
void ForgetHull(RigidBodyShape& shape) {
  shape.cornerCount = 0;
  shape.edgeCount = 0;
  shape.planeCount = 0;
}

void AfterSavedSections(GameDb& db) {
  Terminate(db.settings.headerText);
  for (auto& c : db.cars) {
    Terminate(c.name);
    ForgetHull(c.shape);
  }
  for (auto& t : db.tracks) TerminateTrack(t);
  TerminatePlayer(db.localProfile);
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
