#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "gamedata/gamedb_layout.h"
#include "gamedb_fixture.h"
#include "tools/track_text_writer.h"

namespace {

using namespace gamedb_layout;

constexpr char kDbHost[] = "Data/qz.db";

TEST_F(GameDbTest, MissingFileGivesTheDefaultsAndExitWritesTheSixSections) {
  OpenGameDb();
  EXPECT_EQ(gGameDb.GetMasterVolume(), 20u);
  EXPECT_EQ(gGameDb.GetMenuVolume(), 18u);
  EXPECT_EQ(gGameDb.GetSoundChannels(), 6u);
  EXPECT_STREQ(gGameDb.GetLocalProfile()->name, "Player");
  EXPECT_EQ(gGameDb.GetLocalProfile()->netId, -1);
  EXPECT_EQ(gGameDb.GetKeyBinding(9), 66u);
  EXPECT_EQ(gGameDb.GetJoyButtonBinding(9), 2048u);
  EXPECT_STREQ(gGameDb.GetCarRecord(12)->name, "shadow");
  EXPECT_FLOAT_EQ(gGameDb.GetTrackLapRecord(11), 36000.0f);
  EXPECT_EQ(gGameDb.GetTrackRecord(12)->lapCount, 0u);  // records 12..23 stay zero

  ASSERT_TRUE(CloseGameDb());
  std::vector<uint8_t> file = ReadHost(kDbHost);
  ASSERT_EQ(file.size(), 986296u);
  EXPECT_EQ(Text(file, 0), "MUB - TYROVAST - ENGLISH");
  EXPECT_EQ(Le32(file, 32), 208u);
  // Cars come before the racers in the file.
  EXPECT_EQ(Text(file, 240), "forge");
  EXPECT_EQ(Text(file, 240 + 1128), "redoubtable");
  EXPECT_EQ(Le32(file, 240 + 1128 + 64), 50u);  // its body model
  const size_t tracks = 240 + 13 * 1128 + 20 * 60;
  EXPECT_EQ(Text(file, tracks + 39380), "Metro City");
  EXPECT_EQ(Le32(file, tracks + 39444), 3657u);
  EXPECT_EQ(Le32(file, tracks + 39452), 5u);
  EXPECT_EQ(Text(file, tracks + 40412 + 39380), "The Pole");
  const size_t profile = tracks + 24 * 40412;
  EXPECT_EQ(Text(file, profile), "Player");
  EXPECT_EQ(Le32(file, profile + 152), 0xFFFFFFFFu);  // net id -1
  EXPECT_EQ(Le32(file, profile + 176 + 20), 1u);      // snapshot word 5

  // Loading the file and saving it again gives the same bytes.
  gGameDb.Reset();
  OpenGameDb();
  ASSERT_TRUE(CloseGameDb());
  EXPECT_EQ(ReadHost(kDbHost), file);
}

TEST_F(GameDbTest, FileOfAnotherHeaderOrVersionGivesTheDefaults) {
  OpenGameDb();
  gGameDb.GetLocalProfile()->carIndex = 7;
  gGameDb.settings.customDetail.viewDistance = 321;
  ASSERT_TRUE(CloseGameDb());
  const std::vector<uint8_t> good = ReadHost(kDbHost);

  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  } cases[] = {
      {"version 207", 32, 207},
      {"other header text", 0, 0x2D42554E},  // "NUB-"
      {"header without its NUL", 24, 0x41414141},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> file = good;
    PutLe32(file, c.at, c.value);
    WriteHost(kDbHost, file);
    gGameDb.Reset();
    EXPECT_FALSE(gGameDb.Load(kGameDbPath));
    EXPECT_EQ(gGameDb.GetLocalCarIndex(), 1u);  // the default profile
    EXPECT_STREQ(gGameDb.GetCarRecord(0)->name, "forge");
    // The settings block keeps what was read where the defaults do not write.
    EXPECT_EQ(gGameDb.settings.customDetail.viewDistance, 321u);
  }
  WriteHost(kDbHost, good);
  gGameDb.Reset();
  EXPECT_TRUE(gGameDb.Load(kGameDbPath));
  EXPECT_EQ(gGameDb.GetLocalCarIndex(), 7u);
}

TEST_F(GameDbTest, ShortFileLoadsAsFarAsItGoesAndIsReported) {
  OpenGameDb();
  gGameDb.SetLocalPlayerName("Zed");
  gGameDb.SetMasterVolume(3);
  ASSERT_TRUE(CloseGameDb());
  std::vector<uint8_t> file = ReadHost(kDbHost);
  const size_t profile = kFileProfileOffset;
  file.resize(profile + 8);  // the profile's name only
  WriteHost(kDbHost, file);

  gGameDb.Reset();
  gGameDb.savedSnapshot.tag = 77;
  gGameDb.GetLocalProfile()->carIndex = 9;
  EXPECT_FALSE(gGameDb.Load(kGameDbPath));
  EXPECT_EQ(gGameDb.GetMasterVolume(), 3u);
  EXPECT_STREQ(gGameDb.GetLocalProfile()->name, "Zed");
  EXPECT_EQ(gGameDb.GetLocalCarIndex(), 9u);  // not in the file: kept
  EXPECT_EQ(gGameDb.GetSnapshotTag(), 77u);

  // Too short to hold the header: the defaults.
  file.resize(20);
  WriteHost(kDbHost, file);
  gGameDb.Reset();
  EXPECT_FALSE(gGameDb.Load(kGameDbPath));
  EXPECT_EQ(gGameDb.GetMasterVolume(), 20u);
}

std::vector<std::string> gLogged;

