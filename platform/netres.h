// The network resources the machine sees: containers (networks, domains,
// servers) and what they hold, listed level by level as the operator's
// network page shows them.
//
// What callers may rely on:
// - The resources are the ones named in the setting (NetResourcesSet, from
//   the executable's TYROVAST_NETWORK_RESOURCES): paths separated by ';',
//   each a chain of names from the top of the network down, separated by
//   '/'. Every name on a path is a container of the names after it; a name
//   written "remote=local" also has a local name. "Tyrovast Net/ARCADE/\\CAB1"
//   lists the container "Tyrovast Net", in it "ARCADE", in that "\\CAB1".
// - Without a setting there is no network: opening fails with kNoNetwork.
// - An enumeration hands out the children of one container in the order of
//   the setting. A batch takes the entries that fit into its buffer, each
//   counted as a 32-byte record and its names with their terminating zeros;
//   when not even the first fits, the batch fails with kMoreData.
// - Safe from any thread once the setting is made.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class NetResult {
  kOk,
  kNoMoreItems,
  kInvalidParameter,
  kNotContainer,
  kExtendedError,
  kNoNetwork,
  kInvalidHandle,
  kMoreData,
};

struct NetResource {
  std::string remoteName;  // "" for none
  std::string localName;   // "" for none
  bool container = false;
  std::string path;  // where the resource stands in the setting
};

// The resources named by the setting (see above); "" means no network.
void NetResourcesSet(const std::string& setting);

class NetResourceEnum;
struct NetResourceEnumDeleter {
  void operator()(NetResourceEnum* e) const;
};
using NetResourceEnumPtr = std::unique_ptr<NetResourceEnum, NetResourceEnumDeleter>;

// Opens the children of container (null: the top of the network). A
// resource that is no container of the setting gives kNotContainer.
NetResult NetResourceOpen(const NetResource* container, NetResourceEnumPtr* out);
// Reads the next batch: at most wanted entries that fit into bufferBytes.
// kNoMoreItems when none are left (out empty).
NetResult NetResourceRead(NetResourceEnum* e, size_t wanted, size_t bufferBytes,
                          std::vector<NetResource>* out);

}  // namespace platform
