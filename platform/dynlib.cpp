#include "platform/dynlib.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/debug_output.h"

namespace platform {

DynLib* DynLibOpen(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* error = dlerror();
    DebugPrintf("Cannot load library %s: %s\n", path.c_str(), error ? error : "unknown error");
    return nullptr;
  }
  return static_cast<DynLib*>(handle);
}

void* DynLibSymbol(DynLib* lib, const char* name) {
  if (!lib || !name) return nullptr;
  dlerror();
  return dlsym(lib, name);
}

void DynLibClose(DynLib* lib) {
  if (lib) dlclose(lib);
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
