// The game's network object: up to four linked cabinets in one session, the
// lobby's slot table, the race start with its set-up, acknowledgements,
// latency measurement and settings, and the race in lockstep on merged input
// frames. Every machine simulates the same frames with the same inputs; a
// frame runs only when every player's input for it is known.
//
// Everything runs on the window thread, when the frame loop, the loader or
// the lobby polls. No send ever waits for an acknowledgement: reliable
// messages ride the transport's guaranteed delivery, and the library's
// acknowledgements only number them and keep duplicates away from the game.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/lib/linkmesh_session.h"
#include "platform/debug_output.h"
#include "net/net_settings.h"

class GameDb;

// One player's input of one frame as the race's controls see it.
struct NetInputFrame {
  uint32_t commands;  // 16 bits travel
  float axisA;        // -1..1, travels as trunc(axis x 127) in a signed byte
  float axisB;
};

// One player's input of one frame as it travels: type, then by type
// {u16 command bits, s8 axis A, s8 axis B} (type 1) or {u8 slot} (type 2).
struct InputRecord {
  uint8_t bytes[8] = {};
  uint8_t Type() const { return bytes[0]; }
  void SetType(uint8_t type) { bytes[0] = type; }
};

enum : uint8_t {
  kInputNone = 0,
  kInputControl = 1,
  kInputQuit = 2,
};

// Bytes of a record of a type on the wire; 0 for a type that does not exist.
uint32_t InputRecordSize(uint8_t type);
// The record of a control frame: axes clamped to -1..1 before scaling.
InputRecord EncodeInput(const NetInputFrame& frame);
NetInputFrame DecodeInput(const InputRecord& record);

constexpr int kNetSlots = 4;
constexpr uint32_t kNetRingEntries = 80;
constexpr uint32_t kNetQueueEntries = 8;

struct NetPlayerBlock {
  uint32_t resendCount = 0;
  uint32_t writeIndex = 0;
  // The local slot: the next number of this machine's sequenced packets;
  // another slot: the next number expected from that player.
  uint32_t sequence = 0;
  uint32_t skipCount = 0;
  uint32_t spare = 0;
  uint32_t lastHeard = 0;
  uint32_t retries = 0;
  uint8_t ready = 0;
  uint8_t quit = 0;
  uint8_t skipping = 0;
  uint32_t waitCount = 0;
  uint32_t stallCount = 0;
  InputRecord ring[kNetRingEntries];
};

enum NetState : uint32_t {
  NET_STATE_OFF = 0,
  NET_STATE_LOBBY = 1,
  NET_STATE_STARTING = 2,
  NET_STATE_WAIT_READY = 3,
  NET_STATE_CLIENT_READY = 4,
  NET_STATE_MEASURING = 5,
  NET_STATE_RACING = 6,
  NET_STATE_FINISHED = 7,
};

// The game's messages.
enum : uint8_t {
  NET_MSG_PREPARE_RACE = 32,
  NET_MSG_GAME_SETUP = 33,
  NET_MSG_SETUP_RECEIVED = 34,
  NET_MSG_READY = 35,
  NET_MSG_HOST_QUIT = 36,
  NET_MSG_CLIENT_LEAVE = 37,
  NET_MSG_SLOT_TABLE = 39,
  NET_MSG_PLAYER_INFO = 40,
  NET_MSG_JOIN_REFUSED = 41,
  NET_MSG_INPUT_BATCH = 42,
  NET_MSG_MERGED_INPUT = 43,
  NET_MSG_JOIN_REQUEST = 44,
  NET_MSG_WRAPPED_RESEND = 45,
  NET_MSG_SETTINGS = 46,
  NET_MSG_JOIN_ACCEPTED = 49,
};

// Join states of a client.
enum : uint32_t {
  kJoinNone = 0,
  kJoinRequested = 1,
  kJoinAccepted = 2,
  kJoinRefused = 3,
};

// Reasons of a refused join.
enum : uint32_t {
  kRefuseBuildStamp = 1,
  kRefuseNoSlot = 2,
  kRefuseCarData = 3,
  // The host's race has started: the lobby is closed.
  kRefuseStarted = 4,
};

// Leave codes the game passes.
enum : int32_t {
  kLeaveQuit = 0,
  kLeaveHostPostRace = 5,
  kLeaveClientPostRace = 6,
  kLeaveTimeout = 7,
};

