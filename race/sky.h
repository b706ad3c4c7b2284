// The track's sky: the models listed in its sky folder's "sky.lst", loaded
// when the race starts, drawn around the scene by the 3D pass every frame
// and forgotten at the scene end (the engine's release frees the nodes).
// Window thread only.
#pragma once

struct N3D_MESHNODE;

constexpr int kMaxSkyNodes = 84;

extern N3D_MESHNODE* gSkyNodes[kMaxSkyNodes];
extern int gSkyCount;

// The sky folder of the current track and length:
// "data\models\tracks\<track>\<length>\sky\".
const char* SkyFolder();
// Loads the current track's sky models (nothing with the sky option off).
void LoadSky();
// Draws them, each with its own matrix (nothing with the sky option off).
void DrawSky();
// Forgets them.
void ResetSky();
// The cloud layers among the current sky's models: those with a
// "clouds.tga" texture, made see-through (LoadSky logs the count).
int SkyCloudLayers();
