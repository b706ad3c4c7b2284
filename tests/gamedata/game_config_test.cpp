#include "gamedata/game_config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gamedata/credit_lock.h"
#include "gamedata/race_selection.h"
#include "input/joystick.h"
#include "platform/debug_output.h"
#include "platform/home.h"
#include "tests/gamedata/gamedb_fixture.h"
#include "tests/locale_environment.h"

namespace {

// The arcade key as the store keeps it: a read of a missing value writes the
// default back, as the front end's store does.
struct FakeKey {
  std::map<std::string, int32_t> ints;
  std::map<std::string, std::string> texts;
  std::vector<std::string> writes;
  std::string text;  // the store's one shared text
};
FakeKey* gKey = nullptr;

int32_t KeyGetInt(const char* name, int32_t defaultValue) {
  auto found = gKey->ints.find(name);
  if (found != gKey->ints.end()) return found->second;
  gKey->ints[name] = defaultValue;
  gKey->writes.push_back(name);
  return defaultValue;
}

const char* KeyGetString(const char* name, const char* defaultText) {
  auto found = gKey->texts.find(name);
  if (found == gKey->texts.end()) {
    found = gKey->texts.emplace(name, defaultText).first;
    gKey->writes.push_back(name);
  }
  gKey->text = found->second;
  return gKey->text.c_str();
}

class ConfigTest : public GameDbTest {
 public:
  void SetUp() override {
    GameDbTest::SetUp();
    savedHome_ = platform::HomeFolder();
    ASSERT_TRUE(platform::SetHomeFolder(home_.path()));
    gKey = &key_;
    SetConfigRegistry(ConfigRegistry{KeyGetInt, KeyGetString});
  }
  void TearDown() override {
    SetConfigRegistry(ConfigRegistry{});
    gKey = nullptr;
    platform::SetHomeFolder(savedHome_);
    GameDbTest::TearDown();
  }

  void WriteGameText(const std::string& name, const std::string& text) {
    WriteHost(name, std::vector<uint8_t>(text.begin(), text.end()));
  }
  void WriteWinIni(const std::string& text) {
    std::ofstream(home_.path() + "/win.ini", std::ios::binary) << text;
  }

  LocaleEnvironment locale_;
  FakeKey key_;
  TempFolder home_;
  std::string savedHome_;
};

int32_t SavedCounters(const char* name, int32_t defaultValue) {
  if (std::strcmp(name, "Credits") == 0) return 3;
  if (std::strcmp(name, "Coins") == 0) return 1;
  if (std::strcmp(name, "CoinsByCredit") == 0) return 2;
  return defaultValue;
}

// A restart must find the coins and credits the cabinet had counted.
TEST_F(ConfigTest, CountersComeBackFromTheRegistry) {
  gQuitGame = 1;
  gQuitPending = 1;
  SetConfigRegistry(ConfigRegistry{SavedCounters});
  LoadGameConfig();
  EXPECT_EQ(gCredits, 3);
  EXPECT_EQ(gCoins, 1);
  EXPECT_EQ(gCoinsByCredit, 2);
  EXPECT_EQ(gEngineVolume, 15);
  EXPECT_EQ(gQuitGame, 0);
  EXPECT_EQ(gQuitPending, 0);
  SetConfigRegistry(ConfigRegistry{nullptr});
  LoadGameConfig();
  EXPECT_EQ(gCredits, 0);
  EXPECT_EQ(gCoinsByCredit, 1);
}

int32_t gStoredCredits, gStoredCoins, gStoredCoinsByCredit;
int32_t StoredCounters(const char* name, int32_t defaultValue) {
  if (std::strcmp(name, "Credits") == 0) return gStoredCredits;
  if (std::strcmp(name, "Coins") == 0) return gStoredCoins;
  if (std::strcmp(name, "CoinsByCredit") == 0) return gStoredCoinsByCredit;
  return defaultValue;
}

// The registry file can be edited by hand: out-of-range counters are kept
// in their ranges.
TEST_F(ConfigTest, CountersFromTheRegistryAreKeptInTheirRanges) {
  struct Case {
    int32_t credits, coins, byCredit;
    int32_t wantCredits, wantCoins, wantByCredit;
  } cases[] = {
      {0x7fffffff, 0x7fffffff, 3, kMaxCredits, 2, 3},
      {-5, -1, 0, 0, 0, 1},
      {12, 4, 9, 12, 4, 5},
  };
  SetConfigRegistry(ConfigRegistry{StoredCounters});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.credits);
    gStoredCredits = c.credits, gStoredCoins = c.coins, gStoredCoinsByCredit = c.byCredit;
    LoadGameConfig();
    EXPECT_EQ(gCredits, c.wantCredits);
    EXPECT_EQ(gCoins, c.wantCoins);
    EXPECT_EQ(gCoinsByCredit, c.wantByCredit);
  }
  SetConfigRegistry(ConfigRegistry{nullptr});
  LoadGameConfig();
}

