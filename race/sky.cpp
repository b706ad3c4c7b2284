#include "race/sky.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/component.h"
#include "engine/material.h"
#include "engine/mesh_node.h"
#include "engine/mesh_reader.h"
#include "engine/triangle_set.h"
#include "fs/file_api.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "kernel/data_paths.h"
#include "platform/debug_output.h"
#include "race/scene/display_device.h"

N3D_MESHNODE* gSkyNodes[kMaxSkyNodes] = {};
int gSkyCount = 0;

namespace {

int gCloudLayers = 0;

constexpr int kComponentSearchLast = 2559;
constexpr size_t kSkyLineLength = 260;
// A sky node is lit once, walked by the entity passes and drawn by the sky
// step alone.
constexpr uint32_t kSkyNodeFlags = 0x10000 | 0x40000 | 0x100000;
constexpr uint32_t kSkyOverrideSoftware = 0x4000;
constexpr uint32_t kSkyOverrideOff = 0x1003;
// The cloud layer is see-through and takes the effect pass.
constexpr uint32_t kCloudMaterialFlags = 0x11;

char gSkyFolder[kSkyLineLength];

// A texture of the cloud layer: its file part, without regard to case, is
// "clouds.tga" (the name the model gives), also when the look-up added the
// file's own ending or found a file without one.
bool IsCloudTexture(const char* name) {
  if (!name) return false;
  const char* slash = std::strrchr(name, '\\');
  const char* other = std::strrchr(name, '/');
  if (other && (!slash || other > slash)) slash = other;
  std::string file;
  for (const char* c = slash ? slash + 1 : name; *c; ++c)
    file += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  for (int i = 0; i < 2; ++i) {
    if (file == "clouds") return true;
    if (file.size() > 4 && (file.ends_with(".bmp") || file.ends_with(".tga") || file.ends_with(".ppm")))
      file.resize(file.size() - 4);
  }
  return file == "clouds";
}

void AddSkyModel(const std::string& name) {
  float offset[3] = {};
  if (!N3D_LoadLegacyModel(name.c_str(), offset, 0)) {
    platform::DebugPrintf("Sky: the model %s is not loaded\n", name.c_str());
    return;
  }
  N3D_COMPONENT* component = nullptr;
  if (!N3D_FindComponent(&component, name.c_str(), 0, kComponentSearchLast)) return;
  bool clouds = false;
  for (int r = 0; r < component->rangeCount; ++r) {
    N3D_TEXTURE* texture = component->textures ? component->textures[r] : nullptr;
    N3D_MATERIAL* material = component->materials ? component->materials[r] : nullptr;
    if (!texture || !material || !IsCloudTexture(texture->name)) continue;
    material->flags |= kCloudMaterialFlags;
    N3D_UpdateMaterial(material);
    component->flags |= kComponentTranslucent;
    clouds = true;
  }
  gCloudLayers += clouds;
  N3D_MESHNODE* node = nullptr;
  if (!N3D_CreateMeshNode(&node, component, "sky")) return;
  node->UpdateBounds();
  node->BakePosition();
  node->SetRenderStateOverride(gSoftwareDevice ? kSkyOverrideSoftware : 0, kSkyOverrideOff);
  node->SetPosition(offset);
  node->flags |= kSkyNodeFlags;
  if (N3D_TRIANGLESET* set = component->triangleSet) {
    for (int i = 0; i < set->vertexCount; ++i) set->vertices[i].nx = set->vertices[i].ny = set->vertices[i].nz = 1.0f;
  }
  node->SetVisible(true);
  gSkyNodes[gSkyCount++] = node;
}

}  // namespace

const char* SkyFolder() {
  std::snprintf(gSkyFolder, sizeof gSkyFolder, "data\\models\\tracks\\%s\\%s\\sky\\", gGameDb.GetCurrentTrackName(),
                gRaceSelection.GetLengthName());
  return gSkyFolder;
}

void LoadSky() {
  ResetSky();
  if (!gGameDb.IsDrawSkyOn()) return;
  const std::string folder = SkyFolder();
  Stream* list = FileOpen((folder + "sky.lst").c_str());
  if (!list) {
    platform::DebugPrintf("Sky: %ssky.lst not found, the race has no sky\n", folder.c_str());
    return;
  }
  SetTextureFolder(folder.c_str());
  char line[kSkyLineLength + 1];
  while (FileGets(line, sizeof line, list)) {
    size_t n = std::strlen(line);
    // The line feed ends the name (and a carriage return before it).
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
    if (n == 0 || line[0] == '#') continue;
    if (gSkyCount >= kMaxSkyNodes) {
      platform::DebugPrintf("Sky: more than %d models listed, the rest are left out\n", kMaxSkyNodes);
      break;
    }
    std::string name = folder + line;
    // The list may name the mesh file with its ending; the reader adds it.
    if (name.size() > 4 && (name.compare(name.size() - 4, 4, ".qz3") == 0 || name.compare(name.size() - 4, 4, ".QZ3") == 0))
      name.resize(name.size() - 4);
    AddSkyModel(name);
  }
  SetTextureFolder("data\\textures\\");
  FileClose(list);
  platform::DebugPrintf("Sky: %d models, %d cloud layers\n", gSkyCount, gCloudLayers);
}

void DrawSky() {
  if (!gGameDb.IsDrawSkyOn()) return;
  for (int i = 0; i < gSkyCount; ++i)
    if (gSkyNodes[i]) gSkyNodes[i]->Render(&gSkyNodes[i]->local);
}

void ResetSky() {
  gSkyCount = 0;
  gSkyNodes[0] = nullptr;
  gCloudLayers = 0;
}

int SkyCloudLayers() { return gCloudLayers; }
