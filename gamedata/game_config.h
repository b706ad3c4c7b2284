// Loading the game configuration into the race selection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Loads the game configuration: run when the game window is created and
// again when the game main function starts, after the registry-export files
// are imported. Fills the race selection (gamedata/race_selection.h) with
// its start values, the lamp pulse table from "Textures.txt" and the time
// tables from "TimesP.txt", "TimesI.txt", "TimesT.txt" and "TimesS.txt" (in
// the game folder; a missing file keeps the built-in values), the operator's
// settings from the arcade registry key (each missing value written back
// with its default), the wheel calibration, the joystick dead zone and
// sensitivity of the database, and the language, country and measure of
// win.ini [intl]. The coin and credit counters are read under the credit
// lock: the coin thread may already be counting, and no coin or credit is
// lost across a restart. Ends with SelectLanguage and the command line's
// second pass (the game installs it with SetGameSwitchesPass).
void LoadGameConfig();
// The credits and the coins towards the next as the registry held them at
// the last load, before they were kept in their ranges (0..9,999 credits,
// fewer coins than a credit's price): the start-up takes the difference
// through the credit ledger.
struct StoredCreditCounters {
  int32_t credits = 0;
  int32_t coins = 0;
};
StoredCreditCounters CreditCountersAsStored();

// The time table file of a car class 0..3: "TimesP.txt", "TimesI.txt",
// "TimesT.txt", "TimesS.txt"; null for another class.
const char* TimeTableFile(int carClass);

// The text files of the game folder that hold a table of pairs (the time
// tables and "Textures.txt") are read whole, at most this many bytes: far
// more than a table's lines, however long their names.
constexpr size_t kTableFileBytes = 65535;
// Reads a table file of the game folder as one text; false when it is
// missing. A longer file is read as far as the bound, with a line.
bool ReadTableFile(const char* name, std::string* text);
// A table line is a name, a TAB (or several), the first number, a TAB (or
// several), the second number and its line end (CR LF, or LF alone). Fills
// up to maxLines pairs from the first lines; reading stops at a line without
// the two TABs or without its line end, keeping a first number read before
// the stop. The number of lines that gave both numbers.
int ParseTabbedPairs(const char* text, int32_t (*pairs)[2], int maxLines);

// Defaults that more than one reader of a registry value shares, so a
// missing value reads the same wherever it is read first: "DemoSound" (the
// attract demo plays without sound until the operator turns it on) and
// "DefaultNumber" (the cabinet's number among linked cabinets, 0..3 for
// "DRIVER 1".."DRIVER 4": a cabinet nobody numbered is the first).
constexpr int32_t kDemoSoundDefault = 0;
constexpr int32_t kDefaultNumberDefault = 0;

// The operator's numeric settings that index a table or scale a level
// ("Language", "Difficulty", "CarAI", "Protocol", "DefaultNumber", the three
// contest switches, the three registry volumes, the wheel calibration, the
// dead zone, the sensitivity and the four splash times) are kept in their
// ranges wherever they are read: a damaged hive or an old backup may hold
// anything, and a value outside its range reads as the setting's default.
constexpr int32_t kOperatorLanguages = 5;    // English, French, Italian, Portuguese, Spanish
constexpr int32_t kOperatorVolumeMax = 20;   // volumes are 0..20 steps
constexpr int32_t kMostSplashSeconds = 300;  // "YeldTime", "SplashTime", "SplashTime2", "SplashTime3"
// The default the configuration reads the setting with (0 for a name that
// is not one of them).
int32_t OperatorSettingDefault(const char* name);
// The value, or the setting's default when the value lies outside the
// setting's range (logged); a name that is not one of them keeps its value.
int32_t OperatorSettingInRange(const char* name, int32_t value);

// The command line's second pass, which lives with the program's start-up.
using GameSwitchesPass = void (*)();
void SetGameSwitchesPass(GameSwitchesPass pass);
GameSwitchesPass GetGameSwitchesPass();

// The arcade registry store as the configuration reads it: a read of a
// missing value writes the default back. The store belongs to the front
// end, which stands above the game data; the game installs it at start-up.
// Without one (or without one of its readers) every value reads as its
// default.
struct ConfigRegistry {
  int32_t (*getInt)(const char* name, int32_t defaultValue) = nullptr;
  // A text that stays valid until the next call.
  const char* (*getString)(const char* name, const char* defaultText) = nullptr;
};
void SetConfigRegistry(const ConfigRegistry& registry);
const ConfigRegistry& GetConfigRegistry();
