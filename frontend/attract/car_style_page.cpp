/*
 * Turns a paint colour into a tint relative to a style's base hue, writes that tint into the
 * palettes of a model's two paint textures, and runs the page on which the player picks the
 * colour. PrepareCarPaint finds the textures and swaps in copies; TintCarPalettes then recolours
 * the copies from the originals, so one repaint never builds on the last. The page fills its paint
 * record in CarStyleInit, repaints from it at each update and drops it in CarStyleExit. The list
 * of copies is shared by the models painted in one scene.
 */
#include "frontend/attract/car_style_page.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/component.h"
#include "engine/entity.h"
#include "engine/mesh_node.h"
#include "engine/texture.h"
#include "frontend/arcade/names.h"
#include "frontend/game/car_select_pages.h"
#include "frontend/game/car_preview.h"
#include "frontend/ui/ui_colour_picker.h"
#include "frontend/ui/ui_input_widgets.h"
#include "frontend/ui/ui_model_view.h"
#include "frontend/ui/ui_process.h"
#include "frontend/ui/ui_resources.h"
#include "frontend/ui/ui_text_widgets.h"
#include "gamedata/gamedb.h"
#include "kernel/texts.h"
#include "gamedata/race_selection.h"
#include "net/net_game.h"
#include "race/race_scene.h"
#include "race/scene/display_device.h"

UiPage gCarStyleScreenPage = {CarStyleInit, CarStyleExit, CarStyleUpdate, nullptr, nullptr,
                              "Car Style Screen"};

namespace {

constexpr float kBaseHues[4] = {235.0f, 148.0f, 46.0f, 0.0f};
constexpr uint32_t kSecretCar = 12;
constexpr uint32_t kCloneValue1 = 1;
constexpr uint32_t kCloneValue2 = 256;
constexpr int kTextTitle = 96;
constexpr int kTextStripe = 97;
constexpr int kTextName = 125;
constexpr int kTextOk = 3;
constexpr int kTextRestore = 139;
constexpr int kTextCancel = 4;
constexpr int32_t kNameMax = 12;
constexpr char kEnvironmentMap[] = "UI_EnviroMap_Car";

// The paint copies made in this scene: which original each replaced. The
// scene's end releases every texture, so the list starts again with the
// next scene.
struct PaintCopy {
  N3D_TEXTURE* copy;
  // Its palette is the source of every later repaint, so it must stay as it was loaded.
  N3D_TEXTURE* base;
};
std::vector<PaintCopy> gPaintCopies;
uint32_t gPaintCopiesScene = 0;

// Reach the list through this function, not through gPaintCopies: after a scene change the old
// entries point at released textures, and a new texture at the same address would be taken for a
// copy.
std::vector<PaintCopy>& PaintCopies() {
  if (gPaintCopiesScene != gSceneCount) {
    gPaintCopies.clear();
    gPaintCopiesScene = gSceneCount;
  }
  return gPaintCopies;
}

// The original behind a texture: itself unless it is a paint copy.
N3D_TEXTURE* OriginalOf(N3D_TEXTURE* texture) {
  for (const PaintCopy& c : PaintCopies())
    if (c.copy == texture) return c.base;
  return texture;
}

// Held to 1..254; a value that is no number gives 1.
uint8_t ClampByte(float v) { return v >= 1.0f ? static_cast<uint8_t>(std::min(v, 254.0f)) : 1; }

// The copy for a texture the model uses: the one made earlier, or a new one
// put in its place. Null when none can be made.
N3D_TEXTURE* CopyFor(N3D_LODGROUP* group, N3D_TEXTURE* used, N3D_TEXTURE** original) {
  *original = OriginalOf(used);
  // A texture that has a different original is already a copy, so it is used again instead of
  // being copied a second time.
  if (used != *original) return used;
  N3D_TEXTURE* copy = nullptr;
  if (!N3D_CloneTextureWithPalette(&copy, used, kCloneValue1, kCloneValue2)) return nullptr;
  PaintCopies().push_back({copy, used});
  ReplaceModelTexture(group, used, copy);
  return copy;
}

// The Car Style page.
int32_t gStyleCar = 0;
int32_t gStyle = 0;
float gColourAtInit[4] = {};
ColourPicker* gPicker = nullptr;
EditField* gNameField = nullptr;
TextButton* gOkButton = nullptr;
TextButton* gRestoreButton = nullptr;
TextButton* gCancelButton = nullptr;
CarPreview gStylePreview;
CarPaint gStylePaint;

TextButton* Button(float y0, int text) {
  return new TextButton({40, y0, 440, y0 + 25}, GetText(text), kAlignLeft, gStyleMain15White, 0);
}

}  // namespace

int32_t CarStyleOf(uint32_t car) { return car >= kSecretCar ? 0 : static_cast<int32_t>(car % 4); }

