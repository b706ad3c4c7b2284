// The UI's resources of a scene: the cursor pictures, the five UI fonts, the
// fifteen shared text styles, the flat-colour material, the cursor widget
// and the menu control. They are made at every scene start before the UI
// process and freed at every scene end after the world has stopped; the
// fonts and styles are valid only in between (text widgets keep pointers to
// the fonts).
#pragma once

#include <cstdint>

class N3D_FONT;
struct N3D_MATERIAL;
struct N3D_TEXTURE;

// A text style, passed by value to the text widgets: font, character height
// on the UI plane, and the normal and highlight colours (RGBA).
struct UiTextStyle {
  N3D_FONT* font = nullptr;
  float height = 20.0f;
  float normal[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float highlight[4] = {1.0f, 1.0f, 0.0f, 1.0f};
};

// A cursor picture: the texture's base name (null: no cursor), the hot spot
// from the picture's top left corner (x right, y down) and the texture
// loaded at scene start (null when it did not load).
struct UiCursorEntry {
  const char* name;
  int32_t hotX, hotY;
  N3D_TEXTURE* texture;
};
constexpr int kUiCursorCount = 3;
constexpr int32_t kUiCursorNone = 0;
constexpr int32_t kUiCursorNormal = 1;
constexpr int32_t kUiCursorBusy = 2;
extern UiCursorEntry gUiCursors[kUiCursorCount];

// The UI fonts; null where the object could not be made. A font whose file
// is missing exists but draws nothing.
extern N3D_FONT* gFontTitle;
extern N3D_FONT* gFontMain;  // also the race HUD's
extern N3D_FONT* gFontSmall;
extern N3D_FONT* gFontHSSmall;
extern N3D_FONT* gFontBigNumbers;

extern UiTextStyle gStyleMain15Grey;
extern UiTextStyle gStyleMain15White;
extern UiTextStyle gStyleMain15Orange;
extern UiTextStyle gStyleMain20Green;
extern UiTextStyle gStyleMain20White;
extern UiTextStyle gStyleMain20Yellow;
extern UiTextStyle gStyleMain40Yellow;
extern UiTextStyle gStyleMain60White;
extern UiTextStyle gStyleSmall12Grey;
extern UiTextStyle gStyleSmall12White;
extern UiTextStyle gStyleHS12Grey;
extern UiTextStyle gStyleHS12White;
extern UiTextStyle gStyleHS20Grey;
extern UiTextStyle gStyleHS20White;
extern UiTextStyle gStyleHS20Orange;

// The see-through blue material widgets make current before they draw plain
// coloured shapes (one per scene, shared).
extern N3D_MATERIAL* gUiRectMaterial;

// Scene start, before the UI process: cursor textures, cursor widget,
// rectangle material, the menu control as a keyboard control, the fonts and
// styles, and the UI state reset to idle (no page, nothing shown, no focus,
// normal cursor). A picture or font that does not load is left empty and
// loading goes on. Always true.
bool UiLoadResources();
// Scene end, after the world has stopped: calls the current page's exit
// (not its hidden), destroys its widgets (its input tasks went with the
// world) and forgets it, then deletes the fonts, the rectangle material and
// the cursor widget, and forgets the UI's viewport and camera. The cursor
// textures, viewport and camera go with the engine's scene release.
void UiFreeResources();

// On the software device only: render value 8 back to the configured value
// (on) or to 2 (off). Pictures are loaded with it off.
void UiSetRenderValue8(bool on);
