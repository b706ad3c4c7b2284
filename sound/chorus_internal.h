// Inside the sound library: the voice records, the banks, the sound cache
// and the functions the library's parts share. The library's tests read
// these too.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "kernel/linked_image.h"
#include "platform/audio.h"
#include "sound/chorus.h"

// State and request bits of a voice.
constexpr uint32_t CHORUS_VS_HALTED = 0x4;         // buffer stopped by a suspend or a pause
constexpr uint32_t CHORUS_VS_BUSY = 0x8;           // a stream's refill thread works on it
constexpr uint32_t CHORUS_VS_LOOPING = 0x10;
constexpr uint32_t CHORUS_VS_STREAM_STOP = 0x20;   // to the refill thread
constexpr uint32_t CHORUS_VS_FINISHED = 0x40;      // the update releases it
constexpr uint32_t CHORUS_VS_3D = 0x80;
constexpr uint32_t CHORUS_VS_MUTED = 0x100;        // 3D voice without a listener
constexpr uint32_t CHORUS_VS_FIXED = 0x400;        // 3D voice at a fixed position
constexpr uint32_t CHORUS_VS_PAUSED = 0x800;
constexpr uint32_t CHORUS_VS_STARTED = 0x1000;     // seen by the update
constexpr uint32_t CHORUS_VS_SLOT = 0x2000;        // holds a playback slot
constexpr uint32_t CHORUS_VS_SILENT = 0x4000;      // volume -10000
constexpr uint32_t CHORUS_VS_OWN_BUFFER = 0x8000;  // not shared through the cache
constexpr uint32_t CHORUS_VS_CACHE_REF = 0x10000;  // holds a reference on a master buffer
constexpr uint32_t CHORUS_VS_MOVED = 0x400000;
constexpr uint32_t CHORUS_VS_NEW = 0x800000;
constexpr uint32_t CHORUS_VS_STOP_REQ = 0x1000000;
constexpr uint32_t CHORUS_VS_VOLUME_REQ = 0x2000000;
constexpr uint32_t CHORUS_VS_PAN_REQ = 0x4000000;
constexpr uint32_t CHORUS_VS_FREQ_REQ = 0x8000000;
constexpr uint32_t CHORUS_VS_SUSPEND_REQ = 0x10000000;
constexpr uint32_t CHORUS_VS_RESUME_REQ = 0x20000000;
constexpr uint32_t CHORUS_VS_PAUSE_REQ = 0x40000000;
constexpr uint32_t CHORUS_VS_UNPAUSE_REQ = 0x80000000;
// Every request bit, with the moved and new bits.
constexpr uint32_t CHORUS_VS_REQUESTS = 0xFFC00000;

constexpr int32_t CHORUS_SOUND_NONE = -1;
constexpr int32_t CHORUS_SOUND_STREAM = -3;
constexpr uint32_t CHORUS_CD_HANDLE = 1;
constexpr int32_t CHORUS_HOLD_MAX = 0x7fffffff;
constexpr int32_t CHORUS_RESIDENCE_MAX = 256;
constexpr int32_t CHORUS_GRACE = 90;

// A field that a stream's refill thread and the window thread share: every
// read and write is atomic, and every change of a state bit is one atomic
// read-modify-write, so that neither thread loses the other's bit. Copies
// (the pool's resets) take the value.
template <class T>
class ChorusShared {
 public:
  ChorusShared(T value = T{}) : value_(value) {}
  ChorusShared(const ChorusShared& other) : value_(other.value_.load()) {}
  ChorusShared& operator=(const ChorusShared& other) {
    value_.store(other.value_.load());
    return *this;
  }
  ChorusShared& operator=(T value) {
    value_.store(value);
    return *this;
  }
  operator T() const { return value_.load(); }
  ChorusShared& operator|=(T bits) {
    value_.fetch_or(bits);
    return *this;
  }
  ChorusShared& operator&=(T bits) {
    value_.fetch_and(bits);
    return *this;
  }
  T operator++(int) { return value_.fetch_add(1); }

 private:
  std::atomic<T> value_;
};

struct CHORUS_HWVOICE {
  platform::AudioBuffer* buffer;
  void* buffer3D;  // the hardware 3D path only (never built)
  CHORUS_PARAMS3D* params;
  Mob* source;
  float position[3];
  float previousDistance;
  float distance;
  float offset[3];
  FILE* file;  // the stream's open file (its thread's own)
  ChorusShared<uint32_t> refills;  // refills of a stream done so far
};

