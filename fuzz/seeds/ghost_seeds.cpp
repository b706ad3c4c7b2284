// Seeds of the ghost files: a short and a long capture, and one larger than
// the loaded-ghost buffer, as files (byte 0 odd); and payload bodies for the
// target to seal (byte 0 even): whole samples, a count that differs from
// the samples, and a part sample.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/seeds/seeds.h"
#include "race/ghost.h"
#include "tools/ghost_writer.h"

namespace {

std::string Word(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// The information (a name and five words), the sample byte count and the
// samples.
std::string Body(uint32_t count, size_t sampleBytes) {
  std::string body = std::string("FUZZ", 4) + std::string(8, '\0') + Word(5) + Word(3) + Word(0) + Word(0x42760000) + Word(1);
  body += Word(count);
  for (size_t i = 0; i < sampleBytes; ++i) body += char(i * 7);
  return body;
}

std::vector<std::string> GhostSeeds() {
  GhostInfo info;
  std::memcpy(info.playerName, "FUZZ", 4);
  info.track = 5;
  info.car = 3;
  info.lapRecord = 61.5f;
  const std::string file = "\x01";
  const std::string body = std::string(1, '\0');
  return {file + tools::GhostFileBytes(1, info), file + tools::GhostFileBytes(90, info),
          file + tools::GhostFileBytes(kGhostMaxSamples + 1, info),
          body + Body(3 * kGhostSampleBytes, 3 * kGhostSampleBytes),
          body + Body(2 * kGhostSampleBytes, 3 * kGhostSampleBytes),
          body + Body(kGhostSampleBytes + 5, kGhostSampleBytes + 5)};
}

FuzzSeeds ghostSeeds("fuzz_ghost_read", GhostSeeds);

}  // namespace
