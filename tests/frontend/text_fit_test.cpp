// Texts that fit their boxes: the pages' texts laid out in the game's own
// fonts with their fields at the longest values they hold, in the widest
// letters, as the 3D text every device but the software one draws (the
// software device draws the same layout's characters itself). Each text's
// laid-out characters stay within its box's width, clear of the screen's
// edges, and no two texts lie over each other.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/font.h"
#include "engine/text3d.h"
#include "frontend/arcade/registry_store.h"
#include "frontend/attract/best_lap_page.h"
#include "frontend/attract/credit_start.h"
#include "frontend/attract/identity_pages.h"
#include "frontend/ui/ui_text_widgets.h"
#include "kernel/texts.h"
#include "page_fixture.h"
#include "platform/home.h"
#include "race/scene/display_device.h"

namespace {

struct Extent {
  float x0, y0, x1, y1;
  std::string text;
};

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
  }
  void TearDown() override {
    gSoftwareDevice = software_;
    gWorldContest = gNationalContest = gRegionalContest = 0;
    SetTextScreenScaleSetter(setter_);
    N3D_SetTextScreenScale(scaleX_, scaleY_);
    PageTest::TearDown();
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
  // The laid-out characters of every text on the page, on the screen.
  static std::vector<Extent> Extents() {
    std::vector<Extent> out;
    for (Widget* w : gWidgets) {
      auto* button = dynamic_cast<TextButton*>(w);
      if (!button || !button->text3d || !button->GetText()[0]) continue;
      const float* b = button->text3d->bounds;
      if (b[2] <= b[0]) continue;  // nothing but blanks
      out.push_back({b[0] + button->x, b[1] + button->y, b[2] + button->x, b[3] + button->y, button->GetText()});
      // Within its box's width: the layout wraps there, and nothing is cut.
      if (!(button->flags & kTextNoLayoutBox)) {
        // On the screen.
        EXPECT_GE(out.back().x0, 0.0f) << "\"" << out.back().text << "\" leaves the screen at its left";
        EXPECT_LT(out.back().x1, 639.0f) << "\"" << out.back().text << "\" leaves the screen at its right";
        // The box stands where the widget is now (a page may move it).
        EXPECT_GE(b[0], -2.0f) << "\"" << out.back().text << "\" is cut at its left";
        EXPECT_LE(b[2], button->rect.x1 - button->rect.x0 + 2.0f) << "\"" << out.back().text << "\" is cut at its right (" << b[2] << " of " << button->rect.x1 - button->rect.x0 << (gSoftwareDevice ? ", software)" : ", 3D text)");
      }
    }
    return out;
  }
  // No two texts of the page over each other (a pixel of touch allowed;
  // a glyph's quad may stand two pixels out of its box).
  static void ExpectNoOverlap(const std::string& what) {
    const std::vector<Extent> texts = Extents();
    for (size_t i = 0; i < texts.size(); ++i)
      for (size_t j = i + 1; j < texts.size(); ++j) {
        const Extent &a = texts[i], &b = texts[j];
        const bool apart = a.x1 <= b.x0 + 1.0f || b.x1 <= a.x0 + 1.0f || a.y1 <= b.y0 + 1.0f || b.y1 <= a.y0 + 1.0f;
        EXPECT_TRUE(apart) << what << ": \"" << a.text << "\" lies over \"" << b.text << "\"";
      }
  }

  std::string saved_;
  float scaleX_ = 1.0f, scaleY_ = 1.0f;
  TextScreenScaleSetter setter_ = nullptr;
  uint8_t software_ = 0;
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
  {
    const uint8_t soft = 0;
    gSoftwareDevice = soft;
    for (const std::string& name : LongNames()) {
      std::snprintf(gLocalName, sizeof gLocalName, "%s", name.c_str());
      std::snprintf(gCityName, sizeof gCityName, "%s", name.c_str());
      std::snprintf(gCountryName, sizeof gCountryName, "%s", name.c_str());
      for (const int table : {3, 5, 7}) {
        gRecordTable = table;
        NewScene(gBestLapTimeScreenPage);
        ExpectNoOverlap("table " + std::to_string(table) + (soft ? ", software" : ", 3D text") + ", " +
                        std::to_string(name.size()) + " characters");
      }
    }
  }
}

// The Name page: its entry (a new player, after the code page or for a
// record) and its greeting of a known player, whose name comes from the
// score table at its 30 characters, in the widest letters.
TEST_F(TextFitTest, TheNamePageHoldsItsTitleAndTheLongestPlayerName) {
  {
    const uint8_t soft = 0;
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
      ExpectNoOverlap(std::string(c.what) + (soft ? ", software" : ", 3D text"));
    }
  }
  std::snprintf(gPlayerName, sizeof gPlayerName, "Unknown");
  gNameAfterCode = 0;
}

// The points ranking: each place's driver name at the longest a registry
// text holds, in the widest letters, and the most points a place can show,
// stays on its own row.
TEST_F(TextFitTest, ThePointsRankingKeepsEachPlaceOnItsRow) {
  gSoftwareDevice = 0;
  for (int place = 0; place < 10; ++place) {
    RegSetString(("BPN_" + std::to_string(place)).c_str(), std::string(63, 'W').c_str());
    RegSetInt(("BPP_" + std::to_string(place)).c_str(), 0x7FFFFFFF);
  }
  gRecordTable = 2;
  NewScene(gBestLapTimeScreenPage);
  ExpectNoOverlap("points ranking");
}

}  // namespace
