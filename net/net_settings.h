// The lockstep protocol's tuning record. The host fills it before every
// network race from the defaults, the operator's registry values and the
// measured latency, and sends all 48 bytes to the clients, so every machine
// of a race runs with the host's values.
#pragma once

#include <cstdint>

constexpr uint32_t kNetSettingsBytes = 48;

struct NetSettings {
  uint32_t Ratio = 1;       // frames per input batch and per merged group, 1..8
  uint32_t Lead = 1;        // lead factor, 1..8
  uint32_t LeadFrames = 0;  // (Lead + 1) x Ratio, set when racing starts
  uint32_t Timeout = 125;   // ms of input silence before a time-out re-send
  uint32_t Retries = 15;    // time-out re-sends before a player is lost
  uint32_t KeepAliveTimeOut = 5000;
  uint32_t KeepAliveRetries = 6;
  uint32_t AntiNiggle = 0;  // minimum payload of game messages, 0..100
  uint32_t latency = 0;     // ms, largest measured average round trip
  uint8_t UseAuto = 0;      // derive Timeout and Ratio from the latency
  uint8_t UseBumpUpEvents = 1;
  uint8_t UseFakeLatency = 0;
  uint8_t ClientWait = 1;
  uint32_t ClientSkipThresh = 2;
  uint32_t FakeLatencyMs = 0;

  // Every field back to its default except UseAuto and LeadFrames.
  void Defaults();
  // The registry key of the network tuning values, then Clamp. A missing
  // value leaves its field; a missing key leaves the record unclamped.
  void ReadRegistry();
  // Every field to the range in which a race runs; a host's settings are
  // clamped where a client takes them too.
  void Clamp();
  // Timeout and Ratio from the latency at framesPerSecond.
  void AutoTune(uint32_t framesPerSecond);

  void Write(uint8_t* out) const;  // 48 bytes
  void Read(const uint8_t* in);    // 48 bytes
};

// The registry key under HKEY_LOCAL_MACHINE.
extern const char kNetSettingsKey[];