// Every operator value the game reads is in the key after the first start,
// with its default, and the memory copies hold the defaults.
TEST_F(ConfigTest, FirstLoadWritesEveryRegistryValueWithItsDefault) {
  LoadGameConfig();
  const std::map<std::string, int32_t> ints = {
      {"Credits", 0},         {"Language", 0},        {"CoinsByCredit", 1},    {"Coins", 0},
      {"FreePlay", 0},        {"NoBonus", 0},         {"MultiPlayer", 0},      {"DisplayGauges", 0},
      {"Difficulty", 5},      {"CarAI", 5},           {"DemoSound", 0},        {"Units", 0},
      {"RecordDemo", 1},      {"Protocol", 0},        {"WorldContest", 0},     {"NationalContest", 0},
      {"RegionalContest", 0}, {"EngineVolume", 15},   {"ExplosionsVolume", 20}, {"ShootingsVolume", 18},
      {"NoGearSelection", 0}, {"YeldTime", 5},        {"SplashTime", 0},       {"SplashTime2", 0},
      {"SplashTime3", 0},     {"JoyMidX", 32768},     {"JoyMinX", 0},          {"JoyMaxY", 65535},
      {"JoyMidY", 32768},     {"JoyMinY", 0},         {"JoyMaxX", 65535},      {"JoyDeadZone", 5},
      {"JoySensitivity", 10},
  };
  const std::map<std::string, std::string> texts = {
      {"LocalName", "Unknown Place"},     {"CityName", "Unknown City"},
      {"CountryName", "Unknown Country"}, {"InternetPhone", "Unknown Phone"},
      {"InternetUser", "Unknown User"},   {"InternetPassword", "Blank Credential"},
  };
  EXPECT_EQ(key_.ints, ints);
  EXPECT_EQ(key_.texts, texts);
  EXPECT_EQ(key_.writes.size(), ints.size() + texts.size());

  const RaceSelection& r = gRaceSelection;
  EXPECT_EQ(r.difficulty, 5);
  EXPECT_EQ(r.carAI, 5);
  EXPECT_EQ(r.recordDemo, 1);
  EXPECT_EQ(r.yeldTime, 5);
  EXPECT_STREQ(r.localName, "Unknown Place");
  EXPECT_STREQ(r.internetPassword, "Blank Credential");
  EXPECT_EQ(gJoyMidX, 32768u);
  EXPECT_EQ(gJoyMaxY, 65535u);
  EXPECT_EQ(gJoyCursorX, 320);
  EXPECT_EQ(gJoyCursorY, 256);
  EXPECT_FLOAT_EQ(gGameDb.GetJoyDeadZone(), 0.1f);
  EXPECT_FLOAT_EQ(gGameDb.settings.joySensitivity, 0.2f);
  // The fixed start values.
  EXPECT_EQ(r.cameraView, 3);
  EXPECT_EQ(r.aiCarCount, 19);
  EXPECT_EQ(r.raceWords[0], 1);
  EXPECT_EQ(r.raceWords[1], 150);
  EXPECT_EQ(r.raceWords[2], 2000);
  EXPECT_EQ(r.raceWords[3], 5000);
  EXPECT_EQ(r.playerCode, -1);
  EXPECT_EQ(r.localProfileRace, 1);
  EXPECT_FLOAT_EQ(r.recordTime[0], 36000.0f);
  EXPECT_FLOAT_EQ(r.recordTime[1], 36000.0f);

  // A second start finds them all and writes nothing.
  key_.writes.clear();
  LoadGameConfig();
  EXPECT_TRUE(key_.writes.empty());
}

