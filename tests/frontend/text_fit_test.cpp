// Texts that fit their boxes: every page of the front end and the race HUD,
// laid out in the game's own fonts with their fields at the longest values
// they hold, in the widest letters. The page sweep and the HUD run on both
// device libraries the operator can choose ("Spindle Glide" draws the text
// as 3D text, "Spindle Software" draws the settled characters itself); the
// single-page cases take the same two drawing paths without a library. Each
// text is seen as the drawing tells it: all its glyphs drawn, on the screen,
// within its box's width, a text of one line on one line, and no two texts
// over each other.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/cpu_info.h"
#include "engine/device/device_api.h"
#include "engine/device/device_list.h"
#include "engine/render_stats.h"
#include "engine/drawn_text.h"
#include "engine/font.h"
#include "engine/overlay.h"
#include "engine/text3d.h"
#include "frontend/arcade/registry_store.h"
#include "frontend/attract/best_lap_page.h"
#include "frontend/attract/credit_start.h"
#include "gamedata/credit_lock.h"
#include "frontend/attract/identity_pages.h"
#include "frontend/arcade/names.h"
#include "frontend/operator/operator_pages.h"
#include "frontend/game/post_race_pages.h"
#include "frontend/page_table.h"
#include "frontend/game/lobby_page.h"
#include "frontend/game/post_race_state.h"
#include "frontend/game/scene_exits.h"
#include "math/random.h"
#include "platform/netplay.h"
#include "gamedata/gamedb.h"
#include "net/net_game.h"
#include "race/car.h"
#include "race/race_control.h"
#include "kernel/mob.h"
#include "race/credits_roll.h"
#include "race/hud.h"
#include "race/hud_messages.h"
#include "race/racing_line.h"
#include "race/scene/object_slots.h"
#include "race/race_camera.h"
#include "race/race_clock.h"
#include "race/race_scene.h"
#include "engine/viewport.h"
#include "frontend/ui/ui_input_widgets.h"
#include "frontend/ui/ui_slider.h"
#include "frontend/ui/ui_text_widgets.h"
#include "kernel/texts.h"
#include "page_fixture.h"
#include "tests/engine/device_fixture.h"
#include "tests/frontend/ui_device_fixture.h"
#include "platform/cpu.h"
#include "platform/home.h"
#include "platform/paths.h"
#include "race/scene/display_device.h"

