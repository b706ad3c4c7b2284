// The sound library over the memory sound device, with banks written by the
// data builder into a game folder in /tmp, and a process to own voices.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include <filesystem>
#include <string>
#include <vector>

#include "kernel/file_handle.h"
#include "kernel/linked_image.h"
#include "kernel/mob.h"
#include "kernel/process.h"
#include "kernel/type_registry.h"
#include "platform/audio.h"
#include "platform/debug_output.h"
#include "platform/home.h"
#include "platform/paths.h"
#include "sound/chorus_internal.h"
#include "tests/temp_folder.h"
#include "tools/sound_bank_writer.h"

// Sound k of a test bank: 16-bit mono at 22050 Hz, every sample
// (k + 1) * 100, frames long.
inline std::string TestSound(int k, int frames = 64) {
  return tools::PcmWave(1, 22050, 16, tools::Samples16(std::vector<int16_t>(frames, static_cast<int16_t>((k + 1) * 100))));
}

struct ChorusSettings {
  int32_t voices = 8;
  int32_t managed = 0;
  platform::AudioBackend backend = platform::AudioBackend::kMemory;
};

class ChorusTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(ChorusSettings{}); }

  void Start(const ChorusSettings& s) {
    platform::DebugOutputSetQuiet(true);
    oldGame_ = platform::GameFolder();
    std::filesystem::create_directories(folder_.path() + "/Data/sounds");
    ASSERT_TRUE(platform::SetGameFolder(folder_.path()));
    platform::PathsFlushCache();
    ClearImageOwners();
    ASSERT_TRUE(TypePoolStart());
    ASSERT_TRUE(FileHandlePoolStart());
    ASSERT_TRUE(ProcessSystemStart(0));
    platform::AudioSetBackend(s.backend);
    CHORUS_SetVoiceCount(s.voices);
    CHORUS_SetManagedCount(s.managed);
    CHORUS_SetEnabled(1);
    CHORUS_SetRateIndex(1);
    CHORUS_SetDopplerLimit(10.0f);
    CHORUS_SetListener(nullptr);
    ASSERT_EQ(CHORUS_Init(), 1);
    running_ = true;
  }

  void Stop() {
    if (!running_) return;
    CHORUS_Close();
    CHORUS_SetListener(nullptr);
    CHORUS_SetEnabled(1);
    CHORUS_SetManagedCount(0);
    ProcessSystemStop();
    FileHandlePoolFree();
    TypePoolFree();
    ClearImageOwners();
    platform::AudioSetBackend(platform::AudioBackend::kNull);
    platform::SetGameFolder(oldGame_);
    platform::DebugOutputSetQuiet(false);
    running_ = false;
  }

  void TearDown() override { Stop(); }

  // Starts again with other settings.
  void Restart(const ChorusSettings& s) {
    Stop();
    Start(s);
  }

  // Writes a bank file under Data/sounds and loads it into the slot.
  int32_t LoadBank(const tools::SoundBankWriter& bank, int32_t slot = 0, const std::string& name = "t.slv") {
    EXPECT_TRUE(bank.WriteFile(folder_.path() + "/Data/sounds/" + name));
    platform::PathsFlushCache();
    return CHORUS_LoadBank(("data\\sounds\\" + name).c_str(), slot);
  }
  int32_t LoadSounds(int count, int frames = 64, int32_t slot = 0, const std::string& name = "t.slv") {
    tools::SoundBankWriter bank;
    for (int k = 0; k < count; ++k) bank.Add(TestSound(k, frames));
    return LoadBank(bank, slot, name);
  }

  static CHORUS_VOICE* Voice(uint32_t handle) { return CHORUSI_FindVoice(handle); }
  static uint32_t Play(int32_t id, int32_t priority = 10, int32_t loop = 0, Process* owner = nullptr,
                       int32_t group = 3, int32_t volume = 0) {
    uint32_t handle = 0;
    CHORUS_Play2D(&handle, id, loop, priority, volume, 0, owner, group);
    return handle;
  }
  // The next frames of the mix, left channel only.
  // A sample of a voice at full volume as the device plays it: the sound
  // card's own mixer, not the device, turns the game down.
  static int16_t Heard(int sample) { return int16_t(sample); }
  static std::vector<int16_t> Left(uint32_t frames) {
    std::vector<int16_t> mix(frames * 2);
    EXPECT_TRUE(platform::AudioMemoryRender(mix.data(), frames));
    std::vector<int16_t> left;
    for (uint32_t i = 0; i < frames; ++i) left.push_back(mix[2 * i]);
    return left;
  }
  static bool BufferPlaying(const CHORUS_VOICE* v) {
    uint32_t status = 0;
    return v && v->hw->buffer && v->hw->buffer->GetStatus(&status) == platform::kAudioOk &&
           (status & platform::kAudioStatusPlaying);
  }
  // Handles of the active list from its head.
  static std::vector<uint32_t> ActiveHandles() {
    std::vector<uint32_t> out;
    for (CHORUS_VOICE* v = gChorus.sentinel.next; v != &gChorus.sentinel; v = v->next) out.push_back(v->handle);
    return out;
  }
  // Events -3 waiting for the process.
  static int EndedEvents(Process* p) {
    int n = 0;
    ProcessEvent e;
    while (ProcessTakeEvent(p, &e))
      if (e.code == SOUND_EVENT_VOICE_ENDED) ++n;
    return n;
  }
  static Process* Owner() {
    return ProcessCreate(0, [](Process*) -> uint32_t { return 0; });
  }

  TempFolder folder_;
  std::string oldGame_;
  bool running_ = false;
};
