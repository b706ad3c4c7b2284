// The record tables of the registry: the five-place lap and race-time tables
// of each track and the ten-place points ranking, as the post-race pages
// fill them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../temp_folder.h"
#include "frontend/arcade/registry_store.h"
#include "frontend/attract/credit_start.h"
#include "gamedata/race_selection.h"
#include "platform/debug_output.h"
#include "platform/registry.h"

namespace {

class RecordTables : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::DebugOutputSetQuiet(true);
    ASSERT_TRUE(platform::RegistryOpenStore(home_.path()));
    SetPlayer("ALICE", 0);
  }
  void TearDown() override {
    SetPlayer("Unknown", 0);
    platform::DebugOutputSetQuiet(false);
  }
  static void SetPlayer(const char* name, int32_t chosenClass) {
    std::strncpy(gPlayerName, name, kPlayerNameSize - 1);
    gChosenClass = chosenClass;
  }
  static std::string Name(const char* format, int a, int b = -1) {
    char name[32];
    std::snprintf(name, sizeof name, format, a, b);
    return name;
  }
  // The lap table of a track as "holder time class" per place.
  static std::vector<std::string> LapTable(int track) {
    std::vector<std::string> rows;
    for (int p = 0; p < 5; ++p) {
      char row[128];
      const std::string holder = RegGetString(Name("BLN_%d_%d", track, p).c_str(), "Unknown");
      const std::string cls = RegGetString(Name("BLC_%d_%d", track, p).c_str(), "Iridium");
      std::snprintf(row, sizeof row, "%s %g %s", holder.c_str(),
                    RegGetFloat(Name("BL_%d_%d", track, p).c_str(), 36000.0f), cls.c_str());
      rows.push_back(row);
    }
    return rows;
  }
  static void SetRanking(const std::vector<std::pair<const char*, int>>& entries) {
    for (size_t i = 0; i < entries.size(); ++i) {
      RegSetString(Name("BPN_%d", int(i)).c_str(), entries[i].first);
      RegSetInt(Name("BPP_%d", int(i)).c_str(), entries[i].second);
    }
  }
  static std::string Ranking() {
    std::string out;
    for (int i = 0; i < 10; ++i) {
      if (i) out += ",";
      out += RegGetString(Name("BPN_%d", i).c_str(), "Unknown");
      out += "=" + std::to_string(RegGetInt(Name("BPP_%d", i).c_str(), 0));
    }
    return out;
  }
  TempFolder home_;
};

// Each insert is one write of the registry (the write sequence raised once):
// the entries it moves down and the new one reach the disk together, so a
// stop never leaves an entry in two places or a time under another name.
TEST_F(RecordTables, TimesEnterBelowEqualTimesAndShiftTheRestDown) {
  const uint32_t sequence = RegWriteSequence();
  SetPlayer("AL", 0);
  EXPECT_TRUE(UpdateRecordTables(50.0f, 4, 0, false));
  SetPlayer("BO", 1);
  EXPECT_TRUE(UpdateRecordTables(40.0f, 4, 0, false));
  SetPlayer("CY", 2);
  EXPECT_TRUE(UpdateRecordTables(60.0f, 4, 0, false));
  // An equal time goes behind the one that set it first.
  SetPlayer("DI", 3);
  EXPECT_TRUE(UpdateRecordTables(50.0f, 4, 0, false));
  EXPECT_EQ(LapTable(4), (std::vector<std::string>{"BO 40 IRIDIUM", "AL 50 PLATINUM", "DI 50 SECRET CAR",
                                                    "CY 60 TITANIUM", "Unknown 36000 Iridium"}));
  // A class outside 0..3 keeps the text of the place it takes.
  SetPlayer("EV", 7);
  EXPECT_TRUE(UpdateRecordTables(45.0f, 4, 0, false));
  EXPECT_EQ(LapTable(4), (std::vector<std::string>{"BO 40 IRIDIUM", "EV 45 PLATINUM", "AL 50 PLATINUM",
                                                    "DI 50 SECRET CAR", "CY 60 TITANIUM"}));
  EXPECT_EQ(RegWriteSequence() - sequence, 5u) << "five inserts";
  // A full table takes no equal or slower time; check-only writes nothing.
  EXPECT_FALSE(UpdateRecordTables(60.0f, 4, 0, false));
  EXPECT_TRUE(UpdateRecordTables(41.0f, 4, 0, true));
  EXPECT_EQ(LapTable(4)[1], "EV 45 PLATINUM");
  // The race-time table of the same track is another table; other tracks,
  // kinds and a NaN never enter.
  EXPECT_TRUE(UpdateRecordTables(90.0f, 4, 1, true));
  EXPECT_FALSE(UpdateRecordTables(10.0f, 12, 0, false));
  EXPECT_FALSE(UpdateRecordTables(10.0f, -1, 1, false));
  EXPECT_FALSE(UpdateRecordTables(10.0f, 4, 3, false));
  EXPECT_FALSE(UpdateRecordTables(std::nanf(""), 4, 0, false));
  EXPECT_EQ(RegWriteSequence() - sequence, 5u) << "a result that does not enter, or only checked, writes nothing";
}

