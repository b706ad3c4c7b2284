// The reboot request (the daily reboot of the cabinet).
//
// The machine is rebooted only when the operator has configured a reboot
// command: its program and arguments are run directly, never through a
// shell, and nothing from outside input becomes part of it. Without one the
// request is recorded and the game restarts itself when it exits
// (PowerRestartIfRequested, called last by the executable). Tests read the
// recorded request.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The configured reboot command: program (searched on PATH) and arguments.
// An empty list means none is configured.
void PowerSetRebootCommand(const std::vector<std::string>& command);
// Splits a setting such as "/usr/bin/systemctl reboot" at blanks into the
// command (no quoting, no shell).
std::vector<std::string> PowerParseCommandSetting(const std::string& setting);

// Asks for a reboot. Runs the configured command and returns whether it
// started and exited with 0; without one, records the request and returns
// true. Either way the request is recorded.
bool PowerRequestReboot();
bool PowerRebootRequested();
// Forgets a recorded request (tests).
void PowerClearRequest();

// The program's own arguments, kept for a restart.
void PowerSetRestartArguments(int argc, char** argv);
// When a reboot was requested and no reboot command is configured, replaces
// the process with a fresh start of the same program and arguments. Returns
// only when there is nothing to do or the restart failed.
void PowerRestartIfRequested();

}  // namespace platform