// A style outside 0..3 takes the nearest entry: -1 gives 235 and 7 gives 0.
float CarBaseHue(int32_t style) { return kBaseHues[std::clamp(style, 0, 3)]; }

void GetDefaultCarColour(float rgba[4], int32_t style) { HsvToRgb(rgba, CarBaseHue(style), 1.0f, 1.0f); }

void CarTint(const float colour[4], int32_t style, float tint[3]) {
  float h = 0, s = 0, v = 0;
  RgbToHsv(colour, &h, &s, &v);
  // For style 0, a colour of hue 60 gives 60 - 235 = -175, wrapped to 185. A fully saturated,
  // full-value colour at the base hue itself gives 0, hence the tint (1, 0, 0), which
  // RecolourPalette turns into the identity matrix.
  float d = h - CarBaseHue(style);
  if (d >= 360.0f) d -= 360.0f;
  if (d < 0.0f) d += 360.0f;
  float rgba[4];
  HsvToRgb(rgba, d, s, v);
  tint[0] = rgba[0];
  tint[1] = rgba[1];
  tint[2] = rgba[2];
}

N3D_LODGROUP* CarPaintGroup(N3D_ENTITY* body) {
  // Climbs from the body through all its ancestors. The kind flag is what makes the cast to a
  // group valid.
  for (N3D_ENTITY* e = body; e; e = e->link.parent)
    if (e->flags & kEntityKindLodGroup) return static_cast<N3D_LODGROUP*>(e);
  return nullptr;
}

N3D_TEXTURE* FindOtherModelTexture(N3D_LODGROUP* group, N3D_TEXTURE* except) {
  if (!group) return nullptr;
  // A group that counts no levels still has its first slot looked at, and the loop stops at
  // kMeshNodeAlternatives whatever the count says.
  const int levels = std::max<int>(1, group->levelCount);
  for (int l = 0; l < levels && l < kMeshNodeAlternatives; ++l) {
    const N3D_COMPONENT* c = group->levels[l];
    if (!c || !c->textures) continue;
    for (int i = 0; i < c->rangeCount; ++i)
      if (c->textures[i] && c->textures[i] != except) return c->textures[i];
  }
  return nullptr;
}

void ReplaceModelTexture(N3D_LODGROUP* group, N3D_TEXTURE* old, N3D_TEXTURE* replacement) {
  if (!group) return;
  const int levels = std::max<int>(1, group->levelCount);
  for (int l = 0; l < levels && l < kMeshNodeAlternatives; ++l) {
    N3D_COMPONENT* c = group->levels[l];
    if (!c || !c->textures) continue;
    // There is no early exit: the same texture can stand in several slots and levels, and one left
    // behind would keep the old paint.
    for (int i = 0; i < c->rangeCount; ++i)
      if (c->textures[i] == old) c->SetTexture(replacement, i);
  }
}

void RecolourPalette(N3D_TEXTURE* destination, const float tint[3], N3D_TEXTURE* source) {
  if (!destination || !source || !source->palette || !destination->palette) return;
  const float sum = tint[0] + tint[1] + tint[2];
  // A tint whose parts add up to more than 1 is scaled down to a sum of 1, so no weighted sum can
  // exceed the brightest byte of its entry: (1, 1, 0) becomes (0.5, 0.5, 0). Smaller sums are
  // kept, so dark paint stays dark.
  const float k = sum == 0.0f ? 0.0f : sum <= 1.0f ? 1.0f : 1.0f / sum;
  const float m1 = k * tint[0], m2 = k * tint[1], m3 = k * tint[2];
  uint8_t colours[kPaletteBytes];
  // Starts from the destination's own palette because the loop writes three bytes of each entry
  // and the fourth must survive.
  std::memcpy(colours, destination->palette, kPaletteBytes);
  for (size_t e = 0; e < 256; ++e) {
    const float x = source->palette[4 * e], y = source->palette[4 * e + 1], z = source->palette[4 * e + 2];
    // The three rows hold the same weights in rotated order, so an entry of three equal bytes
    // stays grey. The tint (0, 1, 0) moves each byte one place on: 100, 20, 30 becomes 30, 100,
    // 20.
    colours[4 * e] = ClampByte(m1 * x + m3 * y + m2 * z);
    colours[4 * e + 1] = ClampByte(m2 * x + m1 * y + m3 * z);
    colours[4 * e + 2] = ClampByte(m3 * x + m2 * y + m1 * z);
  }
  N3D_SetTexturePalette(destination, colours);
}

bool PrepareCarPaint(N3D_LODGROUP* group, CarPaint* paint) {
  *paint = CarPaint{};
  paint->group = group;
  N3D_TEXTURE* used1 = FindOtherModelTexture(group, nullptr);
  // Both textures are looked up before either is replaced. Once the first has been swapped, a
  // search that leaves out used1 would return its copy as the second texture.
  N3D_TEXTURE* used2 = FindOtherModelTexture(group, used1);
  if (!used1 || !used2) return false;
  paint->copy1 = CopyFor(group, used1, &paint->base1);
  paint->copy2 = CopyFor(group, used2, &paint->base2);
  // When the second copy fails, the first stays in the model and in the list, and a later call in
  // the same scene picks it up again.
  return paint->copy1 && paint->copy2;
}

