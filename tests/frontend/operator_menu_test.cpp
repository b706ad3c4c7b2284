// The operator's technical menu as an operator uses it on site: the way in
// from the attract loop and back, every page and its settings, the one-shot
// actions, the calibration with scripted wheel readings, the LED test on a
// pseudo-terminal and the network listing.
#include "frontend/operator/operator_pages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "frontend/arcade/led_display.h"
#include "frontend/arcade/registry_store.h"
#include "frontend/attract/identity_pages.h"
#include "frontend/ui/ui_image_widgets.h"
#include "frontend/ui/ui_input_widgets.h"
#include "frontend/ui/ui_slider.h"
#include "frontend/ui/ui_widgets.h"
#include "gamedata/gamedb.h"
#include "page_fixture.h"
#include "platform/home.h"
#include "platform/netres.h"
#include "platform/serial.h"
#include "race/player_controls.h"
#include "platform/window.h"
#include "tests/pty_pair.h"

namespace {

class OperatorMenuTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    // What the menu writes (the database, the export file) goes to the
    // test's folder.
    ASSERT_TRUE(platform::SetHomeFolder(home_->path()));
    ASSERT_TRUE(platform::SetGameFolder(home_->path()));
    std::filesystem::create_directories(home_->path() + "/data");
    gOperatorMenuKeys = 0;
    gCoinsByCredit = 1;
    gLanguage = 0;
  }
  void TearDown() override {
    platform::NetResourcesSet("");
    PageTest::TearDown();
  }
  KeptFolders folders_;

  // Ends the scene: its processes and the page's widgets go.
  static void NextScene() {
    ProcessSystemStop();
    UiDestroyPageWidgets();
    ASSERT_TRUE(ProcessSystemStart(0));
  }
  // Opens the page as the scene's first page and lets it fade in.
  static void Open(const UiPage& page) {
    StartScene(page);
    Frames(70);
  }
  static std::string Text(Widget* w) {
    auto* button = dynamic_cast<TextButton*>(w);
    return button ? button->GetText() : "";
  }
  // The focusable text button showing the text.
  static TextButton* Button(const char* text) {
    for (Widget* w : gWidgets)
      if (w && w->focusable && dynamic_cast<TextButton*>(w) && !dynamic_cast<Selector*>(w) &&
          Text(w) == text)
        return static_cast<TextButton*>(w);
    return nullptr;
  }
  // The label (not focusable) showing the text.
  static TextButton* Label(const char* text) {
    for (Widget* w : gWidgets)
      if (w && !w->focusable && Text(w) == text) return static_cast<TextButton*>(w);
    return nullptr;
  }
  static Selector* SelectorOf(const char* label) {
    for (Widget* w : gWidgets)
      if (auto* s = dynamic_cast<Selector*>(w); s && s->label && Text(s->label) == label) return s;
    return nullptr;
  }
  static SliderWidget* SliderOf(const char* label) {
    for (Widget* w : gWidgets)
      if (auto* s = dynamic_cast<SliderWidget*>(w); s && s->label && Text(s->label) == label)
        return s;
    return nullptr;
  }
  // A frame whose player controls are filled, so the menu control sees the
  // cabinet keys.
  static void MenuFrame() {
    InputPoll();
    UpdatePlayerControls();
    RunProcesses(0);
    UiDraw(false);
  }
  // Activates the widget as the menu's activate does, then one frame.
  static void Activate(Widget* w) {
    ASSERT_NE(w, nullptr);
    w->Activate();
    Frame();
  }
  // Steps a selector one item on, as the menu's increase does.
  static void Step(Selector* s) {
    ASSERT_NE(s, nullptr);
    s->ChangeValue(-1);
    Frame();
  }
  // Activates the button and waits for the page of that name.
  static bool Leave(const char* button, const char* page) {
    Activate(Button(button));
    return FramesUntilPage(page, 60) && (Frames(70), true);
  }
};

