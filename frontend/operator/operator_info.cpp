// The technical menu's statistics page, monitor test page and network page.
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "frontend/arcade/names.h"
#include "frontend/arcade/registry_store.h"
#include "frontend/operator/operator_pages.h"
#include "frontend/operator/operator_widgets.h"
#include "frontend/ui/ui_image_widgets.h"
#include "frontend/ui/ui_process.h"
#include "frontend/ui/ui_resources.h"
#include "gamedata/game_config.h"
#include "gamedata/race_selection.h"
#include "kernel/texts.h"
#include "platform/debug_output.h"
#include "platform/thread.h"
#include "platform/netres.h"

// Holds three pages of the technical menu: play counts read from the registry with a reset, a
// plain test picture, and the network settings with a list of network resources. The list is made
// by a thread that OptionsNetworkInit starts. Thread and page share one NetListing: the thread
// fills its lines and then sets done, while OptionsNetworkUpdate polls done and turns the lines
// into widgets once. OptionsNetworkExit gives up the page's share without waiting for the thread.
UiPage gOptionsStatScreenPage = {OptionsStatInit, OptionsPageExit, OptionsStatUpdate, nullptr,
                                 nullptr, "Options - Stat Screen"};
UiPage gOptionsTestScreenPage = {OptionsTestInit, OptionsPageExit, OptionsTestUpdate, nullptr,
                                 nullptr, "Options - Test Screen"};
UiPage gOptionsNetworkScreenPage = {OptionsNetworkInit, OptionsNetworkExit, OptionsNetworkUpdate,
                                    nullptr, nullptr, "Options - Network Screen"};

// The index is the track number used in the registry names. Red Planet runs in another order than
// the rest: medium, long and destroyer at 3, 7 and 11, where Metro City has destroyer, medium and
// long at 0, 4 and 8. The order must stay in step with kStatTracks.
const char* const gTrackTitles[kTrackTitleCount] = {
    "METRO CITY - DESTROYER", "THE POLE - DESTROYER",  "GRAND KEYS - DESTROYER",
    "RED PLANET - MEDIUM",    "METRO CITY - MEDIUM",   "THE POLE - MEDIUM",
    "GRAND KEYS - MEDIUM",    "RED PLANET - LONG",     "METRO CITY - LONG",
    "THE POLE - LONG",        "GRAND KEYS - LONG",     "RED PLANET - DESTROYER",
};

