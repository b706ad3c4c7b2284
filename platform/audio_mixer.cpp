// The software mixer behind every sound device: buffers of PCM samples with
// volume, pan, frequency, cursors and looping, summed into a 16-bit stereo
// mix at the primary buffer's rate.
#include "platform/audio_mixer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "platform/clock.h"

namespace platform {
namespace {

// Read only when AudioCreateDevice runs, so a change affects devices made later and leaves
// existing ones on the output they opened with.
AudioBackend gBackend = AudioBackend::kNull;
std::atomic<int> gFailDuplicates{0};
std::atomic<int64_t (*)()> gOutputClock{nullptr};

}  // namespace

// Null puts the platform's own clock back, because OutputClockMicros falls back to ClockMicros
// when no function is set.
void AudioSetClock(int64_t (*micros)()) { gOutputClock = micros; }
void AudioSetBackend(AudioBackend backend) { gBackend = backend; }
AudioBackend AudioGetBackend() { return gBackend; }
// The next count calls to DuplicateSoundBuffer that get past its argument checks report out of
// memory, each taking one off the count.
void AudioMemoryFailDuplicates(int count) { gFailDuplicates = count; }

namespace audio {

// One buffer's samples, shared by a buffer and its duplicates.
struct Samples {
  // Sized once when the buffer is created and not resized afterwards, so the size may be read
  // without the mixer's lock. The contents of a buffer in use change only under that lock.
  std::vector<uint8_t> bytes;
};

// The part of a buffer that the mixer works on. The mixer holds plain pointers to these, so a
// buffer must be detached before it is deleted. Playback fields change under the mixer's lock;
// flags and primary are set before the buffer is handed out and stay as they are.
struct BufferState {
  std::shared_ptr<Samples> samples;
  AudioFormat format;
  uint32_t flags = 0;
  bool primary = false;
  int32_t volume = 0;
  int32_t pan = 0;
  uint32_t frequency = 0;  // playback frequency in Hz
  bool playing = false;
  bool looping = false;
  bool lost = false;
  // The whole frame is in the high 32 bits and the fraction in the low 32. Between calls the whole
  // part stays below Frames() for any buffer that has samples, which lets MixInto read without a
  // further range check.
  uint64_t position = 0;  // sample frames, 32.32 fixed point

  uint32_t Frames() const {
    return format.blockAlign ? static_cast<uint32_t>(samples->bytes.size() / format.blockAlign) : 0;
  }

  // One channel of one frame as a 16-bit value.
  float Sample(uint32_t frame, uint32_t channel) const {
    const uint8_t* p = samples->bytes.data() + size_t{frame} * format.blockAlign;
    if (format.channels == 1) channel = 0;
    // 8-bit samples are unsigned around 128, so 128 becomes 0, 0 becomes -32768 and 255 becomes
    // 32512, the same scale as 16-bit samples.
    if (format.bitsPerSample == 8) return static_cast<float>((int32_t{p[channel]} - 128) * 256);
    const uint8_t* s = p + channel * 2;
    // The bytes are joined low byte first, so the result depends neither on the host's byte order
    // nor on the alignment of the data.
    return static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(s[0] | s[1] << 8)));
  }

