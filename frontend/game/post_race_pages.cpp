#include "frontend/game/post_race_pages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "frontend/arcade/lamps.h"
#include "frontend/arcade/led_display.h"
#include "frontend/arcade/names.h"
#include "frontend/arcade/registry_files.h"
#include "frontend/arcade/registry_store.h"
#include "frontend/arcade/score_table.h"
#include "frontend/attract/attract_pages.h"
#include "frontend/attract/best_lap_page.h"
#include "frontend/attract/credit_start.h"
#include "frontend/attract/identity_pages.h"
#include "frontend/attract/page_furniture.h"
#include "frontend/game/loading_pages.h"
#include "frontend/game/lobby_page.h"
#include "frontend/game/post_race_state.h"
#include "frontend/game/scene_exits.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/ui/ui_image_widgets.h"
#include "frontend/ui/ui_model_view.h"
#include "frontend/ui/ui_process.h"
#include "frontend/ui/ui_text_widgets.h"
#include "gamedata/credit_lock.h"
#include "gamedata/game_config.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "input/input_devices.h"
#include "input/keyboard.h"
#include "kernel/frame_timing.h"
#include "kernel/texts.h"
#include "math/random.h"
#include "net/net_game.h"
#include "platform/debug_output.h"
#include "race/car.h"
#include "race/player_controls.h"
#include "race/race_control.h"
#include "race/scene/object_slots.h"
#include "sound/audio_front.h"

UiPage gLimboPage = {LimboInit, nullptr, LimboUpdate, nullptr, LimboHidden, "Limbo"};
UiPage gTrophyPage = {TrophyInit, TrophyExit, TrophyUpdate, nullptr, nullptr, "Trophy"};
UiPage gScorePage = {ScoreInit, ScoreExit, ScoreUpdate, nullptr, nullptr, "Score"};
UiPage gRankingPage = {RankingInit, RankingExit, RankingUpdate, nullptr, RankingHidden, "Ranking"};
UiPage gGameOverPage = {GameOverInit, GameOverExit, GameOverUpdate, nullptr, nullptr, "GameOver"};

UiTextStyle ResultSmallStyle() {
  UiTextStyle style = gStyleMain20White;
  style.height = 12.0f;
  return style;
}

UiTextStyle ResultLargeStyle() {
  UiTextStyle style = gStyleMain40Yellow;
  style.height = 38.0f;
  return style;
}

