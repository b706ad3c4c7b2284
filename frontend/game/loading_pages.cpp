/*
 * Shows the loading page with its banner and track records, settles how strong the computer cars
 * are, and then hands over to an empty page that starts the race session. The init prepares the
 * race globals and counts the play, while the update waits on gStaticFrames before it ends the
 * scene. The record readers serve both to display a track's records and, for a race, to keep them
 * in globals. The empty page's init turns the UI off and creates the process that begins the race.
 */
#include "frontend/game/loading_pages.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/overlay.h"
#include "frontend/arcade/names.h"
#include "frontend/arcade/registry_store.h"
#include "frontend/attract/attract_pages.h"
#include "frontend/attract/credit_start.h"
#include "frontend/game/post_race_state.h"
#include "frontend/game/scene_exits.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/ui/ui_image_widgets.h"
#include "frontend/ui/ui_process.h"
#include "frontend/ui/ui_resources.h"
#include "frontend/ui/ui_text_widgets.h"
#include "frontend/ui/ui_widgets.h"
#include "gamedata/game_config.h"
#include "input/joystick.h"
#include "input/keyboard.h"
#include "kernel/texts.h"
#include "net/net_game.h"
#include "platform/debug_output.h"
#include "race/car.h"
#include "race/race_scene.h"
#include "race/scene/object_slots.h"

UiPage gLoadingScreenPage = {LoadingInit, LoadingExit, LoadingUpdate, LoadingShown, nullptr,
                             "Loading Screen"};
UiPage gLoadingEmptyScreenPage = {LoadingEmptyInit, LoadingEmptyExit, LoadingEmptyUpdate, nullptr,
                                  nullptr, "Loading Empty Screen"};

namespace {

constexpr int kTextDemo = 557;
constexpr int kTextGetReady = 66;
constexpr int kTextTrackRecord = 68;
constexpr int kTextLapRecord = 67;
// The time used for a record that the registry does not hold.
constexpr float kNoRecord = 36000.0f;
constexpr int32_t kFixedLevel = 5;  // network and Destroyer races, and the fixed difficulty
constexpr int32_t kDemoLevel = 0;
constexpr int32_t kLastRaceOfCredit = 7;
constexpr int32_t kNoBonusRaces = 4;
// Both limits are compared with "greater than", so the scene pass goes off from a count of 2 and
// the scene ends from a count of 5.
constexpr int32_t kStaticFramesScenePassOff = 1;
constexpr int32_t kStaticFramesSceneEnd = 4;
constexpr int kScenePass = 1;
constexpr int kOverlayPass = 2;

// One row per track number, so the order of the table matters. The offset is added to the base
// level in ChooseRaceLevel.
struct TrackRow {
  const char* label;
  int32_t levelOffset;
};
constexpr TrackRow kTracks[] = {
    {"METRO CITY - DESTROYER", 0}, {"THE POLE - DESTROYER", 0}, {"GRAND KEYS - DESTROYER", 0},
    {"RED PLANET - MEDIUM", 6},    {"METRO CITY - MEDIUM", 6},  {"THE POLE - MEDIUM", 6},
    {"GRAND KEYS - MEDIUM", 6},    {"RED PLANET - LONG", 7},    {"METRO CITY - LONG", 6},
    {"THE POLE - LONG", 6},        {"GRAND KEYS - LONG", 6},    {"RED PLANET - DESTROYER", 0},
};
constexpr int32_t kTrackCount = sizeof kTracks / sizeof kTracks[0];

// The record lines of the page being built.
TextButton* gTrackRecordLine = nullptr;
TextButton* gLapRecordLine = nullptr;

UiTextStyle Style(float height) {
  UiTextStyle s;
  s.font = gFontMain;
  s.height = height;
  return s;
}

// A statistics value of the registry with 1 added; a count restored from a
// backup at the largest value stays there.
RegSetting Counted(const char* name) {
  const int32_t count = RegGetInt(name, 0);
  return {name, count < INT32_MAX ? count + 1 : count};
}

// The race is counted in the total and in its track's count in one write,
// so a stop never leaves the two disagreeing.
void CountPlay(int32_t track) {
  // gCreditInPlay picks both names together: a paid race on track 3 adds to NbPayedPlays and
  // Track3Payed, a free one to NbFreePlays and Track3Free.
  char name[32];
  std::snprintf(name, sizeof name, gCreditInPlay ? "Track%dPayed" : "Track%dFree", track);
  RegSetValues({Counted(gCreditInPlay ? "NbPayedPlays" : "NbFreePlays"), Counted(name)});
}

}  // namespace

// A track number outside the table gives an empty label, and LoadingLevelOffset gives 0 for it, so
// neither reads past the rows.
const char* LoadingTrackLabel(int32_t track) {
  return track >= 0 && track < kTrackCount ? kTracks[track].label : "";
}

int32_t LoadingLevelOffset(int32_t track) {
  return track >= 0 && track < kTrackCount ? kTracks[track].levelOffset : 0;
}

