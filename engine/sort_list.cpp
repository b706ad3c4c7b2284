#include "engine/sort_list.h"

#include "platform/debug_output.h"

namespace {

N3D_SORTNODE gSortNodes[kSortNodePoolSize];
int gSortNodesUsed = 0;
// The full pool is reported once per frame, not once per refused item.
bool gFullReported = false;

N3D_SORTNODE* TakeNode() {
  if (gSortNodesUsed >= kSortNodePoolSize) {
    if (!gFullReported)
      platform::DebugPrintf("Sort-node pool full (%d nodes): entities left undrawn this frame.\n",
                            kSortNodePoolSize);
    gFullReported = true;
    return nullptr;
  }
  return &gSortNodes[gSortNodesUsed++];
}

// Unsigned comparison of two 64-bit keys, high word first.
bool Below(uint32_t aHigh, uint32_t aLow, uint32_t bHigh, uint32_t bLow) {
  return aHigh < bHigh || (aHigh == bHigh && aLow < bLow);
}

}  // namespace

void N3D_ResetSortNodes() {
  gSortNodesUsed = 0;
  gFullReported = false;
}

int N3D_SortNodesUsed() { return gSortNodesUsed; }

N3D_SORTLIST::N3D_SORTLIST() { Reset(); }

void N3D_SORTLIST::Reset() {
  end = N3D_SORTNODE{nullptr, nullptr, 0, 0};
  for (int i = 0; i < kSortListCount; ++i) {
    heads[i] = N3D_SORTNODE{nullptr, i + 1 < kSortListCount ? &heads[i + 1] : &end, 0, 0};
    tails[i] = &heads[i];
  }
  count = 0;
}

bool N3D_SORTLIST::Insert(int list, void* item, uint32_t keyHigh, uint32_t keyLow) {
  N3D_SORTNODE* head = &heads[list];
  N3D_SORTNODE* node = TakeNode();
  if (!node) return false;
  if (!Below(head->keyHigh, head->keyLow, keyHigh, keyLow)) {
    // Walk no further than this list's tail, so the item never strays into
    // the next list.
    N3D_SORTNODE* at = head;
    while (at != tails[list] &&
           !Below(at->next->keyHigh, at->next->keyLow, keyHigh, keyLow))
      at = at->next;
    *node = N3D_SORTNODE{item, at->next, keyHigh, keyLow};
    at->next = node;
    if (at == tails[list]) tails[list] = node;
  } else {
    // The new item takes the head's place; the head's content moves down.
    *node = *head;
    *head = N3D_SORTNODE{item, node, keyHigh, keyLow};
    if (tails[list] == head) tails[list] = node;
  }
  ++count;
  return true;
}

bool N3D_SORTLIST::InsertTranslucent(void* item, uint32_t keyHigh, uint32_t keyLow) {
  return Insert(0, item, keyHigh, keyLow);
}

bool N3D_SORTLIST::InsertOpaque(void* item, uint32_t keyHigh, uint32_t keyLow) {
  return Insert(1, item, ~keyHigh, ~keyLow);
}

void N3D_SORTLIST::ForEachItem(void (*fn)(void* item, void* context), void* context) const {
  for (const N3D_SORTNODE* node = &heads[0]; node; node = node->next)
    if (node->item) fn(node->item, context);
}
