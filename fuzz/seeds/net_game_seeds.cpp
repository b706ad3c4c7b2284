// Seeds of the network game's message handling: an input batch and a merged
// group while racing, a wrapped copy of a batch, the settings, a slot table
// packed as literals, a join request and a race start, each in the form the
// target builds packets from (receiver and state, kind, type, sequence,
// payload).
#include <string>
#include <vector>

#include "fuzz/seeds/seeds.h"

namespace {

constexpr char kRacingHost = 6;      // state 6 on the host
constexpr char kRacingClient = 0xE;  // state 6 on the client
constexpr char kLobbyHost = 0;       // state 1 on the host
constexpr char kLobbyClient = 0x8;   // state 1 on the client
constexpr char kWaitingClient = 0xB; // state 4 on the client

std::string Message(char who, char kind, char type, const std::string& payload) {
  return std::string{who, kind, type, 0, 0, 0, 0} + payload;
}

// A stream of literals only: each group of up to 16 bytes after a zero
// control word.
std::string Literals(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 16) out += std::string(2, '\0') + bytes.substr(i, 16);
  return out;
}

std::string Word(uint32_t v) {
  return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

std::vector<std::string> NetGameSeeds() {
  std::string control = {1, 0x02, 0x00, 0x40, char(0xC0)};
  std::string batch = std::string{2} + control + control;
  std::string merged = std::string{2, 0, 1} + control + std::string{1, 1} + control;
  std::string wrappedBatch = std::string{3, 0, 0, 0, 0, 42, char(batch.size()), 0} + batch;
  std::string settings = Word(2) + Word(1) + Word(4) + Word(250) + Word(15) + Word(5000) +
                         Word(6) + Word(0) + Word(40) + std::string{1, 1, 0, 1} + Word(2) +
                         Word(0);
  std::string table(706, '\0');
  table[0] = 1;
  table[1] = 0;
  std::string packedTable = Literals(table);
  std::string bigTable = Word(706) + Word(static_cast<uint32_t>(packedTable.size())) + packedTable;
  std::string join(220, '\0');
  join.replace(176, 16, Word(40) + Word(37) + Word(0) + Word(80));
  return {
      Message(kRacingHost, 3, 42, batch),
      Message(kRacingClient, 3, 43, merged),
      Message(kRacingHost, 3, 45, wrappedBatch),
      Message(kWaitingClient, 2, 46, settings),
      Message(kLobbyClient, 2, 39, bigTable),
      Message(kLobbyHost, 2, 44, join),
      Message(kLobbyClient, 2, 32, Word(0)),
      Message(kLobbyClient, 2, 49, std::string(128, '\0')),
  };
}

FuzzSeeds gNetGameSeeds("fuzz_net_game", NetGameSeeds);

}  // namespace
