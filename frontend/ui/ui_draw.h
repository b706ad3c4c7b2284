// The UI's draw pass (the overlay render pass) and the state it shares with
// the page switch: the faded and static frame counts, the cursor, and the
// UI's viewport and camera.
//
// Here only what the page switch and the loading pages need of it: the draw
// decides whether the overlay is drawn this frame and counts the frames,
// the viewport and camera are kept; no widget or cursor picture is drawn
// yet.
#pragma once

#include <cstdint>

struct N3D_VIEWPORT;
struct N3D_CAMERA;
struct UiRect;

// A page asked for the overlay to stop being redrawn once it is fully shown
// (cleared by every fade-in start), and the frames drawn since the page
// became fully shown.
extern uint8_t gStaticPage;
extern int32_t gStaticFrames;
// The cursor picture 0..2 (0: no cursor) and the hide count (the cursor is
// drawn only while it is 0; it returns to 0 at the next scene start).
extern int32_t gCursorIndex;
extern int32_t gHideCursorCount;
extern float gUiScaleX;
extern float gUiScaleY;

// The overlay pass. Draws nothing without a current page, while the UI is
// hidden, on the software device while no page is shown, and from the third
// frame on of a fully shown static page without cursor. At fade 0 it counts
// the faded frames the page switch waits for.
void UiDraw(bool clearDepthOnly);

void UiSetViewport(N3D_VIEWPORT* viewport);
void UiSetCamera(N3D_CAMERA* camera);
N3D_VIEWPORT* UiGetViewport();
N3D_CAMERA* UiGetCamera();

void UiSetCursor(int32_t index);
int32_t UiGetCursor();
void UiHideCursor();
// The overlay stops being redrawn two frames after the page is fully shown
// while no cursor is shown.
void UiSetStaticPage();
// Re-arms the overlay camera's panel transition (every fade start); the
// camera stands still until the draw moves it.
void UiRearmPanelTransition();
// Confines the mouse to the rectangle of the UI plane; with flip its y
// values are turned into the mouse's own (measured down from the top).
void UiSetMouseRange(const UiRect& rect, bool flip);
// Puts the mouse pointer at the point of the UI plane.
void UiSetMousePosition(float x, float y);
// Back to the state of a scene start.
void UiResetDrawState();
