/*
 * Drives the one global database, gGameDb, through its setters and compares what its getters then
 * return, with gRaceSelection supplying the game mode, the network flag and the number of computer
 * cars. Within a test, state carries over from block to block: the colours, standings and record
 * times expected late on depend on the calls made earlier, so steps cannot be reordered freely.
 * Tests that read car, track or roster records call OpenGameDb first.
 */
#include <cmath>

#include "gamedb_fixture.h"

namespace {

TEST_F(GameDbTest, DetailPresets) {
  struct Row {
    uint32_t level;
    // Same order as got below: level 1, for example, turns on smoke and debris, dither and
    // bilinear, and leaves the other four off.
    uint8_t flags[7];
    uint32_t hud, view;
    uint8_t sky, walls;
    uint32_t lod, channels;
    bool strong;
  } rows[] = {
      {0, {0, 0, 0, 0, 0, 0, 0}, 1, 250, 1, 0, 2, 4, true},
      {1, {0, 1, 0, 1, 1, 0, 0}, 1, 450, 0, 0, 2, 5, true},
      {2, {1, 1, 1, 1, 1, 1, 1}, 2, 500, 0, 0, 1, 6, false},
      {3, {1, 1, 1, 1, 1, 1, 1}, 2, 650, 1, 1, 1, 7, false},
      {4, {1, 1, 1, 1, 1, 1, 1}, 2, 1000, 1, 1, 0, 8, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.level);
    gGameDb.SetDetailLevel(r.level);
    const bool got[7] = {gGameDb.IsSkidMarksOn(),   gGameDb.IsSmokeAndDebrisOn(), gGameDb.IsParticleEffectsOn(),
                         gGameDb.IsDitherOn(),      gGameDb.IsBilinearOn(),       gGameDb.IsMipmappingOn(),
                         gGameDb.IsReflectionsOn()};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(got[i], r.flags[i] != 0) << i;
    EXPECT_EQ(gGameDb.settings.detail.hudDetail, r.hud);
    EXPECT_EQ(gGameDb.GetViewDistance(), r.view);
    EXPECT_EQ(gGameDb.IsDrawSkyOn(), r.sky != 0);
    EXPECT_EQ(gGameDb.IsDrawVideoWallsOn(), r.walls != 0);
    EXPECT_EQ(gGameDb.GetCarLod(), r.lod);
    EXPECT_EQ(gGameDb.GetSoundChannels(), r.channels);
    EXPECT_EQ(gGameDb.IsStrongAi(), r.strong);
    EXPECT_EQ(gGameDb.settings.detailLevel, r.level);
  }
  // Custom: the saved block, nothing else.
  gGameDb.SetDetailLevel(4);
  // Start from the level 4 values and change two fields, so the values read at level 5 can be told
  // from the preset: 777 against 1000 for the view distance.
  gGameDb.settings.customDetail = gGameDb.settings.detail;
  gGameDb.settings.customDetail.drawSky = 0;
  gGameDb.settings.customDetail.viewDistance = 777;
  gGameDb.SetDetailLevel(5);
  EXPECT_FALSE(gGameDb.IsDrawSkyOn());
  EXPECT_EQ(gGameDb.GetViewDistance(), 777u);
  EXPECT_EQ(gGameDb.GetSoundChannels(), 8u);
  // A level past custom is stored as given, and the view distance in force stays at 777.
  gGameDb.SetDetailLevel(6);
  EXPECT_EQ(gGameDb.settings.detailLevel, 6u);
  EXPECT_EQ(gGameDb.GetViewDistance(), 777u);
}

TEST_F(GameDbTest, GuardedGettersAndNetworkGameOverrides) {
  OpenGameDb();
  EXPECT_EQ(gGameDb.GetCarRecord(13), nullptr);
  EXPECT_NE(gGameDb.GetCarRecord(12), nullptr);
  EXPECT_EQ(gGameDb.GetTrackRecord(24), nullptr);
  EXPECT_NE(gGameDb.GetTrackRecord(23), nullptr);
  // A car index past 12 gives model 0, so callers get a number without a record behind it.
  EXPECT_EQ(gGameDb.GetCarBodyModel(13), 0u);
  EXPECT_EQ(gGameDb.GetCarWheelModel(13, 0), 0u);
  EXPECT_EQ(gGameDb.GetCarBodyModel(12), 57u);
  EXPECT_EQ(gGameDb.GetCarWheelModel(11, 3), 45u);
  // No slot holds this net id. The miss is reported as 4, one past the highest slot these tests
  // use, and not as -1 as in the grid lookups.
  EXPECT_EQ(gGameDb.FindPlayerByNetId(12345), 4);

  gGameDb.settings.aiSpeedLevel = 3;
  gGameDb.settings.strongAi = 0;
  gGameDb.settings.detail.carLod = 2;
  // 0x5 is bits 0 and 2. Every bit of the mask must be set: 0x4 passes, while 0x6 fails because
  // bit 1 is clear.
  gGameDb.GetLocalProfile()->flags = 0x5;
  EXPECT_EQ(gGameDb.GetAiSpeedLevel(), 3u);
  EXPECT_FALSE(gGameDb.IsStrongAi());
  EXPECT_EQ(gGameDb.GetCarLod(), 2u);
  EXPECT_TRUE(gGameDb.TestProfileFlags(0x4));
  EXPECT_FALSE(gGameDb.TestProfileFlags(0x6));
  // Nothing but this flag changes before the same getters are asked again, so the new answers come
  // from the network game and not from the settings: speed level 3 reads as 1 and car detail 2 as
  // 1.
  gRaceSelection.networkGame = 1;
  EXPECT_EQ(gGameDb.GetAiSpeedLevel(), 1u);
  EXPECT_TRUE(gGameDb.IsStrongAi());
  EXPECT_EQ(gGameDb.GetCarLod(), 1u);
  EXPECT_FALSE(gGameDb.TestProfileFlags(0x4));

  // Counts from a file never reach past their records.
  TrackRecord* t = gGameDb.GetTrackRecord(2);
  t->info.pickupCount = 100000;
  // Read as signed this would be -1 and slip under an upper limit; the count has to be compared as
  // unsigned to come out as 100.
  t->info.lightCount = 0xFFFFFFFF;
  // One above the limit, as is the fog count of 33, to pin the exact bounds of 64 and 32.
  t->info.cameraCount = 65;
  t->info.localFogCount = 33;
  EXPECT_EQ(gGameDb.GetTrackPickupCount(2), 256u);
  EXPECT_EQ(gGameDb.GetTrackLightCount(2), 100u);
  EXPECT_EQ(gGameDb.GetTrackCameraCount(2), 64u);
  EXPECT_EQ(gGameDb.GetTrackLocalFogCount(2), 32u);
  float colour[4] = {9, 9, 9, 9};
  gGameDb.GetTrackAmbientLight(colour, 2);
  EXPECT_EQ(colour[0], 0.0f);
  // Too large for an int32_t, where a plain conversion is undefined in C++. The getter writes 0,
  // and the 5 put in value beforehand shows that it does write.
  t->info.pickups[3].value = 1e30f;
  t->info.pickups[3].type = 8;
  float place[3];
  int32_t value = 5;
  EXPECT_EQ(gGameDb.GetTrackPickup(2, 3, place, &value), 8u);
  EXPECT_EQ(value, 0);
  // The conversion cuts towards zero: -2.7 gives -2, where rounding down would give -3.
  t->info.pickups[3].value = -2.7f;
  gGameDb.GetTrackPickup(2, 3, place, &value);
  EXPECT_EQ(value, -2);
}

TEST_F(GameDbTest, PlaceOnGridSpreadsTheFieldOverTheTwentyPlaces) {
  gRaceSelection.aiCarCount = 9;
  gGameDb.SetPlayerActive(0);  // n = 10
  gGameDb.SetupRace("race", 0, 5);
  // Indices go in pairs, and with ten entrants each pair skips a row of two: index 7 is the second
  // of pair 3, so its place is 3 * 4 + 1 = 13.
  const int expected[10] = {0, 1, 4, 5, 8, 9, 12, 13, 16, 17};
  for (int i = 0; i < 10; ++i) gGameDb.PlaceOnGrid(i, 100 + i);
  for (int i = 0; i < 10; ++i) {
    // The two lookups differ: entrant 103 stands at place 5, but its slot is the index it was
    // placed with, 3.
    EXPECT_EQ(gGameDb.FindGridIndex(100 + i), expected[i]) << i;
    EXPECT_EQ(gGameDb.GetGridSlotOf(100 + i), i);
  }
  // Placing an entrant again moves it.
  gGameDb.PlaceOnGrid(2, 100);
  EXPECT_EQ(gGameDb.FindGridIndex(100), 4);
  // The old place is emptied, so the entrant does not stand on the grid twice.
  EXPECT_EQ(gGameDb.GetRaceSetup()->grid[0].entrant, -1);
  // An index past the field goes to pair 0.
  gGameDb.PlaceOnGrid(10, 200);
  // Index 10 would be the first of pair 5, but ten entrants make only pairs 0 to 4; as the first
  // of pair 0 it lands on place 0.
  EXPECT_EQ(gGameDb.FindGridIndex(200), 0);
  EXPECT_EQ(gGameDb.FindGridIndex(999), -1);
  EXPECT_EQ(gGameDb.GetGridSlotOf(999), -1);
  // With the full field every index has its own place.
  gRaceSelection.aiCarCount = 19;
  gGameDb.SetupRace("race", 0, 5);
  for (int i = 0; i < 20; ++i) gGameDb.PlaceOnGrid(i, i);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(gGameDb.FindGridIndex(i), i);
  // A network game takes the index as the place.
  gRaceSelection.gameMode = kGameModeNetwork;
  gGameDb.PlaceOnGrid(7, 300);
  EXPECT_EQ(gGameDb.FindGridIndex(300), 7);
}

// Each track has separate tables of ten times, lowest first. Length code 4 selects table 1 and
// code 5 table 0.
TEST_F(GameDbTest, InsertRecordTimeKeepsTheTableSortedAndRejectsSlowTimes) {
  OpenGameDb();
  RecordCar car;
  car.driverName = "A very long driver name";
  car.carIndex = 6;
  for (int i = 0; i < 7; ++i) car.bestLap[i] = 10.0f + i;
  const uint32_t kTrack = 3;
  for (int i = 0; i < 10; ++i) gGameDb.InsertRecordTime(kTrack, 4, car, 60.0f + i);
  EXPECT_FLOAT_EQ(gGameDb.GetRecordTime(kTrack, 4, 0), 60.0f);
  EXPECT_FLOAT_EQ(gGameDb.GetRecordTime(kTrack, 4, 9), 69.0f);
  EXPECT_FLOAT_EQ(gGameDb.GetRecordTime(kTrack, 5, 0), 36000.0f);  // other table untouched
  const TrackRecord* t = gGameDb.GetTrackRecord(kTrack);
  // The name is cut to 15 characters plus its NUL.
  EXPECT_STREQ(t->tables[1][0].name, "A very long dri");
  EXPECT_EQ(t->tables[1][0].car, 6u);
  EXPECT_EQ(t->tables[1][0].recordByte, 1);
  EXPECT_FLOAT_EQ(t->bestBlocks[1][6], 16.0f);

  // Equal to the tenth: not entered.
  car.driverName = "Tie9";
  gGameDb.InsertRecordTime(kTrack, 4, car, 69.0f);
  EXPECT_STRNE(t->tables[1][9].name, "Tie9");
  // Equal to an existing time: behind it.
  car.driverName = "Tie3";
  // A marker: if a time that is no new best replaced the best block, 99 would appear there in
  // place of 10.
  car.bestLap[0] = 99.0f;
  gGameDb.InsertRecordTime(kTrack, 4, car, 63.0f);
  EXPECT_FLOAT_EQ(t->tables[1][3].time, 63.0f);
  EXPECT_STRNE(t->tables[1][3].name, "Tie3");
  EXPECT_STREQ(t->tables[1][4].name, "Tie3");
  // The insertion at row 4 moved the later rows down by one, so 69 dropped out and 68 is now last.
  EXPECT_FLOAT_EQ(t->tables[1][9].time, 68.0f);
  EXPECT_FLOAT_EQ(t->bestBlocks[1][0], 10.0f);  // not a new best
  // Equal to the best: behind it, and the best block stays.
  gGameDb.InsertRecordTime(kTrack, 4, car, 60.0f);
  EXPECT_FLOAT_EQ(t->bestBlocks[1][0], 10.0f);
  // Not a number: never a record.
  gGameDb.InsertRecordTime(kTrack, 4, car, std::nanf(""));
  // The second 60.0 had already pushed out 68. Comparisons with NaN are false, so a wrongly
  // accepted one would either sit in this row or shift 66 into it.
  EXPECT_FLOAT_EQ(t->tables[1][9].time, 67.0f);
  // Other length codes use table 0.
  gGameDb.InsertRecordTime(kTrack, 9, car, 1.0f);
  EXPECT_FLOAT_EQ(gGameDb.GetRecordTime(kTrack, 5, 0), 1.0f);
  // 1.0 is a new best for table 0, so this time the block is replaced and the marker arrives.
  EXPECT_FLOAT_EQ(t->bestBlocks[0][0], 99.0f);
}

TEST_F(GameDbTest, AssignPlayerColourTakesTheFirstFreeColour) {
  auto set = [](int s, bool active, uint32_t colour, uint32_t state) {
    PlayerSlot* p = gGameDb.GetPlayerSlot(s);
    p->active = active;
    p->colourIndex = colour;
    p->netState = state;
  };
  set(0, true, 0, 2);
  set(1, true, 1, 2);
  set(2, true, 2, 2);
  set(3, true, 7, 0);
  // Slots 0 to 2 hold colours 0 to 2, so 3 is the lowest one free. The slot's own colour, 7, is
  // not kept.
  gGameDb.AssignPlayerColour(3);
  EXPECT_EQ(gGameDb.GetPlayerSlot(3)->colourIndex, 3u);
  float c[4];
  gGameDb.GetPlayerCarColour(c, 3);
  EXPECT_EQ(c[0], 0.0f);  // green
  EXPECT_EQ(c[1], 1.0f);
  EXPECT_EQ(gGameDb.GetPlayerSlot(3)->secondColour.b, 1.0f);
  // A slot in network state 1 and an inactive slot hold no colour.
  set(1, true, 1, 1);
  set(2, false, 2, 2);
  // Only slot 0 still counts, with colour 0. Both 1 and 2 are free and the lower one wins.
  gGameDb.AssignPlayerColour(3);
  EXPECT_EQ(gGameDb.GetPlayerSlot(3)->colourIndex, 1u);
  // A colour index another slot holds out of range takes no colour.
  set(0, true, 0, 2);
  set(1, true, 99, 2);
  gGameDb.AssignPlayerColour(3);
  EXPECT_EQ(gGameDb.GetPlayerSlot(3)->colourIndex, 1u);
}

TEST_F(GameDbTest, SortStandingsIsStable) {
  OpenGameDb();
  gGameDb.ResetEntrants();
  gGameDb.RelinkEntrants();
  for (int i = 0; i < kEntrants; ++i) EXPECT_EQ(gGameDb.entrants[i].position, uint32_t(i + 1));
  EXPECT_EQ(gGameDb.field.standingsValid, 1);

  // Different race counters, by points: equal points keep their order.
  gGameDb.field.raceCounterA = 1;
  gGameDb.field.raceCounterB = 0;
  for (auto& e : gGameDb.entrants) e.points = 0;
  gGameDb.entrants[7].points = 5;
  gGameDb.entrants[3].points = 5;
  gGameDb.entrants[12].points = 9;
  // With false and differing counters the points decide, highest first, and positions are
  // rewritten from 1: entrant 12 with 9 points, then 3 and 7 with 5 each in index order.
  gGameDb.SortStandings(false);
  EXPECT_EQ(gGameDb.entrantOrder[0], &gGameDb.entrants[12]);
  EXPECT_EQ(gGameDb.entrantOrder[1], &gGameDb.entrants[3]);
  EXPECT_EQ(gGameDb.entrantOrder[2], &gGameDb.entrants[7]);
  EXPECT_EQ(gGameDb.entrantOrder[3], &gGameDb.entrants[0]);
  EXPECT_EQ(gGameDb.entrants[7].position, 3u);

  // By position keeps the order just written.
  gGameDb.SortStandings(true);
  EXPECT_EQ(gGameDb.entrantOrder[0], &gGameDb.entrants[12]);
  EXPECT_EQ(gGameDb.entrantOrder[19], &gGameDb.entrants[19]);

  // Equal counters: the result of race number counter A, ascending.
  gGameDb.field.raceCounterB = 1;
  for (auto& e : gGameDb.entrants) e.results[1].result = 3;
  gGameDb.entrants[19].results[1].result = 1;
  // Equal counters outrank the argument: the race result decides even though true is passed. Those
  // tied on 3 keep their former order, so entrant 12 follows 19.
  gGameDb.SortStandings(true);
  EXPECT_EQ(gGameDb.entrantOrder[0], &gGameDb.entrants[19]);
  EXPECT_EQ(gGameDb.entrantOrder[1], &gGameDb.entrants[12]);
  // A race number past the result table leaves the order.
  gGameDb.field.raceCounterA = gGameDb.field.raceCounterB = 40;
  gGameDb.SortStandings(true);
  EXPECT_EQ(gGameDb.entrantOrder[0], &gGameDb.entrants[19]);

  // Teams by points, ties in order.
  gGameDb.teams[2].points = 4;
  gGameDb.teams[1].points = 4;
  gGameDb.teams[3].points = 1;
  // Teams are ranked even when the race number leaves the entrants' order alone. Team 1 precedes
  // team 2 on equal points although its points were set later.
  gGameDb.SortStandings(true);
  EXPECT_EQ(gGameDb.teamOrder[0]->team, 1u);
  EXPECT_EQ(gGameDb.teamOrder[1]->team, 2u);
  EXPECT_EQ(gGameDb.teamOrder[2]->team, 3u);
  EXPECT_EQ(gGameDb.teams[0].rank, 4u);
}

// Car numbers run four to a class, one per style: 6 and 10 both leave 2 when divided by 4, so both
// humans join team 2. Entrants come five to a team, and humans fill theirs from the last place
// back: slot 0 becomes entrant 14, slot 2 entrant 13.
TEST_F(GameDbTest, BuildEntrantsPutsHumansInTheirStyleTeam) {
  OpenGameDb();
  gRaceSelection.gameMode = kGameModeSingle;
  gGameDb.ResetAllPlayerSlots();
  gGameDb.SetLocalCarIndex(5);  // Iridium class
  gGameDb.SetPlayerActive(0);
  gGameDb.GetPlayerSlot(0)->carIndex = 6;  // Fast style
  gGameDb.SetPlayerName(0, "One");
  gGameDb.SetPlayerActive(2);
  gGameDb.GetPlayerSlot(2)->carIndex = 10;  // Fast style, Titanium class
  gGameDb.SetPlayerName(2, "Two");
  gGameDb.ResetEntrants();
  EXPECT_TRUE(gGameDb.IsEntrantHuman(14));
  EXPECT_STREQ(gGameDb.GetEntrantName(14), "One");
  EXPECT_TRUE(gGameDb.IsEntrantHuman(13));
  EXPECT_STREQ(gGameDb.GetEntrantName(13), "Two");
  EXPECT_EQ(gGameDb.GetEntrantCar(13), 10u);
  // One human's Titanium car lifts the computer cars from the local car's class 1 to class 2: 2 *
  // 4 + style 0 = 8.
  EXPECT_EQ(gGameDb.GetEntrantCar(0), 8u);  // class raised to Titanium
  EXPECT_FALSE(gGameDb.IsEntrantHuman(12));
  EXPECT_STREQ(gGameDb.GetEntrantName(0), gGameDb.roster[0].drivers[0]);
  EXPECT_STREQ(gGameDb.teams[3].name, "Team Kibachi");
  // The secret class outside game mode 1.
  gRaceSelection.gameMode = kGameModeNetwork;
  gGameDb.field.aiClass = 3;
  gGameDb.BuildEntrants();
  // Class 3 with style 0 is car 3 * 4 + 0 = 12.
  EXPECT_EQ(gGameDb.GetEntrantCar(0), 12u);
}

// Three copies with different rules: Put fills a slot whole, bindings included; Take brings a slot
// into the local profile but leaves the machine's keys, control code and protocol; Store updates a
// slot but leaves that slot's keys and control code.
TEST_F(GameDbTest, ProfileCopiesKeepTheMachineBindings) {
  OpenGameDb();
  PlayerSlot slot = *gGameDb.GetLocalProfile();
  std::snprintf(slot.name, sizeof slot.name, "Guest");
  slot.keyBindings[0] = 1;
  slot.controlCode = 7;
  slot.protocol = 9;
  slot.carIndex = 4;
  gGameDb.PutPlayerProfile(2, slot);
  gGameDb.TakePlayerProfile(2);
  EXPECT_STREQ(gGameDb.GetLocalProfile()->name, "Guest");
  EXPECT_EQ(gGameDb.GetLocalCarIndex(), 4u);
  EXPECT_EQ(gGameDb.GetKeyBinding(0), 37u);
  EXPECT_EQ(gGameDb.GetLocalControlCode(), 1u);
  EXPECT_EQ(gGameDb.GetLocalProfile()->protocol, 1u);

  PlayerSlot other = slot;
  other.keyBindings[0] = 55;
  other.controlCode = 3;
  other.carIndex = 11;
  gGameDb.StorePlayerProfile(2, other);
  EXPECT_EQ(gGameDb.GetPlayerCarIndex(2), 11u);
  // Still the values Put wrote, not the 55 and 3 in other, while the car did change to 11.
  EXPECT_EQ(gGameDb.GetPlayerSlot(2)->keyBindings[0], 1u);
  EXPECT_EQ(gGameDb.GetPlayerControlCode(2), 7u);
}

}  // namespace
