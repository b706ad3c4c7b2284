/*
 * Drives the device layer from loading a library to closing it, against fake libraries that follow
 * a short script and log each call they receive. Opening loads the library, starts it once per
 * load and queries its capabilities; starting a mode initialises it and sets the render state;
 * closing resets, terminates and unloads it. Most checks compare the call log, because the order
 * of calls matters as much as the results. The last tests need no library and work on the
 * capability record alone.
 */
#include "engine/device/device_api.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "device_fixture.h"
#include "engine/render_state.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using DeviceApiTest = DeviceTest;

TEST_F(DeviceApiTest, LibraryLackingOneOperationIsRefusedAndFreed) {
  // The missing operation is one the engine never calls.
  const std::string path = AddLibrary("Spindle Glide.so", "", /*lacksAnExport=*/true);
  N3D_DEVICECAPS caps;
  N3D_DISPLAYMODE mode = GameMode();
  EXPECT_FALSE(N3D_OpenDevice(&caps, &mode));
  EXPECT_FALSE(N3D_IsDeviceLoaded());
  // The function table is emptied on refusal, so no pointer into the unloaded library remains.
  EXPECT_EQ(gDeviceApi.Init, nullptr);
  EXPECT_FALSE(N3D_LoadDeviceLibrary(path.c_str(), true));
  // One load and unload for the open, and one more pair for the direct call, which finds the same
  // export lacking.
  EXPECT_THAT(Calls("Spindle Glide.so"), ElementsAre("load", "unload", "load", "unload"));
}

TEST_F(DeviceApiTest, OpenLoadsTheDefaultLibraryAndStartsItOncePerLoad) {
  AddLibrary("Spindle Glide.so", "present0 0x1001\nmode 640x480x16\nmode 800x600x16\n");
  N3D_DEVICECAPS first, second;
  N3D_DISPLAYMODE mode = GameMode();
  ASSERT_TRUE(N3D_OpenDevice(&first, &mode));
  // The second open finds the library loaded and started, so it only queries the capabilities
  // again.
  ASSERT_TRUE(N3D_OpenDevice(&second, &mode));
  EXPECT_EQ(N3D_GetDeviceCaps(), &first);  // the first record stays the reported one
  EXPECT_EQ(second.modeCount, 2u);         // but the second was filled as well
  EXPECT_EQ(second.present[0], 0x1001u);
  EXPECT_THAT(Calls("Spindle Glide.so"),
              ElementsAre("load", "DeviceStartup -> 1", "QueryCaps -> 1", "QueryCaps -> 1"));

  // Starting a mode after an open must not repeat DeviceStartup, which the count below confirms.
  ASSERT_TRUE(N3D_StartDeviceMode(&mode));
  EXPECT_EQ(CountCalls("Spindle Glide.so", "DeviceStartup"), 1);
  ASSERT_TRUE(N3D_CloseDevice());
  EXPECT_EQ(N3D_GetDeviceCaps(), nullptr);

  // A new load is started again.
  ASSERT_TRUE(N3D_OpenDevice(&first, &mode));
  EXPECT_EQ(CountCalls("Spindle Glide.so", "DeviceStartup"), 2);
  EXPECT_EQ(CountCalls("Spindle Glide.so", "load"), 2);
}

TEST_F(DeviceApiTest, FailedStartupFailsTheOpenAndKeepsTheLibraryLoaded) {
  AddLibrary("Spindle Glide.so", "startup 0\n");
  N3D_DEVICECAPS caps;
  N3D_DISPLAYMODE mode = GameMode();
  EXPECT_FALSE(N3D_OpenDevice(&caps, &mode));
  // Loaded and started are separate states: a failed startup leaves the first true and the second
  // false, and the capabilities are not queried.
  EXPECT_TRUE(N3D_IsDeviceLoaded());
  EXPECT_FALSE(N3D_IsDeviceStarted());
  EXPECT_EQ(N3D_GetDeviceCaps(), nullptr);
  EXPECT_EQ(CountCalls("Spindle Glide.so", "QueryCaps"), 0);
}

