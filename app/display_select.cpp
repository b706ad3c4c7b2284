#include "app/display_select.h"

#include <cstring>

#include "app/main_window.h"
#include "app/message_boxes.h"
#include "engine/device/device_api.h"
#include "engine/device/device_dialog.h"
#include "frontend/attract/about_page.h"
#include "gamedata/gamedb.h"
#include "kernel/registry_values.h"
#include "kernel/texts.h"
#include "platform/debug_output.h"


namespace {

constexpr int kRootLocalMachine = 2;
constexpr uint32_t kScreenWidth = 640;
constexpr uint32_t kScreenHeight = 480;
constexpr uint32_t kScreenDepth = 16;

void SetScreenMode(N3D_DeviceInfo* info) {
  info->width = kScreenWidth;
  info->height = kScreenHeight;
  info->depth = kScreenDepth;
}

// The game always runs at 640x480x16: the database's screen mode says so,
// and the record takes its mode from there.
void SetScreenModeFromDatabase(N3D_DeviceInfo* info) {
  gGameDb.SetScreenMode(kScreenWidth, kScreenHeight, kScreenDepth);
  gGameDb.GetScreenMode(&info->width, &info->height, &info->depth);
}

void NoDeviceHandler(int error) { EngineErrorBox(error); }

// The stored record, when there is one the device layer accepts.
bool ReadStoredDevice(N3D_DeviceInfo* info) {
  uint8_t bytes[kDeviceInfoBytes] = {};
  size_t length = 0;
  if (!RegReadBinary(kDeviceInfoRegistryKey, kDeviceInfoRegistryValue, bytes, sizeof bytes,
                     kRootLocalMachine, &length))
    return false;
  // A shorter record is refused whole, never padded out.
  if (!N3D_DeviceInfoFromBytes(bytes, length, info) || !info->libraryName[0]) {
    platform::DebugOutput("The stored 3D device record cannot be used: choosing again\n");
    return false;
  }
  return true;
}

}  // namespace

bool SelectDisplayDevice() {
  N3D_SetDeviceDialogTexts(GetText(521), nullptr, nullptr, GetText(173), GetText(3), GetText(4),
                           GetText(522), GetText(184));
  N3D_SetNoDeviceHandler(NoDeviceHandler);

  N3D_DeviceInfo info{};
  if (ReadStoredDevice(&info)) {
    SetScreenModeFromDatabase(&info);
    if (!N3D_SetDeviceLibraryName(info.libraryName)) {
      platform::DebugOutput("The stored 3D device library name is refused: choosing again\n");
    } else if (N3D_ChosenDeviceLibraryLoads()) {
      gDeviceInfo = info;
      return true;
    } else {
      // Gone, cut short or broken since it was chosen: a library that is
      // there is chosen in its place, instead of the game failing at every
      // start.
      platform::DebugPrintf(
          "The stored 3D device library \"%s\" cannot be loaded from \"%s\": choosing again from the "
          "libraries there\n",
          info.libraryName, kDeviceLibraryFolderName);
    }
  }

  // First start: the selection dialog, preselecting the game's screen mode.
  N3D_DeviceInfo preselect{};
  SetScreenMode(&preselect);
  info = N3D_DeviceInfo{};
  if (!N3D_SelectDeviceDialog(&info, &preselect, gMainWindow)) {
    ErrorBox("No 3D graphics driver was chosen: the game cannot start.");
    return false;
  }
  uint8_t bytes[kDeviceInfoBytes];
  N3D_DeviceInfoToBytes(info, bytes);
  if (!RegWriteBinary(kDeviceInfoRegistryKey, kDeviceInfoRegistryValue, bytes, sizeof bytes,
                      kRootLocalMachine)) {
    ErrorBox("The 3D graphics driver choice could not be stored: the game cannot start.");
    return false;
  }
  SetScreenMode(&info);
  gDeviceInfo = info;
  // The machine's class sets the detail level the first start begins with.
  gGameDb.SetDetailLevel(static_cast<uint32_t>(GetPerformanceClass(info.libraryName)));
  gGameDb.SetScreenMode(kScreenWidth, kScreenHeight, kScreenDepth);
  if (!CloseGameDb()) platform::DebugOutput("The game database could not be saved\n");
  return true;
}
