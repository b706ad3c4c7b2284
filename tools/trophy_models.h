// The demo data's trophies: the eight models of the model table's rows
// "UI\trophy\trophy_1" to "trophy_8", each its own shape of cup, stem,
// handles and plinth, and the metal pictures the Trophy page reflects in
// them ("trophy_gold", "trophy_silver", "trophy_bronze") with the plinths'
// stone, beside the models (where their groups find them) and in
// data\textures\ (where the Trophy page takes its reflection).
#pragma once

#include <string>

#include "tools/image_writer.h"
#include "tools/model_writer.h"

namespace tools {

constexpr int kTrophyCount = 8;

// Trophy 1..8 (any other number gives trophy 1): upright along +z, its
// middle at the origin, 7 units tall; the metal parts in one group
// textured with the trophy's metal, the plinth in a second group.
ModelComponent TrophyModel(int number);
// The metal of trophy 1..8: "trophy_gold" for 5, "trophy_silver" for 3,
// "trophy_bronze" for 2 (the three the Trophy page shows), one of the three
// for the others.
const char* TrophyMetal(int number);
// A metal's picture: a bright sky over a dark floor in the metal's colour,
// which the trophy reflects as it turns.
Image TrophyMetalPicture(const std::string& metal);

// Writes data\models\UI\trophy\trophy_1.qz4 .. trophy_8.qz4 and the metal
// and plinth pictures into that folder and into data\textures\.
bool WriteTrophies(const std::string& gameFolder, std::string* problem);

}  // namespace tools
