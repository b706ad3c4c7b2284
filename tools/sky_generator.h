// The demo tracks' skies: a dome around the course with a painted gradient
// per world, and the sky list that names it.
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
// Writes sky.lst, dome.qz3 and sky.bmp into the track's sky folder.
bool WriteSky(const std::string& skyFolder, int circuit, float radius, std::string* problem);

}  // namespace tools
