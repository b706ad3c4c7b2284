/*
 * Sound effects, music and voices are computed here frame by frame as doubles, turned into 16-bit
 * values by ToSample and wrapped into WAVE images by PcmWave. The three synthesis functions share
 * no state, so their arguments alone decide the samples. WriteDemoSoundBanks drives the disk work:
 * it makes the sounds folder, fills one bank per rate, then calls WriteDemoStreams, which relies
 * on that folder. The first failure ends the run with a message in problem, and files already
 * written stay.
 */
#include "tools/demo_sounds.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <utility>
#include <numbers>
#include <system_error>

#include "tools/sound_bank_writer.h"

namespace tools {

namespace {

// The order matters: DemoSoundWave casts id % 4 to this type, so id 6 is noise and id 7 a hum.
enum class Kind { kBlip, kChirp, kNoise, kHum };

// A noise generator with a fixed start, so every build makes the same noise.
struct Noise {
  uint32_t state;
  float Next() {
    state = state * 1664525u + 1013904223u;
    // The top 16 bits, 0 to 65535, are shifted to run from -1 to just under 1.
    return static_cast<float>(static_cast<int32_t>(state >> 16) - 32768) / 32768.0f;
  }
};

// Full scale maps to 24000 rather than 32767, and the clamp keeps the cast in range for louder
// input.
int16_t ToSample(double v) {
  v = std::clamp(v, -1.0, 1.0);
  return static_cast<int16_t>(std::lround(v * 24000.0));
}

}  // namespace

std::string DemoSoundWave(int id, uint32_t rate) {
  const Kind kind = static_cast<Kind>(id % 4);
  // Steps are semitones: id 3 gives 15, so about 523 Hz.
  const double pitch = 220.0 * std::pow(2.0, (id * 5 % 24) / 12.0);  // two octaves of steps
  std::vector<int16_t> samples;
  if (kind == Kind::kHum) {
    // Whole periods of a buzzing saw, so that it loops without a click.
    const int period = std::max(2, static_cast<int>(std::lround(rate / (pitch / 2.0))));
    // About a quarter second, cut to whole periods: id 3 at 22050 Hz has a period of 84 frames,
    // and 5512 / 84 gives 65 of them.
    const int periods = std::max(1, static_cast<int>(rate / 4 / static_cast<uint32_t>(period)));
    for (int i = 0; i < period * periods; ++i) {
      const double phase = static_cast<double>(i % period) / period;
      samples.push_back(ToSample(0.6 * (2.0 * phase - 1.0)));
    }
  } else {
    const double seconds = 0.15 + 0.05 * (id % 7);
    const int count = static_cast<int>(seconds * rate);
    // The added 1 keeps the seed for id 0 from being zero.
    Noise noise{static_cast<uint32_t>(id) * 2654435761u + 1u};
    double phase = 0.0;
    for (int i = 0; i < count; ++i) {
      const double t = static_cast<double>(i) / rate;
      // A 5 ms rise from zero avoids a click at the start; the decay is down to about 2% at the
      // end.
      const double envelope = std::exp(-4.0 * t / seconds) * std::min(1.0, i / (0.005 * rate));
      double v = 0.0;
      if (kind == Kind::kBlip) {
        phase += pitch / rate;
        v = std::sin(2.0 * std::numbers::pi * phase);
      } else if (kind == Kind::kChirp) {
        // The frequency climbs from pitch to three times pitch. Summing it frame by frame keeps
        // the wave continuous while it changes.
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

std::string DemoMusicTrack(int n, uint32_t rate) {
  // A looping arpeggio over four chords, eighth notes at 120 beats a minute,
  // each note dying away before the next so the loop point does not click.
  constexpr int kNotesPerChord = 8;
  // Semitones from the root; the first entry of each chord also sets the bass note.
  constexpr int kSteps[4][3] = {{0, 4, 7}, {-3, 0, 4}, {-7, -3, 0}, {-5, -1, 2}};
  // Since 7 and 12 share no factor, tracks 1 to 12 get twelve different roots.
  const double root = 110.0 * std::pow(2.0, ((n * 7) % 12) / 12.0);
  const uint32_t noteFrames = rate / 4;
  std::vector<int16_t> samples;
  samples.reserve(size_t{noteFrames} * kNotesPerChord * (kDemoMusicSeconds / 2));
  // A bar is eight quarter-second notes, so two seconds; eight seconds play each chord once.
  for (int bar = 0; bar < kDemoMusicSeconds / 2; ++bar) {
    const int chord = bar % 4;
    for (int note = 0; note < kNotesPerChord; ++note) {
      // Notes 0 to 2 climb the chord, 3 to 5 repeat it an octave higher, and 6 and 7 start again
      // low.
      const int step = kSteps[chord][note % 3] + 12 * (note / 3 % 2);
      const double pitch = root * 2.0 * std::pow(2.0, step / 12.0);
      const double bass = root * std::pow(2.0, kSteps[chord][0] / 12.0) / 2.0;
      for (uint32_t i = 0; i < noteFrames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double fade = 1.0 - static_cast<double>(i) / noteFrames;
        const double envelope = std::min(1.0, i / (0.004 * rate)) * fade * std::exp(-6.0 * t);
        const double tone = std::sin(2.0 * std::numbers::pi * pitch * t) + 0.3 * std::sin(4.0 * std::numbers::pi * pitch * t);
        const double low = std::sin(2.0 * std::numbers::pi * bass * t) * std::min(1.0, i / (0.004 * rate)) * fade;
        // The sum peaks below 0.45 * 1.3 + 0.25 = 0.835, so ToSample never clips it.
        samples.push_back(ToSample(0.45 * envelope * tone + 0.25 * low));
      }
    }
  }
  return PcmWave(1, rate, 16, Samples16(samples));
}

std::string DemoVoice(const std::string& name, uint32_t rate) {
  // A voice-like buzz: a falling pitch whose harmonics are shaped by two
  // vowel formants, one syllable per three letters of the name.
  uint32_t seed = 2166136261u;
  for (char c : name) seed = (seed ^ static_cast<uint8_t>(c)) * 16777619u;
  // The extension counts too: "1st.wav" has 7 characters, giving 2 syllables or half a second.
  const int syllables = std::max(1, static_cast<int>(name.size()) / 3);
  const uint32_t syllableFrames = rate / 4;
  constexpr double kFormants[4][2] = {{730, 1090}, {270, 2290}, {300, 870}, {530, 1840}};
  std::vector<double> wave;
  // The tiny starting peak keeps the final division defined if the wave is silent.
  double phase = 0.0, peak = 1e-9;
  for (int k = 0; k < syllables; ++k) {
    // Two bits of the name's hash pick each syllable's vowel; k % 16 keeps the shift below 32.
    const double* formant = kFormants[(seed >> (2 * (k % 16))) % 4];
    for (uint32_t i = 0; i < syllableFrames; ++i) {
      const double x = static_cast<double>(i) / syllableFrames;
      const double f0 = 170.0 - 40.0 * (k + x) / syllables;
      // The phase runs on across syllables, so the pitch glides from 170 to 130 Hz without jumps.
      phase += f0 / rate;
      double v = 0.0;
      for (int h = 1; h * f0 < 3500.0; ++h) {
        const double f = h * f0;
        const double weight = 1.0 / (1.0 + std::pow((f - formant[0]) / 150.0, 2)) +
                              0.5 / (1.0 + std::pow((f - formant[1]) / 200.0, 2));
        v += weight * std::sin(2.0 * std::numbers::pi * h * phase);
      }
      // The half sine is zero at the syllable's edges, which hides the switch of formants.
      wave.push_back(std::sin(std::numbers::pi * x) * v);
      peak = std::max(peak, std::abs(wave.back()));
    }
  }
  std::vector<int16_t> samples;
  for (double v : wave) samples.push_back(ToSample(0.7 * v / peak));
  return PcmWave(1, rate, 16, Samples16(samples));
}

namespace {

bool MakeFolder(const std::filesystem::path& folder, std::string* problem) {
  std::error_code error;
  // The error code is tested, not the return value, which is also false when the folder already
  // exists.
  std::filesystem::create_directories(folder, error);
  if (error) *problem = "cannot make " + folder.string() + ": " + error.message();
  return !error;
}

bool WriteBytes(const std::filesystem::path& path, const std::string& bytes, std::string* problem) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  // Flushing first makes a failed write of buffered bytes show up here; a failed open is caught as
  // well.
  if (!out.flush()) *problem = "cannot write " + path.string();
  return bool(out);
}

// The music tracks (one folder per rate) and the spoken voices the game
// streams from disk.
bool WriteDemoStreams(const std::filesystem::path& data, std::string* problem) {
  for (const auto& [folder, rate] : {std::pair{"wav", 22050u}, std::pair{"wav11", 11025u}}) {
    if (!MakeFolder(data / folder, problem)) return false;
    for (int n = 1; n <= kDemoMusicTracks; ++n)
      if (!WriteBytes(data / folder / ("track" + std::to_string(n) + ".wav"), DemoMusicTrack(n, rate), problem))
        return false;
  }
  for (const char* name : kDemoVoiceNames)
    if (!WriteBytes(data / "sounds" / name, DemoVoice(name, 22050), problem)) return false;
  return true;
}

}  // namespace

bool WriteDemoSoundBanks(const std::string& gameFolder, std::string* problem) {
  const std::filesystem::path folder = std::filesystem::path(gameFolder) / "Data" / "sounds";
  if (!MakeFolder(folder, problem)) return false;
  const struct {
    const char* name;
    uint32_t rate;
  } banks[] = {{"qz_sound.slv", 22050}, {"qz_snd11.slv", 11025}};
  for (const auto& bank : banks) {
    SoundBankWriter writer;
    // Both banks get the same ids in the same order, differing only in rate.
    for (int id = 0; id < kDemoSoundCount; ++id) writer.Add(DemoSoundWave(id, bank.rate));
    if (!writer.WriteFile((folder / bank.name).string())) {
      *problem = "cannot write " + (folder / bank.name).string();
      return false;
    }
  }
  return WriteDemoStreams(folder.parent_path(), problem);
}

}  // namespace tools