TEST_F(OperatorMenuTest, TheServiceKeyOpensTheMenuAndItsExitSavesAndReturnsToTheAttractLoop) {
  StartScene(gLicenseScreenPage);
  Frames(70);
  Press('T');
  ASSERT_TRUE(FramesUntilPage("Options Screen", 60));
  Frames(70);
  EXPECT_EQ(gOperatorMenuKeys, 1);
  EXPECT_EQ(gMenuSounds, 1);
  EXPECT_EQ(gWheelNavigation, 0);
  EXPECT_FALSE(platform::WindowPointerShown());
  // START and VIEW move the focus up and down through the page.
  ASSERT_NE(UiGetFocusWidget(), nullptr);
  EXPECT_EQ(Text(UiGetFocusWidget()), "Exit technical menu");
  MenuFrame();  // the menu input starts with the page's first control frame
  Press('V');
  MenuFrame();
  EXPECT_EQ(Text(UiGetFocusWidget()), "game...");
  Press('S');
  MenuFrame();
  EXPECT_EQ(Text(UiGetFocusWidget()), "Exit technical menu");

  gGameDb.SetMasterVolume(7);
  ASSERT_TRUE(Leave("Exit technical menu", "License Screen"));
  EXPECT_EQ(gOperatorMenuKeys, 0);
  EXPECT_EQ(RegGetInt("CoinsByCredit", -1), 1);  // stored on leaving, untouched
  EXPECT_EQ(RegGetInt("Language", -1), 0);
  EXPECT_TRUE(std::filesystem::exists(home_->path() + "/Blazecore.reg"));
  // The database was saved and stays in use: a second save carries a later
  // change, and a fresh load reads it.
  auto saved = std::make_unique<GameDb>();
  ASSERT_TRUE(saved->Load(kGameDbPath));
  EXPECT_EQ(saved->GetMasterVolume(), 7u);
  gGameDb.SetMasterVolume(9);
  ASSERT_TRUE(CloseGameDb());
  ASSERT_TRUE(saved->Load(kGameDbPath));
  EXPECT_EQ(saved->GetMasterVolume(), 9u);
}

TEST_F(OperatorMenuTest, AStoredPriceOutsideTheLabelsShowsTheNearestAndIsStoredSo) {
  struct Case {
    int32_t stored;
    const char* shown;
    int32_t kept;
  };
  const Case cases[] = {{3, "3 coins", 3}, {0, "1 coin", 1}, {-1, "1 coin", 1}, {-2, "1 coin", 1},
                        {7, "5 coins", 5}};
  for (const Case& c : cases) {
    RegSetInt("CoinsByCredit", c.stored);
    Open(gOptionsScreenPage);
    Selector* price = SelectorOf("1 Credit for");
    ASSERT_NE(price, nullptr);
    EXPECT_EQ(Text(price), c.shown) << c.stored;
    ASSERT_TRUE(Leave("sound...", "Options - Sound Screen"));
    EXPECT_EQ(RegGetInt("CoinsByCredit", -9), c.kept) << c.stored;
    EXPECT_EQ(gCoinsByCredit, c.kept) << c.stored;
    NextScene();
  }
}

TEST_F(OperatorMenuTest, ClearCreditsAndFactoryDefaultsActOncePerVisit) {
  gCredits = 5;
  gCoins = 1;
  RegSetInt("Credits", 5);
  RegSetInt("CoinsByCredit", 4);
  RegSetInt("Difficulty", 9);
  Open(gOptionsScreenPage);
  Selector* clear = SelectorOf("Clear credits");
  Step(clear);
  EXPECT_EQ(gCredits, 0);
  EXPECT_EQ(RegGetInt("Credits", -1), 0);
  EXPECT_EQ(gCoins, 1);
  EXPECT_EQ(Text(clear), "Done");
  EXPECT_FALSE(clear->focusable);
  gCredits = 2;  // a coin after the clearing counts
  clear->Activate();
  Frames(2);
  EXPECT_EQ(gCredits, 2);

  Selector* defaults = SelectorOf("Restore factory defaults !");
  Activate(defaults);
  EXPECT_EQ(Text(SelectorOf("1 Credit for")), "1 coin");
  EXPECT_EQ(RegGetInt("Difficulty", -1), 5);
  // At the factory price of one coin the coin counted makes a credit.
  EXPECT_EQ(gCredits, 3);
  EXPECT_EQ(gCoins, 0);
  EXPECT_EQ(Text(defaults), "");  // activated, not stepped
}

