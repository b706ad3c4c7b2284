/*
 * Turns a video file into decoded pictures, one record at a time. Opening validates the header,
 * allocates two picture buffers and builds the motion table; each later step loads one record into
 * the shared body buffer and hands it to the parser, which splits it into chunks and calls the
 * block decoder. Because that buffer is reused, the sound and extra pointers given out hold only
 * until the next step. After a failed step the frame counter is set so that the next step rewinds
 * to the first record.
 */
#include "video/video_tessel.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "platform/paths.h"
#include "video/video_blocks.h"
#include "video/video_log.h"

namespace {

// Assembles bytes low end first, so the result depends neither on the host's byte order nor on
// alignment.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The record part of the stream, everything before the body buffer.
constexpr size_t kRecordBytes = offsetof(VideoTesselStream, body);

int BytesPerPixel(const VideoTesselStream* s) { return s->pixelFormat & 15; }

// Where a chunk of a body lies: its bytes after the length word.
struct Chunk {
  const uint8_t* data = nullptr;
  uint32_t bytes = 0;
};

// A chunk with a u32 length counting itself, at *pos of body .. end.
bool TakeChunk(const uint8_t* body, uint32_t end, uint32_t* pos, Chunk* out) {
  // Relies on *pos <= end; the subtraction is unsigned and would wrap otherwise. Comparing against
  // the bytes left also avoids overflow from a huge length.
  if (end - *pos < 4) return false;
  const uint32_t length = U32(body + *pos);
  if (length < 4 || length > end - *pos) return false;
  // A length of 10 gives 6 data bytes. A length of 4 gives an empty chunk whose data is still
  // non-null, so callers test data for presence and bytes for size.
  out->data = body + *pos + 4;
  out->bytes = length - 4;
  *pos += length;
  return true;
}

// Returns false in every case, so a caller can log and fail in one statement.
bool Refuse(VideoTesselStream* s, const char* what) {
  VideoLogFailure("Video: frame %d of the stream is damaged: %s.\n", s->currentFrame, what);
  return false;
}

}  // namespace

VideoTesselStream* VideoTessel_Open(const char* path) {
  if (!path) return nullptr;
  FILE* file = platform::PathOpen(path, "rb");
  if (!file) {
    VideoLogFailure("Video: no file %s.\n", path);
    return nullptr;
  }
  // Raw storage: no constructor runs, and the body buffer stays uninitialised until a read fills
  // it.
  auto* s = static_cast<VideoTesselStream*>(::operator new(sizeof(VideoTesselStream), std::nothrow));
  if (!s) {
    std::fclose(file);
    VideoLogFailure("Video: no memory for %s.\n", path);
    return nullptr;
  }
  // Clearing the record part makes both frame pointers null, which lets VideoTessel_Close handle a
  // stream whose opening failed halfway.
  std::memset(s, 0, kRecordBytes);
  s->file = file;
  // The body buffer serves as scratch space for the header; the first record overwrites it.
  uint8_t* h = s->body;
  if (std::fread(h, 1, kVideoTesselHeaderBytes, file) != size_t(kVideoTesselHeaderBytes)) {
    VideoLogFailure("Video: %s has no complete header.\n", path);
    VideoTessel_Close(s);
    return nullptr;
  }
  // Sizes above 32767 turn negative in these casts and are caught by the <= 0 tests below.
  s->pixelFormat = int16_t(U16(h + 20));
  s->width = int16_t(U16(h + 22));
  s->height = int16_t(U16(h + 24));
  s->unused1 = int16_t(U16(h + 26));
  s->unused2 = int16_t(U16(h + 28));
  s->frameCount = int16_t(U16(h + 30));
  s->soundFormat = int16_t(U16(h + 32));
  s->soundRate = U32(h + 34);
  // The first step raises this to 0 and reads without seeking, as the file already stands just
  // past the header.
  s->currentFrame = -1;
  s->nextBuffer = 1;
  s->firstRecord = kVideoTesselHeaderBytes;

  // 8-bit pictures share control bytes across block rows, so their width is
  // a multiple of 8; 16-bit rows start a fresh control byte, 16.
  const int bpp = BytesPerPixel(s);
  const int widthStep = bpp == 1 ? 8 : 16;
  // No picture the player shows is larger than the screen; a header that
  // claims more would only make the decoder ask for gigabytes.
  if ((bpp != 1 && bpp != 2) || s->width <= 0 || s->height <= 0 || s->width % widthStep != 0 ||
      s->height % 4 != 0 || s->width > kVideoTesselMaxSide || s->height > kVideoTesselMaxSide ||
      s->frameCount <= 0) {
    VideoLogFailure("Video: %s is no playable video (format %d, %d x %d, %d frames).\n", path,
                          s->pixelFormat, s->width, s->height, s->frameCount);
    VideoTessel_Close(s);
    return nullptr;
  }
  const size_t frameBytes = size_t(bpp) * size_t(s->width) * size_t(s->height);
  for (uint8_t*& frame : s->frames) {
    // The trailing parentheses zero the buffer, so the first picture, which has no predecessor,
    // refers to defined pixels.
    frame = new (std::nothrow) uint8_t[frameBytes]();
    if (!frame) {
      VideoLogFailure("Video: no memory for the pictures of %s.\n", path);
      VideoTessel_Close(s);
      return nullptr;
    }
  }
  // The index holds dy and dx as four-bit two's complement numbers, dy in the high half. At width
  // 320 and one byte per pixel, dy = -1, dx = 2 lands at 15 * 16 + 2 = 242 with the byte offset
  // -318.
  for (int dy = -8; dy <= 7; ++dy)
    for (int dx = -8; dx <= 7; ++dx)
      s->motionOffsets[(dy & 15) * 16 + (dx & 15)] = (int32_t(s->width) * dy + dx) * bpp;
  return s;
}

