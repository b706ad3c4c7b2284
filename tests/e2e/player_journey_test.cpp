// A paying player's way through the real game, headless and scripted: a
// coin, START, a personal code, a name on the letter ring, the track, the
// car, the gearbox, the loading page, the race driven with the pedal of the
// cabinet's wheel, a pause and back to the race, the car's time running
// out, the results with their continue offer, game over and the attract
// loop; then the game started again on the same home folder keeps the
// credit and knows the player. Each page is checked by the line the game
// logs when it opens it and by a frame drawn while it shows.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/e2e/game_folder.h"
#include "tests/e2e/journey.h"
#include "tests/engine/frame_png.h"
#include "tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The rest of the journey, after the race's start. Esc pauses the race;
// the wheel's button 4 moves the focus to "continue" and button 3 chooses
// it. The car then runs out of time (the time tables below): the script
// stands until the results open, whenever the race ends; there button 4
// held runs the continue offer's countdown fast; the pedal, still down,
// ends the game-over roulette at its stop. A coin on the legal notice,
// once the attract loop is back, stays in the machine; the run is stopped
// once it is counted. @MARKS@ stands for the run's marks folder.
constexpr char kResultsScript[] = R"(0 hook marks 1
1150 key Esc press
1260 button 0 3 down
1262 button 0 3 up
1270 button 0 2 down
1272 button 0 2 up
1280 hold 600 @MARKS@/Page__Ranking.1
1300 button 0 3 down
1680 button 0 3 up
1690 hold 600 @MARKS@/Page__License_Screen.2
1780 key C press
)";
// The mark that ends the journey's run: the coin on the legal notice.
constexpr char kJourneyEnd[] = "Credit__a_coin_is_counted__.2";

// Frames by which each page shows (a screenshot is taken there) and the
// race's frames: the Loading Screen stands from about frame 415 to 465, the
// green light comes at frame 995.
struct PageShot {
  const char* page;
  int frame;
};
constexpr int kLoadingFrame = 440;
constexpr PageShot kPageShots[] = {
    {"Code Screen", 100},         {"Name Screen", 200},         {"Select Track Screen", 260},
    {"Car Select Screen", 340},   {"Trans Select Screen", 380}, {"Loading Screen", kLoadingFrame},
};
// The result pages come when the race has ended: each is drawn this many
// frames after its mark (the first frame written after that).
struct MarkShot {
  const char* page;
  const char* mark;
  int after;
};
constexpr MarkShot kResultShots[] = {
    {"Pause Screen", "Page__Pause_Screen.1", 60},
    {"Ranking", "Page__Ranking.1", 80},
    {"GameOver", "Page__GameOver.1", 80},
    {"License Screen", "Page__License_Screen.2", 60},
};
// The Car Select page's preview of Astor, the make the wheel leaves
// chosen: the turning car stands where Astor's picture was, the upper left
// of the four (screen x 60..260, rows 40..240, the rows above the picture
// below it), in two frames of the page before the pedal confirms it.
constexpr int kPreviewEarly = 300;
constexpr int kPreviewLate = 320;
constexpr int kPreviewBox[4] = {62, 40, 246, 158};
constexpr int kEvery = 20;
constexpr int kRaceEarly = 1000;
constexpr int kRaceLate = 1140;
constexpr int kFrames = 1140;
// The most frames of the whole journey: it is stopped at its end.
constexpr int kJourneyFrames = 6000;
// The second run: START, the code, the greeting and the track page.
// The second run: START, the code, the greeting, the track page, and the
// car page once its texts have flown in.
constexpr char kAgainTrackPedal[] = "390 axis 0 y 0\n396 axis 0 y 32768\n";
constexpr int kAgainFrames = 500;
constexpr int kGreetingFrame = 240;
constexpr int kAgainCarPage = 500;

// One run in a fresh copy of the game folder with a fresh home folder and
// the script, writing every every-th frame; prepare may change both
// folders first. Run starts the game again in the same folders.
struct JourneyRun {
  TempFolder scratch;
  fs::path game, home, shots, script;
  int exitCode = -1;
  int every = kEvery;
  std::string log, registry;

