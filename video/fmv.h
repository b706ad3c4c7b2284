// The video player: draws a block-coded video either as 2D rectangles on
// the screen or as textured quads in the 3D scene (the tracks' video walls
// use its first tile texture). One module-level player.
//
// This build has no video decoder behind the player: it starts and stops,
// but no video ever opens, so nothing plays and nothing is drawn.
#pragma once

#include <cstdint>

struct N3D_TEXTURE;

// Resets the player at system start (enabled, no stream). Returns 1.
int FmvInit();
// Closes any video, disables the player, releases the cached tile texture.
void FmvShutdown();
// Opens a video to be drawn in the 3D scene at the last scene matrix.
bool FmvOpenInScene(const char* path);
// Opens a video drawn as 2D rectangles at (x, y) of the screen, scaled to
// width x height (-1: the display mode's size).
bool FmvOpenOnScreen(const char* path, int32_t x, int32_t y, int32_t width, int32_t height);
// A non-zero flag makes every following video play silently until cleared.
void FmvSetAudioDisabled(int32_t flag);
// The video sound's volume (hundredths of a decibel) for the next play and,
// with apply, the playing one; 0 with apply and no video sound.
int32_t FmvSetVolume(int32_t volume, int32_t apply);
// The 4x4 matrix that places scene-mode tiles; taken by the next open.
void FmvSetSceneMatrix(const float matrix[16]);
// The per-frame step; nothing without a playing video.
void FmvUpdate();
// True when the player is enabled and a video stream is open.
bool FmvIsPlaying();
// Draws the current frame; called by the render passes only while playing.
void FmvDraw();
// The texture of tile 0 of the open video, or none.
N3D_TEXTURE* FmvGetTexture();
// Closes the playing video, if any, with its sound, textures and material.
void FmvClose();
