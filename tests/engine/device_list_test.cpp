/*
 * Tests how device libraries in the game folder become a choice the engine can open. Each fixture
 * test writes library copies whose configuration sets what they answer, then scans, directly or
 * through the selection call, and checks the listed names against what the copies logged. Later
 * steps build on that list: DirectDraw devices are added to it, the dialog content is read from
 * it, and the selection turns one entry into a device record and the name opened next. The list is
 * one global object that the fixture resets around each test, but settings such as the DirectDraw
 * enumerator are put back by the tests themselves. The last test needs no library and checks the
 * record's stored byte form.
 */
#include "engine/device/device_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "device_fixture.h"
#include "engine/device/device_dialog.h"
#include "engine/device/device_info.h"
#include "platform/dialog.h"

using ::testing::ElementsAre;

namespace {

using DeviceListTest = DeviceTest;

// Copies the names out in list order, so a test can check content and order with one matcher.
std::vector<std::string> ListedNames() {
  std::vector<std::string> names;
  for (int i = 0; i < gDeviceList.GetCount(); ++i)
    names.push_back(gDeviceList.GetLibrary(i)->fileName);
  return names;
}

TEST_F(DeviceListTest, ScanListsLibrariesByKindAndUnloadsEachOne) {
  // Kind 0 is Voodoo, 1 Direct3D and 2 software. A Voodoo library needs bit 0x1000 in present0:
  // 0x1000 has it, while 0x0fff sets only the twelve bits below and is refused. A failed
  // capability query rules out a software library as well as a Voodoo one, so only a_voodoo.so and
  // d_software.so remain.
  struct Case {
    const char* name;
    const char* config;
    bool lacksAnExport;
  } cases[] = {
      {"a_voodoo.so", "kind 0\npresent0 0x1000\n", false},
      {"b_voodoo_without_bit.so", "kind 0\npresent0 0x0fff\n", false},
      {"c_voodoo_caps_fail.so", "kind 0\npresent0 0x1000\nquerycaps 0\n", false},
      {"d_software.so", "kind 2\n", false},
      {"e_software_caps_fail.so", "kind 2\nquerycaps 0\n", false},
      {"f_direct3d.so", "kind 1\n", false},  // no DirectDraw here
      {"g_unknown_kind.so", "kind 7\n", false},
      {"h_no_version.so", "kind 2\nversioninfo 0\n", false},
      {"i_lacks_export.so", "kind 2\n", true},
  };
  for (const Case& c : cases) AddLibrary(c.name, c.config, c.lacksAnExport);
  // A file that is no library lies among the copies; the exact match on the listed names below
  // shows that it is passed over.
  std::FILE* notALibrary = std::fopen((libraries_ + "/readme.txt").c_str(), "w");
  std::fclose(notALibrary);

  gDeviceList.Scan();
  EXPECT_TRUE(gDeviceList.scanned);
  EXPECT_THAT(ListedNames(), ElementsAre("a_voodoo.so", "d_software.so"));
  // With two entries the valid indexes are 0 and 1, so 2 is the first past the end. Both
  // out-of-range sides give null rather than an entry.
  EXPECT_EQ(gDeviceList.GetLibrary(2), nullptr);
  EXPECT_EQ(gDeviceList.GetLibrary(-1), nullptr);
  EXPECT_FALSE(N3D_IsDeviceLoaded());
  // Refused copies must be let go just like listed ones: whatever the reason, the log begins with
  // the load and ends with the unload. A scan only asks questions, so DeviceStartup must not
  // appear in any log.
  for (const Case& c : cases) {
    std::vector<std::string> calls = Calls(c.name);
    ASSERT_FALSE(calls.empty()) << c.name;
    EXPECT_EQ(calls.front(), "load") << c.name;
    EXPECT_EQ(calls.back(), "unload") << c.name;
    EXPECT_EQ(CountCalls(c.name, "DeviceStartup"), 0) << c.name;
  }
}

TEST_F(DeviceListTest, TwentyLibrariesAtMostAreListed) {
  for (int i = 0; i < 21; ++i) {
    char name[32];
    // Two digits with a leading zero make name order equal number order, so index 19 must hold
    // soft19.so and soft20.so is the one left over.
    std::snprintf(name, sizeof name, "soft%02d.so", i);
    AddLibrary(name, "kind 2\n");
  }
  gDeviceList.Scan();
  EXPECT_EQ(gDeviceList.GetCount(), kMaxDeviceLibraries);
  EXPECT_STREQ(gDeviceList.GetLibrary(19)->fileName, "soft19.so");
  // The 21st was asked for its version, found no room and was unloaded.
  EXPECT_THAT(Calls("soft20.so"), ElementsAre("load", "GetVersionInfo -> 1", "unload"));
}

// A driver set for the DirectDraw rules: the primary driver's hardware
// device, its software rasteriser, and a second driver whose device list is
// cut short by an incomplete device.
std::vector<N3D_DDRAWENUMDRIVER> FakeDirectDraw() {
  N3D_DDRAWENUMDRIVER primary;
  primary.description = "Primary Display";
  N3D_DDRAWENUMDEVICE hal;
  hal.guid[0] = 1;
  hal.isHardwareDevice = true;
  hal.name = "HAL";
  // Three of these six entries survive the mode rules: 1280x1024 is 5:4, 800x600x8 is not above 8
  // bits, and the second 640x480x16 is a duplicate.
  hal.modes = {{640, 480, 16}, {1280, 1024, 16}, {800, 600, 8}, {800, 600, 16},
               {640, 480, 16}, {1024, 768, 32}};
  N3D_DDRAWENUMDEVICE rgb;
  rgb.guid[0] = 2;
  // Without hardware flags this device counts as software, so it is offered only when the command
  // line holds /soft.
  rgb.hasHardwareFlags = false;
  rgb.name = "RGB Emulation";
  rgb.modes = {{640, 480, 16}};
  primary.devices = {hal, rgb};

  N3D_DDRAWENUMDRIVER second;
  second.hasGuid = true;
  second.guid[0] = 9;
  second.description = "Second Card";
  N3D_DDRAWENUMDEVICE broken;
  broken.complete = false;
  N3D_DDRAWENUMDEVICE after = hal;
  // The device after the incomplete one is a full copy of the good hardware device. Were the
  // incomplete one merely skipped, this copy would be listed and the count of 1 in the test below
  // would become 2.
  second.devices = {broken, after};

  // Has a GUID of its own, so it can't be taken for the second driver, and is marked as not
  // opened; it must add nothing to the list.
  N3D_DDRAWENUMDRIVER unopened = second;
  unopened.opened = false;
  unopened.guid[0] = 10;
  return {primary, second, unopened};
}

std::vector<std::string> OfferedModes(int device) {
  std::vector<std::string> modes;
  for (const N3D_MODETRIPLE& m : gDeviceList.directDraw[device].modes)
    modes.push_back(std::to_string(m.width) + "x" + std::to_string(m.height) + "x" +
                    std::to_string(m.depth));
  return modes;
}

TEST_F(DeviceListTest, DirectDrawOffersOnly4To3ModesAbove8BitsAndSoftwareOnlyOnRequest) {
  AddLibrary("d3d.so", "kind 1\n");
  // The enumerator has to be in place before the scan, which is what calls it.
  N3D_SetDirectDrawEnumerator(FakeDirectDraw);
  N3D_SetDeviceCommandLine("tyrovast");
  gDeviceList.Scan();
  ASSERT_THAT(ListedNames(), ElementsAre("d3d.so"));
  ASSERT_EQ(gDeviceList.directDrawCount, 1);
  EXPECT_STREQ(gDeviceList.directDraw[0].name, "Primary Display");
  EXPECT_EQ(gDeviceList.directDraw[0].primary, 1);
  EXPECT_THAT(OfferedModes(0), ElementsAre("640x480x16", "800x600x16", "1024x768x32"));

  // The enumeration runs once per run: only a fresh list sees the new line.
  gDeviceList.Reset();
  N3D_SetDeviceCommandLine("tyrovast /soft");
  gDeviceList.Scan();
  ASSERT_EQ(gDeviceList.directDrawCount, 2);
  // A hardware device goes by its driver's description alone; the software one has its own name
  // appended, which tells the two entries of the same driver apart.
  EXPECT_STREQ(gDeviceList.directDraw[1].name, "Primary Display - RGB Emulation");

  // The record of a Direct3D choice carries the device's GUIDs.
  N3D_DeviceInfo record = {};
  // GUID 2 belongs to the RGB device, the second entry, so the match must come from the GUID and
  // not from taking the first device.
  record.guids.deviceGuid[0] = 2;
  record.width = 640, record.height = 480, record.depth = 16;
  N3D_DeviceInfo out;
  ASSERT_TRUE(N3D_SelectDeviceDialog(&out, &record, nullptr));
  EXPECT_EQ(out.guids.usesDirectDraw, 1);
  EXPECT_EQ(out.guids.primary, 1);
  EXPECT_EQ(out.guids.deviceGuid[0], 2);

  // The fixture's TearDown sets neither the enumerator nor the command line, so both are put back
  // here for the tests that follow.
  N3D_SetDirectDrawEnumerator(nullptr);
  N3D_SetDeviceCommandLine(nullptr);
}

TEST_F(DeviceListTest, AddDirectDrawModeListsEachModeOnceAndStopsAt32Devices) {
  uint8_t driver[16] = {}, device[16] = {};
  // Longer than a name field, so the stored name must be cut to kDirectDrawNameSize - 1 characters
  // plus the terminator.
  const std::string longName(200, 'n');
  for (int i = 0; i < kMaxDirectDrawDevices; ++i) {
    device[0] = uint8_t(i);
    ASSERT_TRUE(gDeviceList.AddDirectDrawMode(driver, device, longName.c_str(), 640, 480, 16, true));
    // The same mode again succeeds but adds nothing, which is why device 5 ends with one mode and
    // not two.
    ASSERT_TRUE(gDeviceList.AddDirectDrawMode(driver, device, longName.c_str(), 640, 480, 16, true));
  }
  // The loop used first bytes 0 to 31, so 200 is a new device and would need a 33rd entry. Adding
  // a mode to a known device would not test the limit.
  device[0] = 200;
  EXPECT_FALSE(gDeviceList.AddDirectDrawMode(driver, device, "extra", 640, 480, 16, false));
  EXPECT_EQ(gDeviceList.directDrawCount, kMaxDirectDrawDevices);
  EXPECT_EQ(gDeviceList.directDraw[5].modes.size(), 1u);
  EXPECT_EQ(std::strlen(gDeviceList.directDraw[5].name), kDirectDrawNameSize - 1);
  // First byte and index were equal when the devices were added, so the search must return 5.
  device[0] = 5;
  EXPECT_EQ(gDeviceList.FindDirectDrawDevice(driver, device), 5);
}

TEST_F(DeviceListTest, PreselectionPicksTheNamedLibraryElseTheLastVoodoo) {
  AddLibrary("glide_a.so", "kind 0\npresent0 0x1000\nversion Glide A\n");
  AddLibrary("glide_b.so", "kind 0\npresent0 0x1000\nversion Glide B\n");
  AddLibrary("soft.so", "kind 2\nmode 640x480x16\nmode 800x600x16\nversion Soft 2\n");
  struct Case {
    const char* name;
    uint32_t width, height;
    const char* chosen;
    uint32_t chosenWidth;
  } cases[] = {
      {"", 0, 0, "glide_b.so", 640},           // no name: the later Voodoo
      {"soft.so", 800, 600, "soft.so", 800},   // named, with its mode
      {"soft.so", 1024, 768, "soft.so", 640},  // mode not offered: the first
      {"SOFT.so", 800, 600, "glide_b.so", 640}, // case matters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    N3D_DeviceInfo record = {};
    std::snprintf(record.libraryName, sizeof record.libraryName, "%s", c.name);
    record.width = c.width, record.height = c.height, record.depth = 16;
    N3D_DeviceInfo out;
    // Filled with a non-zero pattern so that the zero check on the GUIDs proves the selection
    // wrote them; a library that is not Direct3D must leave no GUID bytes behind.
    std::memset(&out, 0xAB, sizeof out);
    ASSERT_TRUE(N3D_SelectDeviceDialog(&out, &record, nullptr));
    EXPECT_STREQ(out.libraryName, c.chosen);
    EXPECT_EQ(out.width, c.chosenWidth);
    EXPECT_EQ(out.depth, 16u);
    const N3D_DEVICEGUIDS zero = {};
    EXPECT_EQ(std::memcmp(&out.guids, &zero, sizeof zero), 0);
    EXPECT_FALSE(gDeviceList.scanned);  // the next selection scans again
  }
  // A null record keeps the remembered one (the last case's).
  N3D_DeviceInfo out;
  ASSERT_TRUE(N3D_SelectDeviceDialog(&out, nullptr, nullptr));
  EXPECT_STREQ(out.libraryName, "glide_b.so");

  // The choice is the library the device opens next.
  N3D_DEVICECAPS caps;
  // No library name is set here: opening relies on the selection having stored glide_b.so as the
  // chosen one, and its log must show exactly one startup.
  N3D_DISPLAYMODE mode = GameMode();
  ASSERT_TRUE(N3D_OpenDevice(&caps, &mode));
  EXPECT_EQ(CountCalls("glide_b.so", "DeviceStartup"), 1);
}

TEST_F(DeviceListTest, DialogShowsKindNamesResolutionsAndVersion) {
  AddLibrary("glide.so", "kind 0\npresent0 0x1000\nversion Glide 3\n");
  AddLibrary("soft.so", "kind 2\nmode 640x480x16\nmode 800x600x16\nversion Soft 2\n");
  // The null texts leave the Voodoo entry with its own wording, as the driver list below shows,
  // while the software entry takes the text given.
  N3D_SetDeviceDialogTexts("Choose", nullptr, nullptr, "Software renderer", "ok", "cancel",
                           "Graphics Driver:", "Resolution:");
  gDeviceList.Scan();
  // Index 1 is soft.so and its mode 1 is 800x600x16. The content is filled from these two fields,
  // so the selected rows and the version text must follow them.
  gDeviceList.currentLibrary = 1;
  gDeviceList.currentMode = 1;
  N3D_DEVICEDIALOGCONTENT content = N3D_FillDeviceDialog();
  EXPECT_EQ(content.title, "Choose");
  EXPECT_THAT(content.drivers, ElementsAre("3Dfx Voodoo", "Software renderer"));
  EXPECT_EQ(content.driverSelected, 1);
  EXPECT_FALSE(content.showDirect3DDevices);
  EXPECT_THAT(content.resolutions, ElementsAre("640 x 480 x 16", "800 x 600 x 16"));
  EXPECT_EQ(content.resolutionSelected, 1);
  EXPECT_EQ(content.versionText, "Soft 2");
  EXPECT_TRUE(content.okEnabled);
  // TearDown does not set the dialog texts, so the test replaces its own wording before it ends.
  N3D_SetDeviceDialogTexts("Select 3D Graphics Driver", nullptr, nullptr, "Software", "OK",
                           "Cancel", "Graphics Driver", "Resolution");
}

// A library cut short (a copy or an update that stopped half way) is left
// out with a line naming it, wherever the cut falls, and the whole library
// beside it is listed: the loader never sees the cut file, so the game
// neither crashes inside it nor loses the other library. The chosen name's
// check refuses it the same way.
TEST_F(DeviceListTest, ALibraryCutShortIsLeftOutWithALineNamingIt) {
  const std::string whole = AddLibrary("a_whole.so", "kind 2\n");
  const auto size = std::filesystem::file_size(whole);
  struct Cut {
    const char* name;
    uintmax_t keep;  // bytes kept of the library
  } cuts[] = {
      {"b_in_header.so", 40},
      {"c_in_program_headers.so", 300},
      {"d_in_first_segment.so", 0x3000},
      {"e_in_code.so", 0x8000},
      {"f_half.so", size / 2},
      {"g_last_byte.so", size - 1},
      {"h_empty.so", 0},
  };
  // The configuration is a valid software one, so only the cut can keep a copy off the list.
  // resize_file would lengthen a file shorter than the given size, so the fixed sizes count as
  // cuts only while the built library is larger than 0x8000 bytes.
  for (const Cut& cut : cuts) std::filesystem::resize_file(AddLibrary(cut.name, "kind 2\n"), cut.keep);
  // Kept beside the library folder, not in it, so the scan doesn't meet the log; TearDown removes
  // it with the rest of the game folder.
  const std::string log = root_ + "/log.txt";
  ASSERT_TRUE(platform::DebugOutputSetFile(log));
  gDeviceList.Scan();
  for (const Cut& cut : cuts) {
    ASSERT_TRUE(N3D_SetDeviceLibraryName(cut.name));
    EXPECT_FALSE(N3D_ChosenDeviceLibraryLoads()) << cut.name;
  }
  ASSERT_TRUE(N3D_SetDeviceLibraryName("a_whole.so"));
  EXPECT_TRUE(N3D_ChosenDeviceLibraryLoads());
  EXPECT_FALSE(N3D_IsDeviceLoaded());
  platform::DebugOutputSetFile("");
  EXPECT_THAT(ListedNames(), ElementsAre("a_whole.so"));
  std::ifstream in(log);
  const std::string lines((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const Cut& cut : cuts) {
    // A copy logs "load" as soon as it is loaded, so an empty log means none of its code ran.
    EXPECT_TRUE(Calls(cut.name).empty()) << cut.name << " ran";
    EXPECT_NE(lines.find("Cannot load library " + libraries_ + "/" + cut.name + ": "), std::string::npos)
        << cut.name << "\n" << lines;
  }
}

// File names the folder may hold: the scan lists a library only under a
// name the choice can be stored and loaded by, so that every library it
// lists can start; the others are named in the log, each on a line of its
// own whatever it holds.
TEST_F(DeviceListTest, TheScanListsExactlyTheNamesTheChoiceAccepts) {
  // Dots and spaces inside a name are accepted, even two dots in a row; control characters and a
  // backslash are not.
  struct Case {
    std::string name;
    bool listed;
  } cases[] = {
      {"a..so", true},
      {"b..c.so", true},
      {"c d.so", true},
      {"e\nCredit: forged\n.so", false},
      {"f\x1b[2J.so", false},
      {"g\\h.so", false},
  };
  for (const Case& c : cases) AddLibrary(c.name, "kind 2\n");
  const std::string log = root_ + "/log.txt";
  ASSERT_TRUE(platform::DebugOutputSetFile(log));
  gDeviceList.Scan();
  platform::DebugOutputSetFile("");
  std::vector<std::string> listed;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(N3D_IsDeviceLibraryFileName(c.name.c_str()), c.listed);
    if (c.listed) listed.push_back(c.name);
  }
  // The cases stand in name order, so the expected names can be compared with the scan's order
  // directly.
  EXPECT_EQ(ListedNames(), listed);
  for (const std::string& name : listed) {
    ASSERT_TRUE(N3D_SetDeviceLibraryName(name.c_str())) << name;
    EXPECT_TRUE(N3D_ChosenDeviceLibraryLoads()) << name;
  }
  std::ifstream in(log);
  const std::string lines((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The line break in the name must appear as the four characters \x0a, which keeps the whole
  // message on one line.
  EXPECT_NE(lines.find("The device library \"e\\x0aCredit: forged\\x0a.so\" is not listed"), std::string::npos)
      << lines;
  // A raw line break would let the file name start a log line of its own, beginning with
  // "Credit:".
  EXPECT_EQ(lines.find("\nCredit:"), std::string::npos) << lines;
  EXPECT_NE(lines.find("The device library \"f\\x1b[2J.so\" is not listed"), std::string::npos) << lines;
}

// The handler below is a lambda without captures, so it passes the error number out through this
// variable.
int gNoDeviceError = 0;

TEST_F(DeviceListTest, NoListedLibraryCallsTheHandlerAndFails) {
  // Without a present0 line the Voodoo bit is not reported, so the folder holds a library but the
  // list stays empty.
  AddLibrary("voodoo_without_bit.so", "kind 0\n");
  gNoDeviceError = 0;
  N3D_SetNoDeviceHandler([](int error) { gNoDeviceError = error; });
  N3D_DeviceInfo out = {};
  EXPECT_FALSE(N3D_SelectDeviceDialog(&out, nullptr, nullptr));
  EXPECT_EQ(gNoDeviceError, 2);
  N3D_SetNoDeviceHandler(nullptr);
  // Makes the second selection scan again instead of relying on the first result.
  gDeviceList.MarkUnscanned();
  // Clears earlier boxes so that the count of 1 can only come from the next call.
  platform::DialogClearShown();
  EXPECT_FALSE(N3D_SelectDeviceDialog(&out, nullptr, nullptr));  // a message box instead
  EXPECT_EQ(platform::DialogShownCount(), 1);
  EXPECT_EQ(platform::DialogLastShown().title, "Spindle Message");
  EXPECT_EQ(platform::DialogLastShown().text, "Error #2");
  EXPECT_EQ(out.libraryName[0], '\0');
}

TEST_F(DeviceListTest, LibraryWithoutModesGivesNoChoice) {
  // The library passes the scan's kind rules, but with no mode there is no resolution to choose,
  // so both the selection and the direct query must fail.
  AddLibrary("soft.so", "kind 2\nmodecount 0\n");
  N3D_DeviceInfo out = {};
  EXPECT_FALSE(N3D_SelectDeviceDialog(&out, nullptr, nullptr));
  EXPECT_FALSE(gDeviceList.GetDeviceInfo(&out));
}

// The name fills bytes 0 to 259, width, height and depth follow at 260, 264 and 268, the two flags
// at 272 and 273, and the GUIDs at 276 and 292, each 16 bytes, ending at 308.
TEST(DeviceInfo, StoredFieldByFieldLittleEndianIn308Bytes) {
  N3D_DeviceInfo info = {};
  std::snprintf(info.libraryName, sizeof info.libraryName, "Spindle Glide.so");
  info.width = 640;
  info.height = 480;
  // Four different bytes, so a wrong byte order would show: stored they read 10 03 02 01. The
  // width 640 is 0x0280 and is stored as 80 02 00 00.
  info.depth = 0x01020310;
  info.guids.usesDirectDraw = 1;
  info.guids.primary = 1;
  info.guids.driverGuid[0] = 0xAA;
  info.guids.deviceGuid[15] = 0xBB;
  uint8_t bytes[kDeviceInfoBytes];
  N3D_DeviceInfoToBytes(info, bytes);
  EXPECT_EQ(std::memcmp(bytes, "Spindle Glide.so\0", 17), 0);
  EXPECT_EQ(bytes[259], 0);
  const uint8_t width[4] = {0x80, 0x02, 0, 0}, depth[4] = {0x10, 0x03, 0x02, 0x01};
  EXPECT_EQ(std::memcmp(bytes + 260, width, 4), 0);
  EXPECT_EQ(std::memcmp(bytes + 268, depth, 4), 0);
  EXPECT_EQ(bytes[272], 1);
  EXPECT_EQ(bytes[273], 1);
  EXPECT_EQ(bytes[276], 0xAA);
  EXPECT_EQ(bytes[307], 0xBB);

  N3D_DeviceInfo back;
  ASSERT_TRUE(N3D_DeviceInfoFromBytes(bytes, sizeof bytes, &back));
  EXPECT_STREQ(back.libraryName, "Spindle Glide.so");
  EXPECT_EQ(back.height, 480u);
  EXPECT_EQ(back.depth, 0x01020310u);
  EXPECT_EQ(back.guids.deviceGuid[15], 0xBB);

  // This test doesn't use the fixture, so it silences the debug output itself around the reads
  // that must fail.
  platform::DebugOutputSetQuiet(true);
  // The size must match exactly: one byte fewer and one byte more are both refused, as is a null
  // source.
  EXPECT_FALSE(N3D_DeviceInfoFromBytes(bytes, 307, &back));
  EXPECT_FALSE(N3D_DeviceInfoFromBytes(bytes, 309, &back));
  EXPECT_FALSE(N3D_DeviceInfoFromBytes(nullptr, 308, &back));
  // Fills all 260 name bytes, leaving no room for a terminator; the read must refuse this, and the
  // result must hold an empty name rather than the unterminated text.
  std::memset(bytes, 'x', kDeviceInfoNameSize);  // name without its terminator
  EXPECT_FALSE(N3D_DeviceInfoFromBytes(bytes, sizeof bytes, &back));
  EXPECT_EQ(back.libraryName[0], '\0');
  platform::DebugOutputSetQuiet(false);
}

}  // namespace