  JourneyRun(const std::string& scriptText, int frames, int everyFrames = kEvery,
             const std::function<void(JourneyRun&)>& prepare = {}, const std::string& endMark = "")
      : every(everyFrames) {
    game = fs::path(scratch.path()) / "game";
    home = fs::path(scratch.path()) / "home";
    CopyGameFolder(TYROVAST_GAME_DIR, game);
    shots = fs::path(scratch.path()) / "shots";
    script = fs::path(scratch.path()) / "journey.txt";
    fs::create_directories(home);
    if (prepare) prepare(*this);
    Run(scriptText, frames, endMark);
  }
  // The log lines of this run only. With an end mark the run is stopped,
  // as a stop signal stops it, once the script's marks hold it.
  void Run(const std::string& scriptText, int frames, const std::string& endMark = "") {
    fs::remove_all(shots);
    fs::create_directories(shots);
    std::string text = scriptText;
    for (size_t at; (at = text.find("@HOME@")) != std::string::npos;) text.replace(at, 6, home.string());
    for (size_t at; (at = text.find("@MARKS@")) != std::string::npos;) text.replace(at, 7, Marks().string());
    std::ofstream(script) << text;
    const size_t logged = ReadWholeFile(home / "tyrovast.log").size();
    const std::string game = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy '" + (this->game / "tyrovast").string() +
                             "' --headless --fast --frames " + std::to_string(frames) + " --home '" + home.string() +
                             "' --input '" + script.string() + "' --screenshot-every " + std::to_string(every) +
                             " '" + shots.string() + "' >/dev/null 2>&1";
    const std::string end = (Marks() / endMark).string();
    const std::string command =
        endMark.empty() ? "cd / && " + game
                        : "cd / && { " + game + " & game=$!; while kill -0 $game 2>/dev/null; do if [ -e '" + end +
                              "' ]; then kill -TERM $game; break; fi; sleep 0.02; done; wait $game; }";
    const int status = std::system(command.c_str());
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    log = ReadWholeFile(home / "tyrovast.log").substr(logged);
    registry = ReadWholeFile(home / "HKEY_CURRENT_USER.reg");
  }
  bool Frame(int frame, FramePng* out) const {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06d.png", frame);
    return ReadFramePng((shots / name).string(), out);
  }
  fs::path Marks() const { return home / "marks"; }
  // The input poll at which a mark's line was logged; -1 without the mark.
  int MarkPoll(const std::string& mark) const {
    const std::string text = ReadWholeFile(Marks() / mark);
    return text.empty() ? -1 : std::atoi(text.c_str());
  }
  // Where the line is in the log, npos when missing.
  size_t Find(const std::string& line, size_t from = 0) const { return log.find(line, from); }
};

// Distinct colours in the frame: a blank or cleared screen has one.
size_t Colours(const FramePng& frame) {
  std::vector<uint32_t> seen;
  for (size_t i = 0; i + 2 < frame.rgb.size(); i += 3 * 97) {
    uint32_t c = frame.rgb[i] << 16 | frame.rgb[i + 1] << 8 | frame.rgb[i + 2];
    if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
  }
  return seen.size();
}

// Pixels that differ between two frames within x0..x1, y0..y1.
int PixelsChanged(const FramePng& a, const FramePng& b, int x0, int y0, int x1, int y1) {
  int changed = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const size_t i = (size_t(y) * a.width + x) * 3;
      if (a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2]) ++changed;
    }
  return changed;
}

// Inside the track's part of the screen (left of the radar, above the HUD's
// lines).
int TrackPixelsChanged(const FramePng& a, const FramePng& b) { return PixelsChanged(a, b, 0, 150, 400, 330); }

