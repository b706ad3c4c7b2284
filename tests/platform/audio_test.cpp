// The sound device's mixer, heard through the memory output, sample by
// sample.
#include "platform/audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/clock.h"

namespace {

using namespace platform;

// A buffer takes volume, pan and frequency changes only if it was made with the matching flags.
constexpr uint32_t kControls = kAudioBufferCtrlFrequency | kAudioBufferCtrlPan | kAudioBufferCtrlVolume |
                               kAudioBufferGetCurrentPosition2;

// A PCM format with its derived fields: two channels of 16 bits make 4 bytes a frame, and at 22050
// Hz 88200 bytes a second.
AudioFormat Pcm(uint16_t channels, uint16_t bits, uint32_t rate) {
  const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  return AudioFormat{1, channels, rate, rate * align, align, bits, 0};
}

// Runs each test on the memory output, where playing buffers move on only as Render asks for
// frames, so samples and cursors can be checked exactly.
class AudioMixer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The backend must be chosen before the device is created, since the device is made for it.
    AudioSetBackend(AudioBackend::kMemory);
    ASSERT_EQ(AudioCreateDevice(&device_), kAudioOk);
    // The mix runs at 22050 Hz, the game's usual primary format.
    AudioBuffer* primary = nullptr;
    AudioBufferDesc desc;
    desc.flags = kAudioBufferPrimary;
    ASSERT_EQ(device_->CreateSoundBuffer(&desc, &primary), kAudioOk);
    AudioFormat f = Pcm(2, 16, 22050);
    ASSERT_EQ(primary->SetFormat(&f), kAudioOk);
    // The mix rate set through the primary buffer stays with the device after this release.
    primary->Release();
  }
  // Releases the buffers before the device that made them, then puts the null output back for the
  // tests that follow.
  void TearDown() override {
    for (AudioBuffer* b : buffers_) b->Release();
    device_->Release();
    AudioSetBackend(AudioBackend::kNull);
  }

  // A 16-bit mono buffer holding the samples.
  AudioBuffer* Mono16(const std::vector<int16_t>& samples, uint32_t rate = 22050) {
    AudioFormat f = Pcm(1, 16, rate);
    AudioBufferDesc desc{36, kControls, static_cast<uint32_t>(samples.size() * 2), 0, &f};
    AudioBuffer* b = nullptr;
    EXPECT_EQ(device_->CreateSoundBuffer(&desc, &b), kAudioOk);
    Fill(b, samples.data(), samples.size() * 2);
    // The list holds the reference that TearDown releases. A test that releases a buffer itself
    // must also take it off the list.
    buffers_.push_back(b);
    return b;
  }
  // Writes from the buffer's start. The size must not exceed the buffer's; the range then never
  // wraps and the first piece takes all the bytes.
  static void Fill(AudioBuffer* b, const void* bytes, size_t size) {
    void* first = nullptr;
    void* second = nullptr;
    uint32_t n1 = 0, n2 = 0;
    ASSERT_EQ(b->Lock(0, static_cast<uint32_t>(size), &first, &n1, &second, &n2, 0), kAudioOk);
    std::memcpy(first, bytes, n1);
    b->Unlock(first, n1, second, n2);
  }
  static std::vector<int16_t> Render(uint32_t frames) {
    // Two values a frame, left then right. The odd filling makes a frame that the mixer did not
    // write stand out from silence.
    std::vector<int16_t> out(frames * 2, 0x7777);
    EXPECT_TRUE(AudioMemoryRender(out.data(), frames));
    return out;
  }
  static std::vector<int16_t> Left(const std::vector<int16_t>& mix) {
    std::vector<int16_t> left;
    for (size_t i = 0; i < mix.size(); i += 2) left.push_back(mix[i]);
    return left;
  }

  AudioDevice* device_ = nullptr;
  std::vector<AudioBuffer*> buffers_;
};

