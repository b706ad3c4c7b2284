// The game's network layer as the kernel and the race see it: the per-frame
// lockstep step, the exchange of player inputs and the leave and reset
// operations of a network game.
//
// This build has no network game: nothing ever connects, so every frame may
// run (NetPoll is true), there are no peer inputs and leaving succeeds.
#pragma once

#include <cstdint>

#include "net/lib/linkmesh_session.h"

// One player's input of one frame as it travels between machines.
struct NetInputFrame {
  uint32_t commands;  // 16 bits used
  float axisA;        // sent as trunc(axis x 127) in a signed byte
  float axisB;
};

class NetGame : public LinkmeshSession {
 public:
  // False when it filled frame with that player's input of this frame; true
  // when there is none.
  bool GetPlayerInput(int32_t slot, NetInputFrame* frame);
  // The race entered phase 6: the own race is over, the others are awaited.
  void OnRaceFinished();
  // On the host, before another race from the post-race pages.
  void ResetForRace();
  // At program exit: closes the state mutex if one was made.
  bool CloseMutex();
};

extern NetGame gNetGame;

// The network step of a frame: true at once when no network game is active
// and connected; otherwise drains the receive queue and, unless pumpOnly,
// says whether this frame's logic may run.
bool NetPoll(bool pumpOnly);
// After NetPoll returned true: queues the captured local input and sends the
// frame batch when due; clears the HUD's network message.
void NetFrameEnd();
// Stores this frame's local input as the record to send.
void NetCaptureLocalInput(const NetInputFrame& frame);
// At every scene start: in a network game drops the queued packets and
// resets the players' frame state; nothing outside network games.
void NetRaceEnd();
// Leaves the network game with the 4-byte reason; 1 when not connected.
int32_t NetLeave(int32_t reason);
// Back to single play: all four player slots reset, the local profile
// active (state 2) and copied into slot 0, the local slot 0, and the
// network-game flag cleared. The host slot is not touched.
void NetResetSlots();
// This machine's player slot 0..3.
int32_t NetGetLocalSlot();
bool NetIsLocalSlot(int32_t slot);
