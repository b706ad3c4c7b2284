// .bmp texture files: whatever a file holds, the reader refuses it or gives
// an image whose pixels fill exactly its width and height.
#include <cstdint>
#include <cstdlib>

#include "engine/image_readers.h"
#include "engine/texture.h"
#include "platform/debug_output.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (platform::DebugOutputSetQuiet(true), true);
  (void)quiet;
  N3D_IMAGE image;
  N3D_BMPINFO info;
  bool read = N3D_DecodeBmp(data, size, "fuzz.bmp", &image, &info);
  if (read &&
      image.pixels.size() != size_t(image.width) * image.height * (N3D_TextureFormatBits(image.format) / 8))
    std::abort();
  return 0;
}
