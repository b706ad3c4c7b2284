/*
 * Fills the race selection and the joystick state from tab-separated text files, the operator's
 * registry values and win.ini. Built-in values are written first or passed as the fallback, so a
 * missing file or registry reader still leaves a defined setting. Numeric settings go through one
 * table that holds both their default and their range. The registry readers and the closing
 * switches pass are function pointers installed from outside, so they have to be set before the
 * load that is to use them. The credit and coin counters are written holding the credit lock,
 * because another thread updates them too.
 */
#include "gamedata/game_config.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "gamedata/credit_lock.h"
#include "gamedata/data_file.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "input/joystick.h"
#include "kernel/texts.h"
#include "platform/debug_output.h"
#include "platform/missing_service.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace {

// An entry of the configuration registry service table that the game left empty is logged once.
template <typename Entry>
bool Installed(Entry entry, const char* name) {
  return platform::ServiceInstalled(entry, "configuration registry", name);
}

GameSwitchesPass gSwitchesPass = nullptr;
ConfigRegistry gConfigRegistry;

int32_t ConfigGetInt(const char* name, int32_t defaultValue) {
  return Installed(gConfigRegistry.getInt, "getInt") ? gConfigRegistry.getInt(name, defaultValue) : defaultValue;
}

// Only a stored 1 turns a flag on; 2 or -1 reads as off.
bool ConfigGetFlag(const char* name, int32_t defaultValue) { return ConfigGetInt(name, defaultValue) == 1; }

// A numeric operator setting, read with its default and kept in its range.
int32_t ConfigGetSetting(const char* name) {
  // An out-of-range value becomes the default, not the nearest bound: a "Difficulty" of 11 gives
  // 5, not 10.
  return OperatorSettingInRange(name, ConfigGetInt(name, OperatorSettingDefault(name)));
}

// A registry text into a memory copy of kIdentityTextSize bytes, cut to fit.
void ConfigGetText(const char* name, const char* defaultText, char (&out)[kIdentityTextSize]) {
  // The reader's text is valid only until its next call, so it is copied out before another
  // setting is read.
  const char* text =
      Installed(gConfigRegistry.getString, "getString") ? gConfigRegistry.getString(name, defaultText) : nullptr;
  if (!text) text = defaultText;
  std::strncpy(out, text, sizeof out - 1);
  // strncpy writes no terminator when the text fills the space it is given, so the last byte is
  // set here.
  out[sizeof out - 1] = '\0';
}

// The order is the car class number, which also indexes the race selection's time tables;
// reordering the names would load a class with another's times.
constexpr const char* kTimeTableFiles[kTimeTableClasses] = {"TimesP.txt", "TimesI.txt", "TimesT.txt",
                                                            "TimesS.txt"};

}  // namespace

const char* TimeTableFile(int carClass) {
  return carClass >= 0 && carClass < kTimeTableClasses ? kTimeTableFiles[carClass] : nullptr;
}

