// Car paint and the "Car Style Screen".
//
// Cars are painted by turning the hues of their two paint textures'
// palettes: each car style has the base hue its textures are drawn in; a
// paint colour becomes a tint relative to that hue, and the tint remaps
// every palette entry through a 3 x 3 colour matrix. Only the 3Dfx-kind
// device reloads palettes; elsewhere cars keep their drawn colours.
//
// A model's paint textures are replaced by copies with palettes of their
// own once; painting it again recolours those copies from the originals, so
// however often a model is painted no further copy or palette is made.
//
// The Car Style page lets the player choose the paint with a colour picker
// over a turning preview of the car and edit the profile name; no page of
// the game switches to it, and it returns to the car selection.
#pragma once

#include <cstdint>

#include "frontend/ui/ui_page.h"

struct N3D_ENTITY;
struct N3D_LODGROUP;
struct N3D_TEXTURE;

extern UiPage gCarStyleScreenPage;  // "Car Style Screen"

// The style of a car: its make, index mod 4 for cars 0..11, 0 for car 12.
int32_t CarStyleOf(uint32_t car);
// The hue the style's textures are drawn in, in degrees.
float CarBaseHue(int32_t style);
// The style's own colour: its base hue at full saturation and value.
void GetDefaultCarColour(float rgba[4], int32_t style);
// The tint of a paint colour for a style: the colour's hue taken relative
// to the base hue, with its saturation and value.
void CarTint(const float colour[4], int32_t style, float tint[3]);

struct CarPaint {
  N3D_LODGROUP* group = nullptr;
  N3D_TEXTURE* base1 = nullptr;
  N3D_TEXTURE* base2 = nullptr;
  N3D_TEXTURE* copy1 = nullptr;
  N3D_TEXTURE* copy2 = nullptr;
};

// The level-of-detail group a body entity belongs to (itself, or its
// parent), or null.
N3D_LODGROUP* CarPaintGroup(N3D_ENTITY* body);
// Over the group's levels in order, and their texture lists in order, the
// first texture that is not except.
N3D_TEXTURE* FindOtherModelTexture(N3D_LODGROUP* group, N3D_TEXTURE* except);
// Every texture entry of every level holding old gets replacement.
void ReplaceModelTexture(N3D_LODGROUP* group, N3D_TEXTURE* old, N3D_TEXTURE* replacement);
// The destination's 256 palette colours from the source's through the tint
// (each byte clamped to 1..254); the fourth byte stays. The device reloads
// the palette.
void RecolourPalette(N3D_TEXTURE* destination, const float tint[3], N3D_TEXTURE* source);
// Fills the paint record of the group: its two paint textures as loaded and
// their copies, made once and put in their place. False (no paint) without
// two distinct palettised textures.
bool PrepareCarPaint(N3D_LODGROUP* group, CarPaint* paint);
// Paints a model (nothing unless the 3Dfx-kind device is in use, nothing for
// a null group).
void TintCarTextures(N3D_LODGROUP* group, const float colour[4], int32_t style);
// Repaints a model whose copies exist.
void TintCarPalettes(const CarPaint& paint, const float colour[4], int32_t style);

void CarStyleInit();
void CarStyleExit();
void CarStyleUpdate();
