// The video sound buffer.
#include <gtest/gtest.h>

#include <vector>

#include "platform/audio.h"
#include "sound/chorus.h"
#include "tests/sound/chorus_fixture.h"

namespace {

// Fills the video buffer with one constant level, so what is heard depends on the volume and on
// whether the buffer runs, then follows its cursor through pause, resume and stop. A second test
// starts the library with no voices and expects the buffer, its play and its position to be
// refused.
platform::AudioFormat MonoSixteen() { return platform::AudioFormat{1, 1, 22050, 44100, 2, 16, 0}; }

TEST_F(ChorusTest, TheVideoBufferPlaysAtItsVolumeAndPausesOnItsCursor) {
  const platform::AudioFormat f = MonoSixteen();
  ASSERT_EQ(CHORUS_CreateFmvBuffer(&f, 8820), 1);
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t l1 = 0, l2 = 0;
  ASSERT_EQ(CHORUS_LockFmvBuffer(0, 8820, &p1, &l1, &p2, &l2), 1);
  // Lock lengths are in bytes, so 8820 bytes take 4410 samples.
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
  // Only 30 of the 4410 frames have played, so the cursor has not wrapped and a plain comparison
  // holds.
  EXPECT_GT(play, paused);
  CHORUS_StopFmvBuffer();
  EXPECT_EQ(Left(10)[5], 0);
  // The library's close releases a buffer the player left behind.
  Stop();
  EXPECT_FALSE(CHORUS_HasFmvBuffer());
}

TEST_F(ChorusTest, WithoutADeviceThereIsNoVideoBuffer) {
  Stop();
  // Only the voice count is 0: the backend stays kMemory, and Start still expects CHORUS_Init to
  // return 1.
  Start(ChorusSettings{0});
  const platform::AudioFormat f = MonoSixteen();
  EXPECT_EQ(CHORUS_CreateFmvBuffer(&f, 8820), 0);
  EXPECT_FALSE(CHORUS_HasFmvBuffer());
  EXPECT_EQ(CHORUS_PlayFmvBuffer(), 0);
  uint32_t play = 0, write = 0;
  EXPECT_EQ(CHORUS_GetFmvPosition(&play, &write), 0);
}

}  // namespace
