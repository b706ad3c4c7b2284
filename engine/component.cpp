/*
 * Builds components, keeps their per-range arrays in step and finds or destroys them through the
 * shared pool. The four arrays are parallel and share one capacity, so every setter grows them
 * together before it writes an index. Triangle sets, materials and textures are only pointed to,
 * and must outlive their use here. Creation ends with registration in the pool, and deletion
 * begins with removal from it.
 */
#include "engine/component.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "engine/engine_objects.h"
#include "engine/material.h"

namespace {

// Entries move by memcpy, so T must be trivially copyable; the trailing parentheses zero the new
// ones. A null array is fine and simply yields zeroed storage.
template <typename T>
void Resize(T*& array, int oldCount, int newCount) {
  T* grown = new T[newCount]();
  if (array && oldCount > 0) std::memcpy(grown, array, sizeof(T) * size_t(oldCount));
  delete[] array;
  array = grown;
}

}  // namespace

N3D_COMPONENT::~N3D_COMPONENT() {
  delete[] name;
  delete[] materials;
  delete[] textures;
  delete[] firstTriangles;
  delete[] triangleCounts;
}

bool N3D_COMPONENT::SetTriangleSet(N3D_TRIANGLESET* set) {
  triangleSet = set;
  return true;
}

void N3D_COMPONENT::Grow(int n) {
  if (n <= capacity) return;
  // The four spare entries save reallocations: asking for 3 gives 7, so the next four appended
  // ranges need no new arrays. Pointers into the old arrays become invalid.
  const int newCapacity = n + 4;
  Resize(materials, capacity, newCapacity);
  Resize(textures, capacity, newCapacity);
  Resize(firstTriangles, capacity, newCapacity);
  Resize(triangleCounts, capacity, newCapacity);
  capacity = newCapacity;
}

void N3D_COMPONENT::SetRange(N3D_MATERIAL* material, uint16_t triangleCount, int index) {
  if (index < 0) return;
  Grow(index + 1);
  materials[index] = material;
  if (material && (material->flags & kMaterialTranslucent)) flags |= kComponentTranslucent;
  // Fill ranges in ascending order: with counts 100 and 50, range 1 starts at 100 and range 2 at
  // 150. Changing an earlier count later does not move the ranges after it.
  firstTriangles[index] =
      index == 0 ? 0 : firstTriangles[index - 1] + triangleCounts[index - 1];
  triangleCounts[index] = triangleCount;
  if (rangeCount < index + 1) rangeCount = index + 1;
}

bool N3D_COMPONENT::SetTexture(N3D_TEXTURE* texture, int index) {
  if (index < 0) return false;
  Grow(index + 1);
  textures[index] = texture;
  flags |= kComponentTextured;
  if (rangeCount < index + 1) rangeCount = index + 1;
  return true;
}

bool N3D_COMPONENT::AddRange(N3D_MATERIAL* material, N3D_TEXTURE* texture) {
  Grow(rangeCount + 1);
  materials[rangeCount] = material;
  textures[rangeCount] = texture;
  // The new range draws nothing until SetRange is called for its index, which works out the start
  // and count.
  firstTriangles[rangeCount] = 0;
  triangleCounts[rangeCount] = 0;
  ++rangeCount;
  return true;
}

void N3D_COMPONENT::GetVertexCount(uint16_t* out) const {
  *out = triangleSet ? triangleSet->vertexCount : 0;
}

void N3D_COMPONENT::GetBoundingBox(float out[6]) const {
  // The limits start inverted so that the first vertex replaces both. With no set or no vertices
  // they stay that way, each maximum below its minimum.
  out[0] = out[1] = out[2] = -3.4028235e38f;
  out[3] = out[4] = out[5] = 3.4028235e38f;
  if (!triangleSet) return;
  for (uint32_t i = 0; i < triangleSet->vertexCount; ++i) {
    const float p[3] = {triangleSet->vertices[i].x, triangleSet->vertices[i].y,
                        triangleSet->vertices[i].z};
    for (int k = 0; k < 3; ++k) {
      if (p[k] > out[k]) out[k] = p[k];
      if (p[k] < out[k + 3]) out[k + 3] = p[k];
    }
  }
}

// A box from (0, 0, 0) to (4, 3, 0) gives centre (2, 1.5, 0) and radius 2.5. The sphere encloses
// the box, so it can be larger than the vertices need.
void N3D_COMPONENT::GetBoundingSphere(float* radius, float centre[3]) const {
  float box[6];
  GetBoundingBox(box);
  float d2 = 0.0f;
  for (int k = 0; k < 3; ++k) {
    centre[k] = (box[k] + box[k + 3]) * 0.5f;
    float d = box[k] - box[k + 3];
    d2 += d * d;
  }
  *radius = std::sqrt(d2) * 0.5f;
}

bool N3D_CreateComponent(N3D_COMPONENT** out, int rangeCapacity, const char* name) {
  *out = nullptr;
  auto* component = new N3D_COMPONENT();
  if (rangeCapacity > 0) {
    component->materials = new N3D_MATERIAL*[rangeCapacity]();
    component->textures = new N3D_TEXTURE*[rangeCapacity]();
    component->firstTriangles = new uint32_t[rangeCapacity]();
    component->triangleCounts = new uint16_t[rangeCapacity]();
    component->capacity = rangeCapacity;
    // The ranges already count as present, so SetRange fills them from index 0 while AddRange
    // appends after them.
    component->rangeCount = rangeCapacity;
  }
  if (name) {
    const size_t length = std::strlen(name);
    component->name = new char[length + 1];
    std::memcpy(component->name, name, length + 1);
  }
  // A refused component was never registered, so it is deleted directly; its destructor frees the
  // arrays and name.
  if (!gComponentPool.Add(component)) {
    delete component;
    return false;
  }
  *out = component;
  return true;
}

bool N3D_FindComponent(N3D_COMPONENT** out, const char* name, int first, int last) {
  *out = nullptr;
  if (!name || !*name) return false;
  if (first < 0) first = 0;
  // Both ends are inclusive and clamped to the pool, so an oversized last searches to the end;
  // empty slots are skipped.
  if (last >= gComponentPool.Count()) last = gComponentPool.Count() - 1;
  for (int i = first; i <= last; ++i) {
    auto* component = static_cast<N3D_COMPONENT*>(gComponentPool.Slot(i));
    if (component && component->name && strcasecmp(component->name, name) == 0) {
      *out = component;
      return true;
    }
  }
  return false;
}

int N3D_GetComponentIndex(const N3D_COMPONENT* component) {
  return component ? gComponentPool.IndexOf(component) : -1;
}

bool N3D_DeleteComponent(N3D_COMPONENT* component) {
  // Removal doubles as the membership test: a pointer the pool does not hold is never deleted.
  if (!component || !gComponentPool.Remove(component)) return false;
  delete component;
  return true;
}

void N3D_DeleteAllComponents() {
  for (int i = 0; i < gComponentPool.Count(); ++i)
    if (auto* component = static_cast<N3D_COMPONENT*>(gComponentPool.Slot(i)))
      N3D_DeleteComponent(component);
}
