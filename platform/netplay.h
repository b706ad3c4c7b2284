// Network sessions between cabinets: sessions, players and guaranteed or
// plain messages, the service the network library builds on.
//
// One machine hosts a session; the others find it by enumeration and join.
// Each machine creates its players in the session; the host numbers them and
// tells every machine about every player, so messages go straight from
// machine to machine. Guaranteed messages are acknowledged and sent again
// until they arrive, and are delivered exactly once and in the order sent;
// plain ones are delivered as they come, or not at all. Nothing runs on its
// own thread: the machine's datagrams are taken in when the session is
// polled, a bounded batch per poll, so that a flood cannot hold up the
// game's frame. Changes in the session (a player created or destroyed, the
// session lost) arrive as system messages from id 0 whose first u32 is
// their type.
//
// Datagrams travel over a link: UDP sockets, or in tests an in-process
// network that can lose, duplicate, reorder and delay them. Every datagram
// is outside input: one that does not parse, or that claims a player its
// sender does not hold, is dropped. What changes the session (joining,
// players added and removed, leaving, a new description) is taken only from
// guaranteed datagrams of the machine the session knows for it, and a
// machine's guaranteed numbering only starts over when it joins again. There
// is no authentication: linked cabinets belong on a network of their own.
//
// The lobby that could start a game for a cabinet does not exist here: the
// program is never lobbied and launches nothing.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/debug_output.h"

