// The 3D device selection the game runs at first start.
//
// The selection dialog confirms itself as soon as it opens, so on this
// system it has no visible form: the selection runs the dialog's
// preselection rules, writes what the dialog would show and the choice to
// the debugger output, and confirms.
#pragma once

#include <string>
#include <vector>

#include "engine/device/device_info.h"

// Fills out with the chosen device and sets the chosen library's name
// (N3D_SetDeviceLibraryName): true when a choice was confirmed. With no
// library listed it calls the no-device handler with 2 (or shows "Error #2")
// and fails. A non-null preselect record is remembered across calls and
// picks the library (exact file name), the DirectDraw device and the mode.
bool N3D_SelectDeviceDialog(N3D_DeviceInfo* out, const N3D_DeviceInfo* preselect, void* parent);

// True when the library of the chosen name (N3D_SetDeviceLibraryName) is in
// "Device Libraries", is a whole library and binds all its operations; it
// is unloaded again at once. False while a library is loaded. A stored
// choice is checked so before it is used.
bool N3D_ChosenDeviceLibraryLoads();

// The dialog's texts: a null Voodoo or Direct3D name keeps that default; the
// other six are always replaced (null becomes empty).
void N3D_SetDeviceDialogTexts(const char* title, const char* voodooName, const char* direct3dName,
                              const char* softwareName, const char* ok, const char* cancel,
                              const char* driverLabel, const char* resolutionLabel);

// Called with the error number 2, in place of the message box, when no
// device library is listed. Null restores the message box.
using N3D_NoDeviceHandler = void (*)(int error);
void N3D_SetNoDeviceHandler(N3D_NoDeviceHandler handler);
N3D_NoDeviceHandler N3D_GetNoDeviceHandler();

// Formats into 512 characters, shows it in an OK box titled "Spindle
// Message" without owner, and writes it with a line end to the debugger
// output.
void N3D_MessageBox(const char* format, ...) __attribute__((format(printf, 1, 2)));

// What the dialog shows for the current choice of gDeviceList.
struct N3D_DEVICEDIALOGCONTENT {
  std::string title;
  std::vector<std::string> drivers;      // one driver-kind name per listed library
  int driverSelected = -1;
  bool showDirect3DDevices = false;
  std::vector<std::string> direct3dDevices;
  int deviceSelected = -1;
  std::vector<std::string> resolutions;  // "%d x %d x %d"
  int resolutionSelected = -1;
  std::string versionText;
  bool okEnabled = false;
};
N3D_DEVICEDIALOGCONTENT N3D_FillDeviceDialog();
// The kind names as the dialog shows them: 0 Voodoo, 1 Direct3D, 2 Software.
const char* N3D_DeviceKindName(uint32_t kind);