// Switches are on only for the value 1, except the demo sound, which is on
// for anything but 0.
TEST_F(ConfigTest, SwitchValuesFollowTheirOwnRules) {
  struct Case {
    const char* name;
    int32_t stored;
    uint8_t RaceSelection::*field;
    uint8_t expected;
  };
  const Case cases[] = {
      {"FreePlay", 1, &RaceSelection::freePlay, 1},
      {"FreePlay", 2, &RaceSelection::freePlay, 0},
      {"NoBonus", 1, &RaceSelection::noBonus, 1},
      {"MultiPlayer", -1, &RaceSelection::multiPlayer, 0},
      {"DisplayGauges", 1, &RaceSelection::displayGauges, 1},
      {"Units", 2, &RaceSelection::units, 0},
      {"RecordDemo", 0, &RaceSelection::recordDemo, 0},
      {"RecordDemo", 5, &RaceSelection::recordDemo, 0},
      {"NoGearSelection", 1, &RaceSelection::noGearSelection, 1},
      {"DemoSound", 2, &RaceSelection::demoSound, 1},
      {"DemoSound", -1, &RaceSelection::demoSound, 1},
      {"DemoSound", 0, &RaceSelection::demoSound, 0},
  };
  for (const Case& c : cases) {
    key_.ints.clear();
    key_.ints[c.name] = c.stored;
    LoadGameConfig();
    EXPECT_EQ(gRaceSelection.*c.field, c.expected) << c.name << " = " << c.stored;
  }
}

// A damaged hive or an old backup may hold any number: each setting that
// indexes a table or scales a level reads outside its range as its default,
// and its ends are kept.
TEST_F(ConfigTest, OperatorSettingsOutsideTheirRangesReadAsTheirDefaults) {
  struct Case {
    const char* name;
    int32_t stored;
    int32_t expected;
  };
  const Case cases[] = {
      {"Language", 5, 0},          {"Language", 4, 4},         {"Language", -1, 0},
      {"Difficulty", 11, 5},       {"Difficulty", 0, 0},       {"CarAI", 0x7fffffff, 5},
      {"CarAI", 10, 10},           {"Protocol", 2, 0},         {"Protocol", 1, 1},
      {"WorldContest", 7, 0},      {"RegionalContest", -3, 0}, {"EngineVolume", 21, 15},
      {"EngineVolume", 0, 0},      {"ExplosionsVolume", -1, 20}, {"ShootingsVolume", 1000, 18},
      {"ShootingsVolume", 20, 20}, {"JoyMidX", -1, 32768},     {"JoyMaxY", 65536, 65535},
      {"JoyMinX", 65535, 65535},   {"JoyDeadZone", 51, 5},     {"JoySensitivity", -2, 10},
      // A splash page's seconds: 0xFFFFFFFF would keep it up for years.
      {"YeldTime", -1, 5},         {"YeldTime", 300, 300},     {"SplashTime", 0x7fffffff, 0},
      {"SplashTime2", -1, 0},      {"SplashTime3", 301, 0},    {"SplashTime3", 12, 12},
  };
  auto loaded = [](const char* name) -> int32_t {
    const RaceSelection& r = gRaceSelection;
    const std::map<std::string, int32_t> values = {
        {"Language", r.language},
        {"Difficulty", r.difficulty},
        {"CarAI", r.carAI},
        {"Protocol", r.protocol},
        {"WorldContest", r.worldContest},
        {"RegionalContest", r.regionalContest},
        {"EngineVolume", r.engineVolume},
        {"ExplosionsVolume", r.explosionsVolume},
        {"ShootingsVolume", r.shootingsVolume},
        {"JoyMidX", int32_t(gJoyMidX)},
        {"JoyMaxY", int32_t(gJoyMaxY)},
        {"JoyMinX", int32_t(gJoyMinX)},
        {"JoyDeadZone", int32_t(gGameDb.GetJoyDeadZone() * 50.0f + 0.5f)},
        {"JoySensitivity", int32_t(gGameDb.settings.joySensitivity * 50.0f + 0.5f)},
        {"YeldTime", r.yeldTime},
        {"SplashTime", r.splashTime[0]},
        {"SplashTime2", r.splashTime[1]},
        {"SplashTime3", r.splashTime[2]},
    };
    return values.at(name);
  };
  for (const Case& c : cases) {
    key_.ints.clear();
    key_.ints[c.name] = c.stored;
    LoadGameConfig();
    EXPECT_EQ(loaded(c.name), c.expected) << c.name << " = " << c.stored;
  }
}

// A registry text longer than its memory copy is cut to 63 characters, and
// the internet password never reaches the debugger output.
TEST_F(ConfigTest, IdentityTextsAreCutAndThePasswordIsNeverLogged) {
  key_.texts["CityName"] = std::string(200, 'c');
  key_.texts["InternetPassword"] = "s3cret-Passw0rd";
  std::string log = home_.path() + "/debug.log";
  ASSERT_TRUE(platform::DebugOutputSetFile(log));
  LoadGameConfig();
  platform::DebugOutputSetFile("");
  EXPECT_EQ(std::string(gCityName), std::string(63, 'c'));
  EXPECT_STREQ(gInternetPassword, "s3cret-Passw0rd");
  std::ifstream in(log);
  std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written.find("s3cret"), std::string::npos);
}

