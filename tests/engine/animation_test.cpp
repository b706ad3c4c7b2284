// Keyframe animation: controller ticks, skipped frames, the end of a
// non-looping animation, loops and channel sampling.
#include "engine/animation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/mesh_node.h"
#include "tests/engine/engine_fixture.h"

namespace {

// One group holding one mesh node, and one four-frame animation for it. Keys, track, item and
// animation are fixture members that point at each other, so tests change them in place and never
// copy them.
class AnimationTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(N3D_CreateLodGroup(&group_, nullptr));
    ASSERT_TRUE(N3D_CreateMeshNode(&node_, nullptr, "part"));
    group_->AttachChild(node_);
    // Four frames moving one unit along x each, turning about z.
    for (int f = 0; f < 4; ++f) {
      moves_[f] = {uint16_t(f), {float(f), 0.0f, 0.0f}};
      QuatRotationZ(turns_[f].value, 0.1f * f);
      turns_[f].frame = uint16_t(f);
    }
    // After the flags each channel has a pair of numbers: its length in frames and its count of
    // keys. Here every frame has a key, and the absent third channel has 0 and 0.
    track_ = {moves_, turns_, nullptr, 0, 4, 4, 4, 4, 0, 0};
    item_ = {&track_, nullptr};
    // The 1 is the animation id: the controller reports it while this plays, and it picks the slot
    // in a node's trackIndex.
    walk_ = {"Walk", 0, 30, &item_, 1, nullptr};
    gNamedAnimations = &walk_;
  }
  void TearDown() override {
    // The global list points into this fixture, so it is emptied before the fixture goes away.
    gNamedAnimations = nullptr;
    EngineTest::TearDown();
  }

  // Asks for "walk" although the entry is "Walk", so it relies on the look-up ignoring case. A
  // failed ASSERT here only leaves Play; the test itself goes on.
  void Play(uint16_t step, uint32_t flags = 0) {
    walk_.step = step;
    walk_.flags = flags;
    track_.flags = flags;
    ASSERT_TRUE(N3D_QueueAnimation(group_, &group_->animation, "walk"));
  }

  N3D_LODGROUP* group_ = nullptr;
  N3D_MESHNODE* node_ = nullptr;
  N3D_ANIMKEY moves_[4];
  N3D_ANIMROTATIONKEY turns_[4];
  N3D_ANIMTRACK track_;
  N3D_ANIMTRACKITEM item_;
  N3D_NAMEDANIMATION walk_;
};

TEST_F(AnimationTest, AnIdleControllerTickChangesNothing) {
  const uint32_t flags = group_->flags;
  for (int i = 0; i < 3; ++i) group_->Animate();
  EXPECT_EQ(group_->flags, flags);
  EXPECT_EQ(group_->position[0], 0.0f);
  EXPECT_EQ(node_->currentTrack, nullptr);
  EXPECT_FALSE(N3D_QueueAnimation(group_, &group_->animation, "run"));
  EXPECT_EQ(group_->animation.animationId, 0);
}

TEST_F(AnimationTest, StartingSelectsTheTracksAndMarksTheGroup) {
  // No tick follows: queueing on an idle controller starts the animation at once, which is why the
  // queued name is already null.
  Play(30);
  EXPECT_EQ(group_->animation.animationId, 1);
  EXPECT_EQ(group_->animation.end, 4);
  EXPECT_EQ(group_->animation.queuedName, nullptr);
  EXPECT_TRUE(group_->flags & kEntityAnimationStarted);
  EXPECT_EQ(node_->currentTrack, &track_);
  EXPECT_EQ(node_->animation.end, 4);
}

TEST_F(AnimationTest, AStepOfThirtyAdvancesAFrameATickAndFifteenEveryOtherTick) {
  struct Case {
    uint16_t step;
    int ticks;
    float x;
  } cases[] = {{30, 1, 0.0f}, {30, 2, 1.0f}, {30, 3, 2.0f}, {15, 2, 0.0f}, {15, 3, 1.0f},
               {15, 5, 2.0f}};
  // The first tick shows frame 0, so at step 30 the group stands at x = ticks - 1, and at step 15
  // five ticks make (5 - 1) / 2 = 2 frames.
  for (const Case& c : cases) {
    float start[3] = {0, 0, 0};
    group_->SetPosition(start);
    Play(c.step);
    for (int i = 0; i < c.ticks; ++i) group_->Animate();
    // The position keys move the group, the node's nearest movable ancestor.
    EXPECT_FLOAT_EQ(group_->position[0], c.x) << c.step << " x " << c.ticks;
    EXPECT_EQ(node_->position[0], 0.0f);
    group_->animation.animationId = 0;
  }
}

TEST_F(AnimationTest, SkippedFramesAreAppliedInTurnSoTheMotionAddsUp) {
  Play(60);  // two frames a tick
  group_->Animate();
  EXPECT_FLOAT_EQ(group_->position[0], 0.0f);
  group_->Animate();
  EXPECT_FLOAT_EQ(group_->position[0], 2.0f);
  // The next step would land on frame 4, past the end, but the move to frame 3 is still added: 2 +
  // 1 = 3.
  group_->Animate();
  EXPECT_FLOAT_EQ(group_->position[0], 3.0f);
}

