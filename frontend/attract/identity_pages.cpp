#include "frontend/attract/identity_pages.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "frontend/arcade/names.h"
#include "frontend/arcade/score_table.h"
#include "frontend/attract/attract_pages.h"
#include "frontend/attract/credit_start.h"
#include "frontend/attract/page_furniture.h"
#include "frontend/game/track_select_page.h"
#include "frontend/operator/operator_pages.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/ui/ui_image_widgets.h"
#include "frontend/ui/ui_menu_input.h"
#include "frontend/ui/ui_process.h"
#include "frontend/ui/ui_resources.h"
#include "frontend/ui/ui_text_widgets.h"
#include "gamedata/race_selection.h"
#include "input/input_devices.h"
#include "input/joystick.h"
#include "input/keyboard.h"
#include "kernel/frame_timing.h"
#include "kernel/texts.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/thread.h"
#include "race/player_controls.h"

UiPage gCodeScreenPage = {CodeInit, nullptr, CodeUpdate, nullptr, CodeHidden, "Code Screen"};
UiPage gNameScreenPage = {NameInit, nullptr, NameUpdate, nullptr, NameHidden, "Name Screen"};
UiPage gInternetNameScreenPage = {InternetNameInit, nullptr, InternetNameUpdate, nullptr,
                                  InternetNameHidden, "Internet Name Screen"};

UiPage* gRecordNameNextPage = nullptr;
UiPage* gInternetNameNextPage = nullptr;

char gEditText[kEditTextSize] = {};
int32_t gEditLength = 0;
int32_t gReleaseGuard = 0;
uint8_t gEditLatch = 0;
int32_t gRingCurrent = 1;
int32_t gRingSubStep = 0;
uint8_t gRingTurnNext = 0;
uint8_t gRingTurnPrev = 0;
int32_t gCodeDigit = 0;
uint8_t gNameAfterCode = 0;
uint8_t gNameEntry = 0;
uint8_t gPlayerScoreFromTable = 1;
int32_t gPlayerScoreWritten = 0;
int32_t gInternetField = 0;