// A database whose track records cannot give a race (cut off by the file's
// end) names itself as the cause, and those records are built from the
// track description files as without a file; the records the file holds
// whole keep what they held, and the next save writes every record whole.
TEST_F(GameDbTest, TrackRecordsThatCannotGiveARaceAreBuiltFromTheirDescriptions) {
  tools::TrackText moon;
  moon.Header("startfinish").Numbers({12.5f, -3.0f, 1.0f});
  WriteHost("Data/models/tracks/TheMoon/Platinum/TheMoon.track",
            std::vector<uint8_t>(moon.Text().begin(), moon.Text().end()));
  OpenGameDb();
  gGameDb.tracks[0].lapRecord.time = 61.5f;
  gGameDb.tracks[3].lapRecord.time = 70.0f;
  gGameDb.tracks[3].info.startFinish[0] = 99.0f;
  ASSERT_TRUE(CloseGameDb());
  const std::vector<uint8_t> whole = ReadHost(kDbHost);
  const size_t track3 = kFileTracksOffset + 3 * kTrackRecordBytes;
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    std::string logged;  // the line that names the file
  } cases[] = {
      {"cut inside the description of track 3", std::vector<uint8_t>(whole.begin(), whole.begin() + track3 + 100),
       "is cut short inside track record 3 (TheMoon Platinum)"},
      {"cut inside the record tables of track 3",
       std::vector<uint8_t>(whole.begin(), whole.begin() + track3 + kTrackRecordBytes - 1),
       "is cut short inside track record 3 (TheMoon Platinum)"},
  };
  platform::DebugOutputSetObserver([](const std::string& line) { gLogged.push_back(line); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gLogged.clear();
    WriteHost(kDbHost, c.file);
    gGameDb.Reset();
    gGameDb.Load(kGameDbPath);
    const TrackRecord& t = *gGameDb.GetTrackRecord(3);
    EXPECT_EQ(t.lapCount, 5u);
    EXPECT_FLOAT_EQ(t.info.startFinish[0], 12.5f);  // from TheMoon.track
    EXPECT_FLOAT_EQ(gGameDb.GetTrackLapRecord(3), 36000.0f);
    EXPECT_STREQ(t.displayName, "Red Planet");
    EXPECT_FLOAT_EQ(gGameDb.GetTrackLapRecord(0), 61.5f);  // whole in the file
    for (int later = 4; later < kBuiltInTracks; ++later) EXPECT_EQ(gGameDb.GetTrackRecord(later)->lapCount, 4u - later / 8);
    bool named = false;
    for (const std::string& line : gLogged)
      named |= line.find("data\\qz.db " + c.logged + ": it is built from its track description file") != std::string::npos;
    EXPECT_TRUE(named) << ::testing::PrintToString(gLogged);
    ASSERT_TRUE(CloseGameDb());
    const std::vector<uint8_t> saved = ReadHost(kDbHost);
    ASSERT_EQ(saved.size(), whole.size());
    EXPECT_EQ(Le32(saved, track3 + 39452), 5u);
  }
  platform::DebugOutputSetObserver(nullptr);
}

TEST_F(GameDbTest, DisplaySettingsAreResetAtEveryStart) {
  OpenGameDb();
  gGameDb.SetScreenMode(800, 600, 32);
  gGameDb.SetDetailLevel(0);
  gGameDb.settings.fieldOfView = 70;
  gGameDb.settings.videoSync = 1;
  gGameDb.SetMasterVolume(7);
  ASSERT_TRUE(CloseGameDb());

  gGameDb.Reset();
  OpenGameDb();
  uint32_t w, h, d;
  gGameDb.GetScreenMode(&w, &h, &d);
  EXPECT_EQ(w, 640u);
  EXPECT_EQ(h, 480u);
  EXPECT_EQ(d, 16u);
  EXPECT_EQ(gGameDb.settings.detailLevel, 3u);
  EXPECT_EQ(gGameDb.GetViewDistance(), 850u);
  EXPECT_EQ(gGameDb.GetSoundChannels(), 6u);
  EXPECT_EQ(gGameDb.GetFieldOfView(), 90u);
  EXPECT_FALSE(gGameDb.IsVideoSyncOn());
  EXPECT_TRUE(gGameDb.IsDrawVideoWallsOn());
  EXPECT_EQ(gGameDb.GetFrameRateMode(), 2u);
  EXPECT_FALSE(gGameDb.IsStrongAi());
  EXPECT_EQ(gGameDb.GetMasterVolume(), 7u);  // not a display setting
}

// The sound page sets volumes 0..20: a file's larger volume is held to 20,
// which the sound's volume arithmetic takes.
TEST_F(GameDbTest, VolumesAboveTheSoundPagesRangeAreHeldToIt) {
  OpenGameDb();
  gGameDb.SetMasterVolume(7);
  gGameDb.SetEffectsVolume(21);
  gGameDb.SetMusicVolume(0xFFFFFFFFu);
  gGameDb.SetMenuVolume(0x80000000u);
  ASSERT_TRUE(CloseGameDb());
  gGameDb.Reset();
  OpenGameDb();
  EXPECT_EQ(gGameDb.GetMasterVolume(), 7u);
  EXPECT_EQ(gGameDb.GetEffectsVolume(), 20u);
  EXPECT_EQ(gGameDb.GetMusicVolume(), 20u);
  EXPECT_EQ(gGameDb.GetMenuVolume(), 20u);
}