void VideoTessel_Close(VideoTesselStream* stream) {
  if (!stream) return;
  if (stream->file) std::fclose(stream->file);
  delete[] stream->frames[0];
  delete[] stream->frames[1];
  ::operator delete(stream);
}

int VideoTessel_NextFrame(VideoTesselStream* s) {
  if (!s) return -1;
  if (++s->currentFrame >= s->frameCount) {
    if (std::fseek(s->file, s->firstRecord, SEEK_SET) != 0) {
      s->currentFrame = int16_t(s->frameCount - 1);
      Refuse(s, "the first record is out of reach");
      return -1;
    }
    s->currentFrame = 0;
  }
  bool ok = true;
  // Only the first record needs its length word read separately; later ones got theirs from the
  // read before.
  if (s->currentFrame == 0) {
    uint8_t word[4];
    ok = std::fread(word, 1, 4, s->file) == 4;
    s->recordLength = ok ? U32(word) : 0;
  } else {
    s->recordLength = s->nextLength;
  }
  // A record needs at least its flag word.
  const uint32_t length = s->recordLength;
  if (!ok)
    Refuse(s, "the file ends before the record");
  else if (length < 6 || length > kVideoTesselMaxRecord)
    ok = Refuse(s, "the record length is out of range");
  const bool last = s->currentFrame == s->frameCount - 1;
  if (ok) {
    // A record of length 100 has 96 body bytes, and the 4 bytes after them are the next length
    // word, so 100 are read. The last record has no successor and reads 96. The largest length
    // fills the body buffer exactly.
    const size_t want = last ? length - 4 : length;
    if (std::fread(s->body, 1, want, s->file) != want) ok = Refuse(s, "the file ends inside the record");
  }
  if (ok && !last) s->nextLength = U32(s->body + length - 4);
  // Passing length - 4 keeps the next record's length word outside the range the chunks may use.
  if (ok) ok = VideoTessel_ParseFrame(s, length - 4);
  if (ok) return 0;
  // The next call starts again from the first record, never from a length
  // word that this failed read left behind.
  s->currentFrame = int16_t(s->frameCount - 1);
  return -1;
}

