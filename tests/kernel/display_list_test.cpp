// Mobs and the display list over a recording scene layer.
#include "kernel/display_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kernel/frame_timing.h"
#include "kernel/mob.h"
#include "kernel/scene_layer.h"
#include "platform/clock.h"

namespace {

// What the fake scene layer was asked to do, as text in call order. Tests compare it whole where
// the order matters and clear it before the step they examine.
std::vector<std::string> gCalls;

// A slot record as the scene layer keeps them: its handler first.
struct FakeSlot {
  DisplayObjectHandler handler;
  int32_t index;
};
FakeSlot gSlots[8];
// Both loaders hand out the next number and freeing a slot does not give it back, so a slot number
// names one load within a test. Records exist for 0 to 7; getObjectSlot answers null for the rest.
int32_t gNextSlot = 0;
int gSkipSetting = 2;

SceneLayerServices FakeScene() {
  SceneLayerServices s;
  s.loadSlotModel = [](int32_t model) {
    gCalls.push_back("load " + std::to_string(model));
    return gNextSlot++;
  };
  s.loadSlotChildModel = [](int32_t model, int32_t parent) {
    gCalls.push_back("child " + std::to_string(model) + " of " + std::to_string(parent));
    return gNextSlot++;
  };
  s.getSlotRadius = [](int32_t slot) { return 2.5f; };
  s.freeObjectSlot = [](int32_t slot) { gCalls.push_back("free " + std::to_string(slot)); };
  s.getObjectSlot = [](int32_t slot) -> void* { return slot >= 0 && slot < 8 ? &gSlots[slot] : nullptr; };
  s.slotIndexFromAddress = [](const void* record) { return static_cast<const FakeSlot*>(record)->index; };
  s.setSlotTransform = [](int32_t slot, const float* q, const float* p) {
    // The height is cut to a whole number, so a mob at z 7.9 is recorded as "z 7".
    gCalls.push_back("place " + std::to_string(slot) + " z " + std::to_string(static_cast<int>(p[2])));
    return 1;
  };
  s.setSlotVisible = [](int32_t slot, int32_t on) {
    gCalls.push_back((on ? "show " : "hide ") + std::to_string(slot));
    return 1;
  };
  s.renderPassCount = [] { return 3; };
  s.renderPass = [](int32_t pass) {
    gCalls.push_back("pass " + std::to_string(pass));
    return 1;
  };
  s.endRenderFrame = [] {
    gCalls.push_back("end");
    return 1;
  };
  return s;
}

// Gives each test a started display, an empty list and an empty mob pool over the fake scene. The
// services are set before anything that may call them, and DisplayStop comes before DisplayStart
// because a display that is already started refuses a second start. TearDown destroys the mobs
// first, while the list holding their nodes and the scene layer holding their slots still exist.
class DisplayListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gCalls.clear();
    gNextSlot = 0;
    for (int i = 0; i < 8; ++i) gSlots[i] = {PlaceSlotObject, i};
    SetSceneLayerServices(FakeScene());
    gSkipSetting = 2;  // every frame drawn
    FramePacingServices pacing{};
    // Reads the global at each call, so a test can change the frame skip after the fixture is set
    // up.
    pacing.FrameSkipSetting = [] { return gSkipSetting; };
    SetFramePacingServices(&pacing);
    FrameTimingStart();
    DisplayStop();
    ASSERT_TRUE(DisplayStart(640, 480, 16, 1, 0));
    ASSERT_TRUE(DisplayListStart());
    ASSERT_TRUE(MobSystemStart());
    MobSetDisplayCallback(MobTransformRace);
  }
  void TearDown() override {
    MobDestroyAll();
    DisplayListFree();
    DisplayStop();
    SetSceneLayerServices(SceneLayerServices{});
    SetFramePacingServices(nullptr);
  }
  // Depth keys from first to last. With newList it walks the nodes still waiting for their first
  // pass instead of the sorted ones.
  static std::vector<int32_t> Keys(bool newList = false) {
    std::vector<int32_t> keys;
    for (DisplayNode* n = DisplayListFirst(newList); n; n = DisplayListNext(n, newList))
      keys.push_back(n->view.depthKey);
    return keys;
  }
  // The arguments tell nodes apart where their keys are equal.
  static std::vector<void*> Arguments() {
    std::vector<void*> args;
    for (DisplayNode* n = DisplayListFirst(false); n; n = DisplayListNext(n, false)) args.push_back(n->argument);
    return args;
  }
};

