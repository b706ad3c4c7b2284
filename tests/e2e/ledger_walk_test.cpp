// The ledger walk: a paid game's pages, each with every cabinet key pressed
// on it (START, VIEW, Esc, the service button T, the wheel's four buttons
// and a coin) at its first frame, in its middle and at its last frame, and
// the credits kept as a ledger over the log: every credit spent gives a
// race that reaches its green light (or goes back to the machine), and no
// race of a paid game starts that no credit, continue or race of the
// credit gave. Every game comes back to the attract loop once over.
//
// Each run is the real game, headless and --fast, driven by an input
// script that waits for each page by the mark its log line leaves (the
// script's marks hook and hold lines), so that a key lands on its page
// however the pages before it went; a check tells that each press came
// while its page stood. A run presses one key (T and a coin go together)
// on the pages of its journey, at each moment where the key leaves the
// page as it stood: a key that leaves a page is pressed at the page's
// later moments in the next run. Where a key leads away from the journey's
// pages (back to an earlier page, to the pause page, to the end of the
// game) the journey follows it, the pages it passes again unpressed. The
// journeys:
// - "no code": a player without a code in the linked game, through its
//   lobby of a cabinet alone, the loading pages and the countdown, to the
//   green light;
// - "race": a player with a code who gives no name, through the same
//   pages of a single cabinet, then his race with a pause, out of time
//   after a first lap that is the track's record, the record's Name page,
//   the records, the results with their continue offer (a credit is left
//   for it), game over and the attract loop;
// - "continue": the race journey's race, short, whose continue offer the
//   journey takes; the pages of the race the continue gives are walked, to
//   its green light;
// - "restart" and "quit": the race journey's race, short, paused, and the
//   pause page's restart or quit; its question "Are you sure?" is walked
//   (Esc answers "no", and the journey asks again), then for a restart the
//   pages of the race again, to its green light; a quit ends the game.
// The moments of pages that end by themselves are measured on a run of the
// journey without the walk's keys.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "frontend/arcade/registry_store.h"
#include "platform/registry.h"
#include "tests/e2e/game_folder.h"
#include "tests/temp_folder.h"
#include "tests/x_server.h"