TEST_F(DeviceApiTest, FailedInitCanBeRetriedWithAnotherModeWithoutNewStartup) {
  // The script lists the results of successive Init calls: the first fails, the second succeeds.
  AddLibrary("Spindle Glide.so", "init 0 1\n");
  N3D_DISPLAYMODE wide = GameMode(800, 600), game = GameMode();
  // No open comes before this: starting a mode loads and starts the library itself when needed.
  EXPECT_FALSE(N3D_StartDeviceMode(&wide));
  EXPECT_FALSE(N3D_IsDeviceInitialised());
  // The mode record gets its statistics pointer only from a successful start.
  EXPECT_EQ(wide.stats, nullptr);
  ASSERT_TRUE(N3D_StartDeviceMode(&game));
  EXPECT_TRUE(N3D_IsDeviceInitialised());
  ASSERT_NE(game.stats, nullptr);
  EXPECT_EQ(game.stats->polygonsThisFrame, 0u);
  EXPECT_THAT(Calls("Spindle Glide.so"),
              ElementsAre("load", "DeviceStartup -> 1", "Init 800x600x16 options=0x6 -> 0",
                          "Init 640x480x16 options=0x6 -> 1", "SetRenderOption 0x1 1",
                          "SetRenderOption 0x2 1", "Reset"));
  // The start described the processor with the measured clock.
  EXPECT_EQ(gCpuInfo.mhz, 400);
  EXPECT_EQ(cpu_.waits, 1);
}

TEST_F(DeviceApiTest, OptionWordSwitchesItsRenderStateBits) {
  struct Case {
    uint32_t options, bits;
  } cases[] = {
      {0x6, 0x3},       {0x8 | 0x2, 0x1003}, {0x8, 0x1000},  {0x4, 0x0},    {0x10, 0x20},
      {0x20, 0x10},     {0x40, 0x4},         {0x80, 0x8},    {0x100, 0x400}, {0x200, 0x40},
      {0x400, 0x80},    {0x800, 0x200},      {0x1000, 0x800}, {0x2000, 0x2000}, {0x1, 0x0},
  };
  // Option 0x2 alone accounts for two bits, 0x3, while 0x4 and 0x1 add none. So 0x6 gives 0x3, and
  // 0x8 | 0x2 gives 0x1000 | 0x3 = 0x1003.
  for (const Case& c : cases)
    EXPECT_EQ(N3D_RenderStateBitsForOptions(c.options), c.bits) << std::hex << c.options;
}

// The start's calls into the engine, in order.
std::vector<std::string> gEngineCalls;

TEST_F(DeviceApiTest, StartResetsStateThenReplacesTheMaskAndReleasesEverything) {
  // The list is shared by the whole program, so calls left by an earlier run are dropped first.
  gEngineCalls.clear();
  N3D_DEVICEENGINEHOOKS hooks = {};
  hooks.releaseAll = [] { gEngineCalls.push_back("releaseAll"); return true; };
  hooks.resetRenderState = [] { gEngineCalls.push_back("resetRenderState"); };
  hooks.restoreRenderStateBits = [](uint32_t mask) {
    gEngineCalls.push_back("restore " + std::to_string(mask));
  };
  hooks.setRenderStateBits = [](uint32_t mask, bool on) {
    gEngineCalls.push_back("set " + std::to_string(mask) + (on ? " on" : " off"));
  };
  N3D_SetDeviceEngineHooks(&hooks);
  AddLibrary("Spindle Glide.so");
  N3D_DISPLAYMODE mode = GameMode();
  mode.options = 0x8 | 0x2;
  ASSERT_TRUE(N3D_StartDeviceMode(&mode));
  // Options 0x8 | 0x2 give 0x1003, which is 4099. The old mask is first replaced by 0, so bits
  // from an earlier mode do not survive into the new one.
  EXPECT_THAT(gEngineCalls, ElementsAre("resetRenderState", "restore 0", "set 4099 on", "releaseAll"));

  // Without hooks the render-state manager takes the mask and tells the
  // device each bit.
  N3D_CloseDevice();
  N3D_SetDeviceEngineHooks(nullptr);
  // Options 6 give mask 0x3, so the device is told of bits 0x1 and 0x2, once each.
  mode.options = 6;
  ASSERT_TRUE(N3D_StartDeviceMode(&mode));
  EXPECT_EQ(N3D_GetRenderStateBits(), 0x3u);
  EXPECT_EQ(CountCalls("Spindle Glide.so", "SetRenderOption 0x1 1"), 1);
  EXPECT_EQ(CountCalls("Spindle Glide.so", "SetRenderOption 0x2 1"), 1);
}

