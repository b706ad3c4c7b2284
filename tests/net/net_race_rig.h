// Linked cabinets in one process: up to four network objects, each with its
// own game database, over the in-process network. The rig forms the lobby,
// starts a race from the host and runs the frame loop of every machine the
// way the game does (controls, network step, frame end, logic), with a
// stand-in world whose state is a hash of every input it ever ran on.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "net/net_game.h"
#include "platform/debug_output.h"
#include "platform/netplay.h"
#include "tests/platform/pumping_clock.h"
#include "tests/temp_folder.h"

struct RigMachine {
  std::unique_ptr<GameDb> db = std::make_unique<GameDb>();
  std::unique_ptr<NetGame> net = std::make_unique<NetGame>();
  bool polled = true;      // false: the machine has crashed
  // A stranger: only its session's transport runs (it acknowledges what
  // comes), not the game's network layer, which answers nothing.
  bool transportOnly = false;
  int every = 1;           // a slow machine takes one turn of every few
  bool finished = false;   // its race is over
  uint32_t world = 2166136261u;
  uint32_t framesWithInput = 0;
  std::vector<uint32_t> checks;  // the world after each frame

  // One game-loop turn: the controls take this frame's inputs, the local
  // sample goes to the network, and the frame's logic runs when allowed.
  void Turn(uint32_t raceFrames, uint32_t seed) {
    if (transportOnly) {
      if (net->Transport()) net->Transport()->Poll();
      return;
    }
    if (!polled || !net->IsConnected()) return;
    uint8_t inputs[kNetSlots][9] = {};
    bool any = false;
    for (int s = 0; s < kNetSlots; ++s) {
      NetInputFrame f{};
      if (net->GetPlayerInput(s, &f)) {
        inputs[s][0] = 1;
        std::memcpy(inputs[s] + 1, &f.commands, 4);
        int16_t a = static_cast<int16_t>(std::lround(f.axisA * 1000)),
                b = static_cast<int16_t>(std::lround(f.axisB * 1000));
        std::memcpy(inputs[s] + 5, &a, 2);
        std::memcpy(inputs[s] + 7, &b, 2);
        any = true;
      }
    }
    uint32_t n = static_cast<uint32_t>(checks.size());
    uint32_t r = (n + 1) * 2654435761u ^ seed * 40503u ^ net->LocalSlot() * 97u;
    net->CaptureLocalInput({r & 0xFFFFF, static_cast<float>(r % 250) / 100.0f - 1.25f,
                            static_cast<float>((r >> 8) % 200) / 100.0f - 1.0f});
    if (!net->Poll(false)) return;
    net->FrameEndStep();
    if (finished) return;
    for (auto& row : inputs)
      for (uint8_t byte : row) world = (world ^ byte) * 16777619u;
    framesWithInput += any ? 1 : 0;
    checks.push_back(world);
    if (checks.size() == raceFrames) {
      finished = true;
      net->OnRaceFinished();
    }
  }
};

class NetRaceRig : public ::testing::Test {
 protected:
  static constexpr uint32_t kStepMs = 10;

  void SetUp() override {
    circuitBefore_ = gRaceSelection.circuit;
    platform::DebugOutputSetQuiet(true);
    clock_.Set(5000000);
    platform::ClockInstall(&clock_);
    platform::NetplayInstallLinkMaker(&network_);
    platform::NetplaySetSessionPort(2600);
    NetServices services;
    services.takeLobbyShown = [] { return true; };
    services.gotoLoadingPage = [] { ++sLoadingPages; };
    services.endRaceAndLeave = [](int32_t) { ++sHostsLost; };
    services.endRace = [] { ++sRacesEnded; };
    services.hudMessage = [](const char* text) { sHud = text; };
    services.hudClearMessage = [] {};
    services.selectRaceCamera = [] {};
    services.setRenderPassEnabled = [](int, bool) {};
    services.clearPlayerControlTypes = [] {};
    services.setStartPending = [] {};
    NetSetServices(services);
    sLoadingPages = sHostsLost = sRacesEnded = 0;
    platform::DebugOutputSetFile(logFolder_.path() + "/log.txt");
    sHud.clear();
    gRaceSelection.SetNetworkGame(true);
  }

  void TearDown() override {
    clock_.pumps.clear();
    machines_.clear();
    // The circuit a test set up is not the next test's.
    gRaceSelection.circuit = circuitBefore_;
    gRaceSelection.SetNetworkGame(false);
    NetSetServices(NetServices{});
    platform::NetplayInstallLinkMaker(nullptr);
    platform::NetplaySetSessionPort(47624);
    platform::ClockInstall(nullptr);
    platform::DebugOutputSetFile("");
    platform::DebugOutputSetQuiet(false);
  }

  RigMachine& M(int i) { return *machines_[static_cast<size_t>(i)]; }

  // What the machines logged so far.
  std::string Log() const {
    std::ostringstream text;
    text << std::ifstream(logFolder_.path() + "/log.txt").rdbuf();
    return text.str();
  }