// Reads the key through the argument on each run, so a test moves a node by changing its int. That
// int has to stay alive as long as passes run.
void SetKey(void* argument, DisplayNode* node) { node->view.depthKey = *static_cast<int*>(argument); }

// Depth 15 is accepted but recorded as 16. The recorded value in the refused row is not compared.
TEST_F(DisplayListTest, DisplayStartRecordsTheScreenAndRefusesOtherDepths) {
  struct Case {
    int32_t depth;
    bool ok;
    int32_t recorded;
  };
  for (const Case& c : std::vector<Case>{{8, true, 8}, {15, true, 16}, {16, true, 16}, {24, true, 24}, {32, false, 0}}) {
    DisplayStop();
    EXPECT_EQ(DisplayStart(320, 200, c.depth, 1, 0), c.ok) << c.depth;
    if (c.ok) {
      EXPECT_EQ(DisplayDepth(), c.recorded);
    }
  }
  // The last case was refused and left the display stopped, so this start succeeds and the next
  // one does not.
  ASSERT_TRUE(DisplayStart(320, 200, 16, 1, 0));
  EXPECT_FALSE(DisplayStart(320, 200, 16, 1, 0)) << "already started";
  EXPECT_EQ(DisplayScreenViewport()->width, 320);
  EXPECT_EQ(DisplayScreenViewport()->flags, 0x80000000u);
}

// Keys 5, 1, 5, 3 become 1, 3, 5, 5, and place 2 holds the 5 that was created first. The late 5
// then arrives in a later pass and takes place 2 itself, pushing both older ones back.
TEST_F(DisplayListTest, NodesStaySortedStablyAndNewOnesGoInFrontOfEqualKeys) {
  int keys[] = {5, 1, 5, 3};
  for (int& k : keys) ASSERT_NE(DisplayNodeCreate(&k, SetKey), nullptr);
  DisplayListPass();
  EXPECT_EQ(Keys(), (std::vector<int32_t>{1, 3, 5, 5}));
  EXPECT_EQ(Arguments()[2], &keys[0]) << "equal keys keep their order";
  int late = 5;
  DisplayNodeCreate(&late, SetKey);
  DisplayListPass();
  EXPECT_EQ(Arguments()[2], &late) << "a new node goes in front of an equal key";
  // A key that changes is sorted back into place.
  keys[1] = 9;
  // One pass is enough to carry the node from the front to the end.
  DisplayListPass();
  EXPECT_EQ(Keys(), (std::vector<int32_t>{3, 5, 5, 5, 9}));
}

// Follows one mob from creation to the removal of its node. Destroying it clears the owner's link,
// lowers the live count and frees the slot at once, but the node stays in the list until the
// passes have seen it dead.
TEST_F(DisplayListTest, MobsArePlacedEachPassAndDestroyedMobsLeaveTwoPassesLater) {
  MobOwner owner;
  Mob* car = MobCreate(21, &owner, nullptr);
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(owner.mob, car);
  EXPECT_EQ(car->radius, 2.5f);
  car->position[2] = 7.9f;
  car->scale = 3.0f;
  gCalls.clear();
  // One call runs all three render passes, and the slot is placed and shown again before each of
  // them. The frame ends once, after the last.
  EXPECT_EQ(DisplayListPass(), 1);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"place 0 z 7", "show 0", "pass 0", "place 0 z 7", "show 0",
                                              "pass 1", "place 0 z 7", "show 0", "pass 2", "end"}));
  EXPECT_EQ(DisplayListFirst(false)->view.depthKey, 7);
  EXPECT_EQ(car->scale, 1.0f) << "the scale is handed over once";

  DisplayNode* node = car->node;
  MobDestroy(car);
  EXPECT_EQ(owner.mob, nullptr);
  EXPECT_EQ(MobLiveCount(), 0);
  MobDestroy(car);  // twice: nothing more happens
  // The calls were last cleared before the first pass, so this count covers both destroys.
  EXPECT_EQ(std::count(gCalls.begin(), gCalls.end(), "free 0"), 1);
  gCalls.clear();
  DisplayListPass();
  EXPECT_EQ(std::count(gCalls.begin(), gCalls.end(), "show 0"), 0) << "a dead node is not drawn";
  EXPECT_EQ(DisplayListFirst(false), nullptr) << "gone after its last run saw it dead";
  (void)node;
}

