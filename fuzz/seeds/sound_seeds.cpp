// Seeds of the sound bank reader: a bank of a few small sounds of every
// sample format, one empty entry, and one WAVE image alone.
#include <string>
#include <vector>

#include "fuzz/seeds/seeds.h"
#include "tools/sound_bank_writer.h"

namespace {

std::vector<std::string> SoundBankSeeds() {
  const std::string mono16 = tools::PcmWave(1, 22050, 16, tools::Samples16({0, 1000, -1000, 5}));
  tools::SoundBankWriter bank;
  bank.Add(mono16);
  bank.AddEmpty();
  bank.Add(tools::PcmWave(2, 11025, 8, "\x80\x90\x70\x80"));
  bank.Add(tools::RiffWave({tools::WaveChunk("LIST", "odd"), tools::WaveFormatChunk(1, 1, 44100, 16),
                            tools::WaveChunk("data", "\x01\x02\x03\x04")}));
  tools::SoundBankWriter one;
  one.Add(mono16);
  return {bank.Build(), one.Build(), mono16};
}

const FuzzSeeds kSeeds("fuzz_sound_bank", SoundBankSeeds);

}  // namespace