namespace {

namespace fs = std::filesystem;

// The cabinet's keys, as script lines at a frame: a key pressed, or a
// wheel button held, for one frame.
struct CabinetKey {
  const char* name;
  const char* key;  // "S", "V", "Esc", "T", "C"; null for a wheel button
  int button;
};
constexpr CabinetKey kKeys[] = {
    {"START", "S", 0},       {"VIEW", "V", 0},        {"Esc", "Esc", 0},       {"T", "T", 0},
    {"button 1", nullptr, 0}, {"button 2", nullptr, 1}, {"button 3", nullptr, 2}, {"button 4", nullptr, 3},
    {"a coin", "C", 0},
};
constexpr int kStartKey = 0;
constexpr int kViewKey = 1;
constexpr int kEscKey = 2;
constexpr int kServiceKey = 3;
constexpr int kButton1 = 4;
constexpr int kButton2 = 5;
constexpr int kButton3 = 6;
constexpr int kButton4 = 7;
constexpr int kCoinKey = 8;

// The keys of one run, pressed in the same frames: T and a coin, which
// lead nowhere from the game's pages, go together.
struct KeyGroup {
  const char* name;
  std::vector<int> keys;
};
const std::vector<KeyGroup> kGroups = {
    {"START", {kStartKey}},       {"VIEW", {kViewKey}},         {"Esc", {kEscKey}},
    {"T and a coin", {kServiceKey, kCoinKey}}, {"button 1", {kButton1}}, {"button 2", {kButton2}},
    {"button 3", {kButton3}},     {"button 4", {kButton4}},
    // The keys that lead nowhere from the pages of a continue's race, of a
    // restart's and from the pause page's question, which the walk presses
    // together there to keep its runs few.
    {"START, VIEW, T and a coin", {kStartKey, kViewKey, kServiceKey, kCoinKey}},
    {"buttons 1 and 2", {kButton1, kButton2}},
    {"the wheel's buttons", {kButton1, kButton2, kButton3, kButton4}},
};

enum Moment { kFirst, kMiddle, kLast };
constexpr const char* kMomentNames[] = {"first frame", "middle", "last frame"};
const std::vector<Moment> kAll = {kFirst, kMiddle, kLast};

// One input line of the journey, frames after its page's mark.
struct Input {
  int at;
  std::string line;
};

// Where a key leads from a page: kStays (it changes nothing there: the
// journey goes on as it would), kNext (it leaves the page for the next
// one, as the journey would), kPauses (the pause page opens, where the
// journey chooses "continue"), kEnds (the game ends: the attract loop
// comes back), kContinues (the results' continue offer is taken: the next
// race of the credit follows, and the run ends at its green light), kAgain
// (the page opens again), kPausesAgain (the pause page opens, and the page
// comes again as the race goes on), kNamesPlayer (the page goes on, and the
// player has a name: the record has no Name page), kAnswersNo (the box
// closes with "no": the pause page under it stands again, the page after
// the box's, where the journey chooses as it did, and the box comes again)
// or the index of the journey's page it opens.
constexpr int kStays = -1;
constexpr int kNext = -2;
constexpr int kPauses = -3;
constexpr int kEnds = -4;
constexpr int kContinues = -5;
constexpr int kAgain = -6;
constexpr int kPausesAgain = -7;
constexpr int kNamesPlayer = -8;
constexpr int kAnswersNo = -9;

// A key that does more than nothing on a page, at the given moments (none
// given: at every moment). A choice the key changes, the journey puts back
// with inputs of its own (restore, in frames from the press); a journey
// input the key does the work of is not given (drops, by its frame). A key
// pressed alone is the only press of the run on its page: what it does
// there depends on the page's other presses.
struct Effect {
  int key;
  int leadsTo;
  std::vector<Moment> moments = {};
  std::vector<Input> restore = {};
  std::vector<int> drops = {};
  bool alone = false;
};

// A page of a journey: the mark that opens it (without its count), the
// journey's own input on it, the frame of the input that leaves it (-1: it
// ends by itself), where the keys lead from it (a key not named stays),
// and whether the player's car races on it (the journey's test hook gives
// it a shield every second as a pod would: the computer cars' fire wrecks
// no car whose first lap the walk needs, unless the car holds a power-up
// that takes the pod's place). Pages with walked false are passed unpressed.
struct Page {
  const char* name;
  const char* mark;
  std::vector<Input> inputs;
  int leave;
  std::vector<Effect> effects;
  bool racing = false;
  bool walked = true;
  // A page that ends by itself after a time of its own: the last frame it
  // stands in every run (-1: the frame before the next mark on the run
  // without the walk's keys).
  int last = -1;
  // A page of the record the first lap sets: a short race has none.
  bool record = false;
  // A page of the end of a race whose car the fight wrecked: the journey
  // passes it only where a run's fight wrecked the car.
  bool wrecked = false;
  // A page the journey passes only where a key leads to it.
  bool aside = false;
};

const Effect* KeyEffect(const Page& page, int key, Moment moment) {
  for (const Effect& e : page.effects)
    if (e.key == key && (e.moments.empty() || std::find(e.moments.begin(), e.moments.end(), moment) != e.moments.end()))
      return &e;
  return nullptr;
}

// What a group's keys do together: what the first that does anything does.
const Effect* GroupEffect(const Page& page, const KeyGroup& group, Moment moment) {
  for (const int key : group.keys)
    if (const Effect* e = KeyEffect(page, key, moment)) return e;
  return nullptr;
}

const std::vector<Input> kPedal = {{36, "axis 0 y 0"}, {40, "axis 0 y 32768"}};
// The frames the journey races before it pauses the race.
constexpr int kJourneyRaced = 150;
const std::vector<Input> kNone = {};

// A press of a wheel button (0 to 3) by the journey, from a frame.
std::vector<Input> ButtonPress(int at, int button) {
  return {{at, "button 0 " + std::to_string(button) + " down"}, {at + 1, "button 0 " + std::to_string(button) + " up"}};
}

// The selection pages and the loading of the race: the pedal confirms each
// selection; Esc leads back to the page before (the track page's to the
// page of the player's identity, given as trackBack). The wheel's button 3
// moves the choice on (the gearbox page's to the manual gearbox), button 4
// back (the track page's choice starts at its first place, before which
// button 4 does not move it; the gearbox page's is the automatic gearbox
// already); the journey moves it back where it was two frames after the
// press: the pedal's confirmation comes a few frames after it went down.
std::vector<Page> SelectionPages(int first, int trackBack) {
  return {
      {"Track", "Page__Select_Track_Screen", kPedal, 36, {{kEscKey, trackBack}, {kButton3, kStays, {}, ButtonPress(2, 3)}}},
      {"Car", "Page__Car_Select_Screen", kPedal, 36,
       {{kEscKey, first}, {kButton3, kStays, {}, ButtonPress(2, 3)}, {kButton4, kStays, {}, ButtonPress(2, 2)}}},
      {"Gearbox", "Page__Trans_Select_Screen", kPedal, 36,
       {{kEscKey, first + 1}, {kButton3, kStays, {}, ButtonPress(2, 3)}}},
  };
}

// The loading of a race and its countdown, under the names given (the
// first race's, or a race the credit gives again).
std::vector<Page> LoadingPages(const char* loading = "Loading", const char* scene = "Loading (race scene)",
                               const char* countdown = "Countdown") {
  return {
      {loading, "Page__Loading_Screen", kNone, -1, {}},
      {scene, "Page__Loading_Empty_Screen", kNone, -1, {}},
      {countdown, "Race__the_countdown", kNone, -1, {{kEscKey, kPauses}}},
  };
}

// A player without a code in the linked game: START on the Code page
// without digits, the pedal on the selection pages, START in the lobby of
// a cabinet alone; then the loading pages and the countdown.
std::vector<Page> NoCodePages() {
  std::vector<Page> pages = {{"Code (no code)", "Page__Code_Screen", {{36, "key S press"}}, 36, {{kEscKey, kEnds}}}};
  for (const Page& p : SelectionPages(1, 0)) pages.push_back(p);
  pages.push_back({"Lobby", "Page__Network_Lobby_Screen", {{40, "key S press"}}, 40, {{kEscKey, 3}, {kViewKey, kAgain}}});
  for (const Page& p : LoadingPages()) pages.push_back(p);
  return pages;
}

// A choice of the pause page (or of the pause page standing again under
// its question's answer): the wheel's button 4 moves the focus the times
// given, to "continue", "restart" and "Quit race" in turn, a press of two
// frames every 4 frames from frame 10; button 3 chooses in frame 20 (after
// a third move, in frame 24).
Page PauseChoice(const char* name, const char* mark, int moves) {
  Page page = {name, mark, {}, std::max(20, 12 + 4 * moves), {}};
  const auto press = [&page](int at, int button) {
    page.inputs.push_back({at, "button 0 " + std::to_string(button) + " down"});
    page.inputs.push_back({at + 2, "button 0 " + std::to_string(button) + " up"});
  };
  for (int move = 0; move < moves; ++move) press(10 + 4 * move, 3);
  press(page.leave, 2);
  return page;
}

// The pause page where the journey goes on with the race: the wheel's
// button 4 moves to "continue", button 3 chooses it. The walk's button 4
// moves there instead of the journey's (in the last frame, in the frame
// before the choice: a move and a choice in one frame choose where the
// move went); in the middle it is the journey's own press. Its button 3 in
// the middle, with the journey's move, chooses "continue" there. Esc
// continues the race, as a keyboard without a wheel leaves the page; the
// journey's move it cuts short comes up (a button left down would move
// nothing on the next pause page).
Page PausePage() {
  Page page = PauseChoice("Pause", "Page__Pause_Screen", 1);
  page.effects = {{kButton4, kStays, {kFirst, kLast}, {}, {10, 12}, true},
                  {kButton3, kNext, {kMiddle}},
                  {kEscKey, kNext, {}, {{2, "button 0 3 up"}}}};
  return page;
}

// A player with a code (00000) who gives no name (the Name page asks for
// one and leaves "Unknown"), on a single cabinet, up to his race's green
// light; the pedal stays down from there, and Esc pauses the race.
std::vector<Page> RaceStartPages() {
  std::vector<Input> digits;
  for (int i = 0; i < 5; ++i) {
    digits.push_back({36 + 6 * i, "button 0 2 down"});
    digits.push_back({38 + 6 * i, "button 0 2 up"});
  }
  digits.push_back({70, "key S press"});
  std::vector<Page> pages = {
      // START (or VIEW, which the page takes as START) before the first
      // digit: the player goes on without a code. Button 4 takes back the
      // last digit: with four the page waits for its countdown, and the
      // player goes on without a code too.
      {"Code (with a code)", "Page__Code_Screen", digits, 70,
       {{kEscKey, kEnds}, {kStartKey, 2, {kMiddle}}, {kViewKey, 2, {kMiddle}}, {kButton4, 2, {kLast}}}},
      // Button 3 enters a letter: the player has a name.
      {"Name", "Page__Name_Screen", {{36, "key S press"}}, 36, {{kEscKey, 0}, {kButton3, kNamesPlayer}}},
  };
  for (const Page& p : SelectionPages(2, 1)) pages.push_back(p);
  for (const Page& p : LoadingPages()) pages.push_back(p);
  // Esc of the walk opens the journey's pause, earlier.
  Page racing = {"Racing", "Race__green_light", {{0, "axis 0 y 0"}, {kJourneyRaced, "key Esc press"}}, kJourneyRaced,
                 {{kEscKey, kNext}}};
  racing.racing = true;
  pages.push_back(racing);
  return pages;
}

// The race goes on from its pause until it is out of time: the pause page,
// the race and its finish display (the pedal comes up as the race ends).
// Esc ends the finish display at once. VIEW there switches the view to
// another car, and the display and the results stay the player's own.
std::vector<Page> RaceOnPages() {
  Page racingOn = {"Racing on", "Pause__the_race_goes_on", kNone, -1, {{kEscKey, kPausesAgain}}};
  racingOn.racing = true;
  return {PausePage(), racingOn,
          {"Finish display", "Race__the_player_s_car_is_out_of_time_after_", {{0, "axis 0 y 32768"}}, -1,
           {{kEscKey, kNext}}}};
}

// The race journey: the player's race with a pause, out of time after a
// first lap that is the track's record; on the record's Name page a
// letter, then START; START on the records; button 4 held runs the
// continue offer's countdown fast.
std::vector<Page> RacePages() {
  std::vector<Page> pages = RaceStartPages();
  for (const Page& p : RaceOnPages()) pages.push_back(p);
  // The gun (button 3) starts a fight in which the car may take a pod
  // whose power-up waits for the power-up button; a car that holds one
  // takes no pod, so the journey's shields stop coming, and the computer
  // cars' shots and the crashes of the fight wreck it: its finish display
  // shows from the wreck, and the results follow, with the record of the
  // first lap where the car drove it before the wreck. Where and when the
  // fight wrecks the car depends on the whole race, so a run learns it (see
  // Wreck); its display is passed unpressed.
  Page wreck = {"Finish display (wrecked)", "Race__the_player_s_car_is_wrecked_after_", {{0, "axis 0 y 32768"}}, -1,
                {}};
  wreck.walked = false;
  wreck.wrecked = true;
  pages.push_back(wreck);
  Page recordName = {"Name (the record's)",
                     "Page__Name_Screen",
                     {{36, "button 0 2 down"}, {38, "button 0 2 up"}, {44, "key S press"}},
                     44,
                     {}};
  recordName.record = true;
  pages.push_back(recordName);
  Page score = {"Score", "Page__Score", {{36, "key S press"}}, 36, {}};
  score.record = true;
  pages.push_back(score);
  // START takes the continue while the offer's countdown runs; in the
  // page's last frame it has run out and the page is fading out to game
  // over, and START there is too late.
  pages.push_back({"Results (the continue offer)", "Page__Ranking", {{0, "button 0 3 down"}}, -1,
                   {{kStartKey, kContinues, {kFirst, kMiddle}}}});
  // The game-over page spins its roulette for 5 seconds, then stands until
  // it has stopped on its draw: its last frame is taken as the spin's.
  Page over = {"Game over", "Page__GameOver", {{0, "button 0 3 up"}}, -1, {}};
  over.last = 5 * 60 - 2;
  pages.push_back(over);
  return pages;
}

// The race a continue gives, on the same track, up to its green light,
// where the run ends.
std::vector<Page> ContinuePages() {
  return LoadingPages("Loading (the continue)", "Loading (the continue's race scene)", "Countdown (the continue)");
}

// Pages the journey passes to reach the pages it walks.
std::vector<Page> Unwalked(std::vector<Page> pages) {
  for (Page& p : pages) p.walked = false;
  return pages;
}

// The continue journey: the race journey's race, short, whose continue
// offer the journey takes with START; then the race the continue gives.
std::vector<Page> ContinueJourneyPages() {
  std::vector<Page> pages = Unwalked(RaceStartPages());
  for (const Page& p : Unwalked(RaceOnPages())) pages.push_back(p);
  Page offer = {"Results (the continue offer)", "Page__Ranking", {{36, "key S press"}}, 36, {}};
  offer.walked = false;
  pages.push_back(offer);
  for (const Page& p : ContinuePages()) pages.push_back(p);
  return pages;
}

// The question a single cabinet's pause page asks before its restart and
// its quit, and the pause page standing again when it is answered "no"
// (the box's answer is its mark). The wheel's button 4 moves the focus to
// "yes", button 3 chooses it, as on the pause page; the walk's button 4
// moves there instead of the journey's, and its button 3 in the middle
// chooses "yes" with the journey's move. Esc answers "no". The pause page
// again is chosen on as the journey chose before (moves: how many times
// button 4 moves the focus there).
constexpr const char* kAreYouSureMark = "Message_box__tyrovast___warning__Are_you_sure_";
constexpr const char* kAnsweredNoMark = "Message_box__answered_No";
std::vector<Page> AreYouSurePages(const char* box, const char* again, int moves) {
  Page sure = PauseChoice(box, kAreYouSureMark, 1);
  sure.effects = {{kEscKey, kAnswersNo},
                  {kButton4, kStays, {kFirst, kLast}, {}, {10, 12}, true},
                  {kButton3, kNext, {kMiddle}}};
  Page no = PauseChoice(again, kAnsweredNoMark, moves);
  no.walked = false;
  no.aside = true;
  return {sure, no};
}

// The pause journeys: the race journey's race, short, paused, and the
// pause page's restart (then the race again, to its green light) or its
// quit (then the attract loop). Paused in the countdown, they leave a race
// that never reached its green light; there the question is passed
// unpressed (its keys are walked on the journeys paused in the race).
std::vector<Page> PauseLeavePages(bool restart, bool inCountdown = false) {
  std::vector<Page> pages = Unwalked(RaceStartPages());
  if (inCountdown) {
    pages.pop_back();
    pages.back().inputs = {{60, "key Esc press"}};
    pages.back().leave = 60;
  }
  Page pause = PauseChoice(restart ? "Pause (restart)" : "Pause (Quit race)", "Page__Pause_Screen", restart ? 2 : 3);
  pause.walked = false;
  pages.push_back(pause);
  for (const Page& p : restart ? AreYouSurePages("Are you sure? (restart)", "Pause again (restart)", 2)
                               : AreYouSurePages("Are you sure? (Quit race)", "Pause again (Quit race)", 3))
    pages.push_back(p);
  if (restart)
    for (const Page& p : LoadingPages("Loading (the restart)", "Loading (the restart's race scene)",
                                      "Countdown (the restart)"))
      pages.push_back(p);
  if (inCountdown)
    for (Page& p : pages) p.walked = false;
  return pages;
}

enum class Journey { kNoCode, kRace, kContinue, kPauseRestart, kPauseQuit, kCountdownRestart, kCountdownQuit };

std::vector<Page> JourneyPages(Journey journey) {
  switch (journey) {
    case Journey::kNoCode: return NoCodePages();
    case Journey::kRace: return RacePages();
    case Journey::kContinue: return ContinueJourneyPages();
    case Journey::kPauseRestart: return PauseLeavePages(true);
    case Journey::kPauseQuit: return PauseLeavePages(false);
    case Journey::kCountdownRestart: return PauseLeavePages(true, true);
    case Journey::kCountdownQuit: return PauseLeavePages(false, true);
  }
  return {};
}

// The mark a journey's run ends at: the green light of its last race, or
// the attract loop after its game.
std::string JourneyEnd(Journey journey) {
  switch (journey) {
    case Journey::kNoCode:
    case Journey::kCountdownRestart: return "Race__green_light.1";
    case Journey::kContinue:
    case Journey::kPauseRestart: return "Race__green_light.2";
    default: return "Page__License_Screen.2";
  }
}

// A mark the walk reads: the pages, the race's moments and the pause
// page's question and its "no".
bool JourneyMark(const std::string& name) {
  return name.rfind("Page__", 0) == 0 || name == "Race__the_countdown" || name == "Race__green_light" ||
         name == "Race__the_player_s_car_is_out_of_time_after_" || name == "Race__the_player_s_car_is_wrecked_after_" ||
         name == "Pause__the_race_goes_on" || name == kAreYouSureMark || name == kAnsweredNoMark;
}

// What a run wrote as marks: each mark by name and count, with its poll.
struct Marks {
  std::map<std::string, int64_t> poll;  // "Page__Code_Screen.1" -> poll
  // The journey's marks in the order they came.
  std::vector<std::pair<int64_t, std::string>> timeline;
  // Where the script went on after its holds and waits: script frame -> poll.
  std::vector<std::pair<int64_t, int64_t>> goesOn;
  // The script frames its holds began at.
  std::vector<int64_t> holds;