// A record line keeps to one line of its box: a holder's name too wide for
// it (the longest names, in wide letters) is cut where the box ends, and the
// time after it is kept whole.
void SetRecordLine(TextButton* line, const char* text) {
  if (!line) return;
  const std::string whole = text;
  // The last separator is taken, so one inside the holder's name does not split the line there.
  // The part from the separator on, with the time, is passed apart from the name so that only the
  // name is shortened.
  const size_t join = whole.rfind(" ,");
  if (join == std::string::npos) {
    line->SetText(text);
    return;
  }
  line->SetText(
      N3D_CutText2D(whole.substr(0, join), whole.substr(join), line->rect.x1 - line->rect.x0, line->height, line->font)
          .c_str());
}

void ReadRecordEntry(const char* prefix, int32_t track, char* line, size_t lineSize, float* time,
                     char holder[8]) {
  char name[32];
  // For prefix BT and track 3 the time is read from BT_3_0 and the holder from BTN_3_0.
  std::snprintf(name, sizeof name, "%s_%d_0", prefix, track);
  *time = RegGetFloat(name, kNoRecord);
  char timeText[32];
  FormatRaceTime(timeText, sizeof timeText, *time);
  std::snprintf(name, sizeof name, "%sN_%d_0", prefix, track);
  const char* who = RegGetString(name, "Unknown");
  std::snprintf(line, lineSize, "%s ,%s", who, timeText);
  // The holder keeps at most seven characters and is ended by hand, because strncpy writes no
  // terminator when the name fills the count. The line above uses the name before this cut.
  std::strncpy(holder, who, 7);
  holder[7] = 0;
}

void ReadTrackRecords(int32_t track, bool store) {
  char line[300];
  float time = 0.0f;
  char holder[8];
  ReadRecordEntry("BT", track, line, sizeof line, &time, holder);
  SetRecordLine(gTrackRecordLine, line);
  // Without store the records are only displayed, and the globals keep the values of the last race
  // that stored them.
  if (store) {
    gRecordRaceTime = time;
    std::memcpy(gRecordRaceHolder, holder, sizeof holder);
  }
  ReadRecordEntry("BL", track, line, sizeof line, &time, holder);
  SetRecordLine(gLapRecordLine, line);
  if (store) {
    gRecordLapTime = time;
    std::memcpy(gRecordLapHolder, holder, sizeof holder);
  }
}

// The flag does two things: it sets the block 25 units lower, so the first heading's 145 becomes
// 120, and it makes the records read here the stored ones.
void BuildRecordLabels(int32_t track, bool forRace) {
  const float down = forRace ? 25.0f : 0.0f;
  NewTextButton({425, 145 - down, 620, 165 - down}, GetText(kTextTrackRecord), kAlignLeft,
                Style(16));
  gTrackRecordLine = NewTextButton({425, 125 - down, 620, 150 - down}, "", kAlignLeft, Style(20));
  NewTextButton({425, 95 - down, 620, 115 - down}, GetText(kTextLapRecord), kAlignLeft, Style(16));
  gLapRecordLine = NewTextButton({425, 75 - down, 620, 100 - down}, "", kAlignLeft, Style(20));
  // Has to come after both record lines are made, since it fills them through the globals and
  // skips a line that is null.
  ReadTrackRecords(track, forRace);
}

// Returns null when no banner applies. Only the sentence with the number of races is written to
// out; the other results do not use it, so a caller has to use the returned pointer and keep its
// buffer alive meanwhile.
const char* LoadingBannerText(char* out, size_t outSize, bool* secondPosition) {
  *secondPosition = false;
  if (gAttractDemo) return GetText(kTextDemo);
  const bool noBonus = gRaceSelection.noBonus != 0;
  if (!gDestroyerRace && !noBonus && gRacesThisCredit < kLastRaceOfCredit)
    return GetText(kTextGetReady);
  *secondPosition = true;
  if (gDestroyerRace) return "Each kill 5 sec.";
  if (noBonus) {
    // With a limit of 4, one race on the credit gives "3 races max"; from 3 on the last-race text
    // is shown instead.
    if (gRacesThisCredit < kNoBonusRaces - 1) {
      std::snprintf(out, outSize, " %d races max before Game Over !",
                    kNoBonusRaces - gRacesThisCredit);
      return out;
    }
    return "Last race before Game Over !";
  }
  if (gRacesThisCredit == kLastRaceOfCredit) return "Last race before Game Over !";
  return nullptr;
}

