// The player identity pages. After START the player enters a five-digit
// personal code on the "Code Screen" with the wheel and two buttons (the
// cabinet has no keyboard); the code is looked up in the players' score
// table. A new player then enters a five-letter name on the "Name Screen"
// from a ring of letters, a known one is greeted. The record check after a
// race uses the same name page, and the technical menu the same ring on
// the "Internet Name Screen" for the cabinet's six identity texts.
//
// The pages read the menu control: the right button inserts the selected
// character, the left one deletes the last, the wheel turns the selection.
// START, VIEW or joystick button 1 or 2 leaves a page once 30 updates have
// passed without any of them; so does the page's countdown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "frontend/ui/ui_page.h"

extern UiPage gCodeScreenPage;          // "Code Screen"
extern UiPage gNameScreenPage;          // "Name Screen"
extern UiPage gInternetNameScreenPage;  // "Internet Name Screen"

// The page after a record holder's name: the record check sets it when it
// opens the Name page for a record, the Name page clears it as it goes on
// there, and the Code page clears it. While it is set (and the Name page
// does not follow the Code page) Esc does not leave the Name page.
extern UiPage* gRecordNameNextPage;
// The page after the sixth identity text (the technical menu's game page
// sets it; the technical menu's main page while none is set).
extern UiPage* gInternetNameNextPage;

constexpr size_t kEditTextSize = 256;
extern char gEditText[kEditTextSize];
extern int32_t gEditLength;
// UI updates that must pass without a continue button before one counts.
extern int32_t gReleaseGuard;
extern uint8_t gEditLatch;
extern int32_t gRingCurrent;
extern int32_t gRingSubStep;  // -12..12
extern uint8_t gRingTurnNext;
extern uint8_t gRingTurnPrev;
extern int32_t gCodeDigit;
// The Name page follows the Code page (set there for a player with a code;
// cleared by the Code page's start and by the record check).
extern uint8_t gNameAfterCode;
// The Name page takes a name rather than greeting a known player.
extern uint8_t gNameEntry;
// The score table answered the Code page's look-up, so gPlayerScore holds
// the player's whole score; clear when it did not answer in time, and
// gPlayerScore then counts only the points of this credit.
extern uint8_t gPlayerScoreFromTable;
// The points of this game that a game over has already sent to the score
// table (the game over before the bonus Destroyer race, or before a
// continue): a later game over of the same game sends only those earned
// since, so that a game's points reach the table once. Cleared by the Code
// page.
extern int32_t gPlayerScoreWritten;
// The identity text being edited, 0..5 (the technical menu sets 0).
extern int32_t gInternetField;

// The characters each page offers.
constexpr char kCodeDigits[] = "0123456789";
constexpr char kNameRing[] = " ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr char kInternetRing[] = " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// The longest identity text its stored field holds (a longer one read from
// the registry is cut to it).
constexpr int32_t kInternetTextMax = 63;
// The most characters the Internet Name page lets the player enter; a
// longer stored text is kept as it is unless the player edits it.
constexpr int32_t kInternetEntryMax = 32;

void CodeInit();
void CodeUpdate();
void CodeHidden();
void NameInit();
void NameUpdate();
void NameHidden();
// Esc on the track page: back to the identity page the player came from,
// the Code page without a code, else the Name page (a new player names
// himself again, a known one is greeted again), which leads on to the
// track page.
void IdentityPageBeforeTrack();
void InternetNameInit();
void InternetNameUpdate();
void InternetNameHidden();
void LayoutLetterRing27();
void LayoutLetterRing37();

// The answer of a code look-up in the score table; answered is false when
// the table did not take the look-up.
struct PlayerLookup {
  bool found = false;
  int32_t score = 0;
  std::string name;
  bool answered = true;
};
// The look-up the Code page runs, on a thread of its own so that the page
// and the frame loop go on meanwhile; a --fast run waits for its answer in
// the update that asked, so that its frames are the same on every run
// (tests install their own; null restores the score table's).
using PlayerLookupFunction = PlayerLookup (*)(int32_t code);
void SetPlayerLookup(PlayerLookupFunction lookup);
// The score table's look-up: the row of PLAYERS whose CODE is the code,
// asked through the score table's thread after the writes before it.
PlayerLookup LookUpPlayerInScoreTable(int32_t code);
// How long the Code page waits for the look-up before the player goes on
// as a new player under the code.
constexpr uint32_t kPlayerLookupBoundMs = 6000;
