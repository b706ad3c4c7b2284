// The racing lines built from rail files in a game folder of their own: a
// demo track written by the data builder with its ground and walls, and
// small hand-made lines where one rule of the building shows.
#include "race/racing_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "gamedata/game_files.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "physics/ground_grid.h"
#include "physics/wall_grid.h"
#include "platform/debug_output.h"
#include "race/player_controls.h"
#include "race/race_clock.h"
#include "tests/gamedata/gamedb_fixture.h"
#include "tools/demo_data.h"
#include "tools/racing_line_writer.h"
#include "tools/track_collision_writer.h"
#include "tools/zip_writer.h"

namespace {

// TheCity at Platinum length, where the hand-made lines go too.
const char* const kCityFolder = "Data/models/tracks/TheCity/Platinum/";
const char* const kCityBase = "data\\models\\tracks\\TheCity\\Platinum\\TheCity";

RailSample Sample(Vec3 p, Vec3 right, float left, float rightLimit) {
  RailSample s{};
  s.position = p;
  s.orientation = {1, 0, 0, 0};
  s.right = right;
  s.leftLimit = left;
  s.rightLimit = rightLimit;
  return s;
}

// n + 1 samples one unit apart along +x (the right is -y), at height z.
std::vector<RailSample> Straight(int n, float z, float limit) {
  std::vector<RailSample> line;
  for (int i = 0; i <= n; ++i) line.push_back(Sample({float(i), 0, z}, {0, -1, 0}, -limit, limit));
  return line;
}

RailSample Built(int line, int i) {
  const uint8_t* bytes = nullptr;
  GetGhostPath(line, &bytes);
  return DecodeRailSample(bytes + 48 * i);
}

float Flat(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

class RacingLineTest : public GameDbTest {
 public:
  void SetUp() override {
    GameDbTest::SetUp();
    FreeRacingLines();
    gFrameTime = 1.0f / 30.0f;
  }
  void TearDown() override {
    FreeRacingLines();
    FreeGround();
    FreeWalls();
    GameDbTest::TearDown();
  }

  // A demo track's rail files, ground and walls, loaded as the race loads
  // them, with its start/finish point in the database.
  tools::TrackLayout WriteDemoTrack(int circuit, int length) {
    tools::TrackLayout t = tools::GenerateTrack(circuit, length);
    std::filesystem::path folder = std::filesystem::path(folder_) / "Data" / "models" / "tracks" / t.circuit / t.length;
    std::filesystem::create_directories(folder);
    std::string problem;
    EXPECT_TRUE(tools::WriteRacingLines(folder, t, &problem)) << problem;
    tools::WallGridFile walls;
    walls.extentX = walls.extentY = 2.0f * t.halfExtent;
    for (const tools::TrackTriangle& w : t.walls)
      walls.AddTriangle({w.a.x, w.a.y, w.a.z}, {w.b.x, w.b.y, w.b.z}, {w.c.x, w.c.y, w.c.z});
    const std::string base = (folder / t.circuit).string();
    EXPECT_TRUE(tools::WriteHostFile(base + ".walls", walls.Finish()));
    EXPECT_TRUE(tools::WriteHostFile(base + ".gnd", tools::TrackGroundFile(t)));
    const std::string game = "data\\models\\tracks\\" + t.circuit + "\\" + t.length + "\\" + t.circuit;
    EXPECT_TRUE(LoadWalls(game.c_str()));
    EXPECT_TRUE(LoadGround(game.c_str()));
    SelectTrack(circuit, length, {t.startFinish.x, t.startFinish.y, t.startFinish.z});
    return t;
  }

  static void SelectTrack(int circuit, int length, Vec3 startFinish) {
    gRaceSelection.circuit = circuit;
    gRaceSelection.length = length;
    const uint32_t track = uint32_t(circuit + 4 * length);
    gGameDb.SetupRace("", track, 0);
    float* s = gGameDb.GetTrackRecord(track)->info.startFinish;
    s[0] = startFinish.x, s[1] = startFinish.y, s[2] = startFinish.z;
  }

  // Hand-made lines on TheCity at Platinum; an empty line leaves its file
  // out.
  void WriteLines(const std::vector<RailSample>& main, const std::vector<RailSample>& lane) {
    std::filesystem::create_directories(HostPath(kCityFolder));
    const std::vector<RailSample>* lines[2] = {&main, &lane};
    for (int k = 0; k < 2; ++k) {
      std::string file = HostPath(kCityFolder) + "tyrovas" + std::to_string(k + 1) + ".rail";
      std::filesystem::remove(file);
      if (!lines[k]->empty()) {
        ASSERT_TRUE(tools::WriteHostFile(file, tools::RacingLineFile(*lines[k])));
      }
    }
  }

  static void Load() {
    FreeRacingLines();
    RecordingCommand(0, kRecordLoadRacingLines);
  }

  static RailTracker Tracker(int line) {
    RailTracker t{};
    t.line = line;
    t.count = GetGhostPath(line, &t.samples);
    return t;
  }
};

// A written demo track: both lines and their sections, the lap line across
// the start/finish point, the closing and checkpoint sections, and the
// repair lane's landmarks on the main line.
TEST_F(RacingLineTest, BuildsBothLinesOfAWrittenTrack) {
  const tools::TrackLayout t = WriteDemoTrack(0, 0);
  Load();
  const int32_t mainCount = GetRailSampleCount(0), laneCount = GetRailSampleCount(1);
  ASSERT_GT(mainCount, 1000);
  ASSERT_GT(laneCount, 100);
  ASSERT_EQ(GetRacingLineCount(0), mainCount / 64 + 1);
  ASSERT_EQ(GetRacingLineCount(1), laneCount / 64 + 1);
  const RailSection* main = GetRacingLine(0);
  const RailSection* lane = GetRacingLine(1);
  const Vec3 start{t.startFinish.x, t.startFinish.y, t.startFinish.z};

  // The lap line: its index lies at the start/finish point, its ends 200
  // either side across the line there.
  const float lap = GetLapLineIndex();
  EXPECT_LT(Flat(Built(0, int(lap)).position, start), 2.5f);
  EXPECT_NEAR(Vec3Length(Vec3Sub(gLapLineRight, gLapLineLeft)), 400.0f, 0.1f);
  Vec3 middle;
  Vec3Lerp(middle, 0.5f, gLapLineLeft, gLapLineRight);
  EXPECT_LT(Flat(middle, start), 2.0f);
  // The lap ends where the line passes its first sample again: that section
  // is both the lap line's and the closing one.
  const RailSection& last = main[GetRacingLineCount(0) - 1];
  EXPECT_EQ(last.kind, RAIL_SECTION_LAP_CLOSING);
  EXPECT_FLOAT_EQ(last.markerValue, lap);
  EXPECT_GT(last.markerNumber, int(lap));
  EXPECT_FLOAT_EQ(gMainWrapIndex, float(last.markerNumber - 1 - 10));
  // Two groups of four checkpoint sections from a third and two thirds on.
  for (int g = 1; g <= 2; ++g)
    for (int k = 0; k < 4; ++k) {
      const RailSection& s = main[GetRacingLineCount(0) / 3 * g + k];
      EXPECT_EQ(s.kind, RAIL_SECTION_CHECKPOINT) << g << " " << k;
      EXPECT_EQ(s.markerNumber, g + 1);
    }
  EXPECT_FLOAT_EQ(main[0].cornerFactor, 0.9f);
  for (int s = 0; s < GetRacingLineCount(0); ++s) {
    EXPECT_GE(main[s].cornerFactor, 0.3f);
    EXPECT_LE(main[s].cornerFactor, 1.0f);
    EXPECT_LT(main[s].narrowestLeft, 0.0f);
    EXPECT_GT(main[s].narrowestRight, 0.0f);
  }

  // The lane starts on the main line and ends on it.
  EXPECT_EQ(lane[0].kind, RAIL_SECTION_SHARED);
  EXPECT_EQ(lane[GetRacingLineCount(1) - 1].kind, RAIL_SECTION_LANE_END);
  EXPECT_FLOAT_EQ(lane[GetRacingLineCount(1) - 1].markerValue, float(laneCount - 1));
  EXPECT_EQ(lane[(laneCount - 1) / 2 / 64].kind, RAIL_SECTION_LANE_MIDDLE);
  EXPECT_FLOAT_EQ(gLaneEndIndex, float(laneCount - 10));
  // Lane indices map onto the main line where the lane lies beside it.
  EXPECT_NEAR(gLaneToMainSlope, 1.0f, 0.1f);
  for (int i : {1, laneCount / 2, laneCount - 2}) {
    const float m = gLaneToMainOffset + gLaneToMainSlope * float(i);
    EXPECT_LT(Flat(Built(0, int(m)).position, Built(1, i).position), 12.0f) << i;
  }
  // The repair zone is the lane's stretch off the main line; a computer car
  // may turn in before it.
  EXPECT_GT(gRepairZoneStart, 1.0f);
  EXPECT_LT(gRepairZoneStart, gRepairZoneEnd);
  EXPECT_LT(gRepairZoneEnd, float(laneCount - 1));
  EXPECT_LT(gLaneEntryFirst, gLaneEntryLast);
  EXPECT_LT(gLaneEntryLast, gLaneToMainOffset + gLaneToMainSlope * gRepairZoneStart);
  float index = 0.0f;
  EXPECT_FALSE(RailLocate(0, Built(1, int(gRepairZoneStart + gRepairZoneEnd) / 2).position, &index));
  EXPECT_TRUE(RailLocate(1, Built(1, int(gRepairZoneStart + gRepairZoneEnd) / 2).position, &index));
  EXPECT_EQ(gRailSearchLimit, 101);

  FreeRacingLines();
  EXPECT_EQ(GetRacingLine(0), nullptr);
  EXPECT_EQ(GetRacingLineCount(1), 0);
  EXPECT_FLOAT_EQ(GetLapLineIndex(), -1.0f);
}

// A car followed round the loop, across the start/finish point where the
// index wraps, forward and backward; its lap distance goes on through the
// wrap.
TEST_F(RacingLineTest, FollowsACarRoundTheLoopAndThroughTheWrap) {
  WriteDemoTrack(0, 0);
  Load();
  const int32_t n = GetRailSampleCount(0);
  RailTracker tracker = Tracker(0);
  tracker.speed = 20.0f;
  auto beside = [](int i, float t) {
    RailSample s;
    RailInterpolate(&s, Built(0, i), Built(0, i + 1), t);
    return Vec3Add(s.position, Vec3Scale(s.right, 3.0f));  // 3 to the right
  };
  ASSERT_TRUE(RailAttach(&tracker, beside(n - 60, 0.5f)));
  EXPECT_NEAR(tracker.index, float(n - 60) + 0.5f, 1.0f);
  EXPECT_NEAR(tracker.lateralOffset, 3.0f, 0.1f);

  // Round the start: steps of half a unit from 56 before the lap's end to
  // 24 past it, found every time; the index moves on steadily but for the
  // one wrap back to the line's start. (The lap is n - 4 samples: the line
  // runs on over its first four.)
  const int lap = n - 4;
  float distance = 0.0f;
  int wraps = 0;
  for (int k = 1; k <= 160; ++k) {
    const int at = n - 60 + k / 2;
    const float before = tracker.index;
    ASSERT_TRUE(RailTrack(&tracker, beside(at % lap, k % 2 ? 0.5f : 0.0f))) << k;
    EXPECT_EQ(tracker.flags & RAIL_TRACKER_LOST, 0u);
    // Across the right of the line (the offset is measured on segments of
    // about one unit, the line's drawn-in ends excepted).
    EXPECT_GT(tracker.lateralOffset, 0.0f);
    if (tracker.index > 10.0f && tracker.index < float(lap - 10)) {
      EXPECT_NEAR(tracker.lateralOffset, 3.0f, 0.3f);
    }
    EXPECT_FLOAT_EQ(tracker.previousIndex, before);
    EXPECT_FLOAT_EQ(tracker.step, gFrameTime * tracker.speed);
    float moved = tracker.index - before;
    if (moved < -float(n) / 2) {
      ++wraps;
      moved = tracker.index + float(lap) - before;
    }
    if (before > 10.0f && before < float(lap - 10)) {
      EXPECT_GE(moved, 0.0f) << k;
      EXPECT_LE(moved, 1.0f) << k;
    }
    distance += moved;
  }
  EXPECT_EQ(wraps, 1);
  EXPECT_NEAR(distance, 80.0f, 3.0f);
  EXPECT_NEAR(tracker.index, 24.0f, 1.0f);

  // Back the other way with a negative speed: the search runs backward.
  tracker.speed = -20.0f;
  for (int k = 1; k <= 40; ++k) {
    const int at = (lap + 24 - k) % lap;
    ASSERT_TRUE(RailTrack(&tracker, beside(at, 0.5f))) << k;
    EXPECT_LT(Flat(Built(0, int(tracker.index)).position, beside(at, 0.5f)), 6.0f) << k;
  }
  EXPECT_NEAR(tracker.index, float(lap - 16), 2.0f);
}

// A position far off the line loses the fit (the owner's flags kept); the
// next position on the line gives it back.
TEST_F(RacingLineTest, LosesTheFitOffTheLineAndRecovers) {
  WriteDemoTrack(0, 0);
  Load();
  RailTracker tracker = Tracker(0);
  tracker.speed = 10.0f;
  tracker.flags = 0x40;
  const Vec3 on = Built(0, 300).position;
  ASSERT_TRUE(RailAttach(&tracker, on));
  const float fitted = tracker.index;

  const Vec3 off = Vec3Add(on, Vec3Scale(Built(0, 300).right, 60.0f));
  EXPECT_FALSE(RailTrack(&tracker, off));
  EXPECT_EQ(tracker.flags, 0x40u | RAIL_TRACKER_LOST);
  EXPECT_NE(tracker.lastIndex, fitted);  // where the search stopped

  const Vec3 ahead = Built(0, 302).position;
  EXPECT_TRUE(RailTrack(&tracker, ahead));
  EXPECT_EQ(tracker.flags, 0x40u);
  EXPECT_NEAR(tracker.index, 302.0f, 1.0f);
  EXPECT_NEAR(tracker.lateralOffset, 0.0f, 0.3f);
}

// A computer car rides the repair lane, kept inside its band, and carries
// on along the main line where the lane ends.
TEST_F(RacingLineTest, RidesTheLaneOntoTheMainLine) {
  WriteDemoTrack(0, 0);
  Load();
  const int32_t laneCount = GetRailSampleCount(1);
  RailTracker tracker = Tracker(1);
  RailAttachAtIndex(&tracker, 20.0f);
  EXPECT_FLOAT_EQ(tracker.index, 20.0f);
  EXPECT_EQ(tracker.previous.position.x, tracker.current.position.x);
  RailSetLateralTarget(&tracker, 50.0f);
  EXPECT_FLOAT_EQ(tracker.lateralTarget, GetRacingLine(1)[0].narrowestRight);
  RailSetLateralTarget(&tracker, -50.0f);
  EXPECT_FLOAT_EQ(tracker.lateralTarget, GetRacingLine(1)[0].narrowestLeft);
  RailSetLateralTarget(&tracker, 1.0f);
  tracker.lateralStiffness = 4.0f;
  tracker.lateralDamping = 3.0f;
  RailSetTargetSpeed(&tracker, 24.0f, 2.0f);

  const float dt = 1.0f / 30.0f;
  float lastIndex = tracker.index, laneOffset = 0.0f;
  int frames = 0;
  while (tracker.line == 1 && frames < 2000) {
    RailAdvance(&tracker, dt);
    ++frames;
    if (tracker.line != 1) break;
    EXPECT_GE(tracker.index, lastIndex);
    lastIndex = tracker.index;
    laneOffset = tracker.lateralOffset;
    // On the ground (the road lies at the line's height less one).
    EXPECT_GE(tracker.current.position.z, tracker.groundHeight);
  }
  ASSERT_EQ(tracker.line, 0);
  EXPECT_FLOAT_EQ(tracker.speed, 24.0f);
  EXPECT_NEAR(laneOffset, 1.0f, 0.05f);  // the spring has settled on the target
  EXPECT_EQ(tracker.count, GetRailSampleCount(0));
  // It comes onto the main line where the lane rejoins it.
  const float rejoin = gLaneToMainOffset + gLaneToMainSlope * float(laneCount);
  EXPECT_NEAR(tracker.index, rejoin, 6.0f);
  EXPECT_EQ(tracker.flags & RAIL_TRACKER_LOST, 0u);
}

// A run of samples without a valid height becomes airborne: heights between
// the valid samples either side, lowered by 20000, made true again when
// interpolated. A run still open near the end stays marked.
TEST_F(RacingLineTest, RefillsRunsWithoutHeight) {
  std::vector<RailSample> line = Straight(100, 2.0f, 8.0f);
  for (int i = 40; i < 45; ++i) line[i].position.z = -1.0e9f;
  for (int i = 97; i <= 100; ++i) line[i].position.z = -1.0e9f;
  WriteLines(line, {});
  SelectTrack(0, 0, {0, 0, 0});
  Load();
  for (int i = 30; i < 90; ++i) {
    const float z = Built(0, i).position.z;
    if (i >= 40 && i < 45) {
      EXPECT_NEAR(z, 2.0f - 20000.0f, 0.01f) << i;
    } else if (z > -10000.0f) {
      EXPECT_NEAR(z, 2.0f, 0.01f) << i;
    }
  }
  RailSample between;
  RailInterpolate(&between, Built(0, 41), Built(0, 42), 0.25f);
  EXPECT_NEAR(between.position.z, 2.0f, 0.01f);
  RailInterpolate(&between, Built(0, 30), Built(0, 42), 0.5f);
  EXPECT_NEAR(between.position.z, 2.0f, 0.01f);
  EXPECT_LT(Built(0, 98).position.z, -1.0e6f);
}

// A wall beside the line leaves the band 4.5 inside it; a line of 40
// samples or fewer is not narrowed.
TEST_F(RacingLineTest, NarrowsTheBandAgainstWalls) {
  tools::WallGridFile walls;
  walls.extentX = walls.extentY = 400.0f;
  // A wall along y = -6 (to the right of travel along +x), facing the line.
  walls.AddTriangle({-20, -6, -10}, {-20, -6, 30}, {150, -6, -10});
  walls.AddTriangle({150, -6, -10}, {-20, -6, 30}, {150, -6, 30});
  std::filesystem::create_directories(HostPath(kCityFolder));
  ASSERT_TRUE(tools::WriteHostFile(HostPath(kCityFolder) + "TheCity.walls", walls.Finish()));
  ASSERT_TRUE(LoadWalls(kCityBase));
  SelectTrack(0, 0, {0, 0, 0});
  // A sample already narrowed casts too short to meet the wall again, so the
  // narrowing reaches 19 samples past the last sample whose band still met
  // it: of 100 samples, 80.
  struct Case {
    int samples, narrowed;
    float right;
  } cases[] = {{100, 80, 1.5f}, {40, 40, 10.0f}};
  for (const Case& c : cases) {
    WriteLines(Straight(c.samples, 1.0f, 10.0f), {});
    Load();
    for (int i = 0; i < c.narrowed; ++i) {
      EXPECT_NEAR(Built(0, i).rightLimit, c.right, 0.01f) << c.samples << " " << i;
      EXPECT_NEAR(Built(0, i).leftLimit, -10.0f, 0.01f) << c.samples << " " << i;
    }
    EXPECT_NEAR(GetRacingLine(0)[0].narrowestRight, c.right, 0.01f);
  }
}

// Corner factors from the turn between sections: the cosine to three
// places, at least 0.3, and 1.0 for a turn of more than 90 degrees; the
// first section always 0.9.
TEST_F(RacingLineTest, GivesSectionsTheirCornerFactors) {
  SelectTrack(0, 0, {0, 0, 0});
  struct Case {
    float degreesPerSection;
    float factor;
  } cases[] = {{36.0f, 0.809f}, {75.0f, 0.3f}, {120.0f, 1.0f}, {0.0f, 1.0f}};
  for (const Case& c : cases) {
    const float turn = c.degreesPerSection * 3.14159265f / 180.0f / 64.0f;  // per unit
    std::vector<RailSample> line;
    Vec3 p{0, 0, 1};
    float heading = 0.0f;
    for (int i = 0; i <= 640; ++i) {
      line.push_back(Sample(p, {std::sin(heading), -std::cos(heading), 0}, -2.0f, 2.0f));
      heading += turn;
      p = Vec3Add(p, Vec3{std::cos(heading), std::sin(heading), 0});
    }
    WriteLines(line, {});
    Load();
    ASSERT_EQ(GetRacingLineCount(0), 11);
    const RailSection* s = GetRacingLine(0);
    EXPECT_FLOAT_EQ(s[0].cornerFactor, 0.9f);
    // (Section 0's direction comes from the line's drawn-in start.)
    for (int k = 2; k <= 9; ++k) EXPECT_NEAR(s[k].cornerFactor, c.factor, 0.0015f) << c.degreesPerSection << " " << k;
  }
}

// Segment search and projection: samples lie one unit apart and a segment
// reaches two units on, so a point belongs to the first segment of the
// search that reaches it: a point exactly on a sample to the one before.
TEST_F(RacingLineTest, FindsTheSegmentOfAPosition) {
  WriteLines(Straight(200, 1.0f, 5.0f), {});
  SelectTrack(0, 0, {0, 0, 0});
  Load();
  int32_t i = 30;
  ASSERT_TRUE(RailFindSegment(0, Built(0, 50).position, &i, true, nullptr));
  EXPECT_EQ(i, 49);
  const Vec3 p{60.25f, -2.0f, 1.0f};
  float fraction = 0.0f, lateral = 0.0f;
  i = 30;
  ASSERT_TRUE(RailFindSegment(0, p, &i, true, nullptr));
  EXPECT_EQ(i, 59);
  RailProject(0, p, &fraction, &lateral, i);
  EXPECT_FLOAT_EQ(fraction, 1.0f);
  EXPECT_NEAR(lateral, 2.0f, 0.01f);  // to the right
  i = 61;  // the search starts one segment behind
  ASSERT_TRUE(RailFindSegment(0, p, &i, true, nullptr));
  EXPECT_EQ(i, 60);
  RailProject(0, p, &fraction, &lateral, i);
  EXPECT_NEAR(fraction, 0.25f, 0.001f);
  // Outside the band, or beyond the search limit: not found, with the
  // nearest segment seen.
  i = 30;
  int32_t nearest = -1;
  EXPECT_FALSE(RailFindSegment(0, Vec3{60.25f, -7.0f, 1.0f}, &i, true, &nearest));
  EXPECT_EQ(nearest, 59);
  i = 0;
  EXPECT_FALSE(RailFindSegment(0, Vec3{150.5f, 0.0f, 1.0f}, &i, true, nullptr));
  EXPECT_EQ(i, 101);
  // Walking back from ahead.
  i = 120;
  ASSERT_TRUE(RailFindSegment(0, Vec3{100.5f, 0.0f, 1.0f}, &i, false, nullptr));
  EXPECT_EQ(i, 102);
}

// Distances in index units between two trackers, wrapping round the line.
TEST_F(RacingLineTest, MeasuresDistancesBetweenTrackers) {
  struct Case {
    int lineA;
    float a;
    int lineB;
    float b;
    float ahead, gap;
  } cases[] = {
      {0, 100, 0, 150, 50, 50},
      {0, 990, 0, 10, 20, 20},
      {0, 10, 0, 990, 980, 980},
      {0, 10, 1, 20, 0, 10000},
  };
  for (const Case& c : cases) {
    RailTracker a{}, b{};
    a.line = c.lineA, a.index = c.a, a.count = 1000;
    b.line = c.lineB, b.index = c.b, b.count = 1000;
    EXPECT_FLOAT_EQ(RailDistanceAhead(&a, &b), c.ahead) << c.a << " " << c.b;
    EXPECT_FLOAT_EQ(RailGap(&a, &b), c.gap) << c.a << " " << c.b;
  }
  // A gap past a whole count comes back by one count.
  RailTracker a{}, b{};
  a.count = b.count = 1000;
  b.index = 1200;
  EXPECT_FLOAT_EQ(RailGap(&a, &b), 200.0f);
}

// Files the race cannot use leave their line unbuilt and trackers on it
// untouched; a file of 48 x N bytes holds N - 1 samples.
TEST_F(RacingLineTest, RefusesFilesItCannotUse) {
  SelectTrack(0, 0, {0, 0, 0});
  const std::string main = std::string(kCityFolder) + "tyrovas1.rail";
  std::vector<uint8_t> good;
  {
    std::string bytes = tools::RacingLineFile(Straight(99, 1.0f, 5.0f));  // 100 x 48 bytes
    good.assign(bytes.begin(), bytes.end());
  }
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int32_t count;
  };
  std::vector<uint8_t> truncated(good.begin(), good.end() - 10);
  std::vector<uint8_t> huge = good;
  PutLe32(huge, 0, 11001u * 48u);
  std::vector<uint8_t> empty(good.begin(), good.begin() + 4);
  PutLe32(empty, 0, 0);
  const Case cases[] = {{"whole", good, 99},      {"missing", {}, 0},     {"truncated", truncated, 0},
                        {"too long", huge, 0},     {"no samples", empty, 0}, {"no count", {1, 2}, 0}};
  for (const Case& c : cases) {
    std::filesystem::remove(HostPath(main));
    if (!c.file.empty()) WriteHost(main, c.file);
    Load();
    EXPECT_EQ(GetRailSampleCount(0), c.count) << c.what;
    EXPECT_EQ(GetRacingLine(0) != nullptr, c.count > 0) << c.what;
    EXPECT_EQ(GetRacingLine(1), nullptr) << c.what;
    RailTracker tracker{};
    tracker.index = 7.0f;
    RailAttachAtIndex(&tracker, 3.0f);
    EXPECT_FLOAT_EQ(tracker.index, c.count > 0 ? 3.0f : 7.0f) << c.what;
    EXPECT_EQ(RailAttach(&tracker, Vec3{20.5f, 0, 1}), c.count > 0) << c.what;
  }
}

// A main line that can give no lap line is named, with what is wrong with
// it, when the race loads it, and by RacingLineProblem for the check before
// a credit is taken: a missing or empty file, samples all at one place (a
// zero-filled file), a sample that is no number, another track's line far
// from the start/finish point, and no band there. A whole line is not.
TEST_F(RacingLineTest, AMainLineThatCanGiveNoLapLineIsNamed) {
  const Vec3 startFinish{0.0f, 0.0f, 1.0f};
  SelectTrack(0, 0, startFinish);
  const std::string main = std::string(kCityFolder) + "tyrovas1.rail";
  const std::string log = HostPath("log.txt");
  const auto file = [](const std::vector<RailSample>& line) {
    const std::string bytes = tools::RacingLineFile(line);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  };
  std::vector<uint8_t> zeros(4 + 200 * 48, 0);
  PutLe32(zeros, 0, 200u * 48u);
  std::vector<uint8_t> empty(4, 0);
  std::vector<RailSample> foreign = Straight(199, 1.0f, 5.0f);
  for (RailSample& s : foreign) s.position.x += 500.0f;
  std::vector<RailSample> noBand = Straight(199, 1.0f, 0.0f);
  std::vector<RailSample> notANumber = Straight(199, 1.0f, 5.0f);
  notANumber[50].position.y = std::nanf("");
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    const char* problem;  // empty: none
  };
  const Case cases[] = {
      {"whole", file(Straight(199, 1.0f, 5.0f)), ""},
      {"missing", {}, "holds no racing line"},
      {"empty", empty, "holds no racing line"},
      {"zero-filled", zeros, "has 200 samples lying on top of one another"},
      {"not a number", file(notANumber), "has sample 50 at no place"},
      {"another track's", file(foreign), "passes no nearer than 500 units to the track's start/finish point"},
      {"no band", file(noBand), "has no band at the start/finish point"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(HostPath(main));
    if (!c.file.empty()) WriteHost(main, c.file);
    std::filesystem::remove(log);
    ASSERT_TRUE(platform::DebugOutputSetFile(log));
    Load();
    platform::DebugOutputSetFile("");
    std::vector<uint8_t> samples(kRailBufferBytes, 0);
    const int32_t bytes = ReadTrackRacingLine(0, 0, 1, samples.data(), kRailBufferBytes);
    const int32_t count = bytes > 0 ? (bytes - 1) / kRailSampleBytes : 0;
    const std::string problem = RacingLineProblem(samples.data(), count, startFinish);
    const std::vector<uint8_t> logBytes = ReadHost("log.txt");
    const std::string logged(logBytes.begin(), logBytes.end());
    if (c.problem[0] == '\0') {
      EXPECT_EQ(problem, "") << c.what;
      EXPECT_EQ(logged.find("no lap can be counted"), std::string::npos) << c.what << "\n" << logged;
      continue;
    }
    EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << c.what << ": " << problem;
    const std::string line = "Racing lines: " + TrackRacingLinePath(0, 0, 1) + " " + c.problem;
    EXPECT_NE(logged.find(line), std::string::npos) << c.what << "\n" << logged;
    EXPECT_NE(logged.find(": no lap can be counted on this track\n"), std::string::npos) << c.what << "\n" << logged;
  }
}

}  // namespace