// Warm pixels (red well above blue) within x0..x1, y0..y1: on the car page
// only the preview car's body has them, where it reflects the orange ground
// of the car pages' environment map; the page, the pictures' parts there and
// the title car behind its blue veil are grey and blue.
int WarmPixels(const FramePng& frame, int x0, int y0, int x1, int y1) {
  int warm = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint8_t* p = &frame.rgb[(size_t(y) * frame.width + x) * 3];
      if (p[0] >= p[2] + 40) ++warm;
    }
  return warm;
}

// The loading page's texts: its backdrop has nothing as bright.
int LoadingTextPixels(const FramePng& frame, int x0, int y0, int x1, int y1) {
  return BrightPixels(frame, x0, y0, x1, y1, 230);
}

// Bright pixels inside the frame of the edition badge at the upper left:
// its fill and its bar have none, a text drawn over it has.
int BrightOverTheBadge(const FramePng& frame) { return BrightPixels(frame, 8, 14, 120, 66, 200); }

// The credit count the registry file holds.
int StoredCredits(const std::string& registry) {
  const size_t at = registry.find("\"Credits\"=dword:");
  if (at == std::string::npos) return -1;
  return static_cast<int>(std::strtol(registry.c_str() + at + 16, nullptr, 16));
}

TEST(PlayerJourney, FromACoinThroughARaceAndItsResultsBackToTheAttractLoop) {
  JourneyRun run(std::string(kJourneyScript) + kResultsScript, kJourneyFrames, kEvery, [](JourneyRun& r) {
    ShortTimeTables(r.game);
    ScoreTable(r.home);
    // The operator's gauges on: the race shows its speed.
    std::ofstream(r.home / "HKEY_CURRENT_USER.reg", std::ios::app) << "\"DisplayGauges\"=dword:00000001\n";
  }, kJourneyEnd);
  ASSERT_EQ(run.exitCode, 0) << run.log;
  // No text of the pages or the race shows a missing-glyph box.
  EXPECT_EQ(run.Find("has no glyph for"), std::string::npos) << run.log;
  // The player's race plays the track's wall video with its sound.
  EXPECT_NE(run.Find("Video: the video sound buffer plays the sound of the scene's video"), std::string::npos)
      << run.log;

  // The pages open in the player's order, then the race's hand-off, the
  // pause, the results of a car out of time (no place on the podium, no
  // lap to enter as a record) and the way back to the attract loop.
  const std::string expected[] = {
      "Page: License Screen\n",
      "Page: Code Screen\n",
      "Page: Name Screen\n",
      "Page: Select Track Screen\n",
      "Page: Car Select Screen\n",
      "Page: Trans Select Screen\n",
      "StartRace: single-cabinet race on track 5 with car 1\n",
      "Page: Loading Screen\n",
      "Page: Loading Empty Screen\n",
      "Race: green light\n",
      "Race: a player's car begins lap 1",
      "Page: Pause Screen\n",
      "Page: Ranking\n",
      "Page: GameOver\n",
  };
  size_t at = 0;
  for (const std::string& line : expected) {
    const size_t found = run.Find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line << "\n" << run.log;
    at = found + line.size();
  }
  // After the game-over roulette the attract loop comes back, or, where the
  // roulette stops on the Destroyer picture, the bonus Destroyer race
  // loads: where it stops follows the race's random draws.
  const size_t over = run.Find("Page: GameOver\n");
  const size_t attract = run.Find("Page: License Screen\n", over);
  const size_t bonus = run.Find("Page: Loading Screen\n", over);
  ASSERT_NE(std::min(attract, bonus), std::string::npos) << "nothing after game over\n" << run.log;
  // No page went back to the attract loop before the game was over, and
  // the race was not left or started again from the pause page.
  EXPECT_EQ(run.Find("Page: License Screen\n", run.Find("Page: Code Screen\n")), attract);
  if (attract < bonus) {
    EXPECT_EQ(run.Find("Page: Loading", over), std::string::npos) << "no race after game over";
  }
  EXPECT_GT(run.Find("Page: Loading Screen\n", run.Find("Page: Pause Screen\n")), over);

  // Every page is drawn while it shows.
  std::vector<PageShot> pages(std::begin(kPageShots), std::end(kPageShots));
  for (const MarkShot& shot : kResultShots) {
    const int at = run.MarkPoll(shot.mark);
    ASSERT_GE(at, 0) << shot.mark;
    pages.push_back({shot.page, (at + shot.after + kEvery - 1) / kEvery * kEvery});
  }
  for (const PageShot& shot : pages) {
    FramePng frame;
    ASSERT_TRUE(run.Frame(shot.frame, &frame)) << shot.page;
    EXPECT_GT(Colours(frame), 3u) << shot.page << " shows nothing at frame " << shot.frame;
  }
  // The Loading Screen, reached from the gearbox page, stands long enough to
  // be seen: its banner ("get ready for action !") in its band across the
  // middle of the screen, with nothing white in the ring above it, and the
  // track's name at the upper left.
  FramePng loading;
  ASSERT_TRUE(run.Frame(kLoadingFrame, &loading));
  EXPECT_GT(LoadingTextPixels(loading, 200, 290, 440, 315), 300) << "no banner on the Loading Screen";
  EXPECT_LT(LoadingTextPixels(loading, 200, 200, 440, 285), 30);
  EXPECT_GT(LoadingTextPixels(loading, 10, 115, 160, 137), 300) << "no track name on the Loading Screen";
  // The car select page shows the car turning in its preview, and its body
  // reflects the environment map: the map was found and loaded.
  EXPECT_EQ(run.Find("Car preview: no environment map"), std::string::npos) << run.log;
  EXPECT_EQ(run.Find("UI_EnviroMap_Car"), std::string::npos) << run.log;
  FramePng previewEarly, previewLate;
  ASSERT_TRUE(run.Frame(kPreviewEarly, &previewEarly));
  ASSERT_TRUE(run.Frame(kPreviewLate, &previewLate));
  const int* box = kPreviewBox;
  EXPECT_GT(PixelsChanged(previewEarly, previewLate, box[0], box[1], box[2], box[3]), 500)
      << "no turning car in the car preview";
  for (const FramePng* frame : {&previewEarly, &previewLate})
    EXPECT_GT(WarmPixels(*frame, box[0], box[1], box[2], box[3]), 50) << "the preview car reflects nothing";
  // The car drives: the track moves past between two frames of the race.
  FramePng early, late;
  ASSERT_TRUE(run.Frame(kRaceEarly, &early));
  ASSERT_TRUE(run.Frame(kRaceLate, &late));
  EXPECT_GT(Colours(early), 3u);
  EXPECT_GT(TrackPixelsChanged(early, late), 400 * 180 / 10);
  // Just after the green light the speed at the upper left has one digit:
  // the blanks before it, in the columns of hundreds and tens, show nothing.
  EXPECT_EQ(BrightPixels(early, 14, 12, 44, 44, 245), 0) << "a missing-glyph box before the speed";
  EXPECT_GT(BrightPixels(early, 44, 12, 60, 44, 245), 20) << "no speed";

  // START spent the journey's first credit; the coin on the legal notice
  // gave the one the machine holds now.
  EXPECT_EQ(StoredCredits(run.registry), 1) << run.registry;
  // Game over wrote the player's score under the code, with the name: the
  // two points of his race, and those of the bonus race where the roulette
  // gave one.
  const std::string row = RunSql(run.home, "SELECT CODE, SCORE, NAME FROM PLAYERS");
  if (bonus < attract) {
    const size_t at = row.find("111|");
    ASSERT_NE(at, std::string::npos) << row << run.log;
    EXPECT_GT(std::atoi(row.c_str() + at + 4), 2) << row;
    EXPECT_NE(row.find("|AB", at), std::string::npos) << row;
  } else {
    EXPECT_NE(row.find("111|2|AB"), std::string::npos) << RunSql(run.home, "SELECT * FROM PLAYERS") << run.log;
  }

  // The game started again: the credit is still there, START spends it,
  // and the same code finds the player, who is greeted by name ("Welcome
  // back") and moves on to the track page after 3 seconds, well before the
  // name entry's 15-second countdown could end; the pedal on the track page
  // leads on to the car page.
  const std::string journey = kJourneyScript;
  const size_t start = journey.find("40 key S press");
  run.Run("device wheel \"Cabinet Wheel\" buttons 4\n" + journey.substr(start, journey.find("# Name:") - start) +
              kAgainTrackPedal,
          kAgainFrames);
  ASSERT_EQ(run.exitCode, 0) << run.log;
  const size_t code = run.Find("Page: Code Screen\n");
  ASSERT_NE(code, std::string::npos) << "START without a coin: the credit was kept\n" << run.log;
  EXPECT_NE(run.Find("Page: Select Track Screen\n", run.Find("Page: Name Screen\n", code)), std::string::npos)
      << run.log;
  FramePng greeting;
  ASSERT_TRUE(run.Frame(kGreetingFrame, &greeting));
  EXPECT_GT(Colours(greeting), 3u) << "the greeting shows nothing";
  EXPECT_EQ(StoredCredits(run.registry), 0) << run.registry;
  // The car page's "Your class rating is 0" stands in the title's band
  // beside the edition badge, not over it.
  ASSERT_NE(run.Find("Page: Car Select Screen\n"), std::string::npos) << run.log;
  FramePng carPage;
  ASSERT_TRUE(run.Frame(kAgainCarPage, &carPage));
  EXPECT_EQ(BrightOverTheBadge(carPage), 0) << "a text over the edition badge";
  EXPECT_GT(BrightPixels(carPage, 136, 20, 300, 45, 200), 50) << "no class rating beside the badge";
}

