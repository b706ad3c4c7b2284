/*
 * Runs the page on which the player picks one of four circuits. One table ties each grid position
 * to its circuit, pictures, texts and frame place, and the highlighted position is the state the
 * functions share. The update moves that position and has TrackSelectShow redraw when it changes;
 * a confirmation or the time-out turns it into the circuit and length of the race selection and
 * opens the car page.
 */
#include "frontend/game/track_select_page.h"

#include "frontend/arcade/names.h"
#include "frontend/attract/attract_pages.h"
#include "frontend/attract/credit_start.h"
#include "frontend/attract/identity_pages.h"
#include "frontend/attract/page_furniture.h"
#include "frontend/game/car_select_pages.h"
#include "frontend/game/loading_pages.h"
#include "frontend/ui/ui_image_widgets.h"
#include "frontend/ui/ui_process.h"
#include "frontend/ui/ui_resources.h"
#include "frontend/ui/ui_text_widgets.h"
#include "gamedata/race_selection.h"
#include "input/input_devices.h"
#include "input/joystick.h"
#include "input/keyboard.h"
#include "kernel/texts.h"
#include "race/player_controls.h"

UiPage gSelectTrackScreenPage = {TrackSelectInit, TrackSelectExit, TrackSelectUpdate, nullptr, nullptr,
                                 "Select Track Screen"};
int32_t gTrackSelectPosition = 0;

namespace {

constexpr int32_t kPositions = 4;
// Counted in update passes, not in milliseconds.
constexpr int32_t kDebounce = 30;
constexpr int32_t kSeconds = 15;
// How far above the cell's bottom edge its name and difficulty labels stand.
constexpr float kLabelRise = 40.0f;
constexpr int kTextTitle = 101;
constexpr int kTextHelp = 559;

struct Position {
  int32_t circuit;
  const char* pictures[2];
  int nameText;
  int difficultyText;
  float frameX, frameY;
};
// The order is that of the screen: positions 0 and 1 form the upper row, 2 and 3 the lower. A
// position is not a circuit number, as position 0 stands for circuit 1 and position 1 for circuit
// 0.
constexpr Position kGrid[kPositions] = {
    {1, {"UserInterface\\tracks\\UI_pole0", "UserInterface\\tracks\\UI_pole1"}, 107, 535, 81, 288},
    {0, {"UserInterface\\tracks\\UI_city0", "UserInterface\\tracks\\UI_city1"}, 104, 536, 347, 288},
    {2, {"UserInterface\\tracks\\UI_keys0", "UserInterface\\tracks\\UI_keys1"}, 106, 537, 81, 150},
    {3, {"UserInterface\\tracks\\UI_moon0", "UserInterface\\tracks\\UI_moon1"}, 105, 538, 347, 150},
};

// The position last drawn, or -1 before the first drawing; the update compares it with the
// highlighted one.
int32_t gShownPosition = -1;
int32_t gDebounceLeft = 0;
ImageWidget* gFrame = nullptr;
TextButton* gNames[kPositions] = {};

// Works on a copy, so the shared style keeps its own height.
UiTextStyle Style(float height) {
  UiTextStyle s = gStyleMain15White;
  s.height = height;
  return s;
}

}  // namespace

int32_t TrackSelectCircuit(int32_t position) {
  // A position outside 0..3 gives circuit 1, the same as position 0.
  return position >= 0 && position < kPositions ? kGrid[position].circuit : 1;
}

int32_t TrackSelectLength(int32_t circuit) { return circuit == 3 ? 0 : 1; }

