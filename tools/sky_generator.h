// The demo tracks' skies: a dome around the course with a painted gradient
// per world, a cloud layer inside it where the world has clouds, and the
// sky list that names them.
#pragma once

#include <string>

#include "tools/image_writer.h"
#include "tools/mesh_writer.h"

namespace tools {

// The dome mesh of the given radius about the origin, its triangles facing
// inwards (towards the camera inside it), textured "sky".
Mesh SkyDome(float radius);
// The sky picture of a world (circuit 0..3): zenith at the top row, the
// horizon at the bottom.
Image SkyPicture(int circuit);
// The cloud layer inside a dome of the radius, facing in, textured
// "clouds" (the sky loader makes a "clouds.tga" layer see-through); its
// picture: light grey, the clouds in the alpha channel.
Mesh CloudLayer(float radius);
Image CloudPicture();
// Writes sky.lst, dome.qz3 and sky.bmp into the track's sky folder, and
// with clouds also clouds.qz3 and clouds.tga.
bool WriteSky(const std::string& skyFolder, int circuit, float radius, bool clouds, std::string* problem);

}  // namespace tools
