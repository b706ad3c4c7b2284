// The command line: the executable's own arguments and the game's switches.
// Input: the arguments, separated by zero bytes. Whatever they are, the run
// options are refused with a reason or read, every folder and file in them
// absolute and the restart's argument list reading back the same; the
// game's switches keep at
// most 63 arguments and choose a circuit and a car class that exist.
#include <cstdint>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/run_options.h"
#include "gamedata/race_selection.h"
#include "platform/debug_output.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (platform::DebugOutputSetQuiet(true), true);
  (void)quiet;
  std::vector<std::string> words(1, "tyrovast");
  words.emplace_back();
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      words.emplace_back();
    else
      words.back() += char(data[i]);
  }
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  RunArguments args;
  std::string problem;
  if (!ParseRunArguments(int(argv.size()), argv.data(), "/start", &args, &problem)) {
    if (problem.empty()) __builtin_trap();
    return 0;
  }
  if (args.options.frameLimit < 0 || args.screenshotEvery < 0) __builtin_trap();
  if (args.screenshotEvery > 0 && args.screenshotDir.empty()) __builtin_trap();
  // Every folder and file named is absolute, and the list a restart runs
  // with reads back as the same, from any folder.
  for (const std::string* path : {&args.home, &args.data, &args.inputScript, &args.audioOut, &args.screenshotDir})
    if (!path->empty() && (*path)[0] != '/') __builtin_trap();
  if (!args.help) {
    std::vector<const char*> again(1, "tyrovast");
    for (const std::string& arg : args.arguments) again.push_back(arg.c_str());
    RunArguments reread;
    if (!ParseRunArguments(int(again.size()), again.data(), "", &reread, &problem) ||
        reread.arguments != args.arguments || reread.commandLine != args.commandLine)
      __builtin_trap();
  }
  ParseCommandLine("C:\\Tyrovast\\tyrovast.exe", args.commandLine);
  if (CommandLineArguments().empty() || CommandLineArguments().size() > size_t(kCommandLineSlots))
    __builtin_trap();
  if (gRaceSelection.circuit < 0 || gRaceSelection.circuit > 3 || gRaceSelection.length < 0 ||
      gRaceSelection.length > 2)
    __builtin_trap();
  ApplyGameSwitches();
  if (gRaceSelection.localProfileRace > 1) __builtin_trap();
  return 0;
}