  static Marks Read(const fs::path& folder) {
    Marks m;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      const std::string file = entry.path().filename().string();
      const std::string text = ReadWholeFile(entry.path());
      const int64_t poll = std::strtoll(text.c_str(), nullptr, 10);
      m.poll[file] = poll;
      const std::string name = file.substr(0, file.rfind('.'));
      if (JourneyMark(name)) m.timeline.push_back({poll, file});
      const size_t frame = text.find("frame ");
      if (name == "The_input_script_goes_on_at_frame_")
        m.goesOn.push_back({std::strtoll(text.c_str() + frame + 6, nullptr, 10), poll});
      if (name == "The_input_script_holds_at_frame_") m.holds.push_back(std::strtoll(text.c_str() + frame + 6, nullptr, 10));
    }
    std::sort(m.timeline.begin(), m.timeline.end());
    std::sort(m.goesOn.begin(), m.goesOn.end());
    return m;
  }
  std::optional<int64_t> Poll(const std::string& mark) const {
    auto it = poll.find(mark);
    if (it == poll.end()) return std::nullopt;
    return it->second;
  }
  // The poll a script frame's lines came in; none when a hold before it
  // never ended.
  std::optional<int64_t> PollOf(int64_t frame) const {
    for (const int64_t hold : holds)
      if (hold <= frame &&
          std::none_of(goesOn.begin(), goesOn.end(), [hold](const auto& g) { return g.first == hold; }))
        return std::nullopt;
    int64_t from = 0, at = 1;
    for (const auto& [f, p] : goesOn)
      if (f <= frame) {
        from = f;
        at = p;
      }
    return at + (frame - from);
  }
  // The first journey mark after the poll (empty when none).
  std::string Next(int64_t after) const {
    for (const auto& [p, file] : timeline)
      if (p > after) return file;
    return "";
  }
};

// How long each page of the journey stood on the run without the walk's
// keys, by its index: the polls from its mark to the next journey mark.
using PageTimes = std::map<int, int64_t>;

// One press of the walk: its page (an index of the journey's pages) and
// moment, the mark that opened the page, the script frame it was written
// for.
struct Press {
  int page;
  Moment moment;
  std::string openMark;  // with its count
  int64_t frame;
};

// A run's script: the coins and START, then each page's hold, the
// journey's input and the walk's presses.
struct Script {
  std::string text;
  std::vector<Press> presses;
  // The journey's pages as they came, with their marks.
  std::vector<std::pair<int, std::string>> opens;
  // Every journey mark the run must give, in order: the pages' marks and
  // those of a race going on after a pause that is no page of the journey.
  std::vector<std::string> expected;
  std::string settleMark;  // the run is over once this mark is there
  // The script frame of each page's hold, by the page's mark.
  std::map<std::string, int64_t> holdAt;
  // Whether the journey follows a wreck of the player's car.
  bool wrecks = false;
};

// Where the fight wrecked the player's car on a run: the journey mark of
// the page that stood (with its count), the frames from the page's hold
// to the wreck, and whether the car had driven its first lap by then (its
// record pages then follow the wreck). The game repeats a script exactly,
// so a script that is the same up to there wrecks the car in the same
// frame.
struct Wreck {
  std::string openMark;
  int64_t frames;
  bool afterFirstLap = false;
};
constexpr const char* kWreckMark = "Race__the_player_s_car_is_wrecked_after_.1";
// The player's car beginning its second lap: its first lap is driven.
constexpr const char* kSecondLapMark = "Race__a_player_s_car_begins_lap_.2";

void Line(std::ostringstream& out, int64_t frame, const std::string& line) { out << frame << " " << line << "\n"; }

