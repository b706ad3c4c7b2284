/*
 * Runs a game session over the platform's Netplay service: it opens or joins a session, keeps the
 * list of players, and sends and receives typed packets. The usual order is InitializeConnection,
 * then HostSession or EnumSessions and JoinSession, then CreatePlayer, before which PumpReceive
 * does nothing. Send stamps a packet, stores the reliable and sequenced kinds and may wait for
 * acknowledgements; ReceiveOne sorts arrivals into system messages, acknowledgements and library
 * messages. Handlers and hooks may remove players or close the session, so a player pointer must
 * not be kept across them.
 */
#include "net/lib/linkmesh_session.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "net/lib/lzrw1.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/dialog.h"

using namespace platform;

const char kLinkmeshBanner[] = "Linkmesh $Revision: 67 $ $Date: 8/10/98 16:24 $ REL";

namespace {

// A starting size and not a limit: Send and ReceiveOne enlarge the buffer when a packet needs
// more.
constexpr uint32_t kPacketBufferSize = 1000;
constexpr int32_t kStoreCapacity = 30;
constexpr uint32_t kStoreLargestPacket = 268;
// Two bytes of counter, four of send time and four of the user value, as Ping lays them out.
constexpr uint32_t kPingBodySize = 10;
// Two 32-bit lengths, unpacked then packed, ahead of the data.
constexpr uint32_t kBigHeaderSize = 8;
constexpr int kMaxReceiveDepth = 10;

// The application id every cabinet of the game uses: enumeration lists only
// its sessions.
constexpr NetplayGuid kApplicationGuid = {{0x7C, 0x3A, 0x91, 0x0E, 0x52, 0xD4, 0x4B, 0x8F, 0xA6,
                                           0x13, 0x2E, 0x77, 0xC9, 0x05, 0x6B, 0xD1}};

// Counts ReceiveOne calls now on the stack. It is one counter for the whole program, so nested
// receives of different sessions add up.
int gReceiveDepth = 0;

// Stamps lastHeard. KeepAlive skips a player whose lastHeard is 0, so a tick of exactly 0 is moved
// to 1.
uint32_t Now() {
  uint32_t now = ClockTickMs();
  return now ? now : 1;  // 0 means "never heard"
}

bool Failed(HRESULT hr) { return hr < 0; }

}  // namespace

LinkmeshSession::LinkmeshSession() {
  applicationGuid = kApplicationGuid;
  receivePacket_.buffer.Reserve(kPacketBufferSize);
  receivePacket_.Reset();
  sendPacket_.buffer.Reserve(kPacketBufferSize);
  sendPacket_.Reset();
  sentStore_.Configure(kStoreCapacity, kStoreLargestPacket, false, false);
  receivedStore_.Configure(kStoreCapacity, kStoreLargestPacket, true, false);
}

LinkmeshSession::~LinkmeshSession() {
  // The leaving message has to go out before Release, which destroys the local player and drops
  // the service that Send needs.
  closing_ = 1;
  if (netplay_ && localPlayerCreated_)
    Send(LM_MSG_PLAYER_LEAVING, nullptr, 0, 0, PACKET_RELIABLE, reliableSendFlags);
  Release();
  ClearSessionState();
  connections_.Clear();
  modem.names.Clear();
}

// --- state ---

void LinkmeshSession::ClearSessionState() {
  description_.name.Clear();
  description_.password.Clear();
  description_.desc = NetplaySessionDesc{};
  sessions_.Clear();
  players_.Clear();
  sentStore_.Clear();
  receivedStore_.Clear();
  pings_.entries.Clear();
  // The ids are reset along with the lists, so that no later lookup matches a player of the old
  // session.
  localPlayerId_ = kLmNoPlayer;
  hostPlayerId_ = kLmNoPlayer;
}

void LinkmeshSession::Shutdown() {
  closing_ = 1;
  if (netplay_ && localPlayerCreated_)
    Send(LM_MSG_PLAYER_LEAVING, nullptr, 0, 0, PACKET_RELIABLE, reliableSendFlags);
  Release();
  receiving_ = 0;
  receivingEnabled_ = 0;
  ClearSessionState();
}

void LinkmeshSession::Sleep(uint32_t ms) { ClockSleepMs(ms); }

void LinkmeshSession::ReportError(uint32_t type, const char* format, ...) {
  // Longer messages are cut at 255 characters by vsnprintf.
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  DialogShow(nullptr, "Network Error", text, DialogButtons::kOk);
}

// The pointer is to the list's own record and is good only until that player is removed or the
// list is cleared. Callers that run hooks or waits keep the id and search again.
LmPlayer* LinkmeshSession::FindPlayer(DPID id) const {
  return players_.Find([id](const LmPlayer& p) { return p.id == id; });
}

// --- keep-alive and ping ---

