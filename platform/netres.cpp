/*
 * Turns the setting text into a tree of nodes and serves its levels as enumerations.
 * NetResourcesSet rebuilds the tree under gLock; NetResourceOpen finds a container by its path
 * under the same lock and copies its children out. NetResourceRead then works on that copy alone,
 * so it needs no lock and a later change of the setting does not disturb an open enumeration.
 */
#include "platform/netres.h"

#include <mutex>

namespace platform {
namespace {

constexpr size_t kRecordBytes = 32;

struct Node {
  NetResource resource;
  // Held by pointer so that a node stays in place when the vector grows; Child hands out plain
  // pointers to them.
  std::vector<std::unique_ptr<Node>> children;
};

std::mutex gLock;
std::unique_ptr<Node> gRoot;  // null: no network

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The last piece sets start to size + 1, which ends the loop. Empty pieces are dropped, so
  // "A//B" gives "A" and "B".
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Finds or adds the child, so paths with a common start merge: "Net/A;Net/B" makes one "Net" with
// two children. The path keeps the whole element, so "A" and "A=x" are different nodes.
Node* Child(Node* parent, const std::string& element) {
  for (auto& child : parent->children)
    if (child->resource.path == parent->resource.path + "/" + element) return child.get();
  auto node = std::make_unique<Node>();
  const size_t equals = element.find('=');
  node->resource.remoteName = element.substr(0, equals);
  if (equals != std::string::npos) node->resource.localName = element.substr(equals + 1);
  node->resource.container = true;
  node->resource.path = parent->resource.path + "/" + element;
  parent->children.push_back(std::move(node));
  return parent->children.back().get();
}

const Node* Find(const Node* node, const std::string& path) {
  if (node->resource.path == path) return node;
  // The prefix test only skips hopeless branches: "/A" is also a prefix of "/AB", so a branch
  // without a match does not end the search.
  for (const auto& child : node->children)
    if (path.compare(0, child->resource.path.size(), child->resource.path) == 0)
      if (const Node* found = Find(child.get(), path)) return found;
  return nullptr;
}

// An absent name costs nothing, not even its zero: "CAB1" without a local name takes 32 + 5 = 37
// bytes.
size_t EntryBytes(const NetResource& r) {
  return kRecordBytes + (r.remoteName.empty() ? 0 : r.remoteName.size() + 1) +
         (r.localName.empty() ? 0 : r.localName.size() + 1);
}

}  // namespace

class NetResourceEnum {
 public:
  std::vector<NetResource> entries;
  size_t next = 0;
};

// The header only declares the class, so the delete has to stand here, where it is complete.
void NetResourceEnumDeleter::operator()(NetResourceEnum* e) const { delete e; }

void NetResourcesSet(const std::string& setting) {
  std::lock_guard<std::mutex> hold(gLock);
  gRoot.reset();
  if (setting.empty()) return;
  gRoot = std::make_unique<Node>();
  for (const std::string& path : Split(setting, ';')) {
    Node* node = gRoot.get();
    for (const std::string& element : Split(path, '/')) node = Child(node, element);
  }
}

NetResult NetResourceOpen(const NetResource* container, NetResourceEnumPtr* out) {
  if (!out) return NetResult::kInvalidParameter;
  out->reset();
  std::lock_guard<std::mutex> hold(gLock);
  if (!gRoot) return NetResult::kNoNetwork;
  // Looked up by path, so the caller may pass a copy of an entry it read earlier.
  const Node* node = container ? Find(gRoot.get(), container->path) : gRoot.get();
  if (!node || (container && !container->container)) return NetResult::kNotContainer;
  NetResourceEnumPtr e(new NetResourceEnum);
  for (const auto& child : node->children) e->entries.push_back(child->resource);
  *out = std::move(e);
  return NetResult::kOk;
}

NetResult NetResourceRead(NetResourceEnum* e, size_t wanted, size_t bufferBytes,
                          std::vector<NetResource>* out) {
  if (!e || !out) return NetResult::kInvalidHandle;
  out->clear();
  if (e->next >= e->entries.size()) return NetResult::kNoMoreItems;
  size_t used = 0;
  while (e->next < e->entries.size() && out->size() < wanted) {
    const size_t bytes = EntryBytes(e->entries[e->next]);
    // Stops at the first entry that does not fit, without trying smaller ones after it, which
    // keeps the order. next stays on it, so a larger buffer can fetch it.
    if (used + bytes > bufferBytes) break;
    used += bytes;
    out->push_back(e->entries[e->next++]);
  }
  return out->empty() ? NetResult::kMoreData : NetResult::kOk;
}

}  // namespace platform
