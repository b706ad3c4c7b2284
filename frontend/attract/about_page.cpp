/*
 * Fills a page with text lines about the program and the machine, and separately rates the machine
 * for the first choice of device settings. AboutInit gathers the version texts, system facts and
 * processor readings and turns each into one line; AboutUpdate then polls the title label and
 * leaves for the legal notice when it is activated. The rating runs in steps: vendor text and
 * signature give a processor kind, and the kind, the measured clock and the accelerator test give
 * the class. The vendor text and the title label are kept in file-level variables between calls.
 */
#include "frontend/attract/about_page.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "engine/cpu_info.h"
#include "engine/device/device_api.h"
#include "engine/device/device_list.h"
#include "frontend/arcade/names.h"
#include "frontend/attract/attract_pages.h"
#include "frontend/ui/ui_image_widgets.h"
#include "frontend/ui/ui_process.h"
#include "frontend/ui/ui_resources.h"
#include "frontend/ui/ui_text_widgets.h"
#include "gamedata/gamedb.h"
#include "input/input_devices.h"
#include "kernel/texts.h"
#include "platform/cpu.h"
#include "platform/sysinfo.h"
#include "sound/chorus.h"

UiPage gAboutScreenPage = {AboutInit, nullptr, AboutUpdate, nullptr, nullptr, "About Screen"};

namespace {

// Keeps stepping (bits 0-3), model (4-7), family (8-11) and type (12-13), and drops the extended
// family and model fields above them.
constexpr uint32_t kSignatureBits = 0x3FFF;
constexpr int kTextGameSelect = 56;
constexpr int kTextTechnical = 483;
constexpr int kTextLibraries = 481;
constexpr int kTextSystem = 482;
constexpr char kProgramBanner[] = "TYROVAST $Revision: 148 $ $Date: 18/03/99 12:17p $ REL";
constexpr char kDatabaseBanner[] = "Database $Revision: 297 $ $Date: 1/05/99 3:30p $ REL";
constexpr char kNetworkBanner[] = "Linkmesh $Revision: 67 $ $Date: 8/10/98 16:24 $ REL";
// Added before the byte count is cut to whole megabytes, so a total up to 360 KB short of a
// megabyte still counts as that megabyte.
constexpr uint64_t kMemoryRounding = 0x5A000;

// Twelve characters and a terminator; zero-filled, so it is a valid empty string even if CPUID
// never answers.
char gCpuVendor[13] = {};
// Set by AboutInit and cleared once activated, so that the page change is requested a single time.
TextButton* gTitleLabel = nullptr;

// A null text becomes an empty line, so callers can pass on whatever a version query returned.
void Line(float y0, const UiTextStyle& style, const char* text) {
  NewTextButton({15, y0, 620, y0 + 25}, text ? text : "", kAlignLeft, style);
}

void Panel(const UiRect& rect) {
  const float colour[4] = {0, 0, 0, 0.5f};
  new PanelBox(rect, colour, true, colour, false, kSlideNone, 0.0f, 0.5f);
}

}  // namespace

uint32_t GetCpuSignature() {
  platform::CpuidRegisters r;
  if (!platform::Cpu().Cpuid(1, &r)) return 0;
  return r.eax & kSignatureBits;
}

// Returns the shared buffer, not a copy; a later call writes to the same memory.
const char* GetCpuVendor() {
  platform::CpuidRegisters r;
  if (platform::Cpu().Cpuid(0, &r)) {
    // CPUID leaf 0 spreads the text over EBX, EDX, ECX in that order: "Genu", "ineI", "ntel".
    // Copying in register order ECX, EDX would scramble it and no vendor would match in CpuKind.
    std::memcpy(gCpuVendor, &r.ebx, 4);
    std::memcpy(gCpuVendor + 4, &r.edx, 4);
    std::memcpy(gCpuVendor + 8, &r.ecx, 4);
    gCpuVendor[12] = 0;
  }
  return gCpuVendor;
}

