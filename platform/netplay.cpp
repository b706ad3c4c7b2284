/*
 * Runs a multiplayer session over an unreliable datagram link: one machine hosts, the others join
 * it and keep copies of its player list. Poll drives everything: HandleDatagram passes guaranteed
 * frames to HandleReliable, which puts them in order, and bodies end in HandleBody, which changes
 * the session or queues messages for Receive. Calls that need an answer send a request and stay in
 * WaitFor until a handler has stored it. InitializeConnection comes first, then Open to host, or
 * EnumSessions and Open to join. The host assigns player ids and announces changes, while game
 * data goes straight to each player's machine.
 */
#include "platform/netplay.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "platform/clock.h"
#include "platform/debug_output.h"

namespace platform {

// The one provider that EnumConnections offers and InitializeConnection accepts; the three below
// are refused there as unavailable.
const NetplayGuid kNetplayProviderTcpIp = {{0x5B, 0x1E, 0x7A, 0x30, 0x8C, 0x21, 0x4F, 0x11, 0x9A,
                                            0x01, 0x54, 0x59, 0x52, 0x4F, 0x01, 0x01}};
const NetplayGuid kNetplayProviderIpx = {{0x5B, 0x1E, 0x7A, 0x30, 0x8C, 0x21, 0x4F, 0x11, 0x9A,
                                          0x01, 0x54, 0x59, 0x52, 0x4F, 0x01, 0x02}};
const NetplayGuid kNetplayProviderModem = {{0x5B, 0x1E, 0x7A, 0x30, 0x8C, 0x21, 0x4F, 0x11, 0x9A,
                                            0x01, 0x54, 0x59, 0x52, 0x4F, 0x01, 0x03}};
const NetplayGuid kNetplayProviderSerial = {{0x5B, 0x1E, 0x7A, 0x30, 0x8C, 0x21, 0x4F, 0x11, 0x9A,
                                             0x01, 0x54, 0x59, 0x52, 0x4F, 0x01, 0x04}};

namespace {

// Every datagram starts with these four bytes, then its frame kind.
constexpr uint8_t kMagic[4] = {'L', 'M', 'N', 'P'};
// The value travels as the fifth byte of a datagram, so all machines of a session must agree on
// it.
enum Frame : uint8_t { kFramePlain = 1, kFrameReliable = 2, kFrameAck = 3 };
// The first byte of a body. The values count on from 10, which makes kJoinRequest 12; a new kind
// belongs at the end, or the later ones change their meaning on the wire.
enum Body : uint8_t {
  kEnumRequest = 10,
  kEnumReply,
  kJoinRequest,
  kJoinReply,
  kCreatePlayerRequest,
  kPlayerAdded,
  kDestroyPlayerRequest,
  kPlayerRemoved,
  kData,
  kLeave,
  kSessionDescChanged,
};

// A guaranteed datagram is sent again every kResendMs until acknowledged,
// kResendTries times; then its receiver counts as lost (about 5 s).
constexpr uint32_t kResendMs = 100;
constexpr uint32_t kResendTries = 50;
// As long as one request is sent again, 50 times 100 ms, so a caller gives up at about the time
// the resending does.
constexpr uint32_t kReplyTimeoutMs = 5000;
constexpr uint32_t kCloseTimeoutMs = 1000;
// Guaranteed datagrams that arrived ahead of a missing one are kept per
// machine up to a count and a size; beyond them a datagram is dropped
// before it is acknowledged, so that its sender sends it again later.
constexpr uint32_t kMaxHeldAhead = 256;
constexpr size_t kMaxHeldBytes = 1 << 20;
// Leaves room for the headers: a guaranteed message adds 13 bytes of frame (5 + 4 + 4) and 9 of
// body (1 + 4 + 4), so 60000 becomes 60022, below the 65507 bytes a UDP datagram can carry over
// IPv4.
constexpr uint32_t kMaxMessageSize = 60000;

// Both the port a host binds and the port a search asks, so host and searchers need the same
// value.
uint16_t gSessionPort = 47624;
// Used when the connection address names no host; if this is empty too, a search goes out as a
// broadcast.
std::string gSearchHost;
// Not owned: it must outlive its use in EnsureLink. Null means a UDP link.
NetplayLinkMaker* gLinkMaker = nullptr;

// Writes numbers low byte first whatever the machine's own order, so the 16-bit value 0x1234 goes
// out as 34 12. Nothing marks the fields, so Reader has to take them in exactly the order they
// were written.
class Writer {
 public:
  void U8(uint8_t v) { bytes.push_back(v); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void Bytes(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
  }
  // Texts and blocks: u16 length, then the bytes (cut at 65535).
  void Block(const void* data, size_t size) {
    size = std::min<size_t>(size, 0xFFFF);
    U16(static_cast<uint16_t>(size));
    Bytes(data, size);
  }
  void Text(const std::string& text) { Block(text.data(), text.size()); }
  void Guid(const NetplayGuid& guid) { Bytes(guid.bytes, 16); }
  std::vector<uint8_t> bytes;
};

// Reads what Writer wrote, without copying it, so the bytes must outlive the reader. The first
// short read clears ok_ for good and later reads give zero or empty values; a handler can
// therefore read all its fields and test ok() once before it uses them.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool ok() const { return ok_; }
  size_t Left() const { return ok_ ? size_ - pos_ : 0; }
  // May point at the end of the data, so it can be dereferenced only while Left() is not zero.
  const uint8_t* Here() const { return data_ + pos_; }
  uint8_t U8() { return Take(1) ? data_[pos_ - 1] : 0; }
  uint16_t U16() {
    if (!Take(2)) return 0;
    return static_cast<uint16_t>(data_[pos_ - 2] | data_[pos_ - 1] << 8);
  }
  uint32_t U32() {
    if (!Take(4)) return 0;
    const uint8_t* p = data_ + pos_ - 4;
    // The top byte is made unsigned before the shift, because 0x80 or more shifted by 24 does not
    // fit a signed int.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
  }
  std::string Text() {
    uint16_t n = U16();
    if (!Take(n)) return {};
    return std::string(reinterpret_cast<const char*>(data_ + pos_ - n), n);
  }
  std::vector<uint8_t> Block() {
    uint16_t n = U16();
    if (!Take(n)) return {};
    return std::vector<uint8_t>(data_ + pos_ - n, data_ + pos_);
  }
  NetplayGuid Guid() {
    NetplayGuid guid;
    if (Take(16)) std::memcpy(guid.bytes, data_ + pos_ - 16, 16);
    return guid;
  }