namespace {

void LoadTimeTables() {
  // The defaults go in before any file is read, because the parser overwrites only the pairs it
  // reaches. Rows 3 to 10 start at 73 in both columns, the others at 0.
  for (auto& table : gRaceSelection.timeTables) {
    for (int i = 0; i < kTimeTablePairs; ++i) {
      int32_t value = i >= 3 && i <= 10 ? 73 : 0;
      table[i][0] = value;
      table[i][1] = value;
    }
  }
  std::string text;
  for (int c = 0; c < kTimeTableClasses; ++c) {
    const char* name = kTimeTableFiles[c];
    if (!ReadTableFile(name, &text)) {
      platform::DebugPrintf("Config: %s is missing: its tracks keep the built-in times\n", name);
      continue;
    }
    const int lines = ParseTabbedPairs(text.c_str(), gRaceSelection.timeTables[c], kTimeTablePairs);
    if (lines < kTimeTablePairs)
      platform::DebugPrintf("Config: %s gives the times of %d of the %d tracks: the others keep the built-in times\n",
                            name, lines, kTimeTablePairs);
  }
}

// The lamp flash patterns; "Textures.txt" may replace the first two.
void LoadLampPulses() {
  // The file is parsed for two lines at most, so the third pattern keeps {2, 4} whatever the file
  // holds.
  static const int32_t kDefaults[kLampPatterns][2] = {{4, 4}, {2, 2}, {2, 4}};
  std::memcpy(gRaceSelection.lampPulse, kDefaults, sizeof kDefaults);
  std::string text;
  if (ReadTableFile("Textures.txt", &text)) ParseTabbedPairs(text.c_str(), gRaceSelection.lampPulse, 2);
}

void LoadJoystickCalibration() {
  gJoyCalibrationStep = 0;
  gJoyCursorX = 320;
  gJoyCursorY = 256;
  // The settings table holds each calibration value to 0..65535, so the casts to unsigned never
  // meet a negative number.
  gJoyMidX = static_cast<uint32_t>(ConfigGetSetting("JoyMidX"));
  gJoyMinX = static_cast<uint32_t>(ConfigGetSetting("JoyMinX"));
  gJoyMaxY = static_cast<uint32_t>(ConfigGetSetting("JoyMaxY"));
  gJoyMidY = static_cast<uint32_t>(ConfigGetSetting("JoyMidY"));
  gJoyMinY = static_cast<uint32_t>(ConfigGetSetting("JoyMinY"));
  gJoyMaxX = static_cast<uint32_t>(ConfigGetSetting("JoyMaxX"));
  // The registry holds the dead zone and the sensitivity times 50.
  gGameDb.SetJoyDeadZone(static_cast<float>(ConfigGetSetting("JoyDeadZone") / 50.0));
  // Dividing by 50.0 keeps the fraction that integer division would drop: the defaults give 5 /
  // 50.0 = 0.1 for the dead zone and 10 / 50.0 = 0.2 here. The 0..50 ranges hold both results
  // within 0 to 1.
  gGameDb.SetJoySensitivity(static_cast<float>(ConfigGetSetting("JoySensitivity") / 50.0));
}

// Guarded by the credit lock: written during a load and read back by CreditCountersAsStored.
StoredCreditCounters gCountersAsStored;

void LoadOperatorSettings() {
  RaceSelection& r = gRaceSelection;
  {
    // The mutex is not recursive, so nothing called in this block, the installed registry reader
    // included, may take the credit lock again. The block ends before the remaining settings are
    // read, which keeps the lock short.
    std::lock_guard<std::mutex> hold(CreditLock());
    // The counters come from a file anyone can edit: each is kept in its
    // range, and what the file held is kept for the credit ledger.
    gCountersAsStored = {ConfigGetInt("Credits", 0), ConfigGetInt("Coins", 0)};
    // Counters move to the nearest bound instead of a default: 12000 stored credits become 9999,
    // and -4 becomes 0.
    r.credits = std::clamp(gCountersAsStored.credits, 0, kMaxCredits);
    r.language = ConfigGetSetting("Language");
    r.coinsPerCredit =
        std::clamp(ConfigGetInt("CoinsByCredit", 1), kMinCoinsByCredit, kMaxCoinsByCredit);
    // The price must be settled first, since it sets the limit here. At 3 coins a credit, 7 stored
    // coins become 2; at a price of 1 the result is always 0.
    r.coins = std::clamp(gCountersAsStored.coins, 0, r.coinsPerCredit - 1);
  }
  r.freePlay = ConfigGetFlag("FreePlay", 0);
  r.noBonus = ConfigGetFlag("NoBonus", 0);
  r.multiPlayer = ConfigGetFlag("MultiPlayer", 0);
  r.displayGauges = ConfigGetFlag("DisplayGauges", 0);
  r.difficulty = ConfigGetSetting("Difficulty");
  r.carAI = ConfigGetSetting("CarAI");
  // Unlike the flags around it, any non-zero value counts as on.
  r.demoSound = ConfigGetInt("DemoSound", kDemoSoundDefault) != 0;
  r.units = ConfigGetFlag("Units", 0);
  r.recordDemo = ConfigGetFlag("RecordDemo", 1);
  r.protocol = ConfigGetSetting("Protocol");
  r.worldContest = ConfigGetSetting("WorldContest");
  r.nationalContest = ConfigGetSetting("NationalContest");
  r.regionalContest = ConfigGetSetting("RegionalContest");
  ConfigGetText("LocalName", "Unknown Place", r.localName);
  ConfigGetText("CityName", "Unknown City", r.cityName);
  ConfigGetText("CountryName", "Unknown Country", r.countryName);
  ConfigGetText("InternetPhone", "Unknown Phone", r.internetPhone);
  ConfigGetText("InternetUser", "Unknown User", r.internetUser);
  ConfigGetText("InternetPassword", "Blank Credential", r.internetPassword);
  r.engineVolume = ConfigGetSetting("EngineVolume");
  r.explosionsVolume = ConfigGetSetting("ExplosionsVolume");
  r.shootingsVolume = ConfigGetSetting("ShootingsVolume");
  r.noGearSelection = ConfigGetFlag("NoGearSelection", 0);
  r.yeldTime = ConfigGetSetting("YeldTime");
  r.splashTime[0] = ConfigGetSetting("SplashTime");
  r.splashTime[1] = ConfigGetSetting("SplashTime2");
  r.splashTime[2] = ConfigGetSetting("SplashTime3");
}

// win.ini [intl]: the language index is 1 for the French names and 2 for the
// German ones, compared exactly.
void LoadLocale() {
  constexpr size_t kProfileText = 260;
  char language[kProfileText];
  char country[kProfileText];
  platform::ProfileGetString("intl", "sLanguage", "ena", language, sizeof language);
  gRaceSelection.intlCountry = platform::ProfileGetInt("intl", "iCountry", 61);
  platform::ProfileGetString("intl", "sCountry", "Australia", country, sizeof country);
  gRaceSelection.intlMeasure = platform::ProfileGetInt("intl", "iMeasure", 0);
  // Stays 0 for every name not listed below, including the "ena" used when win.ini gives no
  // language.
  int32_t index = 0;
  for (const char* name : {"fra", "frb", "frc", "frs"})
    if (std::strcmp(language, name) == 0) index = 1;
  for (const char* name : {"deu", "des", "dea"})
    if (std::strcmp(language, name) == 0) index = 2;
  gRaceSelection.intlLanguage = index;
}

}  // namespace