namespace platform {

// Results: 0 success, negative values failures.
constexpr int32_t kNetplayOk = 0;
constexpr int32_t kNetplayFail = static_cast<int32_t>(0x80004005);
constexpr int32_t kNetplayNoInterface = static_cast<int32_t>(0x80004002);
constexpr int32_t kNetplayOutOfMemory = static_cast<int32_t>(0x8007000E);
constexpr int32_t kNetplayPending = static_cast<int32_t>(0x8000000A);
constexpr int32_t kNetplayErrNoSessions = static_cast<int32_t>(0x88770001);
constexpr int32_t kNetplayErrNotLobbied = static_cast<int32_t>(0x88770002);
constexpr int32_t kNetplayErrBufferTooSmall = static_cast<int32_t>(0x88770003);
constexpr int32_t kNetplayErrNoMessages = static_cast<int32_t>(0x88770004);
constexpr int32_t kNetplayErrTimeout = static_cast<int32_t>(0x88770005);
constexpr int32_t kNetplayErrInvalidPlayer = static_cast<int32_t>(0x88770006);
constexpr int32_t kNetplayErrInvalidPassword = static_cast<int32_t>(0x88770007);
constexpr int32_t kNetplayErrSessionFull = static_cast<int32_t>(0x88770008);
constexpr int32_t kNetplayErrNoConnection = static_cast<int32_t>(0x88770009);
constexpr int32_t kNetplayErrUnavailable = static_cast<int32_t>(0x8877000A);
constexpr int32_t kNetplayErrInvalidParams = static_cast<int32_t>(0x8877000B);
constexpr int32_t kNetplayErrNotInitialized = static_cast<int32_t>(0x8877000C);
constexpr int32_t kNetplayErrAccessDenied = static_cast<int32_t>(0x8877000D);

struct NetplayGuid {
  uint8_t bytes[16] = {};
  bool operator==(const NetplayGuid&) const = default;
  bool IsNull() const { return *this == NetplayGuid{}; }
};

// Service providers. Only TCP/IP (UDP datagrams) exists on this machine.
extern const NetplayGuid kNetplayProviderTcpIp;
extern const NetplayGuid kNetplayProviderIpx;
extern const NetplayGuid kNetplayProviderModem;
extern const NetplayGuid kNetplayProviderSerial;

// Kinds of the parts of a connection address.
extern const NetplayGuid kNetplayAddressProvider;  // 16 bytes: the provider
extern const NetplayGuid kNetplayAddressInet;      // host text "a.b.c.d[:port]" or a name; empty: search the LAN
extern const NetplayGuid kNetplayAddressPhone;
extern const NetplayGuid kNetplayAddressModem;
extern const NetplayGuid kNetplayAddressComPort;

struct NetplayAddressPart {
  NetplayGuid kind;
  std::string data;
};

// Session flags. A session whose host has disabled joining, or that is
// full, is not listed by enumeration and refuses joins; the other flags
// are kept for the library.
constexpr uint32_t kNetplaySessionJoinDisabled = 0x00000020;
constexpr uint32_t kNetplaySessionClientServer = 0x00001000;
constexpr uint32_t kNetplaySessionDirectPlayProtocol = 0x00002000;
// Open flags.
constexpr uint32_t kNetplayOpenJoin = 0x1;
constexpr uint32_t kNetplayOpenCreate = 0x2;
// Player flags: the player was created on this machine.
constexpr uint32_t kNetplayPlayerLocal = 0x00000008;
// Send flags.
constexpr uint32_t kNetplaySendGuaranteed = 0x00000001;
constexpr uint32_t kNetplaySendAsync = 0x00000200;
// Receive flags: only messages to the given player.
constexpr uint32_t kNetplayReceiveToPlayer = 0x00000001;

// System message types (first u32 of a message from id 0). Create and
// destroy carry {u32 type, u32 player type (1 player), u32 player id}.
constexpr uint32_t kNetplaySysCreatePlayerOrGroup = 0x0003;
constexpr uint32_t kNetplaySysDestroyPlayerOrGroup = 0x0005;
constexpr uint32_t kNetplaySysAddPlayerToGroup = 0x0007;
constexpr uint32_t kNetplaySysDeletePlayerFromGroup = 0x0021;
constexpr uint32_t kNetplaySysSessionLost = 0x0031;
constexpr uint32_t kNetplaySysHost = 0x0101;
constexpr uint32_t kNetplaySysSetPlayerOrGroupData = 0x0102;
constexpr uint32_t kNetplaySysSetPlayerOrGroupName = 0x0103;
constexpr uint32_t kNetplaySysSetSessionDesc = 0x0104;
constexpr uint32_t kNetplaySysAddGroupToGroup = 0x0105;
constexpr uint32_t kNetplaySysDeleteGroupFromGroup = 0x0106;
constexpr uint32_t kNetplaySysSecureMessage = 0x0107;
constexpr uint32_t kNetplaySysStartSession = 0x0108;
constexpr uint32_t kNetplaySysChat = 0x0109;
constexpr uint32_t kNetplaySysSendComplete = 0x010D;
constexpr uint32_t kNetplayPlayerTypePlayer = 1;

struct NetplaySessionDesc {
  uint32_t flags = 0;
  NetplayGuid instance;     // the session's own id, made by its host
  NetplayGuid application;  // the game; enumeration lists only its sessions
  uint32_t maxPlayers = 0;  // 0: no limit
  uint32_t currentPlayers = 0;
  std::string name;
  std::string password;  // never sent by enumeration
  uint32_t user[4] = {};
};

struct NetplayConnection {
  std::string name;
  NetplayGuid provider;
};

struct NetplayPlayer {
  uint32_t id = 0;
  std::string shortName;
  std::string longName;
  uint32_t flags = 0;
  std::vector<uint8_t> data;
};

// A machine's place on the network: IPv4 address and port, host order.
struct NetplayEndpoint {
  uint32_t host = 0;
  uint16_t port = 0;
  bool operator==(const NetplayEndpoint&) const = default;
  auto operator<=>(const NetplayEndpoint&) const = default;
};
constexpr uint32_t kNetplayBroadcastHost = 0xFFFFFFFF;

// The most datagrams one poll takes in, and the most messages queued for
// this machine's players before polls take in no more (the rest wait in the
// link, or are lost there and sent again).
constexpr uint32_t kNetplayIntakePerPoll = 256;
constexpr uint32_t kNetplayMaxQueued = 1024;
// The most machines a session keeps delivery state for. When full, a machine
// outside the session gives way (the one heard from longest ago), and then
// one that joined but holds no player (the one that joined first): only the
// machines whose players are in the session keep their place.
constexpr size_t kNetplayMaxPeers = 64;

// Carries datagrams; never blocks.
class NetplayLink {
 public:
  virtual ~NetplayLink() = default;
  // Binds to port (0: any free one). False when it cannot.
  virtual bool Bind(uint16_t port) = 0;
  virtual NetplayEndpoint Local() const = 0;
  virtual bool SendTo(const NetplayEndpoint& to, const uint8_t* data, size_t size) = 0;
  // The next datagram that has arrived; false when none.
  virtual bool ReceiveFrom(NetplayEndpoint* from, std::vector<uint8_t>* data) = 0;
  // "a.b.c.d" or "a.b.c.d:port"; a link may know names as well.
  virtual bool Resolve(const std::string& text, uint16_t defaultPort, NetplayEndpoint* out);
};

// Makes the links of every session made after it is installed.
class NetplayLinkMaker {
 public:
  virtual ~NetplayLinkMaker() = default;
  virtual std::unique_ptr<NetplayLink> MakeLink() = 0;
};
// nullptr restores the UDP links.
void NetplayInstallLinkMaker(NetplayLinkMaker* maker);
std::unique_ptr<NetplayLink> NetplayMakeUdpLink();

// The port a host's session listens on and enumeration asks at; 0 lets the
// system choose (tests).
void NetplaySetSessionPort(uint16_t port);
uint16_t NetplaySessionPort();
// Where enumeration asks when a connection's address names no machine
// ("a.b.c.d[:port]" or a name); empty, the default, asks the whole LAN.
void NetplaySetSearchHost(const std::string& host);

// An in-process network for tests: links on host 127.0.0.1 whose datagrams
// can be lost, duplicated, overtaken by later ones and held back, by a
// seeded random stream so that a run repeats. Delay is measured on the
// platform clock.
class NetplayMemoryNetwork : public NetplayLinkMaker {
 public:
  struct Faults {
    uint32_t lossPercent = 0;
    uint32_t duplicatePercent = 0;
    uint32_t reorderPercent = 0;
    uint32_t delayMs = 0;
  };
  explicit NetplayMemoryNetwork(uint32_t seed = 1);
  ~NetplayMemoryNetwork() override;
  void SetFaults(const Faults& faults) { faults_ = faults; }
  // Datagrams for which `lose` returns true are lost as well: a test aims
  // a loss at the messages it chooses. An empty one loses none.
  void SetLoss(std::function<bool(const uint8_t* data, size_t size)> lose) { lose_ = std::move(lose); }
  std::unique_ptr<NetplayLink> MakeLink() override;
  uint32_t DatagramsSent() const { return sent_; }
  uint32_t DatagramsTaken() const { return taken_; }
  // A datagram with a sender address of the test's choosing, as a machine
  // on the network could forge one.
  void Forge(const NetplayEndpoint& from, const NetplayEndpoint& to, const uint8_t* data,
             size_t size) {
    Deliver(from, to, data, size);
  }

