// The record page of the attract loop: its tables in turn, what each shows
// from the registry, and the buttons.
#include "frontend/attract/best_lap_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/font.h"
#include "frontend/arcade/registry_store.h"
#include "frontend/ui/ui_text_widgets.h"
#include "kernel/texts.h"
#include "page_fixture.h"
#include "platform/home.h"

namespace {

class BestLapTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    gWorldContest = gNationalContest = gRegionalContest = 0;
  }
  void TearDown() override {
    gWorldContest = gNationalContest = gRegionalContest = 0;
    PageTest::TearDown();
  }
  // A new scene that opens the page first.
  static void NewScene() {
    ProcessSystemStop();
    UiFreeResources();
    UiLoadResources();
    ASSERT_TRUE(ProcessSystemStart(0));
    StartScene(gBestLapTimeScreenPage);
  }
  // Every text the page shows, in widget order.
  static std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (Widget* w : gWidgets)
      if (auto* button = dynamic_cast<TextButton*>(w)) texts.push_back(button->GetText());
    return texts;
  }
  static bool Shows(const std::string& text) {
    for (const std::string& t : Texts())
      if (t == text) return true;
    return false;
  }
  // The page opened on the table as a new scene's first page.
  static void OpenTable(int table) {
    gRecordTable = table;
    NewScene();
    Frames(2);
  }
  // The tables shown in turn, and the seconds of each, until the legal
  // notice.
  static std::vector<std::pair<int, int>> TableSequence() {
    std::vector<std::pair<int, int>> shown;
    NewScene();
    Frame();
    int frames = 1, table = gRecordTable;
    for (int i = 0; i < 30 * 200 && std::string(PageName()) != "License Screen"; ++i) {
      Frame();
      ++frames;
      if (UiGetPageFrames() == 0 && std::string(PageName()) == "Best Lap Time Screen") {
        shown.push_back({table, frames});
        table = gRecordTable;
        frames = 0;
      }
    }
    shown.push_back({table, frames});
    return shown;
  }
};

TEST_F(BestLapTest, TheTablesFollowTheContestSwitchesThenTheLegalNotice) {
  struct Case {
    int world, national, regional;
    std::vector<int> tables;
  } cases[] = {
      {0, 0, 0, {0, 1, 2}},
      {0, 0, 1, {0, 1, 2, 7, 8}},
      {1, 1, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    ResetGlobals();
    gWorldContest = c.world;
    gNationalContest = c.national;
    gRegionalContest = c.regional;
    std::vector<std::pair<int, int>> shown = TableSequence();
    ASSERT_EQ(shown.size(), c.tables.size());
    int seconds = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
      EXPECT_EQ(shown[i].first, c.tables[i]);
      // Each table's time, and the fade-out and faded frames after it.
      const int expected = c.tables[i] <= 1 ? 16 : 10;
      EXPECT_GE(shown[i].second, expected * 30);
      EXPECT_LE(shown[i].second, expected * 30 + 20);
      seconds += expected;
    }
    EXPECT_EQ(gRecordTable, 0);
    if (c.world) {
      EXPECT_EQ(seconds, 102);
    }
  }
}

TEST_F(BestLapTest, LocalTablesPlaceEachFieldAtItsColumnAndCutTheRow) {
  RegSetFloat("BL_4_0", 83.456f);
  // Longer than its column: it runs into the next one, which overwrites it.
  RegSetString("BLN_4_0", "MAXIMILIAN");
  RegSetString("BLC_4_0", "PLATINUM");
  RegSetFloat("BT_4_0", 170.5f);
  RegSetString("BTN_4_0", "ZED");
  // A class running past the row's end (here the longest text the registry
  // store reads) is cut at column 70.
  RegSetString("BTC_4_0", std::string(255, 'X').c_str());
  OpenTable(0);
  EXPECT_TRUE(Shows("METRO CITY MEDIUM"));
  EXPECT_TRUE(Shows("METRO CITY LONG"));
  EXPECT_TRUE(Shows("THE POLE MEDIUM"));
  EXPECT_TRUE(Shows("THE POLE LONG"));
  EXPECT_TRUE(Shows("Position          Lap Record                      Track Record"));
  std::string row = "1ST     MAXIMILI01:23.45  PLATINUM        ZED     02:50.50  ";
  row += std::string(10, 'X');
  ASSERT_EQ(row.size(), 70u);
  EXPECT_TRUE(Shows(row)) << "rows shown:\n" << [] {
    std::string all;
    for (const std::string& t : Texts()) all += "[" + t + "]\n";
    return all;
  }();
  // An empty place: its defaults, written back.
  EXPECT_TRUE(Shows("5TH     Unknown --:--.--  Titanium        Unknown --:--.--  Titanium  "));
  EXPECT_STREQ(RegGetString("BLC_9_4", "x"), "Titanium");

  OpenTable(1);
  EXPECT_TRUE(Shows("GRAND KEYS MEDIUM"));
  EXPECT_TRUE(Shows("RED PLANET LONG"));
  EXPECT_FALSE(Shows("METRO CITY MEDIUM"));
}

