// The game's display device and scene layer over the recording device
// library: the display start with its retry, the device switches, the
// texture look-up, the render passes and the fog zones.
#include "race/scene/display_device.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/device/device_api.h"
#include "engine/engine_objects.h"
#include "engine/render_state.h"
#include "engine/texture.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "kernel/display_list.h"
#include "kernel/frame_timing.h"
#include "kernel/mob.h"
#include "kernel/registry_values.h"
#include "kernel/scene_layer.h"
#include "engine/entity.h"
#include "platform/debug_output.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "race/scene/object_slots.h"
#include "tests/engine/device_fixture.h"
#include "tests/race/game_display_fixture.h"
#include "tools/image_writer.h"

namespace {

// Each test hands the recording library a line-based configuration through Open, then judges the
// display code by its globals, by the number of calls the library counted, or by the record left
// in the registry. Images are written on demand with Texture, so a look-up test decides exactly
// which names exist at each step. Bodies that open several devices in a row close the display and
// forget the device between passes. Hooks pointed at a test's own data are unhooked before it
// ends.
TEST_F(GameDisplayTest, TheDeviceKindSetsTheSwitches) {
  struct Case {
    unsigned kind;
    uint8_t voodoo, software;
    float lodScale;
  };
  // Kind 0 raises only the voodoo switch and keeps the full scale of 1.0; kind 2 raises only the
  // software switch and cuts the scale to 0.4.
  for (const Case& c : {Case{0, 1, 0, 1.0f}, Case{2, 0, 1, 0.4f}}) {
    SCOPED_TRACE(c.kind);
    ASSERT_TRUE(Open("kind " + std::to_string(c.kind) + "\npresent1 128\nvalue0 0\n"));
    EXPECT_EQ(gVoodooDevice, c.voodoo);
    EXPECT_EQ(gSoftwareDevice, c.software);
    EXPECT_EQ(gLodDistanceScale, c.lodScale);
    // 128 is 0x80, which must raise the first switch without also raising the second.
    EXPECT_EQ(gDeviceCapBlend80, 1);
    EXPECT_EQ(gDeviceCapBlendAny, 0);
    EXPECT_EQ(GetDisplayDriverKind(), static_cast<int>(c.kind));
    // The values 2 and 60 are the display settings the fixture's SetUp put into gRaceSelection.
    EXPECT_EQ(gDisplayMode.settingA, 2);
    EXPECT_EQ(gDisplayMode.settingB, 60);
    CloseDisplay();
    N3D_ForgetDevice();
  }
}

TEST_F(GameDisplayTest, AModeThatFailsIsRetriedOnceAtTheDefaultAndStored) {
  // A stored record with another mode: the retry keeps its name and GUIDs.
  N3D_DeviceInfo stored{};
  std::strcpy(stored.libraryName, "Recording.so");
  stored.width = 1024;
  stored.height = 768;
  stored.depth = 32;
  stored.guids.primary = 1;
  uint8_t bytes[kDeviceInfoBytes];
  N3D_DeviceInfoToBytes(stored, bytes);
  // The record has to be in the registry before Open, because the start takes its mode from there.
  ASSERT_TRUE(RegWriteBinary(kDeviceInfoRegistryKey, kDeviceInfoRegistryValue, bytes, sizeof bytes, 2));
  // The first Init fails and the second succeeds, so a count of exactly 2 shows one retry and no
  // more.
  ASSERT_TRUE(Open("init 0 1\n"));
  EXPECT_EQ(CountCalls("Recording.so", "Init"), 2);
  uint8_t back[kDeviceInfoBytes] = {};
  ASSERT_TRUE(RegReadBinary(kDeviceInfoRegistryKey, kDeviceInfoRegistryValue, back, sizeof back, 2));
  N3D_DeviceInfo info{};
  ASSERT_TRUE(N3D_DeviceInfoFromBytes(back, sizeof back, &info));
  // The stored 1024x768x32 must have been replaced by the default 640x480x16, while the library
  // name and the primary GUID below come through unchanged.
  EXPECT_EQ(info.width, 640u);
  EXPECT_EQ(info.height, 480u);
  EXPECT_EQ(info.depth, 16u);
  EXPECT_STREQ(info.libraryName, "Recording.so");
  EXPECT_EQ(info.guids.primary, 1);
}

TEST_F(GameDisplayTest, ADeviceThatNeverStartsEndsTheGameWithItsMessage) {
  std::string shown;
  // The lambda captures nothing, so it reaches the local string through this static pointer.
  static std::string* sink;
  sink = &shown;
  SetDisplayErrorBox([](const char* text) { *sink = text; });
  // With no second answer given, Init fails on the retry too.
  EXPECT_FALSE(Open("init 0\n"));
  EXPECT_EQ(shown, "The 3D graphics driver failed to initialise. This program will now exit.");
  // The hook writes into a string that dies with this test, so it is removed here.
  SetDisplayErrorBox(nullptr);
}

// The chosen library loads but fails a step of the start, beside another
// that works: the other starts in its place, the log says which, and it is
// the stored choice from then on.
TEST_F(GameDisplayTest, AChosenLibraryThatDoesNotStartGivesWayToAnotherListed) {
  static std::string log;
  platform::DebugOutputSetObserver([](const std::string& line) { log += line; });
  // Each pass breaks a different step of the start, and the fallback must come out the same for
  // all three.
  for (const char* failing : {"startup 0\n", "querycaps 0\n", "init 0\n"}) {
    SCOPED_TRACE(failing);
    // The log is static so that the observer can reach it without a capture; it therefore keeps
    // its text between passes and must be emptied, or an earlier pass could satisfy the searches
    // below.
    log.clear();
    AddLibrary("Other.so", "kind 2\n");
    EXPECT_TRUE(Open(failing));
    EXPECT_EQ(N3D_DeviceLibraryFileName(), "Other.so");
    EXPECT_TRUE(N3D_IsDeviceInitialised());
    EXPECT_NE(log.find("Display: the 3D device library \"Recording.so\" did not start: trying \"Other.so\""),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Display: the 3D device library \"Other.so\" started in place of \"Recording.so\""),
              std::string::npos)
        << log;
    uint8_t back[kDeviceInfoBytes] = {};
    ASSERT_TRUE(RegReadBinary(kDeviceInfoRegistryKey, kDeviceInfoRegistryValue, back, sizeof back, 2));
    N3D_DeviceInfo info{};
    ASSERT_TRUE(N3D_DeviceInfoFromBytes(back, sizeof back, &info));
    EXPECT_STREQ(info.libraryName, "Other.so");
    EXPECT_EQ(info.width, 640u);
    CloseDisplay();
    N3D_ForgetDevice();
  }
  platform::DebugOutputSetObserver(nullptr);
}