// The time tables: a name, TABs, the start time, TABs, the bonus time, CR LF.
TEST_F(ConfigTest, TimeTablesReadTheirLines) {
  struct Case {
    const char* what;
    const char* text;  // nullptr: no file
    std::vector<std::pair<int, int>> firstPairs;
  };
  const Case cases[] = {
      {"no file keeps the defaults", nullptr, {{0, 0}, {0, 0}, {0, 0}, {73, 73}}},
      {"runs of TABs", "TheCity\t\t90\t15\r\nThePole\t100\t\t\t20\r\n", {{90, 15}, {100, 20}, {0, 0}, {73, 73}}},
      {"a last line without CR LF keeps its start time", "a\t1\t2\r\nb\t3\t4", {{1, 2}, {3, 0}, {0, 0}, {73, 73}}},
      {"a line without a second TAB stops", "a\t1\t2\r\nb\t3\r\nc\t5\t6\r\n", {{1, 2}, {0, 0}, {0, 0}, {73, 73}}},
      {"a line without a TAB stops", "a\t1\t2\r\nnothing\r\nc\t5\t6\r\n", {{1, 2}, {0, 0}, {0, 0}, {73, 73}}},
      {"LF alone ends a line too", "a\t1\t2\nb\t3\t4\nc\t5\t6\r\n", {{1, 2}, {3, 4}, {5, 6}, {73, 73}}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(HostPath("TimesP.txt"));
    if (c.text) WriteGameText("TimesP.txt", c.text);
    LoadGameConfig();
    for (size_t i = 0; i < c.firstPairs.size(); ++i) {
      EXPECT_EQ(gRaceSelection.timeTables[0][i][0], c.firstPairs[i].first) << c.what << " pair " << i;
      EXPECT_EQ(gRaceSelection.timeTables[0][i][1], c.firstPairs[i].second) << c.what << " pair " << i;
    }
    EXPECT_EQ(gRaceSelection.timeTables[0][10][0], 73) << c.what;
    EXPECT_EQ(gRaceSelection.timeTables[0][11][0], 0) << c.what;
  }
}

// A time table whose lines end in LF alone, or whose first name is longer
// than a table file was once read, gives every track its times; one that is
// missing, empty or cut short says which file keeps built-in times (the
// race data check then refuses the credit for the tracks left without).
TEST_F(ConfigTest, TimeTablesOfEveryLineEndAndNameLengthAreReadAndShortOnesAreLogged) {
  std::string full, lf;
  for (int i = 0; i < 12; ++i) {
    full += "Track" + std::to_string(i) + "\t" + std::to_string(60 + i) + "\t" + std::to_string(20 + i) + "\r\n";
    lf += "Track" + std::to_string(i) + "\t" + std::to_string(60 + i) + "\t" + std::to_string(20 + i) + "\n";
  }
  struct Case {
    const char* what;
    std::optional<std::string> text;
    int tracksRead;  // tracks with both times from the file
    const char* line;  // in the log, or nullptr for none
  };
  const Case cases[] = {
      {"CR LF", full, 12, nullptr},
      {"LF", lf, 12, nullptr},
      {"a first name of 5000 characters", std::string(5000, 'n') + full.substr(full.find('\t')), 12, nullptr},
      {"missing", std::nullopt, 0, "Config: TimesP.txt is missing"},
      {"empty", std::string(), 0, "Config: TimesP.txt gives the times of 0 of the 12 tracks"},
      {"cut short", full.substr(0, full.find("Track3") + 8), 3,
       "Config: TimesP.txt gives the times of 3 of the 12 tracks"},
  };
  const std::string log = home_.path() + "/config.log";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(HostPath("TimesP.txt"));
    if (c.text) WriteGameText("TimesP.txt", *c.text);
    std::filesystem::remove(log);
    ASSERT_TRUE(platform::DebugOutputSetFile(log));
    LoadGameConfig();
    platform::DebugOutputSetFile("");
    for (int t = 0; t < c.tracksRead; ++t) {
      EXPECT_EQ(gRaceSelection.timeTables[0][t][0], 60 + t) << "track " << t;
      EXPECT_EQ(gRaceSelection.timeTables[0][t][1], 20 + t) << "track " << t;
    }
    // The tracks the file leaves keep the built-in times: none for 11.
    if (c.tracksRead < 12) {
      EXPECT_EQ(gRaceSelection.timeTables[0][11][0], 0);
    }
    std::ifstream in(log);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (c.line) {
      EXPECT_NE(written.find(c.line), std::string::npos) << written;
    } else {
      EXPECT_EQ(written.find("TimesP.txt"), std::string::npos) << written;
    }
  }
}

