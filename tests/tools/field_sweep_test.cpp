// The field sweep: each numeric field of the files and records the game
// reads is set to extreme values (0, -1, INT_MAX, INT_MIN, 1e30, -1e30, NaN,
// infinity, and 1e-30 where a float divides), and the game's own attract
// loop runs into its demo race on the damaged game folder in a child
// process under the checked build, one frame in 30 of its pages and of its
// race drawn (the HUD, the fonts, the sky,
// the scenery and the video frames with them) and its sound on. Every race
// must pass its green light and race on for some seconds with every car's
// state finite and within the track and no car's motion put back by the
// race's last guard, and the game must end normally. The race must be the
// damaged data's: the attract copy only where the batch plays it back, and
// a damaged track's emitters, sprites and scrolling textures running, and
// the track's video wall playing its damaged stream unless the game names
// what it refused. No page of the game leads to the intro video's page, so
// the intro's frames are decoded by the game's stream reader in the test
// itself.
//
// The layouts: the game database file and the attract copy of the raced
// track (settings, cars, tracks, profile and the rest of the object), the
// registry values the game reads, the tracks' description files (every
// section, each list filled to its room), the cars' handling, data and
// collision mesh files, the raced track's ground, walls (with the de-res
// surfaces) and edges, every model and drawn mesh the race reads (with a
// hierarchy and an animation chunk), the intro and video-wall streams, the
// fonts, and the raced track's scene-object and sky lists. Their fields are
// visited through each layout's own field table rather than offsets kept
// here: the database's record layouts, the registry values a clean run of
// the game wrote, the handling file reader's keys, and the data builder's
// writers, which note each number they write (the test checks that they
// write the game folder's files byte for byte, or reads the files back
// through them and checks the same).
//
// A batch is one layout, one part of it (a file's header, its records'
// integers or floats, its grid, a video's block streams: a count or an
// index masks the values it counts) and one value: one race. A value the
// game refuses is handled: a database field the game's own check refuses is
// left out of the race (and counted), and a collision file the game's
// loader refuses races without the structure, its cars then free to leave
// the track. The lists hold names: their batches damage the lines instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/device/device_info.h"
#include "frontend/arcade/registry_store.h"
#include "gamedata/car_handling.h"
#include "gamedata/game_files.h"
#include "gamedata/game_names.h"
#include "gamedata/gamedb.h"
#include "gamedata/gamedb_layout.h"
#include "gamedata/track_info.h"
#include "platform/home.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "physics/ground_grid.h"
#include "physics/rigid_body_shape.h"
#include "physics/track_edges.h"
#include "physics/wall_grid.h"
#include "race/ai_car.h"
#include "race/car.h"
#include "race/player_controls.h"
#include "race/race_clock.h"
#include "race/race_control.h"
#include "race/racing_line.h"
#include "race/track_animations.h"
#include "sound/chorus.h"
#include "tests/fs/temp_folder.h"
#include "tools/attract_recordings.h"
#include "tools/car_generator.h"
#include "tools/demo_data.h"
#include "tools/file_fields.h"
#include "tools/font_writer.h"
#include "tools/mesh_writer.h"
#include "tools/model_writer.h"
#include "tools/ground_writer.h"
#include "tools/texture_generator.h"
#include "tools/track_text_writer.h"
#include "tools/video_writer.h"
#include "video/fmv.h"
#include "video/video_tessel.h"