namespace {

constexpr float kNoTime = 36000.0f;
constexpr int kOverlayPass = 2;
constexpr int kMenuKeys = 1;
constexpr uint32_t kStartLamp = 0x01;
constexpr uint32_t kAcceptPedals = 0x3;
constexpr int32_t kDebounceUpdates = 30;
constexpr int32_t kPageSeconds = 6;
constexpr int32_t kLimboSeconds = 280;
constexpr int32_t kContinueSeconds = 15;
constexpr int32_t kRouletteImages = 5;
constexpr int32_t kDestroyerImage = 2;
constexpr int32_t kTargetAfterBonusRace = 3;
constexpr int32_t kRouletteStopSeconds = 5;
constexpr int32_t kRouletteHoldSeconds = 6;
constexpr int32_t kRouletteEndSeconds = 8;
constexpr int32_t kRacesPerCredit = 8;
constexpr int32_t kRacesPerCreditNoBonus = 4;
constexpr int32_t kDestroyerOpenBelowRaces = 6;
constexpr int32_t kSinglePlayerComputerCars = 17;
constexpr int32_t kLeaveHost = 5;
constexpr int32_t kLeaveClient = 6;
constexpr int32_t kUiSoundStep = 4;

constexpr int kTextSpectator = 391;
constexpr int kTextPosition = 341;
constexpr int kTextLapTimes = 342;
constexpr int kTextOverall = 343;
constexpr int kTextRaceFinished = 352;
constexpr int kTextTooSlow = 356;
constexpr int kTextDnf = 357;
constexpr int kTextDestroyed = 363;
constexpr int kTextNewTrackRecord = 578;
constexpr int kTextNewLapRecord = 579;
constexpr int kTextPressStartToContinue = 580;
constexpr int kTextInsertCoinsToContinue = 581;
constexpr int kTextAccelerateCountdown = 596;

// The page's own counters: updates since its init, and the updates that
// must pass without an accept input before one counts.
int32_t gPageFrames = 0;
int32_t gDebounce = 0;
// The page has asked for the next one; its remaining updates (the fade)
// do not ask again.
bool gLeaving = false;
// Updates the Ranking page has waited for the other cabinets.
int32_t gNetworkWait = 0;
bool gNetworkReadySent = false;

uint32_t FrameRate() { return gSceneFrameRate != 0 ? gSceneFrameRate : 30; }

bool IsNetwork() { return gRaceSelection.gameMode == kGameModeNetwork; }

bool Failed() { return gTooSlow || gCarDestroyed || gCreditOver; }

uint32_t JoystickHeld() {
  InputDevice joystick{};
  return InputGetDevice(0, &joystick) ? joystick.held : 0;
}

// START, VIEW or a pedal.
bool AcceptInput() {
  return IsKeyDown(kKeyCommandStart) || IsKeyDown(kKeyCommandView) || (JoystickHeld() & kAcceptPedals) != 0;
}

// The accept input counts once 30 updates have passed without it; the page
// also moves on by itself after 6 seconds.
bool PageDone() {
  ++gPageFrames;
  const bool accept = AcceptInput();
  const bool done = (gDebounce == 0 && accept) || gPageFrames >= int32_t(FrameRate()) * kPageSeconds;
  if (!accept && gDebounce > 0) --gDebounce;
  return done;
}

void StartPage() {
  gPageFrames = 0;
  gDebounce = kDebounceUpdates;
  gLeaving = false;
}

TextButton* Label(const UiRect& rect, const char* text, const UiTextStyle& style, bool highlighted = false,
                  int32_t alignment = kAlignCentre) {
  TextButton* label = NewTextButton(rect, text, alignment, style);
  if (highlighted) label->SetHighlighted(true);
  return label;
}

// The player car's laps as the pages read them; no car reads as no laps.
float LapTime(int i) { return gPostRaceCar && i >= 0 && i < kCarLapTimes ? gPostRaceCar->lapTimes[i] : 0.0f; }
int32_t LapsCompleted() { return gPostRaceCar ? gPostRaceCar->lapsCompleted : 0; }
int32_t RaceTrack() { return gRaceSelection.GetTrackNumber(); }
// The race time is the sum of the two laps, and a race has one only when
// both were driven: a race ended before its end (its host lost, say) has
// none to compare with the records.
bool HasRaceTime() { return LapTime(0) > 0.0f && LapTime(1) > 0.0f; }

// Back to a single-player game after leaving a network one.
void SinglePlayerAgain() {
  NetResetSlots();
  gDifficulty = OperatorSettingInRange("Difficulty", RegGetInt("Difficulty", 5));
  gRaceSelection.gameMode = kGameModeSingle;
  gRaceSelection.aiCarCount = kSinglePlayerComputerCars;
}

void LeaveNetwork() {
  NetLeave(gNetGame.IsHost() ? kLeaveHost : kLeaveClient);
  SinglePlayerAgain();
}

// The circuit's Destroyer track, with the regular track and bonus time kept
// to come back to.
void SetUpDestroyerTrack() {
  gSavedCircuit = gRaceSelection.circuit;
  gSavedLength = gRaceSelection.length;
  gSavedBonus = gCreditRacePoints;
  gDestroyerKills = 0;
  gCreditRacePoints = 0;
  gGameDb.SetLocalRacePoints(0);
  gRaceSelection.length = gRaceSelection.circuit < 3 ? 0 : 2;
}

}  // namespace

// ---------------------------------------------------------------------------
// The hand-over from the race

void BeginPostRace() {
  SetRenderPassEnabled(kOverlayPass, true);
  if (gAttractDemo) {
    // The demo race ends where its time would have ended it.
    gAttractDemo = 0;
    SceneEndRace(&gBestLapTimeScreenPage, 0, true);
    return;
  }
  if (IsNetwork() && gRacePhase != kRacePhaseFinished)
    UiGotoPage(&gLimboPage);
  else
    PostRaceResults();
  SelectKeyTable(kMenuKeys);
}