  // Adds frames of this buffer into acc (null: only advances), resampled
  // from its playback frequency to rate with linear interpolation.
  void MixInto(float* acc, uint32_t frames, uint32_t rate) {
    const uint32_t total = Frames();
    if (total == 0 || rate == 0) {
      playing = false;
      position = 0;
      return;
    }
    // Source frames per output frame in 32.32. A sound at 11025 Hz in a 22050 Hz mix steps by
    // 0x80000000, half a frame, so source samples 100 and 200 come out as 100, 150, 200.
    const uint64_t step = (uint64_t{frequency} << 32) / rate;
    // Volume is in hundredths of a decibel: -2000 gives a gain of 0.1. The minimum is made exactly
    // zero, so such a buffer is skipped as inaudible but still advances.
    const float gain = volume <= kAudioVolumeMin ? 0.0f : std::pow(10.0f, volume / 2000.0f);
    // Pan only weakens the opposite side: a positive value lowers the left channel, a negative one
    // the right, and the nearer side keeps the full gain.
    const float left = gain * (pan > 0 ? std::pow(10.0f, -pan / 2000.0f) : 1.0f);
    const float right = gain * (pan < 0 ? std::pow(10.0f, pan / 2000.0f) : 1.0f);
    const bool audible = acc && gain > 0.0f;
    for (uint32_t i = 0; i < frames; ++i) {
      if (audible) {
        const uint32_t frame = static_cast<uint32_t>(position >> 32);
        const float t = static_cast<float>(static_cast<uint32_t>(position)) / 4294967296.0f;
        uint32_t next = frame + 1;
        // Past the last frame a looping sound blends into its first frame, which avoids a click at
        // the seam. A sound that ends holds its last frame instead of reading beyond the data.
        if (next >= total) next = looping ? 0 : frame;
        for (uint32_t c = 0; c < 2; ++c) {
          float a = Sample(frame, c);
          float v = t == 0.0f ? a : a + (Sample(next, c) - a) * t;
          acc[2 * i + c] += v * (c == 0 ? left : right);
        }
      }
      position += step;
      if ((position >> 32) >= total) {
        if (!looping) {
          playing = false;
          position = 0;
          return;
        }
        // The remainder keeps the fraction, so looping does not drift: with 100 frames, position
        // 101.5 becomes 1.5. It also covers a step longer than the whole buffer.
        position %= uint64_t{total} << 32;
      }
    }
  }
};

Mixer::Mixer(std::unique_ptr<Output> output) : output_(std::move(output)) {}
Mixer::~Mixer() { Stop(); }

bool Mixer::Start() {
  if (open_) return true;
  // Called without the lock because an SDL output may start its callback thread, which takes the
  // lock, before Open returns. Until open_ is set, Lock does not ask the output for pending
  // frames.
  const bool opened = output_->Open(this, rate_);
  std::lock_guard<std::mutex> hold(mutex_);
  open_ = opened;
  return opened;
}

int64_t OutputClockMicros() {
  // Loaded once, so the pointer tested is the one called even if AudioSetClock changes it in
  // between.
  int64_t (*clock)() = gOutputClock;
  return clock ? clock() : ClockMicros();
}

void Mixer::Stop() {
  if (!open_) return;
  // What the output is owed up to now is mixed before it closes; callers
  // on other threads find it closed from then on.
  {
    auto lock = Lock();
    open_ = false;
  }
  // The lock must be free here: closing an SDL device waits for a running callback, and that
  // callback takes the same lock, so holding it would deadlock.
  output_->Close();
}

bool Mixer::SetRate(uint32_t rate) {
  if (rate == rate_) return true;
  const bool wasOpen = open_;
  // Stopping first runs the pending frames at the old rate, before rate_ changes the step that
  // MixInto works out.
  Stop();
  {
    std::lock_guard<std::mutex> hold(mutex_);
    rate_ = rate;
  }
  // A mixer that was closed only remembers the rate and opens at it on a later Start.
  return wasOpen ? Start() : true;
}

// Brings the buffers up to the present before the caller sees or changes them, so a Play or
// SetVolume takes effect from now and not over time already past. The mutex is not recursive: a
// caller holding the returned lock must not call Lock, Attach, Detach, Stop or SetRate.
std::unique_lock<std::mutex> Mixer::Lock() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (open_) {
    for (uint64_t pending = output_->Pending(); pending > 0;) {
      // Work goes in pieces of at most 4096 frames, which bounds the scratch buffer: 10000 pending
      // frames run as 4096, 4096 and 1808.
      const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(pending, 4096));
      if (output_->KeepsPending()) {
        pendingMix_.resize(size_t{n} * 2);
        MixLocked(pendingMix_.data(), n);
        output_->TakePending(pendingMix_.data(), n);
      } else {
        MixLocked(nullptr, n);
      }
      pending -= n;
    }
  }
  return lock;
}

namespace {

// Up to the knee a sample passes as it is; above it the excess is bent by a
// tanh curve into the room left below full scale, which it never reaches.
float SoftLimit(float v) {
  constexpr float kKnee = 0.7f * 32767.0f;
  constexpr float kRoom = 32766.0f - kKnee;
  const float a = std::fabs(v);
  if (a <= kKnee) return v;
  return std::copysign(kKnee + kRoom * std::tanh((a - kKnee) / kRoom), v);
}

}  // namespace

