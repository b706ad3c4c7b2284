// The demo worlds' set pieces: the pole's hovering disk and flying ship,
// the moon's ship, and the city's energy-ray texture, as models and
// textures where the set pieces load them.
#pragma once

#include <string>

#include "tools/model_writer.h"

namespace tools {

ModelComponent HaemoDiskModel();  // a spiked disk, the spikes in their own group
ModelComponent ShipModel(const std::string& name, float length);
// Writes data\models\bg_anims\{HaemoDisk,ship2,MarsShip}.qz4 and their
// textures into the world folders the game loads them from.
bool WriteSetPieceModels(const std::string& gameFolder, std::string* problem);

}  // namespace tools