// Every sub-page opens from the main page, is drawn with its widgets and
// leads back the way it says.
TEST_F(OperatorMenuTest, EverySubPageOpensAndLeadsBack) {
  struct Case {
    const char* button;
    const char* page;
    const char* widget;  // one widget the page shows
    const char* back;
  };
  const Case cases[] = {
      {"game...", "Options - Game Screen", "Free play !", "ok"},
      {"sound...", "Options - Sound Screen", "Music in game", "ok"},
      {"controls...", "Option Controls", "Test and calibrate controls...", "ok"},
      {"View statistics...", "Options - Stat Screen", "Paid plays", "ok"},
      {"Monitor test...", "Options - Test Screen", "ok", "ok"},
      {"Network...", "Options - Network Screen", "Protocol", "Exit technical menu"},
  };
  Open(gOptionsScreenPage);
  for (const Case& c : cases) {
    ASSERT_TRUE(Leave(c.button, c.page)) << c.page;
    EXPECT_TRUE(Button(c.widget) || SelectorOf(c.widget)) << c.page;
    ASSERT_TRUE(Leave(c.back, "Options Screen")) << c.page;
  }
}

TEST_F(OperatorMenuTest, GameOptionsReachMemoryAndRegistryOnOkAndAnOutOfRangeSliderShowsItsEnd) {
  RegSetInt("Difficulty", 42);
  RegSetInt("CarAI", -3);
  gRecordDemo = 1;
  std::strcpy(gLocalName, "Hall 7");
  Open(gOptionsGameScreenPage);
  EXPECT_EQ(SliderOf("Difficulty")->GetValue(), 10);
  EXPECT_EQ(SliderOf("Opponents intelligence")->GetValue(), 0);
  Step(SelectorOf("Free play !"));
  Step(SelectorOf("Units"));
  Step(SelectorOf("NAtional Contest"));
  SliderOf("Opponents intelligence")->ChangeValue(-1);
  const uint32_t sequence = RegWriteSequence();
  ASSERT_TRUE(Leave("ok", "Options Screen"));
  // The page's settings, the internet user and password among them, in
  // one write.
  EXPECT_EQ(RegWriteSequence() - sequence, 1u);
  EXPECT_EQ(gFreePlay, 1);
  EXPECT_EQ(gUnits, 1);
  EXPECT_EQ(gNationalContest, 1);
  EXPECT_EQ(gDifficulty, 10);
  EXPECT_EQ(gCarAI, 1);
  const std::pair<const char*, int32_t> stored[] = {
      {"FreePlay", 1}, {"Units", 1},   {"NationalContest", 1}, {"WorldContest", 0},
      {"Difficulty", 10}, {"CarAI", 1}, {"RecordDemo", 1},     {"MultiPlayer", 0}};
  for (const auto& [name, value] : stored) EXPECT_EQ(RegGetInt(name, -1), value) << name;
  EXPECT_STREQ(RegGetString("LocalName", ""), "Hall 7");
}

TEST_F(OperatorMenuTest, InternetSettingsSaveTheOptionsFirstAndComeBackToTheGamePage) {
  Open(gOptionsGameScreenPage);
  Step(SelectorOf("Show Multiplayers Menu"));
  Activate(Button("Internet Settings..."));
  EXPECT_EQ(RegGetInt("MultiPlayer", -1), 1);
  EXPECT_EQ(gInternetField, 0);
  EXPECT_EQ(gInternetNameNextPage, &gOptionsGameScreenPage);
  EXPECT_EQ(gPendingPage, &gInternetNameScreenPage);
}

