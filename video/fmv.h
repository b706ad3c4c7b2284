// The video player: plays one video stream at a time, either on the screen
// (the attract loop's intro) or inside the 3D scene (the picture of a
// track's video walls). Every decoded picture is cut into up to 12 engine
// textures, the tiles; the video's sound goes through the sound library's
// looping video sound buffer (video/fmv_sound.h), whose play position times
// the pictures (the system clock when a video has no sound). The video is
// closed after its last picture has had its duration. One module-level
// player, window thread only.
//
// Driven from outside: FmvInit and FmvShutdown at the start and end of every
// scene, FmvUpdate once a frame (also while paused), FmvDraw from the render
// passes while FmvIsPlaying, FmvClose at scene tear-down.
#pragma once

#include <cstdint>

struct N3D_TEXTURE;
struct N3D_MATERIAL;
struct N3D_COMPONENT;
struct VideoTesselStream;

// Enables the player, clears the paused flag, forgets the video material and
// the cached tile texture, and sets the scene matrix to a uniform scale of
// 0.01 with translation (0, 0, 10). Returns 1.
int FmvInit();
// Closes any video, disables the player, releases the cached tile texture.
void FmvShutdown();
// Opens a video to be drawn as textured quads in the 3D scene, placed by the
// matrix last given to FmvSetSceneMatrix. True when it opened.
bool FmvOpenInScene(const char* path);
// Opens a video drawn as 2D rectangles at (x, y) of the screen, scaled to
// width x height (-1: the display's size). Tile 0 gets a fresh texture.
bool FmvOpenOnScreen(const char* path, int32_t x, int32_t y, int32_t width, int32_t height);
// Opens the stream and builds its tiles. False (and no video open) when the
// player is disabled, a video is already open (that one plays on), the file
// cannot be opened, its width has no tile layout, or a tile cannot be made.
bool FmvOpen(const char* path, bool inScene);
// True when a video failed since the last call (or the player's start): it
// did not open (a missing or damaged file, no tile layout, no tile), or it
// ended on a damaged frame. A video that plays to its end is no failure.
bool FmvTakeFailure();
// Stops and releases the video sound, closes the stream, releases the tile
// textures (except the cached tile 0), meshes and the material. Nothing
// without a video.
void FmvClose();
// The per-frame step: decodes a frame when none is waiting, queues its
// sound, and shows it when the video clock reaches its time.
void FmvUpdate();
// Draws the current picture; nothing before the first one.
void FmvDraw();
// True when the player is enabled and a video stream is open.
bool FmvIsPlaying();
// The 4x4 matrix (rows, translation in the last) that places scene tiles;
// taken by the next open.
void FmvSetSceneMatrix(const float matrix[16]);
// The texture of tile 0, or null without tiles. Tile 0's texture is kept
// when its video closes and reused by the next video of the same size, so a
// looping track video shows on the same texture object.
N3D_TEXTURE* FmvGetTexture();
// Pauses the video (and its sound buffer) or resumes it.
void FmvSetPaused(int32_t paused);
// A non-zero flag makes every following video play silently until cleared.
void FmvSetAudioDisabled(int32_t flag);
// The video sound's volume (hundredths of a decibel) for the next play and,
// with apply, the playing one. 0 with apply and no video sound running.
int32_t FmvSetVolume(int32_t volume, int32_t apply);

// One tile: a texture that takes a rectangle of the picture.
struct FmvTile {
  N3D_TEXTURE* texture;
  N3D_COMPONENT* mesh;  // scene mode only
  int32_t x, y;         // in the picture
  int32_t width;
  int32_t height;     // picture rows the tile covers
  int32_t rowsBelow;  // picture rows under the tile's lower edge
  bool is16;
  float u, v;  // texel extents (screen mode)
};

// What tests read of the player.
struct FmvPlayerView {
  const VideoTesselStream* stream;
  bool screenMode;
  int32_t nominalWidth, nominalHeight;
  bool doubled;
  int32_t tileCount;
  const FmvTile* const* tiles;
  const N3D_MATERIAL* material;
  const float* videoMatrix;
  bool soundRunning;
  uint32_t writePosition;
  bool audioDisabled;
};
FmvPlayerView FmvGetPlayerView();
