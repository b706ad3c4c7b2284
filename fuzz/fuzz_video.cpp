// The video decoder on any bytes as a stream file: open, then decode frames
// (wrapping round past the last) until a frame is refused.
#include <cstdint>

#include "fuzz/fuzz_input_file.h"
#include "video/video_tessel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = FuzzInputFile(".vtc", data, size);
  VideoTesselStream* stream = VideoTessel_Open(path.c_str());
  if (!stream) return 0;
  for (int i = 0; i < 64 && VideoTessel_NextFrame(stream) == 0; ++i) {
    // What the player takes of a frame must lie inside the stream's buffers.
    if (stream->soundBytes && (stream->sound < stream->body || stream->sound + stream->soundBytes >
                                                                   stream->body + kVideoTesselMaxRecord))
      __builtin_trap();
    if (stream->paletteFirst + stream->paletteCount > 256) __builtin_trap();
  }
  VideoTessel_Close(stream);
  return 0;
}