namespace {

constexpr int32_t kGuardAtInit = 30;
// Set as an identity text is finished; the next field's page starts its own
// guard of 30 over it.
constexpr int32_t kGuardFieldDone = 50;
constexpr int32_t kCodeLength = 5;
constexpr int32_t kNameLength = 5;
constexpr int32_t kCodeSeconds = 10;
constexpr int32_t kNameSeconds = 15;
constexpr int32_t kInternetSeconds = 60;
constexpr int32_t kGreetingSeconds = 3;
constexpr int32_t kRingSteps = 12;
constexpr int32_t kDigitRepeatDelay = 18;
constexpr int32_t kKeypadImages = 20;
constexpr int32_t kInternetFields = 6;
// The letters of the Name page's ring, and the line the Internet Name
// page's text keeps to: the width of the screen less a margin at each edge.
constexpr int32_t kNameRingLetters = 27;
constexpr float kInternetLineWidth = 620.0f;
constexpr uint32_t kDeleteBits = 0x10 | 0x20;

constexpr int kTextPersonalCode = 584;
constexpr int kTextEnterCode = 582;
constexpr int kTextCodeHelp = 583;
constexpr int kTextInsertName = 556;
constexpr int kTextNameHelp = 558;

TextButton* gEditLabel = nullptr;
ImageWidget* gKeypad[kKeypadImages] = {};
TextButton* gRingLabels[37] = {};

// The code look-up under way: the thread writes the answer, the page reads
// it once done is set.
struct LookupState {
  std::mutex lock;
  std::condition_variable answered;
  std::atomic<bool> done{false};
  PlayerLookup answer;
};
std::shared_ptr<LookupState> gLookup;
uint32_t gLookupStartTick = 0;
PlayerLookupFunction gLookupFunction = nullptr;
// The score table knew the player's code and gave his name.
bool gKnownPlayer = false;

UiTextStyle MainStyle(float height) {
  UiTextStyle s = gStyleMain15White;
  s.font = gFontMain;
  s.height = height;
  return s;
}

UiTextStyle LetterStyle() {
  UiTextStyle s = MainStyle(30.0f);
  const float normal[4] = {0.275f, 0.275f, 0.0f, 1.0f};
  const float yellow[4] = {1.0f, 1.0f, 0.0f, 1.0f};
  std::memcpy(s.normal, normal, sizeof normal);
  std::memcpy(s.highlight, yellow, sizeof yellow);
  return s;
}

// The end of every update: true when the page is finished; otherwise the
// guard counts down while no continue button is seen.
bool ContinueRule(bool finishCondition) {
  const bool seen = AcceptInputSeen();
  if ((gReleaseGuard == 0 && seen) || finishCondition) return true;
  if (!seen && gReleaseGuard > 0) --gReleaseGuard;
  return false;
}

// What the Code and Name pages show: the characters entered, dashes in the
// free places.
void ShowDashedText(int32_t places) {
  char shown[kEditTextSize];
  for (int32_t i = 0; i < places; ++i) shown[i] = i < gEditLength ? gEditText[i] : '-';
  shown[places] = 0;
  if (gEditLabel) gEditLabel->SetText(shown);
}

void ShowInternetText() {
  if (!gEditLabel) return;
  if (gInternetField != 5) {
    gEditLabel->SetText(gEditText);
    return;
  }
  char masked[kEditTextSize];
  std::memset(masked, '*', size_t(gEditLength));
  masked[gEditLength] = 0;
  gEditLabel->SetText(masked);
}

// The common input step of the three pages: insert, delete and the start
// of a ring turn. show redraws the text.
void CommonInputStep(char selected, int32_t maxLength, int32_t startSeconds, void (*show)()) {
  ControlFrame frame;
  if (!GetControlFrame(kMenuControlRecord, &frame)) return;
  if (frame.commands & kMenuActivate) {
    if (!gEditLatch && gEditLength < maxLength) {
      gEditText[gEditLength++] = selected;
      gEditText[gEditLength] = 0;
      show();
      gEditLatch = 1;
      RestartCountdown(startSeconds);
    }
  } else if (frame.commands & kDeleteBits) {
    if (!gEditLatch && gEditLength > 0) {
      gEditText[--gEditLength] = 0;
      show();
      gEditLatch = 1;
      RestartCountdown(startSeconds);
    }
  } else {
    gEditLatch = 0;
  }
  if (gRingSubStep == 0) {
    if (frame.commands & kMenuDecrease) {
      gRingTurnNext = 1;
      gRingTurnPrev = 0;
    }
    if (frame.commands & kMenuIncrease) {
      gRingTurnPrev = 1;
      gRingTurnNext = 0;
    }
  }
}

// One step of the ring's turn; at a full step the selection moves on.
void TurnRing(int32_t count) {
  if (gRingTurnNext) ++gRingSubStep;
  if (gRingTurnPrev) --gRingSubStep;
  if (gRingSubStep >= kRingSteps || gRingSubStep <= -kRingSteps) {
    gRingCurrent = (gRingCurrent + (gRingSubStep > 0 ? 1 : count - 1)) % count;
    gRingTurnNext = gRingTurnPrev = 0;
    gRingSubStep = 0;
    gWheelRepeatDelay = 0;
  }
}

void LayoutLetterRing(int32_t count) {
  const float step = 2.0f * float(M_PI) / float(count);
  float angle = float(M_PI) / 2.0f - float(gRingSubStep) * step / float(kRingSteps);
  for (int32_t i = 0; i < count; ++i) {
    TextButton* label = gRingLabels[(gRingCurrent + i) % count];
    if (label) {
      label->SetPosition(320.0f - 200.0f * std::cos(angle) - 10.0f, 270.0f - 130.0f * std::sin(angle) - 10.0f);
      label->SetFocusable(false);
      label->SetHighlighted(false);
    }
    angle += step;
  }
  if (TextButton* selected = gRingLabels[gRingCurrent]) {
    selected->SetFocusable(true);
    selected->SetHighlighted(true);
  }
}

// The letters of a ring stand as far apart as the 27 of the Name page's
// ring: a longer ring's letters, closer together on the same ellipse, are
// made smaller in the ratio of its step, so that no two lie over each other
// at the ellipse's ends.
void BuildRing(const char* characters, int32_t count) {
  UiTextStyle style = LetterStyle();
  if (count > kNameRingLetters) style.height *= float(kNameRingLetters) / float(count);
  for (int32_t i = 0; i < count; ++i) {
    const char text[2] = {characters[i], 0};
    gRingLabels[i] = NewTextButton({0, 0, 20, 20}, text, kAlignCentre, style);
    gRingLabels[i]->SetHighlighted(true);
  }
  for (int32_t i = count; i < 37; ++i) gRingLabels[i] = nullptr;
}

void ForgetPageWidgets() {
  gEditLabel = nullptr;
  for (auto& image : gKeypad) image = nullptr;
  for (auto& label : gRingLabels) label = nullptr;
}

// The identity pages hide the pointer.
void HidePointer() {
  UiSetCursor(1);
  UiHideCursor();
}

// A centred line across the page; a text too wide for it (a long player
// name from the score table) is made smaller rather than wrapped over the
// line below.
TextButton* CentredLabel(float y0, float y1, const char* text, float height) {
  constexpr UiRect kLine = {10, 0, 630, 0};
  UiTextStyle style = MainStyle(height);
  style.height = UiFitTextHeight(style, text, kLine.x1 - kLine.x0);
  return NewTextButton({kLine.x0, y0, kLine.x1, y1}, text, kAlignCentre, style);
}

void StartLookup(int32_t code) {
  auto state = std::make_shared<LookupState>();
  PlayerLookupFunction lookup = gLookupFunction ? gLookupFunction : LookUpPlayerInScoreTable;
  gLookup = state;
  gLookupStartTick = platform::ClockTickMs();
  platform::DebugPrintf("Code Screen: code %d is looked up in the score table\n", code);
  const platform::ThreadStart started = platform::StartThread([state, lookup, code] {
    PlayerLookup answer = lookup(code);
    std::lock_guard<std::mutex> hold(state->lock);
    state->answer = std::move(answer);
    state->done = true;
    state->answered.notify_all();
  });
  if (!started) {
    // No thread to ask on: the table is taken as not answering, as when
    // its answer does not come in time.
    platform::DebugPrintf("Code Screen: the look-up cannot run (%s): the score table is taken as not answering\n",
                          started.problem.c_str());
    std::lock_guard<std::mutex> hold(state->lock);
    state->answer.answered = false;
    state->done = true;
  }
}

// The name comes from the Name page (five letters) or from the score table's
// NAME column (at most 30 characters); a longer one is cut to the
// kPlayerNameSize - 1 characters the player's name holds.
void SetPlayerName(const char* name) {
  std::snprintf(gPlayerName, kPlayerNameSize, "%.*s", int(kPlayerNameSize - 1), name && name[0] ? name : "Unknown");
}

// The look-up's answer once it is there or its time is up; the player then
// goes on to the Name page. False while waiting.
bool FinishLookup() {
  PlayerLookup answer;
  // A run that never waits for its frames waits here for the answer (within
  // the same bound), so that the page moves on in the same frame every run.
  if (FramePacingNoWait() && !gLookup->done) {
    const uint32_t waited = platform::ClockTickMs() - gLookupStartTick;
    const uint32_t left = waited < kPlayerLookupBoundMs ? kPlayerLookupBoundMs - waited : 0;
    std::unique_lock<std::mutex> hold(gLookup->lock);
    gLookup->answered.wait_for(hold, std::chrono::milliseconds(left), [] { return gLookup->done.load(); });
  }
  if (gLookup->done) {
    std::lock_guard<std::mutex> hold(gLookup->lock);
    answer = gLookup->answer;
  } else if (platform::ClockTickMs() - gLookupStartTick >= kPlayerLookupBoundMs) {
    answer.answered = false;
  } else {
    return false;
  }
  gLookup.reset();
  // A player the table did not answer for plays as a new one; his points
  // of this credit are added to his row if he has one.
  gPlayerScoreFromTable = answer.answered ? 1 : 0;
  if (!answer.answered) {
    answer.found = false;
    platform::DebugPrintf("Code Screen: the score table did not answer for code %d: a new player\n", gPlayerCode);
  }
  if (answer.found) {
    // The table is the operator's database and may hold any number: a score
    // is points earned, never below 0, and kept where the race's additions
    // cannot overflow it.
    gPlayerScore = std::clamp(answer.score, 0, kMaxPlayerScore);
    if (gPlayerScore != answer.score)
      platform::DebugPrintf("Code Screen: code %d has the score %d in the score table; %d is used\n", gPlayerCode,
                            answer.score, gPlayerScore);
  }
  SetPlayerName(answer.found ? answer.name.c_str() : "Unknown");
  gKnownPlayer = std::strcmp(gPlayerName, "Unknown") != 0;
  gNameAfterCode = 1;
  UiGotoPage(&gNameScreenPage);
  return true;
}

}  // namespace