TEST_F(AudioMixer, VolumeAndPanInHundredthsOfADecibel) {
  struct Case {
    int32_t volume, pan;
    // A gain is 10 to the power of hundredths / 2000: -600 gives 10^-0.3, about 0.501, and -2000
    // gives 0.1. At -10000 a sample of 10000 would come to 0.1, less than one step. Positive pan
    // lowers the left channel.
    float left, right;  // gains
  } cases[] = {
      {0, 0, 1.0f, 1.0f},
      {-600, 0, 0.50119f, 0.50119f},
      {-2000, 0, 0.1f, 0.1f},
      {0, -1000, 1.0f, 0.31623f},  // negative pan attenuates the right channel
      {0, 2000, 0.1f, 1.0f},
      {-600, -10000, 0.50119f, 0.0f},
      {-10000, 0, 0.0f, 0.0f},
  };
  AudioBuffer* b = Mono16(std::vector<int16_t>(64, 10000));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "volume " << c.volume << " pan " << c.pan);
    ASSERT_EQ(b->SetVolume(c.volume), kAudioOk);
    ASSERT_EQ(b->SetPan(c.pan), kAudioOk);
    // Stop keeps the cursor, so each case goes back to the start; otherwise the cases would use up
    // the 64 samples bit by bit.
    ASSERT_EQ(b->SetCurrentPosition(0), kAudioOk);
    ASSERT_EQ(b->Play(0, 0, 0), kAudioOk);
    std::vector<int16_t> mix = Render(4);
    EXPECT_NEAR(mix[0], 10000 * c.left, 1.0f);
    EXPECT_NEAR(mix[1], 10000 * c.right, 1.0f);
    b->Stop();
  }
  // Volume can only attenuate, so 0 is its upper limit; pan runs from -10000 to 10000.
  EXPECT_EQ(b->SetVolume(1), kAudioInvalidParam);
  EXPECT_EQ(b->SetVolume(-10001), kAudioInvalidParam);
  EXPECT_EQ(b->SetPan(10001), kAudioInvalidParam);
}

