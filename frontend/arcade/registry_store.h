// The arcade registry store: the operator's settings, the coin and credit
// counters, statistics and record tables, all values of the current-user key
// "Software\QUARIM\Tyrovast". A read of a missing value writes its default
// back, so the key always shows every setting the game uses. Every write is
// on disk before the call returns; one the disk refuses (full, read-only) is
// kept, seen by every read, and written as soon as the disk takes it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/registry.h"

// The arcade key under the current user.
extern const char kArcadeRegistryKey[];

// The key's write sequence, the DWORD value "WriteSequence": every write of
// RegSetInt, RegSetFloat, RegSetString and RegSetValues raises it by one in
// the same step on disk as the values written. A getter's default for a
// missing value leaves it as it is. The backup ("Blazecore.reg") carries
// the number the key had when it was written, so the start-up can tell
// which of the two is newer.
extern const char kWriteSequenceValue[];
// The key's write sequence now; 0 when it has none.
uint32_t RegWriteSequence();
// Whether this run has written the value only as a getter's default (it
// was missing, or stored with another type or size) and never set it.
bool RegHoldsOnlyItsDefault(std::string_view name);
// While on (a run's start until the backup's import), a getter's default for
// a missing value is returned and noted but not written to the hive.
void RegHoldDefaultsUntilImport(bool wait);
bool RegDefaultsWaitForImport();

// Win32-style results of the writers.
constexpr int32_t kRegResultOk = 0;
constexpr int32_t kRegResultFailed = 1;

// The DWORD value name; a missing value (or a new key) gets the default
// written and returned; the default also when the key cannot be opened or
// the value is not a DWORD.
int32_t RegGetInt(const char* name, int32_t defaultValue);
// The string value name in a 256-byte static text (overwritten by the next
// call); a missing value gets the default written and a copy returned.
const char* RegGetString(const char* name, const char* defaultText);
// Writes the value as a DWORD; kRegResultOk when the registry holds it (on
// disk, or kept for a disk that refused it).
int32_t RegSetInt(const char* name, int32_t value);
// One value of a write of several: a DWORD, a float (its 4 bytes, as
// RegSetFloat stores it) or a text (copied; a null text is stored empty).
struct RegSetting {
  RegSetting(std::string_view name, int32_t value);
  RegSetting(std::string_view name, float value);
  RegSetting(std::string_view name, const char* text);
  platform::RegistryValue value;
};
// Writes the values in one step on disk, raising the write sequence once:
// after a power cut the registry holds all of them or none (the credit and
// coins of one coin, a record table's insert, an operator's reset). Of a
// name given twice the last value stands. kRegResultOk when the registry
// holds them.
int32_t RegSetValues(std::vector<RegSetting> values);
// Writes the text as a string value; kRegResultOk when the registry holds it.
int32_t RegSetString(const char* name, const char* text);
// A float is stored as its 4 bytes (REG_BINARY, little-endian). A missing
// value, or one of another type or size, gets the default written and
// returned; the default also when the key cannot be opened.
float RegGetFloat(const char* name, float defaultValue);
int32_t RegSetFloat(const char* name, float value);

// The record tables: 0 the lap records and 1 the race-time records of the
// track given (five places, "BL"/"BT" with their holders "BLN"/"BTN" and
// classes "BLC"/"BTC"), 2 the points ranking (ten places "BPN"/"BPP", the
// second argument is the points; the time is not read). True when the
// result enters the table; unless checkOnly it is then put in, under
// gPlayerName and, for times, the class text of gChosenClass. A time must be
// strictly better than a place's to take it, so an equal time never
// displaces the entry that set it first. A player who already holds a
// ranking place at least as good is not entered again; one who moves up
// loses the older, lower entry. Any other table: false.
bool UpdateRecordTables(float time, int32_t trackOrPoints, int32_t table, bool checkOnly);