 private:
  bool Take(size_t n) {
    // Compares with what is left instead of adding n to pos_. pos_ does not pass size_, so the
    // subtraction cannot wrap.
    if (!ok_ || size_ - pos_ < n) {
      ok_ = false;
      return false;
    }
    pos_ += n;
    return true;
  }
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

void WriteDesc(Writer& w, const NetplaySessionDesc& desc, bool withPassword) {
  w.U32(desc.flags);
  w.Guid(desc.instance);
  w.Guid(desc.application);
  w.U32(desc.maxPlayers);
  w.U32(desc.currentPlayers);
  w.Text(desc.name);
  // Without the password an empty text takes its place, which keeps the layout ReadDesc expects.
  // The descriptions sent below all leave it out.
  w.Text(withPassword ? desc.password : std::string());
  for (uint32_t user : desc.user) w.U32(user);
}

// Does not report a short datagram itself: the caller must check r.ok() before it uses the result.
NetplaySessionDesc ReadDesc(Reader& r) {
  NetplaySessionDesc desc;
  desc.flags = r.U32();
  desc.instance = r.Guid();
  desc.application = r.Guid();
  desc.maxPlayers = r.U32();
  desc.currentPlayers = r.U32();
  desc.name = r.Text();
  desc.password = r.Text();
  for (uint32_t& user : desc.user) user = r.U32();
  return desc;
}

uint32_t NowMs() { return ClockTickMs(); }

std::string EndpointText(const NetplayEndpoint& e) {
  char text[32];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u:%u", e.host >> 24, (e.host >> 16) & 0xFF, (e.host >> 8) & 0xFF,
                e.host & 0xFF, e.port);
  return text;
}

std::vector<uint8_t> Framed(Frame frame) {
  std::vector<uint8_t> bytes(kMagic, kMagic + 4);
  bytes.push_back(frame);
  return bytes;
}

}  // namespace

void NetplayInstallLinkMaker(NetplayLinkMaker* maker) { gLinkMaker = maker; }
void NetplaySetSessionPort(uint16_t port) { gSessionPort = port; }
uint16_t NetplaySessionPort() { return gSessionPort; }
void NetplaySetSearchHost(const std::string& host) { gSearchHost = host; }

// Takes dotted numbers only and leaves out untouched on failure.
bool NetplayLink::Resolve(const std::string& text, uint16_t defaultPort, NetplayEndpoint* out) {
  unsigned a, b, c, d, port = defaultPort;
  char end;
  int fields = std::sscanf(text.c_str(), "%u.%u.%u.%u:%u%c", &a, &b, &c, &d, &port, &end);
  if (fields != 4 && fields != 5) return false;
  if (a > 255 || b > 255 || c > 255 || d > 255 || port > 0xFFFF) return false;
  out->host = a << 24 | b << 16 | c << 8 | d;
  out->port = static_cast<uint16_t>(port);
  return true;
}

// What this machine knows of another one it exchanges datagrams with.
struct Netplay::Peer {
  // A guaranteed datagram as it was sent, frame included. A resend repeats the same bytes and so
  // the same sequence number, by which the receiver knows it for a copy.
  struct Pending {
    std::vector<uint8_t> datagram;
    uint32_t sentMs = 0;
    uint32_t tries = 0;
  };
  bool member = false;  // the host: the machine has joined the session
  uint32_t joinedMs = 0;  // when it joined
  // Starts at 1 because HandleReliable drops sequence 0.
  uint32_t nextSequence = 1;
  std::map<uint32_t, Pending> unacknowledged;
  // The run of the machine its guaranteed datagrams are numbered in (0: not
  // known yet), and the number expected next.
  uint32_t remoteIncarnation = 0;
  uint32_t nextExpected = 1;
  std::map<uint32_t, std::vector<uint8_t>> heldAhead;
  // The sum of the sizes in heldAhead; it has to change with every insert, removal and clear
  // there, since the size limit is checked against it.
  size_t heldBytes = 0;
  // Moved on by acknowledgements and guaranteed datagrams, not by plain ones. MakePeer uses it to
  // choose which machine gives way.
  uint32_t lastHeardMs = 0;
};

Netplay::Netplay() {
  std::random_device device;
  // The low bit keeps the number from being 0, which stands for an unknown run in Peer and is
  // dropped by HandleReliable.
  incarnation_ = device() | 1;
}

// With a session open this can take up to about a second, while Close waits for its goodbye to be
// acknowledged.
Netplay::~Netplay() { Close(); }

int32_t Netplay::EnumConnections(std::vector<NetplayConnection>* out) {
  out->clear();
  out->push_back({"Internet TCP/IP Connection", kNetplayProviderTcpIp});
  return kNetplayOk;
}

int32_t Netplay::InitializeConnection(const void* address, uint32_t size) {
  std::vector<NetplayAddressPart> parts;
  if (!NetplayEnumAddress(address, size, &parts)) return kNetplayErrInvalidParams;
  NetplayGuid provider;
  std::string host;
  for (const NetplayAddressPart& part : parts) {
    if (part.kind == kNetplayAddressProvider && part.data.size() == 16)
      std::memcpy(provider.bytes, part.data.data(), 16);
    // Taken up to the first zero byte, so that a terminator counted in the part's data does not
    // become part of the host's name.
    if (part.kind == kNetplayAddressInet) host = part.data.c_str();
  }
  if (!(provider == kNetplayProviderTcpIp)) return kNetplayErrUnavailable;
  // A second call fails even after Close, which leaves initialized_ set.
  if (initialized_) return kNetplayFail;
  hostText_ = host.empty() ? gSearchHost : host;
  initialized_ = true;
  return kNetplayOk;
}

bool Netplay::EnsureLink(uint16_t port) {
  // Port 0 means that any port will do, so a link that exists serves. Hosting asks for a
  // particular port, so a link left from a search is replaced unless it happens to have that port.
  if (link_ && (port == 0 || link_->Local().port == port)) return true;
  std::unique_ptr<NetplayLink> link = gLinkMaker ? gLinkMaker->MakeLink() : NetplayMakeUdpLink();
  if (!link || !link->Bind(port)) {
    DebugPrintf("Netplay: cannot bind port %u\n", port);
    return false;
  }
  // The old link goes only now that the new one is bound, so a failure above leaves it in use. The
  // peers go with it, because their numbering belongs to the exchange over the old link.
  link_ = std::move(link);
  peers_.clear();
  return true;
}

NetplayEndpoint Netplay::LocalEndpoint() const { return link_ ? link_->Local() : NetplayEndpoint{}; }

// Polls before the first test, so done runs at least once even with a timeout of 0. The handlers
// run inside this call, so the session may have changed or ended when it returns.
bool Netplay::WaitFor(const std::function<bool()>& done, uint32_t timeoutMs) {
  uint32_t start = NowMs();
  for (;;) {
    Poll();
    if (done()) return true;
    // The unsigned difference stays right when the tick counter wraps: start 0xFFFFFFF0 and now
    // 0x10 give 32.
    if (NowMs() - start >= timeoutMs) return false;
    ClockSleepMs(1);
  }
}

int32_t Netplay::EnumSessions(const NetplaySessionDesc& filter, uint32_t timeoutMs,
                              std::vector<NetplaySessionDesc>* found) {
  found->clear();
  if (!initialized_) return kNetplayErrNotInitialized;
  if (open_) return kNetplayFail;
  if (!EnsureLink(0)) return kNetplayErrNoConnection;
  NetplayEndpoint target{kNetplayBroadcastHost, gSessionPort};
  if (!hostText_.empty() && !link_->Resolve(hostText_, gSessionPort, &target)) {
    DebugPrintf("Netplay: unknown host \"%s\"\n", hostText_.c_str());
    return kNetplayErrNoConnection;
  }
  // Filled by HandleBody while the wait below polls, and kept afterwards, because Open looks up
  // the session to join here.
  found_.clear();
  searchTarget_ = target;
  Writer w;
  w.U8(kEnumRequest);
  w.Guid(filter.application);
  // Asked again and again through the whole wait: on a network that loses
  // many datagrams one of the exchanges still gets through.
  constexpr uint32_t kAskEveryMs = 50;
  uint32_t start = NowMs();
  uint32_t asked = 0;
  WaitFor(
      [&] {
        uint32_t elapsed = NowMs() - start;
        // The first request goes out at 0 ms, the next ones from 50 and 100 ms on. The test
        // returns false each time, so the wait lasts its full time and slower hosts still get onto
        // the list.
        if (elapsed >= asked * kAskEveryMs) {
          SendPlain(target, w.bytes);
          ++asked;
        }
        return false;
      },
      timeoutMs);
  for (const Found& f : found_) found->push_back(f.desc);
  return kNetplayOk;
}

int32_t Netplay::Open(const NetplaySessionDesc& desc, uint32_t flags) {
  if (!initialized_) return kNetplayErrNotInitialized;
  if (open_) return kNetplayFail;
  if (flags & kNetplayOpenCreate) {
    if (!EnsureLink(gSessionPort)) return kNetplayErrNoConnection;
    desc_ = desc;
    std::random_device device;
    // A new random instance replaces whatever the caller passed, so that a join meant for an
    // earlier session on this address is refused.
    for (uint8_t& b : desc_.instance.bytes) b = static_cast<uint8_t>(device());
    desc_.currentPlayers = 0;
    open_ = true;
    hosting_ = true;
    return kNetplayOk;
  }
  if (!(flags & kNetplayOpenJoin)) return kNetplayErrInvalidParams;
  // Joins only what the last search found: the sender of that reply is the one address known for
  // the host.
  auto it = std::find_if(found_.begin(), found_.end(),
                         [&](const Found& f) { return f.desc.instance == desc.instance; });
  if (it == found_.end() || !link_) return kNetplayErrNoSessions;
  hostEndpoint_ = it->host;
  // 1 marks a join that waits for its answer. It must be set before the request goes out, because
  // HandleReliable and HandleBody accept a reply only in this state; a refusal is stored there as
  // a negative result or kNetplayFail.
  joinResult_ = 1;
  Writer w;
  w.U8(kJoinRequest);
  w.Guid(desc.instance);
  w.Text(desc.password);
  SendReliable(hostEndpoint_, w.bytes);
  if (!WaitFor([&] { return joinResult_ != 1; }, kReplyTimeoutMs)) return kNetplayErrTimeout;
  if (joinResult_ != kNetplayOk) return joinResult_;
  open_ = true;
  hosting_ = false;
  return kNetplayOk;
}

// A limit of 0 means no limit. Players that may be displaced do not count: with a limit of 4 and 4
// players, of which one is local and one kept, 2 is below 4 and the session stays open, as
// MakeRoomForPlayer can free a place.
bool Netplay::Joinable() const {
  if (desc_.flags & kNetplaySessionJoinDisabled) return false;
  return !desc_.maxPlayers || KeptPlayers() < desc_.maxPlayers;
}

uint32_t Netplay::KeptPlayers() const {
  return static_cast<uint32_t>(std::count_if(players_.begin(), players_.end(), [](const auto& entry) {
    return entry.second.kept || (entry.second.info.flags & kNetplayPlayerLocal);
  }));
}

// Makes a place in a full session by removing the player made first among those neither kept nor
// local; made is a rising counter, so the smallest is the oldest. Without such a player it returns
// false and changes nothing.
bool Netplay::MakeRoomForPlayer(const NetplayEndpoint& maker) {
  if (!desc_.maxPlayers || players_.size() < desc_.maxPlayers) return true;
  const Player* oldest = nullptr;
  for (const auto& [id, player] : players_)
    if (!player.kept && !(player.info.flags & kNetplayPlayerLocal) && (!oldest || player.made < oldest->made))
      oldest = &player;
  if (!oldest) {
    if (admissionLog_.First(EndpointText(maker) + " full"))
      DebugPrintf("Netplay: the session is full: %s makes no player\n", EndpointText(maker).c_str());
    return false;
  }
  if (admissionLog_.First(EndpointText(oldest->home) + " gives way to " + EndpointText(maker)))
    DebugPrintf("Netplay: player %u of %s takes no part: it gives way to a player of %s\n", oldest->info.id,
                EndpointText(oldest->home).c_str(), EndpointText(maker).c_str());
  // Has to follow the log text above, because it erases the entry that oldest points to.
  RemovePlayer(oldest->info.id);
  return true;
}

// Marks a player as taking part, which protects it in MakeRoomForPlayer and counts it in Joinable.
// The mark lives at the host alone and is not sent to the others.
int32_t Netplay::KeepPlayer(uint32_t id, bool keep) {
  if (!IsHost()) return kNetplayErrAccessDenied;
  Player* player = FindPlayer(id);
  if (!player) return kNetplayErrInvalidPlayer;
  player->kept = keep;
  return kNetplayOk;
}

// For a host the machines that joined, for a client just its host, and nothing without a session.
// The result is a copy, so a caller can walk it while SendReliable adds peers to peers_ or removes
// them.
std::vector<NetplayEndpoint> Netplay::PeerEndpoints() const {
  std::vector<NetplayEndpoint> out;
  if (hosting_) {
    for (const auto& [endpoint, peer] : peers_)
      if (peer->member) out.push_back(endpoint);
  } else if (open_) {
    out.push_back(hostEndpoint_);
  }
  return out;
}

int32_t Netplay::Close() {
  if (!open_) return kNetplayOk;
  Writer w;
  w.U8(kLeave);
  // Collected while the session is still open, because EndSession clears what PeerEndpoints goes
  // by.
  std::vector<NetplayEndpoint> peers = PeerEndpoints();
  for (const NetplayEndpoint& peer : peers) SendReliable(peer, w.bytes);
  // Waits until each goodbye is acknowledged, since EndSession discards what is unacknowledged and
  // would end the resending. A peer that is gone from peers_ counts as done.
  WaitFor(
      [&] {
        for (const NetplayEndpoint& peer : peers) {
          auto it = peers_.find(peer);
          if (it != peers_.end() && !it->second->unacknowledged.empty()) return false;
        }
        return true;
      },
      kCloseTimeoutMs);
  EndSession();
  // Emptied together, because queuedFor_ holds the counts of what is in inbox_.
  inbox_.clear();
  queuedFor_.clear();
  return kNetplayOk;
}

void Netplay::EndSession(bool keepLocalPlayers) {
  open_ = false;
  hosting_ = false;
  // A lost session keeps this machine's own players, so that they can still
  // take the messages that arrived before the loss and the loss itself.
  for (auto it = players_.begin(); it != players_.end();)
    it = keepLocalPlayers && (it->second.info.flags & kNetplayPlayerLocal) ? std::next(it) : players_.erase(it);
  // The peers stay, with their numbering: this can run from inside HandleReliable while it
  // delivers datagrams of one of them.
  for (auto& [endpoint, peer] : peers_) {
    peer->member = false;
    peer->unacknowledged.clear();
  }
  desc_ = NetplaySessionDesc{};
}

int32_t Netplay::SetSessionDesc(const NetplaySessionDesc& desc) {
  if (!IsHost()) return kNetplayErrAccessDenied;
  // The instance identifies the session to those who join, and the count follows players_, so the
  // caller's values for both are ignored.
  NetplayGuid instance = desc_.instance;
  uint32_t current = desc_.currentPlayers;
  desc_ = desc;
  desc_.instance = instance;
  desc_.currentPlayers = current;
  Writer w;
  w.U8(kSessionDescChanged);
  WriteDesc(w, desc_, false);
  BroadcastToPeers(w.bytes);
  return kNetplayOk;
}

int32_t Netplay::GetSessionDesc(NetplaySessionDesc* desc) const {
  if (!open_) return kNetplayErrNoConnection;
  *desc = desc_;
  return kNetplayOk;
}

namespace {

void WritePlayer(Writer& w, const NetplayPlayer& player, const NetplayEndpoint& home) {
  w.U32(player.id);
  // Being local is true on one machine only, so the flag is taken off here and again in
  // ReadPlayer; each receiver decides it anew.
  w.U32(player.flags & ~kNetplayPlayerLocal);
  w.Text(player.shortName);
  w.Text(player.longName);
  w.Block(player.data.data(), player.data.size());
  w.U32(home.host);
  w.U16(home.port);
}

void ReadPlayer(Reader& r, NetplayPlayer* player, NetplayEndpoint* home) {
  player->id = r.U32();
  player->flags = r.U32() & ~kNetplayPlayerLocal;
  player->shortName = r.Text();
  player->longName = r.Text();
  player->data = r.Block();
  home->host = r.U32();
  home->port = r.U16();
}

}  // namespace

Netplay::Player* Netplay::FindPlayer(uint32_t id) {
  auto it = players_.find(id);
  return it == players_.end() ? nullptr : &it->second;
}

bool Netplay::HasLocalPlayer() const {
  return std::any_of(players_.begin(), players_.end(), [](const auto& entry) {
    return (entry.second.info.flags & kNetplayPlayerLocal) != 0;
  });
}

// Queues a message from 0 to 0, that is from the system to all. Without a local player nobody
// could take it, so it is dropped, except for the loss of the session. Messages about a player are
// 12 bytes long (type, player type, id), the others just the 4 bytes of the type.
void Netplay::QueueSystem(uint32_t type, uint32_t id) {
  if (!HasLocalPlayer() && type != kNetplaySysSessionLost) return;
  Writer w;
  w.U32(type);
  if (type == kNetplaySysCreatePlayerOrGroup || type == kNetplaySysDestroyPlayerOrGroup) {
    w.U32(kNetplayPlayerTypePlayer);
    w.U32(id);
  }
  Queue({0, 0, std::move(w.bytes)});
}

// Keeps queuedFor_, the number of waiting messages per receiver, in step with inbox_. Each message
// must enter through here, and Receive and DestroyPlayer adjust the counts when they take messages
// out.
void Netplay::Queue(Message message) {
  queuedFor_[message.to] += 1;
  inbox_.push_back(std::move(message));
}

void Netplay::AddPlayer(const Player& player, bool announce) {
  players_[player.info.id] = player;
  // Set after the copy, so the order of making is this machine's own and does not come from the
  // caller's record.
  players_[player.info.id].made = ++playersMade_;
  desc_.currentPlayers = static_cast<uint32_t>(players_.size());
  if (announce) QueueSystem(kNetplaySysCreatePlayerOrGroup, player.info.id);
}

void Netplay::RemovePlayer(uint32_t id) {
  // An unknown id ends here, so removing a player twice neither queues a second message nor tells
  // the peers again.
  if (!players_.erase(id)) return;
  desc_.currentPlayers = static_cast<uint32_t>(players_.size());
  QueueSystem(kNetplaySysDestroyPlayerOrGroup, id);
  if (hosting_) {
    Writer w;
    w.U8(kPlayerRemoved);
    w.U32(id);
    BroadcastToPeers(w.bytes);
  }
}

void Netplay::RemovePlayersOf(const NetplayEndpoint& home) {
  // Collected first, because RemovePlayer erases from players_ and would invalidate the loop's
  // iterator.
  std::vector<uint32_t> ids;
  for (const auto& [id, player] : players_)
    if (!(player.info.flags & kNetplayPlayerLocal) && player.home == home) ids.push_back(id);
  for (uint32_t id : ids) RemovePlayer(id);
}

void Netplay::BroadcastToPeers(const std::vector<uint8_t>& body) {
  if (!hosting_) return;
  for (const NetplayEndpoint& peer : PeerEndpoints()) SendReliable(peer, body);
}

// The host makes the player at once, while a client asks the host and waits up to kReplyTimeoutMs
// for the id. The maker gets no system message about its own player, just the id.
int32_t Netplay::CreatePlayer(uint32_t* id, const std::string& shortName,
                              const std::string& longName, const void* data, uint32_t dataSize,
                              uint32_t flags) {
  if (!open_) return kNetplayErrNoConnection;
  if (dataSize > 0xFFFF || (dataSize && !data)) return kNetplayErrInvalidParams;
  Player player;
  player.info.shortName = shortName;
  player.info.longName = longName;
  player.info.flags = (flags & ~kNetplayPlayerLocal);
  if (dataSize) player.info.data.assign(static_cast<const uint8_t*>(data),
                                        static_cast<const uint8_t*>(data) + dataSize);
  if (hosting_) {
    if (!MakeRoomForPlayer(link_->Local())) return kNetplayErrSessionFull;
    player.info.id = nextPlayerId_++;
    player.home = link_->Local();
    Writer w;
    w.U8(kPlayerAdded);
    // Token 0 marks an announcement; a client's request carries its own token, which comes back in
    // the answer.
    w.U32(0);
    WritePlayer(w, player.info, player.home);
    BroadcastToPeers(w.bytes);
    player.info.flags |= kNetplayPlayerLocal;
    AddPlayer(player, false);
    *id = player.info.id;
    return kNetplayOk;
  }
  // Ties the answer to this request, so that one arriving after its timeout is not taken for the
  // answer to a later request.
  uint32_t token = ++requestToken_;
  Writer w;
  w.U8(kCreatePlayerRequest);
  w.U32(token);
  WritePlayer(w, player.info, {});
  SendReliable(hostEndpoint_, w.bytes);
  // Also ends when the session does, because a poll in the meantime may find the host lost or hear
  // it leave.
  if (!WaitFor([&] { return createdIds_.count(token) != 0 || !open_; }, kReplyTimeoutMs))
    return kNetplayErrTimeout;
  if (!open_) return kNetplayErrNoConnection;
  uint32_t created = createdIds_[token];
  createdIds_.erase(token);
  // The host answers with id 0 when it has no place for the player.
  if (!created) return kNetplayErrSessionFull;
  *id = created;
  return kNetplayOk;
}

int32_t Netplay::DestroyPlayer(uint32_t id) {
  Player* player = FindPlayer(id);
  if (!player || !(player->info.flags & kNetplayPlayerLocal)) return kNetplayErrInvalidPlayer;
  if (hosting_) {
    RemovePlayer(id);
  } else {
    // Removed here without waiting for the host. The kPlayerRemoved that the host then sends back
    // finds no such player and is ignored.
    players_.erase(id);
    Writer w;
    w.U8(kDestroyPlayerRequest);
    w.U32(id);
    SendReliable(hostEndpoint_, w.bytes);
  }
  // Messages still queued for the player go with it.
  std::erase_if(inbox_, [&](const Message& m) { return m.to == id; });
  queuedFor_.erase(id);
  return kNetplayOk;
}

int32_t Netplay::EnumPlayers(std::vector<NetplayPlayer>* players) {
  if (!open_) return kNetplayErrNoConnection;
  players->clear();
  for (const auto& [id, player] : players_) players->push_back(player.info);
  return kNetplayOk;
}

int32_t Netplay::GetPlayerFlags(uint32_t id, uint32_t* flags) {
  Player* player = FindPlayer(id);
  if (!player) return kNetplayErrInvalidPlayer;
  *flags = player->info.flags;
  return kNetplayOk;
}

int32_t Netplay::GetPlayerData(uint32_t id, void* data, uint32_t* size) {
  Player* player = FindPlayer(id);
  if (!player) return kNetplayErrInvalidPlayer;
  uint32_t needed = static_cast<uint32_t>(player->info.data.size());
  // A null buffer asks for the size: it is stored in size and the call returns
  // kNetplayErrBufferTooSmall.
  if (!data || *size < needed) {
    *size = needed;
    return kNetplayErrBufferTooSmall;
  }
  if (needed) std::memcpy(data, player->info.data.data(), needed);
  *size = needed;
  return kNetplayOk;
}

int32_t Netplay::GetPlayerName(uint32_t id, std::string* shortName, std::string* longName) {
  Player* player = FindPlayer(id);
  if (!player) return kNetplayErrInvalidPlayer;
  *shortName = player->info.shortName;
  *longName = player->info.longName;
  return kNetplayOk;
}

int32_t Netplay::Send(uint32_t from, uint32_t to, uint32_t flags, const void* data,
                      uint32_t size) {
  if (!open_) return kNetplayErrNoConnection;
  if (size > kMaxMessageSize || (size && !data)) return kNetplayErrInvalidParams;
  Player* sender = FindPlayer(from);
  if (!sender || !(sender->info.flags & kNetplayPlayerLocal)) return kNetplayErrInvalidPlayer;
  const auto* bytes = static_cast<const uint8_t*>(data);
  std::vector<NetplayEndpoint> homes;
  // To all: each other local player gets its own queued copy, and each remote machine one datagram
  // however many players it holds. If player 1 sends, 2 is local and 3 and 4 share a machine, that
  // makes one queued message and one datagram.
  if (to == 0) {
    for (const auto& [id, player] : players_) {
      if (id == from) continue;
      if (player.info.flags & kNetplayPlayerLocal)
        Queue({from, id, std::vector<uint8_t>(bytes, bytes + size), true});
      else if (std::find(homes.begin(), homes.end(), player.home) == homes.end())
        homes.push_back(player.home);
    }
  } else {
    Player* receiver = FindPlayer(to);
    if (!receiver) return kNetplayErrInvalidPlayer;
    if (receiver->info.flags & kNetplayPlayerLocal)
      Queue({from, to, std::vector<uint8_t>(bytes, bytes + size), true});
    else
      homes.push_back(receiver->home);
  }
  Writer w;
  w.U8(kData);
  w.U32(from);
  w.U32(to);
  w.Bytes(bytes, size);
  for (const NetplayEndpoint& home : homes) {
    if (flags & kNetplaySendGuaranteed)
      SendReliable(home, w.bytes);
    else
      SendPlain(home, w.bytes);
  }
  return kNetplayOk;
}

// Takes the oldest message, or with kNetplayReceiveToPlayer the oldest one addressed to the player
// in *to or to all.
int32_t Netplay::Receive(uint32_t* from, uint32_t* to, uint32_t flags, void* data,
                         uint32_t* size, bool* guaranteed) {
  auto it = inbox_.begin();
  if (flags & kNetplayReceiveToPlayer)
    it = std::find_if(inbox_.begin(), inbox_.end(),
                      [&](const Message& m) { return m.to == *to || m.to == 0; });
  if (it == inbox_.end()) return kNetplayErrNoMessages;
  uint32_t needed = static_cast<uint32_t>(it->bytes.size());
  // The message stays queued, so the caller can come back with a buffer of the size given.
  if (!data || *size < needed) {
    *size = needed;
    return kNetplayErrBufferTooSmall;
  }
  if (needed) std::memcpy(data, it->bytes.data(), needed);
  *size = needed;
  *from = it->from;
  // When a player asked and the message was to all, *to keeps that player's id.
  if (it->to != 0 || !(flags & kNetplayReceiveToPlayer)) *to = it->to;
  if (guaranteed) *guaranteed = it->guaranteed;
  // The count is lowered before the erase below, which would invalidate the iterator read here. An
  // entry that reaches zero is removed.
  auto queued = queuedFor_.find(it->to);
  if (queued != queuedFor_.end() && --queued->second == 0) queuedFor_.erase(queued);
  inbox_.erase(it);
  return kNetplayOk;
}

int32_t Netplay::GetMessageCount(uint32_t id, uint32_t* count) {
  Player* player = FindPlayer(id);
  if (!player || !(player->info.flags & kNetplayPlayerLocal)) return kNetplayErrInvalidPlayer;
  *count = 0;
  // Counts what Receive would offer this player: messages to it and messages to all, which are
  // kept under 0.
  for (uint32_t to : {id, 0u}) {
    auto queued = queuedFor_.find(to);
    if (queued != queuedFor_.end()) *count += queued->second;
  }
  return kNetplayOk;
}

// Sent once and without making a peer, so an answer to a stranger's search takes no place in
// peers_.
void Netplay::SendPlain(const NetplayEndpoint& to, const std::vector<uint8_t>& body) {
  if (!link_) return;
  std::vector<uint8_t> datagram = Framed(kFramePlain);
  datagram.insert(datagram.end(), body.begin(), body.end());
  link_->SendTo(to, datagram.data(), datagram.size());
}

Netplay::Peer* Netplay::FindPeer(const NetplayEndpoint& endpoint) {
  auto it = peers_.find(endpoint);
  return it == peers_.end() ? nullptr : it->second.get();
}

// Tells whether a machine belongs to this session: it joined here, it is the host of this client
// (already while the join waits for its answer), or it holds a player known here. HandleReliable
// uses it to decide whose datagrams it may hold.
bool Netplay::InSession(const NetplayEndpoint& endpoint) const {
  auto it = peers_.find(endpoint);
  if (it != peers_.end() && it->second->member) return true;
  if (!hosting_ && endpoint == hostEndpoint_ && (open_ || joinResult_ == 1)) return true;
  return std::any_of(players_.begin(), players_.end(), [&](const auto& entry) {
    return !(entry.second.info.flags & kNetplayPlayerLocal) && entry.second.home == endpoint;
  });
}

// Finds or makes the record of a machine. At kNetplayMaxPeers another one has to give way, and the
// result is null when all of them keep their place, so callers must check it.
Netplay::Peer* Netplay::MakePeer(const NetplayEndpoint& endpoint) {
  if (Peer* peer = FindPeer(endpoint)) return peer;
  if (peers_.size() >= kNetplayMaxPeers) {
    // Machines that tried the session and went, or strangers, give way
    // first, the one heard from longest ago; then machines that joined and
    // hold no player, the one that joined first. A machine whose players
    // are in the session, and a client's host, keep their place.
    auto keepsPlace = [&](const NetplayEndpoint& e) {
      if (!hosting_ && e == hostEndpoint_ && (open_ || joinResult_ == 1)) return true;
      return std::any_of(players_.begin(), players_.end(), [&](const auto& entry) {
        return !(entry.second.info.flags & kNetplayPlayerLocal) && entry.second.home == e;
      });
    };
    auto oldest = peers_.end();
    for (auto it = peers_.begin(); it != peers_.end(); ++it) {
      if (keepsPlace(it->first)) continue;
      if (oldest == peers_.end()) {
        oldest = it;
        continue;
      }
      const Peer& a = *it->second;
      const Peer& b = *oldest->second;
      // A machine that has not joined goes before one that has; two of a kind are compared by
      // time. The signed difference survives a wrap of the clock: 0xFFFFFFF0 against 0x10 gives
      // -32 and so counts as earlier.
      bool before = a.member != b.member ? !a.member
                    : a.member           ? static_cast<int32_t>(a.joinedMs - b.joinedMs) < 0
                                         : static_cast<int32_t>(a.lastHeardMs - b.lastHeardMs) < 0;
      if (before) oldest = it;
    }
    if (oldest == peers_.end()) {
      if (admissionLog_.First(EndpointText(endpoint) + " no room"))
        DebugPrintf("Netplay: no room for another machine: what %s sends is dropped\n",
                    EndpointText(endpoint).c_str());
      return nullptr;
    }
    if (oldest->second->member && admissionLog_.First(EndpointText(oldest->first) + " gives way"))
      DebugPrintf("Netplay: %s joined and made no player: it gives way to %s\n", EndpointText(oldest->first).c_str(),
                  EndpointText(endpoint).c_str());
    // Destroys the record with its unacknowledged datagrams; a pointer to it must not be used any
    // more.
    peers_.erase(oldest);
  }
  auto& slot = peers_[endpoint];
  slot = std::make_unique<Peer>();
  slot->lastHeardMs = NowMs();
  return slot.get();
}

// Sends at once and keeps the datagram for Resend until its acknowledgement comes. Numbers run
// separately for each peer, and the datagram is dropped if no peer can be made.
void Netplay::SendReliable(const NetplayEndpoint& to, const std::vector<uint8_t>& body) {
  if (!link_) return;
  Peer* made = MakePeer(to);
  if (!made) return;
  Peer& peer = *made;
  uint32_t sequence = peer.nextSequence++;
  Writer w;
  w.bytes = Framed(kFrameReliable);
  w.U32(incarnation_);
  w.U32(sequence);
  w.Bytes(body.data(), body.size());
  Peer::Pending& pending = peer.unacknowledged[sequence];
  pending.datagram = std::move(w.bytes);
  pending.sentMs = NowMs();
  pending.tries = 1;
  link_->SendTo(to, pending.datagram.data(), pending.datagram.size());
}

void Netplay::Poll() {
  if (!link_) return;
  NetplayEndpoint from;
  std::vector<uint8_t> datagram;
  // A bounded batch per poll, and none while the players have plenty to
  // read, so that a flood holds neither the game nor its memory.
  for (uint32_t i = 0; i < kNetplayIntakePerPoll && link_ && inbox_.size() < kNetplayMaxQueued &&
                       link_->ReceiveFrom(&from, &datagram);
       ++i)
    HandleDatagram(from, datagram);
  // Comes after the intake, so that acknowledgements just read prevent needless copies.
  Resend();
}

void Netplay::Resend() {
  uint32_t now = NowMs();
  // Losses are handled after the loop, because PeerLost clears the map being walked and can send
  // to other machines, which may change peers_.
  std::vector<NetplayEndpoint> lost;
  for (auto& [endpoint, peer] : peers_) {
    for (auto& [sequence, pending] : peer->unacknowledged) {
      if (now - pending.sentMs < kResendMs) continue;
      // The first sending counts as try 1, so with a poll every few milliseconds the 50th goes out
      // at about 4900 ms and the machine is given up at about 5000 ms.
      if (pending.tries >= kResendTries) {
        lost.push_back(endpoint);
        break;
      }
      pending.tries += 1;
      pending.sentMs = now;
      link_->SendTo(endpoint, pending.datagram.data(), pending.datagram.size());
    }
  }
  for (const NetplayEndpoint& endpoint : lost) PeerLost(endpoint);
}

void Netplay::PeerLost(const NetplayEndpoint& endpoint) {
  auto it = peers_.find(endpoint);
  if (it == peers_.end()) return;
  it->second->unacknowledged.clear();
  bool wasMember = it->second->member;
  // Cleared before its players are removed, so that the broadcasts about them do not go to the
  // lost machine itself. A peer that was neither member nor host just loses its waiting datagrams.
  it->second->member = false;
  if (hosting_ && wasMember) {
    DebugOutput("Netplay: a machine stopped answering and left the session\n");
    RemovePlayersOf(endpoint);
  } else if (open_ && !hosting_ && endpoint == hostEndpoint_) {
    DebugOutput("Netplay: the host stopped answering; the session is lost\n");
    // The order matters: ending the session keeps the local players and the inbox, and the loss is
    // then queued behind the messages that came before it.
    EndSession(true);
    QueueSystem(kNetplaySysSessionLost, 0);
  }
}

void Netplay::HandleDatagram(const NetplayEndpoint& from, const std::vector<uint8_t>& bytes) {
  // Four bytes of kMagic and one of frame kind are the least a datagram can have; anything else is
  // dropped without an answer.
  if (bytes.size() < 5 || std::memcmp(bytes.data(), kMagic, 4) != 0) return;
  Reader r(bytes.data() + 5, bytes.size() - 5);
  switch (bytes[4]) {
    case kFramePlain:
      HandleBody(from, r.Here(), r.Left(), false);
      return;
    case kFrameAck: {
      uint32_t incarnation = r.U32();
      uint32_t sequence = r.U32();
      Peer* peer = FindPeer(from);
      // An acknowledgement repeats the run number of the datagram it answers. One meant for an
      // earlier run of this machine therefore cannot clear a new datagram with the same sequence.
      if (r.ok() && incarnation == incarnation_ && peer && peer->unacknowledged.erase(sequence))
        peer->lastHeardMs = NowMs();
      return;
    }
    case kFrameReliable:
      HandleReliable(from, r.Here(), r.Left());
      return;
    default:
      return;
  }
}

// Decides whether the sender's numbering is accepted, acknowledges the datagram, holds it, and
// then delivers all that is in order. A datagram dropped before its acknowledgement is sent again
// by its sender; one dropped after it would be lost.
void Netplay::HandleReliable(const NetplayEndpoint& from, const uint8_t* frame, size_t size) {
  Reader r(frame, size);
  uint32_t incarnation = r.U32();
  uint32_t sequence = r.U32();
  if (!r.ok() || sequence == 0 || incarnation == 0) return;
  // The kind is looked at before delivery because only a join may start a new numbering. An empty
  // body gives 0, which is no kind.
  uint8_t body = r.Left() ? *r.Here() : 0;
  Peer* peer = FindPeer(from);
  bool sameRun = peer && peer->remoteIncarnation == incarnation;
  // Compared by signed difference, which also holds across a wrap: with 5 expected, sequence 3
  // gives -2 and is older.
  bool older = sameRun && static_cast<int32_t>(sequence - peer->nextExpected) < 0;
  // A machine's numbering starts at its join, and at the host's answer to
  // it: that is how a machine that started over, or that this one forgot,
  // comes back. Any other datagram of a run this machine does not know is
  // dropped unanswered, so that it can neither move the numbering nor be
  // acknowledged and lost.
  bool joinRequest = body == kJoinRequest && IsHost();
  bool joinReply = body == kJoinReply && !open_ && !hosting_ && joinResult_ == 1 &&
                   from == hostEndpoint_;
  // An older join request counts as a fresh start only from a machine that is not a member. From a
  // member in the same run it is a late copy, and restarting the numbering for it would deliver
  // old datagrams again.
  bool startsOver = (joinRequest && (!sameRun || (older && !peer->member))) ||
                    (joinReply && (!sameRun || older));
  if (startsOver) {
    if (!peer) peer = MakePeer(from);
    if (!peer) return;
    if (!sameRun && peer->remoteIncarnation != 0) {
      // The machine started over: what it had in the session went with it.
      bool wasMember = peer->member;
      peer->member = false;
      peer->unacknowledged.clear();
      if (wasMember) {
        if (admissionLog_.First(EndpointText(from) + " starts over"))
          DebugPrintf("Netplay: %s, a machine of the session, started over and joins again\n",
                      EndpointText(from).c_str());
        RemovePlayersOf(from);
      }
    }
    peer->remoteIncarnation = incarnation;
    // The join's own number becomes the expected one, so the loop at the end delivers it right
    // away.
    peer->nextExpected = sequence;
    peer->heldAhead.clear();
    peer->heldBytes = 0;
  } else if (!sameRun) {
    // A machine whose players this one knows, heard for the first time:
    // players of a session reach each other straight.
    if ((peer && peer->remoteIncarnation != 0) || !InSession(from) ||
        (!hosting_ && from == hostEndpoint_))
      return;
    if (!peer) peer = MakePeer(from);
    if (!peer) return;
    // nextExpected stays at 1, where a peer's numbering begins: if 2 arrives first, it is held
    // until 1 has come. The host is excluded above, as its numbering begins with its answer to the
    // join.
    peer->remoteIncarnation = incarnation;
  }
  // 0 is the datagram expected next, a negative value a copy of one delivered, and a positive
  // value the distance to the gap. Distances from 1 to 255 can be held.
  int32_t ahead = static_cast<int32_t>(sequence - peer->nextExpected);
  bool known = ahead < 0 || peer->heldAhead.count(sequence);
  // Only machines of the session have datagrams kept ahead of a missing one.
  if (!known && ahead > 0 &&
      (static_cast<uint32_t>(ahead) >= kMaxHeldAhead ||
       peer->heldBytes + r.Left() > kMaxHeldBytes || !InSession(from)))
    return;
  // Copies are acknowledged as well: the first acknowledgement may have been lost, and without
  // another the sender would go on until it gave this machine up.
  Writer ack;
  ack.bytes = Framed(kFrameAck);
  ack.U32(incarnation);
  ack.U32(sequence);
  link_->SendTo(from, ack.bytes.data(), ack.bytes.size());
  peer->lastHeardMs = NowMs();
  if (known) return;  // a copy of one delivered or held
  // Even the expected datagram passes through heldAhead, so that the loop below is the one place
  // of delivery.
  peer->heldAhead.emplace(sequence, std::vector<uint8_t>(r.Here(), r.Here() + r.Left()));
  peer->heldBytes += r.Left();
  // Deliver in order; a handler may end the session but never drops peers.
  for (;;) {
    Peer* next = FindPeer(from);
    if (!next) return;
    auto held = next->heldAhead.find(next->nextExpected);
    if (held == next->heldAhead.end()) return;
    // Taken out and counted as delivered before the handler runs, so a handler that sends or ends
    // the session finds this peer's numbering up to date.
    std::vector<uint8_t> bytes = std::move(held->second);
    next->heldAhead.erase(held);
    next->heldBytes -= bytes.size();
    next->nextExpected += 1;
    HandleBody(from, bytes.data(), bytes.size(), true);
  }
}

// Acts on one body. Each case reads its fields, checks r.ok() and the sender's right to send that
// kind, and only then changes anything; a body that fails is dropped in silence.
void Netplay::HandleBody(const NetplayEndpoint& from, const uint8_t* data, size_t size,
                         bool guaranteed) {
  Reader r(data, size);
  uint8_t kind = r.U8();
  // Enumeration is plain, and so may data be; everything that changes the
  // session comes guaranteed.
  if (!guaranteed && kind != kEnumRequest && kind != kEnumReply && kind != kData) return;
  auto peerIt = peers_.find(from);
  Peer* peer = peerIt == peers_.end() ? nullptr : peerIt->second.get();
  // Set on a host for machines that joined, while fromHost is set on a client in an open session.
  // Both are worked out before the switch, so they describe the sender as it was before this body.
  bool fromMember = hosting_ && peer && peer->member;
  bool fromHost = open_ && !hosting_ && from == hostEndpoint_;
  switch (kind) {
    case kEnumRequest: {
      NetplayGuid application = r.Guid();
      // A session that takes nobody does not answer, so it does not show up in searches.
      if (!r.ok() || !IsHost() || !(application == desc_.application) || !Joinable()) return;
      Writer w;
      w.U8(kEnumReply);
      WriteDesc(w, desc_, false);
      SendPlain(from, w.bytes);
      return;
    }
    case kEnumReply: {
      NetplaySessionDesc desc = ReadDesc(r);
      if (!r.ok() || open_) return;
      // A search of one machine hears only that machine; a machine hosts one
      // session, the one it named last.
      if (searchTarget_.host != kNetplayBroadcastHost && !(from == searchTarget_)) return;
      for (Found& f : found_)
        if (f.host == from) {
          f.desc = desc;
          return;
        }
      // The list stops growing at 64 hosts, though the entries already in it are still brought up
      // to date.
      if (found_.size() < 64) found_.push_back({desc, from});
      return;
    }
    case kJoinRequest: {
      NetplayGuid instance = r.Guid();
      std::string password = r.Text();
      if (!r.ok() || !IsHost() || !peer) return;
      Writer w;
      w.U8(kJoinReply);
      // These tests choose the log text and must stay in the same order as the chain below, which
      // chooses the answer.
      const char* refused = !(instance == desc_.instance)     ? "it names another session"
                            : password != desc_.password       ? "its password is wrong"
                            : !peer->member && !Joinable()     ? "the session is closed or full"
                                                               : nullptr;
      if (refused && admissionLog_.First(EndpointText(from) + " " + refused))
        DebugPrintf("Netplay: the join of %s is refused: %s\n", EndpointText(from).c_str(), refused);
      if (!(instance == desc_.instance)) {
        w.U32(static_cast<uint32_t>(kNetplayErrNoSessions));
      } else if (password != desc_.password) {
        // The password is tested before the room, so a wrong one is reported as such even when the
        // session is full.
        w.U32(static_cast<uint32_t>(kNetplayErrInvalidPassword));
      } else if (!peer->member && !Joinable()) {
        w.U32(static_cast<uint32_t>(kNetplayErrAccessDenied));
      } else {
        // A member that asks again is accepted even if the session is full by now, and keeps its
        // first join time, which MakePeer orders members by.
        if (!peer->member) peer->joinedMs = NowMs();
        peer->member = true;
        w.U32(kNetplayOk);
        WriteDesc(w, desc_, false);
        // The count must match the records that follow, as the joining machine reads that many.
        // The host's own players go out with its link's address.
        w.U32(static_cast<uint32_t>(players_.size()));
        for (const auto& [id, player] : players_)
          WritePlayer(w, player.info,
                      player.info.flags & kNetplayPlayerLocal ? link_->Local() : player.home);
      }
      SendReliable(from, w.bytes);
      return;
    }
    case kJoinReply: {
      int32_t result = static_cast<int32_t>(r.U32());
      // Accepted once, and only while Open waits for this host; later replies find joinResult_
      // changed.
      if (!r.ok() || open_ || from != hostEndpoint_ || joinResult_ != 1) return;
      if (result != kNetplayOk) {
        joinResult_ = result < 0 ? result : kNetplayFail;
        return;
      }
      NetplaySessionDesc desc = ReadDesc(r);
      uint32_t count = r.U32();
      // Read into a map of its own, so that a reply cut short leaves desc_ and players_ as they
      // were.
      std::map<uint32_t, Player> players;
      for (uint32_t i = 0; i < count && r.ok() && i < 256; ++i) {
        Player player;
        ReadPlayer(r, &player.info, &player.home);
        // The host's own players are reached where its datagrams come from.
        if (player.home.host == 0) player.home = from;
        players[player.info.id] = player;
      }
      if (!r.ok()) {
        joinResult_ = kNetplayFail;
        return;
      }
      desc_ = desc;
      players_ = std::move(players);
      // Set last: Open's wait ends on it and then relies on the description and the players being
      // in place.
      joinResult_ = kNetplayOk;
      return;
    }
    case kCreatePlayerRequest: {
      uint32_t token = r.U32();
      Player player;
      // The home sent along is ignored; the address the request came from is used instead, so a
      // client cannot make a player for another machine.
      NetplayEndpoint ignored;
      ReadPlayer(r, &player.info, &ignored);
      if (!r.ok() || !fromMember) return;
      uint32_t id = 0;
      if (MakeRoomForPlayer(from)) {
        id = nextPlayerId_++;
        if (admissionLog_.First(EndpointText(from) + " makes"))
          DebugPrintf("Netplay: %s makes player %u\n", EndpointText(from).c_str(), id);
        player.info.id = id;
        player.home = from;
        // The other members hear of the player with token 0, while the asking machine gets the
        // same record with its own token below.
        Writer others;
        others.U8(kPlayerAdded);
        others.U32(0);
        WritePlayer(others, player.info, from);
        for (const NetplayEndpoint& endpoint : PeerEndpoints())
          if (!(endpoint == from)) SendReliable(endpoint, others.bytes);
        AddPlayer(player, true);
      }
      Writer reply;
      reply.U8(kPlayerAdded);
      reply.U32(token);
      // Remains 0 when no room could be made, which CreatePlayer reports as a full session.
      player.info.id = id;
      WritePlayer(reply, player.info, from);
      SendReliable(from, reply.bytes);
      return;
    }
    case kPlayerAdded: {
      uint32_t token = r.U32();
      Player player;
      ReadPlayer(r, &player.info, &player.home);
      if (!r.ok() || !fromHost) return;
      // With a token this answers the request of this machine: the id is stored for the waiting
      // CreatePlayer, and a player that was made is entered as local.
      if (token) {
        createdIds_[token] = player.info.id;
        if (!player.info.id) return;
        player.info.flags |= kNetplayPlayerLocal;
        player.home = {};
        AddPlayer(player, false);
        return;
      }
      // An id already known is left alone, so a repeated announcement does not replace a player or
      // queue a second message.
      if (!player.info.id || FindPlayer(player.info.id)) return;
      // The host may send no usable address for its own players; the address its datagrams come
      // from is one that reaches it.
      if (player.home.host == 0 || player.home == LocalEndpoint()) player.home = from;
      AddPlayer(player, true);
      return;
    }
    case kDestroyPlayerRequest: {
      uint32_t id = r.U32();
      Player* player = FindPlayer(id);
      // A machine can remove only players it holds itself.
      if (!r.ok() || !fromMember || !player || !(player->home == from)) return;
      RemovePlayer(id);
      return;
    }
    case kPlayerRemoved: {
      uint32_t id = r.U32();
      if (!r.ok() || !fromHost) return;
      Player* player = FindPlayer(id);
      // Local players are left alone here; DestroyPlayer and the end of the session remove those.
      if (player && !(player->info.flags & kNetplayPlayerLocal)) RemovePlayer(id);
      return;
    }
    case kLeave:
      if (fromMember) {
        // Cleared first, so that the machine leaving is not sent the removals of its own players.
        peer->member = false;
        RemovePlayersOf(from);
      } else if (fromHost) {
        EndSession(true);
        QueueSystem(kNetplaySysSessionLost, 0);
      }
      return;
    case kSessionDescChanged: {
      NetplaySessionDesc desc = ReadDesc(r);
      if (!r.ok() || !fromHost) return;
      // The description comes without a password, so the one held here is carried over.
      desc.password = desc_.password;
      desc_ = desc;
      QueueSystem(kNetplaySysSetSessionDesc, 0);
      return;
    }
    case kData: {
      uint32_t sender = r.U32();
      uint32_t to = r.U32();
      if (!r.ok() || !open_) return;
      // Only from a player of the session, held by the machine it came from.
      Player* player = FindPlayer(sender);
      // Stops a machine from speaking for a player held elsewhere, this machine's own ones
      // included.
      if (!player || (player->info.flags & kNetplayPlayerLocal) || !(player->home == from)) return;
      if (to != 0) {
        Player* receiver = FindPlayer(to);
        if (!receiver || !(receiver->info.flags & kNetplayPlayerLocal)) return;
      } else if (!HasLocalPlayer()) {
        return;  // to all, and this machine has nobody to take it
      }
      // A message to all is queued once with receiver 0, where Receive and GetMessageCount look in
      // addition to the player's own id.
      Queue({sender, to, std::vector<uint8_t>(r.Here(), r.Here() + r.Left()), guaranteed});
      return;
    }
    default:
      return;
  }
}

}  // namespace platform
