#include "frontend/ui/ui_resources.h"

#include <cstring>
#include <iterator>
#include <new>

#include "engine/device/device_api.h"
#include "engine/font.h"
#include "engine/material.h"
#include "engine/render_state.h"
#include "engine/texture.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/ui/ui_image_widgets.h"
#include "frontend/ui/ui_process.h"
#include "frontend/ui/ui_widgets.h"
#include "gamedata/race_selection.h"
#include "race/player_controls.h"
#include "race/scene/display_device.h"
#include "platform/debug_output.h"

UiCursorEntry gUiCursors[kUiCursorCount] = {
    {nullptr, 0, 0, nullptr},
    {"UserInterface\\Cursors\\CursorNormal", 11, 8, nullptr},
    {"UserInterface\\Cursors\\CursorBusy", 15, 16, nullptr},
};

N3D_FONT* gFontTitle = nullptr;
N3D_FONT* gFontMain = nullptr;
N3D_FONT* gFontSmall = nullptr;
N3D_FONT* gFontHSSmall = nullptr;
N3D_FONT* gFontBigNumbers = nullptr;

UiTextStyle gStyleMain15Grey;
UiTextStyle gStyleMain15White;
UiTextStyle gStyleMain15Orange;
UiTextStyle gStyleMain20Green;
UiTextStyle gStyleMain20White;
UiTextStyle gStyleMain20Yellow;
UiTextStyle gStyleMain40Yellow;
UiTextStyle gStyleMain60White;
UiTextStyle gStyleSmall12Grey;
UiTextStyle gStyleSmall12White;
UiTextStyle gStyleHS12Grey;
UiTextStyle gStyleHS12White;
UiTextStyle gStyleHS20Grey;
UiTextStyle gStyleHS20White;
UiTextStyle gStyleHS20Orange;

N3D_MATERIAL* gUiRectMaterial = nullptr;

namespace {

// The cursor picture's size on the UI plane.
constexpr int32_t kCursorSize = 32;
// Render value 8 while the UI's pictures load.
constexpr uint32_t kLoadingRenderValue8 = 2;

struct FontEntry {
  N3D_FONT** font;
  const char* file;
};
// In their loading order.
constexpr FontEntry kFonts[] = {
    {&gFontTitle, "QZ_Title_Font"},     {&gFontMain, "QZ_Main_Font"},
    {&gFontSmall, "QZ_Small_Font"},     {&gFontHSSmall, "QZ_HSSmall_Font"},
    {&gFontBigNumbers, "bignumbers1"},
};

constexpr float kWhite[4] = {1, 1, 1, 1};
constexpr float kGrey50[4] = {0.5f, 0.5f, 0.5f, 1};
constexpr float kGrey25[4] = {0.25f, 0.25f, 0.25f, 1};
constexpr float kOrange[4] = {1, 0.705882f, 0, 1};
constexpr float kOlive[4] = {0.27451f, 0.27451f, 0, 1};
constexpr float kGreen[4] = {0, 1, 0.509804f, 1};
constexpr float kDarkGreen[4] = {0, 0.333333f, 0.176471f, 1};
constexpr float kYellow[4] = {1, 1, 0, 1};

struct StyleEntry {
  UiTextStyle* style;
  N3D_FONT** font;
  float height;
  const float* normal;
  const float* highlight;
};
const StyleEntry kStyles[] = {
    {&gStyleMain15Grey, &gFontMain, 15, kGrey50, kGrey25},
    {&gStyleMain15White, &gFontMain, 15, kWhite, kGrey50},
    {&gStyleMain15Orange, &gFontMain, 15, kOrange, kOlive},
    {&gStyleMain20Green, &gFontMain, 20, kGreen, kDarkGreen},
    {&gStyleMain20White, &gFontMain, 20, kWhite, kGrey50},
    {&gStyleMain20Yellow, &gFontMain, 20, kOlive, kYellow},
    {&gStyleMain40Yellow, &gFontMain, 40, kOlive, kYellow},
    {&gStyleMain60White, &gFontMain, 60, kWhite, kGrey50},
    {&gStyleSmall12Grey, &gFontSmall, 12, kGrey50, kGrey25},
    {&gStyleSmall12White, &gFontSmall, 12, kWhite, kGrey50},
    {&gStyleHS12Grey, &gFontHSSmall, 12, kGrey50, kGrey25},
    {&gStyleHS12White, &gFontHSSmall, 12, kWhite, kGrey50},
    {&gStyleHS20Grey, &gFontHSSmall, 20, kGrey50, kGrey25},
    {&gStyleHS20White, &gFontHSSmall, 20, kWhite, kGrey50},
    {&gStyleHS20Orange, &gFontHSSmall, 20, kOrange, kOlive},
};

// The device holds a texture once it has been made current.
void MakeCurrentOnce(N3D_TEXTURE* texture) {
  if (texture && gDeviceApi.SetCurrentTexture) gDeviceApi.SetCurrentTexture(texture);
}

void LoadCursors() {
  UiSetRenderValue8(false);
  for (UiCursorEntry& entry : gUiCursors) {
    entry.texture = entry.name ? LoadGameTexture(entry.name, nullptr) : nullptr;
    MakeCurrentOnce(entry.texture);
  }
  UiSetRenderValue8(true);
}

void CreateRectMaterial() {
  // A scene start that follows no scene end gives back the old one first.
  if (gUiRectMaterial) N3D_ReleaseMaterial(gUiRectMaterial, true);
  N3D_MATERIAL templ{};
  templ.diffuse[2] = 1.0f;
  templ.diffuse[3] = 1.0f;
  templ.transparency = 0.5f;
  templ.shadingMode = 3;
  templ.flags = 0x221;
  if (!N3D_CreateMaterial(&gUiRectMaterial, &templ, true)) gUiRectMaterial = nullptr;
}

// The fonts come colour-keyed on black ("_CK") unless the device takes
// alpha textures, the same rule the game's texture look-up follows.
// The fonts as read, one per entry; an entry whose font did not load
// points at another entry's font instead.
N3D_FONT* gReadFonts[std::size(kFonts)] = {};

void DeleteFonts() {
  for (size_t i = 0; i < std::size(kFonts); ++i) {
    delete gReadFonts[i];
    gReadFonts[i] = nullptr;
    *kFonts[i].font = nullptr;
  }
}

// A font that did not load draws nothing: its texts (the coin prompt among
// them) are written with a font that did, the main one when it loaded.
void ReplaceFontsNotLoaded() {
  N3D_FONT* fallback = gFontMain && gFontMain->loaded ? gFontMain : nullptr;
  for (N3D_FONT* font : gReadFonts)
    if (!fallback && font && font->loaded) fallback = font;
  for (size_t i = 0; i < std::size(kFonts); ++i) {
    N3D_FONT* font = gReadFonts[i];
    if (font && font->loaded) continue;
    if (!fallback) continue;
    platform::DebugPrintf("Font %s did not load: its texts use another font\n", kFonts[i].file);
    *kFonts[i].font = fallback;
  }
}

void LoadFonts() {
  DeleteFonts();  // a scene start that follows no scene end replaces them
  static const float kBlackKey[4] = {0, 0, 0, 0};
  const bool keyed = !gDeviceHasAlphaTextures;
  UiSetRenderValue8(false);
  for (const FontEntry& entry : kFonts) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%s", entry.file, keyed ? "_CK" : "");
    N3D_FONT* font = new (std::nothrow) N3D_FONT(name);
    gReadFonts[&entry - kFonts] = font;
    *entry.font = font;
    if (!font) continue;
    if (keyed && font->GetTexture()) N3D_SetTextureColourKey(font->GetTexture(), kBlackKey, true);
    MakeCurrentOnce(font->GetTexture());
  }
  ReplaceFontsNotLoaded();
  UiSetRenderValue8(true);
}

