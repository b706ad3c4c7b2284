/*
 * Keeps a fixed table of quad sprites and turns the visible ones into one mesh drawn with a single
 * call. Callers take a record, change it through the setters and give it back; the setters touch
 * only the record, and no geometry comes of it until N3D_DrawSprites runs. There Corners works out
 * four world points per sprite from its shape and the camera's view, and the quads are packed into
 * the shared mesh with one material range each. N3D_BuildSpriteMesh makes that mesh and the two
 * default materials on first need, so creating and drawing both go through it.
 */
#include "engine/sprites.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "engine/camera.h"
#include "engine/component.h"
#include "engine/material.h"
#include "engine/particles.h"

// A slot is taken while its kSpriteInUse flag is set. Records never move, so a caller's pointer
// holds until the sprite is deleted or the table cleared.
N3D_SPRITE gSprites[kSpriteCount];
N3D_MATERIAL* gSpriteMaterialUntextured = nullptr;
N3D_MATERIAL* gSpriteMaterialTextured = nullptr;

namespace {

// Must equal the number of records with kSpriteInUse set: N3D_CreateSprite refuses on this count
// alone, before it looks at the table.
int gSpritesUsed = 0;
N3D_COMPONENT* gSpriteMesh = nullptr;

// The index of a keyword is its N3D_SPRITESHAPE value, so the order here must follow the enum.
const char* const kShapeKeywords[] = {"BALL", "SPINNING", "CYLINDER", "PLANE", "ELLIPSE"};
// The fixed texture u of a quad's corners.
const float kCornerU[4] = {1.0f, 0.0f, 0.0f, 1.0f};

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// The result goes through temporaries so that out may be one of the inputs.
void Cross(float out[3], const float a[3], const float b[3]) {
  const float x = a[1] * b[2] - a[2] * b[1];
  const float y = a[2] * b[0] - a[0] * b[2];
  const float z = a[0] * b[1] - a[1] * b[0];
  out[0] = x, out[1] = y, out[2] = z;
}
// A zero vector stays zero.
void Unit(float v[3]) {
  const float length = std::sqrt(Dot(v, v));
  const float k = length > 0.0f ? 1.0f / length : 0.0f;
  for (int i = 0; i < 3; ++i) v[i] *= k;
}

// Everything the template does not set stays zero. The result is null if N3D_CreateMaterial leaves
// the pointer untouched.
N3D_MATERIAL* DefaultMaterial(uint32_t mode) {
  N3D_MATERIAL templ = {};
  templ.diffuse[0] = templ.diffuse[1] = templ.diffuse[2] = 1.0f;
  templ.shadingMode = mode;
  templ.flags = kEffectMaterialFlags | N3D_BlendMaterialFlags(N3D_DeviceBlendBit(false));
  N3D_MATERIAL* material = nullptr;
  N3D_CreateMaterial(&material, &templ, true);
  return material;
}

// The quad's corners Q1..Q4 of one sprite, and the colour factor its shape
// gives.
void Corners(const N3D_SPRITE& s, const N3D_EFFECTVIEW& view, float q[4][3], float* fade) {
  const float* A = s.axis;
  const float W = s.width, H = s.height;
  const float co = s.rotation[0], si = s.rotation[1];
  const float* p = s.position;
  float r[3] = {p[0] - view.C[0], p[1] - view.C[1], p[2] - view.C[2]};
  float pulled[3] = {p[0], p[1], p[2]};
  if (s.depthOffset != 0.0f) {
    // Scaling the whole offset from the camera, not just its depth, keeps the point on its line of
    // sight. With depth 10 and depthOffset 2, k is 0.2 and the point lands at 80% of the way,
    // depth 8. The depth must not be 0 here.
    const float k = s.depthOffset / Dot(r, view.F);
    for (int i = 0; i < 3; ++i) pulled[i] = p[i] - k * r[i];
  }
  const float* S = view.S;
  const float* U = view.U;
  *fade = 1.0f;
  switch (s.shape) {
    case kSpriteSpinning:
      // Unturned (1, 0), the corners lie on the S and U directions themselves, at W and H, so the
      // quad is a diamond whose half diagonals are W and H. With W = H = 1 it takes an eighth of a
      // turn to give an upright square, with half sides of about 0.707.
      for (int i = 0; i < 3; ++i) {
        q[0][i] = pulled[i] + co * W * S[i] + si * H * U[i];
        q[1][i] = pulled[i] - si * W * S[i] + co * H * U[i];
        q[2][i] = pulled[i] - co * W * S[i] - si * H * U[i];
        q[3][i] = pulled[i] + si * W * S[i] - co * H * U[i];
      }
      return;
    case kSpriteCylinder: {
      float side[3];
      // The side is perpendicular to both the view offset and the axis, which turns the flat band
      // towards the camera. The band runs from the position to position + axis, so the axis length
      // is its length; height and depthOffset play no part.
      Cross(side, r, A);
      Unit(side);
      for (int i = 0; i < 3; ++i) {
        q[0][i] = p[i] + W * side[i];
        q[1][i] = p[i] - W * side[i];
        q[2][i] = p[i] + A[i] - W * side[i];
        q[3][i] = p[i] + A[i] + W * side[i];
      }
      // Seen end on, the band fades out.
      const float k = s.axisFade;
      // ra * ra / lengths is the squared cosine between view offset and axis. With axisFade 0.75
      // and a squared cosine of 0.9 the factor is 0.1 / 0.25 = 0.4; it is 1 at the threshold and 0
      // exactly end on. The range test also keeps 1 - k above 0.
      if (k > 0.0f && k < 1.0f) {
        const float ra = Dot(r, A);
        const float lengths = Dot(r, r) * Dot(A, A);
        if (ra * ra > k * lengths) *fade = (1.0f - ra * ra / lengths) / (1.0f - k);
      }
      return;
    }
    case kSpritePlane: {
      // An axis along the first world axis takes its side from the second.
      static const float kX[3] = {1.0f, 0.0f, 0.0f};
      static const float kY[3] = {0.0f, 1.0f, 0.0f};
      float a[3], b[3];
      Cross(a, A, kX);
      Unit(a);
      // Unit leaves a zero vector at exactly 0, so this equality test catches the parallel case. A
      // zero axis fails both tries and collapses the quad to its position.
      if (Dot(a, a) == 0.0f) {
        Cross(a, A, kY);
        Unit(a);
      }
      // a has length 1 and is perpendicular to A, so b has the length of A: the axis should be a
      // unit vector for H to be the real half height.
      Cross(b, a, A);
      float a2[3], b2[3];
      for (int i = 0; i < 3; ++i) {
        a2[i] = si != 0.0f ? co * a[i] + si * b[i] : a[i];
        b2[i] = si != 0.0f ? co * b[i] - si * a[i] : b[i];
      }
      for (int i = 0; i < 3; ++i) {
        q[0][i] = p[i] + W * a2[i] + H * b2[i];
        q[1][i] = p[i] - W * a2[i] + H * b2[i];
        q[2][i] = p[i] - W * a2[i] - H * b2[i];
        q[3][i] = p[i] + W * a2[i] - H * b2[i];
      }
      return;
    }
    case kSpriteEllipse: {
      float x0 = Dot(A, S), y0 = Dot(A, U);
      const float image = std::sqrt(x0 * x0 + y0 * y0);
      // An axis along the line of sight has no screen image: a square W
      // across.
      if (image == 0.0f) x0 = W, y0 = 0.0f;
      // The half length along the image is the larger of the image length and W, and the half
      // width across it is W; height is not used. An image of (3, 4) with W = 2 gives m = 0.4, so
      // the length stays 5 and only the width is scaled. With W = 10, m is 2 and the image grows
      // to (6, 8), length 10, which makes a square.
      const float m = image == 0.0f ? 1.0f : W / image;
      const float x = m > 1.0f ? m * x0 : x0;
      const float y = m > 1.0f ? m * y0 : y0;
      const float af = image == 0.0f ? 0.0f : Dot(A, view.F);
      float e1[3], e2[3];
      for (int i = 0; i < 3; ++i) {
        // e1 is the full edge along the axis. It keeps the axis's part along view.F, so the quad
        // leans in depth as the axis does. e2 is the full edge across, 2 * W long.
        e1[i] = 2.0f * af * view.F[i] + 2.0f * x * S[i] + 2.0f * y * U[i];
        e2[i] = 2.0f * m * y0 * S[i] - 2.0f * m * x0 * U[i];
      }
      for (int i = 0; i < 3; ++i) {
        q[0][i] = pulled[i] + e1[i] / 2.0f + e2[i] / 2.0f;
        q[1][i] = q[0][i] - e1[i];
        q[2][i] = q[1][i] - e2[i];
        q[3][i] = q[2][i] + e1[i];
      }
      return;
    }
    default:  // kSpriteBall
      for (int i = 0; i < 3; ++i) {
        q[0][i] = pulled[i] + W * S[i] + H * U[i];
        q[1][i] = pulled[i] - W * S[i] + H * U[i];
        q[2][i] = pulled[i] - W * S[i] - H * U[i];
        q[3][i] = pulled[i] + W * S[i] - H * U[i];
      }
      return;
  }
}

}  // namespace