void SetPlayerLookup(PlayerLookupFunction lookup) { gLookupFunction = lookup; }

PlayerLookup LookUpPlayerInScoreTable(int32_t code) {
  const PlayerTableAnswer row = LookUpPlayerTable(code);
  return PlayerLookup{row.found, row.score, row.name, row.answered};
}

void CodeInit() {
  HidePointer();
  // The player's identity starts here: no name page of a record is due.
  gNameAfterCode = 0;
  gRecordNameNextPage = nullptr;
  gKnownPlayer = false;
  gEditText[0] = 0;
  gReleaseGuard = kGuardAtInit;
  gMenuSounds = 1;
  gLookup.reset();
  ForgetPageWidgets();
  BuildTitleBackground(GetText(kTextPersonalCode), true);
  UiTextStyle codeStyle = MainStyle(40.0f);
  gEditLabel = NewTextButton({200, 116, 440, 156}, "-----", kAlignCentre, codeStyle);
  gEditLabel->SetFocusable(false);
  TextButton* prompt = NewTextButton({0, 355, 640, 395}, GetText(kTextEnterCode), kAlignCentre, gStyleMain40Yellow);
  prompt->SetHighlighted(true);
  prompt->SetSelectable(true);
  for (int32_t i = 0; i < kKeypadImages; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "UserInterface\\kp%d", i);
    gKeypad[i] = new ImageWidget(224, 168, 192, 192, name, 1.0f, kSlideNone);
    gKeypad[i]->SetShown(false);
  }
  gCodeDigit = 0;
  gEditLength = 0;
  BuildCreditOverlay(false);
  BuildCountdown(80, 100, kCodeSeconds, false);
  BuildHelpLine(kTextCodeHelp);
  gWheelNavigation = 1;
}