namespace {

namespace fs = std::filesystem;

// Every batch races the demo race of the keys' medium course (a figure of
// eight whose one branch crosses the other on a bridge, so its ground is
// layered) at 30 frames a second (the frame rate halves the frames of the
// attract pages and the race, not what they take), for some seconds past
// the green light.
constexpr int32_t kTrack = 6;
constexpr int kRate = 30;
constexpr double kRaceSeconds = 5.0;
// The attract pages take about 1000 frames before the demo race, the race
// about 300 to its green light: a game still going after this many frames
// has not run its race.
constexpr int64_t kFrameLimit = 4000;
// One frame in this many, of the attract pages and of the race, is drawn
// through the game's own display list: the damaged values that only the
// picture takes (lights, fog, sky, camera, models, fonts and video frames)
// are drawn too.
constexpr int kDrawEvery = 30;
// How far a car may stray from its racing line's box (world units): a car
// that leaves the road sideways meets a wall, one that jumps a crest comes
// down within a few seconds.
constexpr float kAcross = 60.0f, kBelow = 30.0f, kAbove = 60.0f;
constexpr char kReport[] = "sweep.txt";

// ---------------------------------------------------------------------------
// The values (and a ninth, tiny but above 0, for the floats that divide).

enum class Extreme { kZero, kMinusOne, kIntMax, kIntMin, kHuge, kMinusHuge, kNaN, kInfinity, kTiny };
constexpr Extreme kExtremes[] = {Extreme::kZero,  Extreme::kMinusOne,  Extreme::kIntMax, Extreme::kIntMin,
                                 Extreme::kHuge,  Extreme::kMinusHuge, Extreme::kNaN,    Extreme::kInfinity};
// The lists hold names, not numbers: the values that name their damages.
constexpr Extreme kListDamages[] = {Extreme::kZero, Extreme::kMinusOne, Extreme::kIntMax, Extreme::kHuge};

// The value as a text file writes it.
const char* ExtremeText(Extreme e) {
  static const char* const kTexts[] = {"0", "-1", "2147483647", "-2147483648", "1e30", "-1e30", "nan", "inf", "1e-30"};
  return kTexts[static_cast<int>(e)];
}

const char* ExtremeName(Extreme e) {
  static const char* const kNames[] = {"Zero", "MinusOne", "IntMax", "IntMin", "Huge",
                                       "MinusHuge", "NaN", "Inf", "Tiny"};
  return kNames[static_cast<int>(e)];
}

// The value as a float field holds it.
float ExtremeFloat(Extreme e) {
  switch (e) {
    case Extreme::kZero: return 0.0f;
    case Extreme::kMinusOne: return -1.0f;
    case Extreme::kIntMax: return 2147483647.0f;
    case Extreme::kIntMin: return -2147483648.0f;
    case Extreme::kHuge: return 1e30f;
    case Extreme::kMinusHuge: return -1e30f;
    case Extreme::kNaN: return std::numeric_limits<float>::quiet_NaN();
    case Extreme::kInfinity: return std::numeric_limits<float>::infinity();
    case Extreme::kTiny: return 1e-30f;
  }
  return 0.0f;
}

// The value as an integer field of the width holds it: the integer values
// at that width, the float values as their bits (a float where an integer
// belongs), cut to the width from the top.
uint32_t ExtremeBits(Extreme e, size_t bytes) {
  const int unused = 32 - 8 * static_cast<int>(bytes);
  switch (e) {
    case Extreme::kZero: return 0;
    case Extreme::kMinusOne: return 0xFFFFFFFFu >> unused;
    case Extreme::kIntMax: return 0x7FFFFFFFu >> unused;
    case Extreme::kIntMin: return 0x80000000u >> unused;
    default: return std::bit_cast<uint32_t>(ExtremeFloat(e)) >> unused;
  }
}

// ---------------------------------------------------------------------------
// The batches.

enum class Layout {
  kGameDatabase,
  kAttractCopy,
  kRegistry,
  kTrackDescription,
  kCarHandling,
  kCarData,
  kCollisionMesh,
  kGround,
  kWalls,
  kEdges,
  kGraphics,
  kLists,
};
// A batch's fields: a file's header (its counts, sizes and extents), its
// records' integers or floats, its grid (cell tables and index runs), its
// curved patches, or every value of a layout whose fields do not count one
// another.
enum class Part { kHeader, kIntegers, kFloats, kGrid, kPatches, kValues };

struct Batch {
  Layout layout;
  Part part;
  Extreme extreme;
};

const char* LayoutName(Layout l) {
  static const char* const kNames[] = {"GameDatabase", "AttractCopy", "Registry", "TrackDescription", "CarHandling",
                                       "CarData",      "CollisionMesh", "Ground", "Walls",           "Edges",
                                       "Graphics",     "Lists"};
  return kNames[static_cast<int>(l)];
}
const char* PartName(Part p) {
  static const char* const kNames[] = {"Header", "Integers", "Floats", "Grid", "Patches", "Values"};
  return kNames[static_cast<int>(p)];
}

// ---------------------------------------------------------------------------
// The race, watched from inside the child process.

struct Watch {
  // Whether the cars must stay on the track: not when the game refused a
  // damaged collision file, as the race then runs without its ground,
  // walls, edges or hulls.
  bool placeChecked = true;
  bool green = false;
  double greenTime = 0.0;
  Vec3 low{}, high{};  // the racing line's box
  int cars = 0;        // the most cars seen racing in one frame
  int videoFrames = 0;  // race frames in which the track's video wall played
  int problems = 0;
  std::string text;
};
Watch gWatch;

void Problem(const char* who, int number, const char* what, const Vec3& v) {
  if (++gWatch.problems > 4) return;
  char line[200];
  std::snprintf(line, sizeof line, "problem\t%.1f s: %s %d %s (%g, %g, %g)\n", gRaceTime - gWatch.greenTime, who,
                number, what, v.x, v.y, v.z);
  gWatch.text += line;
}

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void CheckCar(const CarBase& car, const char* who, int number) {
  const RigidBody& b = car.body;
  const Quat& q = b.orientation;
  if (!Finite(b.centre)) Problem(who, number, "centre", b.centre);
  if (!Finite(b.velocity)) Problem(who, number, "velocity", b.velocity);
  if (!Finite(b.angularVelocity)) Problem(who, number, "angular velocity", b.angularVelocity);
  if (!std::isfinite(q.w) || !Finite(Vec3{q.x, q.y, q.z})) Problem(who, number, "orientation", Vec3{q.x, q.y, q.z});
  if (!std::isfinite(car.energy)) Problem(who, number, "energy", Vec3{car.energy, 0, 0});
  const Vec3& c = b.centre;
  const Watch& w = gWatch;
  if (w.placeChecked && !(c.x >= w.low.x - kAcross && c.x <= w.high.x + kAcross && c.y >= w.low.y - kAcross &&
        c.y <= w.high.y + kAcross && c.z >= w.low.z - kBelow && c.z <= w.high.z + kAbove))
    Problem(who, number, "off the track at", c);
}

// The box of the main racing line's samples (the rail files are not swept).
void MeasureTheLine() {
  const uint8_t* samples = nullptr;
  const int32_t count = GetGhostPath(0, &samples);
  gWatch.low = {1e30f, 1e30f, 1e30f};
  gWatch.high = {-1e30f, -1e30f, -1e30f};
  for (int32_t i = 0; i < count; ++i) {
    RailSample s = DecodeRailSample(samples + size_t(i) * sizeof(RailSample));
    if (s.position.z < -10000.0f) s.position.z += 20000.0f;  // an airborne sample
    gWatch.low = {std::min(gWatch.low.x, s.position.x), std::min(gWatch.low.y, s.position.y),
                  std::min(gWatch.low.z, s.position.z)};
    gWatch.high = {std::max(gWatch.high.x, s.position.x), std::max(gWatch.high.y, s.position.y),
                   std::max(gWatch.high.z, s.position.z)};
  }
}

bool WatchTheRace() {
  Watch& w = gWatch;
  if (gRacePhase < kRacePhaseGreen) return false;
  if (!w.green) {
    w.green = true;
    w.greenTime = gRaceTime;
    MeasureTheLine();
  }
  if (FmvIsPlaying()) ++w.videoFrames;
  int cars = 0;
  for (int i = 0; i < kPlayerCarCount; ++i)
    if (gCars[i].process) CheckCar(gCars[i], "player car", i), ++cars;
  for (int i = 0; i < kAiCarCount; ++i)
    if (gAiCars[i].process) CheckCar(gAiCars[i], "computer car", i), ++cars;
  w.cars = std::max(w.cars, cars);
  const double raced = gRaceTime - w.greenTime;
  if (raced < kRaceSeconds) return false;
  // How far the track's own animations and its video got: the values they
  // take are raced only when they run.
  int sprites = 0;
  for (int n = 0; n < kTrackSprites; ++n) sprites += TrackSpriteAt(n) != nullptr;
  std::ofstream out(platform::HomePath(kReport));
  out << "raced\t" << raced << "\ncars\t" << w.cars << "\nsound\t" << CHORUS_IsEnabled() << "\nput back\t"
      << CarMotionsPutBack() << "\nemitters\t" << TrackEmittersCreated() << "\nsprites\t" << sprites
      << "\nscrolling\t" << ScrollingTextureCount() << "\nvideo\t" << (w.videoFrames > 0) << "\ncopy\t"
      << int(gGameDb.attractCopyLoaded) << "\n"
      << w.text;
  return true;
}

// ---------------------------------------------------------------------------
// Game folders.

// A game folder of its own: the built one's files linked into it. A file a
// batch damages is replaced, never written through its link; what the game
// saves goes to a temporary file renamed over its link.
void LinkGameFolder(const fs::path& to) {
  fs::copy(TYROVAST_GAME_DIR, to, fs::copy_options::recursive | fs::copy_options::create_hard_links);
}

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void ReplaceFile(const fs::path& file, const void* data, size_t size) {
  fs::remove(file);
  std::ofstream(file, std::ios::binary).write(static_cast<const char*>(data), std::streamsize(size));
}
void ReplaceFile(const fs::path& file, const std::string& bytes) { ReplaceFile(file, bytes.data(), bytes.size()); }

// The last lines of the run's log, for a failure's message.
std::string LogTail(const fs::path& home) {
  const std::string log = ReadBytes(home / "tyrovast.log");
  size_t at = log.size();
  for (int lines = 0; lines < 25 && at > 0; ++lines) at = log.rfind('\n', at - 1);
  return at == std::string::npos ? log : log.substr(at);
}

struct RaceResult {
  bool ended = false;  // the child ended its race and exited normally
  std::string problem;
  std::string report;
};

RaceResult RunTheRace(const fs::path& game, const fs::path& home, bool record, bool placeChecked = true,
                      int64_t frameLimit = kFrameLimit) {
  RaceResult result;
  gWatch = Watch{};
  gWatch.placeChecked = placeChecked;
  tools::DemoRaceRun run =
      tools::StartDemoRace(game, home, kTrack, kRate, record, 0, {WatchTheRace, frameLimit, kDrawEvery});
  tools::DemoRaceEnd end;
  result.ended = tools::FinishDemoRace(run, &end, &result.problem);
  result.report = ReadBytes(home / kReport);
  return result;
}

// ---------------------------------------------------------------------------
// The game database's layouts: the file "data\qz.db" and the attract copy
// (a whole image of the object) of the raced track. Their record layouts
// walked with a field lister give every numeric field of the object.

struct DbField {
  void* at;
  size_t size;
  bool floating;
};

class DbFieldList {
 public:
  template <class T>
  void U8(T& v) {
    Add(&v, sizeof v, false);
  }
  template <class T>
  void U32(T& v) {
    Add(&v, sizeof v, false);
  }
  template <class T>
  void I32(T& v) {
    Add(&v, sizeof v, false);
  }
  void F32(float& v) { Add(&v, sizeof v, true); }
  void Chars(char*, size_t) {}
  void Pad(size_t) {}
  template <class T>
  void Pointer(T*&) {}
  std::vector<DbField> fields;

