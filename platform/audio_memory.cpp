// The memory output for tests: the mix advances only when a test asks for
// samples, so what a test reads is exactly what the mixer made.
#include <atomic>

#include "platform/audio_mixer.h"

namespace platform {
namespace audio {
namespace {

std::atomic<Mixer*> gMemoryMixer{nullptr};

class MemoryOutput final : public Output {
 public:
  bool Open(Mixer* mixer, uint32_t) override {
    mixer_ = mixer;
    gMemoryMixer = mixer;
    return true;
  }
  void Close() override {
    Mixer* expected = mixer_;
    gMemoryMixer.compare_exchange_strong(expected, nullptr);
  }

 private:
  Mixer* mixer_ = nullptr;
};

}  // namespace

std::unique_ptr<Output> MakeMemoryOutput() { return std::make_unique<MemoryOutput>(); }

}  // namespace audio

bool AudioMemoryRender(int16_t* out, uint32_t frames) {
  audio::Mixer* mixer = audio::gMemoryMixer;
  if (!mixer || !out) return false;
  auto lock = mixer->Lock();
  mixer->MixLocked(out, frames);
  return true;
}

void AudioMemoryLoseBuffers() {
  audio::Mixer* mixer = audio::gMemoryMixer;
  if (!mixer) return;
  auto lock = mixer->Lock();
  mixer->LoseAllLocked();
}

}  // namespace platform
