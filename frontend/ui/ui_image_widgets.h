// Pictures on the UI plane: ImageWidget draws one texture in a rectangle
// (logos, arrows, badges, the backdrop's tiles and the mouse cursor),
// MultiImage holds up to 24 textures, shows one and fades in another when a
// page selects it (track and car pictures, picture buttons). Both can glide
// into place while the page fades in and pulse slightly while highlighted;
// neither fades with the page.
#pragma once

#include <cstdint>

#include "frontend/ui/ui_widgets.h"

struct N3D_MATERIAL;
struct N3D_TEXTURE;

constexpr int32_t kMultiImageFrames = 24;

class ImageWidget : public Widget {
 public:
  // (x, y) the lower left corner; textureName a base name for the game's
  // texture look-up, or null for no picture. Not focusable, so the pointer
  // and the menu focus pass over it.
  ImageWidget(float x, float y, int32_t width, int32_t height, const char* textureName, float opacity,
              int32_t slideMode);
  // Releases the texture it loaded itself, and its material.
  ~ImageWidget() override;

  void Draw() override;
  // Takes the press and does nothing with it.
  bool OnPointerDown(float x, float y) override;
  UiRect GetRect(UiRect* out) override;

  // Shows a texture the caller keeps alive (an owned one is released
  // first); the widget does not own it.
  void SetTexture(N3D_TEXTURE* texture);

  N3D_TEXTURE* texture = nullptr;
  N3D_MATERIAL* material = nullptr;
  int32_t width, height;
  uint8_t ownsTexture = 0;
  float opacity;
  uint8_t slides;
  float slideDistance;
  int32_t slideMode;
};

class MultiImage : public Widget {
 public:
  // count base names (each may be null: that frame stays empty). More than
  // 24 sets up nothing: no frames, no material, nothing drawn. No frame is
  // shown until SelectFrame.
  MultiImage(float x, float y, int32_t width, int32_t height, const char* const* textureNames, int32_t count,
             float opacity, int32_t slideMode);
  // Releases every frame texture and the material.
  ~MultiImage() override;

  void Draw() override;
  // Activates the picture (a picture button).
  bool OnPointerDown(float x, float y) override;
  // The current frame's rectangle; empty at (x, y) while none is current.
  UiRect GetRect(UiRect* out) override;

  // The frame to fade in at the next draw: an index past the frames wraps
  // round, -1 hides the picture; choosing the frame already chosen does not
  // restart the fade.
  void SelectFrame(int32_t index);
  void SetOpacity(float value);

  struct Frame {
    N3D_TEXTURE* texture = nullptr;
    int32_t width = 0, height = 0;
  };
  // -1 none shown; -2 a frame was chosen while none was shown.
  int32_t current = -1;
  int32_t next = 0;
  int32_t count;
  N3D_MATERIAL* material = nullptr;
  float opacity;
  uint8_t slides;
  float slideDistance;
  int32_t slideMode;
  uint8_t crossFadeActive = 0;
  float fadeLevel = 0.0f;
  Frame frames[kMultiImageFrames];

 private:
  bool HasPicture(int32_t index) const;
};

// Draws the current texture (the caller made it and a material current)
// into the rectangle of the UI plane, keeping the picture's proportions: an
// upright picture is narrowed and a wide one flattened about the centre.
void UiDrawTexturedRect(const N3D_TEXTURE* texture, float x0, float y0, float x1, float y1);

// The page's backdrop: six 256 x 256 tiles "<base>_<column><row>" covering
// 768 x 512 from the origin, row 0 at the bottom. A page builds it before the
// widgets that lie on it. Returns the last tile.
ImageWidget* UiBuildBackdrop(const char* baseName);
