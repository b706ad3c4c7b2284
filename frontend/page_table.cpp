/*
 * Holds the front end's list of pages and finds a page in it by name. The list and the lookup read
 * the same constant array, so a page left out of it can be neither listed nor found. Both hand out
 * pointers to the page objects themselves, not copies.
 */
#include "frontend/page_table.h"

#include <cstring>

#include "frontend/attract/about_page.h"
#include "frontend/attract/attract_pages.h"
#include "frontend/attract/best_lap_page.h"
#include "frontend/attract/car_style_page.h"
#include "frontend/attract/identity_pages.h"
#include "frontend/game/car_select_pages.h"
#include "frontend/game/loading_pages.h"
#include "frontend/game/lobby_page.h"
#include "frontend/game/pause_page.h"
#include "frontend/game/post_race_pages.h"
#include "frontend/game/track_select_page.h"
#include "frontend/operator/operator_pages.h"
#include "frontend/ui/ui_page.h"

namespace {

UiPage* const kPages[] = {
    &gLicenseScreenPage,       &gDemosplashScreenPage,     &gFmvScreenPage,          &gAboutScreenPage,
    &gBestLapTimeScreenPage,   &gCarStyleScreenPage,       &gCodeScreenPage,         &gNameScreenPage,
    &gInternetNameScreenPage,  &gSelectTrackScreenPage,    &gCarSelectScreenPage,    &gTransSelectScreenPage,
    &gNetworkLobbyScreenPage,  &gLoadingScreenPage,        &gLoadingEmptyScreenPage, &gPauseScreenPage,
    &gLimboPage,               &gTrophyPage,               &gScorePage,              &gRankingPage,
    &gGameOverPage,            &gOptionsScreenPage,        &gOptionsGameScreenPage,  &gOptionsSoundScreenPage,
    &gOptionControlsPage,      &gOptionCalibratePage,      &gOptionsStatScreenPage,  &gOptionsTestScreenPage,
    &gOptionsNetworkScreenPage,
};

}  // namespace

// The span views a static array, so it stays valid while the program runs.
std::span<UiPage* const> FrontEndPages() { return kPages; }

// Compares names exactly, case included; the first match in table order wins, and unnamed pages
// are skipped.
UiPage* FindFrontEndPage(const char* name) {
  if (!name) return nullptr;
  for (UiPage* page : kPages)
    if (page->name && std::strcmp(page->name, name) == 0) return page;
  return nullptr;
}