 private:
  void Add(void* at, size_t size, bool floating) { fields.push_back({at, size, floating}); }
};

// Sets the batch's fields of the database to the value, each one the game's
// check (ok) takes with the ones set before it; a field it refuses keeps
// its value. The number of fields refused.
int SetFields(GameDb& db, const std::vector<DbField>& fields, bool floating, Extreme e,
              const std::function<bool(const GameDb&)>& ok) {
  std::vector<uint32_t> old(fields.size());
  auto set = [&](size_t i) {
    const DbField& f = fields[i];
    const uint32_t value = floating ? std::bit_cast<uint32_t>(ExtremeFloat(e)) : ExtremeBits(e, f.size);
    std::memcpy(&old[i], f.at, f.size);
    std::memcpy(f.at, &value, f.size);
  };
  auto put = [&](size_t i) { std::memcpy(fields[i].at, &old[i], fields[i].size); };
  // Most often the check takes them all at once.
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i].floating == floating) set(i);
  if (ok(db)) return 0;
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i].floating == floating) put(i);
  int refused = 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].floating != floating) continue;
    set(i);
    if (ok(db)) continue;
    put(i);
    ++refused;
  }
  return refused;
}

// Whether a field is one of the batch's part: a binary file's header, grid,
// patches, or its records' integers or floats (a video's block streams go
// with the floats: they count nothing); of a text file's numbers (which
// count nothing), those a float or an integer field reads, or all of them.
bool InPart(const tools::FileField& f, Part part) {
  if (part == Part::kValues) return true;
  if (f.text) return f.floating == (part == Part::kFloats);
  switch (part) {
    case Part::kHeader: return f.part == "header";
    case Part::kGrid: return f.part == "grid";
    case Part::kPatches: return f.part == "patches";
    case Part::kFloats: return f.part == "blocks" || (f.part == "records" && f.floating);
    default: return f.part == "records" && !f.floating;
  }
}

