/*
 * Splits the command line into a list kept here, then reads switches from it in two passes.
 * ParseCommandLine rebuilds the list and takes the circuit, length and window switches.
 * ApplyGameSwitches walks the same list later, so it finds no switches unless ParseCommandLine has
 * run first.
 */
#include "app/command_line.h"

#include <cstdlib>

#include "frontend/arcade/names.h"
#include "gamedata/race_selection.h"
#include "platform/debug_output.h"
#include "sound/audio_front.h"

bool gMaximizeWindow = true;

namespace {

std::vector<std::string> gArguments;
std::string gCommandLine;

void BuildArguments(const std::string& modulePath, const std::string& commandLine) {
  gArguments.assign(1, modulePath);
  if (commandLine.empty()) return;
  size_t start = 0;
  for (;;) {
    size_t blank = commandLine.find(' ', start);
    // Tested only when another argument is about to be added, so exactly 63 arguments pass without
    // the message.
    if (static_cast<int>(gArguments.size()) == kCommandLineSlots) {
      platform::DebugPrintf("Command line: more than %d arguments, the rest is ignored\n",
                            kCommandLineSlots - 1);
      return;
    }
    // For the last argument blank is npos, and substr cuts the oversized count at the end of the
    // text. With "/t1 /w2" the first turn takes 3 characters from 0 and the second starts at 4.
    gArguments.push_back(commandLine.substr(start, blank - start));
    if (blank == std::string::npos) return;
    start = blank + 1;
  }
}

}  // namespace

void ParseCommandLine(const std::string& modulePath, const std::string& commandLine) {
  gCommandLine = commandLine;
  gMaximizeWindow = true;
  BuildArguments(modulePath, commandLine);
  gRaceSelection.circuit = 0;
  gRaceSelection.length = 0;
  for (size_t i = 1; i < gArguments.size(); ++i) {
    const std::string& arg = gArguments[i];
    if (arg.size() < 2 || arg[0] != '/') continue;
    if (arg[1] == 't') {
      gRaceSelection.circuit = FindCircuitByName(arg.c_str() + 2);
    } else if (arg[1] == 'w') {
      gRaceSelection.length = FindCarClassByName(arg.c_str() + 2);
    } else if (arg.compare(1, std::string::npos, "NO_MAXIMIZE") == 0) {
      gMaximizeWindow = false;
    }
  }
}

void ApplyGameSwitches() {
  for (size_t i = 1; i < gArguments.size(); ++i) {
    const std::string& arg = gArguments[i];
    if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) continue;
    switch (arg[1]) {
      case 'U':
      case 'u':
        // A missing number reads as 0, so "/U" alone clears the flag and "/U2" stores 1; the last
        // such switch wins.
        gRaceSelection.localProfileRace = std::strtol(arg.c_str() + 2, nullptr, 10) != 0 ? 1 : 0;
        break;
      case 'W':
      case 'w':
        gReducedSound = 1;
        break;
      default:
        break;
    }
  }
  gRaceSelection.inputRecordingAllowed = 1;
  gRaceSelection.frontEndPacing = 0;
  gRaceSelection.displayCapsOverride[0] = 0;
  gRaceSelection.displayCapsOverride[1] = 0;
  gRaceSelection.fogOff = 0;
}

const std::vector<std::string>& CommandLineArguments() { return gArguments; }

const std::string& CommandLineText() { return gCommandLine; }
