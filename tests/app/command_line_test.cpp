/*
 * Checks how a command line is split into arguments and which globals its switches leave behind.
 * Each test hands a program path and a text to ParseCommandLine; those that look at gRaceSelection
 * call ApplyGameSwitches after it. The globals outlive a test, so the race and sound values are
 * preset before parsing.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/race_selection.h"
#include "platform/debug_output.h"
#include "sound/audio_front.h"

namespace {

struct SwitchCase {
  const char* commandLine;
  int circuit;
  int length;
  bool maximize;
  int localProfile;  // starting from 1, so that /U0 shows a clear
  int reducedSound;
};

// Both passes, as start-up runs them.
TEST(CommandLine, SwitchesOfBothPasses) {
  // The /t switch needs a slash and a small letter, but the name after it matches in either case:
  // /tthepole gives circuit 1, -tThePole gives 0. The w switch works with a slash or a dash and in
  // both cases.
  const SwitchCase cases[] = {
      {"/tThePole /wIridium", 1, 1, true, 1, 1},  // /w also selects the reduced sound
      {"/tthepole", 1, 0, true, 1, 0},
      {"/tNoSuch", 0, 0, true, 1, 0},
      {"-tThePole", 0, 0, true, 1, 0},
      {"/TThePole", 0, 0, true, 1, 0},  // the first pass reads lower-case letters only
      {"/tTheMoon  /wTitanium", 3, 2, true, 1, 1},  // an empty argument between them
      {"/NO_MAXIMIZE", 0, 0, false, 1, 0},
      {"/no_maximize", 0, 0, true, 1, 0},
      {"/U1", 0, 0, true, 1, 0},
      {"-u1", 0, 0, true, 1, 0},
      {"/U0", 0, 0, true, 0, 0},
      {"/U", 0, 0, true, 0, 0},
      {"/W", 0, 0, true, 1, 1},
      {"-w", 0, 0, true, 1, 1},
      {"/X /", 0, 0, true, 1, 0},
      {"", 0, 0, true, 1, 0},
  };
  for (const SwitchCase& c : cases) {
    SCOPED_TRACE(c.commandLine);
    // No row expects circuit 2, so a circuit left unwritten fails. gMaximizeWindow is not preset:
    // the row after /NO_MAXIMIZE expects true again, so the passes themselves have to restore it.
    gRaceSelection.circuit = 2;
    gRaceSelection.length = 2;
    gRaceSelection.localProfileRace = 1;
    gReducedSound = 0;
    ParseCommandLine("/game/tyrovast", c.commandLine);
    ApplyGameSwitches();
    EXPECT_EQ(gRaceSelection.circuit, c.circuit);
    EXPECT_EQ(gRaceSelection.length, c.length);
    EXPECT_EQ(gMaximizeWindow, c.maximize);
    EXPECT_EQ(gRaceSelection.localProfileRace, c.localProfile);
    EXPECT_EQ(gReducedSound, c.reducedSound);
  }
  gReducedSound = 0;
}

TEST(CommandLine, ArgumentListSplitsAtEveryBlankAndKeepsSixtyFourSlots) {
  using V = std::vector<std::string>;
  ParseCommandLine("/game/tyrovast", "a  b ");
  // Each blank ends one argument, so the double blank and the trailing one both leave an empty
  // string.
  EXPECT_EQ(CommandLineArguments(), (V{"/game/tyrovast", "a", "", "b", ""}));
  ParseCommandLine("/game/tyrovast", "");
  EXPECT_EQ(CommandLineArguments(), (V{"/game/tyrovast"}));
  // A text far beyond the old fixed buffer is kept whole.
  std::string longName = "/t" + std::string(300, 'x');
  ParseCommandLine("/game/tyrovast", longName);
  EXPECT_EQ(CommandLineArguments().at(1), longName);

  platform::DebugOutputSetQuiet(true);
  std::string many;
  // Builds "/0 /1 ... /69", without a leading blank that would add an empty argument.
  for (int i = 0; i < 70; ++i) many += (i ? " /" : "/") + std::to_string(i);
  ParseCommandLine("/game/tyrovast", many + " /NO_MAXIMIZE");
  platform::DebugOutputSetQuiet(false);
  ASSERT_EQ(CommandLineArguments().size(), 64u);
  // Slot 0 holds the program path, which leaves 63 slots for /0 to /62.
  EXPECT_EQ(CommandLineArguments().back(), "/62");
  EXPECT_TRUE(gMaximizeWindow);  // the switch past the 63rd argument is dropped
  EXPECT_EQ(CommandLineText(), many + " /NO_MAXIMIZE");
}

TEST(CommandLine, SecondPassRestoresTheOptionBytes) {
  // Every byte starts at the opposite of its expected value, and the empty command line rules out
  // a switch as the cause of the change.
  gRaceSelection.inputRecordingAllowed = 0;
  gRaceSelection.frontEndPacing = 1;
  gRaceSelection.displayCapsOverride[0] = 1;
  gRaceSelection.displayCapsOverride[1] = 1;
  gRaceSelection.fogOff = 1;
  ParseCommandLine("/game/tyrovast", "");
  ApplyGameSwitches();
  EXPECT_EQ(gRaceSelection.inputRecordingAllowed, 1);
  EXPECT_EQ(gRaceSelection.frontEndPacing, 0);
  EXPECT_EQ(gRaceSelection.displayCapsOverride[0], 0);
  EXPECT_EQ(gRaceSelection.displayCapsOverride[1], 0);
  EXPECT_EQ(gRaceSelection.fogOff, 0);
}

}  // namespace
