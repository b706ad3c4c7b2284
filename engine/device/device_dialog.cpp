/*
 * Chooses the device library and display mode, and produces the texts a selection dialog would
 * show. No form appears: N3D_SelectDeviceDialog sets the current entries in gDeviceList from a
 * preselect record, has N3D_FillDeviceDialog describe them, and takes that state as the answer. On
 * success the library's name goes to the device binding, which loads it at the next open. The
 * dialog texts, the handler for an empty list and the last preselect record are kept between
 * calls.
 */
#include "engine/device/device_dialog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/device/device_api.h"
#include "engine/device/device_list.h"
#include "platform/debug_output.h"
#include "platform/dialog.h"
#include "platform/missing_service.h"

namespace {

struct DialogTexts {
  std::string title = "Select 3D Graphics Driver";
  // Indexed by driver kind, so the order must follow the N3D_KIND_ values.
  std::string kindNames[3] = {"3Dfx Voodoo", "Microsoft Direct3D", "Software"};
  std::string ok = "OK";
  std::string cancel = "Cancel";
  std::string driverLabel = "Graphics Driver";
  std::string resolutionLabel = "Resolution";
};
DialogTexts gDeviceDialogTexts;

N3D_NoDeviceHandler gNoDeviceHandler = nullptr;
// The last preselect record given; the working copy starts from it.
N3D_DeviceInfo gRememberedPreselect = {};

// The error number of "no device library listed".
constexpr int kErrorNoDevice = 2;

// A std::string must not be built from a null pointer, so null becomes an empty text.
std::string TextOrEmpty(const char* text) { return text ? text : ""; }

// The library the record names (exact, case matters), else the last listed
// Voodoo-kind library, else the first.
int PreselectLibrary(const N3D_DeviceInfo& record) {
  // For software, Voodoo, Voodoo without a name match the result is 2; for Direct3D, software it
  // is 0. An empty list also gives 0, so the caller has to rule that out first.
  const int count = gDeviceList.GetCount();
  for (int i = 0; i < count; ++i)
    if (std::strncmp(gDeviceList.GetLibrary(i)->fileName, record.libraryName,
                     kDeviceInfoNameSize) == 0)
      return i;
  for (int i = count - 1; i >= 0; --i)
    if (gDeviceList.GetLibrary(i)->version.driverKind == N3D_KIND_VOODOO) return i;
  return 0;
}

}  // namespace

const char* N3D_DeviceKindName(uint32_t kind) {
  // The pointer belongs to the stored texts and may become invalid when N3D_SetDeviceDialogTexts
  // replaces them. A kind of 3 or more gives an empty string.
  return kind < 3 ? gDeviceDialogTexts.kindNames[kind].c_str() : "";
}

void N3D_SetDeviceDialogTexts(const char* title, const char* voodooName, const char* direct3dName,
                              const char* softwareName, const char* ok, const char* cancel,
                              const char* driverLabel, const char* resolutionLabel) {
  gDeviceDialogTexts.title = TextOrEmpty(title);
  // Null keeps the present name for these two kinds, whereas it empties the other texts.
  if (voodooName) gDeviceDialogTexts.kindNames[N3D_KIND_VOODOO] = voodooName;
  if (direct3dName) gDeviceDialogTexts.kindNames[N3D_KIND_DIRECT3D] = direct3dName;
  gDeviceDialogTexts.kindNames[N3D_KIND_SOFTWARE] = TextOrEmpty(softwareName);
  gDeviceDialogTexts.ok = TextOrEmpty(ok);
  gDeviceDialogTexts.cancel = TextOrEmpty(cancel);
  gDeviceDialogTexts.driverLabel = TextOrEmpty(driverLabel);
  gDeviceDialogTexts.resolutionLabel = TextOrEmpty(resolutionLabel);
}

void N3D_SetNoDeviceHandler(N3D_NoDeviceHandler handler) { gNoDeviceHandler = handler; }
N3D_NoDeviceHandler N3D_GetNoDeviceHandler() { return gNoDeviceHandler; }

void N3D_MessageBox(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  // Longer messages are cut to 511 characters and the terminating NUL.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  platform::DialogShow(nullptr, "Spindle Message", text, platform::DialogButtons::kOk);
  platform::DebugPrintf("%s\n", text);
}