// A host on track 6 sends its area with that track's description spoilt on
// the way; a client with a fresh database applies it.
template <class Spoil>
void ApplyHostAreaOfTrack6(Spoil spoil) {
  gGameDb.SetupRace("", 6, 4);
  gRaceSelection.circuit = 2;
  gRaceSelection.length = 1;
  gGameDb.CaptureSession();
  spoil(gGameDb.currentTrackCopy.info);
  std::vector<uint8_t> area(kSharedAreaBytes);
  WriteSharedArea(gGameDb, area.data());
  gGameDb.Reset();
  GameDbTest::ResetRaceSelection();
  OpenGameDb();
  ASSERT_TRUE(gGameDb.ApplyHostSession(area.data(), area.size()));
}

// A track description's numbers that are not finite, from the saved file or
// from a host's area, read as 0: they place cars, pick-ups and cameras.
TEST_F(GameDbTest, TrackDescriptionNumbersThatAreNotFiniteReadAsZero) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const auto spoil = [&](TrackInfo& t) {
    t.startFinish[1] = inf;
    t.grid[0][0] = nan;
    t.grid[19][2] = -inf;
    t.aiSpeed = nan;
    t.pickups[0].position[2] = inf;
    t.cameras[0].values[3] = nan;
    t.emitters[0].values[20] = -inf;
    t.grid[1][0] = 12.5f;
  };
  const auto expectFinite = [](const TrackInfo& t) {
    EXPECT_EQ(t.startFinish[1], 0.0f);
    EXPECT_EQ(t.grid[0][0], 0.0f);
    EXPECT_EQ(t.grid[19][2], 0.0f);
    EXPECT_EQ(t.aiSpeed, 0.0f);
    EXPECT_EQ(t.pickups[0].position[2], 0.0f);
    EXPECT_EQ(t.cameras[0].values[3], 0.0f);
    EXPECT_EQ(t.emitters[0].values[20], 0.0f);
    EXPECT_EQ(t.grid[1][0], 12.5f);
  };
  {
    SCOPED_TRACE("the saved file");
    OpenGameDb();
    spoil(gGameDb.GetTrackRecord(6)->info);
    ASSERT_TRUE(CloseGameDb());
    gGameDb.Reset();
    OpenGameDb();
    expectFinite(gGameDb.GetTrackRecord(6)->info);
  }
  {
    SCOPED_TRACE("a host's area");
    ApplyHostAreaOfTrack6(spoil);
    expectFinite(gGameDb.GetTrackRecord(6)->info);
  }
}

// The values that set a speed, a rate, a time or a count, read from the
// saved file, an attract copy or a host's area, are held to what the race
// takes: the computer cars' speed factor and speed level, the car ratings,
// the description's counts and texture steps; a file's behaviour class that
// is none of the four gives the car its built-in one.
TEST_F(GameDbTest, SpeedsRatesAndCountsFromOutsideAreHeldToWhatTheRaceTakes) {
  const auto spoilTrack = [](TrackInfo& t) {
    t.aiSpeed = 1e12f;
    t.cameraCount = 0x7FFFFFFF;
    t.textureAnimCount = 1;
    t.textureAnims[0].values[0] = 1e30f;
    t.textureAnims[0].values[1] = -0.25f;
  };
  const auto expectTrackHeld = [](const TrackInfo& t) {
    EXPECT_EQ(t.aiSpeed, kMostTrackAiSpeed);
    EXPECT_EQ(t.cameraCount, 64u);
    EXPECT_EQ(t.textureAnims[0].values[0], 1.0f);
    EXPECT_EQ(t.textureAnims[0].values[1], -0.25f);
  };
  const auto spoilDatabase = [&spoilTrack](GameDb& db, uint32_t track) {
    spoilTrack(db.GetTrackRecord(track)->info);
    db.settings.aiSpeedLevel = 0xFFFFFFFF;
    CarRecord& car = *db.GetCarRecord(2);
    for (uint32_t& r : car.ratings) r = 0x7FFFFFFF;
    car.rating100 = 0x80000000u;
    car.strength = 0xFFFFFFFF;
    car.rating108 = 1001;
    db.GetCarRecord(4)->ratings[1] = 250;  // in range: kept
  };
  const auto expectDatabaseHeld = [&expectTrackHeld](const GameDb& db, uint32_t track) {
    expectTrackHeld(db.tracks[track].info);
    EXPECT_EQ(db.settings.aiSpeedLevel, kMostAiSpeedLevel);
    const CarRecord& car = db.cars[2];
    for (uint32_t r : car.ratings) EXPECT_EQ(r, kMostCarDrivingRating);
    EXPECT_EQ(car.rating100, kMostCarDrivingRating);
    EXPECT_EQ(car.strength, kMostCarStrength);
    EXPECT_EQ(car.rating108, kMostCarStrength);
    EXPECT_EQ(db.cars[4].ratings[1], 250u);
  };
  {
    SCOPED_TRACE("the saved file");
    OpenGameDb();
    spoilDatabase(gGameDb, 6);
    gGameDb.GetCarRecord(5)->behaviourClass = 0xFFFFFFFF;
    gGameDb.localProfile.racePoints = 0x80000000u;  // INT_MIN as the race reads it
    ASSERT_TRUE(CloseGameDb());
    gGameDb.Reset();
    OpenGameDb();
    expectDatabaseHeld(gGameDb, 6);
    EXPECT_EQ(gGameDb.cars[5].behaviourClass, 2u);  // "resolute"'s own
    EXPECT_EQ(gGameDb.localProfile.racePoints, 0u);
  }
  {
    SCOPED_TRACE("an attract copy");
    gRaceSelection.circuit = 1;
    gRaceSelection.length = 1;  // track 5
    gGameDb.Reset();
    OpenGameDb();
    gGameDb.SetupRace("", 5, 2);
    gGameDb.ResetEntrants();
    spoilDatabase(gGameDb, 5);
    ASSERT_TRUE(gGameDb.SaveAttractCopy());
    gGameDb.Reset();
    OpenGameDb();
    ASSERT_EQ(gGameDb.LoadAttractCopy(), GameDb::AttractCopy::kLoaded);
    expectDatabaseHeld(gGameDb, 5);
  }
  {
    SCOPED_TRACE("a host's area");
    gGameDb.Reset();
    OpenGameDb();
    ApplyHostAreaOfTrack6(spoilTrack);
    expectTrackHeld(gGameDb.tracks[6].info);
  }
}

