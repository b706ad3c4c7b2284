// The WAV-file output: one file for the whole run, the devices' mixes in
// it one after another by the output clock.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/audio.h"
#include "tests/temp_folder.h"
#include "tests/wav_file.h"

namespace {

using namespace platform;

int64_t gNow = 0;
int64_t TestClock() { return gNow; }

AudioFormat Pcm(uint16_t channels, uint16_t bits, uint32_t rate) {
  const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  return AudioFormat{1, channels, rate, rate * align, align, bits, 0};
}

// A device whose mix runs at rate.
AudioDevice* Device(uint32_t rate) {
  AudioDevice* device = nullptr;
  EXPECT_EQ(AudioCreateDevice(&device), kAudioOk);
  AudioBuffer* primary = nullptr;
  AudioBufferDesc desc;
  desc.flags = kAudioBufferPrimary;
  EXPECT_EQ(device->CreateSoundBuffer(&desc, &primary), kAudioOk);
  AudioFormat f = Pcm(2, 16, rate);
  EXPECT_EQ(primary->SetFormat(&f), kAudioOk);
  primary->Release();
  return device;
}

// Plays frames of a constant 16-bit mono sample once at rate.
AudioBuffer* PlayConstant(AudioDevice* device, uint32_t rate, uint32_t frames, int16_t value) {
  AudioFormat f = Pcm(1, 16, rate);
  AudioBufferDesc desc{36, kAudioBufferCtrlVolume, frames * 2, 0, &f};
  AudioBuffer* b = nullptr;
  EXPECT_EQ(device->CreateSoundBuffer(&desc, &b), kAudioOk);
  void* first = nullptr;
  uint32_t bytes = 0;
  EXPECT_EQ(b->Lock(0, frames * 2, &first, &bytes, nullptr, nullptr, 0), kAudioOk);
  std::vector<int16_t> samples(frames, value);
  std::memcpy(first, samples.data(), bytes);
  b->Unlock(first, bytes, nullptr, 0);
  EXPECT_EQ(b->Play(0, 0, 0), kAudioOk);
  return b;
}

TEST(AudioWavFile, HoldsEachDeviceByTheClockWithSilenceBetween) {
  TempFolder folder;
  const std::string path = folder.path() + "/mix.wav";
  AudioSetClock(TestClock);
  AudioSetBackend(AudioBackend::kWavFile);
  std::string problem;
  ASSERT_TRUE(AudioWavFileOpen(path.c_str(), &problem)) << problem;

  // The file starts with the first device, not at the clock's zero.
  gNow = 5000000;
  AudioDevice* first = Device(22050);
  AudioBuffer* a = PlayConstant(first, 22050, 11025, 1000);  // half a second
  gNow += 1000000;
  a->Release();
  first->Release();
  // Half a second without a device, then one at half the rate: the file
  // keeps its rate and each of the device's frames fills two of its own.
  gNow += 500000;
  AudioDevice* second = Device(11025);
  AudioBuffer* b = PlayConstant(second, 11025, 2205, -2000);
  gNow += 400000;
  b->Release();
  second->Release();
  AudioWavFileClose();
  AudioSetBackend(AudioBackend::kNull);
  AudioSetClock(nullptr);

  StereoWav wav;
  ASSERT_TRUE(ReadStereoWav(path, &wav));
  EXPECT_EQ(wav.rate, 22050u);
  ASSERT_EQ(wav.Frames(), 22050u + 11025u + 8820u);
  struct Span {
    size_t from, to;
    int16_t value;
  } spans[] = {
      {0, 11025, 1000},              // the first device's sound
      {11025, 33075, 0},             // its silence, then the time without a device
      {33075, 37485, -2000},  // the second device's sound, resampled
      {37485, 41895, 0},
  };
  for (const Span& s : spans) {
    for (size_t i = s.from; i < s.to; ++i) {
      ASSERT_EQ(wav.samples[2 * i], s.value) << "frame " << i;
      ASSERT_EQ(wav.samples[2 * i + 1], s.value) << "frame " << i;
    }
  }
}

TEST(AudioWavFile, AFileThatCannotBeWrittenIsRefusedWithItsName) {
  for (const char* path : {"", "/nonexistent-folder/mix.wav"}) {
    std::string problem;
    EXPECT_FALSE(AudioWavFileOpen(path, &problem)) << path;
    EXPECT_NE(problem.find("cannot write the sound file"), std::string::npos) << problem;
    EXPECT_NE(problem.find(path), std::string::npos) << problem;
  }
  // Without a file the output still plays by the clock and writes nothing.
  AudioSetBackend(AudioBackend::kWavFile);
  AudioDevice* device = nullptr;
  ASSERT_EQ(AudioCreateDevice(&device), kAudioOk);
  device->Release();
  AudioSetBackend(AudioBackend::kNull);
}

}  // namespace