namespace {

// The texts one frame drew, as the drawing told them.
struct Drawn {
  std::string text;
  float height;
  float x0, y0, x1, y1;
  bool boxed;
  float boxLeft, boxRight;
  int32_t placed, drawn;
};
std::vector<Drawn> gDrawn;
bool gWatching = false;

void Watch(const N3D_DRAWNTEXT& t) {
  if (!gWatching || (t.drawn == 0 && t.placed == 0)) return;
  gDrawn.push_back({t.text ? t.text : "", t.height, t.x0, t.y0, t.x1, t.y1, t.boxed != 0, t.boxLeft, t.boxRight, t.placed,
                    t.drawn});
}

// Each text's glyphs all drawn, on the 640 x 480 screen and within its
// layout box's width; no two texts over each other (a pixel of touch
// allowed; a glyph's quad may stand two pixels out of its box).
void ExpectFit(const std::vector<Drawn>& texts, const std::string& what) {
  for (const Drawn& t : texts) {
    const std::string q = what + ": \"" + t.text + "\"";
    EXPECT_EQ(t.drawn, t.placed) << q << " lost glyphs";
    if (t.drawn == 0) continue;
    EXPECT_GE(t.x0, -1.0f) << q << " leaves the screen at its left";
    EXPECT_LE(t.x1, 641.0f) << q << " leaves the screen at its right (" << t.x1 << ")";
    // A text of one line stays on one line: the layout broke none of it
    // at its box's edge.
    if (t.text.find('\n') == std::string::npos) {
      EXPECT_LE(t.y1 - t.y0, 1.5f * t.height) << q << " is broken over lines at its box's edge";
    }
    EXPECT_GE(t.y0, -1.0f) << q << " leaves the screen at its bottom";
    EXPECT_LE(t.y1, 481.0f) << q << " leaves the screen at its top";
    // A box of no width is the point a text is centred on.
    if (!t.boxed || t.boxRight <= t.boxLeft) continue;
    // The software device puts its characters on whole even pixels, up to
    // two pixels left of and below the layout's place.
    const float slack = gSoftwareDevice ? 4.0f : 2.0f;
    EXPECT_GE(t.x0, t.boxLeft - slack) << q << " is cut at its left";
    EXPECT_LE(t.x1, t.boxRight + slack) << q << " is cut at its right (" << t.x1 - t.boxLeft << " of "
                                        << t.boxRight - t.boxLeft << ")";
  }
  for (size_t i = 0; i < texts.size(); ++i)
    for (size_t j = i + 1; j < texts.size(); ++j) {
      const Drawn &a = texts[i], &b = texts[j];
      if (a.drawn == 0 || b.drawn == 0) continue;
      const bool apart = a.x1 <= b.x0 + 1.0f || b.x1 <= a.x0 + 1.0f || a.y1 <= b.y0 + 1.0f || b.y1 <= a.y0 + 1.0f;
      EXPECT_TRUE(apart) << what << ": \"" << a.text << "\" lies over \"" << b.text << "\"";
    }
}

// The two drawing paths of the device libraries: the software one draws
// the settled characters itself, every other one as 3D text.
constexpr uint8_t kDrawingPaths[] = {0, 1};
const char* PathName(uint8_t soft) { return soft ? "software" : "3D text"; }

class TextFitTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    saved_ = platform::GameFolder();
    ASSERT_TRUE(platform::SetGameFolder(TYROVAST_GAME_DIR));  // the game's fonts
    N3D_GetTextScreenScale(&scaleX_, &scaleY_);
    setter_ = GetTextScreenScaleSetter();
    SetTextScreenScaleSetter(N3D_SetTextScreenScale);
    SelectLanguage();  // English texts are narrowed as in the game
    software_ = gSoftwareDevice;
    // The characters the software device draws go to a device that takes
    // them and shows nothing.
    savedApi_ = gDeviceApi;
    gDeviceApi.RenderRect = [](float, float, float, float, float, float, float, float) {};
    N3D_SetDrawnTextWatcher(Watch);
  }
  void TearDown() override {
    N3D_SetDrawnTextWatcher(nullptr);
    gWatching = false;
    gDrawn.clear();
    gSoftwareDevice = software_;
    gWorldContest = gNationalContest = gRegionalContest = 0;
    SetTextScreenScaleSetter(setter_);
    N3D_SetTextScreenScale(scaleX_, scaleY_);
    PageTest::TearDown();
    gDeviceApi = savedApi_;
    platform::SetGameFolder(saved_);
  }
  static void NewScene(const UiPage& page) {
    ProcessSystemStop();
    UiFreeResources();
    UiLoadResources();
    ASSERT_TRUE(ProcessSystemStart(0));
    StartScene(page);
    Frames(90);  // faded in, every character settled
  }
  // The texts the next frame draws (on the open device library's screen
  // when there is one).
  static std::vector<Drawn> DrawnTexts() {
    gDrawn.clear();
    gWatching = true;
    if (sViewport) {
      EXPECT_TRUE(N3D_BeginFrame());
    }
    Frame();
    if (sViewport) N3D_EndFrame(0);
    gWatching = false;
    return gDrawn;
  }
  // The game's display opened on the device library of that name from the
  // game folder, as the operator's choice; the UI draws through its
  // viewport and camera.
  void OpenLibrary(const char* name) {
    platform::CpuInstall(&cpu_);
    N3D_ForgetCpuClock();
    N3D_ForgetDevice();
    gDeviceList.Reset();
    ASSERT_TRUE(N3D_SetDeviceLibraryName(name));
    ASSERT_TRUE(OpenDisplay()) << name;
    MakeOverlayView(&sViewport, &camera_);
  }
  void CloseLibrary() {
    ProcessSystemStop();
    UiFreeResources();
    UiSetViewport(nullptr);
    UiSetCamera(nullptr);
    N3D_ReleaseAll();
    sViewport = nullptr;
    camera_ = nullptr;
    CloseDisplay();
    N3D_ForgetDevice();
    gDeviceList.Reset();
    platform::CpuInstall(nullptr);
    N3D_ForgetCpuClock();
    gSoftwareDevice = 0;
    ASSERT_TRUE(ProcessSystemStart(0));
  }
  static void ExpectNoOverlap(const std::string& what) { ExpectFit(DrawnTexts(), what); }

  std::string saved_;
  float scaleX_ = 1.0f, scaleY_ = 1.0f;
  TextScreenScaleSetter setter_ = nullptr;
  uint8_t software_ = 0;
  N3D_DEVICEAPI savedApi_;
  static inline N3D_VIEWPORT* sViewport = nullptr;
  static inline bool sGameEnded = false;  // the game over's end of the race
  N3D_CAMERA* camera_ = nullptr;
  FakeCpu cpu_;
};

// The names the cabinet's identity texts hold at their longest (the 63
// characters of their buffers, the 32 of an internet name), in the widest
// letters, as words and as one word.
std::vector<std::string> LongNames() {
  std::vector<std::string> names;
  for (const size_t length : {size_t(32), size_t(63)}) {
    std::string words, word(length, 'W');
    for (size_t i = 0; i < length; ++i) words += (i % 8 == 7) ? ' ' : 'W';
    names.push_back(words);
    names.push_back(word);
  }
  return names;
}

// The contest tables' identity box: "Local ID", the cabinet's name, city
// and country, each in its 50 pixels, whatever they hold.
TEST_F(TextFitTest, TheContestTablesIdentityBoxHoldsTheLongestNames) {
  for (const uint8_t soft : kDrawingPaths) {
    gSoftwareDevice = soft;
    for (const std::string& name : LongNames()) {
      std::snprintf(gLocalName, sizeof gLocalName, "%s", name.c_str());
      std::snprintf(gCityName, sizeof gCityName, "%s", name.c_str());
      std::snprintf(gCountryName, sizeof gCountryName, "%s", name.c_str());
      for (const int table : {3, 5, 7}) {
        gRecordTable = table;
        NewScene(gBestLapTimeScreenPage);
        ExpectNoOverlap("table " + std::to_string(table) + ", " + PathName(soft) + ", " +
                        std::to_string(name.size()) + " characters");
      }
    }
  }
}

