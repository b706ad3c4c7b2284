// A test run's stop at one chosen step of the game's durable writes, the
// way a power cut or an operator would stop it there: the game sends itself
// a signal (SIGKILL, SIGTERM or SIGINT) right after it set an arcade
// registry value (a credit, a record, a statistic) on disk, or right before a durably written file is renamed into
// place (its temporary file whole on disk). Whole-game tests restart the
// game on the same home folder and check what it kept.
//
// Set only by the executable from its environment (TYROVAST_STOP_AT); a
// cabinet never has it. Without a setting every call below does nothing.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// "value:NAME:N:SIGNAL" stops after the game's N-th setting (1 the first)
// of the arcade registry value NAME (a getter's default does not count), "rename:FILE:N:SIGNAL" before the N-th rename
// of a durably written file whose own name is FILE; SIGNAL is KILL, TERM
// or INT. False (with the reason in problem, nothing set) for any other
// text; an empty text clears the setting.
bool KillPointSet(std::string_view setting, std::string* problem);

// Called by the arcade registry store once it has set a value of this name
// on disk.
void KillPointAfterValueWrite(std::string_view name);
// Called by the durable writer with the file's path just before its rename.
void KillPointBeforeRename(std::string_view path);

}  // namespace platform
