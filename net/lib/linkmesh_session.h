// The network library's session: one network session of up to four
// cabinets, with its players, the keep-alive and ping machinery, the packet
// stores and the numbered, acknowledged delivery of the game's messages.
// The game's network object derives from it and overrides its virtual
// operations; library operations return HRESULT-style results (0 success,
// negative failures).
//
// Receiving happens only when the game calls PumpReceive from its window
// thread, a bounded amount per call: the session never starts a thread of
// its own, and the locks are no-ops.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "net/lib/lm_containers.h"
#include "platform/netplay.h"

using HRESULT = int32_t;
using DPID = uint32_t;

constexpr HRESULT E_FAIL = platform::kNetplayFail;
constexpr HRESULT E_NOINTERFACE = platform::kNetplayNoInterface;
constexpr HRESULT E_OUTOFMEMORY = platform::kNetplayOutOfMemory;

// "No player" in the player id fields.
constexpr DPID kLmNoPlayer = 0xFFFFFFFF;

// The library's own messages.
enum : uint8_t {
  LM_MSG_PLAYER_LEAVING = 1,
  LM_MSG_PING = 16,
  LM_MSG_PING_REPLY = 17,
};

// The banner shown by the About page.
extern const char kLinkmeshBanner[];

struct LmConnectionEntry {
  LmString name;
  platform::NetplayGuid provider;
  void* data = nullptr;  // left empty
  uint32_t size = 0;
};

struct LmSessionEntry {
  LmString name;
  LmString spare;
  platform::NetplaySessionDesc desc;
};

struct LmPlayer {
  DPID id = kLmNoPlayer;
  LmString longName;
  LmString shortName;
  int32_t keepAliveMisses = 0;
  uint32_t lastHeard = 0;  // tick; 0 = never
  uint32_t spare = 0;
  uint32_t flags = 0;  // platform::kNetplayPlayerLocal for this machine's
  int32_t lastSequenced = 0;
  int32_t lastReliable = 0;
  uint32_t awaitedAck = 0;
  uint8_t awaiting = 0;
};

struct LmPingEntry {
  uint32_t lastRoundTrip = 0;
  uint32_t sumRoundTrip = 0;
  uint32_t replies = 0;
  uint32_t maxRoundTrip = 0;
  uint32_t minRoundTrip = 0xFFFFFFFF;
  uint32_t lastInterval = 0;
  uint32_t lastReplyTime = 0;
  uint8_t lastBody[10] = {};
  DPID player = 0;  // 0: all players
  // The average round trip in ms; 0 with no reply.
  uint32_t Average() const { return replies ? sumRoundTrip / replies : 0; }
};

struct LmPingTable {
  LmPtrList<LmPingEntry> entries;
  uint16_t counter = 0;
};

struct LmModemSettings {
  LmPtrList<LmString> names;
  LmString phone;
  uint32_t selected = 0;
};

// A serial link's settings: port, baud rate, stop bits, parity, flow control.
struct LmComPortSettings {
  uint32_t port = 1;
  uint32_t baudRate = 9600;
  uint32_t stopBits = 0;  // one stop bit
  uint32_t parity = 0;    // none
  uint32_t flowControl = 4;  // RTS and DTR
};

struct LmSessionDescription {
  LmString name;
  LmString password;
  platform::NetplaySessionDesc desc;
};

class LinkmeshSession {
 public:
  LinkmeshSession();
  virtual ~LinkmeshSession();
  LinkmeshSession(const LinkmeshSession&) = delete;
  LinkmeshSession& operator=(const LinkmeshSession&) = delete;