struct CHORUS_VOICE {
  uint32_t handle;
  int32_t group;
  Process* owner;
  int32_t soundId;
  int32_t holdCount;
  ChorusShared<int32_t> volume;
  ChorusShared<int32_t> pan;
  ChorusShared<uint32_t> state;
  int32_t residence;
  int32_t grace;
  int32_t orderWeight;
  int32_t countdown3D;
  uint32_t playFlags;
  int32_t priority;
  int32_t naturalFrequency;
  int32_t baseVolume;
  float doppler;
  float pitch;
  CHORUS_HWVOICE* hw;
  char fileName[260];
  CHORUS_VOICE* next;
  CHORUS_VOICE* previous;
};

struct CHORUS_BANK {
  int32_t loaded;
  int32_t count;
  int32_t firstId;
  LinkedImage* image;
  ImageRef list;  // null until found
};

// What parsing a WAVE image gives.
struct CHORUS_WAVEINFO {
  platform::AudioFormat* format;  // the caller's record
  const uint8_t* data;
  uint32_t dataSize;
  uint32_t sampleCount;  // from "fact"
  platform::AudioBufferDesc desc;
};

// One entry per bank sound: the master buffers from which later voices of
// the sound are duplicated, one for 2D voices and one for 3D voices.
class CHORUS_SOUNDCACHE {
 public:
  struct SlotRecord {
    int32_t count = 0;  // voices using the master
    platform::AudioBuffer* master = nullptr;
  };
  CHORUS_SOUNDCACHE() = default;
  ~CHORUS_SOUNDCACHE();
  CHORUS_SOUNDCACHE(const CHORUS_SOUNDCACHE&) = delete;
  CHORUS_SOUNDCACHE& operator=(const CHORUS_SOUNDCACHE&) = delete;

  SlotRecord& Slot() { return mode ? slot3D : slot2D; }
  void AddRef();
  void Release();
  // The master buffer while the slot has users, else null.
  platform::AudioBuffer* Get();

  int32_t enabled = 1;
  int32_t mode = 1;  // 1 3D, 0 2D
  SlotRecord slot2D;
  SlotRecord slot3D;
};

struct ChorusLibrary {
  ChorusLibrary() { sentinel.next = sentinel.previous = &sentinel; }

  // Settings.
  int32_t voiceCountSetting = 16;
  int32_t managedCountSetting = 0;
  int32_t enabled = 1;
  int32_t cdEnabled = 1;
  int32_t rateIndexSetting = 1;
  int32_t listener3DSetting = 0;
  float dopplerLimit = 200.0f;
  // Copied at init.
  int32_t voiceCount = 0;
  int32_t managedCount = 0;
  int32_t rateIndex = 1;
  int32_t listener3D = 0;

  bool started = false;
  uint32_t handleCounter = 0;
  uint32_t lastHandle = 0;
  CHORUS_VOICE* lastVoice = nullptr;
  std::vector<CHORUS_VOICE> voices;
  std::vector<CHORUS_HWVOICE> hwVoices;
  std::vector<CHORUS_VOICE*> sortArray;
  CHORUS_VOICE sentinel{};
  CHORUS_VOICE* freeList = nullptr;
  int32_t activeCount = 0;
  CHORUS_VOICE* lastPlayed = nullptr;
  uint32_t minFrequency = 100;
  uint32_t maxFrequency = 100000;
  bool hardwarePreference = true;
  bool capsReported = false;

  Mob* listener = nullptr;
  bool listenerVelocityReset = false;
  bool listenerChanged = false;
  float listenerAcross[3] = {0, 0, 0};
  int32_t slotsHeld = 0;

  // The refill thread of each voice's stream, by voice index.
  std::vector<std::thread> streamThreads;
  // Streams whose thread did not end within the wait at scene end: their
  // voices are off both lists until the thread ends, and the update then
  // puts them back in the pool.
  std::vector<CHORUS_VOICE*> lateStreams;
  // Milliseconds between two refills of a stream (read by the threads).
  std::atomic<int32_t> streamPollMs{100};
  // While set, every stream thread stalls before its next refill as on a
  // disk that does not answer (the library's tests).
  std::atomic<bool> streamsStalled{false};