// Signature 0x633 splits into family 6, model 3, which with the Intel text gives kind 3. AMD
// family 5 models 4, 5 and above 9 fall through both tests to 0, as does an empty vendor text.
int32_t CpuKind(const char* vendor, uint32_t signature) {
  const uint32_t family = (signature >> 8) & 0xF;
  const uint32_t model = (signature >> 4) & 0xF;
  if (std::strcmp(vendor, "GenuineIntel") == 0) {
    if (family == 5) return 1;
    if (family == 6 && model == 1) return 2;
    if (family == 6 && model == 3) return 3;
  } else if (std::strcmp(vendor, "AuthenticAMD") == 0 && family == 5) {
    if (model <= 3) return 4;
    if (model >= 6 && model <= 9) return 5;
  }
  return 0;
}

// Kind 3 at 350 MHz gives 2 + 2 = 4 with an accelerator and 2 without. Kinds 1, 4 and 5 stay at 0
// without one, whatever the clock. An unknown kind is judged by clock alone: 200 MHz gives 2 or 0,
// 310 MHz still gives 3 or 1, and 311 MHz gives 4 or 2.
int32_t PerformanceClassFor(int32_t kind, int32_t mhz, bool accelerated) {
  const int32_t a = accelerated ? 1 : 0;
  switch (kind) {
    case 3: return mhz < 300 ? 1 + 2 * a : 2 + 2 * a;
    case 2: return mhz < 200 ? 1 + a : 2 + a;
    case 1:
    case 4:
    case 5: return mhz < 200 ? a : 2 * a;
    default:
      if (mhz < 180) return a;
      if (mhz < 220) return 2 * a;
      if (mhz <= 310) return 1 + 2 * a;
      return 2 + 2 * a;
  }
}

// The first list entry with this file name decides, ignoring case, even if the name itself
// suggests otherwise. The fallback on the name is case-sensitive. A null name counts as no
// accelerator.
bool IsAcceleratedLibrary(const char* libraryName) {
  if (!libraryName) return false;
  if (!gDeviceList.scanned) gDeviceList.Scan();
  for (int i = 0; i < gDeviceList.GetCount(); ++i) {
    const N3D_DEVICELIBRARY* library = gDeviceList.GetLibrary(i);
    if (library && strcasecmp(library->fileName, libraryName) == 0)
      return library->version.driverKind == N3D_KIND_VOODOO || library->version.driverKind == N3D_KIND_DIRECT3D;
  }
  return std::strstr(libraryName, "3Dfx") || std::strstr(libraryName, "Direct3D");
}

// The clock is measured anew on each call, so a machine close to a limit in PerformanceClassFor
// can change class between calls.
int32_t GetPerformanceClass(const char* libraryName) {
  const char* vendor = GetCpuVendor();
  const int32_t kind = CpuKind(vendor, GetCpuSignature());
  const bool accelerated = IsAcceleratedLibrary(libraryName);
  const auto mhz = static_cast<int32_t>(N3D_MeasureCpuMhz());
  return PerformanceClassFor(kind, mhz, accelerated);
}

// Signature 0x633 prints as 686.6.0303: family 6 gives 6 * 100 + 86, then the family itself, then
// the revision.
void FormatProcessorLine(char* out, size_t outSize, uint32_t signature, int32_t mhz, uint64_t memoryBytes) {
  // The processor level is the family, its revision model and stepping.
  const uint32_t family = (signature >> 8) & 0xF;
  // Model in the high byte, stepping in the low one: model 3, stepping 3 gives 0x0303.
  const uint32_t revision = ((signature >> 4) & 0xF) << 8 | (signature & 0xF);
  // 66740224 bytes, 360 KB below 64 MB, become 67108864 after rounding and show as 64.
  const auto megabytes = static_cast<int32_t>((memoryBytes + kMemoryRounding) >> 20);
  std::snprintf(out, outSize, "Processor: %d.%d.%04x %dMhz   RAM: %dmb", int(family * 100 + 86), int(family),
                unsigned(revision), int(mhz), int(megabytes));
}