// The same coin without START leaves its credit: the journey's credit came
// from the coin and went on START.
TEST(PlayerJourney, TheCoinGivesTheCreditThatStartSpends) {
  JourneyRun run("1 key C press\n2 wait 60 @HOME@/Blazecore.reg\n", 60);
  ASSERT_EQ(run.exitCode, 0) << run.log;
  EXPECT_EQ(StoredCredits(run.registry), 1) << run.registry;
  EXPECT_EQ(run.Find("Page: Code Screen"), std::string::npos);
}

// Race data that cannot give a race that can be finished is refused before
// the credit is spent: on a copy of the game folder with one file damaged,
// the coin and START leave the credit, the game names the file and no page
// of the player's way opens. On the whole folder START spends the credit.
TEST(PlayerJourney, RaceDataThatCannotGiveARaceIsRefusedBeforeTheCreditIsSpent) {
  const fs::path pole = fs::path("Data") / "models" / "tracks" / "ThePole" / "Platinum";
  struct Case {
    const char* what;
    std::function<void(JourneyRun&)> damage;
    const char* line;  // the start of the refusal's line; empty: the game starts
  };
  const Case cases[] = {
      {"whole", {}, ""},
      {"zero-filled main line",
       [&](JourneyRun& r) {
         const fs::path rail = r.game / pole / "tyrovas1.rail";
         std::string bytes = ReadWholeFile(rail);
         std::fill(bytes.begin() + 4, bytes.end(), '\0');
         fs::remove(rail);
         std::ofstream(rail, std::ios::binary) << bytes;
       },
       "Credit start: data\\models\\tracks\\ThePole\\Platinum\\tyrovas1.rail has "},
      {"missing main line", [&](JourneyRun& r) { fs::remove(r.game / pole / "tyrovas1.rail"); },
       "Credit start: data\\models\\tracks\\ThePole\\Platinum\\tyrovas1.rail holds no racing line"},
      {"time table cut short",
       [](JourneyRun& r) {
         const std::string table = ReadWholeFile(r.game / "TimesP.txt");
         fs::remove(r.game / "TimesP.txt");
         std::ofstream(r.game / "TimesP.txt", std::ios::binary) << table.substr(0, table.find('\n') + 1);
       },
       "Credit start: TimesP.txt gives track 1 (ThePole Platinum) no start time (0 s)"},
      {"a start time the operator's difficulty takes away",
       [](JourneyRun& r) {
         const std::string table = ReadWholeFile(r.game / "TimesP.txt");
         fs::remove(r.game / "TimesP.txt");
         // Enough at the factory's Difficulty 5, too little at 10.
         std::ofstream(r.game / "TimesP.txt", std::ios::binary) << "TheCity_0\t8\t20\r\n"
                                                                << table.substr(table.find('\n') + 1);
         std::ofstream(r.home / "HKEY_CURRENT_USER.reg")
             << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\QUARIM\\Tyrovast]\n\"Difficulty\"=dword:0000000a\n";
       },
       "Credit start: TimesP.txt gives track 0 (TheCity Platinum) a start time of 8 s, 3 s with Difficulty 10: its "
       "lap takes at least "},
  };
  constexpr int kFrames = 120;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JourneyRun run("1 key C press\n2 wait 60 @HOME@/Blazecore.reg\n40 key S press\n", kFrames, kFrames, c.damage);
    ASSERT_EQ(run.exitCode, 0) << run.log;
    if (c.line[0] == '\0') {
      EXPECT_EQ(run.Find("Credit start: "), std::string::npos) << run.log;
      EXPECT_NE(run.Find("Page: Code Screen\n"), std::string::npos) << run.log;
      EXPECT_EQ(StoredCredits(run.registry), 0) << run.registry;
      continue;
    }
    EXPECT_NE(run.Find(c.line), std::string::npos) << run.log;
    EXPECT_NE(run.Find(": no game starts, and no credit is taken, until it is mended\n"), std::string::npos)
        << run.log;
    EXPECT_EQ(run.Find("Page: Code Screen\n"), std::string::npos) << run.log;
    EXPECT_EQ(StoredCredits(run.registry), 1) << run.registry;
  }
}

