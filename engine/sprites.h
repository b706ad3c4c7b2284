// Effect sprites: single textured quads placed in the world (glows, flashes,
// muzzle fire, pick-up halos, shield bubbles, projectile streaks).
//
// The engine keeps a table of 256 sprites. Each has a shape that decides how
// its quad faces the camera, a position, half sizes, an optional axis, an
// in-plane rotation, a colour, a material and texture and an optional
// texture-strip frame. The visible sprites are drawn once per frame through
// one shared sprite mesh, after the particles, by N3D_DrawParticles; the
// table is cleared and freed with the particle tables. Window thread only.
#pragma once

#include <cstdint>

#include "engine/device/n3d_device.h"

struct N3D_CAMERA;
struct N3D_COMPONENT;

constexpr int kSpriteCount = 256;
constexpr int kSpriteMeshVertices = 4 * kSpriteCount;
constexpr int kSpriteMeshTriangles = 2 * kSpriteCount;

// Shapes, with the keywords the track description files use.
enum N3D_SPRITESHAPE : uint32_t {
  kSpriteBall = 0,      // "BALL": faces the camera, upright on the screen
  kSpriteSpinning = 1,  // "SPINNING": faces the camera, turned by the rotation
  kSpriteCylinder = 2,  // "CYLINDER": a band along the axis, turned towards the camera
  kSpritePlane = 3,     // "PLANE": in the plane perpendicular to the axis, turned
  kSpriteEllipse = 4,   // "ELLIPSE": faces the camera, stretched along the axis's image
};
// The shape a keyword names (any case), or -1.
int N3D_SpriteShapeFromKeyword(const char* keyword);

constexpr uint32_t kSpriteInUse = 0x1;
constexpr uint32_t kSpriteVisible = 0x2;

struct N3D_SPRITE {
  uint32_t shape;
  float position[3];
  float width, height;  // half extents
  float depthOffset;    // pulled this far towards the camera along the line of sight
  N3D_MATERIAL* material;
  N3D_TEXTURE* texture;
  float axis[3];
  float rotation[2];  // cosine and sine of the in-plane angle
  float colour[4];    // the quad takes red, green and blue
  uint16_t frameCount;  // frames of a texture strip stacked along v; 0 = whole texture
  uint16_t frame;
  float axisFade;  // CYLINDER: 0 none, else the squared cosine above which the band fades
  uint32_t flags;
};

extern N3D_SPRITE gSprites[kSpriteCount];
// The two shared white materials sprites start on.
extern N3D_MATERIAL* gSpriteMaterialUntextured;
extern N3D_MATERIAL* gSpriteMaterialTextured;

// The first free record, in use and visible on the untextured default
// material, white, 1 x 1, unturned; null when 256 are in use.
N3D_SPRITE* N3D_CreateSprite(uint32_t shape, uint16_t frameCount);
void N3D_DeleteSprite(N3D_SPRITE* sprite);
int N3D_SpritesInUse();

// Setters; each does nothing for a null sprite.
void N3D_SetSpritePosition(N3D_SPRITE* sprite, const float position[3]);
void N3D_SetSpritePositionXYZ(N3D_SPRITE* sprite, float x, float y, float z);
void N3D_SetSpriteSize(N3D_SPRITE* sprite, float halfWidth, float halfHeight);
void N3D_SetSpriteDepthOffset(N3D_SPRITE* sprite, float distance);
void N3D_SetSpriteMaterial(N3D_SPRITE* sprite, N3D_MATERIAL* material);
// A sprite on the untextured default material moves to the textured one when
// given a texture, and back when given none; other materials stay.
void N3D_SetSpriteTexture(N3D_SPRITE* sprite, N3D_TEXTURE* texture);
void N3D_SetSpriteAxis(N3D_SPRITE* sprite, const float axis[3]);
void N3D_SetSpriteAxisXYZ(N3D_SPRITE* sprite, float x, float y, float z);
void N3D_SetSpriteColour(N3D_SPRITE* sprite, const float rgba[4]);
void N3D_SetSpriteColourRGB(N3D_SPRITE* sprite, float r, float g, float b);
void N3D_ShowSprite(N3D_SPRITE* sprite);
void N3D_HideSprite(N3D_SPRITE* sprite);
// Turns the rotation by the angle t given as its sine and cosine.
void N3D_RotateSprite(N3D_SPRITE* sprite, float sine, float cosine);
void N3D_SetSpriteFrame(N3D_SPRITE* sprite, uint16_t frame);

// The shared mesh and the default materials, built on first use; null when
// the mesh cannot be made.
N3D_COMPONENT* N3D_BuildSpriteMesh();
// The visible sprites in the sprite window of the camera, drawn.
void N3D_DrawSprites(N3D_VIEWPORT* viewport, const N3D_CAMERA* camera);
// The table zeroed, and the mesh and default materials let go (built again
// on next use). Called with the particle tables.
void N3D_ClearSpriteTable();
void N3D_FreeSpriteMesh();