void CodeUpdate() {
  if (!UiIsPageShown()) return;  // leaving: nothing more counts
  for (ImageWidget* image : gKeypad)
    if (image) image->SetShown(false);
  if (gKeypad[gCodeDigit]) gKeypad[gCodeDigit]->SetShown(true);
  if (gLookup) {
    FinishLookup();
    return;
  }
  if (IsKeyDown(kKeyCommandEscape)) {
    // Back to the attract loop before the game's race: its credit goes back.
    GiveBackUnracedCredit();
    UiGotoPage(&gLicenseScreenPage);
    return;
  }
  UpdateCreditOverlay(false);
  UpdateCountdown();
  CommonInputStep(kCodeDigits[gCodeDigit], kCodeLength, kCodeSeconds, [] { ShowDashedText(kCodeLength); });
  if (gRingTurnNext || gRingTurnPrev) {
    gCodeDigit = (gCodeDigit + (gRingTurnNext ? 1 : 9)) % 10;
    gRingTurnNext = gRingTurnPrev = 0;
    gWheelRepeatDelay = kDigitRepeatDelay;
  }
  const bool ranOut = CountdownRanOut();
  if (!ContinueRule(ranOut)) return;
  // With one to four digits only the countdown ends the page.
  if (!ranOut && gEditLength != 0 && gEditLength != kCodeLength) return;
  gPlayerScore = 0;
  gPlayerCode = -1;
  gPlayerScoreFromTable = 1;
  gPlayerScoreWritten = 0;
  if (gEditLength == kCodeLength) {
    gPlayerCode = static_cast<int32_t>(std::strtol(gEditText, nullptr, 10));
    StartLookup(gPlayerCode);
    FinishLookup();
    return;
  }
  SetPlayerName("Unknown");
  UiGotoPage(&gSelectTrackScreenPage);
}