// The journey from the coin to the race's start, run again and again with
// --fast: the Code page waits for its look-up in the score table in the
// update that asked, so every run shows the same pages on the same frames
// and keeps the same name. The table holds a million other players, without
// an index on the code, so the look-up takes the time of many frames. Only
// four frames are written (screenshots would slow the frames and hide a race
// with the look-up's thread).
TEST(PlayerJourney, TheSameScriptGivesTheSamePagesFramesAndNameOnEveryFastRun) {
  const std::string journey = kJourneyScript;
  const std::string script = journey.substr(0, journey.find("# The race:"));
  constexpr int kRuns = 3, kStartFrames = 420, kShotEvery = 105;
  constexpr int kCompared[] = {210, 315};
  const auto crowdedTable = [](JourneyRun& j) {
    ScoreTable(j.home);
    RunSql(j.home, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
                   "INSERT INTO PLAYERS (CODE, SCORE, GAMES, BEST, SEEN, NAME) "
                   "SELECT 100000 + i, i % 50, 1, 0, 0, 'PLAYER' FROM n");
  };
  std::string firstPages, firstDatabase;
  FramePng firstFrames[std::size(kCompared)];
  for (int r = 0; r < kRuns; ++r) {
    JourneyRun run(script, kStartFrames, kShotEvery, crowdedTable);
    ASSERT_EQ(run.exitCode, 0) << run.log;
    std::string pages;
    for (size_t at = run.Find("Page: "); at != std::string::npos; at = run.Find("Page: ", at + 1))
      pages += run.log.substr(at, run.log.find('\n', at) - at + 1);
    ASSERT_NE(run.Find("StartRace: single-cabinet race"), std::string::npos) << run.log;
    // The name entered on the letter ring is the local player's, after the
    // cabinet's number (2 by default), in the game database the run saved.
    const std::string database = ReadWholeFile(run.game / "Data" / "qz.db");
    EXPECT_NE(database.find(std::string("2AB", 4)), std::string::npos) << "run " << r;
    if (r == 0) {
      firstPages = pages;
      firstDatabase = database;
      for (size_t i = 0; i < std::size(kCompared); ++i) ASSERT_TRUE(run.Frame(kCompared[i], &firstFrames[i]));
      continue;
    }
    EXPECT_EQ(pages, firstPages) << "run " << r;
    EXPECT_TRUE(database == firstDatabase) << "run " << r << ": the game database differs";
    for (size_t i = 0; i < std::size(kCompared); ++i) {
      FramePng frame;
      ASSERT_TRUE(run.Frame(kCompared[i], &frame)) << kCompared[i];
      EXPECT_TRUE(frame.rgb == firstFrames[i].rgb) << "run " << r << ": frame " << kCompared[i] << " differs";
    }
  }
}