// Sets the fields of a file's part to the value; the number set. A number
// written as text takes the value's text, from the last one back so that
// the earlier ones keep their places.
int SetFileFields(std::string& bytes, const tools::FileFields& fields, Part part, Extreme e) {
  int set = 0;
  for (auto f = fields.list.rbegin(); f != fields.list.rend(); ++f) {
    if (!InPart(*f, part)) continue;
    ++set;
    if (f->text) {
      bytes.replace(f->offset, f->size, ExtremeText(e));
      continue;
    }
    const uint32_t value = f->floating ? std::bit_cast<uint32_t>(ExtremeFloat(e)) : ExtremeBits(e, f->size);
    for (size_t i = 0; i < f->size; ++i) bytes[f->offset + i] = static_cast<char>(value >> (8 * i));
  }
  return set;
}

// A track's record with each list at its room: copies of the list's
// records, or, for a list the file left empty, records of its own (the
// texture name, the treatments' flags and the sprite shapes in turn).
template <class T, class Make>
void Fill(T* records, uint32_t& count, int room, Make make) {
  const int had = int(std::min<uint32_t>(count, uint32_t(room)));
  for (int i = had; i < room; ++i) {
    if (had > 0)
      records[i] = records[i % had];
    else
      make(records[i], i);
  }
  count = uint32_t(room);
}

void FillEveryList(TrackInfo& t, const std::string& texture) {
  auto name = [&texture](char* field) { std::snprintf(field, kTrackFileNameChars, "%s", texture.c_str()); };
  auto none = [](auto&, int) {};
  Fill(t.checkpoints, t.checkpointCount, kTrackCheckpoints, none);
  Fill(t.pickups, t.pickupCount, kTrackPickups, [](TrackPickup& p, int) { p.type = 1; });
  Fill(t.lights, t.lightCount, kTrackLights, [](TrackLight& l, int i) { l.type = 1 + i % 3; });
  Fill(t.localFogs, t.localFogCount, kTrackLocalFogs, none);
  Fill(t.cameras, t.cameraCount, kTrackCameras, none);
  Fill(t.textureAnims, t.textureAnimCount, kTrackTextureAnims,
                         [&name](TrackTextureAnim& a, int) { name(a.name); });
  static const uint32_t kFlags[6][2] = {{17, 0}, {0, 32}, {2, 0}, {0, 256}, {0, 512}, {129, 0}};
  Fill(t.treatments, t.treatmentCount, kTrackTextureTreatments,
                              [&name](TrackTextureTreatment& x, int i) {
                                name(x.name);
                                x.renderFlags = kFlags[i % 6][0];
                                x.addressingFlags = kFlags[i % 6][1];
                              });
  Fill(t.sprites, t.spriteCount, kTrackSprites, [&name](TrackSprite& s, int i) {
    name(s.name);
    s.shape = uint32_t(i % 5);
  });
  // A ring the engine takes, so that the floats reach an emitter.
  Fill(t.emitters, t.emitterCount, kTrackEmitters, [&name](TrackEmitter& e, int) {
    name(e.name);
    e.count = 32;
  });
}

// The raced track's ground as the demo's, every triangle on a curved patch
// of its own that gives its own plane (u and v from its first corner): the
// same ground under the cars, with patch records for the sweep. The demo
// ground has none.
std::string PatchedGround(const tools::TrackLayout& t, tools::FileFields* fields) {
  const float extent = 2.0f * t.halfExtent;
  tools::GroundWriter ground(extent, extent);
  for (const tools::TrackTriangle& g : t.ground) {
    const Vec3 a{g.a.x, g.a.y, g.a.z}, b{g.b.x, g.b.y, g.b.z}, c{g.c.x, g.c.y, g.c.z};
    const Vec3 n = Vec3Cross(Vec3Sub(b, a), Vec3Sub(c, a));
    const float plane[6] = {-n.x / n.z, -n.y / n.z, 0.0f, 0.0f, 0.0f, a.z};
    ground.AddTriangle(a, b, c, g.layered ? kGroundLayered : 0, ground.AddPatch(a.x, a.y, plane));
  }
  return ground.Finish(fields);
}

std::string AttractCopyName() {
  return GetAttractFileName(kTrack, true) + ".db." + std::to_string(kRate);
}

std::vector<Batch> Batches() {
  std::vector<Batch> batches;
  for (Layout layout : {Layout::kGameDatabase, Layout::kAttractCopy})
    for (Part part : {Part::kIntegers, Part::kFloats})
      for (Extreme e : kExtremes) batches.push_back({layout, part, e});
  for (Layout layout : {Layout::kRegistry, Layout::kCarHandling, Layout::kCarData})
    for (Extreme e : kExtremes) batches.push_back({layout, Part::kValues, e});
  auto parts = [&batches](Layout layout, std::initializer_list<Part> parts) {
    for (Part part : parts)
      for (Extreme e : kExtremes) batches.push_back({layout, part, e});
  };
  // A track's integers (its counts among them) apart from its floats: a
  // count the game refuses would keep the floats it counts from the race.
  parts(Layout::kTrackDescription, {Part::kIntegers, Part::kFloats});
  parts(Layout::kCollisionMesh, {Part::kHeader, Part::kIntegers, Part::kFloats});
  parts(Layout::kGround, {Part::kHeader, Part::kIntegers, Part::kFloats, Part::kGrid, Part::kPatches});
  parts(Layout::kWalls, {Part::kHeader, Part::kFloats, Part::kGrid});
  parts(Layout::kEdges, {Part::kHeader, Part::kFloats, Part::kGrid});
  // The files only the picture takes, their parts together: no model, mesh,
  // video or font refused keeps another's values from the race.
  parts(Layout::kGraphics, {Part::kHeader, Part::kIntegers, Part::kFloats});
  // A value tiny but above 0 where a float divides (a font's height, a
  // model's scale, an emitter's lifetime over its count).
  batches.push_back({Layout::kTrackDescription, Part::kFloats, Extreme::kTiny});
  batches.push_back({Layout::kGraphics, Part::kFloats, Extreme::kTiny});
  for (Extreme e : kListDamages) batches.push_back({Layout::kLists, Part::kValues, e});
  return batches;
}