void LinkmeshSession::KeepAlive() {
  // Each further miss needs one more time-out of silence. With a time-out of 5000 ms and 3
  // retries, pings go out after more than 5, 10, 15 and 20 seconds, and OnPlayerLost is first
  // asked after more than 25, when misses is 4. Anything heard sets the misses back to 0 in
  // ReceiveOne.
  uint32_t now = ClockTickMs();
  // Ids first: the lost hook may remove players while the scan runs.
  std::vector<DPID> ids;
  for (int32_t i = 0; i < players_.Count(); ++i) ids.push_back(players_.At(i)->id);
  for (DPID id : ids) {
    LmPlayer* player = FindPlayer(id);
    if (!player || (player->flags & kNetplayPlayerLocal) || id == localPlayerId_ ||
        id == kLmNoPlayer || id == 0 || player->lastHeard == 0)
      continue;
    int32_t misses = player->keepAliveMisses;
    // The unsigned difference stays right when the millisecond clock wraps. Read as signed, it is
    // -1 and not a huge silence when Now() stored 1 for a tick of 0.
    int32_t silent = static_cast<int32_t>(now - player->lastHeard);
    if (silent <= static_cast<int32_t>(keepAliveTimeOut * static_cast<uint32_t>(misses + 1)))
      continue;
    bool goOn = true;
    if (misses > keepAliveRetries) goOn = OnPlayerLost(id);
    // OnPlayerLost may have removed the player, which would leave the old pointer dangling.
    player = FindPlayer(id);
    if (!player) continue;
    player->keepAliveMisses += 1;
    if (goOn) Ping(id, 0);
  }
}

LmPingEntry* LinkmeshSession::FindPingEntry(DPID id) const {
  return pings_.entries.Find([id](const LmPingEntry& e) { return e.player == id; });
}

// With create false, a missing entry gives null; with create true, the new entry is owned by the
// list and the raw pointer stays good while the entry does.
LmPingEntry* LinkmeshSession::PingEntry(DPID id, bool create) {
  LmPingEntry* entry = FindPingEntry(id);
  if (!entry && create) {
    auto made = std::make_unique<LmPingEntry>();
    made->player = id;
    entry = made.get();
    pings_.entries.Add(std::move(made));
  }
  return entry;
}

HRESULT LinkmeshSession::Ping(DPID to, uint32_t userValue) {
  // A ping to everyone makes an entry for id 0. Its presence later tells OnMessage to accept
  // replies from players who have no entry yet.
  LmPingEntry* entry = PingEntry(to, true);
  pings_.counter += 1;
  uint8_t body[kPingBodySize];
  // Only the low 16 bits of the counter travel, low byte first: 300 goes out as 44, 1.
  body[0] = static_cast<uint8_t>(pings_.counter);
  body[1] = static_cast<uint8_t>(pings_.counter >> 8);
  // The send time goes inside the body and comes back in the reply, so no table of outstanding
  // pings is needed.
  LmWriteU32(body + 2, ClockTickMs());
  LmWriteU32(body + 6, userValue);
  std::memcpy(entry->lastBody, body, sizeof body);
  return Send(LM_MSG_PING, body, kPingBodySize, to, PACKET_UNSEQUENCED, userValue);
}

// --- transport and lobby ---

HRESULT LinkmeshSession::ConnectViaLobby() {
  if (!lobby_) return E_NOINTERFACE;
  // This machine has no lobby: the settings request always fails, and that
  // failure is the result.
  std::vector<uint8_t> settings;
  HRESULT hr = lobby_->GetConnectionSettings(&settings);
  if (Failed(hr)) return hr;
  hr = lobby_->Connect();
  if (Failed(hr)) return hr;
  return E_FAIL;
}

// True means failure here, as in SetSessionDesc and ReadCompressed. A list already filled is kept
// and counts as success; closing a session does not empty it.
bool LinkmeshSession::EnumConnections() {
  if (connections_.Count() > 0) return false;
  if (!lobby_) lobby_ = std::make_unique<NetplayLobby>();
  HRESULT hr = ConnectViaLobby();
  // Not having been started from a lobby is the normal case and goes on to the list of
  // connections; other failures are shown and end the call.
  if (Failed(hr) && hr != kNetplayErrNotLobbied) {
    ReportError(0, "Could not connect using lobby because of error 0x%08X",
                static_cast<uint32_t>(hr));
    return true;
  }
  if (!netplay_) netplay_ = std::make_unique<platform::Netplay>();
  std::vector<NetplayConnection> found;
  if (Failed(netplay_->EnumConnections(&found))) return true;
  for (const NetplayConnection& connection : found) {
    auto entry = std::make_unique<LmConnectionEntry>();
    entry->name.Assign(connection.name.c_str());
    entry->provider = connection.provider;
    connections_.Add(std::move(entry));
  }
  EnumModems();
  return false;
}

HRESULT LinkmeshSession::EnumModems() {
  if (!lobby_) return E_NOINTERFACE;
  // No modem provider exists on this machine: the list stays empty.
  modem.names.Clear();
  return kNetplayErrUnavailable;
}

