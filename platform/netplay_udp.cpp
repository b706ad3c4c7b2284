// Datagram links over UDP sockets: non-blocking, broadcast allowed, so that
// enumeration can search the LAN.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/debug_output.h"
#include "platform/thread.h"
#include "platform/netplay.h"

namespace platform {

namespace {

// A machine's name is looked up on a thread of its own: a name server that
// does not answer keeps the search waiting kNameWaitMs at most (as long as
// the search itself asks), and the answer that comes later serves the next
// searches for kNameKeptMs.
constexpr auto kNameWait = std::chrono::milliseconds(800);
constexpr auto kNameKept = std::chrono::seconds(60);

// Shared by the searches that wait and the thread that looks up. The name is set before the thread
// starts and not changed after, so it is read without the lock; the fields that carry the answer
// are guarded by it.
struct NameLookup {
  std::string name;
  std::mutex lock;
  std::condition_variable answered;
  bool done = false;
  bool found = false;
  uint32_t host = 0;
  std::string problem;
  std::chrono::steady_clock::time_point doneAt;
};

std::mutex gNameLock;
// Asking for another name replaces only this pointer; a lookup still running keeps its own
// reference and finishes on its record.
std::shared_ptr<NameLookup> gName;  // the last name asked for

void LookUp(const std::shared_ptr<NameLookup>& lookup) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  // This may block for long, so the lock is taken only afterwards; otherwise a waiting search
  // could not get the lock back when its time is up.
  const int error = getaddrinfo(lookup->name.c_str(), nullptr, &hints, &found);
  std::lock_guard<std::mutex> hold(lookup->lock);
  if (error == 0 && found) {
    lookup->found = true;
    // The hints ask for IPv4 only, which makes the cast valid. The first address is taken and kept
    // in host byte order, as in NetplayEndpoint.
    lookup->host = ntohl(reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
  } else {
    // For EAI_SYSTEM the reason is in errno, not in the resolver's own code.
    lookup->problem = error == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(error);
  }
  if (found) freeaddrinfo(found);
  lookup->done = true;
  lookup->doneAt = std::chrono::steady_clock::now();
  lookup->answered.notify_all();
}

// The address of the name (IPv4); false, with a line in the log, when it
// does not resolve or its name server has not answered in time.
bool ResolveName(const std::string& name, uint32_t* host) {
  std::shared_ptr<NameLookup> lookup;
  {
    // Held until the new lookup is stored, so two searches for one name share a thread. The
    // lookup's own lock is taken inside this one, and LookUp never takes gNameLock, so the two
    // cannot deadlock.
    std::lock_guard<std::mutex> hold(gNameLock);
    if (gName && gName->name == name) {
      std::lock_guard<std::mutex> answer(gName->lock);
      const bool fresh = gName->found && std::chrono::steady_clock::now() - gName->doneAt < kNameKept;
      // A running lookup is joined and a found address is reused: one that is 59 seconds old still
      // serves, at 60 a new lookup starts. A finished failure is never reused, so the next search
      // asks again.
      if (!gName->done || fresh) lookup = gName;
    }
    if (!lookup) {
      lookup = std::make_shared<NameLookup>();
      lookup->name = name;
      // The thread captures the shared pointer by value, so the record survives a search that
      // gives up waiting. gName is set only once the thread runs, or later searches would wait for
      // an answer nobody is fetching.
      if (const ThreadStart started = StartThread([lookup] { LookUp(lookup); }); !started) {
        DebugPrintf("Netplay: no thread to look the name \"%s\" up (%s)\n", name.c_str(), started.problem.c_str());
        return false;
      }
      gName = lookup;
    }
  }
  std::unique_lock<std::mutex> answer(lookup->lock);
  // The condition is tested before waiting, so a reused answer returns at once, and a spurious
  // wake-up does not end the wait.
  if (!lookup->answered.wait_for(answer, kNameWait, [&] { return lookup->done; })) {
    DebugPrintf("Netplay: the name server has not answered for \"%s\" yet: this search goes on without it, a later "
                "one takes its answer\n",
                name.c_str());
    return false;
  }
  if (!lookup->found) {
    DebugPrintf("Netplay: the name \"%s\" does not resolve: %s\n", name.c_str(), lookup->problem.c_str());
    return false;
  }
  *host = lookup->host;
  return true;
}

// socket_ is -1 until Bind succeeds; sending and receiving fail until then.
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
    // With nothing waiting, recvfrom then returns at once with an error, which ReceiveFrom reports
    // as false.
    fcntl(socket_, F_SETFL, fcntl(socket_, F_GETFL) | O_NONBLOCK);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    if (bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      DebugPrintf("Netplay: bind to UDP port %u failed: %s\n", port, std::strerror(errno));
      close(socket_);
      // Keeps the destructor from closing the descriptor a second time.
      socket_ = -1;
      return false;
    }
    // For port 0 the system picks one; reading the address back gives Local the real number.
    socklen_t length = sizeof address;
    getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    // The socket listens on every interface, so there is no single host address to report.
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
    // Nothing waiting and a real error look the same to the caller. An empty datagram gives 0 and
    // is still delivered, with empty data.
    if (got < 0) return false;
    data->assign(buffer_.begin(), buffer_.begin() + got);
    from->host = ntohl(address.sin_addr.s_addr);
    from->port = ntohs(address.sin_port);
    return true;
  }

  bool Resolve(const std::string& text, uint16_t defaultPort, NetplayEndpoint* out) override {
    // The base class gets the first try; only text it does not accept goes to the name lookup,
    // which can wait.
    if (NetplayLink::Resolve(text, defaultPort, out)) return true;
    // A name, optionally with ":port".
    std::string name = text;
    uint16_t port = defaultPort;
    size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
      char* end = nullptr;
      unsigned long value = std::strtoul(text.c_str() + colon + 1, &end, 10);
      // "cab1:2300" gives the name "cab1" and port 2300; "cab1:23x" leaves text after the number
      // and "cab1:70000" exceeds 16 bits, so both are refused.
      if (*end || value > 0xFFFF) return false;
      name = text.substr(0, colon);
      port = static_cast<uint16_t>(value);
    }
    // May hold the caller for up to kNameWait. out->port is set only once the name has resolved.
    if (!ResolveName(name, &out->host)) return false;
    out->port = port;
    return true;
  }

 private:
  int socket_ = -1;
  NetplayEndpoint local_;
  // Larger than the biggest UDP payload, so no datagram is cut short.
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(65536);
};

}  // namespace

std::unique_ptr<NetplayLink> NetplayMakeUdpLink() { return std::make_unique<UdpLink>(); }

}  // namespace platform
