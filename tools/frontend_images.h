// The demo data's front-end pictures: the pointer's cursors and the page
// backdrops the front end loads, drawn by program. A backdrop is one picture
// of 768 x 512 cut into 3 x 2 tiles of 256 x 256, "<base>_<column><row>",
// row 0 at the bottom of the screen.
#pragma once

#include <string>
#include <vector>

#include "tools/image_writer.h"

namespace tools {

// The backdrop base names the pages use, as the game names them
// ("UserInterface\\license" ...).
std::vector<std::string> FrontendBackdropNames();
// A palettised picture: indices top row first into up to 256 colours.
struct PalettedImage {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> indices;
  std::vector<Rgba> palette;
};
constexpr uint32_t kBackdropWidth = 768;
constexpr uint32_t kBackdropHeight = 512;
constexpr uint32_t kBackdropTile = 256;

// The whole picture of a backdrop: a gradient between two colours chosen
// by the name, crossed by a grid and a ring.
PalettedImage BackdropPicture(const std::string& name);
// The six tiles of a 768 x 512 picture as 8-bit "<folder>/<leaf>_<c><r>.bmp".
bool WriteBackdrop(const std::string& folder, const std::string& leaf, const PalettedImage& picture,
                   std::string* problem);

// The cursor pictures of 32 x 32 with alpha: 0 the arrow (tip at 11, 8),
// 1 the busy hourglass (around 15, 16).
Image CursorPicture(int kind);

// The calibration page's button lamps of 32 x 32: lit (pressed) or dark.
Image LampPicture(bool lit);
// The pictures of the player's pages (keypad, tracks, cars, class ratings,
// gearbox, team logos), as the pages name them, and one of them: a framed
// panel in the name's colours with the picture's index marked in a grid of
// cells, so that the frames of one widget tell apart.
std::vector<std::string> PagePictureNames();
Image PagePicture(const std::string& name);

// The network lobby's pictures: the ready marks (a cross and a tick), the
// two gearboxes and the five makes' cars, drawn on a see-through ground.
std::vector<std::string> LobbyPictureNames();
Image LobbyPicture(const std::string& name);

// Everything above into the game folder's data\textures\.
bool WriteFrontendImages(const std::string& gameFolder, std::string* problem);

}  // namespace tools
