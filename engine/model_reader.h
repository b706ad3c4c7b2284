// Model files (".qz4"): every car, wheel, trophy and track object the game
// draws. A load reads the whole file, walks its chunks and builds one
// component with its materials, textures and triangle set in the engine's
// pools, and reports the offset of the model's first part, which callers use
// to place the model.
//
// Every count, length and index in the file is checked against the file
// before use; a bad file is refused (false, a line on the debugger output)
// and whatever the load had built by then is given back to the pools. One
// load runs at a time; window thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/model_records.h"
#include "math/quaternion.h"

// Loads name + ".qz4" (name and ending at most 259 characters) through the
// file layer. offset (three floats, or null) is zeroed first and receives
// the first part's offset. specular 0 makes every material non-specular.
// True when the file was read to its end or to a zero tag word.
bool N3D_LoadModel(const char* name, float* offset, uint8_t specular);
// The same load on a file image in memory; name stands for the file's name
// without its ending (texture folder, messages).
bool N3D_LoadModelFromBytes(const uint8_t* data, size_t size, const char* name, float* offset,
                            uint8_t specular);

// The game's texture loader in place of the search below (null: none). Its
// answer is final; a texture it returns holds one reference for the model.
void N3D_SetModelTextureHook(N3D_ModelTextureFinder hook);
N3D_ModelTextureFinder N3D_GetModelTextureHook();
// A material maker in place of N3D_CreateMaterial with sharing (null: none).
void N3D_SetMaterialCreateHook(N3D_MaterialCreateHook hook);
N3D_MaterialCreateHook N3D_GetMaterialCreateHook();

// The texture of a model's group: the hook's answer when set, otherwise the
// texture name with ".bmp", ".tga", then ".ppm" in the model's folder.
N3D_TEXTURE* N3D_FindModelTexture(const char* textureName, const char* modelName);

// During a load: the offset of the part of this name (exact comparison) in
// the hierarchy being read, components of magnitude below 0.0001 made 0, and
// the identity rotation. False, nothing written, when there is no such part.
bool N3D_GetModelPartOffset(const char* partName, float* offset, Quat* rotation);
