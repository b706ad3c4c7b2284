// A host and one accepted client on an in-process network of their own, made
// and ended within one input, so that whatever an input leaves behind is a
// leak. Each machine races by the game database it is given, which the
// caller has set up (the join's stamps compare their car data).
#pragma once

#include <memory>

#include "gamedata/gamedb.h"
#include "net/net_game.h"
#include "platform/clock.h"
#include "platform/netplay.h"

// Sleeps of the client let the host take in its datagrams meanwhile.
struct FuzzHostPollingClock : platform::ManualClock {
  LinkmeshSession* host = nullptr;
  void SleepMs(uint32_t ms) override {
    ManualClock::SleepMs(ms);
    if (host && host->Transport()) host->Transport()->Poll();
  }
};

struct FuzzNetRig {
  FuzzHostPollingClock clock;
  platform::NetplayMemoryNetwork network{9};
  std::unique_ptr<NetGame> host, client;

  FuzzNetRig(GameDb* hostDb, GameDb* clientDb) {
    clock.SetStepPerRead(1000);
    platform::ClockInstall(&clock);
    platform::NetplayInstallLinkMaker(&network);
    host = std::make_unique<NetGame>();
    client = std::make_unique<NetGame>();
    host->UseGameDb(hostDb);
    client->UseGameDb(clientDb);
    for (NetGame* n : {host.get(), client.get()}) {
      n->Init();
      n->SetTransport(1);
      n->InitTransport();
    }
    hostDb->SetLocalPlayerName("1HOST");
    clientDb->SetLocalPlayerName("2CLIENT");
    hostDb->ActivateLocalPlayer();
    clientDb->ActivateLocalPlayer();
    host->HostGame();
    host->CreateLocalPlayer();
    host->ClearSlots();
    clock.host = host.get();
    if (client->EnumGameSessions() != 0 || !client->JoinGame(0) || !client->CreateLocalPlayer())
      __builtin_trap();
    client->SendJoinRequest();
    for (int i = 0; i < 50 && client->JoinState() != kJoinAccepted; ++i) Pump();
    if (!host->IsConnected() || !client->IsConnected() || !host->FindPlayer(client->LocalPlayerId()) ||
        !client->FindPlayer(host->LocalPlayerId()) || client->JoinState() != kJoinAccepted)
      __builtin_trap();
  }
  ~FuzzNetRig() {
    clock.host = nullptr;
    client.reset();
    host.reset();
    platform::NetplayInstallLinkMaker(nullptr);
    platform::ClockInstall(nullptr);
  }
  // Both machines take in what arrived and dispatch it.
  void Pump() {
    host->Poll(true);
    client->Poll(true);
  }
};
