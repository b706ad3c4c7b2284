// The demo data's textures, painted by program: road surfaces with their
// markings, walls, verges and scenery for each world, the cars' paint and
// tyres. The same name always gives the same picture.
#pragma once

#include <string>
#include <vector>

#include "tools/image_writer.h"

namespace tools {

// The picture for a texture file name the generators use ("city_road.bmp",
// "carbody.bmp", ...); an unknown name gives a grey check pattern.
Image GenerateTexture(const std::string& name, int styleIndex = 0);

// Every texture name the track generator gives world circuit (0..3).
std::vector<std::string> WorldTextureNames(int circuit);

}  // namespace tools