constexpr uint32_t kBuildStampWords = 10;
constexpr uint32_t kSlotTableBytes = 2 + kNetSlots * 176;
constexpr uint32_t kJoinRequestBytes = 176 + 4 * kBuildStampWords + 4;

// This program's stamp: four layout words, five words of the digest of the
// sources the game was built from (made by the build), then the identity of
// its car data and of the rest of the game folder's race data (time
// tables, tracks' collision files and racing lines, cars' files). Builds of
// the same sources and data accept each other wherever and whenever they
// were built; builds of different sources or data, whose races could drift
// apart in lockstep, refuse each other's join. The race data are read from
// the game folder once per run, at the first stamp: every
// later stamp, one per join request the host answers, reuses their digest.
void BuildStamp(uint32_t out[kBuildStampWords], const GameDb& db);
// Forgets the race data's digest, so that the next stamp reads them again:
// for tests that change the game folder's data.
void ForgetRaceDataDigest();
// How many times the stamps have read the race data in this run.
uint32_t RaceDataReads();

constexpr size_t kNetRaceStandingBytes = 512;

// What the network layer asks of the race, the front end and the game.
struct NetServices {
  void (*gotoLoadingPage)() = nullptr;
  // True when the lobby page is showing; the flag is cleared.
  bool (*takeLobbyShown)() = nullptr;
  // The post-race pages start the next race when they see it.
  void (*setStartPending)() = nullptr;
  // Ends the race towards the attract loop and leaves the network game.
  void (*endRaceAndLeave)(int32_t leaveCode) = nullptr;
  // Ends the race now; its results follow.
  void (*endRace)() = nullptr;
  void (*hudMessage)(const char* text) = nullptr;
  void (*hudClearMessage)() = nullptr;
  // The race camera of the chosen view, unless the attract demo runs.
  void (*selectRaceCamera)() = nullptr;
  void (*setRenderPassEnabled)(int pass, bool on) = nullptr;
  void (*clearPlayerControlTypes)() = nullptr;
  // What decides the race (each car's laps, lap state and time left) as
  // bytes for the world check; the bytes written, at most capacity, which
  // is kNetRaceStandingBytes.
  size_t (*raceStanding)(uint8_t* out, size_t capacity) = nullptr;
  // One frame of the host's wait at its race start for the players to
  // take the set-up: the window's messages (a stop request among them), the
  // picture drawn again and the frame's wait, no game logic. True when the
  // game is stopping.
  bool (*raceStartWaitFrame)() = nullptr;
  // True while the race has not yet had its green light (its countdown
  // runs in lockstep already). Not installed: the race is taken as begun.
  bool (*raceBeforeGreenLight)() = nullptr;
};
void NetSetServices(const NetServices& services);
const NetServices& NetGetServices();

class NetGame : public LinkmeshSession {
 public:
  NetGame();
  ~NetGame() override;

  // Tests give each machine its own database; the game uses gGameDb.
  void UseGameDb(GameDb* db) { db_ = db; }

  // --- the front end's operations ---
  bool Init();
  void SetTransport(int32_t transport);
  bool InitTransport();
  bool HostGame();
  int32_t EnumGameSessions();
  bool JoinGame(int32_t index);
  bool CreateLocalPlayer();
  bool SendJoinRequest();
  void ClearSlots();
  void ResetSlots();
  void StoreLocalRecord();
  void SetPlayerFlag(int32_t slot, bool ready);
  void SendPlayerInfo();
  void SendSlotTable();
  // The host in its lobby, as its race starts: when another player is
  // ready, the players not ready take no part and leave (a stranger that
  // holds a slot and never says it is ready cannot turn the linked race
  // into a single-cabinet one).
  void LeaveOutPlayersNotReady();
  bool StartRace();
  void ResetForRace();
  bool Leave(int32_t leaveCode);
  void CloseSession();
  // Closes the session of a join that failed, keeping the games the search
  // found, so that the next of them can be tried.
  void CloseForNextGame();
  void ShutdownGame();
  bool CloseMutex() { return true; }

  // --- the race's hooks ---
  void OnRaceStart();
  void OnRaceFinished();
  // The local player's race is over: set once per race when its car leaves
  // the race, read by the HUD (which then draws nothing), cleared when the
  // next race starts.
  void SetRaceOver() { raceOver_ = true; }
  bool RaceOver() const { return raceOver_; }
  // True when it filled out with that player's input of this frame; false
  // when this frame has none from it (also for a slot outside 0..3).
  bool GetPlayerInput(int32_t slot, NetInputFrame* out);
  void ShowPlayerQuit(int32_t slot, int32_t reason);
  void CaptureLocalInput(const NetInputFrame& frame);
  // The network step of a frame: receive, then Update.
  bool Poll(bool pumpOnly);
  void FrameEndStep();
  void RaceEnd();