int N3D_SpriteShapeFromKeyword(const char* keyword) {
  if (!keyword) return -1;
  for (int i = 0; i < 5; ++i)
    if (strcasecmp(keyword, kShapeKeywords[i]) == 0) return i;
  return -1;
}

N3D_SPRITE* N3D_CreateSprite(uint32_t shape, uint16_t frameCount) {
  if (gSpritesUsed >= kSpriteCount) return nullptr;
  // The mesh comes first because the default materials are made with it, and the new record takes
  // one of them below.
  N3D_BuildSpriteMesh();
  for (N3D_SPRITE& s : gSprites) {
    if (s.flags & kSpriteInUse) continue;
    std::memset(static_cast<void*>(&s), 0, sizeof s);
    s.shape = shape;
    s.frameCount = frameCount;
    s.flags = kSpriteInUse | kSpriteVisible;
    s.material = gSpriteMaterialUntextured;
    s.colour[0] = s.colour[1] = s.colour[2] = 1.0f;
    s.width = s.height = 1.0f;
    // A cosine of 1 and sine of 0 mean unturned. Left at 0, both would shrink a spinning sprite to
    // a point.
    s.rotation[0] = 1.0f;
    ++gSpritesUsed;
    return &s;
  }
  return nullptr;
}

// The flag test makes a second delete of the same record harmless to the count. The material and
// texture pointers are dropped, not released: they stay the caller's.
void N3D_DeleteSprite(N3D_SPRITE* sprite) {
  if (!sprite || !(sprite->flags & kSpriteInUse)) return;
  std::memset(static_cast<void*>(sprite), 0, sizeof *sprite);
  --gSpritesUsed;
}

