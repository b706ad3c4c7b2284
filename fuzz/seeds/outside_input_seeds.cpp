// Seeds of the readers of the game database, linked-data files, LZRW1
// blocks, network datagrams and registry hives, made by the game's own
// writers: the database's shared area and object image at the sizes their
// readers take, a linked file with every kind of link, packed blocks, the
// datagrams a real join sends, and a hive holding each value type.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/seeds/seeds.h"
#include "gamedata/gamedb.h"
#include "gamedata/gamedb_layout.h"
#include "net/lib/linkmesh_session.h"
#include "net/lib/lzrw1.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/netplay.h"
#include "platform/registry.h"
#include "tools/linked_image_writer.h"

namespace {

// Turns live objects into byte strings for five fuzz targets. The database, packer and
// linked-image makers call writers directly, and SharedArea feeds both the database and the packer
// seeds. The network maker runs a host and a client against each other in one thread and keeps
// what they send, while the registry maker saves values through a real store and reads the file
// back. Those two touch state outside themselves, the installed clock and link maker or a
// temporary folder, which they clear before returning.
std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

std::vector<uint8_t> SharedArea() {
  // Static keeps the large object off the stack, but it also outlives the call. Two makers call
  // this function, so the Reset below is what gives both the same starting state.
  static GameDb db;
  db.Reset();
  std::vector<uint8_t> area(gamedb_layout::kSharedAreaBytes);
  gamedb_layout::WriteSharedArea(db, area.data());
  return area;
}

std::vector<std::string> GameDbSeeds() {
  GameDb* db = new GameDb;  // large: kept off the stack
  db->Reset();
  std::vector<uint8_t> image(gamedb_layout::kObjectImageBytes);
  gamedb_layout::WriteObjectImage(*db, image.data());
  delete db;
  return {Bytes(SharedArea()), Bytes(image)};
}

std::vector<std::string> LinkedImageSeeds() {
  tools::LinkedImageWriter w;
  const uint32_t first = w.AddWord(0);
  const uint32_t second = w.AddWord(0);
  const uint32_t tagged = w.AddWord(0x54455354);  // "TEST"
  w.AddBytes("some image bytes");
  w.Align();
  w.Pointer(first, second);
  w.Nested(second, "data\\n.lnk");
  w.TypeTag(tagged, 0x54455354);
  w.MapFile("data\\m.bin");
  w.MappedPointer(first, 4);
  tools::LinkedImageWriter plain;
  plain.AddWord(8);
  plain.AddWord(4);
  plain.Pointer(0, 8);
  return {w.Build(), plain.Build()};
}

std::vector<std::string> LzrwSeeds() {
  const std::vector<uint8_t> area = SharedArea();
  const std::string text = "the packed blocks of the shared area and of plain text, text, text";
  std::vector<std::string> seeds;
  for (const std::string& input : {Bytes(area), text}) {
    // The buffer takes the packer's upper bound for this input size, as the packed length is known
    // only afterwards; the resize then drops the unused tail.
    std::vector<uint8_t> packed(LzrwPackedBound(uint32_t(input.size())));
    uint32_t length = 0;
    LzrwCompress(reinterpret_cast<const uint8_t*>(input.data()), uint32_t(input.size()),
                 packed.data(), &length);
    packed.resize(length);
    seeds.push_back(Bytes(packed));
  }
  // The text also goes in unpacked, as input that did not come from the packer.
  seeds.push_back(text);
  return seeds;
}

// The memory network with every datagram kept as it is sent.
struct RecordingNetwork : platform::NetplayLinkMaker {
  platform::NetplayMemoryNetwork network{3};
  std::vector<std::string> sent;
  // Passes each call on to the inner link. Its sent pointer leads to the list in the
  // RecordingNetwork that made it, so that object must outlive its links, and datagrams from both
  // sides land in one list in the order they were sent.
  struct Link : platform::NetplayLink {
    std::unique_ptr<platform::NetplayLink> inner;
    std::vector<std::string>* sent;
    bool Bind(uint16_t port) override { return inner->Bind(port); }
    platform::NetplayEndpoint Local() const override { return inner->Local(); }
    bool SendTo(const platform::NetplayEndpoint& to, const uint8_t* data, size_t size) override {
      // Copied by length, so zero bytes survive, and before the inner send, so a datagram is kept
      // even if that send fails.
      sent->emplace_back(reinterpret_cast<const char*>(data), size);
      return inner->SendTo(to, data, size);
    }
    bool ReceiveFrom(platform::NetplayEndpoint* from, std::vector<uint8_t>* data) override {
      return inner->ReceiveFrom(from, data);
    }
  };
  std::unique_ptr<platform::NetplayLink> MakeLink() override {
    auto link = std::make_unique<Link>();
    link->inner = network.MakeLink();
    link->sent = &sent;
    return link;
  }
};

// Lets one thread play both sides: when the client sleeps while waiting, the host's transport is
// polled and can answer. Without a host set, it only does what ManualClock does.
struct HostPollingClock : platform::ManualClock {
  LinkmeshSession* host = nullptr;
  void SleepMs(uint32_t ms) override {
    ManualClock::SleepMs(ms);
    if (host && host->Transport()) host->Transport()->Poll();
  }
};

std::vector<std::string> NetPacketSeeds() {
  platform::DebugOutputSetQuiet(true);
  RecordingNetwork recording;
  HostPollingClock clock;
  platform::ClockInstall(&clock);
  platform::NetplayInstallLinkMaker(&recording);
  platform::NetplaySetSessionPort(2500);
  {
    // The inner block destroys both sessions while the recording network and the clock are still
    // installed.
    LinkmeshSession host, client;
    host.InitializeConnection(platform::kNetplayProviderTcpIp, "", nullptr, nullptr, nullptr);
    host.HostSession("Seed", 4, "", 0, 0, 0, 0, 0);
    host.CreatePlayer("Host", "h", 0);
    clock.host = &host;
    client.InitializeConnection(platform::kNetplayProviderTcpIp, "", nullptr, nullptr, nullptr);
    // The steps stop at the first failure, and the datagrams sent up to then are still returned as
    // seeds.
    if (client.EnumSessions(0, nullptr) == 0 && client.JoinSession(0, "") == 0 &&
        client.CreatePlayer("Client", "c", 0) != kLmNoPlayer) {
      const char message[] = "a game message";
      // The size counts the closing zero: 14 characters make 15 bytes.
      client.SendTo(host.LocalPlayerId(), message, sizeof message, 0);
      host.PumpReceive();
    }
    // Cleared before the sessions are destroyed, so a sleep during their teardown cannot poll a
    // host that is going away.
    clock.host = nullptr;
  }
  // Both installed objects are locals of this function, so their pointers must be withdrawn before
  // it returns.
  platform::NetplayInstallLinkMaker(nullptr);
  platform::ClockInstall(nullptr);
  platform::DebugOutputSetQuiet(false);
  return recording.sent;
}

std::vector<std::string> RegistryHiveSeeds() {
  // A writable array, because mkdtemp replaces the X characters in place with the name it chose.
  char pattern[] = "/tmp/tyrovast_hive_seed_XXXXXX";
  if (!mkdtemp(pattern)) return {};
  const std::string folder = pattern;
  std::string hive;
  {
    platform::RegistryStore store;
    if (store.Open(folder)) {
      const uint32_t dword = 7;
      const char text[] = "Unknown Place";
      const uint8_t blob[] = {1, 2, 3, 0, 255};
      store.SetValue(platform::kRegistryCurrentUser, "Software\\Fuzz", "Credits", platform::kRegDword,
                     &dword, sizeof dword);
      store.SetValue(platform::kRegistryCurrentUser, "Software\\Fuzz", "LocalName",
                     platform::kRegString, text, sizeof text);
      store.SetValue(platform::kRegistryCurrentUser, "A\\B", "Blob", platform::kRegBinary, blob,
                     sizeof blob);
      // Read while the store is still open, so this relies on SetValue having already put the
      // values in the file. If the store does not open, the one seed returned is empty.
      std::ifstream in(folder + "/HKEY_CURRENT_USER.reg", std::ios::binary);
      hive.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  std::filesystem::remove_all(folder);
  return {hive};
}

FuzzSeeds gameDbSeeds("fuzz_gamedb", GameDbSeeds);
FuzzSeeds linkedImageSeeds("fuzz_linked_image", LinkedImageSeeds);
FuzzSeeds lzrwSeeds("fuzz_lzrw1", LzrwSeeds);
FuzzSeeds netPacketSeeds("fuzz_net_packets", NetPacketSeeds);
FuzzSeeds registryHiveSeeds("fuzz_registry_hive", RegistryHiveSeeds);

}  // namespace