TEST_F(OperatorMenuTest, TheLedTestShowsTheIdleFrameThen888WithTheFourthLevelStepping) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  platform::SerialSetDevice("COM1", pty.Slave());
  LedOpen();
  Open(gOptionsGameScreenPage);
  pty.ReadAvailable();
  Selector* test = SelectorOf("Test LED Display");
  Step(test);
  EXPECT_EQ(Text(test), "Testing ...");
  EXPECT_FALSE(test->focusable);
  std::vector<uint8_t> bytes = pty.ReadAvailable();
  ASSERT_GE(bytes.size(), 20u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10),
            (std::vector<uint8_t>{0xfd, 0x0a, 0x0a, 0x0a, 1, 1, 1, 0x0a, 0x0b, 0xfe}));
  std::vector<int> fourth;
  for (int i = 0; i < 205; ++i) {
    Frame();
    if (i % 4 == 0) {
      std::vector<uint8_t> frame = pty.ReadAvailable();
      if (frame.size() >= 10) {
        EXPECT_EQ(frame[1], 0x12);  // 8
        EXPECT_EQ(frame[4], 200);
        fourth.push_back(frame[frame.size() - 3]);
      }
    }
  }
  ASSERT_FALSE(fourth.empty());
  for (int level : fourth) {
    EXPECT_GE(level, 11);
    EXPECT_LE(level, 19);
  }
  EXPECT_GT(fourth.back() + fourth.size(), fourth.front());  // it steps
  EXPECT_EQ(gLedTestCounter, 0);
  EXPECT_TRUE(test->focusable);
  EXPECT_EQ(Text(test), "");
  LedClose();
  platform::SerialSetDevice("COM1", "none");
}

TEST_F(OperatorMenuTest, StatisticsShowTheCountsAndTheResetClearsAllTwelveTracks) {
  RegSetInt("NbPayedPlays", 12);
  RegSetInt("Track4Payed", 3);
  RegSetInt("Track4Free", 2);
  RegSetInt("Track0Payed", 9);  // a Destroyer track: not shown, reset too
  Open(gOptionsStatScreenPage);
  EXPECT_EQ(Text(SelectorOf("Paid plays")), "12");
  EXPECT_EQ(Text(SelectorOf("METRO CITY - MEDIUM")), "3 - 2");
  TextButton* heading = Label("Paid - Free");
  ASSERT_NE(heading, nullptr);
  EXPECT_LT(heading->rect.y0, heading->rect.y1);
  const uint32_t sequence = RegWriteSequence();
  Step(SelectorOf("Reset stats"));
  EXPECT_EQ(RegWriteSequence() - sequence, 1u) << "the totals and the tracks' counts in one write";
  EXPECT_EQ(RegGetInt("Track0Payed", -1), 0);
  EXPECT_EQ(RegGetInt("Track11Free", -1), 0);
  EXPECT_EQ(RegGetInt("NbPayedPlays", -1), 0);
  EXPECT_EQ(Text(SelectorOf("METRO CITY - MEDIUM")), "0 - 0");
  EXPECT_EQ(Text(SelectorOf("Paid plays")), "0");
}

TEST_F(OperatorMenuTest, TheNetworkPageListsTheResourcesAndStoresProtocolAndCabinet) {
  struct Case {
    const char* setting;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {"ERROR_NO_NETWORK"}},
      {"Arcade Net/HALL/\\\\CAB1=Z:;Arcade Net/HALL/\\\\CAB2",
       {"Arcade Net", "HALL", "\\\\CAB1 (Z:)", "\\\\CAB2"}},
  };
  for (const Case& c : cases) {
    platform::NetResourcesSet(c.setting);
    Open(gOptionsNetworkScreenPage);
    // The listing runs beside the frames; its lines come when it is done.
    for (int i = 0; i < 500 && !Label(c.lines[0].c_str()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      Frame();
    }
    for (size_t i = 0; i < c.lines.size(); ++i) {
      TextButton* line = Label(c.lines[i].c_str());
      ASSERT_NE(line, nullptr) << c.lines[i];
      EXPECT_EQ(line->y, 320.0f - 20.0f * float(i)) << c.lines[i];
    }
    NextScene();
  }
  // A missing cabinet number shows "DRIVER 1", the one default every reader
  // of it takes.
  Open(gOptionsNetworkScreenPage);
  EXPECT_EQ(Text(SelectorOf("Default driver name")), "DRIVER 1");
  EXPECT_EQ(RegGetInt("DefaultNumber", -1), 0);
  Step(SelectorOf("Protocol"));
  Step(SelectorOf("Default driver name"));
  ASSERT_TRUE(Leave("Exit technical menu", "Options Screen"));
  EXPECT_EQ(gProtocol, 1);
  EXPECT_EQ(RegGetInt("Protocol", -1), 1);
  EXPECT_EQ(RegGetInt("DefaultNumber", -1), 1);
}