HRESULT LinkmeshSession::BuildAddress(std::vector<uint8_t>* address, const NetplayGuid& provider,
                                      const char* hostText, const char* phone,
                                      const char* modemName, const LmComPortSettings* serialSet) {
  if (!lobby_) return E_NOINTERFACE;
  std::vector<NetplayAddressPart> parts;
  // The length is given because the 16 raw bytes may contain zeros, at which a plain C string
  // would end.
  parts.push_back({kNetplayAddressProvider,
                   std::string(reinterpret_cast<const char*>(provider.bytes), 16)});
  // Texts go with their terminating zero.
  auto text = [](const char* t) { return std::string(t ? t : "") + '\0'; };
  // The modem name is optional while the phone part is added even when empty. A provider that
  // matches no branch, or a serial one without settings, yields an address of the provider part
  // alone.
  if (provider == kNetplayProviderModem) {
    if (modemName && *modemName) parts.push_back({kNetplayAddressModem, text(modemName)});
    parts.push_back({kNetplayAddressPhone, text(phone)});
  } else if (provider == kNetplayProviderTcpIp) {
    parts.push_back({kNetplayAddressInet, text(hostText)});
  } else if (provider == kNetplayProviderSerial && serialSet) {
    // Five 32-bit fields make the 20 bytes; their order is part of the address format.
    uint8_t settings[20];
    LmWriteU32(settings, serialSet->port);
    LmWriteU32(settings + 4, serialSet->baudRate);
    LmWriteU32(settings + 8, serialSet->stopBits);
    LmWriteU32(settings + 12, serialSet->parity);
    LmWriteU32(settings + 16, serialSet->flowControl);
    parts.push_back({kNetplayAddressComPort, std::string(reinterpret_cast<char*>(settings), 20)});
  }
  uint32_t size = 0;
  // The first call has no buffer and only asks for the size, so "too small" is the expected
  // answer. Any other result is handed back and leaves address unchanged.
  HRESULT hr = NetplayCreateCompoundAddress(parts, nullptr, &size);
  if (hr != kNetplayErrBufferTooSmall) return hr;
  address->assign(size, 0);
  return NetplayCreateCompoundAddress(parts, address->data(), &size);
}

HRESULT LinkmeshSession::InitializeConnection(const NetplayGuid& provider, const char* hostText,
                                              const char* phone, const char* modemName,
                                              const LmComPortSettings* serialSet) {
  if (!lobby_) lobby_ = std::make_unique<NetplayLobby>();
  std::vector<uint8_t> address;
  HRESULT hr = BuildAddress(&address, provider, hostText, phone, modemName, serialSet);
  if (Failed(hr)) return hr;
  if (!netplay_) netplay_ = std::make_unique<platform::Netplay>();
  hr = netplay_->InitializeConnection(address.data(), static_cast<uint32_t>(address.size()));
  if (Failed(hr)) return hr;
  // State is cleared only once the connection stands; a failed attempt leaves the lists as they
  // were.
  StartStep();
  return 0;
}

void LinkmeshSession::StartStep() { ClearSessionState(); }

// Returns 0 when sessions were found, 1 when there were none and 2 on failure. The old list is
// dropped before the search, so indexes for JoinSession refer to the latest search only.
int32_t LinkmeshSession::EnumSessions(uint32_t flags, const NetplayGuid* application) {
  if (!netplay_) return 2;
  sessions_.Clear();
  NetplaySessionDesc filter;
  filter.application = application ? *application : applicationGuid;
  std::vector<NetplaySessionDesc> found;
  if (Failed(netplay_->EnumSessions(filter, sessionEnumTimeout, &found))) return 2;
  for (const NetplaySessionDesc& desc : found) {
    auto entry = std::make_unique<LmSessionEntry>();
    entry->name.Assign(desc.name.c_str());
    entry->desc = desc;
    sessions_.Add(std::move(entry));
  }
  return sessions_.Count() > 0 ? 0 : 1;
}

// Starts numbering and keep-alive afresh before a session is opened, as a leftover lastReliable of
// 40 would make packets 1 to 40 of the new session look like duplicates.
void LinkmeshSession::ClearPlayerDelivery() {
  for (int32_t i = 0; i < players_.Count(); ++i) {
    LmPlayer* p = players_.At(i);
    p->keepAliveMisses = 0;
    p->lastHeard = 0;
    p->lastSequenced = 0;
    p->lastReliable = 0;
    p->awaitedAck = 0;
    p->awaiting = 0;
  }
}

HRESULT LinkmeshSession::HostSession(const char* name, uint32_t maxPlayers, const char* password,
                                     uint32_t flags, uint32_t user1, uint32_t user2,
                                     uint32_t user3, uint32_t user4, bool secure,
                                     const void* credentials) {
  if (!netplay_) return E_NOINTERFACE;
  ClearPlayerDelivery();
  description_.name.Assign(name);
  description_.password.Assign(password);
  NetplaySessionDesc& desc = description_.desc;
  desc = NetplaySessionDesc{};
  desc.flags = flags;
  desc.application = applicationGuid;
  desc.maxPlayers = maxPlayers;
  desc.name = description_.name.Text();
  desc.password = description_.password.Text();
  desc.user[0] = user1;
  desc.user[1] = user2;
  desc.user[2] = user3;
  desc.user[3] = user4;
  HRESULT hr = netplay_->Open(desc, kNetplayOpenCreate);
  if (Failed(hr)) return hr;
  netplay_->GetSessionDesc(&desc);
  // Set only after a successful open, because Close uses this flag to decide whether there is a
  // session to close.
  sessionOpen_ = 1;
  host_ = 1;
  return 0;
}

HRESULT LinkmeshSession::JoinSession(int32_t index, const char* password, bool secure,
                                     const void* credentials) {
  if (!netplay_) return E_NOINTERFACE;
  LmSessionEntry* entry = sessions_.At(index);
  if (!entry) return kNetplayErrNoSessions;
  ClearPlayerDelivery();
  NetplaySessionDesc desc;
  // The instance and the password are all that is sent to join; the full description is read back
  // after the open.
  desc.instance = entry->desc.instance;
  desc.password = password ? password : "";
  description_.password.Assign(password);
  HRESULT hr = netplay_->Open(desc, kNetplayOpenJoin);
  if (Failed(hr)) return hr;
  netplay_->GetSessionDesc(&description_.desc);
  description_.name.Assign(description_.desc.name.c_str());
  sessionOpen_ = 1;
  host_ = 0;
  return 0;
}