namespace {

// Each numeric operator setting that indexes a table or scales a level: its
// default and its range.
struct OperatorSetting {
  // Both bounds are inclusive. Each default must lie inside its own range, because it is returned
  // unchecked in place of a bad value.
  const char* name;
  int32_t defaultValue, low, high;
};
// Every name passed to ConfigGetSetting needs a row here; without one its default is 0 and its
// value is not range-checked. Row order does not matter, as rows are found by name.
constexpr OperatorSetting kOperatorSettings[] = {
    {"Language", 0, 0, kOperatorLanguages - 1},
    {"Difficulty", 5, 0, 10},
    {"CarAI", 5, 0, 10},
    {"Protocol", 0, 0, 1},
    // The cabinet's number among linked cabinets, "DRIVER 1".."DRIVER 4".
    {"DefaultNumber", kDefaultNumberDefault, 0, 3},
    {"WorldContest", 0, 0, 1},
    {"NationalContest", 0, 0, 1},
    {"RegionalContest", 0, 0, 1},
    {"EngineVolume", 15, 0, kOperatorVolumeMax},
    {"ExplosionsVolume", 20, 0, kOperatorVolumeMax},
    {"ShootingsVolume", 18, 0, kOperatorVolumeMax},
    {"JoyMinX", 0, 0, 65535},
    {"JoyMidX", 32768, 0, 65535},
    {"JoyMaxX", 65535, 0, 65535},
    {"JoyMinY", 0, 0, 65535},
    {"JoyMidY", 32768, 0, 65535},
    {"JoyMaxY", 65535, 0, 65535},
    // Fifties of the axis: at most the whole axis.
    {"JoyDeadZone", 5, 0, 50},
    {"JoySensitivity", 10, 0, 50},
    // Seconds a splash page stays up: long enough for any picture, short
    // enough that the attract loop goes round to its demo race and the
    // daily restart (0 skips splashes 4..6).
    {"YeldTime", 5, 0, kMostSplashSeconds},
    {"SplashTime", 0, 0, kMostSplashSeconds},
    {"SplashTime2", 0, 0, kMostSplashSeconds},
    {"SplashTime3", 0, 0, kMostSplashSeconds},
};

// The match is exact and case-sensitive. Null means the name has no row, and both callers test for
// it.
const OperatorSetting* FindOperatorSetting(const char* name) {
  for (const OperatorSetting& s : kOperatorSettings)
    if (std::strcmp(s.name, name) == 0) return &s;
  return nullptr;
}

}  // namespace

int32_t OperatorSettingDefault(const char* name) {
  const OperatorSetting* s = FindOperatorSetting(name);
  return s ? s->defaultValue : 0;
}

int32_t OperatorSettingInRange(const char* name, int32_t value) {
  const OperatorSetting* s = FindOperatorSetting(name);
  // For "SplashTime", 300 passes unchanged, while 301 is logged and replaced by 0.
  if (!s || (value >= s->low && value <= s->high)) return value;
  platform::DebugPrintf("Config: %s %d is out of range, %d used\n", name, value, s->defaultValue);
  return s->defaultValue;
}