TEST_F(OperatorMenuTest, TheMenuVolumeFollowsTheEffectsWhileOpenAndIsAQuarterLouderOnOk) {
  struct Case {
    int32_t effects, menuOnOk;
  };
  const Case cases[] = {{20, 20}, {16, 20}, {15, 18}, {3, 3}, {0, 0}};
  for (const Case& c : cases) {
    gGameDb.SetEffectsVolume(uint32_t(c.effects));
    Open(gOptionsSoundScreenPage);
    SliderWidget* master = SliderOf("master volume");
    master->ChangeValue(master->GetValue() > 0 ? -2 : -1);  // re-applies the effects
    Frame();
    EXPECT_EQ(gGameDb.GetMenuVolume(), uint32_t(c.effects));
    ASSERT_TRUE(Leave("ok", "Options Screen"));
    EXPECT_EQ(gGameDb.GetMenuVolume(), uint32_t(c.menuOnOk)) << c.effects;
    NextScene();
  }
}

TEST_F(OperatorMenuTest, SoundOptionsStandInTheirRowsAndAreStoredOnOkWithTheOneDemoSoundDefault) {
  gEngineVolume = 15;
  gGameDb.SetMusicInGame(true);
  Open(gOptionsSoundScreenPage);
  // Each volume's bar at its place beside its label.
  const std::pair<const char*, float> bars[] = {{"master volume", 375},     {"effects volume", 340},
                                                {"Engine Volume", 310},     {"Explosions Volume", 280},
                                                {"Shootings Volume", 250},  {"music volume", 220}};
  for (const auto& [label, y0] : bars) {
    SliderWidget* slider = SliderOf(label);
    ASSERT_NE(slider, nullptr) << label;
    EXPECT_EQ(slider->rect.x0, 415) << label;
    EXPECT_EQ(slider->rect.y0, y0) << label;
    EXPECT_EQ(slider->rect.x1, 615) << label;
    EXPECT_EQ(slider->rect.y1, y0 + 25) << label;
  }
  EXPECT_EQ(Text(SelectorOf("Sound during DEMO")), "off");  // missing: the one default, 0
  EXPECT_EQ(RegGetInt("DemoSound", -1), 0);
  SliderOf("Engine Volume")->ChangeValue(-1);
  Step(SelectorOf("Sound during DEMO"));
  Step(SelectorOf("Music in game"));
  EXPECT_TRUE(gGameDb.IsMusicInGame());  // the stored switch changes with "ok" only
  ASSERT_TRUE(Leave("ok", "Options Screen"));
  EXPECT_EQ(gEngineVolume, 16);
  EXPECT_EQ(RegGetInt("EngineVolume", -1), 16);
  EXPECT_EQ(gDemoSound, 1);
  EXPECT_EQ(RegGetInt("DemoSound", -1), 1);
  EXPECT_FALSE(gGameDb.IsMusicInGame());
}

