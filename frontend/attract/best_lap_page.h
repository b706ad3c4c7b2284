// The record page of the attract loop ("Best Lap Time Screen"): opened
// after each demo race and by VIEW on the attract pages, it shows up to
// nine tables one after the other (two of the cabinet's lap and race-time
// records, the points ranking, and two of each contest switched on), each
// as one showing of the page, then hands back to the legal notice.
// The contest tables also show the cabinet's identity box.
#pragma once

#include <cstdint>

#include "frontend/ui/ui_page.h"

extern UiPage gBestLapTimeScreenPage;  // "Best Lap Time Screen"

// The table the page shows, 0..8 (reset by the legal-notice page).
extern int32_t gRecordTable;

void BestLapTimeInit();
void BestLapTimeUpdate();
// The next table: a contest pair whose switch is off is skipped; false past
// the last table (gRecordTable is then 9 or more).
bool AdvanceRecordTable();

// The record pages' track titles by track number 0..11 ("METRO CITY
// MEDIUM" ...); "" for any other number.
const char* RecordTrackTitle(int32_t track);
extern const char* const gRecordTrackTitles[12];

// One line of a record table: spaces up to its end column, fields copied in
// at their columns. A field longer than its column runs on over the next
// ones (a later field overwrites it from its own column), and nothing is
// ever copied past the end column (at most 99).
constexpr int32_t kRecordRowChars = 99;
class RecordRow {
 public:
  explicit RecordRow(int32_t endColumn);
  void Put(int32_t column, const char* text);
  const char* Text() const { return text_; }

 private:
  char text_[kRecordRowChars + 1];
  int32_t end_;
};
// The place text of place 0..9: "1ST" .. "9TH", "10TH"; "" outside.
const char* RecordPlaceText(int32_t place);
