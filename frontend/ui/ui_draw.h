// The UI's draw pass (the overlay render pass) and the state it shares with
// the page switch: the faded and static frame counts, the cursor, the UI's
// viewport and camera with the panel transition, and the small drawing and
// mouse operations the widgets use.
//
// The UI plane is 640 x 480 units, origin bottom left, y upwards; the UI's
// viewport maps it to the screen with gUiScaleX = width / 640 and
// gUiScaleY = height / 480.
#pragma once

#include <cstdint>

struct N3D_VIEWPORT;
struct N3D_CAMERA;
struct UiRect;

// A page asked for the overlay to stop being redrawn once it is fully shown
// and the frames drawn since the page became fully shown (both cleared by
// every fade-in start).
extern uint8_t gStaticPage;
extern int32_t gStaticFrames;
// The cursor picture 0..2 (0: no cursor) and the hide count (the cursor is
// drawn only while it is 0; it returns to 0 at the next scene start).
extern int32_t gCursorIndex;
extern int32_t gHideCursorCount;
extern float gUiScaleX;
extern float gUiScaleY;
// A message box was opened over a shown page: the page stays drawn beneath.
extern uint8_t gMsgBoxOverPage;

// The overlay pass: clears the depth only (the 3D picture stays below the
// UI) or the whole overlay viewport, moves the camera along the panel
// transition, draws the page's layer and the message box's layer in table
// order (widgets with their own viewport before or after the plain ones of
// their layer), then the cursor on top. Draws nothing without a current
// page, while the UI is hidden and no box is open, on the software device
// while no page is shown, and from the third frame on of a fully shown
// static page without cursor. At fade 0 it counts the faded frames the page
// switch waits for, and draws no widget once enough are drawn.
void UiDraw(bool clearDepthOnly);
// The overlay pass of a frame that is not drawn: the frame counts, the
// panel transition and the cursor's place advance as UiDraw advances them,
// and nothing reaches the device (the data builder plays races undrawn).
void UiDrawUnseen();

void UiSetViewport(N3D_VIEWPORT* viewport);
void UiSetCamera(N3D_CAMERA* camera);
N3D_VIEWPORT* UiGetViewport();
N3D_CAMERA* UiGetCamera();

// Index 0 shows no cursor and switches the pointer's hover focus off.
void UiSetCursor(int32_t index);
int32_t UiGetCursor();
void UiHideCursor();
// The overlay stops being redrawn two frames after the page is fully shown
// while no cursor is shown.
void UiSetStaticPage();
// Re-arms the overlay camera's panel transition from the viewport's size
// (every fade start, and when a message box shows over a page).
void UiRearmPanelTransition();

// Two device triangles over the rectangle, left colour on its left edge,
// right colour on its right; the caller makes the material current.
void UiDrawGradientRect(float x0, float y0, float x1, float y1, const float (&left)[4],
                        const float (&right)[4]);
// A parallelogram whose top edge spans x0 .. x1 + slant and whose bottom
// edge spans x0 - slant .. x1, in the two colours; with slant 0 on the
// software device one flat rectangle in the left colour.
void UiDrawSlantedRect(float x0, float y0, float x1, float y1, const float (&left)[4],
                       const float (&right)[4], float slant);

// Confines the mouse to the rectangle of the UI plane; with flip its y
// values are turned into the mouse's own (measured down from the top).
void UiSetMouseRange(const UiRect& rect, bool flip);
// Puts the mouse pointer at the point of the UI plane.
void UiSetMousePosition(float x, float y);
// Back to the state of a scene start (the menu input's too).
void UiResetDrawState();
