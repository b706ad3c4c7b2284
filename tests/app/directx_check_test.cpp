/*
 * Checks the start-up test for DirectX: its result and the message box it shows for a given
 * version and platform. The first test replaces the probe with a fake fed from two globals, then
 * removes it; the second uses the probe the platform provides.
 */
#include "app/directx_check.h"

#include <gtest/gtest.h>

#include "platform/debug_output.h"
#include "platform/dialog.h"

namespace {

uint32_t gProbeVersion = 0;
uint32_t gProbePlatform = 0;

void FakeProbe(uint32_t* version, uint32_t* platform) {
  *version = gProbeVersion;
  *platform = gProbePlatform;
}

struct ProbeCase {
  uint32_t version;
  uint32_t platform;
  bool pass;
  const char* box;  // nullptr: no box
};

TEST(CheckDirectXVersion, MessagesAndResultsByProbe) {
  // The box shows the version without its low byte, so 0x500 reads as 5. A probed version of 0
  // leaves that sentence out.
  const char* k446 =
      "Tyrovast requires DirectX 6 or later to be installed.\n"
      "    You currently have version 5 installed.";
  // The one row that shows a box and still passes.
  const char* k445nt4 =
      "Tyrovast requires DirectX 6 or later to be installed.\n"
      "    You currently have version 3 installed.\n"
      "This program will now launch, but it may fail.";
  const ProbeCase cases[] = {
      {0x600, 1, true, nullptr},
      {0x700, 2, true, nullptr},
      {0x500, 1, false, k446},  // DirectX 5 on 9x
      {0x300, 2, true, k445nt4},  // NT 4 only warns
      {0, 0, false, "Tyrovast requires DirectX 6 or later to be installed."},
  };
  platform::DebugOutputSetQuiet(true);
  SetDirectXVersionProbe(FakeProbe);
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.version);
    gProbeVersion = c.version;
    gProbePlatform = c.platform;
    // Clears the boxes of earlier rows; otherwise the second row with a box would count 2.
    platform::DialogClearShown();
    EXPECT_EQ(CheckDirectXVersion(), c.pass);
    if (c.box) {
      ASSERT_EQ(platform::DialogShownCount(), 1);
      EXPECT_EQ(platform::DialogLastShown().text, c.box);
      EXPECT_EQ(platform::DialogLastShown().title, "Blazecore");
    } else {
      EXPECT_EQ(platform::DialogShownCount(), 0);
    }
  }
  // A fake left in place would still report 0 and 0, and the check in the next test would fail.
  SetDirectXVersionProbe(nullptr);
  platform::DebugOutputSetQuiet(false);
}

TEST(CheckDirectXVersion, ThisPlatformProvidesEverything) {
  uint32_t version = 0, platform = 0;
  DirectXVersionProbe(&version, &platform);
  EXPECT_EQ(version, 0x600u);
  EXPECT_EQ(platform, kProbePlatform9x);
  EXPECT_TRUE(CheckDirectXVersion());
}

}  // namespace
