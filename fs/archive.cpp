/*
 * Keeps mounted archives in two circular doubly linked lists and holds the name and read helpers
 * for archives. Each list closes on a static head, made into a ring by its accessor on first use,
 * so LinkAfter needs a head that came from PackMountList or ZipMountList.
 */
#include "fs/archive.h"

#include <cctype>
#include <cstring>
#include <limits>

namespace {

Archive* Sentinel(Archive& head) {
  if (!head.next) head.next = head.previous = &head;
  return &head;
}

}  // namespace

void Archive::LinkAfter(Archive* head) {
  // An archive already in a list leaves it first, or its old neighbours would still point at it.
  Unlink();
  next = head->next;
  previous = head;
  head->next->previous = this;
  head->next = this;
}

void Archive::Unlink() {
  if (next && next != this) {
    next->previous = previous;
    previous->next = next;
  }
  next = previous = nullptr;
}

Archive* PackMountList() {
  static Archive head;
  return Sentinel(head);
}

Archive* ZipMountList() {
  static Archive head;
  return Sentinel(head);
}

bool ArchivePrefixMatches(const char* name, const char* prefix) {
  for (; *prefix; ++prefix, ++name) {
    if (!*name) return false;
    if (std::tolower(static_cast<unsigned char>(*name)) !=
        std::tolower(static_cast<unsigned char>(*prefix)))
      return false;
  }
  return true;
}

bool ArchivePathIsZip(const char* path) {
  size_t length = std::strlen(path);
  if (length < 3) return false;
  const char* tail = path + length - 3;
  return ArchivePrefixMatches(tail, "zip") || ArchivePrefixMatches(tail, "qzz");
}

bool ArchiveReadAt(FILE* file, uint64_t offset, void* buffer, size_t size) {
  // fseek takes a long, so a larger offset is refused before the cast could change it.
  if (offset > static_cast<uint64_t>(std::numeric_limits<long>::max())) return false;
  if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) return false;
  return std::fread(buffer, 1, size, file) == size;
}
