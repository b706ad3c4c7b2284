// The vertex cache the transformed vertices of the mesh being drawn live in,
// as the device library receives them, indexed by source vertex; the
// vertices clipping makes follow the mesh's highest referenced vertex.
// Window thread only; the cache, the emitted triangle list and the counters
// are engine-wide and valid for one draw.
#pragma once

#include <cstdint>

#include "engine/device/n3d_device.h"

constexpr int kVertexCacheSize = 4096;

// Flags of N3D_CACHEVERTEX.flags: the outside codes, then the draw's marks.
constexpr uint32_t kCacheBelow = 0x1;        // y' <= -z'
constexpr uint32_t kCacheAbove = 0x2;        // y' >= z'
constexpr uint32_t kCacheLeft = 0x4;         // x' <= -z'
constexpr uint32_t kCacheRight = 0x8;        // x' >= z'
constexpr uint32_t kCacheNear = 0x10;        // z' < 1
constexpr uint32_t kCacheFar = 0x20;         // z' >= the camera's far / near
constexpr uint32_t kCacheClipCodes = 0x1F;   // the planes triangles are clipped against
constexpr uint32_t kCacheReferenced = 0x40;  // used by a visible triangle
constexpr uint32_t kCacheTransformed = 0x80; // transformed this draw (and every clip vertex)
constexpr uint32_t kCacheLightPending = 0x100;
constexpr uint32_t kCacheTexGenerated = 0x800;

extern N3D_CACHEVERTEX gVertexCache[kVertexCacheSize];