int N3D_SpritesInUse() { return gSpritesUsed; }

void N3D_SetSpritePosition(N3D_SPRITE* sprite, const float position[3]) {
  if (sprite) std::memcpy(sprite->position, position, sizeof sprite->position);
}

void N3D_SetSpritePositionXYZ(N3D_SPRITE* sprite, float x, float y, float z) {
  const float position[3] = {x, y, z};
  N3D_SetSpritePosition(sprite, position);
}

void N3D_SetSpriteSize(N3D_SPRITE* sprite, float halfWidth, float halfHeight) {
  if (!sprite) return;
  sprite->width = halfWidth;
  sprite->height = halfHeight;
}

void N3D_SetSpriteDepthOffset(N3D_SPRITE* sprite, float distance) {
  if (sprite) sprite->depthOffset = distance;
}

void N3D_SetSpriteMaterial(N3D_SPRITE* sprite, N3D_MATERIAL* material) {
  if (sprite) sprite->material = material;
}

// The swap goes by the material held at the moment of the call, so a material set afterwards
// through N3D_SetSpriteMaterial replaces whatever was chosen here.
void N3D_SetSpriteTexture(N3D_SPRITE* sprite, N3D_TEXTURE* texture) {
  if (!sprite) return;
  sprite->texture = texture;
  if (texture && sprite->material == gSpriteMaterialUntextured)
    sprite->material = gSpriteMaterialTextured;
  else if (!texture && sprite->material == gSpriteMaterialTextured)
    sprite->material = gSpriteMaterialUntextured;
}