bool LinkmeshSession::SetSessionDesc(const NetplaySessionDesc& record) {
  if (!netplay_) return true;
  // Changes are made on a copy and kept only if the service accepts them, so a refusal leaves
  // description_ matching the real session. The instance and application ids are carried over and
  // cannot be changed this way.
  NetplaySessionDesc copy = description_.desc;
  copy.flags = record.flags;
  copy.maxPlayers = record.maxPlayers;
  copy.name = record.name;
  copy.password = record.password;
  for (int i = 0; i < 4; ++i) copy.user[i] = record.user[i];
  if (Failed(netplay_->SetSessionDesc(copy))) return true;
  description_.desc = copy;
  description_.name.Assign(copy.name.c_str());
  description_.password.Assign(copy.password.c_str());
  return false;
}

DPID LinkmeshSession::CreatePlayer(const char* longName, const char* shortName, uint32_t flags) {
  if (!netplay_) return kLmNoPlayer;
  // One byte of player data: 1 when this machine hosts.
  uint8_t hostBit = host_ ? 1 : 0;
  DPID id = 0;
  if (Failed(netplay_->CreatePlayer(&id, shortName ? shortName : "", longName ? longName : "",
                                    &hostBit, 1, flags)))
    return kLmNoPlayer;
  // The ids must be known before the list is refreshed, since a host does not search the list for
  // itself. The flags that open PumpReceive follow, and the hook runs last so that it finds the
  // player ready.
  localPlayerId_ = id;
  if (host_) hostPlayerId_ = id;
  RefreshPlayerList();
  localPlayerCreated_ = 1;
  receiving_ = 1;
  receivingEnabled_ = 1;
  OnLocalPlayerCreated();
  return id;
}

// Rebuilds the list from the service, which also throws away each player's keep-alive and
// numbering state. A guest then takes the first player whose data byte marks a host; if there is
// none, hostPlayerId_ stays kLmNoPlayer.
void LinkmeshSession::RefreshPlayerList() {
  EnumPlayers(0);
  if (!host_) {
    hostPlayerId_ = kLmNoPlayer;
    for (int32_t i = 0; i < players_.Count(); ++i)
      if (IsPlayerHost(players_.At(i)->id)) {
        hostPlayerId_ = players_.At(i)->id;
        break;
      }
  }
  // EnumPlayers fills in only ids and names. The flags are needed too, as sending and keep-alive
  // use them to leave out local players.
  for (int32_t i = 0; i < players_.Count(); ++i)
    GetPlayerFlags(players_.At(i)->id, &players_.At(i)->flags);
}

HRESULT LinkmeshSession::EnumPlayers(uint32_t flags) {
  // Cleared before anything can fail, so after an error the list is empty rather than stale.
  players_.Clear();
  if (!netplay_) return E_NOINTERFACE;
  std::vector<NetplayPlayer> found;
  HRESULT hr = netplay_->EnumPlayers(&found);
  if (Failed(hr)) return hr;
  for (const NetplayPlayer& p : found) {
    auto entry = std::make_unique<LmPlayer>();
    entry->id = p.id;
    entry->shortName.Assign(p.shortName.c_str());
    entry->longName.Assign(p.longName.c_str());
    players_.Add(std::move(entry));
  }
  return 0;
}

HRESULT LinkmeshSession::GetPlayerFlags(DPID id, uint32_t* flags) {
  if (!netplay_) return E_NOINTERFACE;
  return netplay_->GetPlayerFlags(id, flags);
}

// Reads the single byte that CreatePlayer attaches to a player, where bit 0 marks the host. A
// failed read counts as not the host.
bool LinkmeshSession::IsPlayerHost(DPID id) {
  if (!netplay_) return false;
  uint8_t data = 0;
  uint32_t size = 1;
  return !Failed(netplay_->GetPlayerData(id, &data, &size)) && size >= 1 && (data & 1);
}

HRESULT LinkmeshSession::KeepPlayer(DPID id, bool keep) {
  if (!netplay_) return E_NOINTERFACE;
  return netplay_->KeepPlayer(id, keep);
}

void LinkmeshSession::DestroyPlayer(DPID id) {
  int32_t index = players_.IndexOf([id](const LmPlayer& p) { return p.id == id; });
  // An unknown id is ignored. A player who announces the leaving and is then reported destroyed by
  // the service is therefore removed, and the hook called, only once.
  if (index < 0) return;
  // Only this machine's players are destroyed in the session; a remote one
  // is only taken off the list, and on the host gives way to the next new
  // player when the session is full.
  if (netplay_ && (players_.At(index)->flags & kNetplayPlayerLocal))
    netplay_->DestroyPlayer(id);
  else if (netplay_ && host_)
    netplay_->KeepPlayer(id, false);
  players_.RemoveAt(index);
  OnPlayersChanged();
}

HRESULT LinkmeshSession::SendTo(DPID to, const void* data, uint32_t length, uint32_t flags) {
  if (!netplay_) return E_NOINTERFACE;
  return netplay_->Send(localPlayerId_, to, flags, data, length);
}

uint32_t LinkmeshSession::GetMessageCount(DPID id) {
  uint32_t count = 0;
  // A failed count reads as no messages, which makes PumpReceive stop for this round.
  if (!netplay_ || Failed(netplay_->GetMessageCount(id, &count))) return 0;
  return count;
}

