// A scratch folder for file tests, made the game folder while it lives and
// removed afterwards.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/debug_output.h"
#include "platform/home.h"
#include "platform/paths.h"

class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/tyrovast_fs_XXXXXX";
    path_ = mkdtemp(pattern) ? pattern : "";
    old_ = platform::GameFolder();
    platform::SetGameFolder(path_);
    platform::DebugOutputSetQuiet(true);
  }
  ~TempFolder() {
    platform::SetGameFolder(old_);
    platform::PathsFlushCache();
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  // The host path of a part below the folder ('/' separated).
  std::string Host(const std::string& part) const { return path_ + "/" + part; }
  // Writes bytes to a host path below the folder, making its folders.
  void Write(const std::string& part, const std::string& bytes) const {
    std::filesystem::path target = Host(part);
    std::filesystem::create_directories(target.parent_path());
    FILE* file = std::fopen(target.c_str(), "wb");
    if (!file) return;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }

 private:
  std::string path_;
  std::string old_;
};
