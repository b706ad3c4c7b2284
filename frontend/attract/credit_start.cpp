/*
 * Starts a paid or free game from the attract loop, gives a credit back when its race does not
 * take place, and keeps the prompt, the credit labels and the start lamp in step with the count.
 * StartGameFromDemo pays only after the other checks have passed, so a refused start costs
 * nothing. The counters are changed inside ChangeCredits callbacks, which also return the text for
 * the ledger. Two flags mark a credit that can still be returned, and each is cleared before the
 * return. BuildCreditOverlay must run before UpdateCreditOverlay has labels to refresh.
 */
#include "frontend/attract/credit_start.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "frontend/arcade/credit_ledger.h"
#include "frontend/arcade/lamps.h"
#include "frontend/arcade/led_display.h"
#include "frontend/arcade/registry_files.h"
#include "frontend/arcade/registry_store.h"
#include "frontend/attract/daily_reboot.h"
#include "frontend/game/post_race_state.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/ui/ui_process.h"
#include "frontend/ui/ui_resources.h"
#include "frontend/ui/ui_text_widgets.h"
#include "frontend/ui/ui_widgets.h"
#include "gamedata/credit_lock.h"
#include "gamedata/game_config.h"
#include "gamedata/race_selection.h"
#include "kernel/texts.h"
#include "platform/debug_output.h"
#include "platform/missing_service.h"
#include "sound/chorus.h"

// Set when a game starts; while it is set, CanStartGame refuses another start, even in free play.
uint8_t gCreditInPlay = 0;
// Set only for a start that took a credit, so leaving a free-play game gives nothing back.
uint8_t gCreditUnraced = 0;
uint8_t gCreditRaceLoading = 0;
char gPlayerName[kPlayerNameSize] = "Unknown";
TextButton* gPromptLabel = nullptr;
TextButton* gCreditWordLabel = nullptr;
TextButton* gCreditCountLabel = nullptr;

namespace {

constexpr int kTextInsertCoins = 42;
constexpr int kTextPressStart = 531;
constexpr int kTextCredit = 532;
constexpr int kTextCredits = 533;
constexpr int kTextFreePlay = 534;
constexpr uint32_t kStartLamp = 0x01;
constexpr int32_t kCameraViewAfterStart = 3;
constexpr int32_t kCreditRacePointsAtStart = 10;
RaceDataCheck gRaceDataCheck = nullptr;

UiTextStyle PromptStyle(float height) {
  UiTextStyle s;
  s.font = gFontMain;
  s.height = height;
  const float normal[4] = {0.275f, 0.275f, 0.0f, 1.0f};
  const float yellow[4] = {1.0f, 1.0f, 0.0f, 1.0f};
  std::memcpy(s.normal, normal, sizeof normal);
  std::memcpy(s.highlight, yellow, sizeof yellow);
  return s;
}

void RefreshCreditLabels() {
  char count[16];
  FormatCreditCount(count, sizeof count, CreditsNow());
  if (gCreditWordLabel) gCreditWordLabel->SetText(CreditWordText());
  if (gCreditCountLabel) gCreditCountLabel->SetText(count);
}

}  // namespace

bool CanStartGame() { return !gCreditInPlay && (CreditsNow() >= 1 || gFreePlay); }

bool SpendCredit(const char* use) {
  // The coin thread adds credits under the same lock: a coin counted while
  // a credit is spent is never lost.
  return ChangeCredits([use](CreditCounters& c) {
    // Tested again under the lock, because the count may have changed since CanStartGame looked at
    // it. Without a credit the counters stay untouched.
    if (c.credits < 1) return std::string();
    c.credits -= 1;
    return std::string("one spent on ") + use;
  });
}

void SetRaceDataCheck(RaceDataCheck check) { gRaceDataCheck = check; }
RaceDataCheck GetRaceDataCheck() { return gRaceDataCheck; }

bool RaceDataLetsGameStart() {
  // With no check installed the game may start; only a check that returns a problem text refuses
  // it.
  if (!platform::ServiceInstalled(gRaceDataCheck, "credit start", "raceDataCheck")) return true;
  // The Difficulty the race will take its time with.
  const std::string problem = gRaceDataCheck(gDifficulty);
  if (problem.empty()) return true;
  platform::DebugPrintf("Credit start: %s: no game starts, and no credit is taken, until it is mended\n",
                        problem.c_str());
  return false;
}

bool PayForPlay(const char* use) {
  if (!gFreePlay) return SpendCredit(use);
  platform::DebugPrintf("Credit: free play: %s needs no credit\n", use);
  return true;
}

namespace {

// One credit back in the machine, through the ledger; its line says why.
void ReturnCredit(const std::string& why) {
  ChangeCredits([why](CreditCounters& c) {
    c.credits += 1;
    return "given back, " + why;
  });
}

}  // namespace

