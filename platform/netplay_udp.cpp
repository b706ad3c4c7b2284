// Datagram links over UDP sockets: non-blocking, broadcast allowed, so that
// enumeration can search the LAN.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "platform/debug_output.h"
#include "platform/netplay.h"

namespace platform {

namespace {

class UdpLink : public NetplayLink {
 public:
  ~UdpLink() override {
    if (socket_ >= 0) close(socket_);
  }

  bool Bind(uint16_t port) override {
    socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) return false;
    int on = 1;
    setsockopt(socket_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    fcntl(socket_, F_SETFL, fcntl(socket_, F_GETFL) | O_NONBLOCK);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    if (bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      DebugPrintf("Netplay: bind to UDP port %u failed: %s\n", port, std::strerror(errno));
      close(socket_);
      socket_ = -1;
      return false;
    }
    socklen_t length = sizeof address;
    getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    local_.host = 0;
    local_.port = ntohs(address.sin_port);
    return true;
  }

  NetplayEndpoint Local() const override { return local_; }

  bool SendTo(const NetplayEndpoint& to, const uint8_t* data, size_t size) override {
    if (socket_ < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(to.host);
    address.sin_port = htons(to.port);
    return sendto(socket_, data, size, 0, reinterpret_cast<sockaddr*>(&address), sizeof address) ==
           static_cast<ssize_t>(size);
  }

  bool ReceiveFrom(NetplayEndpoint* from, std::vector<uint8_t>* data) override {
    if (socket_ < 0) return false;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ssize_t got = recvfrom(socket_, buffer_.data(), buffer_.size(), 0,
                           reinterpret_cast<sockaddr*>(&address), &length);
    if (got < 0) return false;
    data->assign(buffer_.begin(), buffer_.begin() + got);
    from->host = ntohl(address.sin_addr.s_addr);
    from->port = ntohs(address.sin_port);
    return true;
  }

  bool Resolve(const std::string& text, uint16_t defaultPort, NetplayEndpoint* out) override {
    if (NetplayLink::Resolve(text, defaultPort, out)) return true;
    // A name, optionally with ":port".
    std::string name = text;
    uint16_t port = defaultPort;
    size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
      char* end = nullptr;
      unsigned long value = std::strtoul(text.c_str() + colon + 1, &end, 10);
      if (*end || value > 0xFFFF) return false;
      name = text.substr(0, colon);
      port = static_cast<uint16_t>(value);
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    out->host = ntohl(reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    out->port = port;
    freeaddrinfo(found);
    return true;
  }

 private:
  int socket_ = -1;
  NetplayEndpoint local_;
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(65536);
};

}  // namespace

std::unique_ptr<NetplayLink> NetplayMakeUdpLink() { return std::make_unique<UdpLink>(); }

}  // namespace platform