TEST_F(BestLapTest, ContestTablesShowTheirBannerColumnsAndTheCabinetsIdentity) {
  std::strcpy(gLocalName, "Arcade Hall Seaside Pier");  // over 16: split at the first space
  std::strcpy(gCityName, "Brighton");
  std::strcpy(gCountryName, "TheUnitedKingdomOfGB");  // over 16, no space: one line
  RegSetString("ICN_BTN_6_2", "KIM");
  RegSetFloat("ICN_BT_6_2", 99.0f);
  RegSetString("ICN_BTCI_6_2", "Lyon");
  OpenTable(6);
  EXPECT_TRUE(Shows("National Contest"));
  EXPECT_TRUE(Shows("Pos  Name    Track Record  City"));
  EXPECT_TRUE(Shows("3RD  KIM     01:39.00      Lyon" + std::string(59 - 31, ' ')));
  EXPECT_TRUE(Shows("4TH  Unknown --:--.--      Unknown place" + std::string(59 - 40, ' ')));
  for (const char* line : {"Local ID", "Arcade", "Hall Seaside Pier", "Brighton", "TheUnitedKingdomOfGB"})
    EXPECT_TRUE(Shows(line)) << line;

  OpenTable(3);
  EXPECT_TRUE(Shows("Worldwide Contest"));
  EXPECT_TRUE(Shows("Pos  Name    Track Record  Country"));
  OpenTable(8);
  EXPECT_TRUE(Shows("Regional Contest"));
  EXPECT_TRUE(Shows("Pos  Name    Track Record  Location"));
  EXPECT_FALSE(Shows("high scores"));
}

TEST_F(BestLapTest, ThePointsRankingShowsPointsTimesAHundredAndThePrize) {
  const struct {
    const char* name;
    int points;
    const char* shown;
    const char* prize;
  } entries[] = {{"ACE", 8000, "800000", "secret car"}, {"BEA", 7999, "799900", "titanium"},
                 {"CAL", 5000, "500000", "titanium"},   {"DOT", 1500, "150000", "iridium"},
                 {"EVE", 1499, "149900", "platinum"}};
  for (int i = 0; i < 5; ++i) {
    RegSetString(("BPN_" + std::to_string(i)).c_str(), entries[i].name);
    RegSetInt(("BPP_" + std::to_string(i)).c_str(), entries[i].points);
  }
  OpenTable(2);
  const std::vector<std::string> texts = Texts();
  for (const char* header : {"Position", "Driver", "Points", "Price"}) EXPECT_TRUE(Shows(header)) << header;
  EXPECT_TRUE(Shows("10TH"));
  for (const auto& e : entries) {
    auto at = std::find(texts.begin(), texts.end(), e.name);
    ASSERT_NE(at, texts.end()) << e.name;
    ASSERT_LT(at + 2, texts.end());
    EXPECT_EQ(at[1], e.shown) << e.name;
    EXPECT_EQ(at[2], e.prize) << e.name;
  }
}

// In the game's small font every text of the ranking stays within its
// column, so none breaks over two lines: the places up to "10TH", the
// longest prize, the names and the points, and the header words.
TEST_F(BestLapTest, ThePointsRankingsTextsFitTheirColumns) {
  // The fonts come from the demo data's game folder.
  struct FolderGuard {
    std::string saved = platform::GameFolder();
    ~FolderGuard() { platform::SetGameFolder(saved); }
  } folder;
  ASSERT_TRUE(platform::SetGameFolder(TYROVAST_GAME_DIR));
  // English texts are narrowed as in the game.
  float scaleX = 1.0f, scaleY = 1.0f;
  N3D_GetTextScreenScale(&scaleX, &scaleY);
  const TextScreenScaleSetter setter = GetTextScreenScaleSetter();
  SetTextScreenScaleSetter(N3D_SetTextScreenScale);
  SelectLanguage();
  RegSetString("BPN_0", "2WWWWW");  // a cabinet digit and the five letters of the name page
  RegSetInt("BPP_0", 99999);
  OpenTable(2);
  ASSERT_TRUE(gFontHSSmall && gFontHSSmall->loaded);
  int cells = 0;
  for (Widget* w : gWidgets) {
    auto* button = dynamic_cast<TextButton*>(w);
    if (!button || button->font != gFontHSSmall) continue;
    N3D_TEXTSTATE state = {};
    N3D_SetTextSize(&state.size, button->height);
    const float width = gFontHSSmall->TextWidth(button->GetText(), &state);
    EXPECT_LE(width, button->rect.x1 - button->rect.x0) << "\"" << button->GetText() << "\" breaks";
    ++cells;
  }
  EXPECT_EQ(cells, 4 + 10 * 4);
  EXPECT_TRUE(Shows("secret car"));
  SetTextScreenScaleSetter(setter);
  N3D_SetTextScreenScale(scaleX, scaleY);
}

TEST_F(BestLapTest, ButtonsCountOnlyAfterTheFirstSecond) {
  StartScene(gBestLapTimeScreenPage);
  Frames(10);
  Press('V');
  Frames(40);
  EXPECT_EQ(gRecordTable, 0) << "VIEW in the first second does nothing";
  // VIEW on the last table shows the first again, never the legal notice.
  gRecordTable = 2;
  Press('V');
  ASSERT_TRUE(FramesUntilPage("Best Lap Time Screen", 60));
  Frames(2);
  EXPECT_EQ(gRecordTable, 0);
  Frames(70);
  Press(platform::kKeyEscape);
  EXPECT_TRUE(FramesUntilPage("License Screen", 60)) << PageName() << " " << gRecordTable;
}

}  // namespace