// Reads the list's current library, device and mode without changing them, so the caller has to
// set all three first.
N3D_DEVICEDIALOGCONTENT N3D_FillDeviceDialog() {
  N3D_DEVICEDIALOGCONTENT content;
  content.title = gDeviceDialogTexts.title;
  for (int i = 0; i < gDeviceList.GetCount(); ++i)
    content.drivers.push_back(N3D_DeviceKindName(gDeviceList.GetLibrary(i)->version.driverKind));
  const N3D_DEVICELIBRARY* library = gDeviceList.GetLibrary(gDeviceList.currentLibrary);
  if (library) content.driverSelected = gDeviceList.currentLibrary;
  // The device list is filled for a Direct3D library only; for other kinds its fields keep their
  // initial values.
  if (library && library->version.driverKind == N3D_KIND_DIRECT3D) {
    content.showDirect3DDevices = true;
    for (int i = 0; i < gDeviceList.directDrawCount; ++i)
      content.direct3dDevices.push_back(gDeviceList.directDraw[i].name);
    content.deviceSelected = gDeviceList.currentDirectDrawDevice;
  }
  for (int i = 0; i < gDeviceList.ModeCount(); ++i) {
    const N3D_MODETRIPLE* mode = gDeviceList.GetMode(i);
    // Three 32-bit numbers of up to 11 characters, two separators of 3 and the NUL need 40 bytes
    // at most. A typical item reads "640 x 480 x 16".
    char item[64];
    std::snprintf(item, sizeof item, "%d x %d x %d", int(mode->width), int(mode->height),
                  int(mode->depth));
    content.resolutions.push_back(item);
  }
  // An index that names no mode leaves resolutionSelected at its initial value, which the caller
  // tests before using it.
  if (gDeviceList.GetMode(gDeviceList.currentMode))
    content.resolutionSelected = gDeviceList.currentMode;
  if (library) content.versionText = library->version.versionText;
  // Without a resolution there is nothing to confirm.
  content.okEnabled = !content.resolutions.empty();
  return content;
}

bool N3D_SelectDeviceDialog(N3D_DeviceInfo* out, const N3D_DeviceInfo* preselect, void* parent) {
  (void)parent;  // no visible form: nothing is shown over the window
  if (!gDeviceList.scanned) gDeviceList.Scan();
  // Past this test there is at least one library, which PreselectLibrary and the lookups below
  // depend on.
  if (gDeviceList.GetCount() == 0) {
    if (platform::ServiceInstalled(gNoDeviceHandler, "engine", "no-device handler"))
      gNoDeviceHandler(kErrorNoDevice);
    else
      N3D_MessageBox("Error #%d", kErrorNoDevice);
    return false;
  }
  // A null preselect repeats the last record given; before any was given, the zeroed record is
  // used.
  if (preselect) gRememberedPreselect = *preselect;
  const N3D_DeviceInfo working = gRememberedPreselect;

  // The library is settled first, then the Direct3D device, then the mode, so that each lookup
  // runs with the earlier choices in place.
  gDeviceList.currentLibrary = PreselectLibrary(working);
  // Drops the index left by an earlier selection before the new one is looked up.
  gDeviceList.currentMode = 0;
  if (gDeviceList.GetLibrary(gDeviceList.currentLibrary)->version.driverKind ==
      N3D_KIND_DIRECT3D) {
    const int device =
        gDeviceList.FindDirectDrawDevice(working.guids.driverGuid, working.guids.deviceGuid);
    // A device that is not found falls back to the first, and the mode below does the same.
    gDeviceList.SetCurrentDirectDrawDevice(device >= 0 ? device : 0);
  }
  const int mode = gDeviceList.FindMode(working.width, working.height, working.depth);
  gDeviceList.currentMode = mode >= 0 ? mode : 0;

  // The dialog confirms itself on opening: what it would show is the choice.
  const N3D_DEVICEDIALOGCONTENT content = N3D_FillDeviceDialog();
  const N3D_DEVICELIBRARY* library = gDeviceList.GetLibrary(gDeviceList.currentLibrary);
  platform::DebugPrintf("%s: %s \"%s\" (%s), %s\n", content.title.c_str(),
                        content.drivers[content.driverSelected].c_str(), library->fileName,
                        content.versionText.c_str(),
                        content.resolutionSelected >= 0
                            ? content.resolutions[content.resolutionSelected].c_str()
                            : "no resolution");

  // A library without a usable mode gives no record: the choice fails
  // instead of reporting an unfilled record as chosen.
  bool chosen = false;
  if (gDeviceList.GetDeviceInfo(out)) {
    // Set only once the record is filled, so a failed choice leaves the earlier library name in
    // force.
    N3D_SetDeviceLibraryName(library->fileName);
    chosen = true;
  }
  // Makes the next call scan again, so that it sees libraries added or removed in the meantime.
  gDeviceList.MarkUnscanned();
  return chosen;
}