TEST_F(AnimationTest, ANonLoopingAnimationShowsItsLastFrameOnceThenGoesIdle) {
  Play(30);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(group_->animation.animationId, 1) << i;
    group_->Animate();
  }
  EXPECT_EQ(group_->animation.animationId, 0);
  EXPECT_EQ(node_->currentTrack, nullptr);
  EXPECT_EQ(node_->animation.animationId, 0);
  EXPECT_FLOAT_EQ(group_->position[0], 3.0f);
  EXPECT_FLOAT_EQ(node_->orientation.w, turns_[3].value.w);
  EXPECT_FLOAT_EQ(node_->orientation.z, turns_[3].value.z);
  group_->Animate();  // idle again: nothing moves
  EXPECT_FLOAT_EQ(group_->position[0], 3.0f);
}

TEST_F(AnimationTest, ALoopingAnimationWrapsAndKeepsRunning) {
  Play(30, kAnimLoop);
  // Wrapping from frame 3 to frame 0 must not take the three units back, or the sum below would be
  // only 1.
  for (int i = 0; i < 10; ++i) group_->Animate();
  EXPECT_EQ(group_->animation.animationId, 1);
  EXPECT_LT(group_->animation.frame, 4);
  EXPECT_EQ(node_->currentTrack, &track_);
  // Frames 0..3, 0..3, 0, 1: three units a lap.
  EXPECT_FLOAT_EQ(group_->position[0], 3.0f + 3.0f + 1.0f);
}

TEST_F(AnimationTest, ANodeWithoutATrackIsTurnedBackAndLeftOut) {
  // Slot 1 belongs to the id of walk_. With no track for the only node the animation gets no
  // length, and the node's turn of one radian is undone.
  node_->animation.trackIndex[1] = kAnimNoTrack;
  Quat turned;
  QuatRotationZ(turned, 1.0f);
  node_->SetOrientation(turned);
  Play(30);
  EXPECT_EQ(group_->animation.end, 0);
  EXPECT_EQ(node_->currentTrack, nullptr);
  EXPECT_FLOAT_EQ(node_->orientation.w, 1.0f);
  // A track index past the list is no track either.
  node_->animation.trackIndex[1] = 5;
  EXPECT_EQ(N3D_SelectAnimTrack(node_, &item_, 30, 1), 0);
  EXPECT_EQ(N3D_SelectAnimTrack(node_, &item_, 30, 40), 0);
}

TEST_F(AnimationTest, KeysAtChosenFramesAreInterpolatedAndHeldOutsideThem) {
  N3D_ANIMKEY keys[2] = {{2, {0, 0, 0}}, {12, {10, 20, 0}}};
  N3D_ANIMROTATIONKEY turns[2] = {{0, {1, 0, 0, 0}}, {10, {0, 0, 0, 1}}};
  N3D_ANIMTRACK sparse = {keys, turns, keys, 0, 13, 2, 11, 2, 13, 2};
  struct Case {
    int frame;
    float x;
  } cases[] = {{0, 0.0f}, {1, 0.0f}, {2, 0.0f}, {7, 5.0f}, {12, 10.0f}, {20, 10.0f}, {-3, 0.0f}};
  // Frame 7 is (7 - 2) / (12 - 2) = half way between the keys, so x is 5. Frames before 2,
  // negative ones too, give the first key and frames after 12 the last.
  for (const Case& c : cases) {
    float p[3];
    sparse.SamplePosition(p, c.frame);
    EXPECT_FLOAT_EQ(p[0], c.x) << c.frame;
  }
  Quat q;
  sparse.SampleRotation(&q, 5);
  EXPECT_NEAR(q.w, std::sqrt(0.5f), 1e-5f);
  EXPECT_NEAR(q.z, std::sqrt(0.5f), 1e-5f);
  // One key per frame: past the end the last key, or wrapped when looping.
  float p[3];
  track_.SamplePosition(p, 6);
  EXPECT_FLOAT_EQ(p[0], 3.0f);
  // Looping takes the frame modulo the length: 6 becomes 2, so x is 2 and not the held 3.
  track_.flags = kAnimLoop;
  track_.SamplePosition(p, 6);
  EXPECT_FLOAT_EQ(p[0], 2.0f);
}

TEST_F(AnimationTest, NamesAreFoundWithoutRegardToCase) {
  N3D_NAMEDANIMATION run = {"Run", 0, 30, &item_, 2, &walk_};
  // run heads the list and links to walk_, so this match has to go past the first entry.
  EXPECT_EQ(N3D_FindNamedItem(&run, "WALK"), &walk_);
  EXPECT_EQ(N3D_FindNamedItem(&run, "run"), &run);
  EXPECT_EQ(N3D_FindNamedItem(&run, nullptr), nullptr);
  EXPECT_EQ(N3D_FindNamedItem(nullptr, "run"), nullptr);
}

}  // namespace
