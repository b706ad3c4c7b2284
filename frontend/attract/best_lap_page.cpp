#include "frontend/attract/best_lap_page.h"

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <string>

#include "engine/overlay.h"
#include "frontend/arcade/names.h"
#include "frontend/arcade/registry_store.h"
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
#include "kernel/texts.h"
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

constexpr int kTextHighScores = 585;
constexpr float kNoRecordTime = 36000.0f;
constexpr int32_t kTimePlaces = 5;
constexpr int32_t kPointsPlaces = 10;
// Longer identity texts are split at their first space.
constexpr size_t kIdentityLineChars = 16;

constexpr float kCyan[4] = {0.0f, 1.0f, 1.0f, 1.0f};
constexpr float kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr float kYellow[4] = {1.0f, 1.0f, 0.0f, 1.0f};
constexpr float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// The tracks of the first and of the second table of a pair.
constexpr int32_t kFirstTableTracks[4] = {4, 8, 5, 9};
constexpr int32_t kSecondTableTracks[4] = {6, 10, 3, 7};

// The columns of a table's rows: the names of its holder, time and third
// value (with "%d_%d" of track and place), and where each field starts.
struct TimeTableLayout {
  const char* header;
  const char* banner;  // null: the high-score title
  int32_t placeColumn;
  struct Field {
    const char* format;
    int32_t column;
    bool time;
    const char* fallback;
  } fields[6];
  int32_t fieldCount;
  int32_t endColumn;
};

const TimeTableLayout kLocalLayout = {
    "Position          Lap Record                      Track Record",
    nullptr,
    0,
    {{"BLN_%d_%d", 8, false, "Unknown"},
     {"BL_%d_%d", 16, true, nullptr},
     {"BLC_%d_%d", 26, false, "Titanium"},
     {"BTN_%d_%d", 42, false, "Unknown"},
     {"BT_%d_%d", 50, true, nullptr},
     {"BTC_%d_%d", 60, false, "Titanium"}},
    6,
    70};
const TimeTableLayout kContestLayouts[3] = {
    {"Pos  Name    Track Record  Country",
     "Worldwide Contest",
     0,
     {{"ICW_BTN_%d_%d", 5, false, "Unknown"},
      {"ICW_BT_%d_%d", 13, true, nullptr},
      {"ICW_BTCO_%d_%d", 27, false, "Unknown place"}},
     3,
     59},
    {"Pos  Name    Track Record  City",
     "National Contest",
     0,
     {{"ICN_BTN_%d_%d", 5, false, "Unknown"},
      {"ICN_BT_%d_%d", 13, true, nullptr},
      {"ICN_BTCI_%d_%d", 27, false, "Unknown place"}},
     3,
     59},
    {"Pos  Name    Track Record  Location",
     "Regional Contest",
     0,
     {{"ICR_BTN_%d_%d", 5, false, "Unknown"},
      {"ICR_BT_%d_%d", 13, true, nullptr},
      {"ICR_BTLN_%d_%d", 27, false, "Unknown place"}},
     3,
     59},
};

UiTextStyle Style(N3D_FONT* font, float height, const float (&colour)[4]) {
  UiTextStyle s;
  s.font = font;
  s.height = height;
  std::memcpy(s.normal, colour, sizeof s.normal);
  return s;
}

// One time table: four track blocks from y 428 down, each its title, the
// header and the five places.
void BuildTimeTable(const TimeTableLayout& layout, const int32_t (&tracks)[4]) {
  const UiTextStyle title = Style(gFontMain, 15.0f, kWhite);
  const UiTextStyle rows = Style(gFontHSSmall, 12.0f, kWhite);
  float y = 428.0f;
  for (int32_t track : tracks) {
    y -= 18.0f;
    NewTextButton({80, y, 640, y + 15.0f}, RecordTrackTitle(track), kAlignLeft, title);
    y -= 10.0f;
    NewTextButton({80, y, 640, y + 12.0f}, layout.header, kAlignLeft, rows);
    for (int32_t place = 0; place < kTimePlaces; ++place) {
      y -= 12.0f;
      RecordRow row(layout.endColumn);
      row.Put(layout.placeColumn, RecordPlaceText(place));
      for (int32_t f = 0; f < layout.fieldCount; ++f) {
        const TimeTableLayout::Field& field = layout.fields[f];
        char name[48];
        std::snprintf(name, sizeof name, field.format, track, place);
        if (field.time) {
          char time[32];
          FormatRaceTime(time, sizeof time, RegGetFloat(name, kNoRecordTime));
          row.Put(field.column, time);
        } else {
          row.Put(field.column, RegGetString(name, field.fallback));
        }
      }
      NewTextButton({80, y, 640, y + 12.0f}, row.Text(), kAlignLeft, rows);
    }
  }
}