void PostRaceResults() {
  gRaceHadFinisher = 0;
  const int32_t cars = CountRaceCars();
  for (int32_t i = 0; i < cars && i < kFinishListEntries; ++i) {
    const FinishEntry* entry = gFinishList.GetEntry(i);
    const CarBase* car = entry ? entry->car : nullptr;
    if (car && (car->flags() & kCarHuman) && !(car->flags() & kCarWrecked) && car->lapState != kLapStateOutOfTime)
      gRaceHadFinisher = 1;
  }
  if (!gPostRaceCar) {
    // The player's own car, not the one the view watches: once his race is
    // over the view may have been switched to a car ahead or behind.
    CarBase* own = GetResultCar();
    const int32_t place = gFinishList.IndexOf(own) + 1;
    SetPostRaceResult(own, own && (own->flags() & kCarWrecked), own && own->lapState == kLapStateOutOfTime, place);
    // Without a player car there is no result to show: a failed race.
    if (!gPostRaceCar) gCarDestroyed = 1;
  }
  if (gRacePhase != kRacePhaseLoading && gPostRaceCar && !gTooSlow && !gCarDestroyed) {
    float time = 0.0f;
    for (int32_t i = 0; i < LapsCompleted() && i < kCarLapTimes; ++i) time += LapTime(i);
    RecordCar car;
    car.driverName = gPlayerName;
    car.carIndex = gGameDb.GetEntrantCar(int(gPostRaceCar->entrantNumber % kEntrants));
    for (int i = 0; i < kBestBlockValues; ++i) car.bestLap[i] = LapTime(i);
    const RaceSetup* setup = gGameDb.GetRaceSetup();
    gGameDb.InsertRecordTime(setup->currentTrack, setup->lengthCode, car, time);
  }
  if (IsNetwork()) {
    // The linked cabinets stay together for the next race: the host lets
    // players join again and frees the slots of those who left, and every
    // cabinet is back in the lobby's state and not ready. A linked cabinet
    // runs on whatever its window's activation.
    gRaceSelection.appInactive = 0;
    if (gNetGame.IsHost()) gNetGame.ResetForRace();
    gNetGame.SetState(NET_STATE_LOBBY);
    ResetLeftPlayerSlots();
    NetSetPlayerFlag(NetGetLocalSlot(), false);
  }
  if (!Failed() && gPostRaceResult.finishIndex >= 0 && gPostRaceResult.finishIndex < 3)
    UiGotoPage(&gTrophyPage);
  else
    CheckRecords();
}

// ---------------------------------------------------------------------------
// Limbo: a network race that others still run

void LimboInit() {
  Label({0, 20, 640, 40}, "Waiting other players to finish the race...", gStyleMain20White);
  Label({0, 432, 640, 482}, GetText(kTextSpectator), gStyleMain40Yellow);
  gPageFrames = 0;
  CarBase* player = GetPlayerCar();
  CarBase* from = player && !(player->flags() & kCarWrecked) ? player : GetRaceLeader();
  if (CarBase* ahead = GetCarAhead(from)) SetPlayerCar(ahead);
  ResetLamps();
  LampsOn(kStartLamp);
  gLampEffectsOff = 1;
}

void LimboUpdate() {
  if (gRacePhase != kRacePhaseFinished && gPageFrames < int32_t(FrameRate()) * kLimboSeconds)
    ++gPageFrames;
  else
    UiFadeOutPage();
}

void LimboHidden() {
  gLampEffectsOff = 0;
  PostRaceResults();
}

// ---------------------------------------------------------------------------
// Trophy

void TrophyInit() {
  gTrophyView = nullptr;
  CreateTrophyViewport();
  const int32_t place = gPostRaceResult.finishIndex + 1;
  LoadTrophyModel(place);
  const char* headline = "CONGRATULATIONS !";
  if (gDestroyerRace) {
    if (gDestroyerKills == kDestroyerKillsPerfect) {
      headline = "PERFECT ! 5000 pts";
      gPlayerScore += 50;
    } else if (gDestroyerKills == kDestroyerKillsPerfect - 1) {
      headline = "EXCELLENT ! 4000 pts";
      gPlayerScore += 40;
    } else if (gDestroyerKills == kDestroyerKillsPerfect - 2) {
      headline = "VERY GOOD ! 3000 pts";
      gPlayerScore += 30;
    }
  }
  Label({0, 400, 640, 440}, headline, ResultLargeStyle(), true);
  const char* line = place == 1 ? "1st          GOLD" : place == 2 ? "2nd          SILVER " : "3rd          BRONZE ";
  Label({0, 60, 640, 100}, line, ResultLargeStyle(), true);
  RegGetInt("Destroyer", 1);
  StartPage();
  PlayVoice(place == 1 ? "1st.wav" : place == 2 ? "2nd.wav" : "3rd.wav");
}