namespace {

constexpr int kTextOk = 3;
constexpr int kTextExit = 539;
constexpr int kTextPaidPlays = 548;
constexpr int kTextFreePlays = 549;
constexpr int kTextStatistics = 593;
constexpr int kTextResetStats = 594;
constexpr int kTextNetwork = 253;
constexpr int kTextProtocol = 600;
// Not a text number like the constants above, but the size of a row's buffer. The longest "%d -
// %d" takes 11 + 3 + 11 characters and the terminator, 26 in all.
constexpr int kTextSize = 32;

// ---------------------------------------------------------------------------
// Statistics

// The rows show the medium and long track of each world.
constexpr int32_t kStatTracks[] = {4, 8, 5, 9, 6, 10, 3, 7};
// Derived from the table, so a track added there gets its row, and the reset row below moves down
// with it.
constexpr int kStatRows = int(sizeof kStatTracks / sizeof kStatTracks[0]);

// A value row: one label, the value text it shows.
struct StatRow {
  char text[kTextSize] = {};
  // Points into the row itself, so copying a StatRow leaves the copy pointing at the source's
  // buffer.
  const char* items[1] = {text};
  Selector* selector = nullptr;
};

struct StatPage {
  StatRow paid, free;
  StatRow tracks[kStatRows];
  Selector* reset = nullptr;
  TextButton* ok = nullptr;
};
StatPage gStat;

// Changing the buffer is followed by this call to hand the new text to the selector.
void ShowRow(StatRow& row) {
  if (row.selector) row.selector->SetText(row.text);
}

Selector* NewStatRow(float y, const char* label, StatRow& row) {
  // Needed because the assignment of a fresh StatPage copies pointers to the temporary's buffers;
  // this aims the item at the row's own text again.
  row.items[0] = row.text;
  row.selector = NewSelector(40, y, label, 0.0f, 620.0f, row.items, 1, gStyleMain15Orange,
                             gStyleMain15Grey);
  // The row is a selector used as a display, so the focus has to pass over it.
  if (row.selector) row.selector->SetFocusable(false);
  return row.selector;
}

// Track 4 reads "Track4Payed" and "Track4Free"; counts of 12 and 3 show as "12 - 3". The spelling
// must match the names written by the reset in OptionsStatUpdate.
void FormatTrackRow(StatRow& row, int32_t track) {
  char paid[24], free[24];
  std::snprintf(paid, sizeof paid, "Track%dPayed", track);
  std::snprintf(free, sizeof free, "Track%dFree", track);
  std::snprintf(row.text, sizeof row.text, "%d - %d", RegGetInt(paid, 0), RegGetInt(free, 0));
}

// ---------------------------------------------------------------------------
// Network

// The listing of the network resources runs on a thread of its own, so a
// slow network never holds up the window thread, and walks the tree with
// a stack of its own rather than by recursion. The page adds the lines
// once it is done.
struct NetLine {
  std::string text;
  int depth = 0;   // indent in steps of 20
  int row = 0;     // rows of 20 below the first line
};

// There is no lock. The lines belong to the listing thread until done is true and are only read
// after that; the atomic flag makes the finished lines visible to the page.
struct NetListing {
  std::atomic<bool> done{false};
  std::vector<NetLine> lines;
};

// Lines past the bottom of the screen are not listed.
constexpr int kNetMaxRows = 16;
constexpr size_t kNetBatchEntries = 16;
constexpr size_t kNetBatchBytes = 512;
constexpr float kNetFirstX = 80.0f;
constexpr float kNetFirstY = 320.0f;
constexpr float kNetStep = 20.0f;

// The opening flag picks which errors can be named at that step: kInvalidHandle has a name when
// reading but gives null when opening. Null means that no line is added for the error.
const char* ErrorName(platform::NetResult r, bool opening) {
  using platform::NetResult;
  switch (r) {
    case NetResult::kInvalidParameter: return opening ? "ERROR_INVALID_PARAMETER" : nullptr;
    case NetResult::kNotContainer: return opening ? "ERROR_NOT_CONTAINER" : nullptr;
    case NetResult::kInvalidHandle: return opening ? nullptr : "ERROR_INVALID_HANDLE";
    case NetResult::kMoreData: return opening ? nullptr : "ERROR_MORE_DATA";
    case NetResult::kExtendedError: return "ERROR_EXTENDED_ERROR";
    case NetResult::kNoNetwork: return "ERROR_NO_NETWORK";
    default: return nullptr;
  }
}

// Remote name SHARE with local name Z: gives "SHARE (Z:)"; Z: alone gives "(Z:)", and neither
// gives "-".
std::string LineText(const platform::NetResource& r) {
  if (!r.remoteName.empty() && !r.localName.empty()) return r.remoteName + " (" + r.localName + ")";
  if (!r.remoteName.empty()) return r.remoteName;
  if (!r.localName.empty()) return "(" + r.localName + ")";
  return "-";
}

// One level being listed: its batch of entries and the next to visit.
struct NetLevel {
  std::vector<platform::NetResource> entries;
  // Kept in the level so that the walk can go down into a child and later resume at the following
  // entry.
  size_t next = 0;
  int depth = 0;
};

// Opens and reads one level; an error adds its line at the current row
// (the row does not move) and gives no level.
bool ReadLevel(const platform::NetResource* container, int depth, int row, NetLevel* level,
               std::vector<NetLine>* lines) {
  platform::NetResourceEnumPtr e;
  platform::NetResult r = platform::NetResourceOpen(container, &e);
  if (r == platform::NetResult::kOk) {
    level->depth = depth;
    r = platform::NetResourceRead(e.get(), kNetBatchEntries, kNetBatchBytes, &level->entries);
    // kNoMoreItems is a success too: a level without entries is simply popped by the caller on its
    // next turn.
    if (r == platform::NetResult::kOk || r == platform::NetResult::kNoMoreItems) return true;
    if (const char* name = ErrorName(r, false)) lines->push_back({name, depth, row});
    return false;
  }
  if (const char* name = ErrorName(r, true)) lines->push_back({name, depth, row});
  return false;
}

// Walks depth first, so a container's children follow it directly. If A holds A1 and B comes after
// A, the rows are A at depth 0, A1 at depth 1 and B at depth 0.
void ListNetworkResources(NetListing* listing) {
  std::vector<NetLine>& lines = listing->lines;
  std::vector<NetLevel> stack(1);
  int row = 0;
  // A null container asks for the top level. If that fails the loop is skipped, but done is still
  // set and an error line may be there to show.
  if (!ReadLevel(nullptr, 0, row, &stack.back(), &lines)) stack.clear();
  // A level is pushed only after a line has used up a row, so the row limit also bounds the stack,
  // even for a tree that leads back into itself.
  while (!stack.empty() && row < kNetMaxRows) {
    NetLevel& level = stack.back();
    if (level.next >= level.entries.size()) {
      stack.pop_back();
      continue;
    }
    // Taken by value, like depth below: push_back may move the stack's storage, after which the
    // level reference must not be used.
    const platform::NetResource entry = level.entries[level.next++];
    // Entries that are not containers take no row and are left out of the list.
    if (!entry.container) continue;
    const int depth = level.depth;
    lines.push_back({LineText(entry), depth, row});
    ++row;
    NetLevel children;
    if (ReadLevel(&entry, depth + 1, row, &children, &lines)) stack.push_back(std::move(children));
  }
  // Must stay the last step, since the page may read the lines from this moment on.
  listing->done = true;
}

struct NetworkPage {
  Selector* protocol = nullptr;
  Selector* driver = nullptr;
  TextButton* exit = nullptr;
  std::shared_ptr<NetListing> listing;
  // Since done stays true, this is what keeps the lines from being added again on later updates.
  bool shown = false;
};
NetworkPage gNetwork;

// The index of a label is the number stored as "Protocol", so reordering the labels would change
// the meaning of stored settings.
const char* const kProtocolLabels[2] = {"TCP/IP", "IPX"};
const char* const kDriverLabels[4] = {"DRIVER 1", "DRIVER 2", "DRIVER 3", "DRIVER 4"};

// A value out of range becomes 0, not the nearest valid one: with a count of 4, 3 stays 3 and 4
// becomes 0.
int32_t InRange(int32_t value, int32_t count) { return value >= 0 && value < count ? value : 0; }

void AddNetworkLines(const NetListing& listing) {
  for (const NetLine& line : listing.lines) {
    // Depth 2 on row 3 lands at x = 80 + 40 = 120 and y = 320 - 60 = 260.
    const float x = kNetFirstX + kNetStep * float(line.depth);
    const float y = kNetFirstY - kNetStep * float(line.row);
    // The right edge moves with the indent, so a line keeps its width of 559 at any depth.
    NewTextButton({x, y, 639 + kNetStep * float(line.depth), y + kNetStep}, line.text.c_str(),
                  kAlignLeft, gStyleSmall12Grey);
  }
  platform::DebugPrintf("operator menu: %zu network resource lines\n", listing.lines.size());
}

}  // namespace