// Collects chunks and values in locals and stores them in the stream only after the decoder
// succeeds, so a refused body leaves the previous picture pointer, sound and duration in place.
bool VideoTessel_ParseFrame(VideoTesselStream* s, uint32_t bytes) {
  if (bytes < 2 || bytes > kVideoTesselMaxRecord) return Refuse(s, "the body is too short");
  const uint8_t* body = s->body;
  const uint16_t flags = U16(body);
  uint32_t pos = 2;
  int32_t offset = 0;
  Chunk sound, picture, palette, extra;
  int16_t duration = s->frameDuration;
  if (flags & kVideoFlagOffset) {
    if (bytes - pos < 4) return Refuse(s, "the global offset is cut short");
    const int16_t dx = int16_t(U16(body + pos)), dy = int16_t(U16(body + pos + 2));
    // Counted in pixels, unlike the motion table, whose entries are in bytes.
    offset = int32_t(s->width) * dy + dx;
    pos += 4;
  }
  // Each TakeChunk moves pos past its chunk, so these tests must keep the stream's chunk order.
  if ((flags & kVideoFlagSound) && !TakeChunk(body, bytes, &pos, &sound)) return Refuse(s, "bad sound chunk");
  if ((flags & kVideoFlagPicture) && !TakeChunk(body, bytes, &pos, &picture))
    return Refuse(s, "bad picture chunk");
  if ((flags & kVideoFlagPalette) && !TakeChunk(body, bytes, &pos, &palette))
    return Refuse(s, "bad palette chunk");
  if (flags & kVideoFlagDuration) {
    if (bytes - pos < 2) return Refuse(s, "the frame duration is cut short");
    duration = int16_t(U16(body + pos));
    pos += 2;
  }
  if ((flags & kVideoFlagExtra) && !TakeChunk(body, bytes, &pos, &extra)) return Refuse(s, "bad extra chunk");

  const int bpp = BytesPerPixel(s);
  int first = 0, count = 0;
  if (palette.data && s->pixelFormat == 1) {
    if (palette.bytes < 2) return Refuse(s, "the palette chunk is too short");
    first = palette.data[0];
    // First entry 16 with a count byte of 0 means 256 colours and is refused, since 16 + 256
    // passes the table's end. Ten colours need 2 + 30 = 32 bytes.
    count = palette.data[1] ? palette.data[1] : 256;
    if (first + count > 256) return Refuse(s, "the palette runs past entry 255");
    if (palette.bytes < 2 + 3u * uint32_t(count)) return Refuse(s, "the palette chunk is too short");
  }
  // A 16-bit palette counts only together with a picture in the same record; without one it is
  // ignored.
  const bool indexed = bpp == 2 && picture.data && palette.data;
  if (indexed && palette.bytes < 512) return Refuse(s, "the 16-bit palette is too short");

  if (picture.data) {
    if (indexed) VideoTessel_SetColours(palette.data);
    uint8_t* dest = s->frames[s->nextBuffer];
    const uint8_t* prev = s->frames[1 - s->nextBuffer];
    // The decoder works in blocks of 4 x 4 pixels: 320 x 240 gives 80 across and 60 down.
    const int32_t across = s->width / 4, down = s->height / 4;
    const uint8_t* end = picture.data + picture.bytes;
    const uint8_t* used =
        bpp == 2 ? VideoTessel_DecodeBlocks16(across, down, picture.data, end, reinterpret_cast<uint16_t*>(dest),
                                              reinterpret_cast<const uint16_t*>(prev), offset, s->width,
                                              s->motionOffsets, indexed ? kVideoColoursIndexed : kVideoColoursDirect)
                 : VideoTessel_DecodeBlocks8(across, down, picture.data, end, dest, prev, offset, s->width,
                                             s->motionOffsets);
    // Leaving before the swap keeps the shown picture and makes the next attempt write to the same
    // buffer again.
    if (!used) return Refuse(s, "the block stream is corrupt");
    s->picture = dest;
    s->nextBuffer = 1 - s->nextBuffer;
  }
  s->flags = flags;
  // Without a chunk these become null and 0, so an earlier frame's sound is not taken for this
  // one's.
  s->sound = sound.data;
  s->soundBytes = sound.bytes;
  s->extra = extra.data;
  s->extraBytes = extra.bytes;
  s->frameDuration = duration;
  if (palette.data && s->pixelFormat == 1) {
    // Replaces just the given range; the other entries keep their colours from earlier frames.
    std::memcpy(s->palette + 3 * first, palette.data + 2, size_t(count) * 3);
    s->paletteFirst = int16_t(first);
    s->paletteCount = int16_t(count);
  }
  return true;
}
