/*
 * Joins a folder and a bare file name into a path, in a static buffer belonging to the builder
 * that was called. The builders all go through Build, which checks the length and does the
 * copying. One prefix can change at run time: gTextureFolder, which SetTextureFolder replaces and
 * TexturePath reads on each call.
 */
#include "kernel/data_paths.h"

#include <cstdint>
#include <cstring>

#include "platform/debug_output.h"

namespace {

char gTextureFolder[kDataPathSize];

// buffer := folder + name, or "" when that does not fit.
const char* Build(char* buffer, const char* folder, const char* name) {
  if (!name) name = "";
  size_t a = std::strlen(folder), b = std::strlen(name);
  // The sum must leave room for the terminator: "data\models\" has 12 characters, so a name of 247
  // gives 259 and fits, while 248 gives 260 and is refused.
  if (a + b >= static_cast<size_t>(kDataPathSize)) {
    platform::DebugPrintf("Path too long for its buffer: %s%.64s...\n", folder, name);
    buffer[0] = '\0';
    return buffer;
  }
  char copy[kDataPathSize];
  auto at = reinterpret_cast<uintptr_t>(name), start = reinterpret_cast<uintptr_t>(buffer);
  // Writing the folder first would destroy a name that lies in this buffer, so the name is moved
  // aside; the length check above also keeps it within copy.
  if (at >= start && at < start + kDataPathSize) {  // the builder's own last result
    std::memcpy(copy, name, b + 1);
    name = copy;
  }
  std::memmove(buffer, folder, a);
  std::memcpy(buffer + a, name, b + 1);
  return buffer;
}

}  // namespace

const char* ModelPath(const char* name) {
  static char buffer[kDataPathSize];
  return Build(buffer, "data\\models\\", name);
}

const char* TexturePath(const char* name) {
  static char buffer[kDataPathSize];
  return Build(buffer, gTextureFolder, name);
}

const char* SoundPath(const char* name) {
  static char buffer[kDataPathSize];
  return Build(buffer, "data\\sounds\\", name);
}

const char* FmvPath(const char* name) {
  static char buffer[kDataPathSize];
  return Build(buffer, "data\\fmv\\", name);
}

const char* TrackPath(const char* name) {
  static char buffer[kDataPathSize];
  return Build(buffer, "data\\models\\tracks\\", name);
}

const char* CarPath(const char* name) {
  static char buffer[kDataPathSize];
  return Build(buffer, "data\\models\\car\\", name);
}

const char* GhostFolder() {
  static char buffer[kDataPathSize];
  return Build(buffer, "data\\ghosts\\", "");
}

const char* ReplayFolder() {
  static char buffer[kDataPathSize];
  return Build(buffer, "data\\replays\\", "");
}

const char* CarClassFolder(int model) {
  // The results are string literals, so no later call overwrites them.
  if (model >= 17 && model <= 23) return "data\\models\\car\\fast\\";
  if (model >= 24 && model <= 34) return "data\\models\\car\\killer\\";
  if (model >= 35 && model <= 45) return "data\\models\\car\\rounder\\";
  if (model >= 46 && model <= 52) return "data\\models\\car\\steady\\";
  if (model >= 53 && model <= 57) return "data\\models\\car\\secret\\";
  return nullptr;
}

void SetTextureFolder(const char* folder) {
  if (!folder) return;
  size_t length = std::strlen(folder);
  bool needs_slash = length == 0 || folder[length - 1] != '\\';
  // The added slash counts: 258 characters without one become 259 and fit, 259 without one are
  // refused. Nothing has been written yet, so the old folder stays whole.
  if (length + (needs_slash ? 1 : 0) >= static_cast<size_t>(kDataPathSize)) {
    platform::DebugPrintf("Texture folder too long for its buffer: %.64s...\n", folder);
    return;
  }
  std::memmove(gTextureFolder, folder, length);
  if (needs_slash) gTextureFolder[length++] = '\\';
  gTextureFolder[length] = '\0';
}
