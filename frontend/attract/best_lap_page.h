// The record page of the attract loop ("Best Lap Time Screen"): opened
// after each demo race and by VIEW on the attract pages, it shows up to
// nine tables one after the other (two of the cabinet's lap and race-time
// records, the points ranking, and two of each contest switched on), each
// as one showing of the page, then hands back to the legal notice.
//
// Here only the page's timing, buttons and table sequence: the record rows
// and the identity box come with the widgets that draw them.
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
