// Credits and START: the START step that spends a credit (or nothing with
// free play) and turns the attract loop into a game, and the credit overlay
// of the attract and set-up pages: the "Insert coins" / "Press START"
// prompt and the credit count in the top right corner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class TextButton;

// A paid or free game is running: set by START, cleared by the legal-notice
// page. A START is refused while it is set.
extern uint8_t gCreditInPlay;
// The player's name ("Unknown" after START; the identity pages replace it).
constexpr size_t kPlayerNameSize = 32;
extern char gPlayerName[kPlayerNameSize];
// The overlay labels of the current page (valid until its next switch).
extern TextButton* gPromptLabel;
extern TextButton* gCreditWordLabel;
extern TextButton* gCreditCountLabel;

// The credit START took has not yet given its race: set by START (not in
// free play), cleared when the game's race is set off or the credit is
// given back.
extern uint8_t gCreditUnraced;
// The race loading now is the one the credit START took pays for: set as
// its loading page opens, until the next race's.
extern uint8_t gCreditRaceLoading;

// Takes one credit and writes the count to the registry and the export
// file, all under the coin lock; false, changing nothing, without a credit.
// The log line names what it pays for (use: "a game", "a continue").
bool SpendCredit(const char* use);
// A game or a continue is paid for: a credit spent, or nothing with free
// play (logged either way); false without a credit.
bool PayForPlay(const char* use);
// The start-up's load of the counters, through the credit ledger: when the
// registry held counters out of their ranges (more credits than the cabinet
// holds, none below 0, as many coins as a credit's price or more), the
// counters the cabinet keeps are logged on a "Credit:" line and written
// back. Nothing when the stored counters were in range.
void TakeStoredCreditsIntoTheLedger();
// The player leaves the game before its race: the credit START took goes
// back (counted, written and exported as a coin's is). Nothing when no such
// credit is left.
void GiveBackUnracedCredit();
// The race loading cannot be given (the system would not open its files,
// for the reason given): the credit that paid for it goes back, with a line
// naming the reason. A later race of the credit, which the credit has
// already paid with its first, only says so.
void GiveBackCreditOfARaceNotGiven(const char* reason);
// A START may begin a game: no credit in play, and a credit or free play.
bool CanStartGame();
// The check a game's start asks first: what keeps the game folder's race
// data from giving every track a credit reaches a race that can be
// finished, empty when nothing does. The game installs RaceDataProblem
// (race/race_data_check.h) at start-up; without a check a line says so once
// and every game may start. It is given the operator's Difficulty, which
// the race's time follows.
using RaceDataCheck = std::string (*)(int32_t difficulty);
void SetRaceDataCheck(RaceDataCheck check);
RaceDataCheck GetRaceDataCheck();
// Whether a game may start on the race data: when the check names a
// problem, a line says it and no game starts: no credit is taken for a race
// nobody can drive to its lap, nor a free game or a continue given.
bool RaceDataLetsGameStart();
// The START step, called by the attract demo race when START is pressed
// there and done the same way by the attract pages: false, doing nothing,
// when no game may start or the race data cannot give one; otherwise
// spends the credit (unless free play) and writes it, resets the credit's
// race state, lights the START lamp, turns the sound back on and counts the
// legal notice's showings again. The caller opens the Code page after true.
bool StartGameFromDemo();

// The prompt: "Free play !", else "Press START" with credits, else
// "Insert coins".
const char* CreditPromptText();
// "Credits" for 2 or more, else "Credit".
const char* CreditWordText();
// The count as "0%d" below 10, else "%d".
void FormatCreditCount(char* out, size_t outSize, int32_t credits);

// Builds the overlay labels of the current page; with the prompt also the
// pulsing prompt line, with the pointer on it.
void BuildCreditOverlay(bool withPrompt);
// Every update: the word and the count; with the prompt "Press START" once
// a credit is there (not back to "Insert coins"); the START lamp and the LED
// idle frame while a game can be or is played.
void UpdateCreditOverlay(bool withPrompt);
