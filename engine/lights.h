// Lights and the engine's per-vertex lighting. Every viewport has an ambient
// light of its own (its colour is the viewport's ambient colour) and the
// lights made while it is current hang under it as its children. Before a
// mesh is drawn its lights are brought into the mesh's object space once
// (N3D_TransformLights), lights out of reach of the mesh's bounding sphere
// are marked to be skipped, and each vertex a frame draws is lit once
// (N3D_LightVertex). Window thread only.
#pragma once

#include <cstdint>

#include "engine/component.h"
#include "engine/entity.h"

// Light kinds: one bit each.
constexpr uint32_t kLightAmbient = 0x1;
constexpr uint32_t kLightDirectionalSpecular = 0x2;
constexpr uint32_t kLightDirectional = 0x4;
constexpr uint32_t kLightLocalDirectional = 0x8;
constexpr uint32_t kLightPointUnlit = 0x10;
constexpr uint32_t kLightInert = 0x20;
constexpr uint32_t kLightPoint = 0x40;
constexpr uint32_t kLightPointFlat = 0x80;
// Bits of the kind word beside the kind: switched off (skipped; the engine
// only reads it) and out of range of the mesh being drawn.
constexpr uint32_t kLightSwitchedOff = 0x80000000;
constexpr uint32_t kLightOutOfRange = 0x40000000;

// The material of the range being drawn: the mesh drawing publishes it
// before each range; the specular highlight reads its specular power and the
// scaled effect generators its specular red.
extern const N3D_MATERIAL* gCurrentMaterial;

struct N3D_LIGHT : N3D_ENTITY {
  // A light of the kind (any word: one that is not one of the eight kinds
  // lights nothing).
  explicit N3D_LIGHT(uint32_t kindWord);

  // Points a directional light at the target (kinds 2, 4, 8, 32): the entity
  // looks at it with up (0, 1, 0) and the direction becomes the third row of
  // the local matrix. Other kinds ignore it. True.
  virtual bool SetDirection(const float targetPoint[3]);
  // The entity's position (kind 1 ignores it). True.
  virtual bool SetPosition(const float p[3]);
  // Adds this light's share to the colour sum (and the specular sum) for a
  // vertex in the current object space; true when the light counts as
  // lighting it.
  virtual bool AddContribution(const N3D_VERTEX& vertex, float colourSum[3], float* specularSum);

  // Colour and luminance. True.
  bool SetColour(const float rgba[4]);
  // Range (0 means 1.0), its square and the inverse square. True.
  bool SetRange(float newRange);

  uint32_t kind;
  float colour[4] = {};
  float range = 0.0f;
  float inverseRangeSquared = 0.0f;
  float rangeSquared = 0.0f;
  float direction[3] = {};      // world space
  float unit[3] = {};           // L: unit vector in the current object space
  float objectSpace[3] = {};    // position or direction in the current object space
  float luminance = 0.0f;       // 0.299 R + 0.587 G + 0.114 B
  uint32_t falloff = 0;         // kind 64: 0 plain, 1 and 2 steeper curves
};

// The current viewport's ambient colour. False without a current viewport.
bool N3D_SetAmbientLight(float r, float g, float b);
// A registered light of the kind (one of the eight kind bits), child of the
// current viewport's ambient light. False, out null, for any other kind, a
// full entity pool or no current viewport.
bool N3D_CreateLight(N3D_LIGHT** out, uint32_t kind);
// Brings the current viewport's lights into the object space of node (world
// matrix, null for the identity) and marks those out of reach of the node's
// bounding sphere. True.
bool N3D_TransformLights(const N3D_ENTITY* node, const Mat4* matrix);
// Lights one cache vertex from its source vertex: the ambient colour plus
// every light in reach; when some light counted, the colour channels are
// clamped to 0..1 and the specular to 1. True.
bool N3D_LightVertex(N3D_CACHEVERTEX* out, const N3D_VERTEX* source);