// The line style starts as a copy of the heading style, so both highlight and normal colours have
// to be overwritten. Rows are 20 units apart, and each section's smaller panel overlaps the strip
// that holds its heading; moving a row means moving its panels too.
void AboutInit() {
  UiTextStyle heading = gStyleMain15White;
  heading.font = gFontMain;
  heading.height = 15.0f;
  const float yellow[4] = {1, 1, 0, 1};
  std::memcpy(heading.normal, yellow, sizeof yellow);
  UiTextStyle section = gStyleMain15White;
  section.height = 12.0f;
  const float teal[4] = {0.0f, 0.302f, 0.302f, 1.0f};
  const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  std::memcpy(section.normal, teal, sizeof teal);
  std::memcpy(section.highlight, grey, sizeof grey);
  UiTextStyle line = heading;
  line.font = gFontSmall;
  line.height = 9.0f;
  const float white[4] = {1, 1, 1, 1};
  std::memcpy(line.normal, white, sizeof white);
  std::memcpy(line.highlight, white, sizeof white);

  UiBuildBackdrop("UserInterface\\title");
  Panel({12, 437, 618, 463});
  Panel({12, 312, 618, 418});
  Panel({12, 398, 618, 418});
  Panel({12, 172, 618, 296});
  Panel({12, 276, 618, 296});
  Panel({12, 54, 618, 156});
  Panel({12, 136, 618, 156});
  gTitleLabel = new TextButton({40, 30, 290, 55}, GetText(kTextGameSelect), kAlignLeft, gStyleMain15White, 0);

  // Either entry of the device interface may be null, in which case its line stays empty.
  const char* hardware = "";
  const char* device = "";
  if (gDeviceApi.GetHardwareVersion) gDeviceApi.GetHardwareVersion(&hardware);
  if (gDeviceApi.GetDeviceVersion) gDeviceApi.GetDeviceVersion(&device);

  char text[256];
  Line(440, heading, GetText(kTextTechnical));
  Line(400, section, "Tyrovast:");
  Line(380, line, kProgramBanner);
  // These macros give the time this source file was compiled, so a build that recompiles only
  // other files leaves the date unchanged.
  std::snprintf(text, sizeof text, "Build Date: %s @ %s", __DATE__, __TIME__);
  Line(360, line, text);
  Line(340, line, kDatabaseBanner);
  std::snprintf(text, sizeof text, "QZ.DB: Version %u, %s", unsigned(gGameDb.GetVersion()), gGameDb.GetHeaderText());
  Line(320, line, text);
  Line(280, section, GetText(kTextLibraries));
  Line(260, line, device);
  Line(240, line, hardware);
  Line(220, line, CHORUS_GetVersionText());
  Line(200, line, GetInputBanner());
  Line(180, line, kNetworkBanner);
  Line(140, section, GetText(kTextSystem));
  const platform::SystemFacts facts = platform::SysInfo();
  Line(120, line, facts.computerName.c_str());
  FormatProcessorLine(text, sizeof text, GetCpuSignature(), static_cast<int32_t>(N3D_MeasureCpuMhz()),
                      facts.totalMemoryBytes);
  Line(100, line, text);
  Line(80, line, "Build: engine 1200, front end 600");
  std::snprintf(text, sizeof text, "%s: %s", facts.osName.c_str(), facts.osRelease.c_str());
  Line(60, line, text);
  gTitleLabel->WarpMouse();
}

void AboutUpdate() {
  if (gTitleLabel && gTitleLabel->WasActivated()) {
    gTitleLabel = nullptr;
    UiGotoPage(&gLicenseScreenPage);
  }
}
