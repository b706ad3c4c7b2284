// What the parts of the network game share: the sizes of the records every
// part reads or writes, the services the game installed, the clock and the
// check hash. Only the network game's own files include it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/net_game.h"

namespace net_game_parts {

constexpr uint32_t kPlayerRecordBytes = 176;
// The host's race set-up: the database's shared area, then the race values
// that a cabinet's own settings and its player's earlier races would
// otherwise choose: the computer cars' level and the difficulty (two i32).
constexpr uint32_t kSetupAreaBytes = 46056;
constexpr uint32_t kSetupRaceValuesBytes = 8;
constexpr uint32_t kSetupBytes = kSetupAreaBytes + kSetupRaceValuesBytes;
constexpr uint32_t kSnapshotBytes = 128;

// What the race, the front end and the game installed (NetSetServices).
extern NetServices gServices;

// The clock in milliseconds, never 0: 0 marks a time not yet taken.
uint32_t Now();
// Logs once per hook that the game has not installed it.
void LogOnce(const char* what);

inline uint32_t Fnv1a(const uint8_t* bytes, size_t size, uint32_t hash = 2166136261u) {
  for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 16777619u;
  return hash;
}

inline uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace net_game_parts
