// The SDL output: SDL2's audio thread pulls the mix, 16-bit stereo at the
// mix rate. A machine without a sound card gets SDL's "dummy" driver, and
// when even that cannot start, the null output, so the game never fails to
// start for want of a sound card.
#include <SDL.h>

#include "platform/audio_mixer.h"
#include "platform/debug_output.h"

namespace platform::audio {
namespace {

constexpr uint16_t kCallbackFrames = 512;

class SdlOutput final : public Output {
 public:
  bool Open(Mixer* mixer, uint32_t rate) override {
    mixer_ = mixer;
    // Ctrl-C and SIGTERM stay the game's (see WindowCatchStopSignals).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      if (OpenDevice(rate)) {
        subsystem_ = true;
        return true;
      }
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    DebugPrintf("Audio: no sound card (%s); using SDL's dummy driver\n", SDL_GetError());
    if (SDL_AudioInit("dummy") == 0) {
      if (OpenDevice(rate)) {
        dummy_ = true;
        return true;
      }
      SDL_AudioQuit();
    }
    DebugPrintf("Audio: SDL audio cannot start (%s); sound is not heard\n", SDL_GetError());
    fallback_ = MakeNullOutput();
    return fallback_->Open(mixer, rate);
  }

  void Close() override {
    if (device_) SDL_CloseAudioDevice(device_);
    device_ = 0;
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (dummy_) SDL_AudioQuit();
    subsystem_ = dummy_ = false;
    if (fallback_) fallback_->Close();
    fallback_.reset();
  }

  uint64_t Pending() override { return fallback_ ? fallback_->Pending() : 0; }

 private:
  bool OpenDevice(uint32_t rate) {
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(rate);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kCallbackFrames;
    want.callback = &SdlOutput::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) return false;
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  static void Callback(void* self, Uint8* stream, int length) {
    Mixer* mixer = static_cast<SdlOutput*>(self)->mixer_;
    auto lock = mixer->Lock();
    mixer->MixLocked(reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(length) / 4);
  }

  Mixer* mixer_ = nullptr;
  SDL_AudioDeviceID device_ = 0;
  bool subsystem_ = false;
  bool dummy_ = false;
  std::unique_ptr<Output> fallback_;
};

}  // namespace

std::unique_ptr<Output> MakeSdlOutput() { return std::make_unique<SdlOutput>(); }

}  // namespace platform::audio