// A saved local profile that names an input the cabinet does not have, no
// car, or joystick masks the wheel never gives would leave the paid car
// standing: each such field takes its default, and the file written at exit
// holds the default, so the next start drives too. Fields the cabinet can
// use are kept.
TEST_F(GameDbTest, ALocalProfileThatCouldNotDriveTakesTheCabinetsControlsAndSavesThem) {
  constexpr uint32_t kDefaultMasks[10] = {4, 8, 1, 2, 64, 128, 256, 512, 1024, 2048};
  struct Case {
    const char* what;
    uint32_t code, car;
    std::vector<std::pair<int, uint32_t>> masks;  // action, saved mask
    uint32_t expectCode, expectCar;
    std::vector<std::pair<int, uint32_t>> expectMasks;  // the others are the defaults
  };
  const Case cases[] = {
      {"no input", 0, 1, {}, 1, 1, {}},
      {"the second joystick", 4, 1, {}, 1, 1, {}},
      {"the mouse", 2, 1, {}, 1, 1, {}},
      {"a network player", 7, 1, {}, 1, 1, {}},
      {"the wheel, kept", 3, 5, {{4, 0x10}, {2, 0x2}, {3, 0x1}}, 3, 5, {{4, 0x10}, {2, 0x2}, {3, 0x1}}},
      {"every mask 0", 3, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}}, 3, 1,
       {}},
      {"the pedals on buttons", 3, 1, {{2, 0x100}, {3, 0x200}}, 3, 1, {}},
      {"selector and foreign bits", 1, 1, {{0, 0x40000004}, {8, 0x10000}, {9, 0x1000}}, 1, 1, {{9, 0x1000}}},
      {"no car", 3, 13, {}, 3, 1, {}},
  };
  const size_t profile = 240 + 13 * 1128 + 20 * 60 + 24 * 40412;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gGameDb.Reset();
    OpenGameDb();
    PlayerSlot& p = *gGameDb.GetLocalProfile();
    p.controlCode = c.code;
    p.carIndex = c.car;
    std::copy(std::begin(kDefaultMasks), std::end(kDefaultMasks), p.joyBindings);
    for (auto [action, mask] : c.masks) p.joyBindings[action] = mask;
    ASSERT_TRUE(CloseGameDb());
    gGameDb.Reset();
    OpenGameDb();
    uint32_t expect[10];
    std::copy(std::begin(kDefaultMasks), std::end(kDefaultMasks), expect);
    for (auto [action, mask] : c.expectMasks) expect[action] = mask;
    EXPECT_EQ(gGameDb.GetLocalControlCode(), c.expectCode);
    EXPECT_EQ(gGameDb.GetLocalCarIndex(), c.expectCar);
    for (int a = 0; a < 10; ++a) EXPECT_EQ(gGameDb.GetJoyButtonBinding(a), expect[a]) << "action " << a;
    ASSERT_TRUE(CloseGameDb());
    const std::vector<uint8_t> file = ReadHost(kDbHost);
    EXPECT_EQ(Le32(file, profile + 160), c.expectCode);
    EXPECT_EQ(Le32(file, profile + 132), c.expectCar);
    for (int a = 0; a < 10; ++a) EXPECT_EQ(Le32(file, profile + 56 + 4 * a), expect[a]) << "saved action " << a;
  }
}

// A car data file as the data builder writes it: 61 little-endian words.
std::vector<uint8_t> CarDataFile(uint32_t gears) {
  std::vector<uint8_t> b(244, 0);
  auto f = [&](int i, float v) { GameDbTest::PutF32(b, 4 * i, v); };
  f(5, 2.0f);  // drive ratio
  f(7, 4.0f);  // gear ratios
  f(8, 2.0f);
  f(9, 1.0f);
  GameDbTest::PutLe32(b, 40, gears);
  for (int i = 0; i < 32; ++i) f(14 + i, 0.5f * i);
  GameDbTest::PutLe32(b, 47 * 4, 77);
  f(55, 90.0f);
  f(56, 4.0f);
  GameDbTest::PutLe32(b, 57 * 4, 1234);
  return b;
}

