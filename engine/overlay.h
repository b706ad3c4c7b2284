// 2D drawing over the picture for the HUD: text widths at a height, and
// lines in a virtual 640 x 480 screen scaled to the current viewport. The
// pen is kept in viewport pixels. Window thread only.
#pragma once

#include <string>

#include "engine/font.h"

// The width of text at height in the font, measured from pen (0, 0) with the
// current viewport's width as right limit; 0 without a font.
float N3D_TextWidth2D(const char* text, float height, N3D_FONT* font);
// The text head + tail on one line no wider than width at height in the
// font: the head loses characters from its end until it fits (the tail is
// kept whole).
std::string N3D_CutText2D(std::string head, const std::string& tail, float width, float height, N3D_FONT* font);
// Pen = (viewport width x / 640, viewport height y / 480).
void N3D_MoveTo2D(float x, float y);
// Converts (x, y) the same way, draws a line from the pen to it with the
// device (in the colour given, red, green, blue, alpha; null keeps the line
// colour) and moves the pen there.
void N3D_LineTo2D(float x, float y, const float* rgba);
// Where the pen is, in viewport pixels.
void N3D_GetPen2D(float* x, float* y);
