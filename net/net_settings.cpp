#include "net/net_settings.h"

#include <algorithm>

#include "net/lib/lm_containers.h"
#include "platform/registry.h"

const char kNetSettingsKey[] = "SOFTWARE\\Grayfield Forge\\TyroVast\\Network";

void NetSettings::Defaults() {
  uint8_t useAuto = UseAuto;
  uint32_t leadFrames = LeadFrames;
  *this = NetSettings{};
  UseAuto = useAuto;
  LeadFrames = leadFrames;
}

namespace {

bool ReadWord(const char* name, uint32_t* out) {
  platform::RegistryValue value;
  if (!platform::RegistryGetValue(platform::kRegistryLocalMachine, kNetSettingsKey, name, &value))
    return false;
  if (value.data.size() < 4) return false;
  *out = LmReadU32(value.data.data());
  return true;
}

void ReadFlag(const char* name, uint8_t* out) {
  uint32_t word = 0;
  if (ReadWord(name, &word)) *out = word != 0;
}

}  // namespace

void NetSettings::ReadRegistry() {
  if (!platform::RegistryKeyExists(platform::kRegistryLocalMachine, kNetSettingsKey)) return;
  ReadFlag("UseAuto", &UseAuto);
  ReadWord("Ratio", &Ratio);
  ReadWord("Lead", &Lead);
  ReadWord("Timeout", &Timeout);
  ReadWord("Retries", &Retries);
  ReadWord("KeepAliveTimeOut", &KeepAliveTimeOut);
  ReadWord("KeepAliveRetries", &KeepAliveRetries);
  ReadWord("AntiNiggle", &AntiNiggle);
  ReadFlag("UseFakeLatency", &UseFakeLatency);
  ReadWord("FakeLatencyMs", &FakeLatencyMs);
  ReadFlag("UseBumpUpEvents", &UseBumpUpEvents);
  ReadFlag("ClientWait", &ClientWait);
  ReadWord("ClientSkipThresh", &ClientSkipThresh);
  Clamp();
}

void NetSettings::Clamp() {
  Ratio = std::clamp<uint32_t>(Ratio, 1, 8);
  Lead = std::clamp<uint32_t>(Lead, 1, 8);
  Timeout = std::clamp<uint32_t>(Timeout, 125, 3000);
  AntiNiggle = std::min<uint32_t>(AntiNiggle, 100);
  latency = std::clamp<uint32_t>(latency, 10, 1000);
  // The registry and a host's settings may hold anything: every count and
  // time is held where a race can run and its arithmetic stays in its words.
  // A player is lost only after a second of silence at the least (eight
  // re-sends of at least 125 ms), and the keep-alive gives a silent player
  // four seconds at the least (a period of a second, then two more missed);
  // at the top, a keep-alive period times its retries, the latency plus the
  // fake latency, four times, as the time-out.
  Retries = std::clamp<uint32_t>(Retries, 8, 1000);
  KeepAliveTimeOut = std::clamp<uint32_t>(KeepAliveTimeOut, 1000, 60000);
  KeepAliveRetries = std::clamp<uint32_t>(KeepAliveRetries, 2, 100);
  ClientSkipThresh = std::min<uint32_t>(ClientSkipThresh, 1000);
  FakeLatencyMs = std::min<uint32_t>(FakeLatencyMs, 1000);
}

void NetSettings::AutoTune(uint32_t framesPerSecond) {
  float l = static_cast<float>(latency);
  if (UseFakeLatency) l += static_cast<float>(FakeLatencyMs);
  Timeout = static_cast<uint32_t>(l * 4.0f);
  float frameTime = 1000.0f / static_cast<float>(framesPerSecond ? framesPerSecond : 30);
  Ratio = static_cast<uint32_t>(l / frameTime + 0.5f);
  Clamp();
  Lead = 1;
}

void NetSettings::Write(uint8_t* out) const {
  const uint32_t words[9] = {Ratio,          Lead,      LeadFrames,       Timeout,   Retries,
                             KeepAliveTimeOut, KeepAliveRetries, AntiNiggle, latency};
  for (int i = 0; i < 9; ++i) LmWriteU32(out + 4 * i, words[i]);
  out[36] = UseAuto;
  out[37] = UseBumpUpEvents;
  out[38] = UseFakeLatency;
  out[39] = ClientWait;
  LmWriteU32(out + 40, ClientSkipThresh);
  LmWriteU32(out + 44, FakeLatencyMs);
}

void NetSettings::Read(const uint8_t* in) {
  uint32_t* words[9] = {&Ratio,          &Lead,      &LeadFrames,       &Timeout,   &Retries,
                        &KeepAliveTimeOut, &KeepAliveRetries, &AntiNiggle, &latency};
  for (int i = 0; i < 9; ++i) *words[i] = LmReadU32(in + 4 * i);
  UseAuto = in[36];
  UseBumpUpEvents = in[37];
  UseFakeLatency = in[38];
  ClientWait = in[39];
  ClientSkipThresh = LmReadU32(in + 40);
  FakeLatencyMs = LmReadU32(in + 44);
}
