// The reboot request (the daily reboot of the cabinet).
//
// The machine is rebooted only when the operator has configured a reboot
// command: its program and arguments are run directly, never through a
// shell, and nothing from outside input becomes part of it. Without one the
// request is recorded and the game restarts itself when it exits
// (PowerRestartIfRequested, called last by the executable). A restart or a
// reboot command that fails ends the program with a failure. Tests read the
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

// What a restart runs: the program (an absolute path, as it was started:
// ExecutablePathAsStarted) and its arguments, every folder and file in them
// absolute, so that they name the same places from the game folder.
void PowerSetRestart(const std::string& program, const std::vector<std::string>& arguments);
// Carries out a recorded request at the program's end. Without a reboot
// command it replaces the process with a fresh start of the program by its
// path (so an update that replaced the file runs), stdio flushed and every
// descriptor but stdin, stdout and stderr closed on the way; it returns
// only when that fails. True when there is nothing (more) to do: no
// request, or the reboot command ran. False, with the reason on the
// debugger output, when the restart cannot run the program or the reboot
// command failed: the program then ends with a failure, so that whatever
// supervises it starts it again.
bool PowerRestartIfRequested();

}  // namespace platform
