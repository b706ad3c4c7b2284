// Sort lists: the entities a viewport queued this frame, in four chained
// lists drawn one after the other. List 0 holds the translucent roots in
// descending key order, list 1 the others in ascending key order (keyed by
// their first texture, so that they draw grouped by texture). Queued nodes
// come from one engine-wide pool that every frame start empties. Window
// thread only.
#pragma once

#include <cstdint>

// A list node: item (null in an empty head), next node, 64-bit key.
struct N3D_SORTNODE {
  void* item;
  N3D_SORTNODE* next;
  uint32_t keyHigh;
  uint32_t keyLow;
};

// Nodes the whole frame may queue, in all viewports together: one per queued
// entity, and the entity pool holds 4095. A list refuses an item when the
// pool is used up.
constexpr int kSortNodePoolSize = 4096;
constexpr int kSortListCount = 4;

struct N3D_SORTLIST {
  // Empty lists (Reset).
  N3D_SORTLIST();
  N3D_SORTLIST(const N3D_SORTLIST&) = delete;
  N3D_SORTLIST& operator=(const N3D_SORTLIST&) = delete;

  // Chains the four heads (keys 0, no items) to the zeroed end node; every
  // tail is its head; no items. The render pass empties each viewport's
  // list this way every frame.
  void Reset();
  // Into list 0, in descending key order. False, nothing queued, when the
  // sort-node pool is full.
  bool InsertTranslucent(void* item, uint32_t keyHigh, uint32_t keyLow);
  // Into list 1 with both key words complemented: ascending key order.
  bool InsertOpaque(void* item, uint32_t keyHigh, uint32_t keyLow);
  // Calls fn with every item, list 0 first, from the first head to the end.
  void ForEachItem(void (*fn)(void* item, void* context), void* context) const;

  N3D_SORTNODE heads[kSortListCount];
  N3D_SORTNODE end;
  N3D_SORTNODE* tails[kSortListCount];
  int count;

 private:
  bool Insert(int list, void* item, uint32_t keyHigh, uint32_t keyLow);
};

// Empties the shared node pool (N3D_BeginFrame, every frame).
void N3D_ResetSortNodes();
// Nodes taken since the last reset.
int N3D_SortNodesUsed();
