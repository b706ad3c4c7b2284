// Connection addresses and the absent lobby.
#include <cstring>

#include "platform/netplay.h"

namespace platform {

const NetplayGuid kNetplayAddressProvider = {{0x5B, 0x1E, 0x7A, 0x30, 0x8C, 0x21, 0x4F, 0x11,
                                              0x9A, 0x01, 0x54, 0x59, 0x52, 0x4F, 0x02, 0x01}};
const NetplayGuid kNetplayAddressInet = {{0x5B, 0x1E, 0x7A, 0x30, 0x8C, 0x21, 0x4F, 0x11, 0x9A,
                                          0x01, 0x54, 0x59, 0x52, 0x4F, 0x02, 0x02}};
const NetplayGuid kNetplayAddressPhone = {{0x5B, 0x1E, 0x7A, 0x30, 0x8C, 0x21, 0x4F, 0x11, 0x9A,
                                           0x01, 0x54, 0x59, 0x52, 0x4F, 0x02, 0x03}};
const NetplayGuid kNetplayAddressModem = {{0x5B, 0x1E, 0x7A, 0x30, 0x8C, 0x21, 0x4F, 0x11, 0x9A,
                                           0x01, 0x54, 0x59, 0x52, 0x4F, 0x02, 0x04}};
const NetplayGuid kNetplayAddressComPort = {{0x5B, 0x1E, 0x7A, 0x30, 0x8C, 0x21, 0x4F, 0x11,
                                             0x9A, 0x01, 0x54, 0x59, 0x52, 0x4F, 0x02, 0x05}};

// The block: per part its 16-byte kind, u32 data size (little-endian), data.
int32_t NetplayCreateCompoundAddress(const std::vector<NetplayAddressPart>& parts, void* data,
                                     uint32_t* size) {
  // Each part costs 20 bytes of header plus its data, so parts of 4 and 2 bytes need 24 + 22 = 46.
  // The sum is kept in 64 bits so that a total past the 32-bit size field is refused below instead
  // of wrapping to a small number.
  uint64_t needed = 0;
  for (const NetplayAddressPart& part : parts) needed += 20 + part.data.size();
  if (needed > 0xFFFFFFFFu) return kNetplayErrInvalidParams;
  // A caller may pass null data to ask for the size and call again with a buffer that large.
  // Nothing is written to a buffer that is too short, so no partial block comes out.
  if (!data || *size < needed) {
    *size = static_cast<uint32_t>(needed);
    return kNetplayErrBufferTooSmall;
  }
  auto* out = static_cast<uint8_t*>(data);
  for (const NetplayAddressPart& part : parts) {
    std::memcpy(out, part.kind.bytes, 16);
    uint32_t length = static_cast<uint32_t>(part.data.size());
    // Low byte first on any machine: a length of 300 (0x12C) is stored as 2C 01 00 00.
    for (int i = 0; i < 4; ++i) out[16 + i] = static_cast<uint8_t>(length >> (8 * i));
    if (length) std::memcpy(out + 20, part.data.data(), length);
    out += 20 + length;
  }
  *size = static_cast<uint32_t>(needed);
  return kNetplayOk;
}

// Walks the block that NetplayCreateCompoundAddress lays out. On false, the parts read before the
// damaged one stay in parts, so the result must be checked before they are used.
bool NetplayEnumAddress(const void* data, uint32_t size, std::vector<NetplayAddressPart>* parts) {
  parts->clear();
  if (size && !data) return false;
  const auto* in = static_cast<const uint8_t*>(data);
  uint32_t at = 0;
  while (at < size) {
    // at never passes size, so this subtraction cannot wrap; it leaves the bytes still unread.
    if (size - at < 20) return false;
    NetplayAddressPart part;
    std::memcpy(part.kind.bytes, in + at, 16);
    // The top byte is widened before its shift, since 0x80 or more moved up by 24 does not fit a
    // signed int.
    uint32_t length = in[at + 16] | in[at + 17] << 8 | in[at + 18] << 16 |
                      static_cast<uint32_t>(in[at + 19]) << 24;
    at += 20;
    // Compared with what remains rather than as at + length, which a huge length could wrap past
    // zero.
    if (length > size - at) return false;
    part.data.assign(reinterpret_cast<const char*>(in + at), length);
    at += length;
    parts->push_back(std::move(part));
  }
  return true;
}

int32_t NetplayLobby::GetConnectionSettings(std::vector<uint8_t>* settings) {
  settings->clear();
  return kNetplayErrNotLobbied;
}

int32_t NetplayLobby::Connect() { return kNetplayErrNotLobbied; }

// The settings are not looked at; the id is zeroed so that the caller holds no stale one after the
// failure.
int32_t NetplayLobby::RunApplication(const std::vector<uint8_t>& settings,
                                     uint32_t* applicationId) {
  *applicationId = 0;
  return kNetplayErrUnavailable;
}

int32_t NetplayLobby::ReceiveLobbyMessage(uint32_t applicationId, std::vector<uint8_t>* message) {
  message->clear();
  return kNetplayErrNoMessages;
}

}  // namespace platform