TEST_F(DisplayListTest, ChildrenStartAtTheirParentAndOutliveIt) {
  MobOwner owner;
  Mob* parent = MobCreate(21, &owner, nullptr);
  // Set before the children are made, because a child takes its parent's position at creation.
  parent->position[0] = 10;
  Mob* wheel = MobCreate(1, nullptr, parent);
  Mob* other = MobCreate(2, nullptr, parent);
  ASSERT_NE(wheel, nullptr);
  EXPECT_EQ(wheel->position[0], 10.0f);
  EXPECT_EQ(wheel->owner, &owner) << "the parent's owner by default";
  EXPECT_EQ(parent->firstChild, other) << "newest child first";
  EXPECT_EQ(gCalls, (std::vector<std::string>{"load 21", "child 1 of 0", "child 2 of 0"}));
  EXPECT_EQ(owner.mob, parent) << "children do not take the owner's link";
  MobDestroy(parent);
  // Destroying the parent cuts the parent and sibling links but leaves both children alive, to be
  // destroyed on their own.
  EXPECT_EQ(wheel->parent, nullptr);
  EXPECT_EQ(other->nextSibling, nullptr);
  EXPECT_EQ(MobLiveCount(), 2);
  MobDestroy(other);
  MobDestroy(wheel);
  // The list is a ring with a head entry, so an empty one points to itself.
  Mob* list = GetMobList();
  EXPECT_EQ(list->next, list);
}

TEST_F(DisplayListTest, HiddenNodesHideTheirSlotAndSkippedFramesRunNothing) {
  Mob* mob = MobCreate(5, nullptr, nullptr);
  mob->node->flags |= kDisplayNodeHidden;
  gCalls.clear();
  DisplayListPass();
  EXPECT_EQ(gCalls[0], "hide 0");

  // A late frame while late frames are skipped: nothing runs at all.
  platform::ManualClock clock;
  // Installed before FrameTimingStart, so the schedule is counted from this clock.
  platform::ClockInstall(&clock);
  gSkipSetting = 0;
  FrameTimingStart();
  int key = 4;
  DisplayNodeCreate(&key, SetKey);
  gCalls.clear();
  // One and a half periods make the frame late, and with skip setting 0 a late frame is dropped.
  clock.Advance(FramePeriodMicros() * 3 / 2);
  EXPECT_EQ(DisplayListPass(), 0);
  // The clock is a local, so it is taken out before it goes out of scope.
  platform::ClockInstall(nullptr);
  EXPECT_TRUE(gCalls.empty());
  EXPECT_EQ(DisplayListCount(true), 1) << "the new node was not even run";
}

// Each mob also takes a display node, so creation can fail on either pool. Destroying a mob frees
// its pool entry at once and its node only after the passes, which is why the next MobCreate still
// fails.
TEST_F(DisplayListTest, PoolsRefuseWhenFullAndChangeNothing) {
  std::vector<Mob*> mobs;
  for (int i = 0; i < kMobCount; ++i) mobs.push_back(MobCreate(0, nullptr, nullptr));
  EXPECT_NE(mobs.back(), nullptr);
  EXPECT_EQ(MobCreate(0, nullptr, nullptr), nullptr);
  EXPECT_EQ(MobLiveCount(), kMobCount);
  // The node pool holds 16 more than the mobs.
  int key = 0;
  for (int i = 0; i < kDisplayNodeCount - kMobCount; ++i) EXPECT_NE(DisplayNodeCreate(&key, SetKey), nullptr);
  EXPECT_EQ(DisplayNodeCreate(&key, SetKey), nullptr);
  MobDestroy(mobs[0]);
  EXPECT_EQ(MobCreate(0, nullptr, nullptr), nullptr) << "the dead node is not free before the passes drop it";
  DisplayListPass();
  DisplayListPass();
  EXPECT_NE(MobCreate(0, nullptr, nullptr), nullptr);
}

// With no services set, a mob is still made but its slot is -1. The frame counts as run, yet
// without a render pass nothing moves the node out of the new list.
TEST_F(DisplayListTest, WithoutASceneLayerOnlyTheFrameEnds) {
  SetSceneLayerServices(SceneLayerServices{});
  Mob* mob = MobCreate(3, nullptr, nullptr);
  ASSERT_NE(mob, nullptr);
  EXPECT_EQ(mob->slot, -1);
  EXPECT_EQ(DisplayListPass(), 1);
  EXPECT_EQ(DisplayListCount(true), 1) << "no pass ran, so the new node waits";
}

}  // namespace
