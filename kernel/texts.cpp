/*
 * Serves message texts by number from the current table and passes the language's text scale to an
 * installed setter. Scale requests are remembered, so language selection and setter installation
 * may come in either order.
 */
#include "kernel/texts.h"
#include "platform/missing_service.h"

namespace {

const char* const* gTextTable = kEnglishTexts;

// English texts are drawn narrower than the screen's shape would make them.
constexpr float kEnglishScaleX = 0.75f;
constexpr float kEnglishScaleY = 1.0f;

TextScreenScaleSetter gScaleSetter = nullptr;
bool gScaleSet = false;

void SetScale() {
  // Set before the setter is checked, so a request made without one still reaches a setter
  // installed later.
  gScaleSet = true;
  if (platform::ServiceInstalled(gScaleSetter, "text", "screen scale setter"))
    gScaleSetter(kEnglishScaleX, kEnglishScaleY);
}

}  // namespace

const char* GetText(int id) {
  if (id < 0 || id >= kTextCount) return "";
  return gTextTable[id];
}

void SelectLanguage() {
  gTextTable = kEnglishTexts;
  SetScale();
}

void ApplyLanguageTextScale() { SetScale(); }

TextScreenScaleSetter GetTextScreenScaleSetter() { return gScaleSetter; }

void SetTextScreenScaleSetter(TextScreenScaleSetter setter) {
  gScaleSetter = setter;
  if (gScaleSetter && gScaleSet) gScaleSetter(kEnglishScaleX, kEnglishScaleY);
}