void KeyLines(std::ostringstream& out, int64_t frame, const CabinetKey& key) {
  if (key.key) {
    Line(out, frame, std::string("key ") + key.key + " press");
  } else {
    Line(out, frame, "button 0 " + std::to_string(key.button) + " down");
    Line(out, frame + 1, "button 0 " + std::to_string(key.button) + " up");
  }
}

// The frame of a moment on a page, after its mark: the page's first update
// (a poll after the one that opened it and logged its line; a race's
// moment is in the race's next frame), the journey's leaving input (or the
// page's last frame on the run without the walk: the frame before the one
// the next mark came in; a racing page's moved by the racing the pages
// before it had less than on that run) and half of that.
std::optional<int> MomentFrame(const Page& page, int index, Moment moment, const PageTimes* times, int racedLess) {
  const bool uiPage = std::string(page.mark).rfind("Page__", 0) == 0;
  if (moment == kFirst) return uiPage ? 1 : 0;
  int last = page.leave >= 0 ? page.leave : page.last;
  if (last < 0) {
    if (!times) return std::nullopt;
    auto it = times->find(index);
    if (it == times->end()) return std::nullopt;
    last = int(it->second) - 2 + (page.racing ? racedLess : 0);
  }
  return moment == kLast ? last : last / 2;
}

// The shields' time: the first lap is driven in it; the race runs out of
// time a few seconds later (kStartSeconds).
constexpr int kShieldPolls = 2640;
constexpr int kShieldEvery = 60;

// A task of the walk: a page (an index of the journey's pages) and a moment
// to press the key at.
using Task = std::pair<int, Moment>;

// The script of a run: the group's keys pressed at the tasks' moments of
// the pages, each page's in the order of its moments until one leaves the
// page. Where a key leads away from the journey's order the journey
// follows it, and the pages it passes again are not pressed. A key that
// ends the run (the game, or with a continue) is pressed only with endOn,
// and is the run's last. A short race (kShortStartSeconds) runs out of
// time before its first lap: it has no record pages, and its car no
// shields. With a wreck the journey follows it: on the page where it came
// the presses and inputs after it are not given, and the wreck's finish
// display, the results and game over follow.
Script BuildScript(const fs::path& marks, Journey journey, const KeyGroup* group, const std::set<Task>& tasks,
                   const PageTimes* times, bool endOn, bool shortRace = false, const Wreck* wreck = nullptr) {
  std::ostringstream out;
  Script script;
  const std::string m = marks.string() + "/";
  const bool race = journey != Journey::kNoCode;
  out << "device wheel \"Cabinet Wheel\" buttons 4\n";
  Line(out, 0, "hook marks 1");
  Line(out, 1, "key C press");
  Line(out, 2, "wait 60 " + m + "Credit__a_coin_is_counted__.1");
  int64_t cursor = 3;
  if (race) {
    // A second credit for the continue offer.
    Line(out, 3, "key C press");
    Line(out, 4, "wait 60 " + m + "Credit__a_coin_is_counted__.2");
    cursor = 5;
  }
  Line(out, cursor, "hold 600 " + m + "Page__License_Screen.1");
  Line(out, cursor + 30, "key S press");
  cursor += 31;
  const std::vector<Page> pages = JourneyPages(journey);
  const std::vector<Page> continuePages = ContinuePages();
  std::map<std::string, int> counts;
  // Indexes of the journey's pages; -1 the pause page a key opened, below
  // that the pages of a continue.
  std::vector<int> order;
  for (int i = 0; i < int(pages.size()); ++i)
    if (!pages[size_t(i)].aside && !pages[size_t(i)].wrecked && (!shortRace || !pages[size_t(i)].record))
      order.push_back(i);
  std::set<int> passed;
  int raced = 0;  // the polls the car raced on the pages before
  bool named = false;  // a key named the player: the record has no Name page
  for (size_t o = 0; o < order.size(); ++o) {
    const int index = order[o];
    const Page page = index >= 0 ? pages[size_t(index)] : index == -1 ? PausePage() : continuePages[size_t(-2 - index)];
    const std::string open = std::string(page.mark) + "." + std::to_string(++counts[page.mark]);
    script.opens.push_back({index, open});
    script.expected.push_back(open);
    // A pause a key opened goes on to a race whose going on is no page of
    // the journey's: its mark counts all the same.
    if (index == -1 && (o + 1 == order.size() || order[o + 1] < 0 ||
                        std::string(pages[size_t(order[o + 1])].mark) != "Pause__the_race_goes_on"))
      script.expected.push_back("Pause__the_race_goes_on." + std::to_string(++counts["Pause__the_race_goes_on"]));
    Line(out, cursor, "hold 600 " + m + open);
    script.holdAt[open] = cursor;
    const bool wreckHere = wreck && open == wreck->openMark;
    const int64_t wreckAt = wreckHere ? wreck->frames : INT64_MAX;
    const bool pressed = group && index >= 0 && page.walked && passed.insert(index).second;
    // The walk's presses on the page, and where the last leads; the
    // journey's inputs that put back what they changed, and those they do
    // the work of.
    std::vector<int> at;
    int leadsTo = kStays;
    std::vector<Input> restores;
    std::set<int> drops;
    for (const Moment moment : kAll) {
      if (!pressed || !tasks.count({index, moment})) continue;
      std::optional<int> frame = MomentFrame(page, index, moment, times, kJourneyRaced - raced);
      // A wheel button comes up a frame after it went down: on a page that
      // ends by itself, it goes down a frame before the last, so that it is
      // up by then and the next page's hold comes in time.
      const bool button = std::any_of(group->keys.begin(), group->keys.end(), [](int k) { return !kKeys[k].key; });
      if (frame && moment == kLast && page.leave < 0 && button) --*frame;
      if (!frame || *frame > wreckAt || (!at.empty() && *frame <= at.back() + 1)) continue;
      const Effect* effect = GroupEffect(page, *group, moment);
      int to = effect ? effect->leadsTo : kStays;
      if ((to == kEnds || to == kContinues) && !endOn) continue;
      if (effect && effect->alone && !at.empty()) continue;
      at.push_back(*frame);
      script.presses.push_back({index, moment, open, cursor + *frame});
      if (effect) {
        for (const Input& in : effect->restore) restores.push_back({*frame + in.at, in.line});
        drops.insert(effect->drops.begin(), effect->drops.end());
      }
      if (to == kNamesPlayer) {
        // The rest of the journey has no Name page of the record.
        named = true;
        for (size_t later = order.size(); later-- > o + 1;) {
          const int i = order[later];
          if (i >= 0 && pages[size_t(i)].record && std::string(pages[size_t(i)].mark) == "Page__Name_Screen")
            order.erase(order.begin() + long(later));
        }
        to = kStays;
      }
      if (to == kNext) to = index + 1;
      leadsTo = to;
      if (to != kStays || (effect && effect->alone)) break;
    }
    // A key that leaves the page: the journey's inputs after it, and the
    // one that would have left the page in its frame, are not given.
    const bool leaves = leadsTo != kStays;
    int64_t end = cursor;
    for (const Input& in : page.inputs) {
      if (leaves && (in.at > at.back() || (in.at == at.back() && in.at == page.leave))) continue;
      if (drops.count(in.at) || in.at > wreckAt) continue;
      Line(out, cursor + in.at, in.line);
      end = std::max(end, cursor + in.at);
    }
    for (const Input& in : restores) {
      if (in.at > wreckAt) continue;
      Line(out, cursor + in.at, in.line);
      end = std::max(end, cursor + in.at);
    }
    if (page.racing && !shortRace) {
      int until = page.leave >= 0 ? page.leave : kShieldPolls - raced;
      if (leaves) until = std::min(until, at.back());
      if (wreckHere) until = int(std::min<int64_t>(until, wreckAt + 1));
      for (int s = 5; s < until; s += kShieldEvery) {
        Line(out, cursor + s, "hook powerup 6");
        end = std::max(end, cursor + int64_t(s));
      }
      raced += std::max(until, 0);
    }
    for (const int frame : at) {
      for (const int key : group->keys) {
        KeyLines(out, cursor + frame, kKeys[key]);
        end = std::max(end, cursor + frame + (kKeys[key].key ? 0 : 1));
      }
    }
    cursor = end + 1;
    if (wreckHere) {
      // The wreck's finish display, then the pages after the race: the
      // record's only where the first lap was driven before the wreck.
      script.wrecks = true;
      order.resize(o + 1);
      bool after = false;
      for (int i = 0; i < int(pages.size()); ++i) {
        const Page& later = pages[size_t(i)];
        after = after || later.wrecked;
        const bool recordName = later.record && std::string(later.mark) == "Page__Name_Screen";
        if (after && (!later.record || (wreck->afterFirstLap && !(recordName && named)))) order.push_back(i);
      }
      continue;
    }
    if (leadsTo == kStays || leadsTo == index + 1) continue;
    if (leadsTo == kEnds) {
      script.settleMark = "Page__License_Screen.2";
      break;
    }
    std::vector<int> next;
    if (leadsTo == kPauses) {
      // The pause page that the key opened: the journey chooses "continue".
      next = {-1};
    } else if (leadsTo == kContinues) {
      for (int i = 0; i < int(continuePages.size()); ++i) next.push_back(-2 - i);
      script.settleMark = "Race__green_light." + std::to_string(counts["Race__green_light"] + 1);
      order.resize(o + 1);
    } else if (leadsTo == kAgain) {
      next = {index};
    } else if (leadsTo == kPausesAgain) {
      next = {-1, index};
    } else if (leadsTo == kAnswersNo) {
      // The pause page again (the page aside after the box's), and the box.
      next = {index + 1, index};
    } else if (leadsTo <= index) {
      // Back to that page: the journey goes on from there again.
      for (int i = leadsTo; i <= index; ++i) next.push_back(i);
    } else {
      // On past the pages between.
      while (o + 1 < order.size() && order[o + 1] != leadsTo) order.erase(order.begin() + long(o) + 1);
    }
    order.insert(order.begin() + long(o) + 1, next.begin(), next.end());
  }
  if (script.settleMark.empty()) script.settleMark = JourneyEnd(journey);
  script.text = out.str();
  return script;
}