void ChooseRaceLevel(int32_t track, int32_t* level, int32_t* difficulty) {
  int32_t base = 0;
  // A linked race comes first: RecordDemo records only races outside
  // network play, and every linked cabinet races at the level its host
  // chose, whatever its own RecordDemo says.
  if (gRaceSelection.gameMode != kGameModeNetwork && gRecordDemo) {
    *level = kDemoLevel;
    *difficulty = kFixedLevel;
  } else {
    // Only the base differs for a network race; the track's offset and gAiBonus are added in both
    // cases. A base of 5 on track 7 with no bonus gives 12, before the limits below are applied.
    if (gRaceSelection.gameMode == kGameModeNetwork) {
      base = kFixedLevel;
      *difficulty = kFixedLevel;
    } else {
      base = OperatorSettingInRange("CarAI", RegGetInt("CarAI", 5));
      *difficulty = OperatorSettingInRange("Difficulty", RegGetInt("Difficulty", 5));
    }
    *level = base + LoadingLevelOffset(track) + gAiBonus;
    if (*level > kComputerCarLevelMax) *level = kComputerCarLevelMax;
    if (*level < 0) *level = 0;
  }
  // Checked last, so a Destroyer race replaces whatever was chosen above, a recorded demo's level
  // included.
  if (gDestroyerRace) {
    *level = kFixedLevel;
    *difficulty = kFixedLevel;
  }
}

// The level and difficulty are settled before the network start; LoadingInit does not choose them
// again for a network race.
bool StartLinkedRace() {
  ChooseRaceLevel(gRaceSelection.GetTrackNumber(), &gAiCarLevel, &gDifficulty);
  return NetStartRace();
}

void LoadingInit() {
  // Stays set while the page is up; LoadingExit clears it.
  gViewKeyBlocked = 1;
  const float bannerSize = gAttractDemo ? 30.0f : 19.0f;
  UiBuildBackdrop(gDestroyerRace ? "UserInterface\\loading2" : "UserInterface\\loading");
  char text[64];
  bool second = false;
  if (const char* banner = LoadingBannerText(text, sizeof text, &second)) {
    const float down = second ? 10.0f : 0.0f;
    TextButton* w = NewTextButton({0, 170 - down, 640, 200 - down}, banner, kAlignCentre,
                                  Style(bannerSize));
    // The warning texts use the lower position and are highlighted, while the demo and get-ready
    // texts are left plain.
    if (second) {
      w->SetHighlighted(true);
      w->SetFocusable(true);
    }
  }
  const int32_t track = gRaceSelection.GetTrackNumber();
  BuildRecordLabels(track, true);
  NewTextButton({10, 345, 620, 370}, LoadingTrackLabel(track), kAlignLeft, Style(20));
  UiSetCursor(0);
  // A demo takes no credit and is not counted as a play; it runs at fixed levels with player code
  // -1 and score 0.
  if (gAttractDemo) {
    gCreditRaceLoading = 0;
    gAiCarLevel = kDemoLevel;
    gDifficulty = kFixedLevel;
    gPlayerCode = -1;
    gPlayerScore = 0;
  } else {
    // The credit START took has its race now, once its files are loaded.
    gCreditRaceLoading = gCreditUnraced;
    gCreditUnraced = 0;
    CountPlay(track);
    // A linked race's level and difficulty are the host's: chosen as its
    // race started and carried to every other cabinet in its set-up.
    if (gRaceSelection.gameMode != kGameModeNetwork) ChooseRaceLevel(track, &gAiCarLevel, &gDifficulty);
    // A race being recorded still counts as a play above, but it runs with the same player code
    // and score as a demo.
    if (gRecordDemo) {
      gPlayerCode = -1;
      gPlayerScore = 0;
    }
  }
  UiSetFadeSpeed(1.0f);
  // The computer cars' two race-progress words start from nothing.
  gLeadingRaceDistance = 0.0f;
  gLastAiDistance = 0.0f;
  gPostRaceCar = nullptr;
  gWheelNavigation = 1;
}

void LoadingShown() { UiSetFadeSpeed(1.0f); }

void LoadingUpdate() {
  UiSetFadeSpeed(1.0f);
  if (gStaticFrames > kStaticFramesScenePassOff) SetRenderPassEnabled(kScenePass, false);
  if (gStaticFrames > kStaticFramesSceneEnd) SceneFinish(&gLoadingEmptyScreenPage);
  // Called on every update, also after the scene has been told to finish.
  UiSetStaticPage();
}

// SetRecordLine skips null lines, so reading records after this no longer writes to the labels of
// a page that has gone.
void ForgetRecordLabels() {
  gTrackRecordLine = nullptr;
  gLapRecordLine = nullptr;
}

void LoadingExit() {
  gViewKeyBlocked = 0;
  ForgetRecordLabels();
}

// Turns off the UI's sounds, the overlay pass and the UI itself before creating the process that
// starts the race. If the pool is full the page stays up and only the debug line tells of it.
void LoadingEmptyInit() {
  UiSetCursor(0);
  UiSetFadeSpeed(0.0f);
  UiEnableSounds(false);
  SetRenderPassEnabled(kOverlayPass, false);
  gUiHidden = 1;
  if (!ProcessCreate(0, RaceSessionStart))
    platform::DebugOutput("the race cannot start: the process pool is full\n");
}

void LoadingEmptyUpdate() { UiSetStaticPage(); }

// Gives back only the sounds; the overlay pass and gUiHidden stay as the init left them.
void LoadingEmptyExit() { UiEnableSounds(true); }
