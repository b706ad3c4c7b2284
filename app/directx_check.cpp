/*
 * Decides from the version and platform a replaceable probe reports whether start-up may go on,
 * with a message box whenever the version is too old.
 */
#include "app/directx_check.h"

#include "app/message_boxes.h"
#include "kernel/texts.h"

namespace {

constexpr uint32_t kRequiredVersion = 0x600;
DirectXProbe gProbe = nullptr;

}  // namespace

void DirectXVersionProbe(uint32_t* version, uint32_t* platform) {
  *version = kRequiredVersion;
  *platform = kProbePlatform9x;
}

void SetDirectXVersionProbe(DirectXProbe probe) { gProbe = probe; }

bool CheckDirectXVersion() {
  uint32_t version = 0;
  uint32_t platform = 0;
  (gProbe ? gProbe : DirectXVersionProbe)(&version, &platform);
  if (version >= kRequiredVersion) return true;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  // Tested before the version 0 case, so an NT system goes on even when no version was found. For
  // 0x500 the shift passes 5 to the text.
  if (platform == kProbePlatformNt) {
    ErrorBox(GetText(445), 6, version >> 8);
    return true;
  }
  if (version != 0) {
    ErrorBox(GetText(446), 6, version >> 8);
    return false;
  }
#pragma GCC diagnostic pop
  ErrorBox("Tyrovast requires DirectX %x or later to be installed.", 6);
  return false;
}
