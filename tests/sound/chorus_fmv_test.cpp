// The video sound buffer and the output level the library gives the device.
#include <gtest/gtest.h>

#include <vector>

#include "kernel/registry_values.h"
#include "platform/audio.h"
#include "platform/registry.h"
#include "sound/chorus.h"
#include "tests/sound/chorus_fixture.h"

namespace {

platform::AudioFormat MonoSixteen() { return platform::AudioFormat{1, 1, 22050, 44100, 2, 16, 0}; }

TEST_F(ChorusTest, TheVideoBufferPlaysAtItsVolumeAndPausesOnItsCursor) {
  const platform::AudioFormat f = MonoSixteen();
  ASSERT_EQ(CHORUS_CreateFmvBuffer(&f, 8820), 1);
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t l1 = 0, l2 = 0;
  ASSERT_EQ(CHORUS_LockFmvBuffer(0, 8820, &p1, &l1, &p2, &l2), 1);
  std::vector<int16_t> samples(l1 / 2, 10000);
  std::copy(samples.begin(), samples.end(), static_cast<int16_t*>(p1));
  ASSERT_EQ(CHORUS_UnlockFmvBuffer(p1, l1, p2, l2), 1);

  // A volume below the range is held to silence, not taken as full volume.
  CHORUSI_SetFmvVolume(-12000, 0);
  EXPECT_EQ(CHORUSI_GetFmvVolume(), -10000);
  ASSERT_EQ(CHORUS_PlayFmvBuffer(), 1);
  EXPECT_EQ(Left(10)[5], 0);
  CHORUSI_SetFmvVolume(0, 1);
  EXPECT_EQ(Left(10)[5], Heard(10000));

  uint32_t play = 0, write = 0;
  ASSERT_EQ(CHORUS_GetFmvPosition(&play, &write), 1);
  CHORUS_PauseFmvBuffer();
  Left(100);
  uint32_t paused = 0;
  ASSERT_EQ(CHORUS_GetFmvPosition(&paused, &write), 1);
  EXPECT_EQ(paused, play);
  CHORUS_ResumeFmvBuffer();
  Left(10);
  ASSERT_EQ(CHORUS_GetFmvPosition(&play, &write), 1);
  EXPECT_GT(play, paused);
  CHORUS_StopFmvBuffer();
  EXPECT_EQ(Left(10)[5], 0);
  // The library's close releases a buffer the player left behind.
  Stop();
  EXPECT_FALSE(CHORUS_HasFmvBuffer());
}

TEST_F(ChorusTest, WithoutADeviceThereIsNoVideoBuffer) {
  Stop();
  Start(ChorusSettings{0});
  const platform::AudioFormat f = MonoSixteen();
  EXPECT_EQ(CHORUS_CreateFmvBuffer(&f, 8820), 0);
  EXPECT_FALSE(CHORUS_HasFmvBuffer());
  EXPECT_EQ(CHORUS_PlayFmvBuffer(), 0);
  uint32_t play = 0, write = 0;
  EXPECT_EQ(CHORUS_GetFmvPosition(&play, &write), 0);
}

// The device plays at 60 % of full scale while the library has it; a
// playback device named SB Live! in any case is left at full.
TEST_F(ChorusTest, TheOutputLevelIsSixtyPercentOrFullOnAnSbLive) {
  int32_t level = 1;
  ASSERT_EQ(gChorusDevice->GetOutputLevel(&level), platform::kAudioOk);
  EXPECT_EQ(level, -4000);
  Stop();
  TempFolder registry;
  ASSERT_TRUE(platform::RegistryOpenStore(registry.path()));
  const char* key = "Software\\Microsoft\\Multimedia\\Sound Mapper";
  const char name[] = "Creative sb live! Wave";
  ASSERT_TRUE(platform::RegistryCreateKey(1, key));
  ASSERT_TRUE(platform::RegistrySetValue(1, key, "Playback", platform::kRegString, name, sizeof name));
  Start(ChorusSettings{});
  ASSERT_EQ(gChorusDevice->GetOutputLevel(&level), platform::kAudioOk);
  EXPECT_EQ(level, 0);
  // The store outlives the case: the name goes again.
  ASSERT_TRUE(platform::RegistrySetValue(1, key, "Playback", platform::kRegString, "", 1));
}

}  // namespace