// The ledger over a run's log: what each credit, continue and race of the
// credit gave, against the races that reached their green light. A race
// the player's car lost (out of time or wrecked) gives no next race of the
// credit: its results make the continue offer.
std::vector<std::string> LedgerFaults(const std::string& log) {
  std::vector<std::string> faults;
  int owed = 0;         // races given and not yet started
  bool inGame = false;  // a paid game is on
  bool continuePaid = false;
  bool demo = false;
  bool lost = false;  // a race lost, its continue offer not yet made
  bool racing = false;  // the race of the game has had its green light
  std::istringstream lines(log);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    const std::string where = "line " + std::to_string(number) + ": ";
    const auto at = [&](const char* prefix) { return line.rfind(prefix, 0) == 0; };
    if (at("Credit: one spent on a game") || at("Credit: free play: a game")) {
      if (inGame) faults.push_back(where + "a game paid while one is on");
      inGame = true;
      owed += 1;
    } else if (at("Credit: one spent on a continue") || at("Credit: free play: a continue")) {
      continuePaid = true;
    } else if (at("Credit: given back")) {
      owed -= 1;
    } else if (at("Race: the player's car is out of time") || at("Race: the player's car is wrecked")) {
      lost = inGame && !demo;
    } else if (at("Ranking: the continue offer")) {
      lost = false;
    } else if (at("Ranking: race ")) {
      // The first race of a credit after a game's first: a continue paid it.
      if (!continuePaid && at("Ranking: race 1 ")) faults.push_back(where + "a credit's race that no continue paid");
      if (lost) faults.push_back(where + "a lost race gave the credit's next race, not the continue offer");
      lost = false;
      owed += 1;
      continuePaid = false;
    } else if (at("GameOver: the roulette gives the bonus Destroyer race")) {
      owed += 1;
    } else if (at("Pause: the race starts again")) {
      // A race started again is one more; one restarted before its green
      // light takes the place of the race it was.
      if (racing) owed += 1;
    } else if (at("Pause: the race is left")) {
      // The player answered yes to leaving his race: the game gives up
      // what it still owed him, a race whose countdown he left too.
      owed = 0;
    } else if (at("Race: the countdown of the attract demo")) {
      demo = true;
    } else if (at("Race: the countdown")) {
      demo = false;
      racing = false;
    } else if (line == "Race: green light") {
      if (demo) continue;
      racing = true;
      if (owed < 1) faults.push_back(where + "a race started that no credit, continue or race of the credit gave");
      owed = std::max(0, owed - 1);
    } else if (line == "Page: License Screen" && inGame) {
      if (owed != 0)
        faults.push_back(where + "the game ended with " + std::to_string(owed) + " race(s) it was given not raced");
      if (continuePaid) faults.push_back(where + "a continue was paid and gave no race");
      if (lost) faults.push_back(where + "the game ended after a lost race with no continue offer");
      inGame = false;
      lost = false;
      owed = 0;
      continuePaid = false;
    }
  }
  if (continuePaid) faults.push_back("a continue was paid and gave no race");
  if (lost) faults.push_back("a lost race whose continue offer never came");
  if (owed > 0) faults.push_back(std::to_string(owed) + " race(s) given that never reached the green light");
  return faults;
}

// The lines of a run's log that tell its way: the pages, the credits and
// the races, for a failure's message.
std::string Trail(const std::string& log) {
  std::istringstream lines(log);
  std::string line, trail;
  while (std::getline(lines, line)) {
    for (const char* prefix : {"Page: ", "Credit: ", "Race: green light", "Race: the countdown",
                               "Race: the player's car is", "Race: player car", "Ranking: ", "Pause: ",
                               "GameOver: ", "StartRace: ", "Message box: "})
      if (line.rfind(prefix, 0) == 0) {
        trail += line + "\n";
        break;
      }
  }
  return trail;
}

// The time tables' start time: the race's pedal drives the first lap in
// it (in about 39 seconds), and no lap adds time, so the race ends out of
// time soon after.
constexpr int kStartSeconds = 46;
// A race whose record pages the run does not walk ends sooner.
constexpr int kShortStartSeconds = 8;

// The game's data for a run: the built game folder's files linked into a
// folder of the run's own, with short time tables, and a new home.
class WalkFolders {
 public:
  WalkFolders(bool linked, int startSeconds = kStartSeconds) {
    game = fs::path(scratch_.path()) / "game";
    home = fs::path(scratch_.path()) / "home";
    marks = home / "marks";
    LinkGameFolder(game);
    ShortTimeTables(game, startSeconds);
    fs::create_directories(home);
    std::ofstream(home / "HKEY_CURRENT_USER.reg") << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\QUARIM\\Tyrovast]\n"
                                                  << "\"RecordDemo\"=dword:00000000\n"
                                                  << "\"MultiPlayer\"=dword:0000000" << (linked ? 1 : 0) << "\n";
  }
  fs::path game, home, marks;

 private:
  TempFolder scratch_;
};

// Game over's roulette gave the bonus Destroyer race, and it has reached
// its green light: the run has nothing more to walk.
bool BonusRaceStarted(const fs::path& marks) {
  const std::string bonus = ReadWholeFile(marks / "GameOver__the_roulette_gives_the_bonus_Destroyer_race.1");
  if (bonus.empty()) return false;
  const int64_t at = std::strtoll(bonus.c_str(), nullptr, 10);
  for (int n = 1;; ++n) {
    const fs::path green = marks / ("Race__green_light." + std::to_string(n));
    if (!fs::exists(green)) return false;
    if (std::strtoll(ReadWholeFile(green).c_str(), nullptr, 10) > at) return true;
  }
}

// A run of the game on the script until its settling mark is there (or the
// bonus race has started; then it is stopped as a stop signal stops it) or
// its frames are up; given up (stopped the same way) once the mark giveUp
// is there, when one is given.
struct WalkRun {
  std::string log;
  Marks marks;
  bool settled = false;
  bool bonusRace = false;  // stopped at the bonus race's green light
  bool gaveUp = false;
  int exitCode = -1;