// The player goes before the session that holds it. The service object itself is kept, so a Close
// from inside a message handler leaves ReceiveOne able to finish and a new session can be opened
// later.
void LinkmeshSession::Close() {
  if (netplay_) {
    if (localPlayerCreated_) {
      netplay_->DestroyPlayer(localPlayerId_);
      localPlayerId_ = kLmNoPlayer;
      localPlayerCreated_ = 0;
    }
    if (sessionOpen_) {
      netplay_->Close();
      sessionOpen_ = 0;
    }
  }
  ClearSessionState();
  receivingEnabled_ = 0;
}

void LinkmeshSession::Release() {
  Close();
  // Dropped only after Close, which still uses the service to destroy the player and close the
  // session.
  netplay_.reset();
  lobby_.reset();
}

void LinkmeshSession::OnSysStartSession(const LmPacket& message) {
  if (lobbiedApplication) {
    ConnectViaLobby();
    return;
  }
  if (!lobby_) lobby_ = std::make_unique<NetplayLobby>();
  uint32_t application = 0;
  std::vector<uint8_t> settings;
  // The settings follow the four-byte message type; a message with nothing after it gives empty
  // settings.
  if (message.length > 4)
    settings.assign(message.buffer.Bytes() + 4, message.buffer.Bytes() + message.length);
  HRESULT hr = lobby_->RunApplication(settings, &application);
  if (Failed(hr)) {
    ReportError(0, "Could not launch application because of error 0x%08X",
                static_cast<uint32_t>(hr));
  }
}

// --- system messages ---

void LinkmeshSession::OnSystemMessage(const LmPacket& message) {
  // The type takes the first four bytes. Handlers that read further check the length again for
  // themselves.
  if (message.length < 4) return;
  switch (LmReadU32(message.buffer.Bytes())) {
    case kNetplaySysCreatePlayerOrGroup: OnSysCreatePlayerOrGroup(message); break;
    case kNetplaySysDestroyPlayerOrGroup: OnSysDestroyPlayerOrGroup(message); break;
    case kNetplaySysStartSession: OnSysStartSession(message); break;
    case kNetplaySysAddPlayerToGroup: OnSysAddPlayerToGroup(message); break;
    case kNetplaySysDeletePlayerFromGroup: OnSysDeletePlayerFromGroup(message); break;
    case kNetplaySysSessionLost: OnSysSessionLost(message); break;
    case kNetplaySysHost: OnSysHost(message); break;
    case kNetplaySysSetPlayerOrGroupData: OnSysSetPlayerOrGroupData(message); break;
    case kNetplaySysSetPlayerOrGroupName: OnSysSetPlayerOrGroupName(message); break;
    case kNetplaySysSetSessionDesc: OnSysSetSessionDesc(message); break;
    case kNetplaySysAddGroupToGroup: OnSysAddGroupToGroup(message); break;
    case kNetplaySysDeleteGroupFromGroup: OnSysDeleteGroupFromGroup(message); break;
    case kNetplaySysSecureMessage: OnSysSecureMessage(message); break;
    case kNetplaySysChat: OnSysChat(message); break;
    case kNetplaySysSendComplete: OnSysSendComplete(message); break;
    default: break;
  }
}

void LinkmeshSession::OnSysCreatePlayerOrGroup(const LmPacket& message) {
  if (message.length < 12 || !netplay_) return;
  const uint8_t* bytes = message.buffer.Bytes();
  // The same message reports groups, which are not kept in the list.
  if (LmReadU32(bytes + 4) != kNetplayPlayerTypePlayer) return;
  DPID id = LmReadU32(bytes + 8);
  // The player may already be listed from RefreshPlayerList; a second record would make lookups
  // and broadcasts disagree.
  if (FindPlayer(id)) return;
  std::string shortName, longName;
  uint32_t flags = 0;
  if (Failed(netplay_->GetPlayerName(id, &shortName, &longName))) return;
  netplay_->GetPlayerFlags(id, &flags);
  auto entry = std::make_unique<LmPlayer>();
  entry->id = id;
  entry->shortName.Assign(shortName.c_str());
  entry->longName.Assign(longName.c_str());
  entry->flags = flags;
  players_.Add(std::move(entry));
  OnPlayersChanged();
}

void LinkmeshSession::OnSysDestroyPlayerOrGroup(const LmPacket& message) {
  if (message.length < 12) return;
  const uint8_t* bytes = message.buffer.Bytes();
  if (LmReadU32(bytes + 4) != kNetplayPlayerTypePlayer) return;
  DestroyPlayer(LmReadU32(bytes + 8));
}

// --- library messages ---

void LinkmeshSession::OnMessage(LmPacket* packet) {
  switch (packet->Type()) {
    case LM_MSG_PLAYER_LEAVING:
      // Sent reliable; the same type in another kind is nobody's leaving.
      if (packet->Kind() == PACKET_RELIABLE) OnPlayerLeaving(packet->from);
      break;
    case LM_MSG_PING:
      // A short body is dropped and of a longer one only the first 10 bytes go back, so the reply
      // cannot grow with the request.
      if (packet->PayloadLength() >= kPingBodySize)
        Send(LM_MSG_PING_REPLY, packet->Payload(), kPingBodySize, packet->from,
             PACKET_UNSEQUENCED, 0);
      break;
    case LM_MSG_PING_REPLY: {
      if (packet->PayloadLength() < kPingBodySize) break;
      LmPingEntry* entry = PingEntry(packet->from, false);
      // Replies are taken only from a pinged player, or from anyone after a ping to everyone,
      // which left the entry with id 0.
      if (!entry && FindPingEntry(0)) entry = PingEntry(packet->from, true);
      if (!entry) break;
      // Both times come from this machine's clock, so the peers' clocks need not agree: sent at
      // 1000 and answered at 1080 gives 80. The unsigned difference survives a wrap of the clock.
      uint32_t roundTrip = packet->time - LmReadU32(packet->Payload() + 2);
      entry->lastRoundTrip = roundTrip;
      entry->sumRoundTrip += roundTrip;
      entry->replies += 1;
      if (roundTrip > entry->maxRoundTrip) entry->maxRoundTrip = roundTrip;
      if (roundTrip < entry->minRoundTrip) entry->minRoundTrip = roundTrip;
      // An interval needs two replies, so the first one only records its time.
      if (entry->lastReplyTime) entry->lastInterval = packet->time - entry->lastReplyTime;
      entry->lastReplyTime = packet->time;
      break;
    }
    default:
      break;
  }
}