void Mixer::MixLocked(int16_t* out, uint32_t frames) {
  // Sums are kept as floats, so several loud buffers can add up beyond 16 bits and are limited
  // once, after the last one.
  if (out) accumulator_.assign(size_t{frames} * 2, 0.0f);
  for (BufferState* b : buffers_) {
    if (b->playing && !b->primary && !b->lost) b->MixInto(out ? accumulator_.data() : nullptr, frames, rate_);
  }
  if (!out) return;
  for (size_t i = 0; i < accumulator_.size(); ++i) {
    const float v = std::nearbyint(SoftLimit(accumulator_[i]));
    out[i] = static_cast<int16_t>(std::clamp(v, -32767.0f, 32767.0f));
  }
}

void Mixer::Attach(BufferState* buffer) {
  // Takes the plain mutex without running pending frames: a buffer being attached is not playing
  // yet, and its first Play catches up before starting it.
  std::lock_guard<std::mutex> hold(mutex_);
  buffers_.push_back(buffer);
}

void Mixer::Detach(BufferState* buffer) {
  // A buffer plays up to its release.
  auto lock = Lock();
  // A buffer that was not attached, such as the primary or one whose creation failed, is simply
  // not found, so Release can call this for any buffer.
  buffers_.erase(std::remove(buffers_.begin(), buffers_.end(), buffer), buffers_.end());
}

// Samples and positions are kept; only playing stops. Play and Lock then report the loss until
// Restore clears it.
void Mixer::LoseAllLocked() {
  for (BufferState* b : buffers_) {
    b->lost = true;
    b->playing = false;
  }
}

namespace {

// Accepts only mono or stereo PCM of 8 or 16 bits with a matching blockAlign, for example 2
// channels of 16 bits with 4. Sample and the divisions by blockAlign rely on this.
bool ValidFormat(const AudioFormat& f) {
  return f.formatTag == 1 && (f.channels == 1 || f.channels == 2) &&
         (f.bitsPerSample == 8 || f.bitsPerSample == 16) &&
         f.blockAlign == f.channels * f.bitsPerSample / 8 && f.samplesPerSec >= kAudioFrequencyMin &&
         f.samplesPerSec <= kAudioFrequencyMax;
}

// A reference-counted buffer that shares ownership of the mixer, so it stays usable after its
// device is released. Its methods take the mixer's lock around playback state, while argument and
// flag checks come before it.
class MixerBuffer final : public AudioBuffer, public BufferState {
 public:
  explicit MixerBuffer(std::shared_ptr<Mixer> mixer) : mixer_(std::move(mixer)) {}

  uint32_t AddRef() override { return ++references_; }
  uint32_t Release() override {
    const uint32_t left = --references_;
    if (left == 0) {
      // Detaching comes before the delete, since the mixer would otherwise go on reading through a
      // dangling pointer.
      mixer_->Detach(this);
      delete this;
    }
    return left;
  }