void PrintTo(const Batch& b, std::ostream* out) {
  *out << LayoutName(b.layout) << " " << PartName(b.part) << " " << ExtremeName(b.extreme);
}

std::string BatchName(const ::testing::TestParamInfo<Batch>& info) {
  return std::string(LayoutName(info.param.layout)) + "_" + PartName(info.param.part) + "_" +
         ExtremeName(info.param.extreme);
}

class FieldSweep : public ::testing::TestWithParam<Batch> {
 protected:
  // Damages the game database file or the attract copy of the game folder.
  void DamageTheDatabase(const Batch& b) {
    const bool copy = b.layout == Layout::kAttractCopy;
    const fs::path file = copy ? game_ / "Data" / "replays" / AttractCopyName() : game_ / "Data" / "qz.db";
    std::string bytes = ReadBytes(file);
    const size_t size = copy ? gamedb_layout::kObjectImageBytes : gamedb_layout::kFileBytes;
    ASSERT_EQ(bytes.size(), size) << file;
    auto db = std::make_unique<GameDb>();
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    copy ? gamedb_layout::ReadObjectImage(*db, data) : gamedb_layout::ReadFile(*db, data);
    DbFieldList list;
    copy ? gamedb_layout::LayoutObjectImage(list, *db) : gamedb_layout::LayoutFile(list, *db);
    // An attract copy is refused for its race values, the file for its
    // header.
    const auto ok = copy ? std::function<bool(const GameDb&)>(
                               [](const GameDb& d) { return d.RaceValuesProblem(kTrack).empty(); })
                         : [](const GameDb& d) { return GameDb::IsOwnFileHeader(d.settings); };
    refused_ = SetFields(*db, list.fields, b.part == Part::kFloats, b.extreme, ok);
    std::vector<uint8_t> out(size);
    copy ? gamedb_layout::WriteObjectImage(*db, out.data()) : gamedb_layout::WriteFile(*db, out.data());
    ReplaceFile(file, out.data(), out.size());
  }

  // The registry values the game reads, as a clean start of the game wrote
  // them into its home folder (the start reads them all, and a value read
  // and missing is written with its default): every number of them, DWORD,
  // 4-byte float or a number of the stored 3D device record (through the
  // record's own reader and writer), set to the value.
  void DamageTheRegistry(Extreme e) {
    RunTheRace(game_, home_, false, true, 1);
    platform::RegistryStore store;
    ASSERT_TRUE(store.Open(home_.string()));
    int numbers = 0;
    for (const auto& entry : fs::directory_iterator(home_)) {
      std::istringstream hive(ReadBytes(entry.path()));
      if (entry.path().extension() != ".reg") continue;
      for (std::string line; std::getline(hive, line);) {
        if (line.size() < 2 || line[0] != '[') continue;
        const std::string key = line.substr(1, line.find(']') - 1);
        const size_t slash = key.find('\\');
        int root = -1;
        for (int r = 0; r < 4; ++r)
          if (key.compare(0, slash, platform::RegistryRootName(r)) == 0) root = r;
        if (root < 0 || slash == std::string::npos) continue;
        const std::string path = key.substr(slash + 1);
        platform::RegistryValue v;
        for (size_t i = 0; store.EnumValue(root, path, i, &v); ++i) {
          const bool dword = v.type == platform::kRegDword && v.data.size() == 4;
          const bool real = v.type == platform::kRegBinary && v.data.size() == 4;
          N3D_DeviceInfo device{};
          if (v.type == platform::kRegBinary && N3D_DeviceInfoFromBytes(v.data.data(), v.data.size(), &device)) {
            device.width = device.height = device.depth = ExtremeBits(e, 4);
            device.guids.usesDirectDraw = device.guids.primary = uint8_t(ExtremeBits(e, 1));
            uint8_t bytes[kDeviceInfoBytes];
            N3D_DeviceInfoToBytes(device, bytes);
            ASSERT_TRUE(store.SetValue(root, path, v.name, v.type, bytes, sizeof bytes));
            numbers += 5;
            continue;
          }
          if (!dword && !real) continue;
          const uint32_t bits = real ? std::bit_cast<uint32_t>(ExtremeFloat(e)) : ExtremeBits(e, 4);
          ASSERT_TRUE(store.SetValue(root, path, v.name, v.type, &bits, 4));
          ++numbers;
        }
      }
    }
    EXPECT_GT(numbers, 30) << "the clean run wrote fewer registry numbers than the game reads";
  }

  // A file of the game folder by the game's own name for it.
  fs::path GameFile(const std::string& name) const {
    const std::string path = platform::PathFind(name);
    EXPECT_FALSE(path.empty()) << name;
    return path;
  }

