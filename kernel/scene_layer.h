// What the mobs and the display list need of the game's scene layer (the
// object slots and render passes, which stand above the kernel): the scene
// layer installs these at start-up. Until then, and for a null member, the
// defaults apply: no model is loaded (slot -1, radius 0), nothing is placed
// or shown, and no render pass runs.
#pragma once

#include <cstdint>

struct SceneLayerServices {
  // A model of the model table into a new slot; the slot index, -1 for none.
  int32_t (*loadSlotModel)(int32_t model) = nullptr;
  // The same, as a child of the parent slot's model.
  int32_t (*loadSlotChildModel)(int32_t model, int32_t parentSlot) = nullptr;
  float (*getSlotRadius)(int32_t slot) = nullptr;
  void (*freeObjectSlot)(int32_t slot) = nullptr;
  // The slot record (its first word is its object handler), or null.
  void* (*getObjectSlot)(int32_t slot) = nullptr;
  int32_t (*slotIndexFromAddress)(const void* slotRecord) = nullptr;
  int32_t (*setSlotTransform)(int32_t slot, const float* quaternion, const float* position) = nullptr;
  int32_t (*setSlotVisible)(int32_t slot, int32_t on) = nullptr;
  // The render passes of a drawn frame: 3 once the display device is open,
  // 1 before.
  int32_t (*renderPassCount)() = nullptr;
  int32_t (*renderPass)(int32_t pass) = nullptr;
  int32_t (*endRenderFrame)() = nullptr;
};

void SetSceneLayerServices(const SceneLayerServices& services);
const SceneLayerServices& GetSceneLayerServices();