void LinkmeshSession::OnPlayerLeaving(DPID id) {
  // Decided before DestroyPlayer, whose hook runs other code. Without its host the session ends,
  // so this machine closes it too.
  bool wasHost = id == hostPlayerId_;
  DestroyPlayer(id);
  if (wasHost) Close();
}

bool LinkmeshSession::Decompress(const uint8_t* input, uint32_t length, uint8_t* output,
                                 uint32_t* outLength) {
  *outLength = 0;
  return true;
}

void LinkmeshSession::Compress(const uint8_t* input, uint32_t length, uint8_t* output,
                               uint32_t* outLength) {
  *outLength = 0;
}

// --- acknowledgements and numbering ---

uint32_t LinkmeshSession::NextAckSequence(DPID to) {
  if (!ackTracking) return 0;
  // The number is drawn first, so an unknown recipient still uses one up although 0 is returned.
  // For a broadcast all remote players wait on the same number.
  uint32_t sequence = ++ackCounter_;
  auto mark = [sequence](LmPlayer* p) {
    p->awaitedAck = sequence;
    p->awaiting = 1;
  };
  if (to != 0) {
    LmPlayer* player = FindPlayer(to);
    if (!player) return 0;
    mark(player);
  } else {
    for (int32_t i = 0; i < players_.Count(); ++i)
      if (!(players_.At(i)->flags & kNetplayPlayerLocal)) mark(players_.At(i));
  }
  return sequence;
}

void LinkmeshSession::OnAck(DPID id, uint32_t sequence) {
  LmPlayer* player = FindPlayer(id);
  // Acknowledging a later packet also settles earlier ones, while an older number leaves the wait
  // on: with 7 awaited, 6 changes nothing and 7 or 8 ends it.
  if (player && sequence >= player->awaitedAck) player->awaiting = 0;
}

// Acknowledges even a duplicate, because the sender repeats a packet when the first
// acknowledgement was lost and would otherwise go on repeating. True tells ReceiveOne not to
// handle the packet; a sender not in the list gets the same answer. With lastReliable at 5, packet
// 5 is a duplicate and 6 is new.
bool LinkmeshSession::AckReliable(DPID id, uint32_t sequence) {
  if (!ackTracking) return false;
  LmPlayer* player = FindPlayer(id);
  bool duplicate =
      !player || static_cast<int32_t>(sequence) <= player->lastReliable;
  if (!duplicate) player->lastReliable = static_cast<int32_t>(sequence);
  uint8_t ack[kLmAckSize] = {PACKET_ACK};
  LmWriteU32(ack + 1, sequence);
  SendTo(id, ack, kLmAckSize, 0);
  return duplicate;
}

uint32_t LinkmeshSession::NextSequenced(DPID to) {
  // Broadcasts draw from one counter of the session and single recipients from their own record.
  // The old value is returned, so the first number after ClearPlayerDelivery is 0 for a single
  // player.
  if (to == 0) return sequencedCounter_++;
  LmPlayer* player = FindPlayer(to);
  if (!player) return 0;
  return static_cast<uint32_t>(player->lastSequenced++);
}

int32_t LinkmeshSession::GetLastSequenced(DPID id) {
  LmPlayer* player = FindPlayer(id);
  return player ? player->lastSequenced : 0;
}

void LinkmeshSession::SetLastSequenced(DPID id, int32_t sequence) {
  if (LmPlayer* player = FindPlayer(id)) player->lastSequenced = sequence;
}

int32_t LinkmeshSession::CountAwaitingAck(uint32_t sequence) {
  Sleep(0);
  int32_t count = 0;
  for (int32_t i = 0; i < players_.Count(); ++i) {
    const LmPlayer* p = players_.At(i);
    if (!(p->flags & kNetplayPlayerLocal) && p->awaiting) ++count;
  }
  // The delay comes after the count, so an acknowledgement that arrives during it shows only at
  // the next check. When nobody is awaited the call returns without the delay.
  if (count > 0) Sleep(ackCheckDelay);
  return count;
}

HRESULT LinkmeshSession::ResendToAwaiting(uint32_t sequence, const void* data, uint32_t length,
                                          uint32_t flags) {
  HRESULT result = 0;
  // The ids are gathered before anything is sent, and one failed recipient does not stop the
  // others; the last failure is returned.
  std::vector<DPID> awaiting;
  for (int32_t i = 0; i < players_.Count(); ++i) {
    const LmPlayer* p = players_.At(i);
    if (!(p->flags & kNetplayPlayerLocal) && p->awaiting) awaiting.push_back(p->id);
  }
  for (DPID id : awaiting) {
    HRESULT hr = SendTo(id, data, length, flags);
    if (Failed(hr)) result = hr;
  }
  return result;
}