  WalkRun(const WalkFolders& folders, const Script& script, int frames, const std::string& giveUp = "") {
    const fs::path file = folders.home / "walk.txt";
    std::ofstream(file) << script.text;
    std::vector<std::string> environment = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                            "TYROVAST_NETWORK_HOST=127.0.0.1",
                                            "TYROVAST_NETWORK_PORT=" + std::to_string(20001 + getpid() % 6000 * 2)};
    AddInheritedEnvironment(&environment);
    const pid_t game = StartQuietly({TYROVAST_EXE, "--headless", "--fast", "--frames", std::to_string(frames), "--home",
                                     folders.home.string(), "--data", folders.game.string(), "--input", file.string()},
                                    environment);
    EXPECT_GT(game, 0);
    int status = 0;
    while (game > 0 && waitpid(game, &status, WNOHANG) == 0) {
      if (!settled && (fs::exists(folders.marks / script.settleMark) || BonusRaceStarted(folders.marks))) {
        settled = true;
        bonusRace = !fs::exists(folders.marks / script.settleMark);
        kill(game, SIGTERM);
      }
      if (!settled && !gaveUp && !giveUp.empty() && fs::exists(folders.marks / giveUp)) {
        gaveUp = true;
        kill(game, SIGTERM);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    log = ReadWholeFile(folders.home / "tyrovast.log");
    marks = Marks::Read(folders.marks);
  }
};

// Where each press landed: faults for those that did not come while their
// page stood (after its mark, up to the next journey mark).
std::vector<std::string> LandingFaults(const Script& script, const Marks& marks, const std::vector<Page>& pages) {
  std::vector<std::string> faults;
  for (const Press& press : script.presses) {
    const std::string what =
        std::string("at the ") + kMomentNames[press.moment] + " of " + pages[size_t(press.page)].name + " (" +
        press.openMark + ")";
    const auto open = marks.Poll(press.openMark);
    if (!open) {
      faults.push_back(what + ": the page never came");
      continue;
    }
    const std::optional<int64_t> poll = marks.PollOf(press.frame);
    if (!poll) {
      faults.push_back(what + ": never pressed, the script held before it to the end");
      continue;
    }
    const std::string next = marks.Next(*open);
    const int64_t close = next.empty() ? INT64_MAX : marks.poll.at(next);
    if (*poll <= *open || *poll > close)
      faults.push_back(what + ": pressed at poll " + std::to_string(*poll) + ", the page stood from " +
                       std::to_string(*open) + " to " + std::to_string(close) + " (" + next + ")");
  }
  return faults;
}

// Whether the journey's marks came as the script expected them, in order
// and no other between: a page left out (a record that was lost), or one
// the journey never opened (a pause left open under the results), is a
// fault though the ledger is right. The marks before the journey's first
// page (the attract loop) and from the run's settling mark on are not the
// journey's; nor those of the bonus race game over's roulette may give
// once the journey's pages are all there.
std::vector<std::string> OrderFaults(const Script& script, const Marks& marks, bool bonusRace) {
  if (script.expected.empty()) return {};
  const auto first = marks.Poll(script.expected.front());
  if (!first) return {"the journey's first page never came (" + script.expected.front() + ")"};
  const int64_t settle = marks.Poll(script.settleMark).value_or(INT64_MAX);
  std::vector<std::string> came;
  for (const auto& [poll, file] : marks.timeline)
    if (poll >= *first && poll < settle && file != script.settleMark) came.push_back(file);
  if (bonusRace && came.size() > script.expected.size()) came.resize(script.expected.size());
  if (came == script.expected) return {};
  size_t same = 0;
  while (same < came.size() && same < script.expected.size() && came[same] == script.expected[same]) ++same;
  std::string cameThen = same < came.size() ? came[same] : "nothing more";
  std::string dueThen = same < script.expected.size() ? script.expected[same] : "nothing more";
  return {"after " + std::to_string(same) + " of the journey's marks as expected, " + cameThen + " came where " +
          dueThen + " was due"};
}

// Where the fight wrecked the player's car on a run of the script: the
// journey mark before the wreck's and the frames from that page's hold.
std::optional<Wreck> FindWreck(const Script& script, const Marks& marks) {
  const std::optional<int64_t> at = marks.Poll(kWreckMark);
  if (!at) return std::nullopt;
  std::string page;
  for (const auto& [poll, file] : marks.timeline)
    if (poll <= *at && file != kWreckMark) page = file;
  const auto hold = script.holdAt.find(page);
  if (hold == script.holdAt.end()) return std::nullopt;
  const std::optional<int64_t> from = marks.PollOf(hold->second);
  if (!from) return std::nullopt;
  const std::optional<int64_t> secondLap = marks.Poll(kSecondLapMark);
  return Wreck{page, *at - *from, secondLap && *secondLap <= *at};
}

// The journey's pages' times on the run without the walk's keys.
PageTimes MeasureTimes(const Script& script, const Marks& marks) {
  PageTimes times;
  for (const auto& [index, open] : script.opens) {
    const auto at = marks.Poll(open);
    if (index < 0 || times.count(index) || !at) continue;
    const std::string next = marks.Next(*at);
    if (next.empty()) continue;
    times[index] = marks.poll.at(next) - *at;
  }
  return times;
}

// A batch of runs, one ctest entry: a journey and the key groups walked on
// it.
struct Batch {
  const char* name;
  Journey journey;
  std::vector<int> groups;  // indexes of kGroups
};

void PrintTo(const Batch& batch, std::ostream* out) { *out << batch.name; }

class LedgerWalk : public ::testing::TestWithParam<Batch> {};

TEST_P(LedgerWalk, EveryCreditGivesItsRaceAndNoRaceStartsUnpaid) {
  const Batch& batch = GetParam();
  const bool race = batch.journey != Journey::kNoCode;
  // The journeys that leave the race before its first lap race it short.
  const bool alwaysShort = race && batch.journey != Journey::kRace;
  const bool linked = !race;
  const int frames = race ? 14000 : 5000;
  const std::vector<Page> pages = JourneyPages(batch.journey);
  const char* dump = std::getenv("LEDGER_WALK_DUMP");
  int runs = 0;
  // A run of a script, checked. Given wreck, a script that does not follow
  // a wreck is given up where the fight wrecks the player's car, and wreck
  // tells where that was (the run is not checked: the journey that follows
  // the wreck is run anew).
  const auto check = [&](const WalkFolders& folders, const Script& script, const std::string& what,
                         std::optional<Wreck>* wreck = nullptr) {
    SCOPED_TRACE(what);
    WalkRun run(folders, script, frames, wreck && !script.wrecks ? kWreckMark : "");
    ++runs;
    if (dump) {
      const fs::path to = fs::path(dump) / (std::string(batch.name) + "_" + std::to_string(runs));
      fs::create_directories(to);
      std::ofstream(to / "walk.txt") << what << "\n" << script.text;
      std::ofstream(to / "tyrovast.log") << run.log;
    }
    if (run.gaveUp) {
      *wreck = FindWreck(script, run.marks);
      EXPECT_TRUE(wreck->has_value()) << "the player's car was wrecked on no page of the journey\n" << Trail(run.log);
      return run.marks;
    }
    EXPECT_TRUE(run.settled) << "the run never reached " << script.settleMark << "\n" << Trail(run.log);
    EXPECT_EQ(run.exitCode, 0) << Trail(run.log);
    EXPECT_EQ(LedgerFaults(run.log), std::vector<std::string>{}) << Trail(run.log);
    EXPECT_EQ(LandingFaults(script, run.marks, pages), std::vector<std::string>{}) << Trail(run.log);
    EXPECT_EQ(OrderFaults(script, run.marks, run.bonusRace), std::vector<std::string>{}) << Trail(run.log);
    EXPECT_EQ(run.log.find("has no glyph"), std::string::npos);
    return run.marks;
  };
  // The journey alone: its pages' times.
  PageTimes times;
  {
    WalkFolders folders(linked, alwaysShort ? kShortStartSeconds : kStartSeconds);
    const Script alone = BuildScript(folders.marks, batch.journey, nullptr, {}, nullptr, false, alwaysShort);
    times = MeasureTimes(alone, check(folders, alone, "the journey alone"));
  }
  int afterRecord = int(pages.size());
  for (int i = 0; i < int(pages.size()); ++i)
    if (pages[size_t(i)].record) afterRecord = i;
  for (const int g : batch.groups) {
    const KeyGroup& group = kGroups[size_t(g)];
    std::set<Task> tasks;
    for (int i = 0; i < int(pages.size()); ++i)
      if (pages[size_t(i)].walked)
        for (const Moment moment : kAll) tasks.insert({i, moment});
    // Runs until every task is pressed: the keys that end the game last, one
    // such a run.
    while (!tasks.empty()) {
      bool endOn = false;
      // Only pages after the record's left: a short race.
      const bool shortRace = alwaysShort || (race && tasks.begin()->first > afterRecord);
      WalkFolders folders(linked, shortRace ? kShortStartSeconds : kStartSeconds);
      Script script = BuildScript(folders.marks, batch.journey, &group, tasks, &times, false, shortRace);
      if (script.presses.empty()) {
        endOn = true;
        script = BuildScript(folders.marks, batch.journey, &group, tasks, &times, true, shortRace);
      }
      if (script.presses.empty()) {
        ADD_FAILURE() << group.name << ": " << tasks.size() << " moment(s) that no run can press";
        break;
      }
      const auto describe = [&](const Script& s) {
        std::string what = group.name + std::string(endOn ? ", to the end of the run," : "") +
                           (shortRace && !alwaysShort ? " in a short race," : "") + (s.wrecks ? " the car wrecked," : "") + " at:";
        for (const Press& p : s.presses)
          what += std::string(" the ") + kMomentNames[p.moment] + " of " + pages[size_t(p.page)].name + ";";
        return what;
      };
      std::optional<Wreck> wreck;
      check(folders, script, describe(script), &wreck);
      if (wreck) {
        // The fight wrecked the car: the same presses up to the wreck, on a
        // journey that follows it; the moments after it are left to later
        // runs.
        WalkFolders again(linked, shortRace ? kShortStartSeconds : kStartSeconds);
        script = BuildScript(again.marks, batch.journey, &group, tasks, &times, endOn, shortRace, &*wreck);
        if (script.presses.empty()) {
          ADD_FAILURE() << group.name << ": the fight wrecks the car before the " << tasks.size()
                        << " moment(s) left";
          break;
        }
        check(again, script, describe(script));
      }
      for (const Press& p : script.presses) tasks.erase({p.page, p.moment});
    }
  }
  std::printf("%s: %d runs\n", batch.name, runs);
}

// The wheel's button 3 fires the gun in the race (from the middle of the
// first racing page: at the green light the gun has no energy yet); the
// fight it starts may wreck the player's car, which the race journey
// follows (see Wreck).
INSTANTIATE_TEST_SUITE_P(Pages, LedgerWalk,
                         ::testing::Values(Batch{"NoCodeStartViewEscServiceCoin", Journey::kNoCode, {0, 1, 2, 3}},
                                           Batch{"NoCodeButtons", Journey::kNoCode, {4, 5, 6, 7}},
                                           Batch{"RaceStart", Journey::kRace, {0}},
                                           Batch{"RaceServiceCoin", Journey::kRace, {3}},
                                           Batch{"RaceButtons12", Journey::kRace, {4, 5}},
                                           Batch{"RaceView", Journey::kRace, {1}},
                                           Batch{"RaceEsc", Journey::kRace, {2}},
                                           Batch{"RaceButton3", Journey::kRace, {6}},
                                           Batch{"RaceButton4", Journey::kRace, {7}},
                                           Batch{"RaceContinue", Journey::kContinue, {8, 2, 10}},
                                           Batch{"PauseRestart", Journey::kPauseRestart, {8, 2, 9}},
                                           Batch{"PauseRestartButtons34", Journey::kPauseRestart, {6, 7}},
                                           Batch{"PauseQuit", Journey::kPauseQuit, {8, 2, 9, 6, 7}},
                                           Batch{"CountdownPauseRestart", Journey::kCountdownRestart, {}},
                                           Batch{"CountdownPauseQuit", Journey::kCountdownQuit, {}}),
                         [](const ::testing::TestParamInfo<Batch>& info) { return std::string(info.param.name); });


// The ledger beyond the game's pages: the operator's technical menu and
// the backup met by a lost registry. The ledger's lines are the "Credit:"
// lines, each with the counters it left; at a run's end the last of them,
// the registry and its backup say the same.
struct LedgerEnd {
  std::vector<std::string> lines;  // what each "Credit:" line did
  int32_t credits = -1, coins = -1;  // as the last line left them
};

LedgerEnd ReadLedger(const std::string& log) {
  LedgerEnd end;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Credit: ", 0) != 0) continue;
    const size_t open = line.rfind(" (");
    int credits = 0, coins = 0;
    if (open == std::string::npos ||
        std::sscanf(line.c_str() + open, " (%d credits, %d coins towards the next)", &credits, &coins) != 2)
      continue;
    end.lines.push_back(line.substr(8, open - 8));
    end.credits = credits;
    end.coins = coins;
  }
  return end;
}