void OptionsStatInit() {
  LogOperatorPage(gOptionsStatScreenPage.name);
  FillOneShotLabels();
  BuildTitleBackground(GetText(kTextStatistics), true);
  gStat = StatPage{};
  // The text is written before the row is built, so the selector starts out with it.
  std::snprintf(gStat.paid.text, kTextSize, "%d", RegGetInt("NbPayedPlays", 0));
  std::snprintf(gStat.free.text, kTextSize, "%d", RegGetInt("NbFreePlays", 0));
  NewStatRow(380, GetText(kTextPaidPlays), gStat.paid);
  NewStatRow(360, GetText(kTextFreePlays), gStat.free);
  // The column heading over the values, on the line above the first row.
  NewTextButton({20, 325, 620, 350}, "Paid - Free", kAlignRight, gStyleMain15Grey);
  float y = 290.0f;
  for (int i = 0; i < kStatRows; ++i, y -= 20.0f) {
    FormatTrackRow(gStat.tracks[i], kStatTracks[i]);
    NewStatRow(y, gTrackTitles[kStatTracks[i]], gStat.tracks[i]);
  }
  // The loop leaves y one step below the last row. With eight rows from 290 the last is at 150 and
  // y ends at 130, which puts the reset at 110, 40 below the last row.
  gStat.reset = NewOneShotSelector(40, y + 20.0f - 40.0f, GetText(kTextResetStats));
  NewHelpLine();
  gStat.ok = NewGreenButton({40, 30, 440, 55}, GetText(kTextOk));
  WarpTo(gStat.ok);
}