TEST_F(RecordTables, PointsRankingCarriesTheOldEntriesDownAndKeepsThePlayerOnce) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, int>> before;
    const char* player;
    int points;
    bool enters;
    const char* after;
  } cases[] = {
      {"into an empty table", {}, "ALICE", 12, true,
       "ALICE=12,Unknown=0,Unknown=0,Unknown=0,Unknown=0,Unknown=0,Unknown=0,Unknown=0,Unknown=0,Unknown=0"},
      {"moves up: the older entry goes, the places below it stay",
       {{"A", 90}, {"B", 80}, {"ALICE", 70}, {"C", 60}, {"D", 50}}, "ALICE", 85, true,
       "A=90,ALICE=85,B=80,C=60,D=50,Unknown=0,Unknown=0,Unknown=0,Unknown=0,Unknown=0"},
      {"a lower total than the player's own entry", {{"A", 90}, {"ALICE", 70}, {"C", 60}}, "ALICE", 65, false,
       "A=90,ALICE=70,C=60,Unknown=0,Unknown=0,Unknown=0,Unknown=0,Unknown=0,Unknown=0,Unknown=0"},
      {"an equal total does not displace",
       {{"A", 90}, {"B", 80}}, "ALICE", 80, true,
       "A=90,B=80,ALICE=80,Unknown=0,Unknown=0,Unknown=0,Unknown=0,Unknown=0,Unknown=0,Unknown=0"},
      {"a full table of better totals",
       {{"A", 99}, {"B", 98}, {"C", 97}, {"D", 96}, {"E", 95}, {"F", 94}, {"G", 93}, {"H", 92}, {"I", 91}, {"J", 90}},
       "ALICE", 90, false, "A=99,B=98,C=97,D=96,E=95,F=94,G=93,H=92,I=91,J=90"},
      {"the last entry falls off",
       {{"A", 99}, {"B", 98}, {"C", 97}, {"D", 96}, {"E", 95}, {"F", 94}, {"G", 93}, {"H", 92}, {"I", 91}, {"J", 90}},
       "ALICE", 95, true, "A=99,B=98,C=97,D=96,E=95,ALICE=95,F=94,G=93,H=92,I=91"},
  };
  for (const Case& c : cases) {
    TempFolder fresh;
    ASSERT_TRUE(platform::RegistryOpenStore(fresh.path()));
    SetRanking(c.before);
    SetPlayer(c.player, 0);
    const std::string before = Ranking();
    const uint32_t sequence = RegWriteSequence();
    EXPECT_EQ(UpdateRecordTables(0.0f, c.points, 2, true), c.enters) << c.what;
    EXPECT_EQ(Ranking(), before) << c.what << ": check-only wrote";
    EXPECT_EQ(UpdateRecordTables(0.0f, c.points, 2, false), c.enters) << c.what;
    EXPECT_EQ(Ranking(), c.after) << c.what;
    // The new entry and every entry it carries down in one write.
    EXPECT_EQ(RegWriteSequence() - sequence, c.enters ? 1u : 0u) << c.what;
  }
}

}  // namespace