// The trophy view goes with the page's widgets; only the pointer to it is
// forgotten here.
void TrophyExit() { gTrophyView = nullptr; }

void TrophyUpdate() {
  if (PageDone() && !gLeaving) {
    gLeaving = true;
    CheckRecords();
  }
}

// ---------------------------------------------------------------------------
// The record check and the Score page

namespace {

struct RaceRecords {
  bool lap = false, race = false;
};

// The race's times against the track's record tables, only tested or
// entered: a lap that was driven (its time above 0), the second one unless
// the race failed, and the race time of a race not failed that has one.
RaceRecords EnterRaceRecords(bool testOnly) {
  RaceRecords records;
  const bool failed = Failed();
  const int32_t track = RaceTrack();
  const float lap1 = LapTime(0), lap2 = LapTime(1);
  if (lap1 > 0.0f && UpdateRecordTables(lap1, track, 0, testOnly)) records.lap = true;
  if (!failed) {
    if (lap2 > 0.0f && UpdateRecordTables(lap2, track, 0, testOnly)) records.lap = true;
    if (HasRaceTime() && UpdateRecordTables(lap1 + lap2, track, 1, testOnly)) records.race = true;
  }
  return records;
}

}  // namespace

void CheckRecords() {
  const RaceRecords records = EnterRaceRecords(true);
  gNewLapRecord = records.lap ? 1 : 0;
  gNewRaceRecord = records.race ? 1 : 0;
  if (!gNewLapRecord && !gNewRaceRecord) {
    UiGotoPage(gDestroyerRace && gBonusDestroyerPlayed ? &gGameOverPage : &gRankingPage);
    return;
  }
  // A record needs its holder's name: an unknown player gives it on the
  // Name page, which then leads to the Score page.
  gNameAfterCode = 0;
  if (std::strcmp(gPlayerName, "Unknown") == 0) {
    gRecordNameNextPage = &gScorePage;
    UiGotoPage(&gNameScreenPage);
    return;
  }
  UiGotoPage(&gScorePage);
}

namespace {

// One of the Score page's two tables: its header and five rows 20 apart
// from y, the rows this race entered highlighted.
void BuildRecordTable(const char* header, const char* prefix, int32_t track, float y) {
  Label({100, y, 640, y + 12}, header, gStyleHS12White, false, kAlignLeft);
  const float lap1 = LapTime(0), lap2 = LapTime(1);
  for (int32_t place = 0; place < 5; ++place) {
    y -= 20.0f;
    char name[32];
    std::snprintf(name, sizeof name, "%sN_%d_%d", prefix, track, place);
    const std::string holder = RegGetString(name, "Unknown");
    std::snprintf(name, sizeof name, "%s_%d_%d", prefix, track, place);
    const float time = RegGetFloat(name, kNoTime);
    std::snprintf(name, sizeof name, "%sC_%d_%d", prefix, track, place);
    const std::string cls = RegGetString(name, "Titanium");
    char shown[32];
    FormatRaceTime(shown, sizeof shown, time);
    RecordRow row(42);
    row.Put(0, RecordPlaceText(place));
    row.Put(8, holder.c_str());
    row.Put(16, shown);
    row.Put(26, cls.c_str());
    const bool lapTable = prefix[1] == 'L';
    const bool thisRace = lapTable ? SameShownTime(time, lap1) || SameShownTime(time, lap2)
                                   : HasRaceTime() && SameShownTime(time, lap1 + lap2);
    Label({100, y, 640, y + 12}, row.Text(), gStyleHS12White, thisRace && holder == gPlayerName, kAlignLeft);
  }
}

}  // namespace

bool SameShownTime(float a, float b) {
  if (!(a < kNoTime) || !(b < kNoTime) || a < 0.0f || b < 0.0f) return false;
  return std::trunc(double(a) * 100.0) == std::trunc(double(b) * 100.0);
}

void ScoreInit() {
  const bool failed = Failed();
  const int32_t track = RaceTrack();
  EnterRaceRecords(false);
  BuildTitleBackground("NEW RECORD", true);
  Label({100, 400, 640, 420}, RecordTrackTitle(track), gStyleMain20White, false, kAlignLeft);
  BuildRecordTable("Position          Lap Record", "BL", track, 370.0f);
  BuildRecordTable("Position          Track Record", "BT", track, 370.0f - 5 * 20.0f - 30.0f);
  if (!failed && (gNewLapRecord || gNewRaceRecord) && !IsNetwork() && !gDestroyerRace &&
      gRacesThisCredit < kDestroyerOpenBelowRaces)
    Label({0, 40, 640, 70}, "Destroyer Track is open !", gStyleMain20Yellow, true);
  StartPage();
  PlayVoice("Scorentry.wav");
}

