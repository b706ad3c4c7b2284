// The network library's session: one DirectPlay-style session of up to four
// cabinets. The game's network object derives from it and overrides its
// virtual operations.
//
// This build makes no session: a machine is never connected and never host.
#pragma once

class LinkmeshSession {
 public:
  virtual ~LinkmeshSession() = default;
  // True when the session interface exists and this machine created it.
  bool IsHost() const { return sessionOpen_ && createdHere_; }
  bool IsConnected() const { return sessionOpen_; }

 protected:
  bool sessionOpen_ = false;
  bool createdHere_ = false;
};
