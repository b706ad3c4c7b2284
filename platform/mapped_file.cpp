/*
 * Maps a file found by PathFind and keeps address, length and descriptor together in the view
 * until UnmapFile releases them. A view that is still mapped must go through UnmapFile first,
 * because mapping resets it without releasing anything.
 */
#include "platform/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"

namespace platform {

bool MapFileForReading(const std::string& name, MappedView* view) {
  if (!view) return false;
  *view = MappedView{};
  std::string path = PathFind(name);
  if (path.empty()) return false;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // A length of zero is refused because mmap fails on it.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
    close(fd);
    return false;
  }
  void* base = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  if (base == MAP_FAILED) {
    close(fd);
    return false;
  }
  view->base = static_cast<const uint8_t*>(base);
  view->size = static_cast<size_t>(st.st_size);
  view->descriptor = fd;
  return true;
}

void UnmapFile(MappedView* view) {
  if (!view) return;
  if (view->base) munmap(const_cast<uint8_t*>(view->base), view->size);
  if (view->descriptor >= 0) close(view->descriptor);
  *view = MappedView{};
}

}  // namespace platform