TEST_F(DeviceApiTest, CloseReleasesThenTermsThenUnloadsAndReturnsTerm) {
  // The script makes Term report failure.
  AddLibrary("Spindle Glide.so", "term 0\n");
  EXPECT_FALSE(N3D_CloseDevice());  // never initialised: nothing happens
  EXPECT_THAT(Calls("Spindle Glide.so"), IsEmpty());

  N3D_DEVICECAPS caps;
  N3D_DISPLAYMODE mode = GameMode();
  ASSERT_TRUE(N3D_OpenDevice(&caps, &mode));
  ASSERT_TRUE(N3D_StartDeviceMode(&mode));
  // The false result does not mean the close stopped half way: the library is unloaded and all
  // three states are cleared, as the next lines check.
  EXPECT_FALSE(N3D_CloseDevice());  // Term's result
  EXPECT_FALSE(N3D_IsDeviceLoaded());
  EXPECT_FALSE(N3D_IsDeviceStarted());
  EXPECT_FALSE(N3D_IsDeviceInitialised());
  EXPECT_EQ(gDeviceApi.Term, nullptr);
  // Of the two Reset calls the first ends the start and the second belongs to the close, which
  // releases before it calls Term.
  EXPECT_THAT(Calls("Spindle Glide.so"),
              ElementsAre("load", "DeviceStartup -> 1", "QueryCaps -> 1",
                          "Init 640x480x16 options=0x6 -> 1", "SetRenderOption 0x1 1",
                          "SetRenderOption 0x2 1", "Reset", "Reset", "Term -> 0", "unload"));
}

TEST_F(DeviceApiTest, WindowEventsReachOnlyAnInitialisedDevice) {
  AddLibrary("Spindle Glide.so", "recommend 7\n");
  EXPECT_EQ(N3D_RecommendTextureType(5), 5u);  // nothing loaded
  N3D_DEVICECAPS caps;
  N3D_DISPLAYMODE mode = GameMode();
  ASSERT_TRUE(N3D_OpenDevice(&caps, &mode));
  // The library is loaded and started but has no mode yet, so the events are not passed on.
  EXPECT_FALSE(N3D_DeviceOnSize());
  EXPECT_FALSE(N3D_DeviceOnActivate(true));
  EXPECT_EQ(CountCalls("Spindle Glide.so", "On"), 0);
  ASSERT_TRUE(N3D_StartDeviceMode(&mode));
  // These return false even when the event is delivered, so only the call log shows that it
  // arrived.
  EXPECT_FALSE(N3D_DeviceOnSize());
  EXPECT_FALSE(N3D_DeviceOnActivate(false));
  EXPECT_FALSE(N3D_DeviceOnActivate(true));
  EXPECT_EQ(N3D_RecommendTextureType(5), 7u);
  std::vector<std::string> calls = Calls("Spindle Glide.so");
  // Only the last four calls are compared; those before them come from the open and the start.
  EXPECT_THAT(std::vector<std::string>(calls.end() - 4, calls.end()),
              ElementsAre("OnSize", "OnActivate 0", "OnActivate 1", "RecommendTextureType 5"));
}

TEST_F(DeviceApiTest, RecommendTextureTypeKeepsTheKindWhenTheLibraryWritesNothing) {
  AddLibrary("Spindle Glide.so");
  N3D_DEVICECAPS caps;
  N3D_DISPLAYMODE mode = GameMode();
  ASSERT_TRUE(N3D_OpenDevice(&caps, &mode));
  // The fake library has no recommendation in its script and leaves the value alone, so the kind
  // passed in comes back.
  EXPECT_EQ(N3D_RecommendTextureType(9), 9u);
}

TEST_F(DeviceApiTest, LibraryNameMustBeAPlainFileName) {
  AddLibrary("Spindle Glide.so");
  AddLibrary("Spindle Software.so");
  // 260 characters is over the accepted length. The other names cover parent folders, both kinds
  // of separator, an absolute path, the empty name and a control character.
  const std::string tooLong(260, 'a');
  for (const char* name : {"../Spindle Glide", "..", "sub/Spindle Glide", "sub\\Spindle Glide",
                           "/tmp/evil", "", "bad\nname", tooLong.c_str()}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(N3D_SetDeviceLibraryName(name));
    N3D_DEVICECAPS caps;
    N3D_DISPLAYMODE mode = GameMode();
    // Refused means no library at all, not the default one.
    EXPECT_FALSE(N3D_OpenDevice(&caps, &mode));
  }
  EXPECT_THAT(Calls("Spindle Glide.so"), IsEmpty());

  // A plain name without extension gets the system's; one with is used as given.
  for (const char* name : {"Spindle Software", "Spindle Software.so"}) {
    ASSERT_TRUE(N3D_SetDeviceLibraryName(name));
    N3D_DEVICECAPS caps;
    N3D_DISPLAYMODE mode = GameMode();
    ASSERT_TRUE(N3D_OpenDevice(&caps, &mode)) << name;
    ASSERT_TRUE(N3D_StartDeviceMode(&mode));
    // Closing unloads the library, so the next name has to load it again: two loads in all, and
    // none of the default library.
    ASSERT_TRUE(N3D_CloseDevice());
  }
  EXPECT_EQ(CountCalls("Spindle Software.so", "load"), 2);
  EXPECT_THAT(Calls("Spindle Glide.so"), IsEmpty());
}