// A DWORD of the arcade key as the hive on disk holds it (-1: none).
int64_t HiveDword(const fs::path& home, const char* name) {
  platform::RegistryStore disk;
  platform::RegistryValue value;
  if (!disk.Open(home.string()) ||
      !disk.GetValue(platform::kRegistryCurrentUser, kArcadeRegistryKey, name, &value) || value.data.size() != 4)
    return -1;
  return int64_t(uint32_t(value.data[0]) | uint32_t(value.data[1]) << 8 | uint32_t(value.data[2]) << 16 |
                 uint32_t(value.data[3]) << 24);
}

// The backup's DWORD line of a value (-1: none).
int64_t BackupDword(const fs::path& home, const char* name) {
  const std::string text = ReadWholeFile(home / "Blazecore.reg");
  const std::string key = std::string("\"") + name + "\"=dword:";
  const size_t at = text.find(key);
  return at == std::string::npos ? -1 : std::strtoll(text.c_str() + at + key.size(), nullptr, 16);
}

// The counters agree at the end of a run: the ledger's last line, the
// registry and its backup.
void ExpectLedgerAgrees(const fs::path& home, const LedgerEnd& ledger, bool backupWritten) {
  EXPECT_EQ(HiveDword(home, "Credits"), ledger.credits);
  EXPECT_EQ(HiveDword(home, "Coins"), ledger.coins);
  if (backupWritten) {
    EXPECT_EQ(BackupDword(home, "Credits"), ledger.credits);
    EXPECT_EQ(BackupDword(home, "Coins"), ledger.coins);
  }
}

// The operator's actions that change credits or coins, in one run: two
// coins of the three a credit costs, then in the technical menu the price
// lowered to two coins and "Clear credits"; leaving the menu sets the
// price, and the two coins counted make a credit. Then a game is paid and
// left on its Code page, which gives the credit back.
TEST(LedgerWalkOutside, TheOperatorsActionsKeepTheLedgerWithTheRegistry) {
  WalkFolders folders(false, kShortStartSeconds);
  std::ofstream(folders.home / "HKEY_CURRENT_USER.reg")
      << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\QUARIM\\Tyrovast]\n\"RecordDemo\"=dword:00000000\n"
      << "\"Credits\"=dword:00000002\n\"CoinsByCredit\"=dword:00000003\n";
  const std::string m = folders.marks.string() + "/";
  Script script;
  script.text = "device wheel \"Cabinet Wheel\" buttons 4\n0 hook marks 1\n"
                "1 key C press\n2 wait 60 " + m + "Credit__a_coin_is_counted__.1\n"
                "3 key C press\n4 wait 60 " + m + "Credit__a_coin_is_counted__.2\n"
                "5 hold 600 " + m + "Page__License_Screen.1\n"
                "35 key T press\n36 hold 600 " + m + "Page__Options_Screen.1\n"
                // From "Exit technical menu" START moves up twice, to
                // "1 Credit for"; the wheel's button 3 turns it down.
                "96 key S press\n99 key S press\n"
                "102 button 0 3 down\n103 button 0 3 up\n"
                // VIEW down to "Clear credits", button 2 fires it.
                "111 key V press\n114 button 0 2 down\n115 button 0 2 up\n"
                "116 wait 60 " + m + "Credit__the_operator_clears_the_credits__.1\n"
                // VIEW down to "Exit technical menu", button 2 leaves.
                "130 key V press\n133 button 0 2 down\n134 button 0 2 up\n"
                "135 hold 600 " + m + "Page__License_Screen.2\n"
                "165 key S press\n166 hold 600 " + m + "Page__Code_Screen.1\n"
                "200 key Esc press\n";
  script.settleMark = "Page__License_Screen.3";
  const WalkRun run(folders, script, 5000);
  ASSERT_TRUE(run.settled) << Trail(run.log);
  const LedgerEnd ledger = ReadLedger(run.log);
  EXPECT_EQ(ledger.lines, (std::vector<std::string>{
                              "a coin is counted",
                              "a coin is counted",
                              "the operator clears the credits",
                              "the price is now 2 coin(s) a credit: the coins counted make 1 credit(s)",
                              "one spent on a game",
                              "given back, the game was left before its race",
                          }))
      << Trail(run.log);
  EXPECT_EQ(ledger.credits, 1);
  EXPECT_EQ(ledger.coins, 0);
  EXPECT_EQ(HiveDword(folders.home, "CoinsByCredit"), 2);
  ExpectLedgerAgrees(folders.home, ledger, true);
}