void ScoreExit() {}

void ScoreUpdate() {
  if (PageDone() && !gLeaving) {
    gLeaving = true;
    UiGotoPage(gDestroyerRace && gBonusDestroyerPlayed ? &gGameOverPage : &gRankingPage);
  }
}

// ---------------------------------------------------------------------------
// Ranking: the results

namespace {

TextButton* gFailHeadline = nullptr;
TextButton* gOfferLabel = nullptr;
TextButton* gAccelerateLabel = nullptr;

void HideFailureTexts() {
  for (TextButton* w : {gFailHeadline, gOfferLabel, gAccelerateLabel})
    if (w) w->SetShown(false);
  HideCountdown();
}

void NetworkWaitText() {
  Label({0, 40, 640, 60}, gNetGame.IsHost() ? "Wait all players" : "Wait server to start", gStyleMain20White);
}

}  // namespace

int32_t NextRaceBonus(bool noPoints, int32_t place) {
  if (noPoints) return 10;
  return place >= 1 && place <= 10 ? 11 - place : 0;
}

void RankingInit() {
  gDebounce = kDebounceUpdates;
  gNetworkWait = 0;
  gLeaving = false;
  gNetStartPending = 0;
  gCreditInPlay = 0;
  bool failed = Failed();
  BuildTitleBackground("", true);
  Label({60, 370, 300, 395}, GetText(kTextPosition), gStyleMain20White, false, kAlignLeft);
  // The place's large letters stand taller than their line: it is set lower,
  // clear of "position" above it and of "lap times" below.
  TextButton* place = Label({60, 332, 300, 357}, "", ResultLargeStyle(), false, kAlignLeft);
  Label({60, 300, 300, 325}, GetText(kTextLapTimes), gStyleMain20White, false, kAlignLeft);
  TextButton* laps[2];
  for (int i = 0; i < 2; ++i) laps[i] = Label({60, 275 - 25.0f * i, 300, 300 - 25.0f * i}, "", gStyleMain20White, false, kAlignLeft);
  Label({60, 210, 300, 235}, GetText(kTextOverall), gStyleMain20White, false, kAlignLeft);
  TextButton* overall = Label({60, 185, 300, 210}, "", gStyleMain20White, false, kAlignLeft);
  TextButton* status = Label({0, 432, 640, 482}, "", gStyleMain40Yellow);
  char text[128];
  std::snprintf(text, sizeof text, GetText(kTextNewTrackRecord), gPlayerName);
  TextButton* trackRecord = Label({0, 150, 640, 175}, text, gStyleMain20Yellow, true);
  trackRecord->SetShown(false);
  std::snprintf(text, sizeof text, GetText(kTextNewLapRecord), gPlayerName);
  TextButton* lapRecord = Label({0, 125, 640, 150}, text, gStyleMain20Yellow, true);
  lapRecord->SetShown(false);

  const bool destroyer = gDestroyerRace != 0;
  if (destroyer) {
    if (gBonusDestroyerPlayed) {
      gCreditOver = 1;
      gRaceHadFinisher = 0;
      failed = true;
    } else {
      gTooSlow = gCarDestroyed = gCreditOver = 0;
      gRaceHadFinisher = 1;
      failed = false;
    }
    gRaceSelection.circuit = gSavedCircuit;
    gRaceSelection.length = gSavedLength;
    gCreditRacePoints = gSavedBonus;
    SetupSelectedRace();
  }
  gNewLapRecord = 0;
  const bool noPoints = gTooSlow || gCarDestroyed || gCreditOver;
  if (!destroyer) gCreditRacePoints = NextRaceBonus(noPoints, gFinishPlace);
  gGameDb.SetLocalRacePoints(static_cast<uint32_t>(gCreditRacePoints));
  if (IsNetwork() && !gNetGame.IsHost()) gNetGame.SendPlayerInfo();

  status->SetText(GetText(kTextRaceFinished));
  if (gTooSlow || gCarDestroyed) {
    place->SetText(GetText(kTextDnf));
  } else {
    FormatOrdinal(text, sizeof text, gFinishPlace);
    place->SetText(text);
  }
  // The best lap is the first of the fastest completed laps: it is the one
  // that set the lap record when it is not above the record the race kept.
  const int32_t completed = LapsCompleted();
  int32_t best = -1;
  for (int32_t i = 0; i < gLapCount && i < 2; ++i)
    if (i < completed && (best < 0 || LapTime(i) < LapTime(best))) best = i;
  for (int32_t i = 0; i < 2; ++i) {
    const bool shown = i < completed || !(gTooSlow || gCarDestroyed);
    FormatRaceTime(text, sizeof text, shown ? LapTime(i) : kNoTime);
    laps[i]->SetText(text);
    if (i == best) {
      laps[i]->SetHighlighted(true);
      if (!(LapTime(i) > gRecordLapTime)) lapRecord->SetShown(true);
    }
  }
  float total = 0.0f;
  for (int32_t i = 0; i < completed && i < kCarLapTimes; ++i) total += LapTime(i);
  FormatRaceTime(text, sizeof text, noPoints ? kNoTime : total);
  overall->SetText(text);
  if (!noPoints && HasRaceTime() && gRecordRaceTime > total) {
    overall->SetHighlighted(true);
    trackRecord->SetShown(true);
  }
  std::snprintf(text, sizeof text, "Your class rating is %lld", ShownPoints(gPlayerScore));
  Label({0, 100, 640, 120}, text, gStyleMain20White);
  LedShowIdle(true);

  if (!failed && !destroyer) gRacesThisCredit += 1;
  const bool noBonus = gRaceSelection.noBonus != 0;
  if ((noBonus && gRacesThisCredit > kRacesPerCreditNoBonus - 1) || (!noBonus && gRacesThisCredit > kRacesPerCredit - 1)) {
    gCreditOver = 1;
    failed = true;
    gRaceHadFinisher = 0;
  }
  gAiBonus += gRaceHadFinisher ? 1 : -1;

  gFailHeadline = gOfferLabel = gAccelerateLabel = nullptr;
  gCountdownLabel = nullptr;
  if (!failed) {
    std::snprintf(text, sizeof text, "%d sec", gCreditRacePoints);
    Label({340, 260, 480, 300}, text, ResultLargeStyle(), gCreditRacePoints > 0, kAlignRight);
    if (gCreditRacePoints > 0) gResultsDelay = 5;
    Label({490, 255, 640, 305}, "  Bonus time\nfor next race !", gStyleMain20White, false, kAlignLeft);
    if (IsNetwork()) NetworkWaitText();
  } else {
    const char* headline = gTooSlow ? GetText(kTextTooSlow) : gCreditOver ? "GAME OVER" : GetText(kTextDestroyed);
    platform::DebugPrintf("Ranking: the continue offer (%s)\n", gTooSlow        ? "the car ran out of time"
                                                              : gCreditOver ? "the credit's races are over"
                                                                            : "the car is wrecked");
    gFailHeadline = Label({320, 300, 640, 340}, headline, ResultLargeStyle(), true);
    gOfferLabel = Label({320, 230, 640, 290}, GetText(kTextInsertCoinsToContinue), gStyleMain20White);
    BuildCountdown(480, 190, kContinueSeconds, true);
    gAccelerateLabel = Label({0, 60, 640, 80}, GetText(kTextAccelerateCountdown), gStyleMain20White);
  }
  gPageFrames = 0;
  BuildCreditOverlay(false);
  gNetworkReadySent = false;
}