void N3D_SetSpriteAxis(N3D_SPRITE* sprite, const float axis[3]) {
  if (sprite) std::memcpy(sprite->axis, axis, sizeof sprite->axis);
}

void N3D_SetSpriteAxisXYZ(N3D_SPRITE* sprite, float x, float y, float z) {
  const float axis[3] = {x, y, z};
  N3D_SetSpriteAxis(sprite, axis);
}

void N3D_SetSpriteColour(N3D_SPRITE* sprite, const float rgba[4]) {
  if (sprite) std::memcpy(sprite->colour, rgba, sizeof sprite->colour);
}

void N3D_SetSpriteColourRGB(N3D_SPRITE* sprite, float r, float g, float b) {
  if (!sprite) return;
  sprite->colour[0] = r;
  sprite->colour[1] = g;
  sprite->colour[2] = b;
}

void N3D_ShowSprite(N3D_SPRITE* sprite) {
  if (sprite) sprite->flags |= kSpriteVisible;
}

void N3D_HideSprite(N3D_SPRITE* sprite) {
  if (sprite) sprite->flags &= ~kSpriteVisible;
}

void N3D_RotateSprite(N3D_SPRITE* sprite, float sine, float cosine) {
  if (!sprite) return;
  // Both old values are read before either is written. The stored angle falls by t: from (1, 0), a
  // sine of 1 and cosine of 0 give (0, -1). Nothing normalises the pair, so a sine and cosine not
  // of unit length change the sprite's size as well.
  const float co = sprite->rotation[0], si = sprite->rotation[1];
  sprite->rotation[0] = co * cosine + si * sine;
  sprite->rotation[1] = si * cosine - co * sine;
}

void N3D_SetSpriteFrame(N3D_SPRITE* sprite, uint16_t frame) {
  if (sprite) sprite->frame = frame;
}

N3D_COMPONENT* N3D_BuildSpriteMesh() {
  if (gSpriteMesh) return gSpriteMesh;
  gSpriteMesh = N3D_CreateEffectMesh(kSpriteMeshVertices, kSpriteMeshTriangles, kSpriteCount);
  if (!gSpriteMesh) return nullptr;
  N3D_TRIANGLESET* set = gSpriteMesh->triangleSet;
  for (int q = 0; q < kSpriteCount; ++q) {
    for (int k = 0; k < 4; ++k) {
      N3D_VERTEX& v = set->vertices[4 * q + k];
      // The normal fields carry the quad's colour, here white; N3D_DrawSprites writes the sprite's
      // own each frame. u is set only here, while v is written again per frame.
      v.nx = v.ny = v.nz = 1.0f;
      v.u = kCornerU[k];
      v.v = k < 2 ? 1.0f : 0.0f;
    }
    const uint16_t first = uint16_t(4 * q);
    // Both triangles wound alike, facing the camera for the camera-facing
    // shapes, so that a one-sided material culls the quad whole or not at all.
    set->triangles[2 * q] = {{first, uint16_t(first + 2), uint16_t(first + 1)}, {0, 0, 0}};
    set->triangles[2 * q + 1] = {{first, uint16_t(first + 3), uint16_t(first + 2)}, {0, 0, 0}};
    // Quad q owns triangles 2q and 2q + 1 for good, so drawing never has to touch the indices or
    // the ranges' extents.
    gSpriteMesh->firstTriangles[q] = 2 * q;
    gSpriteMesh->triangleCounts[q] = 2;
  }
  gSpriteMaterialTextured = DefaultMaterial(9);
  gSpriteMaterialUntextured = DefaultMaterial(3);
  return gSpriteMesh;
}