  CHORUS_BANK banks[2] = {};
  int32_t totalSounds = 0;
  bool bankLoaded = false;  // the last CHORUS_LoadBank succeeded
  std::unique_ptr<CHORUS_SOUNDCACHE[]> cache;
  int32_t cacheCount = 0;
};

extern ChorusLibrary gChorus;

// The library's log; it discards the text.
void ChorusLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

int32_t CHORUSI_InitHardware();
void CHORUSI_CloseHardware();
CHORUS_VOICE* CHORUS_AllocVoice(int32_t priority);
int32_t CHORUS_Play(uint32_t* handleOut, int32_t soundId, int32_t loop, int32_t priority,
                    int32_t volume, int32_t pan, Process* owner, int32_t group, int32_t is3D);
// Mask 1 the voice's volume, mask 2 its pan, onto its buffer.
void CHORUSI_ApplyVolumePan(CHORUS_VOICE* voice, uint32_t mask);
CHORUS_VOICE* CHORUSI_FindVoice(uint32_t handle);
void CHORUSI_ReleaseVoiceBuffers(CHORUS_VOICE* voice);
// Takes the voice off the active list (its handle no longer answers).
void CHORUSI_UnlinkVoice(CHORUS_VOICE* voice);
// Unlinks the voice from the active list and pushes it on the free list.
void CHORUSI_FreeVoice(CHORUS_VOICE* voice);
// A voice's end by the update or by stealing: owner told, buffer stopped,
// buffers released, voice freed.
void CHORUSI_ReleaseVoice(CHORUS_VOICE* voice);
// The same at scene end: the owner is forgotten, not told.
void CHORUSI_DropVoice(CHORUS_VOICE* voice);
// Every active voice dropped (scene end and close).
void CHORUSI_DropAllVoices();

// Streams: the refill thread's body and one refill. CHORUSI_StopStreams asks
// every stream to stop and waits for their threads, at most timeoutMs.
struct CHORUS_STREAMSTATE {
  uint32_t dataStart;
  uint32_t bytesLeft;
  uint32_t dataSize;
  uint32_t playCursor;
  uint32_t writeCursor;
  uint32_t writePosition;
  uint32_t bytesRead;
  void* piece1;
  uint32_t length1;
  void* piece2;
  uint32_t length2;
  uint64_t bytesPlayed;
  uint32_t lastPlayCursor;
  uint8_t silence;
  bool primed;  // the first refill, which fills the whole buffer, is done
};
void CHORUS_StreamThread(CHORUS_VOICE* voice);
void CHORUSI_RefillStream(CHORUS_VOICE* voice, CHORUS_STREAMSTATE* state, const platform::AudioBufferDesc* desc);
void CHORUSI_StopStreams(int32_t timeoutMs);
// Joins the ended thread of a released stream voice.
void CHORUSI_JoinStream(CHORUS_VOICE* voice);
// Puts the voices of late streams whose thread has ended back in the pool.
void CHORUSI_ReclaimLateStreams();
// Before the voice records go (close): waits at most timeoutMs for the late
// streams; the records of threads still at work then stay until the last of
// them ends, and are freed by it.
void CHORUSI_EndLateStreams(int32_t timeoutMs);
// Stream threads that outlived the close and still hold their records.
int32_t CHORUSI_OrphanedStreams();
// Where the chunk walk found the sound of a WAVE file: false when the file
// is not a PCM RIFF WAVE with "fmt " before "data". The data runs at most to
// the end of the file.
struct CHORUS_WAVECHUNKS {
  platform::AudioFormat format;
  uint32_t dataStart = 0;
  uint32_t dataSize = 0;
};
bool CHORUSI_FindWaveChunks(FILE* file, CHORUS_WAVECHUNKS* out);

void CHORUSI_FreeBank(int32_t slot);
// The WAVE image of a global sound id (null when none); its bytes run to
// the end of the bank image (*available).
const uint8_t* CHORUSI_GetSoundImage(int32_t id, uint32_t* available);
int32_t CHORUSI_ParseWave(const uint8_t* image, uint32_t available, CHORUS_WAVEINFO* info);
int32_t CHORUSI_CreateVoiceBuffer(CHORUS_VOICE* voice, int32_t soundId, int32_t is3D);
bool CHORUSI_IsBankSoundId(int32_t id);
void CHORUSI_BuildSoundCache();
void CHORUSI_FreeSoundCache();

int32_t CHORUSI_ClampVolume(int32_t volume);
int32_t CHORUSI_ClampPan(int32_t pan);
