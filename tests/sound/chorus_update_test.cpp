// The per-frame update: requests, the voices' lives, 3D sounds and the
// limit on playing voices.
#include <cmath>
#include <limits>

#include "tests/sound/chorus_fixture.h"

namespace {

int32_t BufferVolume(const CHORUS_VOICE* v) {
  int32_t volume = 1;
  v->hw->buffer->GetVolume(&volume);
  return volume;
}

uint32_t BufferFrequency(const CHORUS_VOICE* v) {
  uint32_t frequency = 0;
  v->hw->buffer->GetFrequency(&frequency);
  return frequency;
}

TEST_F(ChorusTest, AOneShotStartsAtTheUpdateAndEndsTellingItsOwner) {
  ASSERT_EQ(LoadSounds(1, 64), 1);
  Process* owner = Owner();
  const uint32_t handle = Play(0, 10, 0, owner);
  EXPECT_EQ(CHORUS_IsPlaying(handle), 1) << "not yet started";
  EXPECT_EQ(Left(1)[0], 0);
  CHORUS_Update();
  EXPECT_TRUE(BufferPlaying(Voice(handle)));
  EXPECT_EQ(Left(2), (std::vector<int16_t>{Heard(100), Heard(100)}));
  Left(62);
  EXPECT_EQ(CHORUS_IsPlaying(handle), 0) << "its buffer has stopped";
  EXPECT_EQ(EndedEvents(owner), 0);
  CHORUS_Update();
  EXPECT_EQ(Voice(handle), nullptr);
  EXPECT_EQ(EndedEvents(owner), 1);
  EXPECT_EQ(gChorus.activeCount, 0);
  // Requests to the ended voice do nothing.
  EXPECT_EQ(CHORUS_MarkMoved(handle), 0);
  EXPECT_EQ(CHORUS_IsPlaying(0), 0);
}

TEST_F(ChorusTest, RequestsAreCarriedOutByTheNextUpdate) {
  ASSERT_EQ(LoadSounds(1, 64), 1);
  uint32_t handle = Play(0, 10, 1);
  CHORUS_Update();
  CHORUS_VOICE* v = Voice(handle);
  CHORUS_SetVolume(handle, -600);
  CHORUS_SetFrequency(handle, 0.5f);
  EXPECT_EQ(BufferVolume(v), 0);
  EXPECT_EQ(BufferFrequency(v), 22050u);
  CHORUS_Update();
  EXPECT_EQ(BufferVolume(v), -600);
  EXPECT_EQ(BufferFrequency(v), 11025u);
  CHORUS_SetVolume(handle, 20);
  CHORUS_SetFrequency(handle, 0.001f);  // below the device's range
  CHORUS_Update();
  EXPECT_EQ(BufferVolume(v), 0);
  EXPECT_EQ(BufferFrequency(v), 100u);
  EXPECT_EQ(v->state & CHORUS_VS_REQUESTS, 0u);
  // Stop clears the caller's handle; the voice goes at the update.
  const uint32_t kept = handle;
  CHORUS_Stop(&handle);
  EXPECT_EQ(handle, 0u);
  EXPECT_NE(Voice(kept), nullptr);
  CHORUS_Update();
  EXPECT_EQ(Voice(kept), nullptr);
}

TEST_F(ChorusTest, SuspendAndResumeHoldAVoice) {
  ASSERT_EQ(LoadSounds(1, 64), 1);
  const uint32_t handle = Play(0, 10, 1, nullptr, 3);
  const uint32_t other = Play(0, 10, 1, nullptr, 4);
  CHORUS_Update();
  // A resume before the suspend was carried out reaches nothing.
  CHORUS_SuspendGroup(3);
  CHORUS_ResumeGroup(3);
  CHORUS_Update();
  CHORUS_VOICE* v = Voice(handle);
  EXPECT_TRUE(v->state & CHORUS_VS_HALTED);
  EXPECT_EQ(v->holdCount, 1);
  EXPECT_FALSE(BufferPlaying(v));
  EXPECT_TRUE(BufferPlaying(Voice(other)));
  EXPECT_EQ(CHORUS_IsPlaying(handle), 1) << "a halted voice still counts as playing";
  // Two holds need two resumes; a buffer lost meanwhile is restored.
  CHORUS_SuspendGroup(0);
  CHORUS_Update();
  EXPECT_EQ(v->holdCount, 2);
  CHORUS_ResumeGroup(3);
  CHORUS_Update();
  EXPECT_EQ(v->holdCount, 1);
  EXPECT_FALSE(BufferPlaying(v));
  platform::AudioMemoryLoseBuffers();
  CHORUS_ResumeGroup(3);
  CHORUS_Update();
  EXPECT_EQ(v->holdCount, 0);
  EXPECT_FALSE(v->state & CHORUS_VS_HALTED);
  EXPECT_TRUE(BufferPlaying(v));
}

TEST_F(ChorusTest, StopGroupStopsItsVoicesAndForgetsEveryOwner) {
  ASSERT_EQ(LoadSounds(1, 64), 1);
  Process* owner = Owner();
  const uint32_t a = Play(0, 10, 1, owner, 3);
  const uint32_t b = Play(0, 10, 1, owner, 3);
  const uint32_t c = Play(0, 10, 1, owner, 4);
  CHORUS_Update();
  CHORUS_VOICE* kept = Voice(c);
  CHORUS_StopGroup(3);
  EXPECT_EQ(Voice(a), nullptr) << "a stopped voice no longer answers to its handle";
  CHORUS_Update();
  EXPECT_EQ(gChorus.activeCount, 1);
  EXPECT_EQ(Voice(b), nullptr);
  EXPECT_TRUE(BufferPlaying(kept));
  EXPECT_EQ(kept->owner, nullptr);
  uint32_t handle = c;
  CHORUS_Stop(&handle);
  CHORUS_Update();
  EXPECT_EQ(EndedEvents(owner), 0);
}

class Chorus3DTest : public ChorusTest {
 protected:
  void SetUp() override {
    ChorusTest::SetUp();
    ASSERT_EQ(LoadSounds(1, 4000), 1);
    params_ = gChorusDefaultParams3D;
    params_.minDistance = 100.0f;
    params_.maxDistance = 400.0f;
  }
  uint32_t PlayAt(float x, float y, int32_t base, CHORUS_PARAMS3D* params) {
    const float at[3] = {x, y, 0};
    uint32_t handle = 0;
    EXPECT_EQ(CHORUS_Play3DAt(&handle, 0, 1, 10, base, at, params, nullptr, 3), 1);
    return handle;
  }
  Mob listener_;  // at the origin, facing along x: its across axis is y
  CHORUS_PARAMS3D params_;
};

TEST_F(Chorus3DTest, VolumeFromDistanceAndPanFromDirection) {
  CHORUS_SetListener(&listener_);
  struct Case {
    float x, y;
    int32_t base;
    int32_t volume, pan;
  } cases[] = {
      {50, 0, -100, -100, 0},  // inside the minimum distance: the base volume
      {200, 0, 0, -602, 0},
      {200, 0, -300, -902, 0},
      {300, 0, 0, -954, 0},
      {400, 0, 0, -10000, 0},  // at the maximum distance: silent
      {0, 200, 0, -602, -1000},  // on the across axis's side: panned left
      {0, -200, 0, -602, 1000},
      // A source whose position is not a number, or is infinitely far, is
      // silent and centred.
      {std::nanf(""), 0, 0, -10000, 0},
      {0, std::numeric_limits<float>::infinity(), 0, -10000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    CHORUS_VOICE* v = Voice(PlayAt(c.x, c.y, c.base, &params_));
    CHORUS_Update();
    EXPECT_EQ(v->volume, c.volume);
    EXPECT_EQ(BufferVolume(v), c.volume);
    EXPECT_EQ(v->pan, c.pan);
    EXPECT_EQ((v->state & CHORUS_VS_SILENT) != 0, c.volume == -10000);
    CHORUS_StopGroup(0);
    CHORUS_Update();
  }
  // A roll-off of 0 makes the distance count for nothing: full volume.
  CHORUS_PARAMS3D flat = params_;
  flat.rollOff = 0.0f;
  CHORUS_VOICE* v = Voice(PlayAt(200, 0, -300, &flat));
  CHORUS_Update();
  EXPECT_EQ(v->volume, 0);
}

TEST_F(Chorus3DTest, WithoutAListenerEveryThreeDVoiceIsMuted) {
  const uint32_t handle = PlayAt(50, 0, -200, &params_);
  CHORUS_Update();
  CHORUS_VOICE* v = Voice(handle);
  EXPECT_EQ(BufferVolume(v), -10000);
  EXPECT_TRUE(v->state & CHORUS_VS_MUTED);
  CHORUS_SetListener(&listener_);
  CHORUS_Update();
  EXPECT_FALSE(v->state & CHORUS_VS_MUTED);
  EXPECT_EQ(BufferVolume(v), -200);
  CHORUS_SetListener(nullptr);
  CHORUS_Update();
  EXPECT_EQ(BufferVolume(v), -10000);
}

TEST_F(Chorus3DTest, DopplerFromTheApproachPerUpdate) {
  CHORUS_PARAMS3D far = params_;
  far.maxDistance = 100000.0f;
  Mob source;
  source.position[0] = 5000.0f;
  uint32_t handle = 0;
  ASSERT_EQ(CHORUS_Play3D(&handle, 0, 1, 10, 0, &source, &far, nullptr, 3), 1);
  CHORUS_VOICE* v = Voice(handle);
  CHORUS_SetListener(&listener_);
  CHORUS_Update();  // the listener was just set and the voice is new: no doppler yet
  EXPECT_FLOAT_EQ(v->doppler, 1.0f);
  struct Step {
    float move;  // towards the listener, this update
    bool markMoved;
    float doppler;
  } steps[] = {
      {9.6f, false, 2.0f},     // 9.6 units per update doubles the pitch
      {200.0f, false, 2.0f},   // above the limit of 10: the factor stays
      {86.0f, false, 9.95833f},  // within the limit of 10
      {200.0f, false, 9.95833f},
      {300.0f, true, 9.95833f},  // a jump marked as a move keeps the factor
      {0.0f, false, 1.0f},
      {-4.8f, false, 0.5f},   // receding: lower
      {-100.0f, false, 0.1f},  // receding fast: held at 1 / the limit, never 0 or below
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.move);
    source.position[0] -= s.move;
    if (s.markMoved) {
      EXPECT_EQ(CHORUS_MarkMoved(handle), 1);
    }
    CHORUS_Update();
    EXPECT_NEAR(v->doppler, s.doppler, 1e-3f);
  }
  EXPECT_NEAR(BufferFrequency(v), 2205u, 2) << "a fast receding car does not drop to the device's minimum";
  source.position[0] -= 9.6f;
  CHORUS_Update();
  EXPECT_NEAR(BufferFrequency(v), 22050u * 2, 2);
}

class ChorusManagedTest : public ChorusTest {
 protected:
  void SetUp() override {
    Start({16, 6});
    ASSERT_EQ(LoadSounds(1, 4000), 1);
    params_ = gChorusDefaultParams3D;
    params_.maxDistance = 5000.0f;
    CHORUS_SetListener(&listener_);
  }
  Mob listener_;
  CHORUS_PARAMS3D params_;
};

TEST_F(ChorusManagedTest, TheNearestVoicesHoldTheSlots) {
  Mob cars[8];
  uint32_t handles[8];
  for (int i = 0; i < 8; ++i) {
    cars[i].position[0] = 100.0f * (i + 1);
    ASSERT_EQ(CHORUS_Play3D(&handles[i], 0, 1, 50, 0, &cars[i], &params_, nullptr, 3), 1);
  }
  CHORUS_Update();
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    CHORUS_VOICE* v = Voice(handles[i]);
    EXPECT_EQ(BufferPlaying(v), i < 6);
    EXPECT_EQ((v->state & CHORUS_VS_PAUSED) != 0, i >= 6);
  }
  EXPECT_EQ(gChorus.slotsHeld, 6);
  // The nearest car drives off: the seventh takes over its slot, and goes on
  // from where it was.
  cars[0].position[0] = 3000.0f;
  CHORUS_Update();
  EXPECT_FALSE(BufferPlaying(Voice(handles[0])));
  EXPECT_TRUE(Voice(handles[0])->state & CHORUS_VS_PAUSED);
  EXPECT_TRUE(BufferPlaying(Voice(handles[6])));
  EXPECT_FALSE(BufferPlaying(Voice(handles[7])));
  EXPECT_EQ(gChorus.slotsHeld, 6);
}

TEST_F(ChorusManagedTest, AOneShotWithoutASlotIsNeverHeard) {
  Restart({16, 2});
  ASSERT_EQ(LoadSounds(2, 4000), 1);
  Play(0, 100, 1);
  Play(0, 100, 1);
  Process* owner = Owner();
  const uint32_t shot = Play(1, 1, 0, owner);
  CHORUS_Update();
  EXPECT_EQ(Voice(shot), nullptr);
  EXPECT_EQ(EndedEvents(owner), 1);
  EXPECT_EQ(Left(1)[0], Heard(200)) << "only the two looping voices";
}

}  // namespace