// The Name page: its entry (a new player, after the code page or for a
// record) and its greeting of a known player, whose name comes from the
// score table at its 30 characters, in the widest letters.
TEST_F(TextFitTest, TheNamePageHoldsItsTitleAndTheLongestPlayerName) {
  for (const uint8_t soft : kDrawingPaths) {
    gSoftwareDevice = soft;
    const std::string longest(kPlayerNameSize - 1 < 30 ? kPlayerNameSize - 1 : 30, 'W');
    const struct {
      const char* name;
      int32_t afterCode;
      const char* what;
    } cases[] = {{"Unknown", 1, "entry after the code"},
                 {"Unknown", 0, "entry for a record"},
                 {longest.c_str(), 1, "greeting"}};
    for (const auto& c : cases) {
      std::snprintf(gPlayerName, sizeof gPlayerName, "%s", c.name);
      gNameAfterCode = c.afterCode;
      NewScene(gNameScreenPage);
      ExpectNoOverlap(std::string(c.what) + ", " + PathName(soft));
    }
  }
  std::snprintf(gPlayerName, sizeof gPlayerName, "Unknown");
  gNameAfterCode = 0;
}

// The points ranking: each place's driver name at the longest a registry
// text holds, in the widest letters, and the most points a place can show,
// stays on its own row.
TEST_F(TextFitTest, ThePointsRankingKeepsEachPlaceOnItsRow) {
  for (int place = 0; place < 10; ++place) {
    RegSetString(("BPN_" + std::to_string(place)).c_str(), std::string(63, 'W').c_str());
    RegSetInt(("BPP_" + std::to_string(place)).c_str(), 0x7FFFFFFF);
  }
  gRecordTable = 2;
  for (const uint8_t soft : kDrawingPaths) {
    gSoftwareDevice = soft;
    NewScene(gBestLapTimeScreenPage);
    ExpectNoOverlap(std::string("points ranking, ") + PathName(soft));
  }
}

// The longest time a record or a lap shows: just under the no-record value.
constexpr float kLongestTime = 35999.99f;

// The player's car of the race just run, as the post-race pages see it.
CarBase gRaceCar;

// The fields the pages show, each at the longest value it holds in the
// widest letters: the player's and the cabinet's names and the operator's
// internet texts, the credits, the points (the most a player's score is
// taken at from the players' table), the record tables (holder, time
// and class of every place of every track, the points ranking), the plays
// counted, and the race just run (its laps, its place, the widest ordinal
// of a finish list's places).
void FieldsAtTheirLongest() {
  const std::string name(kPlayerNameSize - 1, 'W'), identity(sizeof gLocalName - 1, 'W');
  std::snprintf(gPlayerName, sizeof gPlayerName, "%s", name.c_str());
  for (char* text : {gLocalName, gCityName, gCountryName, gInternetPhone, gInternetUser, gInternetPassword})
    std::snprintf(text, kIdentityTextSize, "%s", identity.c_str());
  gCredits = kMaxCredits;
  gPlayerScore = kMaxPlayerScore;
  std::vector<RegSetting> values;
  for (int place = 0; place < 10; ++place) {
    values.emplace_back("BPN_" + std::to_string(place), identity.c_str());
    values.emplace_back("BPP_" + std::to_string(place), int32_t(0x7FFFFFFF));
  }
  for (const char* table : {"BL", "BT"})
    for (int track = 0; track < kTrackTitleCount; ++track)
      for (int place = 0; place < 5; ++place) {
        const std::string suffix = "_" + std::to_string(track) + "_" + std::to_string(place);
        values.emplace_back(table + suffix, kLongestTime);
        values.emplace_back(table + std::string("N") + suffix, name.c_str());
        values.emplace_back(table + std::string("C") + suffix, "SECRET CAR");
      }
  for (int track = 0; track < kTrackTitleCount; ++track) {
    values.emplace_back("Track" + std::to_string(track) + "Payed", int32_t(0x7FFFFFFF));
    values.emplace_back("Track" + std::to_string(track) + "Free", int32_t(0x7FFFFFFF));
  }
  values.emplace_back("NbPayedPlays", int32_t(0x7FFFFFFF));
  values.emplace_back("NbFreePlays", int32_t(0x7FFFFFFF));
  RegSetValues(std::move(values));
  // The linked cabinets' players in the lobby: a name as long as a slot
  // holds, after the cabinet's digit.
  const std::string slotName = "1" + std::string(sizeof(PlayerSlot::name) - 2, 'W');
  for (int slot = 0; slot < kNetSlots; ++slot) {
    gGameDb.SetPlayerName(slot, slotName.c_str());
    gGameDb.SetPlayerActive(slot);
  }
  gPostRaceResult = PostRaceResult{};
  gRaceCar = CarBase{};
  for (float& lap : gRaceCar.lapTimes) lap = kLongestTime;
  gRaceCar.lapsCompleted = kCarLapTimes;
  gPostRaceCar = &gRaceCar;
  int32_t widest = 1;
  char ordinal[16], best[16];
  FormatOrdinal(best, sizeof best, widest);
  for (int32_t place = 2; place <= kFinishListEntries; ++place) {
    FormatOrdinal(ordinal, sizeof ordinal, place);
    if (UiTextLineWidth(gFontMain, 40.0f, ordinal) > UiTextLineWidth(gFontMain, 40.0f, best)) {
      widest = place;
      std::snprintf(best, sizeof best, "%s", ordinal);
    }
  }
  gFinishPlace = widest;
}