  AudioResult Play(uint32_t, uint32_t, uint32_t playFlags) override {
    auto lock = mixer_->Lock();
    if (lost) return kAudioBufferLost;
    // The position is left alone, so a stopped sound resumes where it was; one that ran to its end
    // starts again from 0.
    playing = true;
    looping = (playFlags & kAudioPlayLooping) != 0;
    return kAudioOk;
  }
  AudioResult Stop() override {
    auto lock = mixer_->Lock();
    playing = false;
    return kAudioOk;
  }
  AudioResult GetStatus(uint32_t* status) override {
    if (!status) return kAudioInvalidParam;
    auto lock = mixer_->Lock();
    *status = (playing ? kAudioStatusPlaying : 0) | (playing && looping ? kAudioStatusLooping : 0) |
              (lost ? kAudioStatusBufferLost : 0);
    return kAudioOk;
  }
  AudioResult SetVolume(int32_t v) override {
    if (!(flags & kAudioBufferCtrlVolume)) return kAudioControlUnavailable;
    if (v < kAudioVolumeMin || v > 0) return kAudioInvalidParam;
    auto lock = mixer_->Lock();
    volume = v;
    return kAudioOk;
  }
  AudioResult GetVolume(int32_t* v) override {
    if (!(flags & kAudioBufferCtrlVolume)) return kAudioControlUnavailable;
    if (!v) return kAudioInvalidParam;
    auto lock = mixer_->Lock();
    *v = volume;
    return kAudioOk;
  }
  AudioResult SetPan(int32_t p) override {
    if (!(flags & kAudioBufferCtrlPan)) return kAudioControlUnavailable;
    if (p < -10000 || p > 10000) return kAudioInvalidParam;
    auto lock = mixer_->Lock();
    pan = p;
    return kAudioOk;
  }
  AudioResult GetPan(int32_t* p) override {
    if (!(flags & kAudioBufferCtrlPan)) return kAudioControlUnavailable;
    if (!p) return kAudioInvalidParam;
    auto lock = mixer_->Lock();
    *p = pan;
    return kAudioOk;
  }
  AudioResult SetFrequency(uint32_t f) override {
    if (!(flags & kAudioBufferCtrlFrequency)) return kAudioControlUnavailable;
    // Zero returns to the rate the samples were made at.
    if (f == 0) f = format.samplesPerSec;
    if (f < kAudioFrequencyMin || f > kAudioFrequencyMax) return kAudioInvalidParam;
    auto lock = mixer_->Lock();
    frequency = f;
    return kAudioOk;
  }
  AudioResult GetFrequency(uint32_t* f) override {
    if (!(flags & kAudioBufferCtrlFrequency)) return kAudioControlUnavailable;
    if (!f) return kAudioInvalidParam;
    auto lock = mixer_->Lock();
    *f = frequency;
    return kAudioOk;
  }
  AudioResult SetFormat(const AudioFormat* f) override {
    if (!primary) return kAudioUnsupported;
    if (!f || !ValidFormat(*f)) return kAudioInvalidParam;
    {
      auto lock = mixer_->Lock();
      format = *f;
    }
    return mixer_->SetRate(f->samplesPerSec) ? kAudioOk : kAudioNoDriver;
  }
  AudioResult GetFormat(AudioFormat* f) override {
    if (!f) return kAudioInvalidParam;
    auto lock = mixer_->Lock();
    *f = format;
    return kAudioOk;
  }
  AudioResult GetCurrentPosition(uint32_t* play, uint32_t* write) override {
    if (primary) return kAudioUnsupported;
    auto lock = mixer_->Lock();
    const uint32_t frames = Frames();
    const uint32_t frame = static_cast<uint32_t>(position >> 32);
    // The write cursor runs ahead of the play cursor while playing, by at least one frame but
    // never a full turn, so the two stay apart in any buffer of two or more frames. With 100
    // frames of 4 bytes, frame 95 and a lead of 10, it wraps to frame 5, byte 20.
    uint32_t lead = std::max<uint32_t>(1, frequency * kAudioWriteLeadMs / 1000);
    if (frames > 0) lead = std::min(lead, frames - 1);
    if (play) *play = frame * format.blockAlign;
    if (write) *write = frames ? (frame + (playing ? lead : 0)) % frames * format.blockAlign : 0;
    return kAudioOk;
  }
  AudioResult SetCurrentPosition(uint32_t play) override {
    if (primary) return kAudioUnsupported;
    auto lock = mixer_->Lock();
    if (play >= samples->bytes.size()) return kAudioInvalidParam;
    // An offset inside a frame is rounded down to the frame's start, and the fraction is cleared.
    position = uint64_t{play / format.blockAlign} << 32;
    return kAudioOk;
  }
  // Each lock is a copy of the locked bytes (the second piece right after
  // the first): the caller reads and writes it without any lock while the
  // output goes on mixing the samples, and the Unlock writes back what the
  // caller says it wrote, under the device's lock.
  AudioResult Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
                   uint32_t* secondBytes, uint32_t lockFlags) override {
    if (primary || !first || !firstBytes) return kAudioInvalidParam;
    const uint32_t size = static_cast<uint32_t>(samples->bytes.size());
    if (lockFlags & kAudioLockFromWriteCursor) {
      uint32_t write = 0;
      // Must come before the lock below, as GetCurrentPosition takes it too.
      GetCurrentPosition(nullptr, &write);
      offset = write;
    }
    if (lockFlags & kAudioLockEntireBuffer) bytes = size;
    if (offset >= size || bytes == 0 || bytes > size) return kAudioInvalidParam;
    // A region past the end wraps to the start of the buffer. With 1000 bytes, offset 900 and 300
    // bytes asked for, head is 100 and tail is 200.
    const uint32_t head = std::min(bytes, size - offset);
    if (bytes > head && !second) return kAudioInvalidParam;
    LockedCopy copy{std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[bytes]), offset, head, bytes - head};
    if (!copy.bytes) return kAudioOutOfMemory;
    auto lock = mixer_->Lock();
    if (lost) return kAudioBufferLost;
    const uint8_t* from = samples->bytes.data();
    std::memcpy(copy.bytes.get(), from + offset, head);
    std::memcpy(copy.bytes.get() + head, from, copy.tail);
    *first = copy.bytes.get();
    *firstBytes = head;
    if (second) *second = copy.tail ? copy.bytes.get() + head : nullptr;
    if (secondBytes) *secondBytes = copy.tail;
    // Moving the copy hands over ownership without moving the bytes, so the pointers given to the
    // caller stay valid until Unlock erases the entry.
    locked_.push_back(std::move(copy));
    return kAudioOk;
  }
  AudioResult Unlock(void* first, uint32_t firstBytes, void* second, uint32_t secondBytes) override {
    auto lock = mixer_->Lock();
    // The first pointer identifies the lock, so several regions can be locked at once and unlocked
    // in any order.
    auto it = std::find_if(locked_.begin(), locked_.end(),
                           [first](const LockedCopy& c) { return first && c.bytes.get() == first; });
    if (it == locked_.end()) return kAudioInvalidParam;
    if (second && second != it->bytes.get() + it->head) return kAudioInvalidParam;
    uint8_t* to = samples->bytes.data();
    // Counts are capped at what was locked, and bytes beyond the caller's count keep their present
    // values. The second piece goes to the start of the buffer, and is left out when second is
    // null.
    std::memcpy(to + it->offset, it->bytes.get(), std::min(firstBytes, it->head));
    if (second) std::memcpy(to, it->bytes.get() + it->head, std::min(secondBytes, it->tail));
    locked_.erase(it);
    return kAudioOk;
  }
  AudioResult Restore() override {
    auto lock = mixer_->Lock();
    // The samples are still there, but the buffer stays stopped until Play.
    lost = false;
    return kAudioOk;
  }

 private:
  ~MixerBuffer() override = default;

  std::shared_ptr<Mixer> mixer_;
  std::atomic<uint32_t> references_{1};
  // The copies of the regions locked now (under the device's lock).
  struct LockedCopy {
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t offset, head, tail;
  };
  std::vector<LockedCopy> locked_;
};