// Near-white pixels in the track's part of the screen above the countdown:
// the glow of a gun bolt and the flash of its hit. The track, the cars and
// the sky of a race without shots have none.
int ShotGlowPixels(const FramePng& frame) { return BrightPixels(frame, 0, 40, 420, 300, 245); }

// The race of the journey with the fire button (the wheel's button 2): taps
// from the green light on, each a shot once the gun has the energy, then a
// hold that charges the gun and a release that fires the charged shot. The
// bolts fly into the pack ahead: hits show in the log with the hit car's
// energy falling, and the frames show the bolts' glow.
// Meanwhile the script's test hook hands the player's car every power-up in
// turn; the missiles, the torpedo and nitro go on the power-up button (3),
// the others are used as they come. Each use shows in the log, the missiles
// hit and wreck the car ahead, and the frames glow with their flames, blasts
// and the wreck's explosion.
struct PowerUpUse {
  int frame;
  int kind;
  const char* name;
  bool button;
};
constexpr PowerUpUse kPowerUpUses[] = {
    {1034, 2, "guided missile", true}, {1049, 3, "seeker missile", true}, {1064, 4, "torpedo", true},
    {1076, 3, "seeker missile", true}, {1094, 8, "cluster bomb", false}, {1124, 5, "antimatter", false},
    {1139, 6, "shield", false},        {1154, 7, "stealth", false},       {1169, 11, "nitro", true},
    {1182, 9, "repair", false},
};

