// The demo worlds' set pieces: the pole's hovering disk and flying ship,
// the moon's ship, the keys' turning start sign and the city's energy-ray
// texture, as models and textures where the set pieces load them; the
// weapons' models and the pick-up pod.
#pragma once

#include <filesystem>
#include <string>

#include "tools/model_writer.h"

namespace tools {

// Pieces of the generated models. A triangle with the face normal its
// winding gives (none for a triangle without area); a group of the
// triangles from first to the last one made, with a texture (none when
// there are no such triangles); a closed box from (x0, y0, z0) to (x1, y1,
// z1), faces wound outwards; and a model file of one component, its
// folders made (false and the problem said when it cannot be written).
void AddFacedTriangle(ModelComponent& c, uint16_t a, uint16_t b, uint16_t d);
void AddTextureGroup(ModelComponent& c, uint32_t first, const std::string& texture);
void AddBox(ModelComponent& c, float x0, float y0, float z0, float x1, float y1, float z1);
// The same box with the whole texture on each face (four corners a face).
void AddTexturedBox(ModelComponent& c, float x0, float y0, float z0, float x1, float y1, float z1);
bool WriteSingleComponentModel(const std::filesystem::path& file, const ModelComponent& c, std::string* problem);

ModelComponent HaemoDiskModel();  // a spiked disk, the spikes in their own group
ModelComponent ShipModel(const std::string& name, float length);
ModelComponent ExplosionBallModel();  // a unit sphere the car explosion grows
ModelComponent BombletModel();        // the cluster bomb's small diamond
// The pick-up pod: 36 corners, a shell range and a core range.
ModelComponent PickupPodModel();
// The sign that turns over the keys' start (model 6, "bg_anims\\start"):
// a chequered board on a mast, textured kStartSignTexture.
constexpr char kStartSignTexture[] = "keys_start";
ModelComponent StartSignModel();

// Writes data\models\bg_anims\{HaemoDisk,ship2,MarsShip}.qz4 and their
// textures into the world folders the game loads them from, the pick-up
// pod data\models\bg_anims\powerup.qz4, the weapons'
// data\models\{explosionBall,cBomb}.qz4, and the keys' start sign
// data\models\bg_anims\start.qz4 with its texture in data\textures\.
bool WriteSetPieceModels(const std::string& gameFolder, std::string* problem);

}  // namespace tools
