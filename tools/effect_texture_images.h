// The demo data's effect textures: the race's shared effect pictures
// (smoke, sparks, halos, trails, pick-up icons), the car shadow, the car
// effect looks, each world's environment map and the front end's car
// preview map. Each comes plain (for
// additive blending), colour-keyed on green ("_ck") and with an alpha
// channel ("_alpha"), so that every device finds the variant it asks for.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/image_writer.h"

namespace tools {

// The base names written into data\textures\ (HUD icons as "HUD\name").
std::vector<std::string> EffectTextureNames();
// The base names of the tracks' own sprites and emitters (Data\textures\):
// steam, snow and spray for the emitters, and the warning lamp "beacon", a
// strip of kBeaconFrames frames stacked along v, each brighter than the one
// before, for the sprites.
std::vector<std::string> TrackEffectTextureNames();
constexpr int kBeaconFrames = 4;
// The picture of a base name: a glow whose shape and colour the name
// decides; the alpha channel holds its strength.
Image EffectPicture(const std::string& name);
// The plain variant of a picture (no alpha, for devices that blend without
// it): the colour times its strength on black, for adding to the frame; on
// white for the pictures the game multiplies the frame by (the scorch mark's
// "crater"), so that they leave the frame as it is where they are faint.
Image PlainVariant(const std::string& name, const Image& picture);
// The HUD's power-up icons and its logos ("UserInterface\logos\...").
std::vector<std::string> HudPictureNames();
Image LogoPicture(const std::string& name);
// The environment map the car pages' preview reflects, in data\textures\:
// a light cyan sky over orange ground with a white horizon between.
constexpr char kCarPreviewMap[] = "UI_EnviroMap_Car";
Image CarPreviewMapPicture();
bool WriteEffectTextures(const std::string& gameFolder, std::string* problem);

// Helpers of the builder's generated pictures: a hash of the picture's
// name that picks its colours; a file written with its folders made (false
// and the problem said when it cannot be); and the folder and file name a
// game name "A\\B\\c" takes under a folder (folder/A/B and "c").
uint32_t PictureNameHash(const std::string& name);
bool WritePictureFile(const std::filesystem::path& file, const std::string& bytes, std::string* problem);
std::filesystem::path PictureFolder(const std::filesystem::path& folder, const std::string& name);
std::string PictureLeaf(const std::string& name);

}  // namespace tools