TEST(PlayerJourney, TheGunAndEveryPowerUpFireAndHitTheCarsAhead) {
  std::string script = kJourneyScript;
  for (int frame = 1000; frame < 1074; frame += 15)
    script += std::to_string(frame) + " button 0 2 down\n" + std::to_string(frame + 3) + " button 0 2 up\n";
  script += "1079 button 0 2 down\n1164 button 0 2 up\n";
  for (const PowerUpUse& use : kPowerUpUses) {
    script += std::to_string(use.frame) + " hook powerup " + std::to_string(use.kind) + "\n";
    if (use.button)
      script += std::to_string(use.frame + 2) + " button 0 3 down\n" + std::to_string(use.frame + 4) + " button 0 3 up\n";
  }
  constexpr int kShotEvery = 10, kShotFrames = 1194, kGlowing = 200;
  JourneyRun run(script, kShotFrames, kShotEvery);
  ASSERT_EQ(run.exitCode, 0) << run.log;

  const size_t green = run.Find("Race: green light\n");
  ASSERT_NE(green, std::string::npos) << run.log;
  const std::string hit = "Race: the player's gun bolt hits computer car ";
  const size_t first = run.Find(hit, green);
  ASSERT_NE(first, std::string::npos) << "no bolt hit a car\n" << run.log;
  // The same car hit again has less energy left.
  const std::string car = run.log.substr(first, run.log.find(',', first) - first);
  const size_t second = run.Find(car + ",", first + 1);
  ASSERT_NE(second, std::string::npos) << "the car was hit once only\n" << run.log;
  const auto energyAt = [&run](size_t line) {
    return std::strtol(run.log.c_str() + run.log.find("energy now ", line) + 11, nullptr, 10);
  };
  EXPECT_LT(energyAt(second), energyAt(first)) << run.log;

  // Every power-up handed over is used, in the script's order.
  size_t use = green;
  for (const PowerUpUse& powerUp : kPowerUpUses) {
    use = run.Find(std::string("Race: the player's car uses its ") + powerUp.name + "\n", use);
    ASSERT_NE(use, std::string::npos) << powerUp.name << " not used, or out of order\n" << run.log;
    ++use;
  }
  EXPECT_EQ(run.Find("cannot take power-up"), std::string::npos) << run.log;
  // The shield and the antimatter pulse their palettes on the palettised device.
  EXPECT_NE(run.Find("Race: the palette pulse of the shield and antimatter looks runs\n", green), std::string::npos)
      << run.log;
  // A missile hits, and a car the player's weapons hit is wrecked.
  EXPECT_NE(run.Find("Race: the player's guided missile hits computer car ", green), std::string::npos) << run.log;
  EXPECT_NE(run.Find("Race: the player's seeker missile hits computer car ", green), std::string::npos) << run.log;
  const std::string wreck = " is wrecked and explodes\n";
  const size_t wrecked = run.Find(wreck, green);
  ASSERT_NE(wrecked, std::string::npos) << "no car was wrecked\n" << run.log;
  const size_t line = run.log.rfind('\n', wrecked) + 1;
  const std::string victim = run.log.substr(line + 6, wrecked - line - 6);  // after "Race: "
  EXPECT_NE(run.log.rfind("hits " + victim + ",", wrecked), std::string::npos) << victim << "\n" << run.log;

  // Bolts glow in the race's frames; the countdown's frames have no glow.
  int glowingFrames = 0;
  for (int frame = 930; frame <= kShotFrames; frame += kShotEvery) {
    FramePng shot;
    ASSERT_TRUE(run.Frame(frame, &shot)) << frame;
    const int glow = ShotGlowPixels(shot);
    if (frame < 994) {
      EXPECT_LT(glow, kGlowing) << "frame " << frame;
    } else if (glow >= kGlowing) {
      ++glowingFrames;
    }
  }
  EXPECT_GE(glowingFrames, 3);
  // From the first missile to the last power-up the frames glow.
  int weaponFrames = 0;
  for (int frame = 1030; frame <= 1160; frame += kShotEvery) {
    FramePng shot;
    ASSERT_TRUE(run.Frame(frame, &shot)) << frame;
    weaponFrames += ShotGlowPixels(shot) >= kGlowing;
  }
  EXPECT_GE(weaponFrames, 10);
}