 private:
  friend class MemoryLink;
  struct Datagram {
    NetplayEndpoint from;
    std::vector<uint8_t> bytes;
    int64_t deliverAtMs = 0;
  };
  struct Port {
    std::deque<Datagram> queue;
  };
  bool BindPort(uint16_t* port);
  void UnbindPort(uint16_t port);
  void Deliver(const NetplayEndpoint& from, const NetplayEndpoint& to, const uint8_t* data,
               size_t size);
  bool Take(uint16_t port, NetplayEndpoint* from, std::vector<uint8_t>* data);
  uint32_t Random();

  Faults faults_;
  std::function<bool(const uint8_t*, size_t)> lose_;
  std::map<uint16_t, Port> ports_;
  uint16_t nextPort_ = 40000;
  uint32_t random_;
  uint32_t sent_ = 0;
  uint32_t taken_ = 0;
};

// The address of a connection: a list of parts written into one block.
// With data null or size too small: the size needed in size and
// kNetplayErrBufferTooSmall.
int32_t NetplayCreateCompoundAddress(const std::vector<NetplayAddressPart>& parts, void* data,
                                     uint32_t* size);
// The parts of a block; false when it does not parse.
bool NetplayEnumAddress(const void* data, uint32_t size, std::vector<NetplayAddressPart>* parts);

// The lobby: this machine has none. Every request says so.
struct NetplayLobby {
  // The settings a lobby started the program with: always kNetplayErrNotLobbied.
  int32_t GetConnectionSettings(std::vector<uint8_t>* settings);
  int32_t Connect();
  // Launching another program for a lobby session: kNetplayErrUnavailable.
  int32_t RunApplication(const std::vector<uint8_t>& settings, uint32_t* applicationId);
  int32_t ReceiveLobbyMessage(uint32_t applicationId, std::vector<uint8_t>* message);
};

// One machine's part in a session.
class Netplay {
 public:
  Netplay();
  ~Netplay();
  Netplay(const Netplay&) = delete;
  Netplay& operator=(const Netplay&) = delete;