  // Every machine takes in what arrived, without running frames.
  void Pump() {
    for (auto& m : machines_)
      if (m->transportOnly && m->net->Transport())
        m->net->Transport()->Poll();
      else if (m->polled && m->net->IsConnected())
        m->net->Poll(true);
  }
  // Every machine runs its lobby's network step, as the lobby page does once
  // a frame, for ms of the clock.
  void Lobby(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += kStepMs) {
      for (auto& m : machines_)
        if (m->transportOnly && m->net->Transport())
          m->net->Transport()->Poll();
        else if (m->polled && m->net->IsConnected() && m->net->Poll(false))
          m->net->FrameEndStep();
      clock_.Advance(kStepMs * 1000);
    }
  }
  void Settle(int turns = 50) {
    for (int i = 0; i < turns; ++i) clock_.SleepMs(5);
  }

  // The host and count - 1 clients in the lobby, every client accepted
  // unless join is false (then they are only in the session).
  // A machine with its transport started, not yet in any session.
  RigMachine& AddMachine() {
    const int i = static_cast<int>(machines_.size());
    machines_.push_back(std::make_unique<RigMachine>());
    RigMachine& m = M(i);
    m.net->UseGameDb(m.db.get());
    m.db->SetDefaults();
    m.db->SetLocalPlayerName((std::to_string(i % 4 + 1) + "DRIVER " + std::to_string(i + 1)).c_str());
    m.db->ActivateLocalPlayer();
    m.db->SetLocalCarIndex(static_cast<uint32_t>(i % 4));
    EXPECT_TRUE(m.net->Init());
    m.net->SetTransport(1);
    EXPECT_TRUE(m.net->InitTransport());
    EXPECT_EQ(m.net->State(), NET_STATE_LOBBY);
    return m;
  }

  void FormLobby(int count, bool join = true) {
    for (int i = 0; i < count; ++i) AddMachine();
    clock_.pumps.push_back([this] { Pump(); });
    ASSERT_TRUE(M(0).net->HostGame());
    ASSERT_TRUE(M(0).net->CreateLocalPlayer());
    M(0).net->ClearSlots();
    for (int i = 1; i < count; ++i) {
      NetGame& c = *M(i).net;
      ASSERT_EQ(c.EnumGameSessions(), 0);
      ASSERT_TRUE(c.JoinGame(0));
      ASSERT_TRUE(c.CreateLocalPlayer());
      if (!join) continue;
      ASSERT_TRUE(c.SendJoinRequest());
      for (int t = 0; t < 200 && c.JoinState() != kJoinAccepted; ++t) clock_.SleepMs(5);
      ASSERT_EQ(c.JoinState(), kJoinAccepted) << "client " << i;
      EXPECT_EQ(c.LocalSlot(), i);
      // As the lobby does: the chosen car into the profile, then to the host.
      M(i).db->SetLocalCarIndex(static_cast<uint32_t>(i));
      c.StoreLocalRecord();
      c.SendPlayerInfo();
    }
    Settle();
  }

  // The host starts; every machine loads, reaches the race start and races
  // until each has run raceFrames frames (or maxTurns turns pass).
  // The turns the race took from the set-up on.
  int Race(uint32_t raceFrames, int maxTurns = 20000,
           const std::function<void(int turn)>& each = nullptr) {
    EXPECT_TRUE(M(0).net->StartRace());
    Settle();
    for (auto& m : machines_) {
      if (m->transportOnly || !m->net->IsConnected()) continue;
      EXPECT_EQ(m->net->State(), NET_STATE_STARTING);
      m->net->RaceEnd();
      m->net->OnRaceStart();
    }
    for (int turn = 0; turn < maxTurns; ++turn) {
      if (each) each(turn);
      bool done = true;
      for (size_t i = 0; i < machines_.size(); ++i) {
        RigMachine& m = *machines_[i];
        if (turn % m.every == 0) m.Turn(raceFrames, static_cast<uint32_t>(i));
        done = done && (m.finished || !m.polled || m.transportOnly || !m.net->Transport());
      }
      clock_.Advance(kStepMs * 1000);
      if (done) return turn;
    }
    ADD_FAILURE() << "the race did not end";
    return maxTurns;
  }

  // Every pair of machines that raced agrees on every frame both ran.
  void ExpectInSync(const std::vector<int>& who, uint32_t frames) {
    for (int i : who) {
      SCOPED_TRACE("machine " + std::to_string(i));
      ASSERT_EQ(M(i).checks.size(), frames);
      EXPECT_GT(M(i).framesWithInput, frames / 2);
      for (uint32_t f = 0; f < frames; ++f)
        ASSERT_EQ(M(i).checks[f], M(who[0]).checks[f]) << "frame " << f;
    }
  }

  static inline int sLoadingPages = 0;
  static inline int sHostsLost = 0;
  static inline int sRacesEnded = 0;
  static inline std::string sHud;
  TempFolder logFolder_;
  int32_t circuitBefore_ = 0;
  PumpingClock clock_;
  platform::NetplayMemoryNetwork network_{5};
  std::vector<std::unique_ptr<RigMachine>> machines_;
};