const char* PrizeText(uint32_t points) {
  if (points >= 8000) return "secret car";
  if (points >= 5000) return "titanium";
  if (points >= 1500) return "iridium";
  return "platinum";
}

// The points ranking's four columns: where each lies and how its texts are
// aligned in it, and the header word over it. The place and prize columns
// reach out from their aligned edge far enough for "10TH" and "secret car"
// in the small font, which would otherwise break over two lines; each header
// word stands over its own column, as one header line of spaces cannot in a
// font whose letters are not the width of a space.
struct PointsColumn {
  float x0, x1;
  int32_t alignment;
  const char* header;
};
constexpr PointsColumn kPlaceColumn = {100, 170, kAlignRight, "Position"};
constexpr PointsColumn kNameColumn = {218, 270, kAlignLeft, "Driver"};
constexpr PointsColumn kPointsColumn = {328, 430, kAlignRight, "Points"};
constexpr PointsColumn kPrizeColumn = {438, 640, kAlignLeft, "Price"};

void PointsCell(const PointsColumn& column, float y, const char* text, const UiTextStyle& style) {
  NewTextButton({column.x0, y, column.x1, y}, text, column.alignment, style);
}

// A driver's name in its column on one line: a name too wide for it (one
// from an imported contest table) is made smaller, down to two thirds of
// the row's height, and then cut where the column ends, rather than
// wrapped over the places below.
void NameCell(float y, const char* name, UiTextStyle style) {
  const float width = kNameColumn.x1 - kNameColumn.x0;
  const float smallest = style.height * 2.0f / 3.0f;
  style.height = std::max(smallest, UiFitTextHeight(style, name, width));
  PointsCell(kNameColumn, y, N3D_CutText2D(name, "", width, style.height, style.font).c_str(), style);
}

// The points ranking: the badge, the header and the ten places.
void BuildPointsTable() {
  new ImageWidget(0, 376, 128, 128, "UserInterface\\logos\\bc_badge", 1.0f, kSlideNone);
  const UiTextStyle rows = Style(gFontHSSmall, 12.0f, kWhite);
  constexpr float kHeaderY = 350.0f;
  for (const PointsColumn* column : {&kPlaceColumn, &kNameColumn, &kPointsColumn, &kPrizeColumn})
    PointsCell(*column, kHeaderY, column->header, rows);
  for (int32_t place = 0; place < kPointsPlaces; ++place) {
    const float y = kHeaderY - 30.0f - 20.0f * float(place);
    char name[16];
    PointsCell(kPlaceColumn, y, RecordPlaceText(place), rows);
    std::snprintf(name, sizeof name, "BPN_%d", place);
    NameCell(y, RegGetString(name, "Unknown"), rows);
    std::snprintf(name, sizeof name, "BPP_%d", place);
    const uint32_t points = static_cast<uint32_t>(RegGetInt(name, 0));
    char shown[24];
    std::snprintf(shown, sizeof shown, "%llu", static_cast<unsigned long long>(points) * 100u);
    PointsCell(kPointsColumn, y, shown, rows);
    PointsCell(kPrizeColumn, y, PrizeText(points), rows);
  }
}