  // --- messages ---
  bool Update(bool pumpOnly);
  bool SendGame(uint8_t type, DPID to, const void* data, uint32_t length, bool reliable);
  void DispatchReceived();
  // True when nothing was sent.
  bool SendWrappedResend(int32_t slot);
  void OnGameMessage(DPID from, uint8_t type, const uint8_t* payload, uint32_t length,
                     int32_t slot, uint32_t sequence);
  void DropPlayer(int32_t slot, int32_t leaveCode);
  bool CheckTimeout(uint32_t now, int32_t slot);
  void SetJoinable(bool allowed);

  // --- session overrides ---
  bool OnPlayerLost(DPID id) override;
  bool Decompress(const uint8_t* input, uint32_t length, uint8_t* output,
                  uint32_t* outLength) override;
  void Compress(const uint8_t* input, uint32_t length, uint8_t* output,
                uint32_t* outLength) override;
  void OnMessage(LmPacket* packet) override;
  uint32_t NextSequenced(DPID to) override;
  int32_t CountAwaitingAck(uint32_t sequence) override;
  bool StoreReceived(LmPacket* packet) override { return false; }
  void OnPlayersChanged() override { playersChanged_ += 1; }
  // A client whose host's player is gone, or whose session is lost, takes
  // it as the host having quit: the session's own messages are handled as
  // they arrive, ahead of the host's last game messages still waiting for
  // their dispatch.
  void DestroyPlayer(DPID id) override;
  void OnSysSessionLost(const LmPacket& message) override;

  // --- read by the front end, the race and tests ---
  uint32_t State() const { return state_; }
  void SetState(uint32_t state) { state_ = state; }
  uint32_t JoinState() const { return joinState_; }
  // The reason word of the last refused join.
  uint32_t RefusalReason() const { return refusalReason_; }
  uint32_t PlayersChanged() const { return playersChanged_; }
  bool HostQuit() const { return hostQuit_ != 0; }
  int32_t LocalSlot() const { return localSlot_; }
  int32_t HostSlot() const { return hostSlot_; }
  int32_t TransportNumber() const { return transport_; }
  NetSettings& Settings() { return settings_; }
  const NetPlayerBlock& Block(int32_t slot) const { return blocks_[slot]; }
  const InputRecord& FrameInput(int32_t slot) const { return frameInputs_[slot]; }
  // Frames whose logic ran while racing, and the world check after the last.
  uint32_t RacingFrames() const { return racingFrames_; }
  // The world checks of every racing frame so far, folded into one: equal on
  // two machines only while every frame of their race was the same.
  uint32_t RaceCheckChain() const { return checkChain_; }
  void FoldRaceCheck(uint32_t check);
  GameDb& Db() const { return *db_; }

 private:
  bool FromHost(DPID from) const;
  bool FromHostReliable(const LmPacket* packet, const char* what);
  void StartRacing();
  bool WaitReadyStep();
  bool MeasuringStep();
  bool RacingStep();
  void ApplySlotTable(const uint8_t* payload, uint32_t length);
  void StorePlayerRecord(DPID from, const uint8_t* payload, uint32_t length, int32_t slot);
  void JoinRequest(DPID from, const uint8_t* payload, uint32_t length);
  void ClientRaceStart(const uint8_t* payload, uint32_t length);
  void StoreClientBatch(int32_t slot, const uint8_t* payload, uint32_t length);
  void ApplyMergedGroup(const uint8_t* payload, uint32_t length);
  void MergeAndRelay();
  void QueueOwnInput();
  void SendBatch();
  void BumpUp(uint8_t* batch, uint32_t length);
  void OnWrappedArrival(LmPacket* packet);
  bool SendWrapped(int32_t slot, const LmPacket* stored);
  // Sends the player again, wrapped, at most `most` of the sequenced
  // packets this machine sent last, newest first.
  static constexpr int32_t kRedundantCopies = 2;
  void SendRecentAgain(int32_t slot, int32_t most = kRedundantCopies);
  void Nudge(uint32_t now, int32_t slot);
  // A silent player: the host drops it, a client that lost its host ends
  // its race.
  void LosePlayer(int32_t slot);
  void LoseHost();
  // A host's race set-up that sets up no race here: this cabinet leaves
  // the linked game.
  void RefuseHostSetup();
  // Client: tells the host that this cabinet leaves (message 37).
  bool SendClientLeave(int32_t leaveCode);
  void RefuseJoin(DPID from, uint32_t reason);
  // Host, in the lobby: pings every other player now and then; a player
  // that sent no record after its join, or answers none of many pings,
  // takes no part and is dropped, so that its slot and its place in the
  // session are free for a cabinet.
  void PingLobby();
  // How long a player may stay silent while racing before it is lost.
  uint32_t SilentLimitMs() const;
  // The session's keep-alive while a race starts: a cabinet gone between
  // the set-up and the green light is lost within a few seconds, not after
  // the racing keep-alive of the settings (starting false: back to it).
  void KeepAliveForStart(bool starting);
  void KeepForDispatch(LmPacket* packet);
  uint32_t ClientAvailable();
  void ResetBlocks();
  void MarkHostQuit();

