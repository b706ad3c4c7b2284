// The null output: nothing is heard, but the buffers play on by the output
// clock (AudioSetClock), so a sound ends after its length as it would on a
// card.
#include "platform/audio_mixer.h"

namespace platform::audio {
namespace {

// Longer gaps (a stalled frame) advance the buffers by one second only.
constexpr uint64_t kMaxCatchUpSeconds = 1;

class NullOutput final : public Output {
 public:
  bool Open(Mixer*, uint32_t rate) override {
    rate_ = rate;
    start_ = OutputClockMicros();
    done_ = 0;
    return true;
  }
  void Close() override {}
  uint64_t Pending() override {
    const int64_t elapsed = OutputClockMicros() - start_;
    const uint64_t due = elapsed > 0 ? static_cast<uint64_t>(elapsed) * rate_ / 1000000 : 0;
    uint64_t pending = due > done_ ? due - done_ : 0;
    done_ = due;
    return pending > rate_ * kMaxCatchUpSeconds ? rate_ * kMaxCatchUpSeconds : pending;
  }

 private:
  uint32_t rate_ = 0;
  int64_t start_ = 0;
  uint64_t done_ = 0;
};

}  // namespace

std::unique_ptr<Output> MakeNullOutput() { return std::make_unique<NullOutput>(); }

}  // namespace platform::audio