// The journey's race seen from behind the car: VIEW, pressed twice once the
// race runs, brings the chase camera on. The car spins its wheels away from
// the grid, and its tyre tracks run on the road behind it, in the frame
// below the car: dark stripes among the road's pixels, which the road
// beside them does not have.
TEST(PlayerJourney, TheCarsTyreTracksRunOnTheRoadBehindIt) {
  const std::string script = std::string(kJourneyScript) + "1000 key V press\n1010 key V press\n";
  constexpr int kTrackFrame = 1050, kMarkEvery = 50;
  JourneyRun run(script, kTrackFrame, kMarkEvery);
  ASSERT_EQ(run.exitCode, 0) << run.log;
  FramePng frame;
  ASSERT_TRUE(run.Frame(kTrackFrame, &frame));
  const auto brightness = [&frame](int x, int y) {
    const uint8_t* p = &frame.rgb[(size_t(y) * frame.width + x) * 3];
    return int(p[0]) + p[1] + p[2];
  };
  // The road left of the car's tracks, rows 395..475, and below the car.
  std::vector<int> road;
  for (int y = 395; y < 476; ++y)
    for (int x = 60; x < 181; ++x) road.push_back(brightness(x, y));
  std::nth_element(road.begin(), road.begin() + road.size() / 2, road.end());
  const int median = road[road.size() / 2];
  int dark = 0, darkBeside = 0;
  for (int y = 395; y < 476; ++y) {
    for (int x = 200; x < 461; ++x) dark += brightness(x, y) * 4 < median * 3;
    for (int x = 60; x < 181; ++x) darkBeside += brightness(x, y) * 4 < median * 3;
  }
  EXPECT_GT(dark, 1000) << "no tyre tracks behind the car (road brightness " << median << ")";
  EXPECT_LT(darkBeside, 100);
}

}  // namespace