TEST_F(GameDisplayTest, TexturesAreLookedUpByBaseNameInTheirOrder) {
  ASSERT_TRUE(Open("value0 0\n"));  // no alpha textures: "_ck" first
  // The files are added from the least to the most preferred name, and older ones stay in place,
  // so each new result shows that the new name wins over those before it: .tga, then .bmp, then
  // _ck.bmp.
  Texture("Tree.tga");
  N3D_TEXTURE* t = LoadGameTexture("Tree", nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "data\\textures\\Tree.tga");
  Texture("Tree.bmp");
  t = LoadGameTexture("Tree", nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "data\\textures\\Tree.bmp");
  Texture("Tree_ck.bmp");
  t = LoadGameTexture("Tree", nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "data\\textures\\Tree_ck.bmp");
  EXPECT_TRUE(t->flags & kTextureColourKey);
  EXPECT_EQ(t->colourKey[1], 1.0f);

  Texture("L_lamp.bmp");
  Texture("TA_glass.bmp");
  EXPECT_TRUE(LoadGameTexture("L_lamp", nullptr)->flags & 0x20);
  EXPECT_TRUE(LoadModelTexture("TA_glass")->flags & 0x400);
  EXPECT_EQ(LoadGameTexture("Missing", nullptr), nullptr);

  // Tree was found just above, so a null result now can only come from the switch.
  gRaceSelection.textureSwitch = 0;
  EXPECT_EQ(LoadGameTexture("Tree", nullptr), nullptr);
  EXPECT_EQ(LoadModelTexture("Tree"), nullptr);
}

