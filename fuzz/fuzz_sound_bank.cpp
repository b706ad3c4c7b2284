// Sound banks: whatever a bank file holds, the library either refuses it or
// numbers its sounds, plays each one it can (2D and 3D) over the memory
// sound device, and unloads to nothing. The same bytes are also parsed as
// one WAVE image, whose samples must lie inside it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kernel/file_handle.h"
#include "kernel/linked_image.h"
#include "kernel/type_registry.h"
#include "platform/audio.h"
#include "platform/debug_output.h"
#include "platform/home.h"
#include "sound/chorus_internal.h"

namespace {

const std::string& Folder() {
  static std::string folder = [] {
    char pattern[] = "/tmp/tyrovast_fuzz_sound_XXXXXX";
    platform::DebugOutputSetQuiet(true);
    std::string path = mkdtemp(pattern) ? pattern : "/tmp";
    std::filesystem::create_directories(path + "/Data/sounds");
    platform::SetGameFolder(path);
    platform::AudioSetBackend(platform::AudioBackend::kMemory);
    CHORUS_SetVoiceCount(8);
    return path;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = Folder() + "/Data/sounds/f.slv";
  platform::AudioFormat format{};
  CHORUS_WAVEINFO info{};
  info.format = &format;
  if (CHORUSI_ParseWave(data, static_cast<uint32_t>(size), &info)) {
    if (info.data < data || info.data + info.dataSize > data + size) std::abort();
  }

  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  ClearImageOwners();
  if (!TypePoolStart() || !FileHandlePoolStart()) return 0;
  CHORUS_Init();
  if (CHORUS_LoadBank("data\\sounds\\f.slv", 0)) {
    CHORUS_PARAMS3D params = gChorusDefaultParams3D;
    const float at[3] = {10, 0, 0};
    const int32_t sounds = gChorus.totalSounds < 16 ? gChorus.totalSounds : 16;
    for (int32_t id = 0; id <= sounds; ++id) {
      CHORUS_Play2D(nullptr, id, id & 1, id, 0, 0, nullptr, 3);
      CHORUS_Play3DAt(nullptr, id, 0, id, 0, at, &params, nullptr, 3);
    }
    CHORUS_Update();
    int16_t mix[64 * 2];
    platform::AudioMemoryRender(mix, 64);
    CHORUS_Update();
  }
  CHORUS_UnloadBanks();
  CHORUS_Close();
  if (LinkedImagesLive() != 0 || FileHandlesOpen() != 0) std::abort();
  FileHandlePoolFree();
  TypePoolFree();
  return 0;
}