// Creates the buffers and closes the output when its last reference goes. The mixer itself lives
// on while any buffer still holds it.
class MixerDevice final : public AudioDevice {
 public:
  explicit MixerDevice(std::shared_ptr<Mixer> mixer) : mixer_(std::move(mixer)) {}

  uint32_t AddRef() override { return ++references_; }
  uint32_t Release() override {
    const uint32_t left = --references_;
    if (left == 0) {
      if (primary_) primary_->Release();
      mixer_->Stop();
      delete this;
    }
    return left;
  }
  AudioResult SetCooperativeLevel(void*, uint32_t) override { return kAudioOk; }
  AudioResult Compact() override { return kAudioOk; }
  AudioResult GetCaps(AudioCaps* caps) override {
    if (!caps) return kAudioInvalidParam;
    *caps = AudioCaps{kAudioCapsContinuousRate, kAudioFrequencyMin, kAudioFrequencyMax, 0};
    return kAudioOk;
  }

  AudioResult CreateSoundBuffer(const AudioBufferDesc* desc, AudioBuffer** out) override {
    if (!out) return kAudioInvalidParam;
    *out = nullptr;
    if (!desc) return kAudioInvalidParam;
    if (desc->flags & kAudioBufferPrimary) {
      // One primary buffer per device: a second create gives it again.
      if (!primary_) {
        primary_ = new (std::nothrow) MixerBuffer(mixer_);
        if (!primary_) return kAudioOutOfMemory;
        primary_->primary = true;
        // Volume and pan calls are accepted on the primary whatever the caller asked for, but the
        // values are only stored: the primary is not attached, so the mix does not use them.
        primary_->flags = desc->flags | kAudioBufferCtrlVolume | kAudioBufferCtrlPan;
        primary_->format = AudioFormat{1, 2, mixer_->Rate(), mixer_->Rate() * 4, 4, 16, 0};
        primary_->samples = std::make_shared<Samples>();
      }
      primary_->AddRef();
      *out = primary_;
      return kAudioOk;
    }
    if (!desc->format || !ValidFormat(*desc->format) || desc->bufferBytes < desc->format->blockAlign ||
        desc->bufferBytes > 0x0FFFFFFF)
      return kAudioInvalidParam;
    MixerBuffer* buffer = new (std::nothrow) MixerBuffer(mixer_);
    if (!buffer) return kAudioOutOfMemory;
    buffer->flags = desc->flags;
    buffer->format = *desc->format;
    buffer->frequency = desc->format->samplesPerSec;
    // Only whole frames are kept: 1003 bytes at 4 per frame become 1000. The check above
    // guarantees at least one frame.
    const uint32_t bytes = desc->bufferBytes - desc->bufferBytes % desc->format->blockAlign;
    try {
      buffer->samples = std::make_shared<Samples>();
      // Starts silent, which is 0x80 for unsigned 8-bit samples and 0 for 16-bit ones.
      buffer->samples->bytes.assign(bytes, desc->format->bitsPerSample == 8 ? 0x80 : 0);
    } catch (const std::bad_alloc&) {
      buffer->Release();
      return kAudioOutOfMemory;
    }
    mixer_->Attach(buffer);
    *out = buffer;
    return kAudioOk;
  }