TEST_F(GameDbTest, CarRecordTakesTheDerivedValuesOfItsCarDataFile) {
  OpenGameDb();
  ASSERT_TRUE(CloseGameDb());
  // Car 5 is the Steady car of the Iridium class.
  WriteHost("Data/Models/Car/Steady/Iridium/qzcar.dat", CarDataFile(2));
  gGameDb.Reset();
  OpenGameDb();  // the database file exists: the car files still count
  const CarHandling& h = gGameDb.GetCarRecord(5)->handling;
  EXPECT_FLOAT_EQ(h.torqueCurve[0], 0.0f);
  EXPECT_FLOAT_EQ(h.torqueCurve[31], 0.5f * 31 * 5.0f);
  EXPECT_EQ(h.gearValue0, 0.0f);
  EXPECT_FLOAT_EQ(h.gearValues[0], 1.0f / 8.0f);
  EXPECT_FLOAT_EQ(h.gearValues[1], 1.0f / 4.0f);
  EXPECT_FLOAT_EQ(h.gearValues[2], 1.0f / 2.0f);
  EXPECT_EQ(h.gearValues[3], 0.0f);
  EXPECT_EQ(h.gearCount, 2u);
  EXPECT_NEAR(h.angle, 1.5707963f, 1e-6f);
  EXPECT_FLOAT_EQ(h.reciprocal, 0.25f);
  EXPECT_EQ(h.carDataWordA, 1234u);
  EXPECT_EQ(h.carDataWordB, 77u);
  EXPECT_EQ(gGameDb.GetCarRecord(5)->carData.Word(CarData::kGearCount), 2u);
  EXPECT_EQ(gGameDb.GetCarRecord(5)->strength, 96u);  // the record keeps its own values
  EXPECT_TRUE(gGameDb.GetCarRecord(5)->shape.flags & kShapeSharedCornerValues);
  EXPECT_FLOAT_EQ(gGameDb.GetCarRecord(5)->shape.wallFriction, 0.5f);

  // A gear count beyond the handling record's gear values is limited.
  WriteHost("Data/Models/Car/Steady/Iridium/qzcar.dat", CarDataFile(50));
  gGameDb.BuildCarRecord(5);
  EXPECT_EQ(h.gearCount, 6u);
  EXPECT_NEAR(h.angle, 1.5707963f, 1e-6f);

  // The torque curve and the centre of mass go to the car's physics: a
  // number that is not finite, or a torque too large to stay finite x 5,
  // reads as 0.
  std::vector<uint8_t> damaged = CarDataFile(2);
  PutF32(damaged, 4 * 11, std::numeric_limits<float>::quiet_NaN());
  PutF32(damaged, 4 * 13, -std::numeric_limits<float>::infinity());
  PutF32(damaged, 4 * 14, std::numeric_limits<float>::infinity());
  PutF32(damaged, 4 * 15, 3.0e38f);
  WriteHost("Data/Models/Car/Steady/Iridium/qzcar.dat", damaged);
  gGameDb.BuildCarRecord(5);
  const CarData& data = gGameDb.GetCarRecord(5)->carData;
  EXPECT_EQ(data.Float(CarData::kCentreOfMass), 0.0f);
  EXPECT_EQ(data.Float(CarData::kCentreOfMass + 2), 0.0f);
  EXPECT_EQ(h.torqueCurve[0], 0.0f);
  EXPECT_EQ(h.torqueCurve[1], 0.0f);
  EXPECT_FLOAT_EQ(h.torqueCurve[2], 0.5f * 2 * 5.0f);
  EXPECT_EQ(h.gearCount, 2u);

  // So do the gear values, the steering angle and rate: a ratio of 0, a
  // denormal reciprocal or an infinite angle gives 0, the others keep theirs.
  damaged = CarDataFile(2);
  PutF32(damaged, 4 * 8, 0.0f);
  PutF32(damaged, 4 * 55, std::numeric_limits<float>::infinity());
  PutF32(damaged, 4 * 56, -1e-44f);
  WriteHost("Data/Models/Car/Steady/Iridium/qzcar.dat", damaged);
  gGameDb.BuildCarRecord(5);
  EXPECT_FLOAT_EQ(h.gearValues[0], 1.0f / 8.0f);
  EXPECT_EQ(h.gearValues[1], 0.0f);
  EXPECT_FLOAT_EQ(h.gearValues[2], 1.0f / 2.0f);
  EXPECT_EQ(h.angle, 0.0f);
  EXPECT_EQ(h.reciprocal, 0.0f);
  PutF32(damaged, 4 * 5, 0.0f);  // no drive ratio: no gear has a value
  WriteHost("Data/Models/Car/Steady/Iridium/qzcar.dat", damaged);
  gGameDb.BuildCarRecord(5);
  for (float g : h.gearValues) EXPECT_EQ(g, 0.0f);
}

// A car data number that is finite but beyond what the car's physics takes
// reads as 0 like one that is not finite: a centre of mass far outside the
// car, a torque, brake factor or steering fall-off of no car, a drive ratio
// so small that every gear would spin the wheels without end, a steering
// lock of many turns and a steering time that never ends.
TEST_F(GameDbTest, CarDataNumbersBeyondWhatThePhysicsTakesReadAsZero) {
  OpenGameDb();
  std::vector<uint8_t> damaged = CarDataFile(2);
  PutF32(damaged, 4 * CarData::kCentreOfMass, 1e30f);
  PutF32(damaged, 4 * (CarData::kTorqueCurve + 2), -2147483648.0f);
  PutF32(damaged, 4 * CarData::kWordB, 1e30f);
  PutF32(damaged, 4 * CarData::kWordA, -1.0f);
  PutF32(damaged, 4 * CarData::kDriveRatio, 1e-30f);
  PutF32(damaged, 4 * CarData::kAngleDegrees, 1e30f);
  PutF32(damaged, 4 * CarData::kReciprocalOf, 1e30f);
  WriteHost("Data/Models/Car/Steady/Iridium/qzcar.dat", damaged);
  gGameDb.BuildCarRecord(5);
  const CarRecord& record = *gGameDb.GetCarRecord(5);
  const CarHandling& h = record.handling;
  EXPECT_EQ(record.carData.Float(CarData::kCentreOfMass), 0.0f);
  EXPECT_EQ(h.torqueCurve[2], 0.0f);
  EXPECT_FLOAT_EQ(h.torqueCurve[3], 0.5f * 3 * 5.0f);  // the others keep theirs
  EXPECT_EQ(std::bit_cast<float>(h.carDataWordB), 0.0f);
  EXPECT_EQ(std::bit_cast<float>(h.carDataWordA), 0.0f);
  for (float g : h.gearValues) EXPECT_EQ(g, 0.0f);
  EXPECT_EQ(h.angle, 0.0f);
  EXPECT_EQ(h.reciprocal, 0.0f);
}

