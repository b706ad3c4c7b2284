// Mounted archives. Pack archives and zip archives each sit in their own
// mount list; ArchiveMount (fs/file_api.h) links a new archive directly
// behind the list's head, so the newest mount is searched first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <utility>

class Archive {
 public:
  Archive() = default;
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;
  // Unlinks the archive from its mount list.
  virtual ~Archive() { Unlink(); }

  // Links this archive directly behind head (the list's sentinel).
  void LinkAfter(Archive* head);
  void Unlink();

  Archive* next = nullptr;
  Archive* previous = nullptr;
};

// The heads of the two mount lists: sentinels that hold no archive. A list
// is walked from head->next until it comes back to head.
Archive* PackMountList();
Archive* ZipMountList();

// Case-blind comparison of the first length bytes of a name with an
// archive's prefix, as both archive kinds match their prefixes.
bool ArchivePrefixMatches(const char* name, const char* prefix);

// Whether ArchiveMount reads the path as a zip archive: its last three
// characters are "zip" or "qzz" (any case). Any other is a pack archive.
bool ArchivePathIsZip(const char* path);

// Reads size bytes at an absolute offset of an archive file; false when
// they are not all there.
bool ArchiveReadAt(FILE* file, uint64_t offset, void* buffer, size_t size);

// The newest archive of a mount list that knows the name, with its entry
// (ArchiveT::Find); a null entry when none does.
template <typename ArchiveT>
auto FindMounted(Archive* head, const char* name)
    -> std::pair<ArchiveT*, decltype(static_cast<ArchiveT*>(head)->Find(name))> {
  for (Archive* a = head->next; a != head; a = a->next) {
    auto* archive = static_cast<ArchiveT*>(a);
    if (auto entry = archive->Find(name)) return {archive, entry};
  }
  return {nullptr, nullptr};
}
