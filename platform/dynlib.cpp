#include "platform/dynlib.h"

#include <dirent.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/debug_output.h"

namespace platform {

namespace {

// True when [offset, offset + size) lies within a file of fileSize bytes.
bool WithinFile(uint64_t offset, uint64_t size, uint64_t fileSize) {
  return offset <= fileSize && size <= fileSize - offset;
}

// Reads exactly size bytes at offset; false on a short read or an error.
bool ReadAt(int fd, void* out, size_t size, uint64_t offset) {
  size_t done = 0;
  while (done < size) {
    ssize_t got = pread(fd, static_cast<char*>(out) + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

// True when the file open as fd holds a whole ELF header of this machine's
// word size, program and section header tables within the file and every
// segment's bytes within the file; else false and the reason in problem.
bool FileIsWholeLibrary(int fd, std::string* problem) {
  // The loader maps a library's segments straight from the file: a page of
  // a segment past the end of a file cut short ends the program with
  // SIGBUS the moment the loader touches it. So the header, the tables and
  // every segment must lie within the file before the loader sees it.
  struct stat st;
  if (fstat(fd, &st) != 0) {
    *problem = std::strerror(errno);
    return false;
  }
  const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
  ElfW(Ehdr) header;
  if (!ReadAt(fd, &header, sizeof header, 0)) {
    *problem = "cut short: no whole ELF header";
    return false;
  }
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
    *problem = "not an ELF file";
    return false;
  }
  if (header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32)) {
    *problem = "an ELF file of another word size";
    return false;
  }
  if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0 ||
      !WithinFile(header.e_phoff, uint64_t(header.e_phnum) * sizeof(ElfW(Phdr)), fileSize)) {
    *problem = "cut short: its program headers lie past its end";
    return false;
  }
  if (header.e_shnum != 0 && (header.e_shentsize != sizeof(ElfW(Shdr)) ||
                              !WithinFile(header.e_shoff, uint64_t(header.e_shnum) * sizeof(ElfW(Shdr)),
                                          fileSize))) {
    *problem = "cut short: its section headers lie past its end";
    return false;
  }
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) segment;
    if (!ReadAt(fd, &segment, sizeof segment, header.e_phoff + uint64_t(i) * sizeof segment)) {
      *problem = "cut short: a program header cannot be read";
      return false;
    }
    if (segment.p_filesz != 0 && !WithinFile(segment.p_offset, segment.p_filesz, fileSize)) {
      *problem = "cut short: segment " + std::to_string(i) + " lies past its end";
      return false;
    }
  }
  return true;
}

// The largest library taken: far above any device library, and the copy
// is held in memory.
constexpr uint64_t kMostLibraryBytes = uint64_t{256} << 20;

// What PrivateCopy gives when the file is a library that could be loaded
// but no copy of it could be made in memory (the process's file-size limit
// holds a copy in memory too).
constexpr int kNoCopyInMemory = -2;

// A copy in memory of the file at path, as a descriptor of its own (named
// after path); -1 and the reason in problem when there is none, or
// kNoCopyInMemory. The file is opened without waiting (a named pipe left
// in its place never answers) and must be a regular file.
int PrivateCopy(const std::string& path, std::string* problem) {
  const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (in < 0) {
    *problem = std::strerror(errno);
    return -1;
  }
  struct FdCloser {
    int fd;
    ~FdCloser() { close(fd); }
  } closer{in};
  struct stat st;
  if (fstat(in, &st) != 0) {
    *problem = std::strerror(errno);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    *problem = "not a file";
    return -1;
  }
  if (uint64_t(st.st_size) > kMostLibraryBytes) {
    *problem = "larger than a device library can be";
    return -1;
  }
  // The copy's name is the installed path, its last 249 bytes when longer
  // (the most a name of a copy in memory holds).
  constexpr size_t kMostNameBytes = 249;
  const std::string name = path.size() > kMostNameBytes ? path.substr(path.size() - kMostNameBytes) : path;
  const int copy = memfd_create(name.c_str(), MFD_CLOEXEC);
  if (copy < 0) {
    *problem = std::string("no copy in memory: ") + std::strerror(errno);
    return kNoCopyInMemory;
  }
  char buffer[65536];
  uint64_t copied = 0;
  for (;;) {
    const ssize_t got = read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *problem = std::strerror(errno);
      close(copy);
      return -1;
    }
    if (got == 0) break;
    copied += uint64_t(got);
    // A file that grows while it is copied is taken no further than the
    // bound.
    if (copied > kMostLibraryBytes) {
      *problem = "larger than a device library can be";
      close(copy);
      return -1;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = write(copy, buffer + done, size_t(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        *problem = std::string("no copy in memory: ") + std::strerror(errno);
        close(copy);
        return kNoCopyInMemory;
      }
      done += put;
    }
  }
  return copy;
}

std::string CopyPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

// The loaded copy, and the descriptor of the copy it was loaded from.
struct DynLib {
  void* handle;
  int copy;
};

DynLib* DynLibOpen(const std::string& path) {
  // The library runs from a copy of its own: the installed file may be
  // copied over, cut or replaced while the game runs (an update), and the
  // game's code never reads it again; the next start loads what is there.
  std::string problem;
  int copy = PrivateCopy(path, &problem);
  if (copy == kNoCopyInMemory) {
    // Without room for a copy the library runs from its installed file, as
    // a game with no copy must: it starts rather than fails.
    DebugPrintf("Library %s runs from its installed file (%s)\n", path.c_str(), problem.c_str());
    problem.clear();
    copy = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat st;
    if (copy < 0 || fstat(copy, &st) != 0 || !S_ISREG(st.st_mode)) {
      problem = copy < 0 ? std::strerror(errno) : "not a file";
      if (copy >= 0) close(copy);
      copy = -1;
    }
  }
  if (copy < 0 || !FileIsWholeLibrary(copy, &problem)) {
    if (copy >= 0) close(copy);
    DebugPrintf("Cannot load library %s: %s\n", path.c_str(), problem.c_str());
    return nullptr;
  }
  void* handle = dlopen(CopyPath(copy).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* error = dlerror();
    DebugPrintf("Cannot load library %s: %s\n", path.c_str(), error ? error : "unknown error");
    close(copy);
    return nullptr;
  }
  return new DynLib{handle, copy};
}

void* DynLibSymbol(DynLib* lib, const char* name) {
  if (!lib || !name) return nullptr;
  dlerror();
  return dlsym(lib->handle, name);
}

void DynLibClose(DynLib* lib) {
  if (!lib) return;
  dlclose(lib->handle);
  // The system loader knows a library by the path it was loaded from. One
  // that stays loaded after its close (a library may keep itself) keeps
  // its copy's descriptor, so that no later copy gets its path and is
  // taken for it.
  const std::string copyPath = CopyPath(lib->copy);
  if (void* still = dlopen(copyPath.c_str(), RTLD_LAZY | RTLD_NOLOAD))
    dlclose(still);
  else
    close(lib->copy);
  delete lib;
}

const char* DynLibExtension() { return ".so"; }

std::vector<std::string> DynLibListFolder(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  const size_t extLength = std::strlen(DynLibExtension());
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.size() <= extLength ||
        name.compare(name.size() - extLength, extLength, DynLibExtension()) != 0)
      continue;
    struct stat st;
    std::string path = folder + "/" + name;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace platform