void TrackSelectInit() {
  gWheelSwap = 1;
  gMenuSounds = 0;
  gDebounceLeft = kDebounce;
  BuildTitleBackground(GetText(kTextTitle), true);
  for (int32_t i = 0; i < kPositions; ++i) {
    // Integer division gives the row and the remainder the column: position 3 has y = 288 - 138 =
    // 150 and its pictures at x = 346 and 474.
    const float y = 288.0f - 138.0f * float(i / 2);
    for (int k = 0; k < 2; ++k) {
      auto* picture = new ImageWidget((k == 0 ? 80.0f : 208.0f) + 266.0f * float(i % 2), y, 128, 128,
                                      kGrid[i].pictures[k], 1.0f, kSlideNone);
      picture->SetFocusable(false);
    }
  }
  gFrame = new ImageWidget(kGrid[0].frameX, kGrid[0].frameY, 256, 128, "UserInterface\\tracksquare", 1.0f, kSlideNone);
  gFrame->SetFocusable(false);
  BuildRecordLabels(CircuitLengthToTrack(1, 1), false);
  for (int32_t i = 0; i < kPositions; ++i) {
    const float x = 80.0f + 266.0f * float(i % 2);
    const float y = 288.0f - 138.0f * float(i / 2);
    // Name and difficulty stand on the bottom of the pictures, inside the
    // cell: below it the right column's lower name would lie over the
    // record lines beside the grid.
    gNames[i] = NewTextButton({x, y + kLabelRise - 22, x + 160, y + kLabelRise + 8}, GetText(kGrid[i].nameText),
                              kAlignLeft, Style(30));
    // Its pointer is not kept, because the difficulty label looks the same whether or not its cell
    // is highlighted.
    NewTextButton({x + 160, y + kLabelRise - 20, x + 256, y + kLabelRise - 4}, GetText(kGrid[i].difficultyText),
                  kAlignRight, Style(12));
  }
  gTrackSelectPosition = 0;
  gShownPosition = -1;
  // Must come after the frame and the names are made, as it reaches them through the stored
  // pointers and skips those that are null.
  TrackSelectShow();
  BuildCreditOverlay(false);
  BuildCountdown(80, 100, kSeconds, false);
  BuildHelpLine(kTextHelp);
  gWheelNavigation = 1;
}

void TrackSelectShow() {
  for (int32_t i = 0; i < kPositions; ++i) {
    if (!gNames[i]) continue;
    gNames[i]->SetHighlighted(i == gTrackSelectPosition);
    // Only the highlighted name can be selected; the other three are switched off along with their
    // highlight.
    gNames[i]->SetSelectable(i == gTrackSelectPosition);
  }
  if (gFrame) gFrame->SetPosition(kGrid[gTrackSelectPosition].frameX, kGrid[gTrackSelectPosition].frameY);
  gShownPosition = gTrackSelectPosition;
  const int32_t circuit = kGrid[gTrackSelectPosition].circuit;
  ReadTrackRecords(CircuitLengthToTrack(circuit, TrackSelectLength(circuit)), false);
}

void TrackSelectExit() {
  gWheelSwap = 0;
  ForgetRecordLabels();
  gFrame = nullptr;
  // Cleared so that a later TrackSelectShow does not touch widgets of a page that was left.
  for (auto& name : gNames) name = nullptr;
}

void TrackSelectUpdate() {
  if (!UiIsPageShown()) return;  // leaving: nothing more counts
  const bool timeOut = CountdownRanOut();
  UpdateCreditOverlay(false);
  UpdateCountdown();
  // Escape is tested before the confirmation, so it wins even in the pass where the countdown
  // ends.
  if (IsKeyDown(kKeyCommandEscape)) {
    IdentityPageBeforeTrack();
    return;
  }
  const bool accept = AcceptInputSeen();
  // An accept input still held from the page before does not confirm: the counter falls only in
  // passes without it, and 30 such passes are needed. Pressing again pauses the count without
  // restarting it. The time-out ignores the counter.
  if (!((gDebounceLeft == 0 && accept) || timeOut)) {
    if (!accept && gDebounceLeft > 0) --gDebounceLeft;
    ControlFrame frame;
    if (GetControlFrame(kMenuControlRecord, &frame)) {
      // Stepping back stops at position 0, while stepping forward wraps from 3 to 0. With both
      // kinds of command in one frame, position 2 goes to 1 and back to 2, but position 0 moves on
      // to 1.
      if ((frame.commands & (0x04 | 0x10 | 0x20)) && gTrackSelectPosition > 0) --gTrackSelectPosition;
      if (frame.commands & (0x100 | 0x08))
        gTrackSelectPosition = (gTrackSelectPosition + 1) % kPositions;
    }
    // Redrawing only on a change keeps the records from being read again in each pass.
    if (gTrackSelectPosition != gShownPosition) TrackSelectShow();
    return;
  }
  // The circuit is stored first because the length is derived from it: position 3 gives circuit 3
  // and length 0, position 0 gives circuit 1 and length 1. Both are set before SetupSelectedRace,
  // which is handed no arguments.
  gRaceSelection.circuit = kGrid[gTrackSelectPosition].circuit;
  gRaceSelection.length = TrackSelectLength(gRaceSelection.circuit);
  SetupSelectedRace();
  UiGotoPage(&gCarSelectScreenPage);
}