  // The service providers this machine has.
  int32_t EnumConnections(std::vector<NetplayConnection>* out);
  // Chooses the provider and the machine searched for, from an address
  // block. kNetplayErrUnavailable for a provider this machine lacks.
  int32_t InitializeConnection(const void* address, uint32_t size);
  // Asks for the sessions of filter.application (at the address given to
  // InitializeConnection, or on the whole LAN) and waits timeoutMs for the
  // answers.
  int32_t EnumSessions(const NetplaySessionDesc& filter, uint32_t timeoutMs,
                       std::vector<NetplaySessionDesc>* found);
  // kNetplayOpenCreate hosts desc; kNetplayOpenJoin joins the enumerated
  // session desc.instance with desc.password.
  int32_t Open(const NetplaySessionDesc& desc, uint32_t flags);
  // Leaves the session: this machine's players are destroyed everywhere; when
  // the host leaves, the session is lost for all.
  int32_t Close();
  bool IsOpen() const { return open_; }
  bool IsHost() const { return open_ && hosting_; }
  // The host only: changes the description; every machine learns it.
  int32_t SetSessionDesc(const NetplaySessionDesc& desc);
  int32_t GetSessionDesc(NetplaySessionDesc* desc) const;

  int32_t CreatePlayer(uint32_t* id, const std::string& shortName, const std::string& longName,
                       const void* data, uint32_t dataSize, uint32_t flags);
  // The host only: whether its game has taken a remote player in. A session
  // counts as full (for listing, joining and new players) only with as many
  // players kept as it has room for, this machine's own among them; a new
  // player takes the place of one not kept (the one made first), so that
  // players that never take part cannot shut the session.
  int32_t KeepPlayer(uint32_t id, bool keep);
  int32_t DestroyPlayer(uint32_t id);
  int32_t EnumPlayers(std::vector<NetplayPlayer>* players);
  int32_t GetPlayerFlags(uint32_t id, uint32_t* flags);
  // With data null or size too small: the size needed and kNetplayErrBufferTooSmall.
  int32_t GetPlayerData(uint32_t id, void* data, uint32_t* size);
  int32_t GetPlayerName(uint32_t id, std::string* shortName, std::string* longName);

  // From a local player to one player, or to every other player with to 0.
  int32_t Send(uint32_t from, uint32_t to, uint32_t flags, const void* data, uint32_t size);
  // The oldest message (with kNetplayReceiveToPlayer: the oldest to *to).
  // With data null or size too small: the size needed and
  // kNetplayErrBufferTooSmall, the message kept. kNetplayErrNoMessages when none.
  // guaranteed, when given, tells whether the message came as a guaranteed one.
  int32_t Receive(uint32_t* from, uint32_t* to, uint32_t flags, void* data, uint32_t* size,
                  bool* guaranteed = nullptr);
  // The messages queued for player id (messages to all included).
  int32_t GetMessageCount(uint32_t id, uint32_t* count);