  // --- virtual operations, in their order ---
  virtual void AcceptSequence(LmPacket* packet) {}
  // A player silent beyond the keep-alive limits: true to go on pinging it.
  virtual bool OnPlayerLost(DPID id) { return true; }
  // Unpack and pack big messages; the library's leave the data as it is
  // (Decompress produces nothing, Compress packs nothing).
  virtual bool Decompress(const uint8_t* input, uint32_t length, uint8_t* output,
                          uint32_t* outLength);
  virtual void Compress(const uint8_t* input, uint32_t length, uint8_t* output,
                        uint32_t* outLength);
  // The library's messages: leaving, ping and ping reply.
  virtual void OnMessage(LmPacket* packet);
  virtual void OnPlayerLeaving(DPID id);
  virtual void OnPlayerFlag(DPID id, bool on) {}
  virtual void OnLocalPlayerCreated() {}
  virtual uint32_t NextAckSequence(DPID to);
  virtual void OnAck(DPID id, uint32_t sequence);
  // Acknowledges a reliable packet; true when it is a duplicate.
  virtual bool AckReliable(DPID id, uint32_t sequence);
  virtual uint32_t NextSequenced(DPID to);
  // The non-local players still awaiting the acknowledgement of sequence.
  virtual int32_t CountAwaitingAck(uint32_t sequence);
  virtual HRESULT WaitSendComplete(LmPacket* packet) { return 0; }
  virtual HRESULT ResendToAwaiting(uint32_t sequence, const void* data, uint32_t length,
                                   uint32_t flags);
  virtual HRESULT SendToAll(LmPacket* packet, uint32_t flags);
  virtual int32_t GetLastSequenced(DPID id);
  virtual void SetLastSequenced(DPID id, int32_t sequence);
  // The library keeps reliable and sequenced packets it sends, and none it
  // receives.
  virtual LmPacket* StoreSent(LmPacket* packet);
  // True when the packet was consumed by storing it.
  virtual bool StoreReceived(LmPacket* packet) { return false; }
  virtual void OnSysAddGroupToGroup(const LmPacket& message) {}
  virtual void OnSysAddPlayerToGroup(const LmPacket& message) {}
  virtual void OnSysChat(const LmPacket& message) {}
  virtual void OnSysCreatePlayerOrGroup(const LmPacket& message);
  virtual void OnSysDeletePlayerFromGroup(const LmPacket& message) {}
  virtual void OnSysDeleteGroupFromGroup(const LmPacket& message) {}
  virtual void OnSysDestroyPlayerOrGroup(const LmPacket& message);
  virtual void DestroyPlayer(DPID id);
  virtual void OnPlayersChanged() {}
  virtual void OnSysHost(const LmPacket& message) {}
  virtual void OnSysSecureMessage(const LmPacket& message) {}
  virtual void OnSysSessionLost(const LmPacket& message) {}
  virtual void OnSysSetPlayerOrGroupData(const LmPacket& message) {}
  virtual void OnSysSetPlayerOrGroupName(const LmPacket& message) {}
  virtual void OnSysSetSessionDesc(const LmPacket& message) {}
  virtual void OnSysStartSession(const LmPacket& message);
  virtual void OnSysSendComplete(const LmPacket& message) {}
  virtual void Sleep(uint32_t ms);
  // Shows the text (at most 255 characters) in the "Network Error" box.
  virtual void ReportError(uint32_t type, const char* format, ...)
      __attribute__((format(printf, 3, 4)));

  // --- session state ---
  // The network interface exists and this machine created the session.
  bool IsHost() const { return netplay_ != nullptr && host_; }
  // The interface exists and the local player receives.
  bool IsConnected() const { return netplay_ != nullptr && receiving_ && receivingEnabled_; }
  void Shutdown();
  void LockReceive(bool take) {}
  void KeepAlive();
  HRESULT Ping(DPID to, uint32_t userValue);

  // --- transport and lobby ---
  HRESULT ConnectViaLobby();
  // True on failure.
  bool EnumConnections();
  HRESULT EnumModems();
  HRESULT BuildAddress(std::vector<uint8_t>* address, const platform::NetplayGuid& provider,
                       const char* hostText, const char* phone, const char* modemName,
                       const LmComPortSettings* serial);
  HRESULT InitializeConnection(const platform::NetplayGuid& provider, const char* hostText,
                               const char* phone, const char* modemName,
                               const LmComPortSettings* serial);
  // 0 sessions listed, 1 none, 2 no interface or the call failed.
  int32_t EnumSessions(uint32_t flags, const platform::NetplayGuid* application);
  HRESULT HostSession(const char* name, uint32_t maxPlayers, const char* password, uint32_t flags,
                      uint32_t user1, uint32_t user2, uint32_t user3, uint32_t user4,
                      bool secure = false, const void* credentials = nullptr);
  HRESULT JoinSession(int32_t index, const char* password, bool secure = false,
                      const void* credentials = nullptr);
  // True on failure.
  bool SetSessionDesc(const platform::NetplaySessionDesc& record);
  // The new local player's id, or kLmNoPlayer.
  DPID CreatePlayer(const char* longName, const char* shortName, uint32_t flags);
  HRESULT EnumPlayers(uint32_t flags);
  HRESULT GetPlayerFlags(DPID id, uint32_t* flags);
  bool IsPlayerHost(DPID id);
  // The host: a remote player its game has taken in, or no longer has; one
  // not taken in gives way to a new player when the session is full.
  HRESULT KeepPlayer(DPID id, bool keep);
  HRESULT SendTo(DPID to, const void* data, uint32_t length, uint32_t flags);
  uint32_t GetMessageCount(DPID id);
  void Close();
  void Release();