bool ReadTableFile(const char* name, std::string* text) {
  text->clear();
  // Binary mode leaves CR LF pairs as they are in the file; the parser drops the CR itself.
  FILE* file = platform::PathOpen(name, "rb");
  if (!file) return false;
  // One byte beyond the bound is requested so that a longer file shows itself: a file of exactly
  // 65535 bytes reads in full without a log line, while one of 65536 fills the buffer, is logged
  // and loses its last byte.
  text->resize(kTableFileBytes + 1);
  const size_t got = std::fread(text->data(), 1, text->size(), file);
  std::fclose(file);
  if (got > kTableFileBytes)
    platform::DebugPrintf("Config: %s is longer than %zu bytes: it is read as far as that\n", name, kTableFileBytes);
  text->resize(std::min(got, kTableFileBytes));
  // A NUL in the file ends its text, as the parser reads it.
  text->resize(std::strlen(text->c_str()));
  return true;
}

// Walks the text one line at a time without copying it. For "Name", two TABs, "90", a TAB, "75"
// and CR LF, it skips the run of TABs, stores {90, 75} and goes on after the LF.
int ParseTabbedPairs(const char* text, int32_t (*pairs)[2], int maxLines) {
  const char* p = text;
  for (int line = 0; line < maxLines; ++line) {
    const char* end = std::strchr(p, '\n');
    const char* limit = end ? end : p + std::strlen(p);
    if (end && limit > p && limit[-1] == '\r') --limit;
    // The searches stop at the line's limit, so a line short of a TAB cannot borrow one from the
    // next line.
    const char* tab = static_cast<const char*>(std::memchr(p, '\t', static_cast<size_t>(limit - p)));
    if (!tab) return line;
    while (tab < limit && *tab == '\t') ++tab;
    const char* second = static_cast<const char*>(std::memchr(tab, '\t', static_cast<size_t>(limit - tab)));
    if (!second) return line;
    // Stored before the line end is checked, so a last line without an LF still leaves its first
    // number. The conversion stops by itself at the TAB after the digits.
    pairs[line][0] = ParseDecimal(tab);
    while (second < limit && *second == '\t') ++second;
    if (!end) return line;
    pairs[line][1] = ParseDecimal(second);
    p = end + 1;
  }
  return maxLines;
}

void SetGameSwitchesPass(GameSwitchesPass pass) { gSwitchesPass = pass; }
GameSwitchesPass GetGameSwitchesPass() { return gSwitchesPass; }
void SetConfigRegistry(const ConfigRegistry& registry) { gConfigRegistry = registry; }
const ConfigRegistry& GetConfigRegistry() { return gConfigRegistry; }

// Returns a copy made under the lock, so both counters come from the same load. They are both 0
// before the first load.
StoredCreditCounters CreditCountersAsStored() {
  std::lock_guard<std::mutex> hold(CreditLock());
  return gCountersAsStored;
}

void LoadGameConfig() {
  RaceSelection& r = gRaceSelection;
  // Only a starting value: LoadOperatorSettings replaces it with the operator's "Units" flag.
  r.units = 0;
  r.playerCode = -1;
  r.playerScore = 0;
  r.chosenClass = 0;
  r.menuSounds = 0;
  r.gameStarted = 0;
  LoadTimeTables();
  LoadLampPulses();
  gWheelNavigation = 0;
  gWheelRepeatDelay = 0;
  for (auto& name : r.recordName) std::memset(name, 0, sizeof name);
  for (float& time : r.recordTime) time = kNoRecordTime;
  LoadJoystickCalibration();
  LoadOperatorSettings();

  r.cameraView = 3;
  static const int32_t kRaceWords[4] = {1, 150, 2000, 5000};
  std::memcpy(r.raceWords, kRaceWords, sizeof kRaceWords);
  r.displaySetting[0] = 2;
  r.displaySetting[1] = 60;
  r.aiCarCount = 19;
  r.localProfileRace = 1;
  r.networkGame = 0;
  LoadLocale();

  // Per-run state starts clear: no scene has ended, no quit is asked for.
  r.raceFinished = 0;
  r.quitGame = 0;
  r.quitPending = 0;
  r.sceneCarryOver = 0;
  r.pauseMenuOpen = 0;
  r.paused = 0;
  r.appInactive = 0;
  r.inputRecordingAllowed = 1;
  r.textureSwitch = 1;
  r.renderValue8 = 1;

  // Comes after the operator's language and the win.ini values are in the race selection.
  SelectLanguage();
  // Runs last, so whatever it changes in the race selection is not overwritten by the loads above.
  if (Installed(gSwitchesPass, "game switches pass")) gSwitchesPass();
}