void CodeHidden() { gAttractDemo = 0; }

void NameInit() {
  gReleaseGuard = kGuardAtInit;
  gMenuSounds = 1;
  HidePointer();
  ForgetPageWidgets();
  gNameEntry = 1;
  if (std::strcmp(gPlayerName, "Unknown") == 0) {
    if (gNameAfterCode) {
      BuildTitleBackground(GetText(kTextInsertName), true);
    } else {
      BuildTitleBackground(GetText(kTextInsertName), false);
      CentredLabel(340, 360, "You've entered the", 20.0f);
      CentredLabel(320, 340, "high scores table", 20.0f);
    }
    BuildRing(kNameRing, 27);
    std::snprintf(gEditText, kEditTextSize, "-----");
    gEditLabel = NewTextButton({200, 80, 440, 100}, gEditText, kAlignCentre, MainStyle(40.0f));
    gRingCurrent = 1;
    gRingSubStep = 0;
    gRingTurnNext = gRingTurnPrev = 0;
    LayoutLetterRing27();
    BuildHelpLine(kTextNameHelp);
    gEditLength = 0;
    gEditText[0] = 0;
    gWheelNavigation = 1;
    BuildCountdown(330, 270, kNameSeconds, false);
  } else {
    BuildTitleBackground(GetText(kTextInsertName), true);
    gEditLength = static_cast<int32_t>(std::strlen(gPlayerName));
    gNameEntry = 0;
    char points[64];
    std::snprintf(points, sizeof points, gPlayerScore < 1 ? "You have %lld point." : "You have %lld points.",
                  ShownPoints(gPlayerScore));
    CentredLabel(240, 280, "Welcome back", 40.0f);
    CentredLabel(200, 240, gPlayerName, 40.0f);
    CentredLabel(160, 200, points, 30.0f);
  }
  BuildCreditOverlay(false);
}

void NameUpdate() {
  if (!UiIsPageShown()) return;  // leaving: nothing more counts
  // A record holder's name has no page to go back to: the record and the
  // results follow it whatever is pressed.
  const bool forRecord = !gNameAfterCode && gRecordNameNextPage;
  if (IsKeyDown(kKeyCommandEscape) && !forRecord) {
    UiGotoPage(&gCodeScreenPage);
    return;
  }
  UpdateCreditOverlay(false);
  bool finished = false;
  if (!gNameEntry) {
    finished = UiGetPageFrames() >= uint32_t(kGreetingSeconds) * gSceneFrameRate;
  } else {
    UpdateCountdown();
    finished = CountdownRanOut();
    CommonInputStep(kNameRing[gRingCurrent], kNameLength, kNameSeconds, [] { ShowDashedText(kNameLength); });
    TurnRing(27);
    if (gRaceSelection.IsNetworkGame()) TurnRing(27);
    LayoutLetterRing27();
  }
  if (!ContinueRule(finished)) return;
  if (gNameEntry) {
    gEditText[gEditLength] = 0;
    SetPlayerName(gEditText);
  }
  if (forRecord) {
    UiPage* next = gRecordNameNextPage;
    gRecordNameNextPage = nullptr;
    UiGotoPage(next);
    return;
  }
  UiGotoPage(&gSelectTrackScreenPage);
}

