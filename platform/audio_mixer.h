// Inside the sound device: the mixer that every output backend shares, and
// the seam between it and the outputs (SDL, null, memory).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio.h"

namespace platform::audio {

class Mixer;

// Where a mixer's samples go. Open and Close run under no lock; Pending
// runs under the mixer's lock before every buffer operation.
class Output {
 public:
  virtual ~Output() = default;
  // Starts feeding from mixer at rate frames per second (stereo, 16-bit);
  // false when the output cannot start.
  virtual bool Open(Mixer* mixer, uint32_t rate) = 0;
  virtual void Close() = 0;
  // Frames the mixer must run silently now to keep up with time (the null
  // output); 0 for outputs that pull the mix themselves.
  virtual uint64_t Pending() { return 0; }
  // An output that keeps the pending frames (the WAV file) is given them
  // mixed; for the others the mixer only advances its buffers over them.
  virtual bool KeepsPending() const { return false; }
  virtual void TakePending(const int16_t* /*samples*/, uint32_t /*frames*/) {}
};

// The clock of the null and WAV-file outputs (AudioSetClock).
int64_t OutputClockMicros();

std::unique_ptr<Output> MakeSdlOutput();
std::unique_ptr<Output> MakeNullOutput();
std::unique_ptr<Output> MakeMemoryOutput();
std::unique_ptr<Output> MakeWavFileOutput();

struct BufferState;

class Mixer {
 public:
  explicit Mixer(std::unique_ptr<Output> output);
  ~Mixer();

  // Opens the output at the mix rate; false when it cannot start.
  bool Start();
  void Stop();
  // The output format's rate changed: the output is opened again at it.
  bool SetRate(uint32_t rate);
  uint32_t Rate() const { return rate_; }

  // Mixes frames into out (interleaved stereo; null only advances).
  // The caller holds the lock.
  void MixLocked(int16_t* out, uint32_t frames);
  // Takes the lock and runs what the output has pending.
  std::unique_lock<std::mutex> Lock();

  void Attach(BufferState* buffer);
  void Detach(BufferState* buffer);
  // Under the lock.
  void LoseAllLocked();

 private:
  std::mutex mutex_;
  std::unique_ptr<Output> output_;
  uint32_t rate_ = 22050;
  bool open_ = false;
  std::vector<BufferState*> buffers_;
  std::vector<float> accumulator_;
  std::vector<int16_t> pendingMix_;
};

}  // namespace platform::audio
