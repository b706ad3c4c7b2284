// How far back the log keeps the cabinet's ledger: the real game, headless
// and --fast, in its attract loop and in play (coins, START and races
// driven with the wheel's pedal), the bytes its log takes per hour of each,
// and the days of ledger the log's bound (the log and the one before it)
// holds for a busy cabinet: open 14 hours a day, half of them in play. A
// run that ran no frames, or a play run that counted no coin or raced no
// race, is refused.
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "gamedata/gamedb.h"
#include "platform/debug_output.h"

namespace {

namespace fs = std::filesystem;

constexpr double kOpenHours = 14.0;
constexpr double kPlayShare = 0.5;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

struct Run {
  std::string log;
  long frames = 0;
  int frameRate = 0;
};

// One run of the game on a copy of the built game folder, with a fresh
// home, the script (none: the attract loop alone) and the frames given.
Run RunGame(const std::string& script, long frames) {
  char pattern[] = "/tmp/tyrovast_bench_log_XXXXXX";
  const fs::path scratch = mkdtemp(pattern) ? pattern : "/tmp/tyrovast_bench_log";
  const fs::path game = scratch / "game", home = scratch / "home", input = scratch / "script.txt";
  fs::copy(TYROVAST_GAME_DIR, game, fs::copy_options::recursive);
  fs::create_directories(home);
  std::string command = "cd / && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 '" +
                        (game / "tyrovast").string() + "' --headless --fast --frames " + std::to_string(frames) +
                        " --home '" + home.string() + "'";
  if (!script.empty()) {
    std::string text = script;
    for (size_t at; (at = text.find("@HOME@")) != std::string::npos;) text.replace(at, 6, home.string());
    std::ofstream(input) << text;
    command += " --input '" + input.string() + "'";
  }
  command += " >/dev/null 2>&1";
  Run run;
  const int status = std::system(command.c_str());
  run.log = ReadAll(home / "tyrovast.log.1") + ReadAll(home / "tyrovast.log");
  const std::string quit = "GameMain: quit after ";
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
    if (const size_t at = run.log.rfind(quit); at != std::string::npos)
      run.frames = std::strtol(run.log.c_str() + at + quit.size(), nullptr, 10);
  // The frame rate the game ran at: its database's frame-rate mode.
  const std::string bytes = ReadAll(game / "Data" / "qz.db");
  auto db = std::make_unique<GameDb>();
  if (db->LoadFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "qz.db"))
    run.frameRate = db->GetFrameRateMode() == 2 ? 60 : 30;
  fs::remove_all(scratch);
  return run;
}

// A paying player every cycle: a coin, START, the pages taken with START
// and the pedal as they come, the race driven with the pedal down until it
// is out of time; the pages after it go by themselves.
std::string PlayScript(long frames) {
  constexpr long kCycle = 9000;
  std::string script = "device wheel \"Cabinet Wheel\" buttons 4\n";
  for (long f = 1; f + kCycle <= frames; f += kCycle) {
    const auto at = [&](long d, const char* line) { script += std::to_string(f + d) + " " + line + "\n"; };
    at(0, "key C press");
    if (f == 1) at(1, "wait 60 @HOME@/Blazecore.reg");
    at(40, "key S press");
    at(115, "key S press");
    at(210, "key S press");
    for (long page : {275, 335, 395}) {
      at(page, "axis 0 y 0");
      at(page + 6, "axis 0 y 32768");
    }
    at(445, "axis 0 y 0");
    at(kCycle - 1000, "axis 0 y 32768");
  }
  return script;
}

void BM_LogRetention(benchmark::State& state) {
  const long attractFrames = 54000, playFrames = 54000;
  Run attract, play;
  for (auto _ : state) {
    attract = RunGame("", attractFrames);
    play = RunGame(PlayScript(playFrames), playFrames);
  }
  if (attract.frames <= 0 || play.frames <= 0 || attract.frameRate == 0 || play.frameRate == 0) {
    state.SkipWithError("a run of the game ran no frames");
    return;
  }
  const int coins = Count(play.log, "Credit: a coin is counted");
  const int races = Count(play.log, "Race: green light");
  if (coins == 0 || races == 0) {
    state.SkipWithError("the play run counted no coin or raced no race");
    return;
  }
  const double attractHours = double(attract.frames) / attract.frameRate / 3600.0;
  const double playHours = double(play.frames) / play.frameRate / 3600.0;
  const double attractPerHour = double(attract.log.size()) / attractHours;
  const double playPerHour = double(play.log.size()) / playHours;
  const double perDay = kOpenHours * ((1 - kPlayShare) * attractPerHour + kPlayShare * playPerHour);
  const double days = 2.0 * double(platform::kDebugLogBound) / perDay;
  state.counters["attract_bytes_per_hour"] = attractPerHour;
  state.counters["play_bytes_per_hour"] = playPerHour;
  state.counters["play_races"] = races;
  state.counters["play_coins"] = coins;
  state.counters["ledger_days"] = days;
  std::printf("log: %.0f bytes an hour of attract loop, %.0f of play (%d races, %d coins in %.2f h); the log's "
              "%llu bytes hold %.1f days of a busy cabinet's ledger\n",
              attractPerHour, playPerHour, races, coins, playHours,
              static_cast<unsigned long long>(2 * platform::kDebugLogBound), days);
}
BENCHMARK(BM_LogRetention)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
