// The demo worlds' set pieces: the pole's hovering disk and flying ship,
// the moon's ship, and the city's energy-ray texture, as models and
// textures where the set pieces load them; the weapons' models and the
// pick-up pod.
#pragma once

#include <string>

#include "tools/model_writer.h"

namespace tools {

ModelComponent HaemoDiskModel();  // a spiked disk, the spikes in their own group
ModelComponent ShipModel(const std::string& name, float length);
ModelComponent ExplosionBallModel();  // a unit sphere the car explosion grows
ModelComponent BombletModel();        // the cluster bomb's small diamond
// The pick-up pod: 36 corners, a shell range and a core range.
ModelComponent PickupPodModel();

// Writes data\models\bg_anims\{HaemoDisk,ship2,MarsShip}.qz4 and their
// textures into the world folders the game loads them from, the pick-up
// pod data\models\bg_anims\powerup.qz4, and the weapons'
// data\models\{explosionBall,cBomb}.qz4.
bool WriteSetPieceModels(const std::string& gameFolder, std::string* problem);

}  // namespace tools
