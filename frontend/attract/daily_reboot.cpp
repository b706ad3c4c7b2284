#include "frontend/attract/daily_reboot.h"

#include "frontend/arcade/registry_files.h"
#include "frontend/attract/attract_pages.h"
#include "frontend/ui/ui_process.h"
#include "gamedata/race_selection.h"
#include "platform/debug_output.h"
#include "platform/power.h"

int32_t gLicenseShows = 0;
uint32_t gFirstShownTick = 0;

namespace {
constexpr uint32_t kRebootAfterMs = 86400001;
constexpr int32_t kRebootAfterShows = 6;
constexpr int32_t kMaxShows = 10;
bool gForced = false;
}  // namespace

void DailyRebootForce() {
  platform::DebugOutput("daily reboot: forced by the input script\n");
  gForced = true;
}

void DailyRebootNoteShown(uint32_t tickMs) {
  if (gLicenseShows < kMaxShows) ++gLicenseShows;
  if (gFirstShownTick == 0) gFirstShownTick = tickMs;
}

void DailyRebootStartPressed() { gLicenseShows = 0; }

bool DailyRebootCheck(uint32_t nowTickMs) {
  // Unsigned arithmetic: the 49-day wrap of the tick count does not matter.
  if (!gForced && (nowTickMs - gFirstShownTick < kRebootAfterMs || gLicenseShows < kRebootAfterShows))
    return false;
  gForced = false;
  gLicenseShows = 0;
  gFirstShownTick = 0;
  SetStartPage(gLicenseScreenPage);
  gQuitGame = 1;
  gQuitPending = 1;
  // A reboot command may end the game before its own shut-down makes the
  // backup: it is made now, and again by that shut-down.
  if (!ExportRegistryFile()) platform::DebugOutput("daily reboot: the registry export file was not rewritten\n");
  if (!platform::PowerRequestReboot())
    platform::DebugOutput("daily reboot: the reboot request failed; the game ends\n");
  return true;
}