TEST_F(AudioMixer, FrequencyResamplesAgainstTheMixRate) {
  std::vector<int16_t> ramp;
  for (int i = 0; i < 16; ++i) ramp.push_back(static_cast<int16_t>(i * 100));
  AudioBuffer* b = Mono16(ramp);
  struct Case {
    uint32_t frequency;
    // Each output frame moves on by frequency / 22050 samples: 44100 takes every second sample,
    // 11025 moves by half a sample and blends neighbours, which gives 50 between 0 and 100.
    std::vector<int16_t> left;
  } cases[] = {
      {22050, {0, 100, 200, 300, 400}},
      {44100, {0, 200, 400, 600, 800}},
      {11025, {0, 50, 100, 150, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frequency);
    ASSERT_EQ(b->SetFrequency(c.frequency), kAudioOk);
    uint32_t f = 0;
    b->GetFrequency(&f);
    EXPECT_EQ(f, c.frequency);
    b->SetCurrentPosition(0);
    b->Play(0, 0, 0);
    EXPECT_EQ(Left(Render(5)), c.left);
    b->Stop();
  }
  // 0 restores the sample rate; outside 100..100000 is refused.
  ASSERT_EQ(b->SetFrequency(0), kAudioOk);
  uint32_t f = 0;
  b->GetFrequency(&f);
  EXPECT_EQ(f, 22050u);
  EXPECT_EQ(b->SetFrequency(99), kAudioInvalidParam);
  EXPECT_EQ(b->SetFrequency(100001), kAudioInvalidParam);
}

TEST_F(AudioMixer, OneShotEndsAndLoopWrapsWithItsCursors) {
  AudioBuffer* once = Mono16({1000, 2000, 3000, 4000});
  once->Play(0, 0, 0);
  // The output goes on with silence after the fourth sample, and the buffer then stops by itself.
  EXPECT_EQ(Left(Render(6)), (std::vector<int16_t>{1000, 2000, 3000, 4000, 0, 0}));
  uint32_t status = 0, play = 9, write = 9;
  once->GetStatus(&status);
  EXPECT_EQ(status, 0u);
  once->GetCurrentPosition(&play, &write);
  EXPECT_EQ(play, 0u);  // back at the start for the next play

  // 1000 frames at 22050 Hz: the write cursor leads by 10 ms (220 frames).
  std::vector<int16_t> long_(1000, 0);
  // One sample that is not 0 marks frame 0, so the wrap can be found in the mix.
  long_[0] = 7;
  AudioBuffer* loop = Mono16(long_);
  loop->Play(0, 0, kAudioPlayLooping);
  Render(900);
  loop->GetCurrentPosition(&play, &write);
  EXPECT_EQ(play, 900u * 2);
  // 10 ms are 220.5 frames, cut to 220. 900 + 220 = 1120 passes the end and wraps to frame 120,
  // byte 240.
  EXPECT_EQ(write, (900u + 220u) % 1000u * 2);
  // 100 frames are left before the end, so index 100 of this mix is frame 0 again, and the cursor
  // ends at 1100 - 1000 = 100.
  std::vector<int16_t> mix = Left(Render(200));
  EXPECT_EQ(mix[100], 7);  // frame 0 again after the wrap
  loop->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(play, 100u * 2);
  loop->GetStatus(&status);
  EXPECT_EQ(status, kAudioStatusPlaying | kAudioStatusLooping);
  // Stop keeps the cursor; play goes on from it.
  loop->Stop();
  // Time passes in the output while the buffer is stopped, and its cursor must not move.
  Render(50);
  loop->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(play, 100u * 2);
}

TEST_F(AudioMixer, DuplicatesShareSamplesNotControls) {
  AudioBuffer* original = Mono16({500, 500, 500, 500});
  original->SetVolume(-600);
  AudioBuffer* copy = nullptr;
  ASSERT_EQ(device_->DuplicateSoundBuffer(original, &copy), kAudioOk);
  buffers_.push_back(copy);
  int32_t volume = 0;
  copy->GetVolume(&volume);
  // The copy starts with the volume that the original had when it was duplicated; after that each
  // has its own.
  EXPECT_EQ(volume, -600);
  copy->SetVolume(0);
  const int16_t changed[4] = {800, 800, 800, 800};
  // Written through the original but heard through the copy: the mix gives 800 and not the 500
  // from before the duplication.
  Fill(original, changed, sizeof changed);
  copy->Play(0, 0, 0);
  std::vector<int16_t> mix = Render(2);
  EXPECT_EQ(mix[0], 800);
  uint32_t status = 0;
  original->GetStatus(&status);
  // Playing the copy does not start the original.
  EXPECT_EQ(status, 0u);
  // Both play: they sum, each at its own volume.
  copy->SetCurrentPosition(0);
  original->SetCurrentPosition(0);
  original->Play(0, 0, 0);
  mix = Render(1);
  // The copy at full volume and the original at -6 dB add up to about 1201.
  EXPECT_NEAR(mix[0], 800 + 800 * 0.50119f, 1.0f);
  // The duplicate outlives the original.
  original->Release();
  // The original was made first, so it is the first entry; left in the list, it would be released
  // a second time by TearDown.
  buffers_.erase(buffers_.begin());
  mix = Render(1);
  EXPECT_EQ(mix[0], 800);
}

// Eight loud sounds at once, each peaking at -4.6 dB of full scale as the
// game's effects do, are bent below full scale: no sample reaches it, so
// nothing is cut off; a sound alone passes as it is.
TEST_F(AudioMixer, EightLoudSoundsAtOnceNeverClip) {
  std::vector<int16_t> alone(2205, 10000);
  AudioBuffer* quiet = Mono16(alone);
  quiet->Play(0, 0, 0);
  // A sound of 10000 alone comes through exactly, so the bending of loud sums leaves quiet ones
  // unchanged.
  EXPECT_EQ(Render(10)[0], 10000);
  quiet->Stop();
  for (int k = 0; k < 8; ++k) {
    std::vector<int16_t> wave(22050);
    // The tones run from 220 to 605 Hz. Each has a whole number of periods in the buffer's one
    // second, so the loop joins without a jump.
    for (size_t i = 0; i < wave.size(); ++i)
      wave[i] = int16_t(std::lround(19200.0 * std::sin(2.0 * M_PI * (220.0 + 55.0 * k) * double(i) / 22050.0)));
    Mono16(wave)->Play(0, 0, kAudioPlayLooping);
  }
  // Unbent, eight such waves could add up to 8 * 19200 = 153600, far above what 16 bits hold.
  const std::vector<int16_t> mix = Render(22050);
  int peak = 0, atFullScale = 0;
  for (int16_t v : mix) {
    peak = std::max(peak, std::abs(int(v)));
    if (v >= 32767 || v <= -32767) ++atFullScale;
  }
  EXPECT_LT(peak, 32767);
  EXPECT_GT(peak, 30000) << "loud sums stay loud";
  EXPECT_EQ(atFullScale, 0);
}

TEST_F(AudioMixer, EightBitStereoAndTheLimiter) {
  AudioFormat f = Pcm(2, 8, 22050);
  AudioBufferDesc desc{36, kControls, 4, 0, &f};
  AudioBuffer* b = nullptr;
  ASSERT_EQ(device_->CreateSoundBuffer(&desc, &b), kAudioOk);
  buffers_.push_back(b);
  // 8-bit samples are unsigned around 0x80: 0xFF becomes 127 * 256, 0x00 becomes -128 * 256, 0x80
  // is silence and 0xC0 becomes 64 * 256. The first two bytes are the left and right of frame 0.
  const uint8_t frames[4] = {0xFF, 0x00, 0x80, 0xC0};
  Fill(b, frames, 4);
  AudioBuffer* loud = Mono16({32000, 1000});
  b->Play(0, 0, 0);
  loud->Play(0, 0, 0);
  std::vector<int16_t> mix = Render(2);
  // 127 * 256 + 32000 is bent below full scale; the others pass as they are.
  EXPECT_GT(mix[0], 32000);
  EXPECT_LT(mix[0], 32767);
  // Two large values of opposite sign add up to -768, which needs no bending: the sum counts, not
  // the single sounds.
  EXPECT_EQ(mix[1], -128 * 256 + 32000);
  EXPECT_EQ(mix[2], 1000);
  EXPECT_EQ(mix[3], 64 * 256 + 1000);
}

TEST_F(AudioMixer, LockWrapsAndLostBuffersNeedARestore) {
  AudioBuffer* b = Mono16({0, 1, 2, 3, 4, 5, 6, 7});
  void* first = nullptr;
  void* second = nullptr;
  uint32_t n1 = 0, n2 = 0;
  // The pieces hold the locked bytes: the buffer's last four, then its first
  // four.
  ASSERT_EQ(b->Lock(12, 8, &first, &n1, &second, &n2, 0), kAudioOk);
  EXPECT_EQ(n1, 4u);
  EXPECT_EQ(n2, 4u);
  auto* tail = static_cast<int16_t*>(first);
  auto* head = static_cast<int16_t*>(second);
  EXPECT_EQ(tail[0], 6);
  EXPECT_EQ(head[1], 1);
  // What is written reaches the buffer at the Unlock, as far as the caller
  // says it wrote; a second Unlock of the same pieces is refused.
  tail[1] = 70;
  head[0] = 100;
  head[1] = 101;
  // Only 2 bytes of the second piece are handed back, so 100 is stored while the 101 is dropped
  // and sample 1 keeps its old value.
  EXPECT_EQ(b->Unlock(first, 4, second, 2), kAudioOk);
  EXPECT_EQ(b->Unlock(first, 4, second, 2), kAudioInvalidParam);
  // With this flag the size of 0 is ignored, and the whole buffer comes as one piece with no
  // second.
  ASSERT_EQ(b->Lock(0, 0, &first, &n1, &second, &n2, kAudioLockEntireBuffer), kAudioOk);
  EXPECT_EQ(n1, 16u);
  EXPECT_EQ(second, nullptr);
  const auto* all = static_cast<const int16_t*>(first);
  EXPECT_EQ(std::vector<int16_t>(all, all + 8), (std::vector<int16_t>{100, 1, 2, 3, 4, 5, 6, 70}));
  // Handing back 0 bytes ends the lock without writing anything.
  EXPECT_EQ(b->Unlock(first, 0, nullptr, 0), kAudioOk);
  // Offset 16 is already past the last byte, and 17 bytes are more than the buffer has; both are
  // refused, not wrapped.
  EXPECT_EQ(b->Lock(16, 2, &first, &n1, &second, &n2, 0), kAudioInvalidParam);
  EXPECT_EQ(b->Lock(0, 17, &first, &n1, &second, &n2, 0), kAudioInvalidParam);

  b->Play(0, 0, kAudioPlayLooping);
  AudioMemoryLoseBuffers();
  uint32_t status = 0;
  b->GetStatus(&status);
  // A lost buffer reports only the loss: the playing and looping flags are gone, and Play is
  // refused until Restore.
  EXPECT_EQ(status, kAudioStatusBufferLost);
  EXPECT_EQ(b->Play(0, 0, 0), kAudioBufferLost);
  EXPECT_EQ(b->Restore(), kAudioOk);
  EXPECT_EQ(b->Play(0, 0, 0), kAudioOk);
}

TEST_F(AudioMixer, ABufferIsWrittenWhileTheOutputMixesIt) {
  // A stream's thread refills a playing buffer while the output mixes it
  // (run under the thread sanitizer, any unguarded sample is a report).
  AudioBuffer* b = Mono16(std::vector<int16_t>(256, 0));
  ASSERT_EQ(b->Play(0, 0, kAudioPlayLooping), kAudioOk);
  constexpr int16_t kRounds = 40;
  std::thread writer([b] {
    for (int16_t round = 1; round <= kRounds; ++round) {
      void* first = nullptr;
      uint32_t bytes = 0;
      // A lock of the entire buffer has no second piece, so its outputs may be null. A failed
      // ASSERT here ends only the writer's lambda, not the test.
      ASSERT_EQ(b->Lock(0, 0, &first, &bytes, nullptr, nullptr, kAudioLockEntireBuffer), kAudioOk);
      const std::vector<int16_t> samples(bytes / 2, int16_t(round * 100));
      std::memcpy(first, samples.data(), bytes);
      ASSERT_EQ(b->Unlock(first, bytes, nullptr, 0), kAudioOk);
    }
  });
  // Mixes on this thread while the writer runs. Which round is heard depends on timing, so these
  // samples are not checked.
  for (int i = 0; i < kRounds; ++i) Render(64);
  writer.join();
  // After the join the last round fills the whole buffer, so each sample is 40 * 100 = 4000
  // wherever the cursor stands.
  EXPECT_EQ(Left(Render(4)), std::vector<int16_t>(4, kRounds * 100));
}

TEST_F(AudioMixer, RefusesWhatItCannotPlay) {
  struct Case {
    const char* what;
    AudioFormat format;
    uint32_t bytes;
  } cases[] = {
      {"not PCM", AudioFormat{2, 1, 22050, 44100, 2, 16, 0}, 16},
      {"24-bit", Pcm(1, 24, 22050), 16},
      {"three channels", AudioFormat{1, 3, 22050, 22050 * 6, 6, 16, 0}, 12},
      {"wrong alignment", AudioFormat{1, 1, 22050, 22050, 4, 16, 0}, 16},
      {"rate 0", Pcm(1, 16, 0), 16},
      {"no bytes", Pcm(1, 16, 22050), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AudioBufferDesc desc{36, kControls, c.bytes, 0, &c.format};
    // A pointer that is not null shows that a refusal sets the output to null.
    AudioBuffer* b = reinterpret_cast<AudioBuffer*>(1);
    EXPECT_EQ(device_->CreateSoundBuffer(&desc, &b), kAudioInvalidParam);
    EXPECT_EQ(b, nullptr);
  }
  // A buffer made without a control refuses it.
  AudioFormat f = Pcm(1, 16, 22050);
  AudioBufferDesc plain{36, 0, 16, 0, &f};
  AudioBuffer* b = nullptr;
  ASSERT_EQ(device_->CreateSoundBuffer(&plain, &b), kAudioOk);
  buffers_.push_back(b);
  EXPECT_EQ(b->SetVolume(0), kAudioControlUnavailable);
  EXPECT_EQ(b->SetFrequency(11025), kAudioControlUnavailable);
  // Makes the duplication below fail, which must also clear its output.
  AudioMemoryFailDuplicates(1);
  AudioBuffer* copy = reinterpret_cast<AudioBuffer*>(1);
  EXPECT_EQ(device_->DuplicateSoundBuffer(b, &copy), kAudioOutOfMemory);
  EXPECT_EQ(copy, nullptr);
}

// The null output plays by the clock: a one-shot ends after its length.
TEST(AudioNull, BuffersPlayOnByTheClock) {
  ManualClock clock;
  ClockInstall(&clock);
  AudioSetBackend(AudioBackend::kNull);
  AudioDevice* device = nullptr;
  ASSERT_EQ(AudioCreateDevice(&device), kAudioOk);
  AudioFormat f = Pcm(1, 16, 22050);
  AudioBufferDesc desc{36, kControls, 22050 * 2, 0, &f};  // one second
  AudioBuffer* b = nullptr;
  ASSERT_EQ(device->CreateSoundBuffer(&desc, &b), kAudioOk);
  b->Play(0, 0, 0);
  // The clock counts microseconds: half a second is 11025 frames of 2 bytes.
  clock.Advance(500000);
  uint32_t status = 0, play = 0;
  b->GetStatus(&status);
  b->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(status, kAudioStatusPlaying);
  EXPECT_EQ(play, 11025u * 2);
  // 1.1 seconds in all, past the one second of sound, so the buffer has stopped without any
  // rendering.
  clock.Advance(600000);
  b->GetStatus(&status);
  EXPECT_EQ(status, 0u);
  b->Release();
  device->Release();
  // The clock is a local of this test and must not stay installed after it returns.
  ClockInstall(nullptr);
}

TEST(AudioDevices, NoDriverAndTheSdlOutputWithoutACard) {
  AudioSetBackend(AudioBackend::kNone);
  // Starts out not null to show that a failed creation clears it.
  AudioDevice* device = reinterpret_cast<AudioDevice*>(1);
  EXPECT_EQ(AudioCreateDevice(&device), kAudioNoDriver);
  EXPECT_EQ(device, nullptr);
  // The SDL output always gives a device (SDL's dummy driver here).
  AudioSetBackend(AudioBackend::kSdl);
  ASSERT_EQ(AudioCreateDevice(&device), kAudioOk);
  AudioCaps caps;
  ASSERT_EQ(device->GetCaps(&caps), kAudioOk);
  EXPECT_TRUE(caps.flags & kAudioCapsContinuousRate);
  AudioFormat f = Pcm(1, 16, 22050);
  AudioBufferDesc desc{36, kControls, 4410, 0, &f};
  AudioBuffer* b = nullptr;
  ASSERT_EQ(device->CreateSoundBuffer(&desc, &b), kAudioOk);
  EXPECT_EQ(b->Play(0, 0, kAudioPlayLooping), kAudioOk);
  b->Release();
  device->Release();
  AudioSetBackend(AudioBackend::kNull);
}

}  // namespace
