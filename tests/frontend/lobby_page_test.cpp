// The network lobby's rows show a profile name without the cabinet digit
// that leads it.
#include "frontend/game/lobby_page.h"

#include <gtest/gtest.h>

namespace {

TEST(LobbyDisplayName, DropsOnlyTheOneCabinetDigit) {
  struct Case {
    const char* profile;
    const char* shown;
  } cases[] = {
      {"1ACE", "ACE"},          {"4DRIVER 4", "DRIVER 4"}, {"27UP", "7UP"}, {"3007", "007"},
      {"1", ""},                {"", ""},
      // A name without its digit (another cabinet's record) shows whole.
      {"ACE", "ACE"},
  };
  for (const Case& c : cases) EXPECT_STREQ(LobbyDisplayName(c.profile), c.shown) << c.profile;
}

}  // namespace
