// The sound device: a software mixer of sound buffers in the manner the
// game's sound library expects of a PC sound card.
//
// A device holds buffers of PCM samples (8-bit unsigned or 16-bit signed,
// mono or stereo). Each buffer has its own volume in hundredths of a
// decibel (-10000 silent .. 0 full), pan (-10000 .. 10000, also in hundredths
// of a decibel: negative attenuates the right channel, positive the left),
// playback frequency (100 .. 100000 Hz; 0 restores the sample rate), a play
// cursor and a write cursor, and plays once or looping. A duplicate shares
// the original's samples and has its own controls and cursors. The device's
// primary buffer carries the output format (the mix rate); the mix is
// 16-bit stereo, summed wide and brought to 16 bits through a soft limiter:
// up to 70 % of full scale samples pass as they are, louder sums bend
// smoothly towards full scale without reaching it, so sounds that coincide
// are compressed rather than cut off.
//
// Objects are reference counted: a create or duplicate gives one reference,
// AddRef adds one, Release drops one and destroys at zero.
//
// Output backends, chosen once before the device is made (AudioSetBackend):
//  - SDL: the mix feeds SDL2 audio; without a sound card SDL's "dummy"
//    driver is used, and failing that the null output, so the game always
//    gets a device;
//  - null (--headless and the default): nothing is heard; the buffers play
//    on by the clock as they would on a card;
//  - memory (tests): the mix advances only when AudioMemoryRender asks for
//    samples, so tests see exactly what was mixed;
//  - WAV file (tests of the whole game): the mix advances by the clock as
//    on the null output and is written to the file AudioWavFileOpen made;
//  - none: AudioCreateDevice fails as on a machine without a sound driver.
//
// Every method may be called from any thread; a device-wide lock keeps the
// output callback and the callers apart. A Lock gives pointers to a copy of
// the locked bytes, which the caller reads and writes without any lock while
// the buffer plays on; the Unlock, given those pointers and the bytes written
// to each piece, writes them into the buffer, and the pointers are not used
// after it.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

enum class AudioBackend { kNone, kNull, kSdl, kMemory, kWavFile };
// Chooses the output of devices made from now on.
void AudioSetBackend(AudioBackend backend);
AudioBackend AudioGetBackend();

enum AudioResult : int32_t {
  kAudioOk = 0,
  kAudioInvalidParam,
  kAudioOutOfMemory,
  kAudioNoDriver,
  kAudioBufferLost,  // the buffer must be restored before it plays again
  kAudioControlUnavailable,  // the buffer was made without that control
  kAudioUnsupported,  // an operation its kind of buffer does not have
};

// A PCM format record (18 bytes in files: tag, channels, rate, bytes per
// second, block alignment, bits, extra size).
struct AudioFormat {
  uint16_t formatTag = 0;  // 1: PCM, the only kind played
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  uint16_t extraSize = 0;
};

// Buffer capability flags.
constexpr uint32_t kAudioBufferPrimary = 0x1;
constexpr uint32_t kAudioBufferLocHardware = 0x4;
constexpr uint32_t kAudioBufferCtrl3D = 0x10;
constexpr uint32_t kAudioBufferCtrlFrequency = 0x20;
constexpr uint32_t kAudioBufferCtrlPan = 0x40;
constexpr uint32_t kAudioBufferCtrlVolume = 0x80;
constexpr uint32_t kAudioBufferGetCurrentPosition2 = 0x10000;
constexpr uint32_t kAudioBufferMute3DAtMaxDistance = 0x20000;

struct AudioBufferDesc {
  uint32_t size = 36;
  uint32_t flags = 0;
  uint32_t bufferBytes = 0;  // 0 for the primary buffer
  uint32_t reserved = 0;
  const AudioFormat* format = nullptr;  // null for the primary buffer
};

constexpr uint32_t kAudioCapsContinuousRate = 0x10;
struct AudioCaps {
  uint32_t flags = 0;
  uint32_t minSecondaryRate = 0;
  uint32_t maxSecondaryRate = 0;
  uint32_t freeHwMixingStreamingBuffers = 0;  // a software mixer has none
};

