/*
 * Keeps pointers in a fixed array whose slots are reused lowest first, with a first-free index and
 * a high-water mark that adding and removing keep in step.
 */
#include "engine/pool.h"

#include "platform/debug_output.h"

N3D_POOL::N3D_POOL(int capacity) : slots_(new void*[capacity]()), capacity_(capacity) {}

N3D_POOL::~N3D_POOL() { delete[] slots_; }

bool N3D_POOL::Add(void* object) {
  if (!object) return false;
  if (firstFree_ >= capacity_ - 1) {
    platform::DebugPrintf("An engine pool of %d objects is full; the new object is refused.\n",
                          capacity_ - 1);
    return false;
  }
  // With slots 0 to 4 used and slot 2 cleared, the next object goes into 2 and the first-free
  // index climbs to 5, while the mark stays at 5.
  slots_[firstFree_] = object;
  while (firstFree_ < capacity_ && slots_[firstFree_]) ++firstFree_;
  if (firstFree_ > count_) count_ = firstFree_;
  return true;
}

bool N3D_POOL::Remove(void* object) {
  int index = IndexOf(object);
  if (index < 0) return false;
  slots_[index] = nullptr;
  if (index < firstFree_) firstFree_ = index;
  while (count_ > 0 && !slots_[count_ - 1]) --count_;
  return true;
}

int N3D_POOL::IndexOf(const void* object) const {
  if (!object) return -1;
  for (int i = 0; i < count_; ++i)
    if (slots_[i] == object) return i;
  return -1;
}

int N3D_POOL::Used() const {
  int used = 0;
  for (int i = 0; i < count_; ++i)
    if (slots_[i]) ++used;
  return used;
}