void RankingExit() { gFailHeadline = gOfferLabel = gAccelerateLabel = nullptr; }

void RankingUpdate() {
  const bool failed = Failed();
  ++gPageFrames;
  UpdateCreditOverlay(false);
  if (gLeaving) return;
  bool done = false;
  if (!failed) {
    done = gPageFrames >= int32_t(FrameRate()) * gResultsDelay;
  } else {
    done = CountdownRanOut();
    UpdateCountdown();
    // The coin thread adds credits meanwhile: the count is read under its lock.
    const bool canContinue = CreditsNow() >= 1 || gFreePlay;
    if (canContinue && gOfferLabel) gOfferLabel->SetText(GetText(kTextPressStartToContinue));
    if (IsKeyDown(kKeyCommandStart) && canContinue && RaceDataLetsGameStart() && PayForPlay("a continue")) {
      // The continue's credit waits for its race as START's does: a race
      // whose files cannot be opened gives it back.
      gCreditUnraced = gFreePlay ? 0 : 1;
      gCreditInPlay = 1;
      gRacesThisCredit = 0;
      gTooSlow = gCarDestroyed = gCreditOver = 0;
      if (IsNetwork()) {
        HideFailureTexts();
        Label({340, 260, 480, 300}, "10 sec", ResultLargeStyle(), true, kAlignRight);
        Label({490, 255, 640, 305}, "  Bonus time\nfor next race !", gStyleMain20White, false, kAlignLeft);
        NetworkWaitText();
        gResultsDelay = 5;
        return;
      }
      done = true;
    }
  }
  if (!done) return;
  if (!IsNetwork()) {
    gLeaving = UiFadeOutPage();
    return;
  }
  // A network game waits for the other cabinets, but never longer than its
  // time whatever the frame rate.
  if (++gNetworkWait > kNetworkWaitSeconds * int32_t(FrameRate())) {
    NetLeave(kLeaveHost);
    SinglePlayerAgain();
    gLeaving = UiFadeOutPage();
    return;
  }
  if (!gNetworkReadySent) {
    // Ready for the next race; a client's ready mark reaches the host with
    // its record.
    gNetworkReadySent = true;
    NetSetPlayerFlag(NetGetLocalSlot(), true);
  }
  if (failed) {
    gLeaving = UiFadeOutPage();
    return;
  }
  if (!gNetGame.IsHost()) {
    // A client follows its host into the next race, or races alone once the
    // host has quit or its game is gone.
    if (gNetGame.HostQuit() || !gNetGame.IsConnected()) {
      platform::DebugOutput("Ranking: the host has quit the linked game\n");
      LeaveNetwork();
      gLeaving = UiFadeOutPage();
    } else if (gNetStartPending) {
      gLeaving = UiFadeOutPage();
    }
    return;
  }
  if (!gGameDb.AreActivePlayersReady()) return;
  if (gGameDb.CountActivePlayers() < 2) {
    platform::DebugOutput("Ranking: no other cabinet is left in the linked game\n");
    LeaveNetwork();
  }
  gLeaving = UiFadeOutPage();
}

