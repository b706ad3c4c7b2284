// Video stream files (".vtc" under "data\fmv\"), read straight from disk:
// a 60-byte header, then a chain of frame records, each a u32 length
// (counting itself, at most 131072) and a body of a u16 flag word and the
// chunks whose flags are set, in this order: 1 global offset (i16 dx, dy),
// 4 sound (u32 length, PCM), 8 picture (u32 length, block stream), 16
// palette (u32 length; 8-bit: first entry, count (0 = 256), count x 3
// colour bytes; 16-bit: 256 16-bit colours), 32 frame duration (i16 ms),
// 64 extra data (u32 length). Chunk lengths count their own length word.
//
// One stream record per open file; NextFrame reads and decodes one record
// and leaves the picture, the frame's sound and palette changes and the
// duration in the record. The decoder alternates between two frame
// buffers, the previous picture being the reference for the next. The
// record is read together with the next record's length word, so each frame
// costs one read; the stream loops round to the first record by itself.
//
// The file is outside input: the header, every record length, chunk
// length, palette range and block reference is checked, and a bad file
// gives a line on the debugger output and a refused open or frame.
#pragma once

#include <cstdint>
#include <cstdio>

// The header's size and where the first record begins.
constexpr long kVideoTesselHeaderBytes = 60;
// The longest frame record (the body buffer also holds the next record's
// length word).
constexpr uint32_t kVideoTesselMaxRecord = 131072;

// The largest picture side taken.
constexpr int16_t kVideoTesselMaxSide = 1024;

// Flag bits of a frame body.
constexpr uint16_t kVideoFlagOffset = 1;
constexpr uint16_t kVideoFlagSound = 4;
constexpr uint16_t kVideoFlagPicture = 8;
constexpr uint16_t kVideoFlagPalette = 16;
constexpr uint16_t kVideoFlagDuration = 32;
constexpr uint16_t kVideoFlagExtra = 64;

struct VideoTesselStream {
  int16_t pixelFormat;  // 1 8-bit palettised, 2 16-bit; low four bits = bytes per pixel
  int16_t width;
  int16_t height;
  int16_t unused1, unused2;  // copied from the header, not used
  int16_t frameCount;
  int16_t currentFrame;   // -1 after opening, then the frame decoded last
  int16_t frameDuration;  // ms; the last duration chunk's, 0 until one
  uint8_t* picture;       // the buffer holding the latest picture; null until one
  uint32_t soundRate;
  int32_t soundFormat;  // low byte bits per sample (8: unsigned 8-bit, else signed 16-bit); 0x100 stereo
  uint32_t soundBytes;  // this frame's sound, pointing into the body buffer; 0 none
  const uint8_t* sound;
  uint32_t extraBytes;  // this frame's extra data; 0 none
  const uint8_t* extra;
  int16_t paletteCount;  // the last 8-bit palette chunk's range (kept by frames without one)
  int16_t paletteFirst;
  uint8_t palette[256 * 3];  // 8-bit palette, colour bytes as the stream gives them
  uint16_t flags;            // the last body's flag word
  int32_t nextBuffer;        // 0 or 1: where the next picture goes
  FILE* file;
  long firstRecord;
  uint8_t* frames[2];  // width x height x bytes per pixel, rows top to bottom
  int32_t motionOffsets[256];
  uint32_t recordLength;  // the current record's length word
  uint32_t nextLength;    // the next record's, read with this one
  uint8_t body[kVideoTesselMaxRecord];
};

// Opens the file (a game name, resolved through the game's paths) and
// reads its header. Null when the file is missing, the header is short or
// describes no playable video, or memory runs out.
VideoTesselStream* VideoTessel_Open(const char* path);
// Closes the file and frees the stream; null is ignored.
void VideoTessel_Close(VideoTesselStream* stream);
// Reads and decodes the next frame record, wrapping round to the first after
// the last. 0 on success; -1 (with a line on the debugger output) for a
// record that is short, too long or corrupt: its picture, sound and palette
// are then not taken and the stream should be closed.
int VideoTessel_NextFrame(VideoTesselStream* stream);
// Parses the body of record bytes in the body buffer and decodes its
// picture. True on success.
bool VideoTessel_ParseFrame(VideoTesselStream* stream, uint32_t bytes);
