// The daily reboot of the cabinet: when the legal-notice page is left for
// another attract page at least 86,400,001 ms after it was first shown and
// after at least six showings since the last START, the game ends its scene
// loop and asks for a reboot. A cabinet that is played constantly never
// reboots.
#pragma once

#include <cstdint>

// Showings of the legal-notice page since the last START (0..10).
extern int32_t gLicenseShows;
// The tick count of its first showing; 0 = not noted.
extern uint32_t gFirstShownTick;

// The legal-notice page is shown (its init): one more showing, and the tick
// of the first one noted.
void DailyRebootNoteShown(uint32_t tickMs);
// START spends a credit: the showings count again from 0.
void DailyRebootStartPressed();
// The legal-notice page is left for a page other than the Code page. When
// the cabinet is due, resets both counts, makes the License Screen the next
// start page, sets both quit flags and asks for the reboot; true then.
bool DailyRebootCheck(uint32_t nowTickMs);
// The input script's test hook "dailyreboot": the next check finds the
// cabinet due whatever the time and the showings, so that a test run can
// take the daily reboot. Only an input script reaches it.
void DailyRebootForce();