TEST_F(GameDbTest, AttractCopyRoundTripNeverStopsTheLiveDatabaseBeingSaved) {
  gRaceSelection.circuit = 1;
  gRaceSelection.length = 1;  // track 5
  OpenGameDb();
  gGameDb.SetupRace("", 5, 2);
  gGameDb.SetLocalPlayerName("Demo");
  gGameDb.settings.detail.carLod = 2;
  gGameDb.ResetAllPlayerSlots();
  gGameDb.SetPlayerActive(0);
  gGameDb.SetPlayerName(0, "Pilot");
  gGameDb.ResetEntrants();
  gGameDb.RelinkEntrants();
  ASSERT_TRUE(gGameDb.SaveAttractCopy());
  const std::vector<uint8_t> copy = ReadHost("Data/replays/Attract_ThePole_Medium.Joy.db.60");
  ASSERT_EQ(copy.size(), 1056560u);
  EXPECT_EQ(copy[1056556], 1);
  EXPECT_EQ(Text(copy, 1030608), "Demo");
  EXPECT_EQ(Le32(copy, 43032), 0u);  // entrant name pointers are not stored
  EXPECT_EQ(gGameDb.attractCopyLoaded, 0);

  // Saving the copy does not stop the database being saved.
  ASSERT_TRUE(CloseGameDb());
  EXPECT_EQ(Text(ReadHost(kDbHost), kFileProfileOffset), "Demo");

  // The live database changes; the copy is loaded over it.
  gGameDb.SetLocalPlayerName("Live");
  gGameDb.SetMasterVolume(5);
  gGameDb.settings.detail.carLod = 0;
  gGameDb.GetTrackRecord(5)->tables[0][0].time = 12.5f;
  ASSERT_EQ(gGameDb.LoadAttractCopy(), GameDb::AttractCopy::kLoaded);
  EXPECT_EQ(gGameDb.attractCopyLoaded, 1);
  EXPECT_STREQ(gGameDb.GetLocalProfile()->name, "Demo");
  EXPECT_EQ(gGameDb.GetMasterVolume(), 5u);   // the machine's own setting
  EXPECT_EQ(gGameDb.settings.detail.carLod, 2u);  // the copy's level of detail
  EXPECT_FLOAT_EQ(gGameDb.GetRecordTime(5, 5, 0), 36000.0f);
  // Pointers are relinked into this object.
  int human = -1;
  for (int e = 0; e < kEntrants; ++e)
    if (gGameDb.IsEntrantHuman(e)) human = e;
  ASSERT_GE(human, 0);
  EXPECT_EQ(gGameDb.GetEntrantName(human), gGameDb.GetPlayerSlot(0)->name);
  EXPECT_STREQ(gGameDb.GetEntrantName(human), "Pilot");
  for (int i = 0; i < kEntrants; ++i) ASSERT_NE(gGameDb.entrantOrder[i], nullptr);
  EXPECT_TRUE(gGameDb.GetCarRecord(0)->shape.flags & kShapeSharedCornerValues);

  // Exit with the copy loaded saves the live database, not the copy.
  ASSERT_TRUE(CloseGameDb());
  std::vector<uint8_t> file = ReadHost(kDbHost);
  EXPECT_EQ(Text(file, kFileProfileOffset), "Live");
  EXPECT_EQ(Le32(file, 212), 5u);

  // After the demo race the live records come back.
  ASSERT_TRUE(gGameDb.RestoreLiveDatabase());
  EXPECT_EQ(gGameDb.attractCopyLoaded, 0);
  EXPECT_STREQ(gGameDb.GetLocalProfile()->name, "Live");
  EXPECT_FLOAT_EQ(gGameDb.GetRecordTime(5, 5, 0), 12.5f);
  EXPECT_EQ(gGameDb.settings.detail.carLod, 0u);
  EXPECT_FALSE(gGameDb.RestoreLiveDatabase());
}

TEST_F(GameDbTest, MissingOrShortAttractCopyChangesNothing) {
  gRaceSelection.circuit = 2;
  OpenGameDb();
  gGameDb.SetLocalPlayerName("Live");
  EXPECT_EQ(gGameDb.LoadAttractCopy(), GameDb::AttractCopy::kMissing);
  WriteHost("Data/replays/Attract_GrandKeys_Short.Joy.db.60", std::vector<uint8_t>(5000, 1));
  EXPECT_EQ(gGameDb.LoadAttractCopy(), GameDb::AttractCopy::kRefused);
  EXPECT_EQ(gGameDb.attractCopyLoaded, 0);
  EXPECT_STREQ(gGameDb.GetLocalProfile()->name, "Live");
  gRaceSelection.length = 3;  // no track: no copy
  EXPECT_FALSE(gGameDb.SaveAttractCopy());
}

// Offsets in the object image of the race values a copy or a host's area
// carries.
constexpr size_t kImageCurrentTrack = 2272 + 64;
constexpr size_t kImageGridPairs = 2272 + 72;
constexpr size_t kImagePlayers = 1440;
constexpr size_t kImageEntrants = 43032;
constexpr size_t kImageLocalProfile = 1030608;