  AudioResult DuplicateSoundBuffer(AudioBuffer* original, AudioBuffer** out) override {
    if (!out) return kAudioInvalidParam;
    *out = nullptr;
    MixerBuffer* from = dynamic_cast<MixerBuffer*>(original);
    // The cast gives null for a null pointer or another kind of buffer. A primary is refused as
    // well, since it has no samples to share.
    if (!from || from->primary) return kAudioInvalidParam;
    if (gFailDuplicates > 0) {
      --gFailDuplicates;
      return kAudioOutOfMemory;
    }
    MixerBuffer* copy = new (std::nothrow) MixerBuffer(mixer_);
    if (!copy) return kAudioOutOfMemory;
    {
      auto lock = mixer_->Lock();
      // The sample data is shared, not copied, so writing through either buffer is heard in both.
      // Position, playing and lost keep their defaults, so the duplicate starts stopped at frame
      // 0.
      copy->samples = from->samples;
      copy->format = from->format;
      copy->flags = from->flags;
      copy->volume = from->volume;
      copy->pan = from->pan;
      copy->frequency = from->frequency;
    }
    // Attach takes the mutex itself, so the lock above has to be released first.
    mixer_->Attach(copy);
    *out = copy;
    return kAudioOk;
  }

 private:
  ~MixerDevice() override = default;

  std::shared_ptr<Mixer> mixer_;
  MixerBuffer* primary_ = nullptr;
  std::atomic<uint32_t> references_{1};
};

}  // namespace
}  // namespace audio

AudioResult AudioCreateDevice(AudioDevice** out) {
  if (!out) return kAudioInvalidParam;
  *out = nullptr;
  std::unique_ptr<audio::Output> output;
  switch (gBackend) {
    case AudioBackend::kNone: return kAudioNoDriver;
    case AudioBackend::kNull: output = audio::MakeNullOutput(); break;
    case AudioBackend::kSdl: output = audio::MakeSdlOutput(); break;
    case AudioBackend::kMemory: output = audio::MakeMemoryOutput(); break;
    case AudioBackend::kWavFile: output = audio::MakeWavFileOutput(); break;
  }
  auto mixer = std::make_shared<audio::Mixer>(std::move(output));
  // On failure the mixer goes out of scope here, and its Stop does nothing because it was not
  // opened.
  if (!mixer->Start()) return kAudioNoDriver;
  *out = new (std::nothrow) audio::MixerDevice(mixer);
  return *out ? kAudioOk : kAudioOutOfMemory;
}

}  // namespace platform
