// The two folders the game knows.
//
// The game folder holds what the cabinet's disk holds: the executable,
// "Device Libraries/" and "Data/"; the game's relative paths resolve against
// it. The home folder holds what the game writes that is not game data:
// registry hives, win.ini, odbc settings, the log, the instance lock.
//
// Defaults: the game folder is the executable's folder; the home folder is
// $XDG_DATA_HOME/tyrovast or ~/.local/share/tyrovast. Start-up may name
// others (--data, --home). HomeFolder() creates the folder on first use.
// Both are absolute and never end in '/'.
#pragma once

#include <string>

namespace platform {

// The folder the game writes to; created (with its parents) when missing.
const std::string& HomeFolder();
// Uses dir as the home folder (relative to the current directory; made
// absolute and created). Returns false, keeping the old one, when it cannot
// be created.
bool SetHomeFolder(const std::string& dir);
// HomeFolder() + "/" + name.
std::string HomePath(const std::string& name);

// The game folder: the executable's folder unless set.
const std::string& GameFolder();
// Uses dir (made absolute) as the game folder; false when it is not a folder.
bool SetGameFolder(const std::string& dir);
// The path of the running executable (the module path).
std::string ExecutablePath();
// The path the running executable was started by, absolute: argv0 (the
// program's argument 0) made absolute against startFolder when it has a '/'
// and names the running executable's file (by a link, too); otherwise (found
// on PATH, or naming something else) ExecutablePath(). Empty when neither
// can be told.
std::string ExecutablePathAsStarted(const std::string& argv0, const std::string& startFolder);

}  // namespace platform