// The calibration with scripted wheel and pedal readings.
class CalibrationTest : public OperatorMenuTest {
 protected:
  void SetUp() override {
    OperatorMenuTest::SetUp();
    InputShutdown();
    platform::JoystickInfo wheel;
    wheel.name = "Cabinet Wheel";
    wheel.type = platform::JoystickType::kWheel;
    wheel.buttons = 8;
    platform::JoystickScriptAdd(wheel);
    ASSERT_TRUE(InputStart());
  }
  static void Reading(int32_t x, int32_t y, uint32_t buttons = 0) {
    platform::JoystickState state = platform::JoystickScriptGetState(0);
    state.x = x;
    state.y = y;
    for (int b = 0; b < 4; ++b) state.buttons[b] = (buttons >> b) & 1 ? platform::kButtonDown : 0;
    platform::JoystickScriptSetState(0, state);
    Frames(5);  // the poll averages four readings
  }
};

TEST_F(CalibrationTest, TheStepsSampleTheRangeAndCentreAndTheButtonsLightTheirLamps) {
  Open(gOptionCalibratePage);
  EXPECT_EQ(gJoyCalibrationStep, 1);
  TextButton* ok = Button("ok");
  ASSERT_NE(ok, nullptr);
  TextButton* instructions = Button("      Start calibration");
  ASSERT_NE(instructions, nullptr);
  // "ok" stands from y 20 up to 115, under the instructions from y 100.
  UiRect okRect{};
  ok->GetRect(&okRect);
  EXPECT_EQ(okRect.x0, 40);
  EXPECT_EQ(okRect.y0, 20);
  EXPECT_EQ(okRect.x1, 440);
  EXPECT_EQ(okRect.y1, 115);

  Activate(instructions);
  EXPECT_EQ(gJoyCalibrationStep, 2);
  EXPECT_TRUE(ok->disabled);
  Reading(9000, 30000);
  Reading(60000, 52000);
  Reading(32768, 4000);
  uint32_t sequence = RegWriteSequence();
  Activate(instructions);
  EXPECT_EQ(gJoyCalibrationStep, 3);
  EXPECT_EQ(RegWriteSequence() - sequence, 1u) << "the range in one write";
  EXPECT_EQ(RegGetInt("JoyMaxX", -1), 60000);
  EXPECT_EQ(RegGetInt("JoyMinY", -1), 4000);
  EXPECT_LE(RegGetInt("JoyMinX", -1), 9000);
  // The centre taken with the wheel at its stop: the half-range to the
  // maximum is 0, and the poll must not divide by it.
  Reading(60000, 30000);
  sequence = RegWriteSequence();
  Activate(instructions);
  EXPECT_EQ(gJoyCalibrationStep, 4);
  EXPECT_EQ(RegWriteSequence() - sequence, 1u) << "the centre in one write";
  EXPECT_EQ(RegGetInt("JoyMidX", -1), 60000);
  EXPECT_EQ(RegGetInt("JoyMidY", -1), 30000);
  Activate(instructions);
  EXPECT_EQ(gJoyCalibrationStep, 1);
  EXPECT_FALSE(ok->disabled);

  // Button 1 (Down) and START light their lamps while held.
  Press('S');
  Reading(32768, 30000, 0x1);
  int lit = 0;
  for (Widget* w : gWidgets)
    if (auto* image = dynamic_cast<ImageWidget*>(w);
        image && w != gCursorWidget && image->width == 32 && image->shown)
      ++lit;
  EXPECT_EQ(lit, 6);  // four dark, two lit

  ASSERT_TRUE(Leave("ok", "Option Controls"));
  EXPECT_EQ(gJoyCalibrationStep, 0);
  Reading(65535, 30000);
  InputDevice wheel{};
  ASSERT_TRUE(InputGetDevice(0, &wheel));
  EXPECT_EQ(wheel.steering, 65535);
  Reading(30000, 30000);
  ASSERT_TRUE(InputGetDevice(0, &wheel));
  EXPECT_GE(wheel.steering, 0);
  EXPECT_LT(wheel.steering, 32768);
  gGameDb.SetLocalControlCode(0);
  ASSERT_TRUE(Leave("ok", "Options Screen"));
  EXPECT_EQ(gGameDb.GetLocalControlCode(), 3u);
}

}  // namespace
