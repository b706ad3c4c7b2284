// The two screen effects of the race view: a full-screen colour flash and a
// one-frame camera roll. Render pass 1 applies them to the race viewport's
// camera every drawn frame, together with the viewport's view-projection
// matrix that the drawing transforms with. Window thread only.
#pragma once

struct N3D_SPRITE;
struct N3D_VIEWPORT;

// The full-screen flash sprite, made on first use; null before.
extern N3D_SPRITE* gScreenFlashSprite;
extern float gScreenFlashColour[4];

// Exact black hides the flash at once; any other colour shows it from the
// next drawn frame, several requests of one frame combining by channel
// maximum. The flash stays drawn until a black request hides it.
void SetScreenFlash(const float rgba[4]);
// Rolls the camera by q for the next drawn frame only; a w of 1 cancels.
void RequestCameraRoll(const float q[4]);
// The camera position saved by the last drawn frame.
void GetCameraPosition(float out[3]);
// Every scene start, when the sprite table is emptied: the flash sprite is
// forgotten.
void ResetScreenFlash();
// Once per drawn frame from render pass 1, with the race viewport.
void ApplyCameraEffects(N3D_VIEWPORT* viewport);