  // Every track's description file, each list filled to its room (copies
  // of its records, or new ones for a list the file leaves empty) and
  // written again, every integer or every float of it the value. The
  // database is then built from these files: the game folder's is removed.
  void DamageTheTrackDescriptions(Part part, Extreme e) {
    for (int track = 0; track < 12; ++track) {
      const int circuit = track % 4;
      const fs::path file = GameFile(TrackDescriptionPath(circuit, track / 4));
      auto info = std::make_unique<TrackInfo>();
      ReadTrackInfo(file.c_str(), info.get());
      ASSERT_GT(info->cameraCount, 0u) << file;
      FillEveryList(*info, tools::WorldTextureNames(circuit).front());
      tools::FileFields fields;
      std::string text = tools::TrackDescriptionText(*info, &fields);
      ASSERT_GT(SetFileFields(text, fields, part, e), 0) << file;
      ReplaceFile(file, text);
    }
    fs::remove(game_ / "Data" / "qz.db");
  }

  // The files of the game folder under folder with the ending, each as a
  // path relative to the game folder: the raced track's own and every
  // file outside the tracks' folders (the cars', the set pieces' and the
  // weapons').
  std::vector<fs::path> RacedFiles(const fs::path& folder, const std::string& ending) const {
    const fs::path tracks = game_ / "Data" / "models" / "tracks";
    const fs::path raced = fs::path(GameFile(TrackDescriptionPath(kTrack % 4, kTrack / 4))).parent_path();
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      const fs::path& p = entry.path();
      if (!entry.is_regular_file() || p.extension() != ending) continue;
      const std::string text = p.string();
      if (text.rfind(tracks.string(), 0) == 0 && text.rfind(raced.string(), 0) != 0) continue;
      files.push_back(p);
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  // Every model (".qz4") the race reads and every mesh (".qz3") it draws
  // (the sky's; the cars' collision meshes are a layout of their own), read
  // back through the data builder's writers, which note their numbers. A
  // model without a hierarchy or an animation gets one of each (its first
  // part where the model stands, an animation of no data), so that their
  // numbers are raced too.
  void DamageTheModels(Part part, Extreme e) {
    int models = 0, meshes = 0;
    for (const fs::path& file : RacedFiles(game_ / "Data" / "models", ".qz4")) {
      tools::Model model;
      ASSERT_TRUE(tools::ModelRead(ReadBytes(file), &model)) << file << " is not as the model writer writes it";
      if (model.hierarchies.empty()) {
        tools::ModelHierarchy h;
        h.parts.push_back({model.components.empty() ? "part" : model.components[0].name, {0, 0, 0}});
        model.hierarchies.push_back(h);
      }
      if (model.animations.empty()) model.animations.push_back(0);
      tools::FileFields fields;
      std::string bytes = tools::ModelWrite(model, &fields);
      if (SetFileFields(bytes, fields, part, e) > 0) ++models;
      ReplaceFile(file, bytes);
    }
    for (const fs::path& file : RacedFiles(game_ / "Data" / "models", ".qz3")) {
      if (file.filename() == "collision.qz3") continue;
      tools::Mesh mesh;
      ASSERT_TRUE(tools::MeshRead(ReadBytes(file), &mesh)) << file << " is not as the mesh writer writes it";
      tools::FileFields fields;
      std::string bytes = tools::MeshWrite(mesh, &fields);
      if (SetFileFields(bytes, fields, part, e) > 0) ++meshes;
      ReplaceFile(file, bytes);
    }
    EXPECT_GT(models, 50) << "the race reads more models than were damaged";
    EXPECT_GT(meshes, 0) << "no sky mesh was damaged";
  }

  // The attract loop's intro and the tracks' video wall, read back through
  // the video writer: the header, the frame records' numbers, or (with the
  // floats) every byte of the block streams. The wall plays in the race;
  // no page leads to the intro's page, so its frames are decoded here by
  // the game's own stream reader, every one and the first again, as that
  // page decodes them.
  void DamageTheVideos(Part part, Extreme e) {
    for (const char* name : {tools::kIntroVideoName, tools::kWallVideoName}) {
      const fs::path file = game_ / "Data" / "fmv" / name;
      tools::VideoHeader header;
      std::vector<tools::VideoFrame> frames;
      ASSERT_TRUE(tools::VideoRead(ReadBytes(file), &header, &frames)) << file << " is not as the video writer writes it";
      tools::FileFields fields;
      std::string bytes = tools::VideoWrite(header, frames, &fields);
      ASSERT_GT(SetFileFields(bytes, fields, part, e), 0) << file;
      ReplaceFile(file, bytes);
      if (name != tools::kIntroVideoName) continue;
      VideoTesselStream* stream = VideoTessel_Open((std::string("data\\fmv\\") + name).c_str());
      for (size_t n = 0; stream && n <= frames.size() && VideoTessel_NextFrame(stream) == 0; ++n) {
      }
      VideoTessel_Close(stream);
    }
  }

  // Every font description, with each header keyword the font reader knows
  // (a missing one added as 0), every number of it the value.
  void DamageTheFonts(Extreme e) {
    int fonts = 0;
    for (const auto& entry : fs::directory_iterator(game_ / "Data" / "Fonts")) {
      if (entry.path().extension() != ".txt") continue;
      tools::FontDescription font;
      ASSERT_TRUE(tools::FontDescriptionRead(ReadBytes(entry.path()), &font))
          << entry.path() << " is not as the font writer writes it";
      for (const char* keyword : {"Height", "IgnoreCase", "DrawSpace", "FlipY"}) {
        bool given = false;
        for (const auto& line : font.header) given |= line.first == keyword;
        if (!given) font.header.push_back({keyword, "0"});
      }
      tools::FileFields fields;
      std::string text = tools::FontDescriptionWrite(font, &fields);
      ASSERT_GT(SetFileFields(text, fields, Part::kValues, e), 0) << entry.path();
      ReplaceFile(entry.path(), text);
      ++fonts;
    }
    EXPECT_GE(fonts, 10) << "fewer fonts than the game names";
  }

  // The raced track's scene-object list and sky list: no numbers, so their
  // lines are damaged instead, by the value: none at all (Zero); each name
  // of a file that is not there (MinusOne); the lines over and over to a
  // thousand (IntMax); each line three hundred characters, longer than the
  // readers' lines (Huge).
  void DamageTheLists(Extreme e) {
    const fs::path description = GameFile(TrackDescriptionPath(kTrack % 4, kTrack / 4));
    const fs::path scenery = fs::path(description).replace_extension(".lst");
    const fs::path sky = description.parent_path() / "sky" / "sky.lst";
    for (const fs::path& file : {scenery, sky}) {
      std::istringstream in(ReadBytes(file));
      std::vector<std::string> names;
      for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') names.push_back(line);
      ASSERT_FALSE(names.empty()) << file;
      std::string text = "# damaged by the field sweep\n";
      if (e == Extreme::kMinusOne)
        for (const std::string& n : names) text += n + "_missing\n";
      if (e == Extreme::kIntMax)
        for (size_t i = 0; i < 1000; ++i) text += names[i % names.size()] + "\n";
      if (e == Extreme::kHuge)
        for (const std::string& n : names) text += n + std::string(300 - std::min<size_t>(n.size(), 300), 'x') + "\n";
      ReplaceFile(file, text);
    }
  }

  // Every car's handling file: each key the reader knows, with the value.
  void DamageTheCarHandling(Extreme e) {
    std::vector<std::pair<std::string, float>> values;
    for (int key = 0; key < kCarHandlingKeyCount; ++key) values.push_back({CarHandlingKeyName(key), ExtremeFloat(e)});
    const std::string text = tools::CarHandlingText(values);
    for (uint32_t car = 0; car < uint32_t(kCarRecords); ++car) ReplaceFile(GameFile(CarFilePath(car, "qzcar.txt")), text);
  }

  // Every car's data file: each of its words, integer or float, the value.
  void DamageTheCarData(Extreme e) {
    for (uint32_t car = 0; car < uint32_t(kCarRecords); ++car) {
      const fs::path file = GameFile(CarFilePath(car, "qzcar.dat"));
      ASSERT_EQ(ReadBytes(file).size(), kCarDataBytes) << file;
      tools::CarDesign design;
      design.carData.assign(kCarDataWords, ExtremeBits(e, 4));
      ReplaceFile(file, tools::CarDataFile(design));
    }
  }

  // Every car's collision mesh, its fields as the mesh writer notes them.
  void DamageTheCollisionMeshes(Part part, Extreme e) {
    for (int n = 0; n < tools::kCarCount; ++n) {
      const tools::CarDesign car = tools::GenerateCar(n);
      const fs::path file = GameFile(CarFilePath(uint32_t(n), "collision.qz3"));
      tools::FileFields fields;
      std::string bytes = tools::CarCollisionFile(car, &fields);
      ASSERT_EQ(ReadBytes(file), bytes) << file;
      ASSERT_GT(SetFileFields(bytes, fields, part, e), 0);
      ReplaceFile(file, bytes);
      RigidBodyShape shape{};
      if (!LoadCollisionHull(shape, file.c_str())) refusedFile_ = file.filename().string();
      ResetRigidBodyShape(shape);
    }
  }

  // The raced track's collision files (the walls with the de-res surfaces),
  // their fields as the data builder's writers note them.
  void DamageTheTrackCollision(Layout layout, Part part, Extreme e) {
    const tools::TrackLayout track = tools::GenerateTrack(kTrack % 4, kTrack / 4);
    const fs::path description = GameFile(TrackDescriptionPath(kTrack % 4, kTrack / 4));
    const std::vector<std::string> extensions = layout == Layout::kGround  ? std::vector<std::string>{".gnd"}
                                                : layout == Layout::kEdges ? std::vector<std::string>{".edges"}
                                                                           : std::vector<std::string>{".walls", ".deres"};
    for (const std::string& extension : extensions) {
      const fs::path file = fs::path(description).replace_extension(extension);
      const std::string base = fs::path(file).replace_extension("").string();
      tools::FileFields fields;
      std::string bytes = tools::TrackCollisionFile(track, extension, &fields);
      ASSERT_EQ(ReadBytes(file), bytes) << file;
      if (part == Part::kPatches) {
        fields = {};
        bytes = PatchedGround(track, &fields);
        ASSERT_FALSE(bytes.empty());
        ReplaceFile(file, bytes);
        ASSERT_TRUE(LoadGround(base.c_str())) << "the patched ground as written";
        ASSERT_GT(GroundPatchCount(), 1u);
      }
      ASSERT_GT(SetFileFields(bytes, fields, part, e), 0) << file;
      ReplaceFile(file, bytes);
      // The game's loader of the file on it, as the track's set-up loads it.
      const bool loaded = extension == ".gnd"     ? LoadGround(base.c_str())
                          : extension == ".walls" ? LoadWalls(base.c_str())
                          : extension == ".deres" ? LoadDeresGrid(base.c_str())
                                                  : LoadEdges(base.c_str());
      FreeGround(), FreeWalls(), FreeDeresGrid(), FreeEdges();
      if (!loaded) refusedFile_ = file.filename().string();
    }
  }

  void SetUp() override {
    LinkGameFolder(game_);
    platform::SetGameFolder(game_.string());
    platform::PathsFlushCache();
    fs::create_directories(home_);
    // The demo race with its sound: the cars' 3D sounds are heard from the
    // race camera, whose place the damaged values move too.
    platform::RegistryStore store;
    const uint32_t on = 1;
    ASSERT_TRUE(store.Open(home_.string()));
    ASSERT_TRUE(store.SetValue(platform::kRegistryCurrentUser, kArcadeRegistryKey, "DemoSound", platform::kRegDword,
                               &on, sizeof on));
  }

  TempFolder scratch_;
  const fs::path game_ = fs::path(scratch_.path()) / "game";
  const fs::path home_ = fs::path(scratch_.path()) / "home";
  int refused_ = 0;
  std::string refusedFile_;  // a damaged file the game's loader refuses
};

TEST_P(FieldSweep, TheDemoRaceRunsPastItsGreenLightAndTheGameEnds) {
  const Batch& b = GetParam();
  // The attract copy races as the attract loop plays it back; the others
  // are driven by the demo driver, whose recording run removes the copy, so
  // that the race takes the database from its file.
  bool record = true;
  switch (b.layout) {
    case Layout::kGameDatabase:
      DamageTheDatabase(b);
      break;
    case Layout::kAttractCopy:
      DamageTheDatabase(b);
      record = false;
      break;
    case Layout::kRegistry:
      DamageTheRegistry(b.extreme);
      record = false;
      break;
    case Layout::kTrackDescription:
      DamageTheTrackDescriptions(b.part, b.extreme);
      break;
    case Layout::kGraphics:
      DamageTheModels(b.part, b.extreme);
      if (HasFatalFailure()) return;
      DamageTheVideos(b.part, b.extreme);
      if (HasFatalFailure()) return;
      // The fonts' numbers count nothing: they go with the floats.
      if (b.part == Part::kFloats) DamageTheFonts(b.extreme);
      break;
    case Layout::kLists:
      DamageTheLists(b.extreme);
      break;
    case Layout::kCarHandling:
      DamageTheCarHandling(b.extreme);
      break;
    case Layout::kCarData:
      DamageTheCarData(b.extreme);
      break;
    case Layout::kCollisionMesh:
      DamageTheCollisionMeshes(b.part, b.extreme);
      break;
    case Layout::kGround:
    case Layout::kWalls:
    case Layout::kEdges:
      DamageTheTrackCollision(b.layout, b.part, b.extreme);
      break;
  }
  if (HasFatalFailure()) return;
  if (!refusedFile_.empty())
    std::printf("The game refuses %s: the race runs without it, its cars may leave the track\n", refusedFile_.c_str());
  const RaceResult race = RunTheRace(game_, home_, record, refusedFile_.empty());
  ASSERT_TRUE(race.ended) << race.problem << "\n" << race.report << LogTail(home_);
  EXPECT_NE(race.report.find("raced\t"), std::string::npos) << race.report << LogTail(home_);
  EXPECT_EQ(race.report.find("problem\t"), std::string::npos) << race.report << LogTail(home_);
  // No car's motion had to be put back: the values were held where they
  // were read, before they reached the physics.
  if (refusedFile_.empty()) {
    EXPECT_NE(race.report.find("put back\t0\n"), std::string::npos) << race.report << LogTail(home_);
  }
  // The damaged database raced: the game took the copy or the file the sweep
  // wrote (its refused fields were left out), the copy only where the race
  // plays it back.
  const std::string log = ReadBytes(home_ / "tyrovast.log");
  EXPECT_NE(race.report.find(std::string("copy\t") + (record ? "0" : "1") + "\n"), std::string::npos)
      << race.report << LogTail(home_);
  // A track's damaged sections reached the race: its emitters made, every
  // sprite placed and its scrolling textures moving.
  if (b.layout == Layout::kTrackDescription) {
    EXPECT_NE(race.report.find("emitters\t1\nsprites\t" + std::to_string(kTrackSprites) + "\n"), std::string::npos)
        << race.report;
    EXPECT_EQ(race.report.find("scrolling\t0\n"), std::string::npos) << race.report;
  }
  // The track's video wall played in the race, its damaged stream too,
  // unless the game named what it refused in it. (The database's and the
  // lists' batches may take the track's video name away.)
  if (b.layout == Layout::kGraphics) {
    static const char* const kRefusals[] = {"has no complete header", "is no playable video",
                                            "of the stream is damaged", "which no tile layout takes",
                                            "no texture or mesh for tile"};
    const bool named = std::any_of(std::begin(kRefusals), std::end(kRefusals),
                                   [&](const char* r) { return log.find(r) != std::string::npos; });
    EXPECT_TRUE(race.report.find("video\t1\n") != std::string::npos || named)
        << "the damaged video wall neither played nor was named\n" << race.report << LogTail(home_);
  } else if (b.layout != Layout::kGameDatabase && b.layout != Layout::kAttractCopy && b.layout != Layout::kLists &&
             b.layout != Layout::kTrackDescription) {
    EXPECT_NE(race.report.find("video\t1\n"), std::string::npos) << "the video wall did not play\n" << race.report;
  }
  if (b.layout == Layout::kAttractCopy) {
    EXPECT_EQ(log.find(AttractCopyName() + " refused"), std::string::npos) << LogTail(home_);
  }
  if (b.layout == Layout::kGameDatabase) {
    EXPECT_EQ(log.find("qz.db is of another kind or version"), std::string::npos) << LogTail(home_);
  }
  // The registry and the database file hold the sound's own settings.
  if (b.layout != Layout::kRegistry && b.layout != Layout::kGameDatabase) {
    EXPECT_NE(race.report.find("sound\t1\n"), std::string::npos) << "the race ran without its sound\n" << race.report;
  }
  if (refused_) std::printf("%d fields refused by the game's check, left out of the race\n", refused_);
}

INSTANTIATE_TEST_SUITE_P(Layouts, FieldSweep, ::testing::ValuesIn(Batches()), BatchName);

}  // namespace