struct HostileRaceValue {
  const char* name;
  size_t at;
  uint32_t value;
};
// Each names nothing in its table or lies outside its range; the copy's or
// area's track is 5.
const HostileRaceValue kHostileRaceValues[] = {
    {"track 1,000,000", kImageCurrentTrack, 1000000},
    {"a track other than the race's", kImageCurrentTrack, 6},
    {"grid place 20", kImageGridPairs + 3 * 8 + 4, 20},
    {"active player's car 13", kImagePlayers + 132, 13},
    {"active player's colour 8", kImagePlayers + 148, 8},
    {"active player's paint NaN", kImagePlayers + 96, 0x7FC00000},
    {"active player's paint 2.0", kImagePlayers + 104, 0x40000000},
    {"active player's gun type 200", kImagePlayers + 136, 200},
    {"active player's transmission 2", kImagePlayers + 137, 2},
    {"active player's race points 11", kImagePlayers + 172, 11},
    {"entrant's team 4", kImageEntrants + 2 * 124 + 8, 4},
    {"entrant's driver 5", kImageEntrants + 2 * 124 + 12, 5},
    {"entrant's car 1,000,000", kImageEntrants + 2 * 124 + 16, 1000000},
    {"computer cars' class 4", 42968, 4},
};

TEST_F(GameDbTest, AttractCopyWhoseRaceValuesNameNothingIsRefusedAndChangesNothing) {
  gRaceSelection.circuit = 1;
  gRaceSelection.length = 1;  // track 5
  OpenGameDb();
  gGameDb.SetupRace("", 5, 2);
  gGameDb.ResetAllPlayerSlots();
  gGameDb.SetPlayerActive(0);
  gGameDb.ResetEntrants();
  ASSERT_TRUE(gGameDb.SaveAttractCopy());
  const char* const name = "Data/replays/Attract_ThePole_Medium.Joy.db.60";
  const std::vector<uint8_t> good = ReadHost(name);
  gGameDb.SetLocalPlayerName("Live");
  gGameDb.GetTrackRecord(5)->tables[0][0].time = 12.5f;

  std::vector<HostileRaceValue> cases(std::begin(kHostileRaceValues), std::end(kHostileRaceValues));
  cases.push_back({"local player's car 13", kImageLocalProfile + 132, 13});
  cases.push_back({"local player's colour 8", kImageLocalProfile + 148, 8});
  cases.push_back({"unlocked class 4", 40, 4});
  cases.push_back({"car level of detail 3", 152, 3});
  cases.push_back({"car behaviour class 4", 46056 + 1128 * 2 + 1124, 4});
  for (const HostileRaceValue& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> copy = good;
    PutLe32(copy, c.at, c.value);
    WriteHost(name, copy);
    EXPECT_EQ(gGameDb.LoadAttractCopy(), GameDb::AttractCopy::kRefused);
    EXPECT_EQ(gGameDb.attractCopyLoaded, 0);
    EXPECT_FALSE(gGameDb.HasLiveDatabaseAside());
    EXPECT_EQ(gGameDb.GetCurrentTrack(), 5u);
    EXPECT_STREQ(gGameDb.GetLocalProfile()->name, "Live");
    EXPECT_FLOAT_EQ(gGameDb.GetRecordTime(5, 5, 0), 12.5f);
  }
  WriteHost(name, good);
  EXPECT_EQ(gGameDb.LoadAttractCopy(), GameDb::AttractCopy::kLoaded);
}

TEST_F(GameDbTest, SaveThatCannotWriteReportsFailureAndLeavesTheOldFile) {
  OpenGameDb();
  EXPECT_FALSE(gGameDb.Save("nofolder\\qz.db"));
  ASSERT_TRUE(CloseGameDb());
  std::vector<uint8_t> before = ReadHost(kDbHost);
  // A folder where the file should be: nothing replaced, no temporary left.
  std::filesystem::create_directories(HostPath("Data/blocked.db"));
  EXPECT_FALSE(gGameDb.Save("data\\blocked.db"));
  for (const auto& entry : std::filesystem::directory_iterator(HostPath("Data")))
    EXPECT_EQ(entry.path().filename().string().rfind("blocked.db.", 0), std::string::npos) << entry.path();
  EXPECT_EQ(ReadHost(kDbHost), before);
}

TEST_F(GameDbTest, DefaultDatabaseWriterGivesWhatAMissingFileGives) {
  ASSERT_TRUE(WriteDefaultGameDb("data\\built.db"));
  OpenGameDb();
  ASSERT_TRUE(CloseGameDb());
  EXPECT_EQ(ReadHost("Data/built.db"), ReadHost(kDbHost));
}