void TakeStoredCreditsIntoTheLedger() {
  const StoredCreditCounters stored = CreditCountersAsStored();
  ChangeCredits([stored](CreditCounters& c) {
    // Where either count differs, the stored pair replaces the ledger's; equal pairs change
    // nothing.
    if (stored.credits == c.credits && stored.coins == c.coins) return std::string();
    // Coins a credit's price (perhaps lowered since) makes credits of become
    // those credits; more credits than the cabinet holds are said not kept.
    const int32_t price = std::max(gCoinsByCredit, 1);
    // A negative coin count is taken as none, and the price is at least 1, so the division is
    // always defined. With 3 credits and 7 coins stored at a price of 2, 7 / 2 adds 3 credits,
    // making 6, and 7 % 2 leaves 1 coin.
    const int32_t coins = std::max(stored.coins, 0);
    // Added in 64 bits: a stored count near the largest number does not
    // overflow (the ledger then says how many are not kept).
    c.credits = int32_t(std::min<int64_t>(int64_t(std::max(stored.credits, 0)) + std::min(coins / price, kMaxCredits),
                                          INT32_MAX));
    c.coins = coins % price;
    // The credits may still exceed kMaxCredits at this point, so the text applies that limit
    // itself.
    return "the registry holds " + std::to_string(stored.credits) + " credits and " + std::to_string(stored.coins) +
           " coins towards the next, at " + std::to_string(price) + " coin(s) a credit: the cabinet keeps " +
           std::to_string(std::min(c.credits, kMaxCredits)) + " credits and " + std::to_string(c.coins) + " coins";
  });
}

void GiveBackUnracedCredit() {
  if (!gCreditUnraced) return;
  // Cleared before the credit goes back, so a second call returns nothing.
  gCreditUnraced = 0;
  ReturnCredit("the game was left before its race");
}

void GiveBackCreditOfARaceNotGiven(const char* reason) {
  const std::string why = std::string("the race cannot be given: its files cannot be opened (") + reason + ")";
  // Without this flag no credit is tied to the race being loaded, so the reason is only printed.
  if (!gCreditRaceLoading) {
    platform::DebugPrintf("Race: %s\n", why.c_str());
    return;
  }
  gCreditRaceLoading = 0;
  ReturnCredit(why.c_str());
}

bool StartGameFromDemo() {
  if (!CanStartGame() || !RaceDataLetsGameStart()) return false;
  // Paying can still fail here, as the credit seen by CanStartGame may be gone by now. No game
  // state has been changed up to this point.
  if (!PayForPlay("a game")) return false;
  gCreditUnraced = gFreePlay ? 0 : 1;
  std::strncpy(gPlayerName, "Unknown", kPlayerNameSize - 1);
  gPlayerName[kPlayerNameSize - 1] = 0;
  gRaceSelection.cameraView = kCameraViewAfterStart;
  // From here CanStartGame refuses further starts, while gGameStarted keeps the start lamp lit in
  // UpdateCreditOverlay even when the last credit was spent.
  gCreditInPlay = 1;
  gGameStarted = 1;
  gCreditRacePoints = kCreditRacePointsAtStart;
  gRacesThisCredit = 0;
  gDestroyerRace = 0;
  UiSetCursor(1);
  UiHideCursor();
  // The reset has to come first, or it would put out the start lamp again.
  ResetLamps();
  LampsOn(kStartLamp);
  UiEnableSounds(true);
  CHORUS_SetEnabled(1);
  DailyRebootStartPressed();
  return true;
}

const char* CreditPromptText() {
  if (gFreePlay) return GetText(kTextFreePlay);
  return GetText(CreditsNow() != 0 ? kTextPressStart : kTextInsertCoins);
}

// No credits and one credit share the singular word; the plural begins at 2.
const char* CreditWordText() { return GetText(CreditsNow() >= 2 ? kTextCredits : kTextCredit); }

void FormatCreditCount(char* out, size_t outSize, int32_t credits) {
  // Counts from 0 to 9 are filled to two digits: 7 shows as 07, 12 as 12.
  std::snprintf(out, outSize, credits < 10 ? "0%d" : "%d", credits);
}

void BuildCreditOverlay(bool withPrompt) {
  // Cleared even when no prompt is wanted, so that code testing the pointer does not reach the
  // label of an earlier page.
  gPromptLabel = nullptr;
  if (withPrompt) {
    gPromptLabel = NewTextButton({180, 100, 460, 125}, CreditPromptText(), kAlignCentre,
                                 PromptStyle(40.0f));
    gPromptLabel->WarpMouse();
    gPromptLabel->SetFocusable(true);
    gPromptLabel->SetHighlighted(true);
    gPromptLabel->SetSelectable(true);
  }
  gCreditWordLabel = NewTextButton({490, 5, 630, 5}, CreditWordText(), kAlignCentre,
                                   PromptStyle(20.0f));
  UiTextStyle numbers;
  numbers.font = gFontBigNumbers;
  numbers.height = 40.0f;
  char count[16];
  FormatCreditCount(count, sizeof count, CreditsNow());
  gCreditCountLabel = NewTextButton({490, 30, 630, 30}, count, kAlignCentre, numbers);
}

void UpdateCreditOverlay(bool withPrompt) {
  RefreshCreditLabels();
  const int32_t credits = CreditsNow();
  // The prompt only ever moves on to the press-start text here, when a coin arrives after the page
  // was built. In free play it keeps the text it was built with.
  if (withPrompt && credits >= 1 && !gFreePlay && gPromptLabel)
    gPromptLabel->SetText(GetText(kTextPressStart));
  // Unlike CanStartGame, this also counts a game already started. The lamp is only switched on
  // here, never off; the LED display is told either way.
  const bool canStart = credits > 0 || gFreePlay || gGameStarted;
  if (canStart) LampsOn(kStartLamp);
  LedShowIdle(canStart);
}