// This cabinet hosts the linked game alone, its own player at a slot's
// longest name; searchedAgain once it has looked for another game.
void HostTheLinkedGame(uint8_t searchedAgain) {
  const std::string slotName = "1" + std::string(sizeof(PlayerSlot::name) - 2, 'W');
  gGameDb.SetLocalPlayerName(slotName.c_str());
  ASSERT_TRUE(gNetGame.Init());
  gNetGame.SetTransport(1);
  ASSERT_TRUE(gNetGame.InitTransport());
  gGameDb.ActivateLocalPlayer();
  ASSERT_TRUE(gNetGame.HostGame());
  ASSERT_TRUE(gNetGame.CreateLocalPlayer());
  gNetGame.ClearSlots();
  gRaceSelection.SetNetworkGame(true);
  gRaceSelection.gameMode = kGameModeNetwork;
  gLobbyReenterLatch = searchedAgain;
}

// The page's widgets that take a value from a list or a range show their
// widest: each selector its widest item, each edit field its longest text
// in the widest letters, each slider its highest value, or with lowest set
// its lowest.
void WidgetsAtTheirWidest(bool lowest) {
  for (Widget* w : gWidgets) {
    if (auto* selector = dynamic_cast<Selector*>(w)) {
      int32_t widest = 0;
      for (int32_t i = 1; i < selector->count; ++i)
        if (UiTextLineWidth(selector->font, selector->height, selector->items[i]) >
            UiTextLineWidth(selector->font, selector->height, selector->items[widest]))
          widest = i;
      if (selector->count > 0) selector->SetIndex(widest);
    } else if (auto* field = dynamic_cast<EditField*>(w)) {
      field->SetText(std::string(size_t(field->GetMaxLength()), 'W').c_str());
    } else if (auto* slider = dynamic_cast<SliderWidget*>(w)) {
      slider->SetValue(float(lowest ? slider->minimum : slider->maximum));
    }
  }
}