// Gives up after ackRounds rounds, each of ackChecks checks followed by a resend. With 3 rounds of
// 4 checks and a delay of 50 ms an unanswered packet takes at least 600 ms to fail, and the caller
// is held up meanwhile. Zero rounds fail at once.
HRESULT LinkmeshSession::AckWait(const LmPacket& pending, uint32_t flags) {
  if (ackRounds == 0) return E_FAIL;
  uint32_t sequence = pending.Sequence();
  for (uint32_t round = 0;; ++round) {
    for (uint32_t check = 0; check < ackChecks; ++check)
      if (CountAwaitingAck(sequence) == 0) return 0;
    ResendToAwaiting(sequence, pending.buffer.Bytes(), pending.length, flags);
    if (round + 1 >= ackRounds) return E_FAIL;
  }
}

// --- sending ---

LmPacket* LinkmeshSession::StoreSent(LmPacket* packet) {
  uint8_t kind = packet->Kind();
  // Other kinds are not kept, so for them Send hands back a null stored packet.
  if (kind != PACKET_RELIABLE && kind != PACKET_SEQUENCED) return nullptr;
  return sentStore_.Add(*packet);
}

HRESULT LinkmeshSession::SendToAll(LmPacket* packet, uint32_t flags) {
  // Ids first: a wait for acknowledgements receives, and may change the list.
  std::vector<DPID> ids;
  for (int32_t i = 0; i < players_.Count(); ++i)
    if (!(players_.At(i)->flags & kNetplayPlayerLocal)) ids.push_back(players_.At(i)->id);
  HRESULT result = 0;
  for (DPID id : ids) {
    HRESULT hr = SendRaw(packet, id, flags);
    // Pending counts as sent. A real failure is remembered while the remaining players are still
    // served.
    if (Failed(hr) && hr != kLmSendPending) result = hr;
  }
  return result;
}

HRESULT LinkmeshSession::SendRaw(LmPacket* packet, DPID to, uint32_t flags) {
  HRESULT hr = SendTo(to, packet->buffer.Bytes(), packet->length, flags);
  // With tracking on, the acknowledgement decides the outcome: a failed first send is not
  // returned, since AckWait resends the same bytes.
  if (ackTracking && packet->Kind() == PACKET_RELIABLE) {
    // The wait receives, and a handler may send: the wait keeps its own copy.
    LmPacket pending;
    pending.buffer.Reserve(packet->length);
    if (!packet->CopyTo(&pending)) return E_OUTOFMEMORY;
    return AckWait(pending, flags);
  }
  return hr;
}

HRESULT LinkmeshSession::Send(uint8_t type, const void* data, uint16_t length, DPID to,
                              uint8_t kind, uint32_t flags, LmPacket** stored) {
  if (stored) *stored = nullptr;
  // Counts Send calls on the stack and counts down on each return. A Send from a handler during an
  // acknowledgement wait sees a depth of 2 and uses its own packet, leaving the outer one in
  // sendPacket_ untouched.
  struct Depth {
    int32_t& depth;
    explicit Depth(int32_t& d) : depth(d) { ++depth; }
    ~Depth() { --depth; }
  } depth(sendDepth_);
  LmPacket nested;
  LmPacket& packet = sendDepth_ > 1 ? nested : sendPacket_;
  if (packet.buffer.Capacity() < kLmHeaderSize + length) packet.buffer.Reserve(kLmHeaderSize + length);
  if (packet.buffer.Capacity() < kLmHeaderSize + length) return E_OUTOFMEMORY;
  // Held while the packet is filled, numbered and stored, and given back on the failing path as
  // well. It must be released before the transmission, because a wait for acknowledgements
  // receives.
  LockReceive(true);
  packet.Reset();
  packet.AppendU8(type);
  packet.AppendU16(length);
  if (length && data) packet.Append(data, length);
  packet.to = to;
  packet.from = localPlayerId_;
  packet.time = ClockTickMs();
  uint32_t sequence = 0;
  if (kind == PACKET_RELIABLE) sequence = NextAckSequence(to);
  if (kind == PACKET_SEQUENCED) sequence = NextSequenced(to);
  if (!packet.Stamp(kind, sequence)) {
    LockReceive(false);
    return E_FAIL;
  }
  LmPacket* copy = StoreSent(&packet);
  // Noted so that the copy's pointer can be checked after the transmission, when the store may
  // have been emptied.
  uint32_t generation = sentStore_.Generation();
  LockReceive(false);
  HRESULT hr = (to == 0 && broadcastPerPlayer) ? SendToAll(&packet, flags)
                                               : SendRaw(&packet, to, flags);
  // The wait for acknowledgements receives: a player leaving meanwhile may
  // have closed the session and emptied the store.
  if (sentStore_.Generation() != generation) copy = nullptr;
  if (stored) *stored = copy;
  // A pending send counts as success: the stored copy still gets its message id, and the pending
  // code is passed on to the caller.
  if (Failed(hr) && hr != kLmSendPending) return hr;
  if (copy) copy->messageId = packet.messageId;
  return hr;
}

