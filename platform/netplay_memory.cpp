// The in-process network of the tests.
#include <algorithm>

#include "platform/clock.h"
#include "platform/netplay.h"

namespace platform {

namespace {
constexpr uint32_t kLoopbackHost = 0x7F000001;
}  // namespace

// Port 0 in local_ means not bound. The network is held by plain pointer and used again in the
// destructor, so it must outlive its links.
class MemoryLink : public NetplayLink {
 public:
  explicit MemoryLink(NetplayMemoryNetwork* network) : network_(network) {}
  ~MemoryLink() override {
    if (local_.port) network_->UnbindPort(local_.port);
  }
  bool Bind(uint16_t port) override {
    // A link binds once. BindPort replaces a requested 0 with the port it chose, so local_ gets
    // the real number.
    if (local_.port || !network_->BindPort(&port)) return false;
    local_ = {kLoopbackHost, port};
    return true;
  }
  NetplayEndpoint Local() const override { return local_; }
  bool SendTo(const NetplayEndpoint& to, const uint8_t* data, size_t size) override {
    if (!local_.port) return false;
    // True says only that the datagram was handed over; one that is lost or has no receiver still
    // counts as sent, as with UDP.
    network_->Deliver(local_, to, data, size);
    return true;
  }
  bool ReceiveFrom(NetplayEndpoint* from, std::vector<uint8_t>* data) override {
    return local_.port && network_->Take(local_.port, from, data);
  }

 private:
  NetplayMemoryNetwork* network_;
  NetplayEndpoint local_;
};

// Xorshift never leaves zero, so a seed of 0 becomes 1.
NetplayMemoryNetwork::NetplayMemoryNetwork(uint32_t seed) : random_(seed ? seed : 1) {}
NetplayMemoryNetwork::~NetplayMemoryNetwork() = default;

std::unique_ptr<NetplayLink> NetplayMemoryNetwork::MakeLink() {
  return std::make_unique<MemoryLink>(this);
}

uint32_t NetplayMemoryNetwork::Random() {
  // xorshift32: the same faults in every run of a test.
  random_ ^= random_ << 13;
  random_ ^= random_ >> 17;
  random_ ^= random_ << 5;
  return random_;
}

bool NetplayMemoryNetwork::BindPort(uint16_t* port) {
  // Port 0 asks for a free one; the search passes over bound ports and 0 itself.
  if (*port == 0) {
    while (ports_.count(nextPort_) || nextPort_ == 0) ++nextPort_;
    *port = nextPort_++;
  } else if (ports_.count(*port)) {
    return false;
  }
  // Creates the empty queue; the presence of the entry is what marks the port as bound.
  ports_[*port];
  return true;
}

void NetplayMemoryNetwork::UnbindPort(uint16_t port) { ports_.erase(port); }

void NetplayMemoryNetwork::Deliver(const NetplayEndpoint& from, const NetplayEndpoint& to,
                                   const uint8_t* data, size_t size) {
  ++sent_;
  // All links share one host, so a broadcast comes down to the single queue bound to that port.
  if (to.host != kLoopbackHost && to.host != kNetplayBroadcastHost) return;
  auto port = ports_.find(to.port);
  if (port == ports_.end()) return;
  // The draw is 0 to 99, so 0 percent never loses and 100 always does. lose_ is asked only about
  // datagrams the draw has spared.
  if (Random() % 100 < faults_.lossPercent || (lose_ && lose_(data, size))) return;
  int copies = Random() % 100 < faults_.duplicatePercent ? 2 : 1;
  std::deque<Datagram>& queue = port->second.queue;
  for (int i = 0; i < copies; ++i) {
    Datagram datagram{from, std::vector<uint8_t>(data, data + size),
                      ClockMicros() / 1000 + faults_.delayMs};
    if (!queue.empty() && Random() % 100 < faults_.reorderPercent) {
      // Goes ahead of some of those sent before it.
      size_t at = Random() % queue.size();
      // Take looks only at the front, so a later due time placed ahead would hold up those behind
      // it. A datagram due at 55 put before one due at 40 is made due at 40.
      datagram.deliverAtMs = std::min(datagram.deliverAtMs, queue[at].deliverAtMs);
      queue.insert(queue.begin() + static_cast<std::ptrdiff_t>(at), std::move(datagram));
    } else {
      queue.push_back(std::move(datagram));
    }
  }
}

bool NetplayMemoryNetwork::Take(uint16_t port, NetplayEndpoint* from, std::vector<uint8_t>* data) {
  auto it = ports_.find(port);
  if (it == ports_.end() || it->second.queue.empty()) return false;
  Datagram& next = it->second.queue.front();
  if (next.deliverAtMs > ClockMicros() / 1000) return false;
  *from = next.from;
  *data = std::move(next.bytes);
  // next refers into the queue, so its contents are moved out before this.
  it->second.queue.pop_front();
  ++taken_;
  return true;
}

}  // namespace platform
