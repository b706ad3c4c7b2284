// The WAV-file output: the buffers play on by the output clock, as on the
// null output, and what they mix is written to one file for the whole run,
// so that a test of the whole game can listen to what the cabinet played.
//
// The file is 16-bit stereo PCM, little-endian, at the rate of the first
// device that opens. Each device after it continues the file from where the
// last one stopped: the time between two devices is mixed from no buffers,
// which is silence, and a device of another rate is resampled to the file's
// by holding each frame for as many file frames as its time covers.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/audio_mixer.h"
#include "platform/debug_output.h"

namespace platform {
namespace audio {
namespace {

constexpr uint32_t kHeaderBytes = 44;
constexpr uint32_t kFrameBytes = 4;
// The data chunk's size is a 32-bit field.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - kHeaderBytes;
constexpr uint32_t kUnsetRate = 22050;

struct WavFile {
  std::mutex mutex;
  FILE* file = nullptr;
  std::string path;
  uint32_t rate = 0;  // the file's, from the first device
  uint64_t frames = 0;
  int64_t writtenMicros = 0;  // the clock time the frames written reach
  bool owned = false;         // a device writes to it now
  bool stopped = false;       // a write failed or the file is full
};

WavFile gWav;

void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// The header for the frames written so far; with gWav.mutex held.
void WriteHeaderLocked() {
  if (!gWav.file) return;
  const uint32_t rate = gWav.rate ? gWav.rate : kUnsetRate;
  const uint32_t data = static_cast<uint32_t>(gWav.frames * kFrameBytes);
  uint8_t h[kHeaderBytes];
  std::memcpy(h, "RIFF", 4);
  PutLe32(h + 4, data + kHeaderBytes - 8);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  PutLe32(h + 16, 16);
  PutLe16(h + 20, 1);  // PCM
  PutLe16(h + 22, 2);
  PutLe32(h + 24, rate);
  PutLe32(h + 28, rate * kFrameBytes);
  PutLe16(h + 32, kFrameBytes);
  PutLe16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  PutLe32(h + 40, data);
  const bool ok = std::fseek(gWav.file, 0, SEEK_SET) == 0 && std::fwrite(h, 1, sizeof h, gWav.file) == sizeof h &&
                  std::fseek(gWav.file, 0, SEEK_END) == 0 && std::fflush(gWav.file) == 0;
  if (!ok && !gWav.stopped) {
    gWav.stopped = true;
    DebugPrintf("Audio: cannot write %s; the mix is no longer recorded\n", gWav.path.c_str());
  }
}

class WavFileOutput final : public Output {
 public:
  bool Open(Mixer*, uint32_t rate) override {
    std::lock_guard<std::mutex> hold(gWav.mutex);
    rate_ = rate;
    frames_ = 0;
    heldIn_ = 0;
    owner_ = gWav.file && !gWav.owned;
    if (!owner_) {
      // A second device at the same time, or no file: it plays by the clock
      // and nothing of it is written.
      if (gWav.file) DebugPrintf("Audio: a second sound device is not recorded in %s\n", gWav.path.c_str());
      start_ = OutputClockMicros();
      return true;
    }
    gWav.owned = true;
    if (gWav.rate == 0) {
      gWav.rate = rate;
      gWav.writtenMicros = OutputClockMicros();
    }
    start_ = gWav.writtenMicros;
    return true;
  }

  void Close() override {
    std::lock_guard<std::mutex> hold(gWav.mutex);
    if (!owner_) return;
    gWav.writtenMicros = start_ + static_cast<int64_t>(frames_ * 1000000 / rate_);
    gWav.owned = false;
    owner_ = false;
    WriteHeaderLocked();
  }

  uint64_t Pending() override {
    const int64_t now = OutputClockMicros();
    if (now <= start_ || rate_ == 0) return 0;
    const uint64_t due = static_cast<uint64_t>(now - start_) * rate_ / 1000000;
    if (due <= frames_) return 0;
    const uint64_t pending = due - frames_;
    frames_ = due;
    return pending;
  }

  bool KeepsPending() const override { return owner_; }

  void TakePending(const int16_t* samples, uint32_t frames) override {
    std::lock_guard<std::mutex> hold(gWav.mutex);
    if (!owner_ || !gWav.file || gWav.stopped) return;
    bytes_.clear();
    for (uint32_t i = 0; i < frames; ++i, ++heldIn_) {
      // File frames up to the end of this frame's time, less those up to its
      // start: 1 at the file's own rate.
      const uint64_t copies = rate_ == gWav.rate ? 1
                                                 : (heldIn_ + 1) * gWav.rate / rate_ - heldIn_ * gWav.rate / rate_;
      for (uint64_t c = 0; c < copies; ++c) {
        for (int ch = 0; ch < 2; ++ch) {
          const uint16_t v = static_cast<uint16_t>(samples[2 * i + ch]);
          bytes_.push_back(static_cast<uint8_t>(v));
          bytes_.push_back(static_cast<uint8_t>(v >> 8));
        }
      }
    }
    if (gWav.frames * kFrameBytes + bytes_.size() > kMaxDataBytes) {
      gWav.stopped = true;
      DebugPrintf("Audio: %s is full; the rest of the mix is not recorded\n", gWav.path.c_str());
      return;
    }
    if (std::fwrite(bytes_.data(), 1, bytes_.size(), gWav.file) != bytes_.size()) {
      gWav.stopped = true;
      DebugPrintf("Audio: cannot write %s; the mix is no longer recorded\n", gWav.path.c_str());
      return;
    }
    gWav.frames += bytes_.size() / kFrameBytes;
  }

 private:
  uint32_t rate_ = 0;
  bool owner_ = false;
  int64_t start_ = 0;    // the clock time of this device's first frame
  uint64_t frames_ = 0;  // frames of this device handed to the mixer
  uint64_t heldIn_ = 0;  // of them, frames taken (for the resampling)
  std::vector<uint8_t> bytes_;
};

}  // namespace

std::unique_ptr<Output> MakeWavFileOutput() { return std::make_unique<WavFileOutput>(); }

}  // namespace audio

bool AudioWavFileOpen(const char* path, std::string* problem) {
  AudioWavFileClose();
  std::lock_guard<std::mutex> hold(audio::gWav.mutex);
  audio::WavFile& wav = audio::gWav;
  wav.file = path && *path ? std::fopen(path, "wbe") : nullptr;
  if (!wav.file) {
    if (problem) *problem = std::string("cannot write the sound file ") + (path ? path : "");
    return false;
  }
  wav.path = path;
  wav.rate = 0;
  wav.frames = 0;
  wav.writtenMicros = 0;
  wav.stopped = false;
  audio::WriteHeaderLocked();
  if (wav.stopped) {
    std::fclose(wav.file);
    wav.file = nullptr;
    if (problem) *problem = std::string("cannot write the sound file ") + path;
    return false;
  }
  return true;
}

void AudioWavFileClose() {
  std::lock_guard<std::mutex> hold(audio::gWav.mutex);
  if (!audio::gWav.file) return;
  audio::WriteHeaderLocked();
  std::fclose(audio::gWav.file);
  audio::gWav.file = nullptr;
}

}  // namespace platform
