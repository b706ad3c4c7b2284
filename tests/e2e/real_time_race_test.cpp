// The demo race in a real window as the cabinet shows it: on an X server of
// 640 x 480 (Xvfb, no graphics card), full screen, in real time, the game
// held to two CPUs, through each device library. Every frame of the race
// must be drawn: the game's own frame statistics report each 128th frame
// drawn with the count of frames drawn, and the run's marks tell the logic
// frame each report came in, so from the countdown to the record page the
// frames drawn between two reports must be the frames run between them. Real time on two CPUs needs a machine like the cabinet's, not a
// loaded CI one, and takes two whole demo races: the test carries the
// label benchmark_machine (see the README).
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/cabinet_devices.h"
#include "tests/e2e/device_choice.h"
#include "tests/e2e/game_folder.h"
#include "tests/temp_folder.h"
#include "tests/xvfb_server.h"

namespace {

namespace fs = std::filesystem;

// The demo race is loaded from about logic frame 1,900 and its record page
// comes at about 6,400.
constexpr int kFrames = 6600;

// The logic frame a mark's line came in, and its line; -1 when missing.
int MarkFrame(const fs::path& mark, std::string* line = nullptr) {
  std::ifstream in(mark);
  int frame = -1;
  if (!(in >> frame)) return -1;
  in.get();
  if (line) std::getline(in, *line);
  return frame;
}

struct Report {
  int frame;  // logic frame
  int drawn;  // frames drawn, as the statistics count them
  int perSecond;
};

TEST(RealTimeRace, TheDemoRaceDrawsEveryFrameInARealWindowOnTwoCpus) {
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs Xvfb";
  // Two of the CPUs this test may run on: the last two.
  cpu_set_t mine;
  ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &mine)) cpus.push_back(cpu);
  ASSERT_GE(cpus.size(), 2u) << "needs two CPUs";
  cpu_set_t two;
  CPU_ZERO(&two);
  CPU_SET(cpus[cpus.size() - 2], &two);
  CPU_SET(cpus.back(), &two);

  XvfbServer server("640x480x24");
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  TempFolder scratch;
  for (const char* library : {"Spindle Glide", "Spindle Software"}) {
    SCOPED_TRACE(library);
    const bool software = std::string(library) == "Spindle Software";
    const fs::path run = fs::path(scratch.path()) / (software ? "software" : "glide");
    const fs::path home = run / "home";
    fs::create_directories(home);
    const std::string game = LinkGameFolder(run / "game");
    StoreDeviceChoice(home, library);
    std::ofstream(home / "script.txt") << "0 hook marks 1\n";
    std::vector<std::string> arguments = {TYROVAST_EXE, "--frames", std::to_string(kFrames), "--home",
                                          home.string(), "--data", game, "--input",
                                          (home / "script.txt").string()};
    std::vector<std::string> environment = {"DISPLAY=" + server.Display(), "SDL_VIDEODRIVER=x11",
                                            "SDL_AUDIODRIVER=dummy", "TYROVAST_CD_DRIVE=none",
                                            "TYROVAST_MIXER_CARD=none",
                                            // The system's X libraries keep buffers to the end.
                                            "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"};
    AddInheritedEnvironment(&environment);
    const pid_t child = StartQuietly(arguments, environment, [&two] { sched_setaffinity(0, sizeof two, &two); });
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string log = ReadWholeFile(home / "tyrovast.log");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;

    const fs::path marks = home / "marks";
    const int countdown = MarkFrame(marks / "Race__the_countdown_of_the_attract_demo.1");
    const int recordPage = MarkFrame(marks / "Page__Best_Lap_Time_Screen.1");
    ASSERT_GT(countdown, 0) << log;
    ASSERT_GT(recordPage, countdown) << "the demo race did not end in " << kFrames << " frames\n" << log;
    // The report's mark is named by its text up to the first digit: the
    // count of polygons before it is padded to four places, so the marks
    // fall under four names, one per width of the count.
    std::vector<Report> reports;
    for (const auto& entry : fs::directory_iterator(marks)) {
      if (entry.path().filename().string().rfind("Polys_drawn_", 0) != 0) continue;
      std::string line;
      const int frame = MarkFrame(entry.path(), &line);
      Report r{frame, 0, 0};
      const size_t at = line.rfind(" frames ");
      const size_t open = at == std::string::npos ? at : line.rfind('(', at);
      ASSERT_TRUE(frame > 0 && open != std::string::npos) << entry.path() << ": " << line;
      ASSERT_EQ(std::sscanf(line.c_str() + open, "(%d frames %d/sec)", &r.drawn, &r.perSecond), 2) << line;
      if (frame > countdown && frame < recordPage) reports.push_back(r);
    }
    std::sort(reports.begin(), reports.end(), [](const Report& a, const Report& b) { return a.frame < b.frame; });
    // Between two reports of one period of the statistics the game drew 128
    // frames; a display started anew restarts the statistics, and a pair of
    // reports across a restart tells nothing.
    int ran = 0, drawn = 0, pairs = 0;
    for (size_t i = 1; i < reports.size(); ++i) {
      if (reports[i].drawn != reports[i - 1].drawn + 128) continue;
      ran += reports[i].frame - reports[i - 1].frame;
      drawn += 128;
      ++pairs;
    }
    // Most of the race's 4,300 frames are between such pairs.
    ASSERT_GE(ran, 3000) << pairs << " pairs of reports\n" << log;
    std::printf("%s: %d of %d race frames drawn (%d not drawn, %.1f%%), %d/sec at the race's last report\n",
                library, drawn, ran, ran - drawn, 100.0 * (ran - drawn) / ran, reports.back().perSecond);
    EXPECT_EQ(drawn, ran) << ran - drawn << " of " << ran << " race frames were not drawn";
  }
}

}  // namespace