// Every page of the front end, opened with its fields at their longest, on
// both device libraries the operator can choose: the texts of the first
// frame it draws fully shown, when every character has settled, and then
// with its selectors, edit fields and sliders at their widest. A page that
// moves on by itself before it stands (the intro without its video) shows
// no texts of its own.
TEST_F(TextFitTest, EveryPageHoldsItsTextsAtTheirLongest) {
  const auto check = [](UiPage& page, const std::string& what, const std::function<void()>& state) {
    ResetGlobals();
    FieldsAtTheirLongest();
    if (state) state();
    ProcessSystemStop();
    UiFreeResources();
    UiLoadResources();
    ASSERT_TRUE(ProcessSystemStart(0));
    StartScene(page);
    // Fully shown: every character has settled in its place.
    const auto standing = [&] { return PageName() == std::string(page.name) && UiIsPageShown() && UiGetFade() >= 1.0f; };
    std::vector<Drawn> shown;
    for (int frame = 0; frame < 90 && shown.empty(); ++frame) {
      UiSetFadeSpeed(0.0f);  // the fade under way ends at once: only the standing page counts
      std::vector<Drawn> texts = DrawnTexts();
      if (standing()) shown = std::move(texts);
    }
    ExpectFit(shown, what);
    if (!standing()) return;
    for (const bool lowest : {false, true}) {
      WidgetsAtTheirWidest(lowest);
      const std::vector<Drawn> texts = DrawnTexts();
      if (standing()) ExpectFit(texts, what + (lowest ? ", values at their lowest" : ", values at their widest"));
    }
  };
  // The linked cabinets meet on a network of the test's own.
  platform::NetplayMemoryNetwork network{7};
  platform::NetplayInstallLinkMaker(&network);
  for (const char* library : {"Spindle Glide", "Spindle Software"}) {
    OpenLibrary(library);
    ASSERT_EQ(gSoftwareDevice, std::string(library) == "Spindle Software" ? 1 : 0) << library;
    const std::string on = std::string(", ") + library;
    for (UiPage* page : FrontEndPages()) check(*page, page->name + on, nullptr);
    // What the results and the podium show only after some races: a race
    // lost to the clock, a credit used up, and each Destroyer race headline.
    check(gRankingPage, "Ranking, too slow" + on, [] { gTooSlow = 1; });
    check(gRankingPage, "Ranking, credit over" + on, [] { gCreditOver = 1; });
    for (int32_t kills = kDestroyerKillsPerfect - 2; kills <= kDestroyerKillsPerfect; ++kills)
      check(gTrophyPage, "Trophy, Destroyer race of " + std::to_string(kills) + " kills" + on, [kills] {
        gDestroyerRace = 1;
        gDestroyerKills = kills;
      });
    // The coin prompt and the credit word of the attract pages in their
    // other states: free play, no credit, one credit.
    for (UiPage* page : {&gLicenseScreenPage, &gDemosplashScreenPage, &gBestLapTimeScreenPage})
      for (const int32_t credits : {-1, 0, 1}) {
        const std::string what = page->name + (credits < 0 ? std::string(", free play") : ", " + std::to_string(credits) + " credits") + on;
        check(*page, what, [credits] {
          gFreePlay = credits < 0;
          gCredits = std::max(credits, 0);
        });
        bool prompt = false;
        for (const Drawn& t : DrawnTexts()) prompt = prompt || t.text == CreditPromptText();
        EXPECT_TRUE(prompt || PageName() != std::string(page->name)) << what << ": no \"" << CreditPromptText() << "\"";
      }
    // The calibration's instructions at each of its steps.
    check(gOptionCalibratePage, std::string("Option Calibrate") + on, nullptr);
    TextButton* instructions = nullptr;
    for (Widget* w : gWidgets)
      if (auto* button = dynamic_cast<TextButton*>(w); button && std::string(button->GetText()) == GetText(565))
        instructions = button;
    ASSERT_NE(instructions, nullptr) << on;
    for (const int step : {566, 567, 568, 565}) {
      instructions->Activate();
      const std::vector<Drawn> texts = DrawnTexts();
      EXPECT_EQ(std::string(instructions->GetText()), GetText(step)) << on;
      ExpectFit(texts, std::string("Option Calibrate, ") + GetText(step) + on);
    }
    // The lobby of the cabinet that hosts the linked game, alone: with the
    // help that offers to look for a game again, and once it has looked.
    // (With cabinets in, its help is the second one, its rows as the
    // joining cabinet's lobby above shows them.)
    for (const uint8_t searchedAgain : {0, 1}) {
      const std::string what = std::string("Network Lobby, host") + (searchedAgain ? " that searched again" : "") + on;
      check(gNetworkLobbyScreenPage, what, [searchedAgain] { HostTheLinkedGame(searchedAgain); });
      bool banner = false, reenter = false;
      for (const Drawn& t : DrawnTexts()) {
        banner = banner || t.text.rfind("WAITING OPPONENTS", 0) == 0;
        reenter = reenter || t.text.find("re-enter") != std::string::npos;
      }
      EXPECT_TRUE(banner) << what;
      EXPECT_EQ(reenter, !searchedAgain) << what;
      gNetGame.Leave(kLeaveQuit);
      gRaceSelection.SetNetworkGame(false);
      gLobbyReenterLatch = 0;
    }
    // The Game Over page through its roulette until it leaves, every frame:
    // each image lit in turn, then held on a Game Over image (after the
    // bonus race) or on the Destroyer image that wins the bonus race.
    for (const bool bonusPlayed : {true, false}) {
      const std::string what = std::string("GameOver, roulette ") + (bonusPlayed ? "after the bonus race" : "winning it") + on;
      ResetGlobals();
      FieldsAtTheirLongest();
      gPlayerCode = -1;
      gBonusDestroyerPlayed = bonusPlayed;
      ProcessSystemStop();
      UiFreeResources();
      UiLoadResources();
      ASSERT_TRUE(ProcessSystemStart(0));
      // The roulette's draw lands on the Destroyer image.
      for (uint32_t seed = 1; !bonusPlayed; ++seed) {
        gRandSeedB = seed;
        if (RandBAlt() % 5 != 2) continue;
        gRandSeedB = seed;
        break;
      }
      // The game's end writes the export file: to a home of the test's own.
      KeptFolders kept;
      TempFolder home;
      platform::SetHomeFolder(home.path());
      SetSceneExitServices(SceneExitServices{[] { ++loadingRequests; }, nullptr,
                                             [](const UiPage*, int32_t, bool) { sGameEnded = true; }});
      sGameEnded = false;
      loadingRequests = 0;
      StartScene(gGameOverPage);
      bool won = false;
      int standing = 0;
      for (int frame = 0; frame < 12 * 30 && !sGameEnded && loadingRequests == 0; ++frame) {
        UiSetFadeSpeed(0.0f);  // only the standing page counts
        const std::vector<Drawn> texts = DrawnTexts();
        if (PageName() != std::string("GameOver") || !UiIsPageShown() || UiGetFade() < 1.0f) continue;
        ++standing;
        won = won || gDestroyerRace;
        ExpectFit(texts, what + ", frame " + std::to_string(frame));
      }
      EXPECT_GT(standing, 7 * 30) << what;
      EXPECT_EQ(won, !bonusPlayed) << what;
      EXPECT_TRUE(sGameEnded || loadingRequests > 0) << what << ": the page never left";
      SetSceneExitServices(SceneExitServices{});
      gDestroyerRace = 0;
      gBonusDestroyerPlayed = 0;
    }
    CloseLibrary();
  }
  platform::NetplayInstallLinkMaker(nullptr);
}