TEST_F(GameDbTest, ClientKeepsItsSettingsAndRelinksTheHostArea) {
  OpenGameDb();
  gGameDb.ResetAllPlayerSlots();
  gGameDb.SetPlayerActive(1);
  gGameDb.SetPlayerName(1, "Host");
  gGameDb.GetPlayerSlot(1)->carIndex = 2;
  gGameDb.SetupRace("", 6, 4);
  gGameDb.GetTrackRecord(6)->info.aiSpeed = 1.25f;
  gRaceSelection.aiCarCount = 15;
  gRaceSelection.circuit = 2;
  gRaceSelection.length = 1;
  gRaceSelection.grid.seed = 4242;
  gGameDb.ResetEntrants();
  gGameDb.RelinkEntrants();
  gGameDb.CaptureSession();
  std::vector<uint8_t> area(kSharedAreaBytes);
  WriteSharedArea(gGameDb, area.data());

  // The client machine.
  gGameDb.Reset();
  ResetRaceSelection();
  OpenGameDb();
  gGameDb.SetScreenMode(800, 600, 32);
  gGameDb.SetMusicVolume(3);
  EXPECT_FALSE(gGameDb.ApplyHostSession(area.data(), area.size() - 1));
  ASSERT_TRUE(gGameDb.ApplyHostSession(area.data(), area.size()));
  uint32_t w, h, d;
  gGameDb.GetScreenMode(&w, &h, &d);
  EXPECT_EQ(w, 800u);
  EXPECT_EQ(gGameDb.GetMusicVolume(), 3u);
  EXPECT_EQ(gRaceSelection.aiCarCount, 15);
  EXPECT_EQ(gRaceSelection.GetTrackNumber(), 6);
  EXPECT_EQ(gRaceSelection.grid.seed, 4242);
  EXPECT_FLOAT_EQ(gGameDb.GetTrackAiSpeed(6), 1.25f);
  EXPECT_STREQ(gGameDb.GetCurrentTrackName(), "Grand Keys");
  bool hostFound = false;
  for (int e = 0; e < kEntrants; ++e) {
    ASSERT_NE(gGameDb.GetEntrantName(e), nullptr);
    if (gGameDb.IsEntrantHuman(e)) {
      EXPECT_STREQ(gGameDb.GetEntrantName(e), "Host");
      hostFound = true;
    }
  }
  EXPECT_TRUE(hostFound);
  // The standing order comes across as the positions say.
  for (int i = 0; i < kEntrants; ++i) EXPECT_EQ(gGameDb.entrantOrder[i]->position, uint32_t(i + 1));

  // A hostile area: a race value that names nothing in its table, or a
  // track other than its snapshot's, is refused and nothing of it is taken.
  const size_t areaSnapshot = 240 + kRacerRecords * 60 + 4 * 176;
  PutLe32(area, areaSnapshot + 4, 1);  // the snapshot's track: circuit 1 + 4 x length 1 = 5
  PutLe32(area, kImageCurrentTrack, 5);
  PutLe32(area, kImagePlayers + 144, 1);  // slot 0 active
  gGameDb.GetTrackRecord(5)->tables[0][0].time = 12.5f;
  for (const HostileRaceValue& c : kHostileRaceValues) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bad = area;
    PutLe32(bad, c.at, c.value);
    EXPECT_FALSE(gGameDb.ApplyHostSession(bad.data(), bad.size()));
    EXPECT_EQ(gRaceSelection.GetTrackNumber(), 6);
    EXPECT_EQ(gGameDb.GetCurrentTrack(), 6u);
    EXPECT_FLOAT_EQ(gGameDb.GetRecordTime(5, 5, 0), 12.5f);
  }
  ASSERT_TRUE(gGameDb.ApplyHostSession(area.data(), area.size()));
  EXPECT_EQ(gGameDb.GetCurrentTrack(), 5u);
}

TEST_F(GameDbTest, NetworkCopiesOfCarsAndRaceSnapshot) {
  OpenGameDb();
  std::vector<uint8_t> cars(kCarSectionBytes, 0xEE);
  EXPECT_EQ(gGameDb.CopyCarSection(cars.data()), 0u);
  EXPECT_EQ(gGameDb.CopyCarSection(nullptr), 0u);
  EXPECT_EQ(Text(cars, 1128 * 3), "arrow");
  for (size_t i = 0; i < 88; ++i) ASSERT_EQ(cars[1128 * 3 + 976 + 44 + i], 0) << i;
  EXPECT_EQ(Le32(cars, 1128 * 3 + 1124), 1u);

  gRaceSelection.aiCarCount = 11;
  gRaceSelection.circuit = 3;
  gRaceSelection.length = 2;
  gGameDb.settings.catchUp = 0;
  uint8_t snap[128];
  gGameDb.BuildRaceSnapshot(snap);
  EXPECT_EQ(gGameDb.savedSnapshot.aiCarCount, 11u);
  EXPECT_EQ(snap[16], 0);

  ResetRaceSelection();
  gGameDb.settings.catchUp = 1;
  gGameDb.ApplyRaceSnapshot(snap);
  EXPECT_EQ(gRaceSelection.aiCarCount, 11);
  EXPECT_EQ(gRaceSelection.GetTrackNumber(), 11);
  EXPECT_FALSE(gGameDb.IsCatchUpOn());

  // A host's snapshot or area with values that name no track, more
  // computer cars than the grid holds, or race words other than this
  // cabinet's (the third pushes a car on nitro), is refused and changes
  // nothing.
  struct Hostile {
    const char* name;
    size_t at;
    uint32_t value;
  } hostile[] = {{"circuit", 4, 1000}, {"length", 8, 3}, {"computer cars", 0, 40},
                 {"grid entrant", 40, 77}, {"nitro race word", 32, 0x7FFFFFFF}, {"first race word", 24, 2}};
  std::vector<uint8_t> area(kSharedAreaBytes);
  gamedb_layout::WriteSharedArea(gGameDb, area.data());
  const size_t areaSnapshot = 240 + kRacerRecords * 60 + 4 * 176;
  for (const Hostile& h : hostile) {
    SCOPED_TRACE(h.name);
    std::vector<uint8_t> bad(snap, snap + sizeof snap);
    PutLe32(bad, h.at, h.value);
    EXPECT_FALSE(gGameDb.ApplyRaceSnapshot(bad.data()));
    std::vector<uint8_t> badArea = area;
    std::memcpy(badArea.data() + areaSnapshot, bad.data(), bad.size());
    EXPECT_FALSE(gGameDb.ApplyHostSession(badArea.data(), badArea.size()));
    EXPECT_EQ(gRaceSelection.GetTrackNumber(), 11);
    EXPECT_EQ(gRaceSelection.aiCarCount, 11);
    EXPECT_EQ(gRaceSelection.raceWords[2], 0);
  }
  EXPECT_EQ(gGameDb.GetTrackLapRecord(1008), 0.0f);
  EXPECT_EQ(gGameDb.GetTrackLapRecord(kTrackRecords), 0.0f);
}

}  // namespace