  // Takes in up to kNetplayIntakePerPoll arrived datagrams and sends again
  // what is unacknowledged. Receive and GetMessageCount take in nothing.
  void Poll();
  // The endpoint this machine's session traffic uses (tests).
  NetplayEndpoint LocalEndpoint() const;

 private:
  struct Peer;
  struct Player {
    NetplayPlayer info;
    NetplayEndpoint home;  // the machine that holds it
    bool kept = false;     // the host's game has taken it in
    uint64_t made = 0;     // the host's count of players made when it was
  };
  struct Message {
    uint32_t from;
    uint32_t to;
    std::vector<uint8_t> bytes;
    bool guaranteed = false;
  };
  struct Found {
    NetplaySessionDesc desc;
    NetplayEndpoint host;
  };

  bool EnsureLink(uint16_t port);
  void SendReliable(const NetplayEndpoint& to, const std::vector<uint8_t>& body);
  void SendPlain(const NetplayEndpoint& to, const std::vector<uint8_t>& body);
  void HandleDatagram(const NetplayEndpoint& from, const std::vector<uint8_t>& bytes);
  void HandleReliable(const NetplayEndpoint& from, const uint8_t* frame, size_t size);
  void HandleBody(const NetplayEndpoint& from, const uint8_t* data, size_t size, bool guaranteed);
  Peer* FindPeer(const NetplayEndpoint& endpoint);
  // The peer's entry, made when missing; null when the table is full of
  // machines in the session.
  Peer* MakePeer(const NetplayEndpoint& endpoint);
  bool InSession(const NetplayEndpoint& endpoint) const;
  bool HasLocalPlayer() const;
  void Queue(Message message);
  void Resend();
  void PeerLost(const NetplayEndpoint& peer);
  void AddPlayer(const Player& player, bool announce);
  void RemovePlayer(uint32_t id);
  void RemovePlayersOf(const NetplayEndpoint& home);
  void BroadcastToPeers(const std::vector<uint8_t>& body);
  void QueueSystem(uint32_t type, uint32_t id);
  void EndSession(bool keepLocalPlayers = false);
  bool WaitFor(const std::function<bool()>& done, uint32_t timeoutMs);
  bool Joinable() const;
  // Players this machine holds, or that its game has kept (the host).
  uint32_t KeptPlayers() const;
  // The host, before a new player of `maker`: when the session is full of
  // players the oldest one not kept gives way. False when none can.
  bool MakeRoomForPlayer(const NetplayEndpoint& maker);
  Player* FindPlayer(uint32_t id);
  std::vector<NetplayEndpoint> PeerEndpoints() const;

  std::unique_ptr<NetplayLink> link_;
  // Machines refused or dropped, and players made: each source once.
  LogOncePerKey admissionLog_{"Netplay: machines refused, dropped or making players"};
  uint64_t playersMade_ = 0;
  // Where the last search asked: a search of one machine takes answers only
  // from it.
  NetplayEndpoint searchTarget_{kNetplayBroadcastHost, 0};
  bool initialized_ = false;
  std::string hostText_;
  bool open_ = false;
  bool hosting_ = false;
  NetplaySessionDesc desc_;
  NetplayEndpoint hostEndpoint_;
  std::vector<Found> found_;
  std::map<uint32_t, Player> players_;
  std::deque<Message> inbox_;
  // Queued messages per receiving player id (0: to all).
  std::map<uint32_t, uint32_t> queuedFor_;
  std::map<NetplayEndpoint, std::unique_ptr<Peer>> peers_;
  uint32_t incarnation_ = 0;
  uint32_t nextPlayerId_ = 0x100;
  uint32_t requestToken_ = 0;
  // Replies awaited by Open and CreatePlayer.
  int32_t joinResult_ = 1;
  std::map<uint32_t, uint32_t> createdIds_;
};

}  // namespace platform
