#include "frontend/attract/best_lap_page.h"

#include "frontend/attract/attract_pages.h"
#include "frontend/attract/credit_start.h"
#include "frontend/attract/identity_pages.h"
#include "frontend/operator/operator_pages.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/ui/ui_image_widgets.h"
#include "frontend/ui/ui_process.h"
#include "frontend/ui/ui_text_widgets.h"
#include "frontend/ui/ui_widgets.h"
#include "gamedata/race_selection.h"
#include "input/keyboard.h"
#include "kernel/frame_timing.h"
#include "race/player_controls.h"

UiPage gBestLapTimeScreenPage = {BestLapTimeInit, nullptr, BestLapTimeUpdate, nullptr,
                                 AttractPageHidden, "Best Lap Time Screen"};

int32_t gRecordTable = 0;

namespace {

constexpr int32_t kTableCount = 9;
constexpr uint32_t kLocalTableSeconds = 16;  // tables 0 and 1
constexpr uint32_t kOtherTableSeconds = 10;
// The page's timer (the countdown's frame counter of the set-up pages).
uint32_t gTableFrames = 0;

}  // namespace

bool AdvanceRecordTable() {
  ++gRecordTable;
  if (gRecordTable == 3 && gWorldContest != 1) gRecordTable = 5;
  if (gRecordTable == 5 && gNationalContest != 1) gRecordTable = 7;
  if (gRecordTable == 7 && gRegionalContest != 1) gRecordTable = kTableCount;
  return gRecordTable < kTableCount;
}

void BestLapTimeInit() {
  UiSetCursor(1);
  UiHideCursor();
  ApplyAttractSoundRule();
  UiBuildBackdrop("UserInterface\\hs");
  BuildCreditOverlay(true);
  if (gPromptLabel) {
    gPromptLabel->SetPosition(20.0f, 16.0f);
    gPromptLabel->SetAlignment(kAlignLeft);
  }
  gTableFrames = 0;
  gAttractNextPage = nullptr;
}

void BestLapTimeUpdate() {
  if (gAttractNextPage) return;
  const uint32_t seconds = gRecordTable <= 1 ? kLocalTableSeconds : kOtherTableSeconds;
  ++gTableFrames;
  if (gTableFrames == seconds * gSceneFrameRate) {
    if (AdvanceRecordTable()) {
      gAttractNextPage = &gBestLapTimeScreenPage;
    } else {
      gRecordTable = 0;
      gAttractNextPage = &gLicenseScreenPage;
    }
  }
  // A button pressed during a table's first second does nothing.
  if (gTableFrames >= gSceneFrameRate) {
    if (IsKeyDown(kKeyCommandEscape)) gAttractNextPage = &gLicenseScreenPage;
    if (IsKeyDown(kKeyCommandService)) gAttractNextPage = &gOptionsScreenPage;
    if (IsKeyDown(kKeyCommandView)) {
      if (!AdvanceRecordTable()) gRecordTable = 0;
      gAttractNextPage = &gBestLapTimeScreenPage;
    }
    if (IsKeyDown(kKeyCommandStart) && StartGameFromDemo()) gAttractNextPage = &gCodeScreenPage;
  }
  if (gAttractNextPage)
    UiFadeOutPage();
  else
    UpdateCreditOverlay(true);
}