void FillStyles() {
  for (const StyleEntry& entry : kStyles) {
    entry.style->font = *entry.font;
    entry.style->height = entry.height;
    std::memcpy(entry.style->normal, entry.normal, sizeof entry.style->normal);
    std::memcpy(entry.style->highlight, entry.highlight, sizeof entry.style->highlight);
  }
}

}  // namespace

void UiSetRenderValue8(bool on) {
  if (!gSoftwareDevice) return;
  N3D_SetRenderStateValue(kRenderValueDeviceSetting, on ? gRenderValue8 : kLoadingRenderValue8);
}

bool UiLoadResources() {
  // The table starts empty; widgets a scene left behind without its end
  // (there are none after UiFreeResources) go first.
  for (Widget* widget : gWidgets) delete widget;
  gCursorWidget = nullptr;
  UiResetWidgetTable();
  LoadCursors();
  ImageWidget* cursor = new ImageWidget(0, 0, kCursorSize, kCursorSize, nullptr, 1.0f, kSlideNone);
  cursor->SetFocusable(false);
  gCursorWidget = cursor;
  CreateRectMaterial();
  ControlMap map;
  BuildDefaultControlMap(kMapKindMenu, &map);
  AssignPlayerControl(kControlKeyboard, kMenuControlRecord, map);
  LoadFonts();
  FillStyles();
  UiResetPageState();
  UiResetDrawState();
  UiSetCursor(kUiCursorNormal);
  return true;
}

void UiFreeResources() {
  gUiFreeing = 1;
  if (gCurrentPage) {
    if (gCurrentPage->exit) gCurrentPage->exit();
    UiDestroyPageWidgets();
    gCurrentPage = nullptr;
  }
  gTextEntryTask = nullptr;
  gKeyCaptureTask = nullptr;
  DeleteFonts();
  delete gCursorWidget;
  gCursorWidget = nullptr;
  for (const StyleEntry& entry : kStyles) entry.style->font = nullptr;
  // The scene release that follows frees the cursor textures.
  for (UiCursorEntry& entry : gUiCursors) entry.texture = nullptr;
  if (gUiRectMaterial) N3D_ReleaseMaterial(gUiRectMaterial, true);
  gUiRectMaterial = nullptr;
  // The overlay viewport and camera go with the same release; the next
  // scene start gives the UI its new ones.
  UiSetViewport(nullptr);
  UiSetCamera(nullptr);
}