void N3D_DrawSprites(N3D_VIEWPORT* viewport, const N3D_CAMERA* camera) {
  N3D_COMPONENT* mesh = N3D_BuildSpriteMesh();
  if (!mesh || !camera) return;
  const N3D_EFFECTVIEW view = N3D_GetEffectView(camera);
  N3D_TRIANGLESET* set = mesh->triangleSet;
  int built = 0;
  for (const N3D_SPRITE& s : gSprites) {
    if ((s.flags & (kSpriteInUse | kSpriteVisible)) != (kSpriteInUse | kSpriteVisible)) continue;
    const float r[3] = {s.position[0] - view.C[0], s.position[1] - view.C[1],
                        s.position[2] - view.C[2]};
    const float depth = Dot(view.F, r);
    // Written as a negated test so that a depth that is not a number is skipped too.
    if (!(depth >= gSpriteWindow.nearest && depth <= gSpriteWindow.farthest)) continue;
    float q[4][3], fade;
    Corners(s, view, q, &fade);
    float v[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    if (s.frameCount) {
      const float n = float(s.frameCount);
      // Strip frames are stacked along v, the first two corners taking the far edge. Frame 1 of 4
      // gives 0.5 and 0.25.
      v[0] = v[1] = float(s.frame + 1) / n;
      v[2] = v[3] = float(s.frame) / n;
    }
    for (int k = 0; k < 4; ++k) {
      N3D_VERTEX& vertex = set->vertices[4 * built + k];
      vertex.x = q[k][0], vertex.y = q[k][1], vertex.z = q[k][2];
      vertex.nx = s.colour[0] * fade, vertex.ny = s.colour[1] * fade, vertex.nz = s.colour[2] * fade;
      vertex.v = v[k];
    }
    // The planes were made from the zeroed vertices: a one-sided material
    // needs its quad's real facing.
    if (s.material && !(s.material->flags & kMaterialTwoSided)) {
      N3D_ComputeFacePlane(set, uint32_t(2 * built));
      N3D_ComputeFacePlane(set, uint32_t(2 * built + 1));
    }
    // Range number and quad number are the same, so each sprite keeps its own material and texture
    // in the shared mesh.
    mesh->materials[built] = s.material;
    mesh->textures[built] = s.texture;
    ++built;
  }
  if (built == 0) return;
  // The counts cut the mesh to this frame's quads: 3 sprites give 12 vertices, 6 triangles and 3
  // ranges. Older quads beyond that stay in the arrays undrawn, and a later frame can raise the
  // counts again up to the full table.
  set->vertexCount = uint16_t(4 * built);
  set->triangleCount = uint16_t(2 * built);
  mesh->rangeCount = built;
  // The corners are already in world space, so no matrix is passed.
  N3D_DrawComponent(mesh, nullptr, kEffectNodeFlags);
}

void N3D_ClearSpriteTable() {
  std::memset(static_cast<void*>(gSprites), 0, sizeof gSprites);
  gSpritesUsed = 0;
}

// Sprites hold plain pointers to the default materials, so the table has to be cleared along with
// this. The nulled mesh pointer is what makes N3D_BuildSpriteMesh build again.
void N3D_FreeSpriteMesh() {
  N3D_DestroyEffectMesh(gSpriteMesh);
  gSpriteMesh = nullptr;
  if (gSpriteMaterialTextured) N3D_ReleaseMaterial(gSpriteMaterialTextured, false);
  if (gSpriteMaterialUntextured) N3D_ReleaseMaterial(gSpriteMaterialUntextured, false);
  gSpriteMaterialTextured = gSpriteMaterialUntextured = nullptr;
}