HRESULT LinkmeshSession::SendCompressed(uint8_t type, DPID to, const void* data,
                                        uint32_t length) {
  // Room for an all-literal stream: incompressible data still goes out whole.
  std::vector<uint8_t> big(kBigHeaderSize + LzrwPackedBound(length));
  uint32_t packed = 0;
  Compress(static_cast<const uint8_t*>(data), length, big.data() + kBigHeaderSize, &packed);
  LmWriteU32(big.data(), length);
  LmWriteU32(big.data() + 4, packed);
  // The length in Send has 16 bits, so with the 8 header bytes at most 65527 packed bytes fit.
  if (kBigHeaderSize + packed > 0xFFFF) return E_FAIL;
  return Send(type, big.data(), static_cast<uint16_t>(kBigHeaderSize + packed), to,
              PACKET_RELIABLE, reliableSendFlags);
}

bool LinkmeshSession::ReadCompressed(const void* payload, uint32_t payloadLength, void* out,
                                     uint32_t* outLength) {
  uint32_t capacity = *outLength;
  *outLength = 0;
  // Tested first, because the subtraction from payloadLength below would wrap for a payload under
  // 8 bytes.
  if (!payload || payloadLength < kBigHeaderSize) return true;
  const auto* bytes = static_cast<const uint8_t*>(payload);
  uint32_t unpacked = LmReadU32(bytes);
  uint32_t packed = LmReadU32(bytes + 4);
  if (unpacked == 0xFFFFFFFF || packed == 0xFFFFFFFF) return true;
  // Both lengths come from the sender: packed may not run past the payload that arrived, nor
  // unpacked past the caller's buffer.
  if (packed > payloadLength - kBigHeaderSize || unpacked > capacity) return true;
  uint32_t produced = capacity;
  if (!Decompress(bytes + kBigHeaderSize, packed, static_cast<uint8_t*>(out), &produced))
    return true;
  if (produced != unpacked) return true;
  *outLength = produced;
  return false;
}

// --- receiving ---

bool LinkmeshSession::ReceiveOne() {
  if (gReceiveDepth >= kMaxReceiveDepth) return false;
  struct Depth {
    Depth() { ++gReceiveDepth; }
    ~Depth() { --gReceiveDepth; }
  } depth;
  if (!IsConnected()) return false;
  // A receive inside another one (from a wait in a handler) keeps the outer
  // packet intact.
  LmPacket nested;
  LmPacket& packet = gReceiveDepth > 1 ? nested : receivePacket_;
  DPID from = 0, to = localPlayerId_;
  uint32_t size = 0;
  bool guaranteed = false;
  // Called without a buffer to learn the size. An empty queue gives some other failure here and
  // ends the call below.
  HRESULT hr = netplay_->Receive(&from, &to, kNetplayReceiveToPlayer, nullptr, &size);
  if (hr == kNetplayErrBufferTooSmall) {
    if (packet.buffer.Capacity() < size || !packet.buffer.Bytes()) packet.buffer.Reserve(size);
    if (packet.buffer.Capacity() < size || !packet.buffer.Bytes()) return false;
    to = localPlayerId_;
    hr = netplay_->Receive(&from, &to, kNetplayReceiveToPlayer, packet.buffer.Bytes(), &size,
                           &guaranteed);
  }
  if (Failed(hr)) return false;
  // The bytes are already in the buffer, so Reset has to leave them alone; the length and the
  // other fields are set after it for the same reason.
  packet.Reset();
  packet.length = size;
  packet.writePosition = size;
  packet.written = 1;
  packet.from = from;
  packet.to = to;
  packet.time = ClockTickMs();
  if (size == 0) return true;
  // Reliable packets travel guaranteed. One that came plain could have been
  // sent by anyone on the network in a player's name: its number would stop
  // the real ones as duplicates, and a leaving in it would end the session.
  if (from != 0 && packet.Kind() == PACKET_RELIABLE && !guaranteed) {
    // Logs the first drop and then one in 1000, so that a flood of them does not fill the debugger
    // output.
    if (plainReliableDropped_++ % 1000 == 0)
      DebugPrintf("Network: reliable packet from player %u that came plain dropped\n", from);
    return true;
  }
  // A packet for which this returns true goes no further: it is neither acknowledged here nor
  // handled.
  if (StoreReceived(&packet)) return true;
  if (from == 0) {
    OnSystemMessage(packet);
    return true;
  }
  uint8_t kind = packet.Kind();
  if (kind == 0) return true;  // not one of ours
  if (kind == PACKET_ACK) {
    // The length is checked first, since a cut-off acknowledgement would not hold a full number.
    if (packet.length >= kLmAckSize) OnAck(from, packet.Sequence());
    return true;
  }
  if (kind == PACKET_RELIABLE && AckReliable(from, packet.Sequence())) return true;
  LmPlayer* player = FindPlayer(from);
  if (!player) return true;  // not a player of the session
  // Only packets that come this far count as a sign of life; acknowledgements and duplicates have
  // returned above.
  player->keepAliveMisses = 0;
  player->lastHeard = Now();
  // Comes last because a leaving message removes the record behind player and may close the
  // session.
  OnMessage(&packet);
  return true;
}

void LinkmeshSession::PumpReceive() {
  if (!localPlayerCreated_ || !netplay_) return;
  // One bounded intake, then the messages queued now and no more: what
  // arrives while they are handled waits for the next pump, so that a flood
  // costs a frame a bounded amount of work.
  netplay_->Poll();
  uint32_t queued = GetMessageCount(localPlayerId_);
  // The flag is tested again for each message, since handling one may have closed the session and
  // destroyed the local player.
  for (; queued > 0 && localPlayerCreated_; --queued)
    if (!ReceiveOne()) break;
}