// The race HUD, drawn as the game draws it over a race in a 640 x 480
// viewport on both device libraries, with its fields at their longest: the
// speed at its three digits, the last of the most laps a car records, the
// place and the cars of a full running order and the other human players'
// places beside the radar with their names, the time left at its most
// minutes and seconds, the longest lap and record times and record holders,
// the most points, a message line as long as it holds, the centre message
// and the time extend, the Destroyer caption; then the same without gauges,
// the countdown, the attract demo's overlay with the most credits and its
// credits roll's longest lines, and the place line at the last place of a
// full finish list. Each text on the screen, all its glyphs drawn, and no
// two over each other.
TEST_F(TextFitTest, TheRaceHudHoldsItsTextsAtTheirLongest) {
  HudServices services;
  services.font = [](HudFont which) {
    return which == HudFont::kMain ? gFontMain : which == HudFont::kBigNumbers ? gFontBigNumbers : gFontSmall;
  };
  services.formatRaceTime = FormatRaceTime;
  services.formatOrdinal = FormatOrdinal;
  services.destroyerRace = [] { return true; };
  services.postRaceCar = [](CarBase*, bool, bool, int32_t) {};
  services.beginPostRace = [] {};
  services.networkRaceOver = [] { return false; };
  SetHudServices(services);

  std::vector<CarBase> others(kRunningOrderSize - 1);
  CarBase car;
  float engineSpeed = 9000.0f / 9.549296f;
  int32_t gear = 5;
  car.engineSpeed = &engineSpeed;
  car.gear = &gear;
  car.energy = 50.0f;
  gLapCount = kCarLapTimes;
  for (size_t i = 0; i < others.size(); ++i) others[i].entrantNumber = decltype(car.entrantNumber)(i + 1);
  for (CarBase& other : others) AddToRunningOrder(&other);
  AddToRunningOrder(&car);
  car.racePosition = kRunningOrderSize - 1;
  // The other human players, at the last places before the player's, each
  // with a slot's longest name: the list of their places beside the radar.
  std::vector<Mob> mobs(kNetSlots);
  car.bodyMob = &mobs[0];
  for (int slot = 1; slot < kNetSlots; ++slot) {
    CarBase& human = others[others.size() - size_t(slot)];
    human.flags() |= kCarOtherHuman;
    human.bodyMob = &mobs[size_t(slot)];
    human.playerSlot = gGameDb.GetPlayerSlot(slot);
  }
  const Vec3 velocity{999.5f / 3.6f, 0, 0};
  gRaceCamera.hasTarget = true;
  gRaceCamera.velocity = &velocity;
  gPlayerCar = &car;
  // The credits roll over the attract demo: a heading and a line that take
  // the most the credits file gives them, in the widest letters, between
  // short lines (the roll's last five are never shown).
  TempFolder credits;
  std::filesystem::create_directories(credits.path() + "/data");
  // The file is read to its first 4,095 bytes: two long lines and six short
  // ones of "a", each line ended by CR LF, and the heading's star.
  const std::string longest((4095 - 6 * 3 - 2 * 2 - 1) / 2, 'W');
  std::ofstream(credits.path() + "/data/credits.txt", std::ios::binary)
      << "a\r\n*" << longest << "\r\n" << longest << "\r\na\r\na\r\na\r\na\r\na\r\n";

  // One HUD frame on the library's screen.
  const auto draw = [] {
    gDrawn.clear();
    gWatching = true;
    EXPECT_TRUE(N3D_BeginFrame());
    HudDraw();
    N3D_EndFrame(0);
    gWatching = false;
  };
  const auto frame = [&](const std::string& what) {
    draw();
    EXPECT_FALSE(gDrawn.empty()) << what << ": nothing drawn";
    ExpectFit(gDrawn, what);
  };
  for (const char* library : {"Spindle Glide", "Spindle Software"}) {
    OpenLibrary(library);
    UiFreeResources();
    ASSERT_TRUE(UiLoadResources());  // the game's fonts
    gCurrentViewport = sViewport;
    ASSERT_NE(ProcessCreate(-1, HudStart), nullptr);
    RunProcesses(0);
    RunProcesses(0);
    FieldsAtTheirLongest();
    for (int r = 0; r < 2; ++r) {
      std::memset(gRaceSelection.recordName[r], 'W', sizeof gRaceSelection.recordName[r]);
      gRaceSelection.recordTime[r] = kLongestTime;
    }
    HudMessage(std::string(150, 'W').c_str());  // more than the line holds: it keeps its longest
    const std::string on = std::string(", ") + library;
    car.lapState = kLapStateBeforeStart;
    for (const uint8_t units : {0, 1}) {
      gUnits = units;
      gDisplayGauges = 1;
      gRacePhase = kRacePhaseLastLap;
      car.lapsCompleted = gLapCount - 1;
      car.lapTime = 1.0f;
      car.lastLap = kLongestTime;
      gDisplayedTimeLeft = 599.0f;
      draw();  // the time given next is a time extend
      gDisplayedTimeLeft = 599.85f;
      frame(std::string("racing") + (units ? ", mph" : ", km/h") + on);
    }
    // The timer at the most time the race can give: each allowance is held
    // to ten hours, one given at the start and one at each lap, the minutes
    // in the widest digits at every length up to the most.
    const int64_t mostMinutes = 36000 * int64_t(gLapCount + 1) / 60;
    const auto widest = [](char from) {
      char digit = '9';
      for (char d = from; d < '9'; ++d)
        if (N3D_TextWidth2D(std::string(1, d).c_str(), 28.0f, gFontBigNumbers) >
            N3D_TextWidth2D(std::string(1, digit).c_str(), 28.0f, gFontBigNumbers))
          digit = d;
      return digit;
    };
    for (size_t digits = 1; digits <= std::to_string(mostMinutes).size(); ++digits) {
      const std::string widestMinutes = widest('1') + std::string(digits - 1, widest('0'));
      const int64_t minutes = std::min<int64_t>(mostMinutes, std::stoll(widestMinutes));
      gDisplayedTimeLeft = float(minutes * 60 + 59);
      frame("timer at " + std::to_string(minutes) + ":59" + on);
    }
    gDisplayedTimeLeft = 599.85f;
    // Every gear the gearbox shows, with the gauges and without.
    for (const uint8_t gauges : {1, 0}) {
      gDisplayGauges = gauges;
      for (gear = -1; gear <= 5; ++gear) frame("gear " + std::to_string(gear) + (gauges ? "" : " without gauges") + on);
    }
    gDisplayGauges = 1;
    gear = 5;

    // The centre messages of the race, each with the alerts that can stand
    // beside it: a missile locked on the car and the car turned the wrong
    // way along the racing line; the Time Extend and the message line too.
    RailSample along{};
    along.orientation = Quat{1, 0, 0, 0};
    car.rail.samples = reinterpret_cast<const uint8_t*>(&along);
    car.rail.count = 1;
    car.rail.index = 0.0f;
    gPhaseClock = 10.0f;  // the alert's blink is on
    const struct {
      const char* what;
      int32_t laps;
      float lapTime;
      bool lapRecord;
    } messages[] = {{"no centre message", 1, 10.0f, false},
                    {"lap record", 1, 1.0f, true},
                    {"final lap", gLapCount - 1, 1.0f, false},
                    {"finished", gLapCount, 1.0f, false}};
    for (const auto& m : messages)
      for (const bool missile : {false, true})
        for (const bool wrongWay : {false, true}) {
          HudResetMessages();
          HudMessage(std::string(150, 'W').c_str());
          if (missile) HudLockWarning();
          car.body.matrix = Mat3{};
          car.body.matrix.m[0] = wrongWay ? -1.0f : 1.0f;
          car.body.velocity = Vec3{wrongWay ? -10.0f : 10.0f, 0, 0};
          car.lapsCompleted = m.laps;
          car.lapTime = m.lapTime;
          if (m.lapRecord) HudSetLapRecordBanner(90);
          const std::string what = std::string(m.what) + (missile ? ", missile alert" : "") +
                                   (wrongWay ? ", wrong way" : "") + on;
          frame(what);
          EXPECT_EQ(HudWrongWay(), wrongWay) << what;
        }
    car.rail.samples = nullptr;
    car.rail.count = 0;
    car.body.matrix = Mat3{};
    car.body.velocity = Vec3{};
    car.lapsCompleted = gLapCount - 1;
    gPhaseClock = 2.6f;
    HudResetMessages();
    HudMessage(std::string(150, 'W').c_str());

    // The name markers over the other human players' cars, wherever the
    // race viewport shows a car: at its corners, edges and middle, near and
    // far. A projection stands in for the race camera: it shows a car at
    // (x, y, d) at 640 (1 - x / d) / 2 across and 480 (1 + y / d) / 2 up.
    // A marker follows its car over the picture, so it is held to the
    // screen alone.
    N3D_CAMERA lens;
    lens.farOverNear = 1.0e6f;
    N3D_VIEWPORT projection;
    projection.width = 640;
    projection.height = 480;
    projection.camera = &lens;
    projection.viewProjection[0] = projection.viewProjection[5] = projection.viewProjection[11] = 1.0f;
    N3D_VIEWPORT* const raceViewport = gRaceViewport;
    gRaceViewport = &projection;
    CarBase& marked = others.back();
    const std::string markerText = std::string(marked.playerSlot->name + 1);
    for (size_t slot = 1; slot < mobs.size(); ++slot) mobs[slot].position[2] = -100.0f;  // behind the camera
    for (const float across : {0.001f, 0.5f, 0.999f})
      for (const float up : {0.001f, 0.5f, 0.999f})
        for (const float depth : {6.0f, 1000.0f}) {
          marked.bodyMob->position[0] = depth * (1.0f - 2.0f * across);
          marked.bodyMob->position[1] = depth * (2.0f * up - 1.0f);
          marked.bodyMob->position[2] = depth;
          draw();
          const std::string what = "marker at " + std::to_string(across) + " across, " + std::to_string(up) +
                                   " up, " + std::to_string(depth) + " away" + on;
          EXPECT_EQ(HudMarkerCount(), 1) << what;
          std::vector<Drawn> marker;
          for (const Drawn& t : gDrawn)
            if (t.text == markerText) marker.push_back(t);
          ASSERT_EQ(marker.size(), 1u) << what;
          ExpectFit(marker, what);
        }
    for (size_t slot = 1; slot < mobs.size(); ++slot) mobs[slot].position[2] = 0.0f;
    gRaceViewport = raceViewport;

    gDisplayGauges = 0;
    frame("racing without gauges" + on);
    gDisplayGauges = 1;
    gRacePhase = kRacePhaseCountdown;
    gPhaseClock = 2.6f;
    frame("countdown" + on);
    // Each figure of the countdown and its "go", at their largest as each
    // starts to shrink, and at half their transparency.
    for (int figure = 3; figure >= 0; --figure)
      for (const float f : {0.999f, 0.5f}) {
        gPhaseClock = 6.0f - float(figure) - f / 1.5f;
        frame("countdown at " + std::to_string(figure) + (f > 0.9f ? ", largest" : ", half clear") + on);
      }
    gPhaseClock = 2.6f;
    gDemoRace = 1;
    frame("attract demo" + on);
    // Each prompt of the attract demo, drawn while its blink is on: free
    // play, and no credit left.
    for (const bool freePlay : {true, false}) {
      gFreePlay = freePlay;
      gCredits = freePlay ? kMaxCredits : 0;
      const char* prompt = GetText(freePlay ? 534 : 42);
      bool shown = false;
      for (int blink = 0; blink < 60 && !shown; ++blink) {
        draw();
        for (const Drawn& t : gDrawn) shown = shown || t.text == prompt;
      }
      ASSERT_TRUE(shown) << prompt << on;
      ExpectFit(gDrawn, std::string("attract demo, ") + prompt + on);
    }
    gFreePlay = 0;
    gCredits = kMaxCredits;

    // The roll's lines pass in and out at the screen's top and bottom
    // edges: only their width is the roll's to keep.
    const std::string folder = platform::GameFolder();
    ASSERT_TRUE(platform::SetGameFolder(credits.path()));
    platform::PathsFlushCache();
    CreditsLoad();
    platform::SetGameFolder(folder);
    platform::PathsFlushCache();
    ASSERT_EQ(CreditsLineCount(), 8);
    gDisplayedTimeLeft = 30.0f;
    gAttractDemoCounter = 1;
    draw();
    std::vector<Drawn> lines;
    for (const Drawn& t : gDrawn)
      if (!t.text.empty() && t.text[0] == 'W') lines.push_back(t);
    ASSERT_EQ(lines.size(), 2u);
    for (const Drawn& t : lines) {
      EXPECT_EQ(t.drawn, t.placed) << library;
      EXPECT_GE(t.x0, -1.0f) << "a credits line leaves the screen at its left" << on;
      EXPECT_LE(t.x1, 641.0f) << "a credits line leaves the screen at its right" << on;
    }
    gDemoRace = 0;
    gAttractDemoCounter = 0;
    CreditsLoad();  // the game folder's own roll again

    // The place line of the last place of a full finish list.
    gFinishList = FinishList{};
    car.lapState = kLapStateFinished;
    CarBase* const result = GetResultCar();
    ASSERT_NE(result, nullptr);
    for (CarBase& other : others)
      if (&other != result && gFinishList.filled < kFinishListEntries - 1) gFinishList.Add(&other, 95.0f, 1);
    gFinishList.Add(result, 96.0f, 1);
    ASSERT_EQ(gFinishList.IndexOf(result), kFinishListEntries - 1);
    result->lapState = kLapStateFinished;
    frame("place line" + on);
    // The place line of a car wrecked and of one out of time, at its
    // largest, as it starts.
    for (const bool wrecked : {true, false}) {
      HudResetMessages();
      result->lapState = wrecked ? kLapStateFinished : kLapStateOutOfTime;
      if (wrecked) result->flags() |= kCarWrecked;
      frame(std::string(wrecked ? "place line, destroyed" : "place line, too slow") + on);
      result->flags() &= ~kCarWrecked;
    }
    result->lapState = kLapStateFinished;
    result->lapState = kLapStateBeforeStart;
    gFinishList = FinishList{};
    gCurrentViewport = nullptr;
    CloseLibrary();
  }
  for (CarBase& other : others) RemoveFromRunningOrder(&other);
  RemoveFromRunningOrder(&car);
  gRaceCamera.hasTarget = false;
  gRaceCamera.velocity = nullptr;
  gPlayerCar = nullptr;
  SetHudServices(HudServices{});
  gRacePhase = kRacePhaseIntro;
  gLapCount = 2;
  HudMessage("");
}

}  // namespace
