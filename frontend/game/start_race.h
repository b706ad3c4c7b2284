// The hand-off from the selection pages to a race. StartRace writes the
// local player's profile name, then either attempts a network race (the
// operator's "MultiPlayer" on) or starts a single-cabinet race: 17 computer
// cars at the operator's level and difficulty, the entrants and the grid,
// then the loading page. Every way a network attempt fails ends in the
// single-cabinet race on the same track and car.
//
// The network attempt and the single-cabinet race are the network lobby's
// (frontend/game/lobby_page.h). The join wait runs one poll per frame
// (StartRaceAwaitJoin), so the window and the frame loop stay alive while
// the host answers.
#pragma once

#include <cstddef>
#include <cstdint>

struct UiPage;

// The profile name, then the network attempt when "MultiPlayer" is on;
// without it, or when the attempt fails, the single-cabinet race.
void StartRace();

// The local profile name: the cabinet number (DefaultNumber + 1) and the
// player's name, or "%dDRIVER %d" while the name is empty or "Unknown".
void FormatProfileName(char* out, size_t outSize, const char* playerName, int32_t defaultNumber);

// The answer of one poll of the host during a join wait; kLeft when the
// network game was left meanwhile.
enum class JoinAnswer { kPending, kAccepted, kRefused, kLeft };
// Waits at most 10,000 ms of tick time for the host, one poll a frame from a
// process of its own: on kAccepted the lobby page; on kRefused or the time-out
// the closing step (the network side's, may be null) with tryAnother, which
// may ask another game and wait again (it is then true), and otherwise the
// single-cabinet race. The wait ends with no race when the network game is
// left (kLeft) or the page it began on is left (after the closing step,
// without tryAnother). One wait runs at a time: a new one ends the one
// before. False when no process could be made (the race then starts at once).
bool StartRaceAwaitJoin(JoinAnswer (*poll)(), bool (*closeSession)(bool tryAnother), UiPage* lobby);
// True while a join wait runs: the page it began on then starts no race and
// goes nowhere, as the cabinet waits for the host's answer.
bool StartRaceJoinWaiting();