void NameHidden() { gNameEntry = 0; }

void IdentityPageBeforeTrack() {
  if (gPlayerCode == -1) {
    UiGotoPage(&gCodeScreenPage);
    return;
  }
  // The Name page as the code left it: a new player gives his name again.
  if (!gKnownPlayer) SetPlayerName("Unknown");
  gNameAfterCode = 1;
  gRecordNameNextPage = nullptr;
  UiGotoPage(&gNameScreenPage);
}

namespace {

char* InternetFieldText(int32_t field) {
  switch (field) {
    case 0: return gLocalName;
    case 1: return gCityName;
    case 2: return gCountryName;
    case 3: return gInternetPhone;
    case 4: return gInternetUser;
    default: return gInternetPassword;
  }
}

const char* InternetFieldLabel(int32_t field) {
  static const char* const kLabels[kInternetFields] = {"Local Place", "City Name", "Country Name",
                                                       "Phone Number", "username", "Password"};
  return kLabels[std::clamp(field, 0, kInternetFields - 1)];
}

}  // namespace

void InternetNameInit() {
  gReleaseGuard = kGuardAtInit;
  HidePointer();
  ForgetPageWidgets();
  gInternetField = std::clamp(gInternetField, 0, kInternetFields - 1);
  BuildTitleBackground("Internet Settings", false);
  CentredLabel(340, 360, InternetFieldLabel(gInternetField), 20.0f);
  BuildRing(kInternetRing, 37);
  std::snprintf(gEditText, kEditTextSize, "%.*s", kInternetTextMax, InternetFieldText(gInternetField));
  gEditLength = static_cast<int32_t>(std::strlen(gEditText));
  // The field's text is made smaller rather than wrapped over the page when
  // the stored text, or the longest the operator can enter in the widest
  // letters, is too wide for the line.
  UiTextStyle edit = MainStyle(20.0f);
  const std::string widest(size_t(kInternetEntryMax), 'W');
  edit.height = std::min(UiFitTextHeight(edit, gEditText, kInternetLineWidth),
                         UiFitTextHeight(edit, widest.c_str(), kInternetLineWidth));
  gEditLabel = NewTextButton({0, 80, 640, 100}, "", kAlignCentre, edit);
  ShowInternetText();
  gRingCurrent = 1;
  gRingSubStep = 0;
  gRingTurnNext = gRingTurnPrev = 0;
  LayoutLetterRing37();
  BuildHelpLine(kTextNameHelp);
  gWheelNavigation = 1;
  BuildCountdown(330, 270, kInternetSeconds, false);
}

void InternetNameUpdate() {
  if (!UiIsPageShown()) return;  // leaving: nothing more counts
  UpdateCountdown();
  CommonInputStep(kInternetRing[gRingCurrent], kInternetEntryMax, kInternetSeconds, ShowInternetText);
  TurnRing(37);
  LayoutLetterRing37();
  if (!ContinueRule(CountdownRanOut())) return;
  gEditText[gEditLength] = 0;
  std::snprintf(InternetFieldText(gInternetField), kIdentityTextSize, "%.*s", kInternetTextMax,
                gEditLength > 0 ? gEditText : "Internet Name");
  // A field finished while its guard never ran down (the button was held
  // throughout) is shown again rather than passed over.
  if (gReleaseGuard < kGuardAtInit) ++gInternetField;
  gReleaseGuard = kGuardFieldDone;
  if (gInternetField >= kInternetFields) {
    gInternetField = 0;
    UiGotoPage(gInternetNameNextPage ? gInternetNameNextPage : &gOptionsScreenPage);
  } else {
    UiGotoPage(&gInternetNameScreenPage);
  }
}

void InternetNameHidden() { gWheelNavigation = 0; }

void LayoutLetterRing27() { LayoutLetterRing(27); }
void LayoutLetterRing37() { LayoutLetterRing(37); }
