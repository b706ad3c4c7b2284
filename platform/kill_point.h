// A test run's stop at one chosen step of the game's durable writes, the
// way a power cut or an operator would stop it there: the game sends itself
// a signal (SIGKILL, SIGTERM, SIGINT, SIGHUP or SIGPIPE) right after it set an arcade
// registry value (a credit, a record, a statistic) on disk, or right before a durably written file is renamed into
// place (its temporary file whole on disk). Whole-game tests restart the
// game on the same home folder and check what it kept. A test that changes
// what a write meets (a disk filled up, then given room again) stops the
// game with SIGSTOP just before the write or just after the disk refused
// it, and lets it go on with SIGCONT once the disk is as it wants.
//
// Set only by the executable from its environment (TYROVAST_STOP_AT); a
// cabinet never has it. Without a setting every call below does nothing.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// One stop point, or several separated by commas, each counted on its own:
// "value:NAME:N:SIGNAL" stops after the game's N-th setting (1 the first)
// of the arcade registry value NAME (a getter's default does not count),
// "set:NAME:N:SIGNAL" just before that setting is written,
// "rename:FILE:N:SIGNAL" before the N-th rename of a durably written file
// whose own name is FILE, "save:FILE:N:SIGNAL" before the N-th write of that
// file begins and "refused:FILE:N:SIGNAL" after the disk refused the N-th
// (writes the game makes again after a refusal count for neither); SIGNAL
// is KILL, TERM, INT, HUP, PIPE or STOP. False (with the reason in problem, nothing
// set) for any other text; an empty text clears the setting.
bool KillPointSet(std::string_view setting, std::string* problem);

// Called by the arcade registry store just before it writes a setting of a
// value of this name, and once it has set it.
void KillPointBeforeValueWrite(std::string_view name);
void KillPointAfterValueWrite(std::string_view name);
// Called by the durable writer with the file's path: as a write the game
// asks for begins, just before its rename, and when the disk refused it.
void KillPointBeforeWrite(std::string_view path);
void KillPointBeforeRename(std::string_view path);
void KillPointAfterRefusal(std::string_view path);

}  // namespace platform