// Each class letter has its own table; at most 12 lines are read.
TEST_F(ConfigTest, EachTimeTableFileFillsItsClass) {
  std::string lines;
  for (int i = 0; i < 14; ++i) lines += "t\t" + std::to_string(100 + i) + "\t" + std::to_string(i) + "\r\n";
  WriteGameText("TimesS.txt", lines);
  WriteGameText("TimesI.txt", "t\t7\t8\r\n");
  LoadGameConfig();
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(gRaceSelection.timeTables[3][i][0], 100 + i);
    EXPECT_EQ(gRaceSelection.timeTables[3][i][1], i);
  }
  EXPECT_EQ(gRaceSelection.timeTables[1][0][0], 7);
  EXPECT_EQ(gRaceSelection.timeTables[1][0][1], 8);
  EXPECT_EQ(gRaceSelection.timeTables[2][0][0], 0);
  EXPECT_EQ(gRaceSelection.timeTables[2][5][1], 73);
}

// "Textures.txt" replaces the first two lamp patterns; the third stays.
TEST_F(ConfigTest, LampTableReplacesTheFirstTwoPatterns) {
  LoadGameConfig();
  EXPECT_EQ(gRaceSelection.lampPulse[0][0], 4);
  EXPECT_EQ(gRaceSelection.lampPulse[1][1], 2);
  WriteGameText("Textures.txt", "hit\t6\t3\r\nskid\t\t1\t9\r\nlow\t8\t8\r\n");
  LoadGameConfig();
  EXPECT_EQ(gRaceSelection.lampPulse[0][0], 6);
  EXPECT_EQ(gRaceSelection.lampPulse[0][1], 3);
  EXPECT_EQ(gRaceSelection.lampPulse[1][0], 1);
  EXPECT_EQ(gRaceSelection.lampPulse[1][1], 9);
  EXPECT_EQ(gRaceSelection.lampPulse[2][0], 2);
  EXPECT_EQ(gRaceSelection.lampPulse[2][1], 4);
}

// The language index: the French and German names exactly as written; the
// country and measure from win.ini, else the locale, else the defaults.
TEST_F(ConfigTest, LocaleComesFromWinIniThenTheLocale) {
  struct Case {
    const char* winIni;  // nullptr: no file
    const char* lang;    // nullptr: no locale set
    int32_t language, country, measure;
  };
  const Case cases[] = {
      {nullptr, nullptr, 0, 61, 0},
      {nullptr, "C", 0, 61, 0},
      {"[intl]\r\nsLanguage=fra\r\n", nullptr, 1, 61, 0},
      {"[intl]\r\nsLanguage=frs\r\niCountry=41\r\n", nullptr, 1, 41, 0},
      {"[intl]\r\nsLanguage=FRA\r\n", nullptr, 0, 61, 0},
      {"[Intl]\r\nsLanguage=dea\r\niMeasure=1\r\n", nullptr, 2, 61, 1},
      {nullptr, "de_AT.UTF-8", 2, 43, 0},
      {nullptr, "fr_CA.UTF-8", 1, 2, 0},
      {nullptr, "en_US.UTF-8", 0, 1, 1},
      {nullptr, "it_IT", 0, 39, 0},
      {"[intl]\r\nsLanguage=enu\r\n", "de_DE.UTF-8", 0, 49, 0},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(home_.path() + "/win.ini");
    if (c.winIni) WriteWinIni(c.winIni);
    if (c.lang)
      setenv("LANG", c.lang, 1);
    else
      unsetenv("LANG");
    LoadGameConfig();
    std::string what = std::string(c.winIni ? c.winIni : "-") + " / " + (c.lang ? c.lang : "-");
    EXPECT_EQ(gRaceSelection.intlLanguage, c.language) << what;
    EXPECT_EQ(gRaceSelection.intlCountry, c.country) << what;
    EXPECT_EQ(gRaceSelection.intlMeasure, c.measure) << what;
  }
}

}  // namespace