// One identity text of the box: a text over 16 characters is split at its
// first space into two lines, the second 20 lower. Every line fits the box:
// when a line of that split is too wide the text breaks at the space that
// gives the narrower wider line, and a line still too wide (a long word)
// makes the text smaller, so that nothing wraps over the next text.
void BuildIdentityText(const char* text, float y, UiTextStyle style) {
  // The box's 200 pixels less a margin on each side: it ends at the
  // screen's edge.
  constexpr float kBoxWidth = 196.0f;
  const char* space = std::strlen(text) > kIdentityLineChars ? std::strchr(text, ' ') : nullptr;
  std::string first = space ? std::string(text, space) : std::string(text), second = space ? space + 1 : "";
  auto wider = [&style](const std::string& a, const std::string& b) {
    return std::max(UiTextLineWidth(style.font, style.height, a.c_str()),
                    UiTextLineWidth(style.font, style.height, b.c_str()));
  };
  if (space && wider(first, second) > kBoxWidth) {
    for (const char* at = std::strchr(text, ' '); at; at = std::strchr(at + 1, ' ')) {
      const std::string a(text, at), b(at + 1);
      if (wider(a, b) < wider(first, second)) first = a, second = b;
    }
  }
  style.height = std::min(UiFitTextHeight(style, first.c_str(), kBoxWidth),
                          UiFitTextHeight(style, second.c_str(), kBoxWidth));
  NewTextButton({440, y, 640, y + 30.0f}, first.c_str(), kAlignCentre, style);
  if (space) NewTextButton({440, y - 20.0f, 640, y + 10.0f}, second.c_str(), kAlignCentre, style);
}

void BuildIdentityBox() {
  const UiTextStyle style = Style(gFontMain, 20.0f, kWhite);
  NewTextButton({440, 330, 640, 360}, "Local ID", kAlignCentre, style);
  BuildIdentityText(gLocalName, 280.0f, style);
  BuildIdentityText(gCityName, 230.0f, style);
  BuildIdentityText(gCountryName, 180.0f, style);
}

}  // namespace

const char* const gRecordTrackTitles[12] = {
    "METRO CITY DESTROYER", "THE POLE DESTROYER", "GRAND KEYS DESTROYER", "RED PLANET MEDIUM",
    "METRO CITY MEDIUM",    "THE POLE MEDIUM",    "GRAND KEYS MEDIUM",    "RED PLANET LONG",
    "METRO CITY LONG",      "THE POLE LONG",      "GRAND KEYS LONG",      "RED PLANET DESTROYER",
};

const char* RecordTrackTitle(int32_t track) {
  return track >= 0 && track < 12 ? gRecordTrackTitles[track] : "";
}

const char* RecordPlaceText(int32_t place) {
  static const char* const kPlaces[] = {"1ST", "2ND", "3RD", "4TH", "5TH",
                                        "6TH", "7TH", "8TH", "9TH", "10TH"};
  return place >= 0 && place < 10 ? kPlaces[place] : "";
}

RecordRow::RecordRow(int32_t endColumn)
    : end_(endColumn < 0 ? 0 : endColumn > kRecordRowChars ? kRecordRowChars : endColumn) {
  std::memset(text_, ' ', sizeof text_);
  text_[end_] = 0;
}

void RecordRow::Put(int32_t column, const char* text) {
  if (!text || column < 0 || column >= end_) return;
  const size_t room = static_cast<size_t>(end_ - column);
  const size_t n = std::min(std::strlen(text), room);
  std::memcpy(text_ + column, text, n);
}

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
  new PanelBox({32, 16, 62, 459}, kCyan, true, kBlack, false, kSlideFromBelow, 0.0f, 0.75f);
  new PanelBox({32, 429, 622, 459}, kCyan, true, kBlack, false, kSlideFromRight, 0.0f, 0.75f);
  const bool contest = gRecordTable >= 3 && gRecordTable <= 8;
  const TimeTableLayout* layout = nullptr;
  if (gRecordTable <= 1)
    layout = &kLocalLayout;
  else if (contest)
    layout = &kContestLayouts[(gRecordTable - 3) / 2];
  if (contest) {
    NewTextButton({0, 432, 620, 482}, layout->banner, kAlignRight, Style(gFontMain, 30.0f, kYellow));
  } else {
    NewTextButton({0, 432, kTitleTextRight, 482}, GetText(kTextHighScores), kAlignRight,
                  Style(gFontTitle, 38.0f, kWhite));
  }
  BuildCreditOverlay(true);
  if (gPromptLabel) {
    gPromptLabel->SetPosition(20.0f, 16.0f);
    gPromptLabel->SetAlignment(kAlignLeft);
  }
  if (contest) BuildIdentityBox();
  if (layout) {
    // The first table of a pair is the even local one or the odd contest one.
    const bool first = contest ? (gRecordTable % 2) == 1 : gRecordTable == 0;
    BuildTimeTable(*layout, first ? kFirstTableTracks : kSecondTableTracks);
  } else {
    BuildPointsTable();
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