// A texture wider than the device libraries draw (they would draw it white)
// is refused with a line, and the look-up takes the next name.
TEST_F(GameDisplayTest, ATextureWiderThanTheDevicesDrawGivesWayToTheNextName) {
  ASSERT_TRUE(Open("present1 128\n"));
  // The .bmp name comes before .tga in the look-up, so without the refusal the 4096-wide image
  // would be the one returned.
  Texture("Tyre.bmp", 4096);
  Texture("Tyre.tga");
  const std::string log = root_ + "/texture.log";
  platform::DebugOutputSetFile(log);
  N3D_TEXTURE* t = LoadGameTexture("Tyre", nullptr);
  platform::DebugOutputSetFile("");
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "data\\textures\\Tyre.tga");
  std::ifstream in(log);
  const std::string told((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(told.find("Tyre.bmp\" is 4096x8: no side may pass 2048 texels"), std::string::npos) << told;
}

TEST_F(GameDisplayTest, EffectTexturesTakeTheAlphaNamesWhereOnlyAlphaBlends) {
  ASSERT_TRUE(Open("present1 128\n"));
  // Both names exist, so the result shows a preference and not a fallback for a missing file.
  Texture("Shield_alpha.bmp");
  Texture("Shield.bmp");
  N3D_TEXTURE* t = LoadEffectTexture("Shield");
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "data\\textures\\Shield_alpha.bmp");
}

TEST_F(GameDisplayTest, RenderPassesFrameTheSceneOnlyWhenPassZeroOpensIt) {
  ASSERT_TRUE(Open(""));
  ASSERT_TRUE(DisplayListStart());
  FramePacingServices pacing{};
  pacing.FrameSkipSetting = [] { return 2; };  // every frame drawn
  SetFramePacingServices(&pacing);
  FrameTimingStart();
  // Later checks compare against this count, so scenes begun before this point do not matter.
  int begins = CountCalls("Recording.so", "BeginScene");
  SetRenderPassEnabled(0, false);
  SetRenderPassEnabled(1, true);
  RenderPass(0);
  RenderPass(1);
  EndRenderFrame();
  EXPECT_EQ(gFrameOpen, 0);
  EXPECT_EQ(gSceneDrawn, 0) << "pass 1 without pass 0 draws nothing";
  EXPECT_EQ(CountCalls("Recording.so", "BeginScene"), begins);
  SetRenderPassEnabled(0, true);
  // With both passes enabled, one run of the display list must open and close a single scene, not
  // one for each pass.
  EXPECT_EQ(DisplayListPass(), 1);
  EXPECT_EQ(CountCalls("Recording.so", "BeginScene"), begins + 1);
  EXPECT_EQ(CountCalls("Recording.so", "EndScene"), 1);
  SetRenderPassEnabled(1, false);
  DisplayListFree();
  // The services were handed over by address and live on this stack, so the pointer is withdrawn
  // before they go out of scope.
  SetFramePacingServices(nullptr);
}

TEST_F(GameDisplayTest, SlotsRefuseWhenFullAndAnswerSafelyForNoSlot) {
  ASSERT_TRUE(Open(""));
  // A row without a path leaves its slot free for the next load; a shadow
  // (model 12) fills its slot.
  EXPECT_EQ(LoadSlotModel(11), 0);
  EXPECT_EQ(LoadSlotModel(11), 0);
  // Slot 0 is still free after the two loads above, so the whole table can be filled and the next
  // load is the first to be refused.
  for (int i = 0; i < kObjectSlotCount; ++i) ASSERT_GE(LoadSlotModel(12), 0);
  EXPECT_EQ(LoadSlotModel(12), -1) << "a full table refuses instead of overwriting a live model";
  EXPECT_EQ(LoadSlotModel(-1), -1);
  EXPECT_EQ(GetSlotRadius(-1), 0.0f);
  EXPECT_EQ(GetSlotEntity(-1), nullptr);
  EXPECT_EQ(SetSlotVisible(-1, 1), 0);
  EXPECT_EQ(HideGameObject(nullptr, true), 0);
  // An index too large must be refused just as a negative one is.
  EXPECT_EQ(GetObjectSlot(512), nullptr);
  ClearObjectSlots();
}

TEST_F(GameDisplayTest, TheShadowIsATranslucentQuad) {
  ASSERT_TRUE(Open(""));
  int32_t slot = LoadSlotModel(12);
  ASSERT_GE(slot, 0);
  // The slot's own node and the entity from GetSlotEntity are looked up separately, and both must
  // carry the 0x200 flag.
  N3D_ENTITY* group = GetObjectSlot(slot)->node;
  ASSERT_NE(group, nullptr);
  EXPECT_TRUE(group->flags & 0x200);
  N3D_ENTITY* quad = GetSlotEntity(slot);
  ASSERT_NE(quad, nullptr);
  EXPECT_TRUE(quad->flags & 0x200);
  ClearObjectSlots();
}

}  // namespace