void RankingHidden() {
  ResumeAudio();
  StopMusic();
  if (!Failed()) {
    if (!IsNetwork() || gNetGame.IsHost()) {
      if (gRaceHadFinisher) AdvanceTrack();
      SetupSelectedRace();
      if (IsNetwork()) {
        gGameDb.ResetEntrants();
        gRaceSelection.grid.Build();
        if (!StartLinkedRace()) {
          // A cabinet that did not take the set-up: this one races alone.
          platform::DebugOutput("Ranking: the linked race did not start; a single-cabinet race follows\n");
          LeaveNetwork();
          gGameDb.ResetEntrants();
          gRaceSelection.grid.Build();
        }
      }
    }
    platform::DebugPrintf("Ranking: race %d of the credit follows%s\n", gRacesThisCredit + 1,
                          gRaceHadFinisher ? "" : ", on the same track");
    if (gRaceHadFinisher)
      SceneGotoLoadingPage();
    else
      SceneRestartRace();
    return;
  }
  UiGotoPage(&gGameOverPage);
  if (IsNetwork()) NetLeave(gNetGame.IsHost() ? kLeaveHost : kLeaveClient);
}

void AdvanceTrack() {
  int32_t& circuit = gRaceSelection.circuit;
  int32_t& length = gRaceSelection.length;
  if (gNewRaceRecord && !IsNetwork() && !gDestroyerRace) {
    SetUpDestroyerTrack();
    gDestroyerRace = 1;
    gBonusDestroyerPlayed = 0;
    return;
  }
  gDestroyerRace = 0;
  static const int32_t kNext[4][2] = {{2, 1}, {0, 1}, {3, 0}, {1, 1}};  // after a circuit's long course
  if (circuit < 0 || circuit > 3) circuit = 0;
  if (circuit == 3) {
    if (length == 0) {
      length = 1;
    } else {
      circuit = 1;
      length = 1;
    }
    return;
  }
  if (length == 1) {
    length = 2;
    return;
  }
  const int32_t from = circuit;
  circuit = kNext[from][0];
  length = kNext[from][1];
}

// ---------------------------------------------------------------------------
// GameOver and its roulette

