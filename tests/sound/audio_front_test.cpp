/*
 * Checks the arithmetic that turns levels and settings into volumes, and how the sound calls
 * answer when nothing may be heard. Both conversions run from 0, full, down to -10000, silent. The
 * settings, the switches and the table of category volumes are globals, so a case that changes
 * them sets them again before it ends.
 */
#include "sound/audio_front.h"

#include <gtest/gtest.h>

#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"

namespace {

// The results follow 1000 * log10(level), cut towards zero and held within -10000..0: 0.4 gives
// -397.9 and so -397, while 2.0 would give 301 and is held at 0. Zero and negative levels have no
// logarithm and must come out silent.
TEST(AudioFront, LevelToAttenuation) {
  struct Case {
    float level;
    int32_t volume;
  } cases[] = {
      {1.0f, 0},        {0.4f, -397},     {0.1f, -1000},  {2.0f, 0},
      {1e-10f, -10000}, {1e-11f, -10000}, {0.0f, -10000}, {-1.0f, -10000},
      {0.5f, -301},
  };
  for (const Case& c : cases) EXPECT_EQ(LevelToAttenuation(c.level), c.volume) << c.level;
}

// The rise and the fall use the same curve: 0.25 gives 3 * 0.0625 - 2 * 0.015625 = 0.15625. When
// peak and end coincide the fall has no width, and x there must give the peak's 1, not the end's
// 0.
TEST(AudioFront, SmoothStepWindow) {
  struct Case {
    float x, start, peak, end, weight;
  } cases[] = {
      {-1.0f, 0.0f, 1.0f, 3.0f, 0.0f},   // before the window
      {4.0f, 0.0f, 1.0f, 3.0f, 0.0f},    // after it
      {0.0f, 0.0f, 1.0f, 3.0f, 0.0f},    // at its start
      {0.5f, 0.0f, 1.0f, 3.0f, 0.5f},    // half way up: 3t^2 - 2t^3 of 0.5
      {1.0f, 0.0f, 1.0f, 3.0f, 1.0f},    // the peak
      {2.0f, 0.0f, 1.0f, 3.0f, 0.5f},    // half way down
      {3.0f, 0.0f, 1.0f, 3.0f, 0.0f},    // its end
      {0.25f, 0.0f, 1.0f, 3.0f, 0.15625f},
      {2.0f, 0.0f, 2.0f, 2.0f, 1.0f},    // peak at the end
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(SmoothStepWindow(c.x, c.start, c.peak, c.end), c.weight) << c.x;
}

// A setting gives 5000 * setting / divisor - 5000, except that 0 gives -10000. 12 of 20 is exactly
// -2000 but is expected as -1999, and 19 of 40 as -2624 instead of -2625, so the same sum in whole
// numbers would fail here.
TEST(AudioFront, SettingToVolumeRounding) {
  struct Case {
    int32_t setting, divisor, volume;
  } cases[] = {
      {20, 20, 0},     {10, 20, -2500}, {1, 20, -4750},  {0, 20, -10000}, {12, 20, -1999},
      {16, 20, -999},  {17, 20, -749},  {20, 40, -2500}, {19, 40, -2624},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SettingToVolume(c.setting, c.divisor), c.volume) << c.setting << "/" << c.divisor;
}

TEST(AudioFront, CategoryVolumesAndHalfScale) {
  gExplosionsVolume = 20;
  gEngineVolume = 20;
  gShootingsVolume = 10;
  SetEffectVolumes(0);
  EXPECT_EQ(gEffectVolumes[1 + SOUND_CAT_FULL], 0);
  EXPECT_EQ(gEffectVolumes[1 + SOUND_CAT_SILENT], -10000);
  EXPECT_EQ(gEffectVolumes[1 + SOUND_CAT_EXPLOSIONS], 0);
  EXPECT_EQ(gEffectVolumes[1 + SOUND_CAT_SHOOTINGS], -2500);
  const int32_t master = gEffectVolumes[0];
  const int32_t music = gEffectVolumes[1 + SOUND_CAT_MUSIC];

  // The divisor goes from 20 to 40, which takes a full setting of 20 from 0 to -2500.
  SetEffectVolumes(1);
  // Effects, explosions, engines and shootings are halved; master, music and
  // menu are not.
  EXPECT_EQ(gEffectVolumes[0], master);
  EXPECT_EQ(gEffectVolumes[1 + SOUND_CAT_MUSIC], music);
  EXPECT_EQ(gEffectVolumes[1 + SOUND_CAT_EXPLOSIONS], -2500);
  EXPECT_EQ(gEffectVolumes[1 + SOUND_CAT_ENGINES], -2500);
  EXPECT_EQ(gEffectVolumes[1 + SOUND_CAT_SHOOTINGS], SettingToVolume(10, 40));
  SetEffectVolumes(0);
  gExplosionsVolume = 20;
  gEngineVolume = 15;
  gShootingsVolume = 18;
}

TEST(AudioFront, FullRateFollowsTheReducedSoundSwitch) {
  gReducedSound = 0;
  EXPECT_TRUE(IsFullRateSound());
  gReducedSound = 1;
  EXPECT_FALSE(IsFullRateSound());
  gReducedSound = 0;
}

TEST(AudioFront, PausedAudioPlaysNoEffectButResumes) {
  InitAudioDefaults();
  PauseAudio();
  // Starts non-zero so that the refused play is seen to clear it.
  uint32_t handle = 77;
  EXPECT_EQ(PlayEffect(&handle, 36, 0, 0x7fffffff, 0, 0, nullptr), 0);
  EXPECT_EQ(handle, 0u);
  ResumeAudio();
  EXPECT_EQ(gAudioPaused, 0);
  ResumeAudio();  // nested calls do not stack
  EXPECT_EQ(gAudioPaused, 0);
}

TEST(AudioFront, ThreeDRecordsFromTheLibraryDefaults) {
  InitAudioDefaults();
  EXPECT_FLOAT_EQ(gSound3DCarEngine.minDistance, 50.0f);
  EXPECT_FLOAT_EQ(gSound3DCarEngine.maxDistance, 500.0f);
  EXPECT_FLOAT_EQ(gSound3DAiEngine.minDistance, 50.0f);
  EXPECT_FLOAT_EQ(gSound3DAiEngine.maxDistance, 300.0f);
  EXPECT_FLOAT_EQ(gSound3DEffect.minDistance, 100.0f);
  EXPECT_FLOAT_EQ(gSound3DEffect.maxDistance, 400.0f);
  EXPECT_FLOAT_EQ(gSound3DExplosion.minDistance, 150.0f);
  EXPECT_FLOAT_EQ(gSound3DExplosion.maxDistance, 600.0f);
  EXPECT_EQ(gSound3DExplosion.dopplerOn, 1);
  EXPECT_FLOAT_EQ(gSound3DExplosion.rollOff, 1.0f);
}

TEST(Chorus, NoDeviceAnswers) {
  EXPECT_EQ(CHORUS_Init(), 1);
  uint32_t handle = 5;
  EXPECT_EQ(CHORUS_Play2D(&handle, 1, 0, 0, 0, 0, nullptr, 3), 0);
  EXPECT_EQ(handle, 0u);
  EXPECT_EQ(CHORUS_IsPlaying(0), 0);
  EXPECT_EQ(CHORUS_MarkMoved(3), 0);
  handle = 9;
  CHORUS_Stop(&handle);
  EXPECT_EQ(handle, 0u);
  CHORUS_Stop(nullptr);
  CHORUS_SetEnabled(0);
  EXPECT_EQ(CHORUS_IsEnabled(), 0);
  CHORUS_SetEnabled(1);
}

}  // namespace

namespace {

// Sound is on only while both the master volume and the channel count are.
TEST(AudioFront, SoundOffWithoutMasterVolume) {
  const uint32_t master = gGameDb.GetMasterVolume();
  gGameDb.SetMasterVolume(0);
  EXPECT_FALSE(IsSoundOn());
  ApplySoundSettings();
  EXPECT_EQ(CHORUS_IsEnabled(), 0);
  // With a non-zero master volume, 15 if the saved one was zero, the channel count alone decides.
  gGameDb.SetMasterVolume(master == 0 ? 15 : master);
  EXPECT_EQ(IsSoundOn(), gGameDb.GetSoundChannels() != 0);
  gGameDb.SetMasterVolume(master);
  // Applying the zero volume switched CHORUS off, a state that would outlast this case.
  CHORUS_SetEnabled(1);
}

}  // namespace