// Counters the registry holds out of their ranges (a hand-edited hive, an
// old backup) are taken into the ledger at the start: its line says what
// the registry held and what the cabinet keeps, and the registry holds
// that. A coin into the full cabinet then says the credit it makes is not
// kept. (Counters in range give no line: the operator's walk above starts
// on two stored credits.)
TEST(LedgerWalkOutside, CountersTheRegistryHoldsOutOfRangeAreTakenIntoTheLedgerAtTheStart) {
  struct Case {
    const char* stored;  // the arcade key's values
    const char* coinMark;  // the coin's line's mark
    std::vector<std::string> lines;
    int credits, coins;
  } cases[] = {
      {"\"Credits\"=dword:00002ee0\n", "Credit__a_coin_is_counted__the_cabinet_holds_.1",
       {"the registry holds 12000 credits and 0 coins towards the next, at 1 coin(s) a credit: the cabinet keeps "
        "9999 credits and 0 coins; the cabinet holds 9999 credits at most, 2001 more are not kept",
        "a coin is counted; the cabinet holds 9999 credits at most, 1 more are not kept"},
       9999, 0},
      {"\"Credits\"=dword:00000003\n\"Coins\"=dword:00000005\n\"CoinsByCredit\"=dword:00000002\n",
       "Credit__a_coin_is_counted__.1",
       {"the registry holds 3 credits and 5 coins towards the next, at 2 coin(s) a credit: the cabinet keeps 5 "
        "credits and 1 coins",
        "a coin is counted"},
       6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    WalkFolders folders(false, kShortStartSeconds);
    std::ofstream(folders.home / "HKEY_CURRENT_USER.reg")
        << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\QUARIM\\Tyrovast]\n\"RecordDemo\"=dword:00000000\n"
        << c.stored;
    const std::string m = folders.marks.string() + "/";
    Script script;
    script.text = "0 hook marks 1\n1 key C press\n2 wait 60 " + m + c.coinMark + "\n";
    script.settleMark = c.coinMark;
    const WalkRun run(folders, script, 600);
    ASSERT_TRUE(run.settled) << Trail(run.log);
    const LedgerEnd ledger = ReadLedger(run.log);
    EXPECT_EQ(ledger.lines, c.lines) << Trail(run.log);
    EXPECT_EQ(ledger.credits, c.credits);
    EXPECT_EQ(ledger.coins, c.coins);
    ExpectLedgerAgrees(folders.home, ledger, true);
  }
}

// The backup copied back by another program in each line ending it may
// come in, with the registry lost: the game reads CR LF and LF alone and
// keeps their credits (7, and the coin the run counts); a backup in CR
// alone or UTF-16 it cannot read is left as it is, not written over by
// the coin's export or at the end.
TEST(LedgerWalkOutside, ABackupInEachLineEndingWithTheRegistryLostKeepsTheLedger) {
  const std::vector<std::string> lines = {"Windows Registry Editor Version 5.00", "",
                                          "[HKEY_CURRENT_USER\\Software\\QUARIM\\Tyrovast]",
                                          "\"RecordDemo\"=dword:00000000",
                                          "\"Credits\"=dword:00000007",
                                          "\"Coins\"=dword:00000000",
                                          "\"CoinsByCredit\"=dword:00000001",
                                          "\"BL_5_0\"=hex:00,00,26,42",
                                          "\"WriteSequence\"=dword:00000009",
                                          ""};
  const auto ending = [&](const std::string& end) {
    std::string text;
    for (const std::string& line : lines) text += line + end;
    return text;
  };
  std::string utf16 = "\xff\xfe";
  for (char c : ending("\r\n")) utf16 += std::string{c, '\0'};
  const struct {
    const char* name;
    std::string text;
    bool read;
  } copies[] = {{"CR LF", ending("\r\n"), true},
                {"LF", ending("\n"), true},
                {"CR", ending("\r"), false},
                {"UTF-16", utf16, false}};
  for (const auto& copy : copies) {
    SCOPED_TRACE(copy.name);
    WalkFolders folders(false, kShortStartSeconds);
    fs::remove(folders.home / "HKEY_CURRENT_USER.reg");
    std::ofstream(folders.home / "Blazecore.reg", std::ios::binary) << copy.text;
    Script script;
    script.text = "0 hook marks 1\n1 key C press\n2 wait 60 " + folders.marks.string() +
                  "/Credit__a_coin_is_counted__.1\n";
    script.settleMark = "Credit__a_coin_is_counted__.1";
    const WalkRun run(folders, script, 600);
    ASSERT_TRUE(run.settled) << Trail(run.log);
    const LedgerEnd ledger = ReadLedger(run.log);
    EXPECT_EQ(ledger.lines, std::vector<std::string>{"a coin is counted"}) << Trail(run.log);
    EXPECT_EQ(ledger.credits, copy.read ? 8 : 1) << Trail(run.log);
    ExpectLedgerAgrees(folders.home, ledger, copy.read);
    if (copy.read) {
      EXPECT_EQ(BackupDword(folders.home, "Credits"), 8);
      EXPECT_NE(ReadWholeFile(folders.home / "Blazecore.reg").find("\"BL_5_0\"=hex:00,00,26,42\r\n"),
                std::string::npos);
    } else {
      EXPECT_EQ(ReadWholeFile(folders.home / "Blazecore.reg"), copy.text) << "written over";
    }
  }
}

}  // namespace

// X's names are macros (ButtonPress, KeyPress): after the walk's own.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "tests/e2e/x_display.h"

namespace {

// The ledger from outside the game's window: on an X server of the test's
// own, the coin key is pressed as a keyboard would (the server's test
// extension) while another program's window has the focus, and while the
// game is stopped (SIGSTOP, as a frozen unit or a debugger holds it). Every
// press is a coin, a "Credit:" line of the log, and the ledger's last line
// and the registry agree. Needs Xvfb.
TEST(LedgerWalkOutside, CoinsCountWithTheFocusElsewhereAndWhileTheGameIsStopped) {
  if (!XServer::Available()) GTEST_SKIP() << "needs Xvfb";
  XServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  const std::string display = server.Display();

  WalkFolders folders(false);
  const fs::path go = folders.home / "go";
  std::ofstream(folders.home / "script.txt") << "5 hold 600 " << go.string() << "\n";
  std::vector<std::string> environment = {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                          "TYROVAST_CD_DRIVE=none", "TYROVAST_MIXER_CARD=none",
                                          // The system's X libraries keep buffers to the end.
                                          "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"};
  AddInheritedEnvironment(&environment);
  RunningGame game({TYROVAST_EXE, "--fast", "--frames", "20", "--home", folders.home.string(), "--data",
                    folders.game.string(), "--input", (folders.home / "script.txt").string()},
                   environment, folders.home / "tyrovast.log");
  ASSERT_TRUE(game.WaitForLog("The input script holds at frame 5 ")) << game.Log();
  ASSERT_NE(game.Log().find("Coins: the coin key is counted from the X display's raw key events\n"),
            std::string::npos)
      << game.Log();

  // Another program's window, with the focus.
  Display* x = XOpenDisplay(display.c_str());
  ASSERT_NE(x, nullptr);
  const Window other = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 100, 100, 0, 0, 0);
  XMapWindow(x, other);
  XSync(x, False);
  XSetInputFocus(x, other, RevertToParent, CurrentTime);
  XSync(x, False);
  const auto coins = [&](int n) {
    const KeyCode c = XKeysymToKeycode(x, XK_c);
    for (int i = 0; i < n; ++i) {
      XTestFakeKeyEvent(x, c, True, CurrentTime);
      XTestFakeKeyEvent(x, c, False, CurrentTime);
    }
    XSync(x, False);
  };
  const auto counted = [&] {
    const std::string log = game.Log();
    int n = 0;
    for (size_t at = 0; (at = log.find("Credit: a coin is counted", at)) != std::string::npos; ++at) ++n;
    return n;
  };
  coins(2);
  ASSERT_TRUE(game.WaitForLog("Credit: a coin is counted (2 credits")) << game.Log();
  // Three coins while the game is stopped.
  game.Signal(SIGSTOP);
  coins(3);
  usleep(300000);
  game.Signal(SIGCONT);
  ASSERT_TRUE(game.WaitForLog("Credit: a coin is counted (5 credits")) << game.Log();
  // The focus back on the game's window: a game without it waits.
  const Window window = FindGameWindow(x, DefaultRootWindow(x));
  ASSERT_NE(window, 0u);
  XSetInputFocus(x, window, RevertToParent, CurrentTime);
  XSync(x, False);
  XCloseDisplay(x);
  std::ofstream(go) << "";
  ASSERT_TRUE(game.WaitForLog("tyrovast: exit ")) << game.Log();
  const int status = game.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << game.Log();
  EXPECT_EQ(counted(), 5) << game.Log();
  const std::string registry = ReadWholeFile(folders.home / "HKEY_CURRENT_USER.reg");
  EXPECT_NE(registry.find("\"Credits\"=dword:00000005"), std::string::npos) << registry;
  EXPECT_NE(registry.find("\"Coins\"=dword:00000000"), std::string::npos) << registry;
}

}  // namespace
