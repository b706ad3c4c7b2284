// Facts about the machine for the game's technical page: installed memory,
// the computer's name and the operating system.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct SystemFacts {
  uint64_t totalMemoryBytes = 0;  // physical memory; 0 when unknown
  std::string computerName;       // at most 15 characters; empty when unknown
  std::string osName;             // e.g. "Linux"
  std::string osRelease;          // e.g. "6.1.0-13-amd64"
};

// The facts of this machine (or those a test installed).
SystemFacts SysInfo();
// Replaces the facts for the whole process; nullptr restores the real ones.
void SysInfoInstall(const SystemFacts* facts);

// The MemTotal line of a /proc/meminfo text in bytes; 0 when it has none or
// the figure is malformed.
uint64_t SysInfoParseMemTotal(const std::string& meminfo);

}  // namespace platform