void OptionsStatUpdate() {
  if (OneShotFired(gStat.reset)) {
    // One write: a stop never leaves the totals cleared and the tracks'
    // counts not, or the other way round.
    std::vector<RegSetting> reset = {{"NbFreePlays", 0}, {"NbPayedPlays", 0}};
    char name[24];
    // Covers all twelve tracks, including the four destroyer ones that have no row on the page.
    for (int32_t t = 0; t < kTrackTitleCount; ++t) {
      std::snprintf(name, sizeof name, "Track%dPayed", t);
      reset.emplace_back(name, 0);
    }
    for (int32_t t = 0; t < kTrackTitleCount; ++t) {
      std::snprintf(name, sizeof name, "Track%dFree", t);
      reset.emplace_back(name, 0);
    }
    RegSetValues(std::move(reset));
    // The rows are set to zero directly rather than read back from the registry.
    std::snprintf(gStat.paid.text, kTextSize, "0");
    std::snprintf(gStat.free.text, kTextSize, "0");
    ShowRow(gStat.paid);
    ShowRow(gStat.free);
    for (StatRow& row : gStat.tracks) {
      std::snprintf(row.text, kTextSize, "0 - 0");
      ShowRow(row);
    }
  }
  if (Activated(gStat.ok)) UiGotoPage(&gOptionsScreenPage);
}

namespace {
TextButton* gTestOk = nullptr;
}

void OptionsTestInit() {
  LogOperatorPage(gOptionsTestScreenPage.name);
  UiBuildBackdrop("UserInterface\\Test");
  gTestOk = NewGreenButton({40, 30, 440, 55}, GetText(kTextOk));
  WarpTo(gTestOk);
}

void OptionsTestUpdate() {
  if (Activated(gTestOk)) UiGotoPage(&gOptionsScreenPage);
}

void OptionsNetworkInit() {
  LogOperatorPage(gOptionsNetworkScreenPage.name);
  BuildTitleBackground(GetText(kTextNetwork), true);
  gNetwork = NetworkPage{};
  gNetwork.protocol = NewOptionSelector(40, 360, GetText(kTextProtocol), kProtocolLabels, 2);
  if (gNetwork.protocol) gNetwork.protocol->SetIndex(InRange(RegGetInt("Protocol", 0), 2));
  gNetwork.driver = NewOptionSelector(40, 340, "Default driver name", kDriverLabels, 4);
  if (gNetwork.driver)
    gNetwork.driver->SetIndex(InRange(RegGetInt("DefaultNumber", kDefaultNumberDefault), 4));
  gNetwork.exit = NewGreenButton({40, 30, 440, 55}, GetText(kTextExit));
  WarpTo(gNetwork.exit);
  NewHelpLine();
  // The lambda captures this pointer by value, which gives the thread its own share; the listing
  // stays alive even if the page is left first.
  auto listing = std::make_shared<NetListing>();
  gNetwork.listing = listing;
  if (const platform::ThreadStart started = platform::StartThread([listing] { ListNetworkResources(listing.get()); });
      !started) {
    platform::DebugPrintf("operator menu: the network resources cannot be listed (%s)\n", started.problem.c_str());
    // With no thread done would stay false; dropping the listing ends the polling, and the two
    // selectors work as usual.
    gNetwork.listing.reset();
  }
}

void OptionsNetworkUpdate() {
  // The order of the tests matters: the pointer comes first because it is null when the thread did
  // not start, and done must be seen before the lines are touched.
  if (gNetwork.listing && !gNetwork.shown && gNetwork.listing->done) {
    gNetwork.shown = true;
    AddNetworkLines(*gNetwork.listing);
  }
  if (Activated(gNetwork.exit)) {
    // Both settings are stored on leaving, not while the operator changes them. A driver selector
    // that was not made leaves "DefaultNumber" as it was.
    gProtocol = IndexOf(gNetwork.protocol, gProtocol);
    RegSetInt("Protocol", gProtocol);
    if (gNetwork.driver) RegSetInt("DefaultNumber", gNetwork.driver->GetIndex());
    UiGotoPage(&gOptionsScreenPage);
  }
}

// The listing thread keeps its own share of the lines, so it may finish
// after the page has gone.
void OptionsNetworkExit() { gNetwork.listing.reset(); }
