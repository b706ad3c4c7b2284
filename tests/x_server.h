// An X server of a test's own (Xvfb on a display number it finds free, with
// the options given after its screen), ended with the object or by Stop.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

class XServer {
 public:
  // Whether the machine has Xvfb at all (a test skips without it).
  static bool Available() { return std::system("command -v Xvfb >/dev/null 2>&1") == 0; }

  explicit XServer(std::vector<std::string> options = {}, const std::string& screen = "1024x768x24") {
    if (!Available()) return;
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      if (!std::freopen("/dev/null", "w", stderr)) _exit(127);
      std::vector<std::string> arguments = {"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0",
                                            screen, "-nolisten", "tcp"};
      arguments.insert(arguments.end(), options.begin(), options.end());
      std::vector<char*> argv;
      for (std::string& a : arguments) argv.push_back(a.data());
      argv.push_back(nullptr);
      execvp("Xvfb", argv.data());
      _exit(127);
    }
    close(ready[1]);
    std::string number;
    for (char c; pid_ > 0 && read(ready[0], &c, 1) == 1 && c != '\n';) number += c;
    close(ready[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~XServer() { Stop(SIGTERM); }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // The display's name (":N"); empty when the server did not start.
  const std::string& Display() const { return display_; }
  // Ends the server with the signal given (a test's display that goes).
  void Stop(int signal) {
    if (pid_ <= 0) return;
    kill(pid_, signal);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};