constexpr uint32_t kAudioPlayLooping = 0x1;
constexpr uint32_t kAudioStatusPlaying = 0x1;
constexpr uint32_t kAudioStatusBufferLost = 0x2;
constexpr uint32_t kAudioStatusLooping = 0x4;
constexpr uint32_t kAudioLockFromWriteCursor = 0x1;
constexpr uint32_t kAudioLockEntireBuffer = 0x2;
constexpr uint32_t kAudioPriorityLevel = 2;
constexpr int32_t kAudioVolumeMin = -10000;
constexpr uint32_t kAudioFrequencyMin = 100;
constexpr uint32_t kAudioFrequencyMax = 100000;
// The write cursor runs this far ahead of the play cursor, in milliseconds
// of the buffer's playback frequency (at least one sample frame).
constexpr uint32_t kAudioWriteLeadMs = 10;

class AudioBuffer {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  // Starts playing from the play cursor; flags kAudioPlayLooping loops.
  // Playing again only changes the looping.
  virtual AudioResult Play(uint32_t reserved, uint32_t priority, uint32_t flags) = 0;
  // Stops; the play cursor stays where it is.
  virtual AudioResult Stop() = 0;
  virtual AudioResult GetStatus(uint32_t* status) = 0;
  virtual AudioResult SetVolume(int32_t volume) = 0;
  virtual AudioResult GetVolume(int32_t* volume) = 0;
  virtual AudioResult SetPan(int32_t pan) = 0;
  virtual AudioResult GetPan(int32_t* pan) = 0;
  virtual AudioResult SetFrequency(uint32_t frequency) = 0;
  virtual AudioResult GetFrequency(uint32_t* frequency) = 0;
  // Primary buffer only: the output format (its rate becomes the mix rate).
  virtual AudioResult SetFormat(const AudioFormat* format) = 0;
  virtual AudioResult GetFormat(AudioFormat* format) = 0;
  // Byte offsets; a buffer that played to its end without looping is back
  // at 0. Either pointer may be null.
  virtual AudioResult GetCurrentPosition(uint32_t* play, uint32_t* write) = 0;
  virtual AudioResult SetCurrentPosition(uint32_t play) = 0;
  // bytes from offset (or the write cursor); a region that wraps past the
  // end comes as a second piece from 0 (second pointer null otherwise).
  virtual AudioResult Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes,
                           void** second, uint32_t* secondBytes, uint32_t flags) = 0;
  virtual AudioResult Unlock(void* first, uint32_t firstBytes, void* second,
                             uint32_t secondBytes) = 0;
  virtual AudioResult Restore() = 0;

 protected:
  virtual ~AudioBuffer() = default;
};

class AudioDevice {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  // The mixer shares the card with nobody: any level is accepted.
  virtual AudioResult SetCooperativeLevel(void* window, uint32_t level) = 0;
  virtual AudioResult Compact() = 0;
  virtual AudioResult GetCaps(AudioCaps* caps) = 0;
  virtual AudioResult CreateSoundBuffer(const AudioBufferDesc* desc, AudioBuffer** out) = 0;
  virtual AudioResult DuplicateSoundBuffer(AudioBuffer* original, AudioBuffer** out) = 0;

 protected:
  virtual ~AudioDevice() = default;
};

// The device of the default output; out gets null on failure.
AudioResult AudioCreateDevice(AudioDevice** out);

// The clock the null and WAV-file outputs play by, in microseconds; null
// restores the platform's clock (ClockMicros). A run that does not wait for
// its frame deadlines gives its frame clock, so that what is mixed follows
// the frames and not the machine's speed.
void AudioSetClock(int64_t (*micros)());

// The WAV-file output: creates (or empties) the file, which then holds
// everything the devices of the WAV-file backend mix, one after another, as
// 16-bit stereo PCM at the first device's mix rate (a later device of
// another rate is resampled to it), with silence for the time between two
// devices. The header is brought up to date whenever a device closes.
// False, with the reason, when the file cannot be written.
bool AudioWavFileOpen(const char* path, std::string* problem);
// Writes the header a last time and closes the file (also at exit).
void AudioWavFileClose();

// Memory backend: mixes the next frames of the latest memory device into out
// (interleaved left, right), advancing every playing buffer. False when no
// memory device exists.
bool AudioMemoryRender(int16_t* out, uint32_t frames);
// Every buffer of the memory device is lost (as when another program takes
// the card): stopped, and refusing to play until restored.
void AudioMemoryLoseBuffers();
// The next count duplications on any device fail with kAudioOutOfMemory.
void AudioMemoryFailDuplicates(int count);

}  // namespace platform
