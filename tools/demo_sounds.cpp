#include "tools/demo_sounds.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <system_error>

#include "tools/sound_bank_writer.h"

namespace tools {

namespace {

enum class Kind { kBlip, kChirp, kNoise, kHum };

// A noise generator with a fixed start, so every build makes the same noise.
struct Noise {
  uint32_t state;
  float Next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(static_cast<int32_t>(state >> 16) - 32768) / 32768.0f;
  }
};

int16_t ToSample(double v) {
  v = std::clamp(v, -1.0, 1.0);
  return static_cast<int16_t>(std::lround(v * 24000.0));
}

}  // namespace

std::string DemoSoundWave(int id, uint32_t rate) {
  const Kind kind = static_cast<Kind>(id % 4);
  const double pitch = 220.0 * std::pow(2.0, (id * 5 % 24) / 12.0);  // two octaves of steps
  std::vector<int16_t> samples;
  if (kind == Kind::kHum) {
    // Whole periods of a buzzing saw, so that it loops without a click.
    const int period = std::max(2, static_cast<int>(std::lround(rate / (pitch / 2.0))));
    const int periods = std::max(1, static_cast<int>(rate / 4 / static_cast<uint32_t>(period)));
    for (int i = 0; i < period * periods; ++i) {
      const double phase = static_cast<double>(i % period) / period;
      samples.push_back(ToSample(0.6 * (2.0 * phase - 1.0)));
    }
  } else {
    const double seconds = 0.15 + 0.05 * (id % 7);
    const int count = static_cast<int>(seconds * rate);
    Noise noise{static_cast<uint32_t>(id) * 2654435761u + 1u};
    double phase = 0.0;
    for (int i = 0; i < count; ++i) {
      const double t = static_cast<double>(i) / rate;
      const double envelope = std::exp(-4.0 * t / seconds) * std::min(1.0, i / (0.005 * rate));
      double v = 0.0;
      if (kind == Kind::kBlip) {
        phase += pitch / rate;
        v = std::sin(2.0 * std::numbers::pi * phase);
      } else if (kind == Kind::kChirp) {
        phase += pitch * (1.0 + 2.0 * t / seconds) / rate;
        v = std::sin(2.0 * std::numbers::pi * phase);
      } else {
        v = noise.Next();
      }
      samples.push_back(ToSample(0.8 * envelope * v));
    }
  }
  return PcmWave(1, rate, 16, Samples16(samples));
}

bool WriteDemoSoundBanks(const std::string& gameFolder, std::string* problem) {
  const std::filesystem::path folder = std::filesystem::path(gameFolder) / "Data" / "sounds";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    *problem = "cannot make " + folder.string() + ": " + error.message();
    return false;
  }
  const struct {
    const char* name;
    uint32_t rate;
  } banks[] = {{"qz_sound.slv", 22050}, {"qz_snd11.slv", 11025}};
  for (const auto& bank : banks) {
    SoundBankWriter writer;
    for (int id = 0; id < kDemoSoundCount; ++id) writer.Add(DemoSoundWave(id, bank.rate));
    if (!writer.WriteFile((folder / bank.name).string())) {
      *problem = "cannot write " + (folder / bank.name).string();
      return false;
    }
  }
  return true;
}

}  // namespace tools