namespace {

MultiImage* gRoulette[kRouletteImages] = {};
int32_t gRouletteTarget = 0;
int32_t gRouletteCurrent = 1;
int32_t gRouletteInterval = 2;
bool gScreenCovered = false;

void ShowRouletteImage(int32_t current) {
  for (int32_t i = 0; i < kRouletteImages; ++i)
    if (gRoulette[i]) gRoulette[i]->SelectFrame(i == current ? 1 : 0);
}

}  // namespace

int32_t NextRouletteInterval(int32_t interval) { return interval + 1 + interval / 8; }

void GameOverInit() {
  Label({0, 300, 640, 340}, "GAME OVER", ResultLargeStyle(), true);
  static const char* const kGameOver[2] = {"UserInterface\\GOver_0", "UserInterface\\GOver_1"};
  static const char* const kDestroyer[2] = {"UserInterface\\Destroy_0", "UserInterface\\Destroy_1"};
  for (int32_t i = 0; i < kRouletteImages; ++i) {
    gRoulette[i] = new MultiImage(70.0f + 100.0f * float(i), 100.0f, 100, 160,
                                  i == kDestroyerImage ? kDestroyer : kGameOver, 2, 1.0f, kSlideNone);
    gRoulette[i]->SetFocusable(false);
  }
  gRouletteTarget = gBonusDestroyerPlayed ? kTargetAfterBonusRace : int32_t(RandBAlt() % kRouletteImages);
  // The bonus race belongs to this game only: the roulette of a later game
  // may give it again.
  gBonusDestroyerPlayed = 0;
  gDestroyerRace = 0;
  if (gPlayerCode != -1) {
    // A score the table gave is written whole; without it, only the points
    // this game earned since its last game over are added to the row.
    const bool fromTable = gPlayerScoreFromTable != 0;
    const int32_t points = fromTable ? gPlayerScore : std::max(gPlayerScore - gPlayerScoreWritten, 0);
    StartPlayerScoreWrite({gPlayerCode, points, gPlayerName, fromTable});
    gPlayerScoreWritten = std::max(gPlayerScore, gPlayerScoreWritten);
    UpdateRecordTables(0.0f, gPlayerScore, 2, false);
  }
  gPageFrames = 0;
  gRouletteCurrent = 1;
  ShowRouletteImage(gRouletteCurrent);
  gRouletteInterval = 2;
  gScreenCovered = false;
  gLeaving = false;
}

void GameOverExit() {
  for (MultiImage*& image : gRoulette) image = nullptr;
}

void GameOverUpdate() {
  if (gLeaving) return;
  ++gPageFrames;
  const int32_t rate = int32_t(FrameRate());
  if (gPageFrames >= rate * kRouletteStopSeconds && gRouletteCurrent == gRouletteTarget) {
    if (gRouletteCurrent == kDestroyerImage) gDestroyerRace = 1;
    if (MultiImage* image = gRoulette[gRouletteCurrent]) {
      image->SetFocusable(true);
      image->SetHighlighted(true);
    }
    if (!(JoystickHeld() & 0x1) && gPageFrames < rate * kRouletteEndSeconds) return;
    if (!gScreenCovered) {
      const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
      new PanelBox({0, 0, 640, 480}, black, false, black, false, kSlideNone, 0.0f, 0.0f);
      gScreenCovered = true;
    }
    gLeaving = true;
    if (!gDestroyerRace) {
      if (!ExportRegistryFile()) platform::DebugOutput("game over: the export file was not rewritten\n");
      SceneEndRace(&gLicenseScreenPage, 0, true);
      return;
    }
    // The bonus Destroyer race.
    platform::DebugOutput("GameOver: the roulette gives the bonus Destroyer race\n");
    gBonusDestroyerPlayed = 1;
    if (IsNetwork()) LeaveNetwork();
    SetUpDestroyerTrack();
    SetupSelectedRace();
    SceneGotoLoadingPage();
    return;
  }
  if (gPageFrames % gRouletteInterval == 1) {
    PlayEffectAlways(nullptr, kUiSoundStep, 0, 100, 3, 0, nullptr);
    gRouletteCurrent = (gRouletteCurrent + 1) % kRouletteImages;
    ShowRouletteImage(gRouletteCurrent);
    gRouletteInterval = NextRouletteInterval(gRouletteInterval);
    // A late stop still holds for two seconds before the page leaves.
    if (gPageFrames >= rate * kRouletteStopSeconds && gRouletteCurrent == gRouletteTarget)
      gPageFrames = rate * kRouletteHoldSeconds;
  }
}