void TintCarPalettes(const CarPaint& paint, const float colour[4], int32_t style) {
  // A record without both copies is passed over, so CarStyleUpdate can call this without knowing
  // whether the preview could be painted.
  if (!paint.copy1 || !paint.copy2) return;
  float tint[3];
  CarTint(colour, style, tint);
  RecolourPalette(paint.copy1, tint, paint.base1);
  RecolourPalette(paint.copy2, tint, paint.base2);
}

void TintCarTextures(N3D_LODGROUP* group, const float colour[4], int32_t style) {
  if (!gVoodooDevice || !group) return;
  CarPaint paint;
  if (PrepareCarPaint(group, &paint)) TintCarPalettes(paint, colour, style);
}

void CarStyleInit() {
  BuildTitleBackground(GetText(kTextTitle), true);
  gGameDb.GetLocalCarColour(gColourAtInit);
  gStyleCar = static_cast<int32_t>(gGameDb.GetLocalCarIndex());
  gStyle = CarStyleOf(static_cast<uint32_t>(gStyleCar));
  NewTextButton({40, 170, 440, 195}, GetText(kTextStripe), kAlignLeft, gStyleMain15White);
  gPicker = new ColourPicker(gColourAtInit, 525, 195, 140);
  gNameField = NewEditField(40, 140, GetText(kTextName), 270, "", gStyleMain15Orange, gStyleMain15White);
  if (gNameField) {
    gNameField->SetMaxLength(kNameMax);
    gNameField->SetText(gGameDb.GetLocalProfile()->name);
  }
  gOkButton = Button(90, kTextOk);
  gRestoreButton = Button(60, kTextRestore);
  gCancelButton = Button(30, kTextCancel);
  gCancelButton->WarpMouse();
  gStylePreview = BuildCarPreview({40, 180, 380, 285}, 90.0f, static_cast<uint32_t>(gStyleCar), kViewportPassAfter);
  ShowCarEnvironmentMap(gStylePreview.view, LoadGameTexture(kEnvironmentMap, nullptr));
  // Stays empty unless the device takes palettes and the preview has a view; the updates then
  // leave the model's colours alone.
  gStylePaint = CarPaint{};
  if (gVoodooDevice && gStylePreview.view && PrepareCarPaint(CarPaintGroup(gStylePreview.view->entity), &gStylePaint))
    TintCarPalettes(gStylePaint, gColourAtInit, gStyle);
}

void CarStyleUpdate() {
  if (!UiIsPageShown()) return;  // leaving: nothing more counts
  float colour[4];
  // Each button's branch leaves the page and returns, so at most one counts per update, and OK
  // comes first. It is also the only one that stores the edited name.
  if (gOkButton->WasActivated()) {
    gPicker->GetColour(colour);
    gGameDb.SetLocalCarColour(colour[0], colour[1], colour[2], colour[3]);
    if (gNameField) gGameDb.SetLocalPlayerName(gNameField->GetText());
    UiGotoPage(&gCarSelectScreenPage);
    return;
  }
  if (gCancelButton->WasActivated()) {
    // The name stays the old one; the colour, stored at every update, stays
    // the one picked last.
    UiGotoPage(&gCarSelectScreenPage);
    return;
  }
  // Stores the style's base colour, for style 1 the pure hue 148, and leaves the page as well; an
  // edited name is dropped.
  if (gRestoreButton->WasActivated()) {
    GetDefaultCarColour(colour, gStyle);
    gPicker->SetColour(colour);
    gGameDb.SetLocalCarColour(colour[0], colour[1], colour[2], colour[3]);
    UiGotoPage(&gCarSelectScreenPage);
    return;
  }
  // With no button activated, the preview is repainted and the colour stored at every update,
  // whether or not the picker has moved.
  gPicker->GetColour(colour);
  if (gVoodooDevice) TintCarPalettes(gStylePaint, colour, gStyle);
  gGameDb.SetLocalCarColour(colour[0], colour[1], colour[2], colour[3]);
}

void CarStyleExit() {
  // A client tells the host its new paint.
  if (gRaceSelection.IsNetworkGame() && NetGetLocalSlot() != gNetGame.HostSlot()) gNetGame.SendPlayerInfo();
  // These pointers belong to the showing that ends here; CarStyleInit fills them again on the next
  // visit.
  gPicker = nullptr;
  gNameField = nullptr;
  gOkButton = gRestoreButton = gCancelButton = nullptr;
  gStylePreview = CarPreview{};
  gStylePaint = CarPaint{};
}