  // --- packets and delivery ---
  HRESULT Send(uint8_t type, const void* data, uint16_t length, DPID to, uint8_t kind,
               uint32_t flags, LmPacket** stored = nullptr);
  HRESULT SendCompressed(uint8_t type, DPID to, const void* data, uint32_t length);
  // Unpacks a big message's payload of payloadLength bytes; outLength holds
  // the capacity of out on entry and the unpacked length on return. True
  // when the payload is invalid.
  bool ReadCompressed(const void* payload, uint32_t payloadLength, void* out,
                      uint32_t* outLength);
  void PumpReceive();

  // --- read by the game and the front end ---
  LmPlayer* FindPlayer(DPID id) const;
  LmPingEntry* FindPingEntry(DPID id) const;
  const LmPtrList<LmSessionEntry>& Sessions() const { return sessions_; }
  const LmPtrList<LmPlayer>& Players() const { return players_; }
  const LmPtrList<LmConnectionEntry>& Connections() const { return connections_; }
  DPID LocalPlayerId() const { return localPlayerId_; }
  DPID HostPlayerId() const { return hostPlayerId_; }
  platform::Netplay* Transport() const { return netplay_.get(); }
  LmPacketStore& SentStore() { return sentStore_; }
  LmPacketStore& ReceivedStore() { return receivedStore_; }

  // --- settings (library defaults; the game changes some) ---
  uint8_t lobbiedApplication = 0;
  uint8_t threaded = 1;
  uint32_t sessionEnumTimeout = 800;
  uint32_t reliableSendFlags = platform::kNetplaySendGuaranteed;
  uint32_t keepAliveTimeOut = 5000;
  int32_t keepAliveRetries = 6;
  LmModemSettings modem;
  LmComPortSettings serial;
  uint8_t ackTracking = 0;
  uint8_t broadcastPerPlayer = 1;
  uint8_t waitForSendCompletion = 0;
  uint32_t ackRounds = 1;
  uint32_t ackChecks = 2;
  uint32_t ackCheckDelay = 300;
  uint32_t asyncSendTimeout = 0;
  uint32_t asyncSendPriority = 0;
  platform::NetplayGuid applicationGuid;

 protected:
  bool ReceiveOne();
  void OnSystemMessage(const LmPacket& message);
  void RefreshPlayerList();
  void ClearPlayerDelivery();
  void StartStep();
  void ClearSessionState();
  HRESULT SendRaw(LmPacket* packet, DPID to, uint32_t flags);
  HRESULT AckWait(const LmPacket& pending, uint32_t flags);
  LmPingEntry* PingEntry(DPID id, bool create);

  uint8_t sessionOpen_ = 0;
  uint8_t localPlayerCreated_ = 0;
  uint8_t lobbyConnected_ = 0;
  uint8_t closing_ = 0;
  uint8_t host_ = 0;
  uint8_t receiving_ = 0;
  uint8_t receivingEnabled_ = 0;
  LmPtrList<LmConnectionEntry> connections_;
  LmPtrList<LmSessionEntry> sessions_;
  LmPtrList<LmPlayer> players_;
  LmPacketStore sentStore_;
  LmPacketStore receivedStore_;
  LmPingTable pings_;
  LmSessionDescription description_;
  std::unique_ptr<platform::Netplay> netplay_;
  std::unique_ptr<platform::NetplayLobby> lobby_;
  DPID localPlayerId_ = kLmNoPlayer;
  DPID hostPlayerId_ = kLmNoPlayer;
  uint32_t ackCounter_ = 0;
  uint32_t sequencedCounter_ = 0;
  LmPacket receivePacket_;
  LmPacket sendPacket_;
  // Sends and receives running inside another (an acknowledgement wait
  // receives; a handler sends): the inner ones use packets of their own so
  // that the outer packet stays intact.
  int32_t sendDepth_ = 0;
  uint32_t plainReliableDropped_ = 0;
};
