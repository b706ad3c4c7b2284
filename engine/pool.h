// The engine's object registries: one fixed-capacity pool per object kind.
//
// A pool records objects, it owns none: each kind's module creates its
// objects, adds them here and removes them before freeing them. Sweeps walk
// slots 0 .. Count() - 1 and skip the empty ones. Window thread only.
#pragma once

class N3D_POOL {
 public:
  explicit N3D_POOL(int capacity);
  ~N3D_POOL();
  N3D_POOL(const N3D_POOL&) = delete;
  N3D_POOL& operator=(const N3D_POOL&) = delete;

  // Stores the object in the lowest free slot. A pool holds at most
  // capacity - 1 objects: the add that would fill the last slot is refused
  // (false, a line on the debugger output, nothing changed), so a full pool
  // never writes past its array and every object already in it stays. The
  // creating function then frees its object and fails. Null is refused.
  bool Add(void* object);
  // Clears the object's slot and keeps the first-free index and the
  // high-water mark tight. False, nothing changed, when it is not here.
  bool Remove(void* object);
  // The slot of the object, or -1.
  int IndexOf(const void* object) const;

  void* Slot(int index) const { return index >= 0 && index < count_ ? slots_[index] : nullptr; }
  // One past the highest used slot.
  int Count() const { return count_; }
  int Capacity() const { return capacity_; }
  int FirstFree() const { return firstFree_; }
  // The number of objects held (for reports and tests).
  int Used() const;

 private:
  void** slots_;
  int firstFree_ = 0;
  int capacity_;
  int count_ = 0;
};