  GameDb* db_;
  uint32_t state_ = NET_STATE_OFF;
  uint32_t joinState_ = kJoinNone;
  uint32_t refusalReason_ = 0;
  uint32_t playersChanged_ = 0;
  uint8_t hostQuit_ = 0;
  uint8_t initialised_ = 0;
  int32_t localSlot_ = 0;
  bool raceOver_ = false;
  int32_t hostSlot_ = 0;
  int32_t transport_ = 0;
  NetSettings settings_;
  NetPlayerBlock blocks_[kNetSlots];
  uint32_t readIndex_ = 0;
  uint32_t mergeIndex_ = 0;
  uint32_t pingRounds_ = 0;
  uint32_t frameCounter_ = 0;
  int32_t catchUpCountdown_ = 0;
  InputRecord localInput_;
  InputRecord queue_[kNetQueueEntries];
  uint8_t queueUsed_[kNetQueueEntries] = {};
  uint32_t queueWrite_ = 0;
  uint32_t queueRead_ = 0;
  InputRecord frameInputs_[kNetSlots];
  uint32_t racingFrames_ = 0;
  uint32_t checkChain_ = 2166136261u;
  uint32_t droppedFullStore_ = 0;
  uint32_t droppedControl_ = 0;
  // When this machine started racing: silence before it does not count.
  uint32_t racingSince_ = 0;
  uint32_t nudgedAt_[kNetSlots] = {};
  // Host: who took each slot, whether it has sent its record since, the
  // lobby's pings to it since and those it has left unanswered in a row. A
  // player takes no part when it has sent no record after kGracePings
  // pings, or left kSilentPings unanswered.
  struct Admission {
    DPID id = kLmNoPlayer;
    bool recordHeard = false;
    uint32_t pings = 0;
    uint32_t unanswered = 0;
    uint32_t lastPingMs = 0;
  };
  static constexpr uint32_t kGracePings = 20;
  static constexpr uint32_t kSilentPings = 20;
  static constexpr uint32_t kLobbyPingMs = 500;
  Admission admitted_[kNetSlots];
  uint32_t lobbyPingedAt_ = 0;
  platform::LogOncePerKey refusals_{"Network: refused joins"};
};

extern NetGame gNetGame;

// The operations the front end, the race and the game call, on gNetGame.
bool NetPoll(bool pumpOnly);
// While the frames are held (a test script's wait): the session is served
// as a frame outside the race serves it (messages, the lobby's pings, the
// keep-alive), but no racing step runs.
void NetServeHeldFrames();
void NetFrameEnd();
void NetCaptureLocalInput(const NetInputFrame& frame);
void NetRaceEnd();
bool NetLeave(int32_t leaveCode);
void NetResetSlots();
void NetClearSlots();
void NetStoreLocalRecord();
void NetSetPlayerFlag(int32_t slot, bool ready);
void NetSetTransport(int32_t transport);
bool NetInitTransport();
bool NetHostSession();
int32_t NetEnumSessions();
bool NetJoinSession(int32_t index);
bool NetCreateLocalPlayer();
bool NetSendJoinRequest();
bool NetStartRace();
void NetCloseSession();
void NetShutdown();
void NetOnRaceStart();
int32_t NetGetLocalSlot();
bool NetIsLocalSlot(int32_t slot);
// The check word of the frame just run, in a network game: the placements
// of the live mobile objects that show a model, and what decides the race
// (the race's standing service); 0 outside one.
void NetComputeSyncCheck(uint32_t* check);