TEST_F(DeviceApiTest, LoadForEnumerationRefusesWhileLoadedAndValidatesOnly) {
  const std::string glide = AddLibrary("Spindle Glide.so");
  const std::string soft = AddLibrary("Spindle Software.so");
  // With true the library is loaded, checked and unloaded at once, leaving the device layer
  // without one; false keeps it loaded.
  EXPECT_TRUE(N3D_LoadDeviceLibrary(soft.c_str(), true));
  EXPECT_FALSE(N3D_IsDeviceLoaded());
  EXPECT_THAT(Calls("Spindle Software.so"), ElementsAre("load", "unload"));

  ASSERT_TRUE(N3D_LoadDeviceLibrary(glide.c_str(), false));
  EXPECT_TRUE(N3D_IsDeviceLoaded());
  // A loaded library is not replaced: it must be unloaded first.
  EXPECT_FALSE(N3D_LoadDeviceLibrary(soft.c_str(), false));
  N3D_UnloadDeviceLibrary();
  EXPECT_FALSE(N3D_IsDeviceLoaded());
  // Unloading directly calls nothing in the library, unlike a close of an initialised device,
  // which runs Reset and Term first.
  EXPECT_THAT(Calls("Spindle Glide.so"), ElementsAre("load", "unload"));
}

TEST(DeviceCaps, HasAndDisable) {
  // Without the usable flag only the present mask counts. With it a capability must be present or
  // added, and not disabled: 0x800 is present but disabled, so it fails, while 0x400 is merely
  // added and passes.
  N3D_DEVICECAPS caps;
  caps.present[1] = 0x800 | 0x80;
  caps.disabled[1] = 0x800;
  caps.added[1] = 0x400;
  struct Case {
    int group;
    uint32_t mask;
    bool usable, expected;
  } cases[] = {
      {1, 0x800, false, true},  // present
      {1, 0x800, true, false},  // present but disabled
      {1, 0x400, false, false}, // only added
      {1, 0x400, true, true},
      {1, 0x80, true, true},
      {1, 0x100, true, false},
      {3, 0x800, false, false}, // no such group
      {-1, 0x800, true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(caps.Has(c.group, c.mask, c.usable), c.expected)
        << c.group << " " << std::hex << c.mask << " " << c.usable;

  // Disabling also removes the added bit, so 0x400 is lost, but the present mask keeps what the
  // library reported.
  caps.Disable(1, 0x400 | 0x80);
  EXPECT_FALSE(caps.Has(1, 0x400, true));
  EXPECT_FALSE(caps.Has(1, 0x80, true));
  EXPECT_TRUE(caps.Has(1, 0x80, false));
  EXPECT_EQ(caps.added[1], 0u);
  caps.Disable(5, 0xFFFF);  // ignored
  // The masks can be read as one array, the present ones of the three groups first, so the
  // disabled mask of group 1 is at 3 + 1 = 4.
  EXPECT_EQ(caps.GetCapMasks()[4], 0x800u | 0x400u | 0x80u);  // disabled mask of group 1
}

TEST(DeviceCaps, ModesAreReadOnlyUpToTheTable) {
  N3D_DEVICECAPS caps;
  caps.modeCount = 60;  // a library may claim more than the table holds
  // Index 49 is the last entry of the table, so reads must stop at 50 although 60 modes are
  // claimed.
  caps.modes[49] = N3D_MODETRIPLE{800, 600, 16};
  EXPECT_NE(caps.GetMode(49), nullptr);
  EXPECT_EQ(caps.GetMode(50), nullptr);
  EXPECT_EQ(caps.GetMode(-1), nullptr);
  EXPECT_EQ(caps.FindMode(800, 600, 16), 49);
  EXPECT_EQ(caps.FindMode(800, 600, 32), -1);
  int visited = 0;
  caps.ForEachMode([](const N3D_MODETRIPLE* mode, void* count) {
    ++*static_cast<int*>(count);
    // Returning true continues the walk. The 49 empty entries have width 0, and the fiftieth ends
    // it.
    return mode->width == 0;  // stops at the first real mode
  }, &visited);
  EXPECT_EQ(visited, 50);
  caps.Clear();
  EXPECT_EQ(caps.modeCount, 0u);
  // Clearing resets the count but leaves the old entries in place, so the table means nothing
  // without modeCount.
  EXPECT_EQ(caps.modes[49].width, 800u);
}

}  // namespace
