// Streamed sounds: the race music and the spoken voices play from their
// WAVE files through a three-second looping buffer that a thread of the
// stream's own refills every 100 ms. A stream is an ordinary voice (sound id
// -3): the update carries out its requests and releases it; only the start
// of playback and the stop are done by its thread.
//
// The thread and the window thread share the voice's state word, volume and
// pan (atomic fields) and its buffer (the device locks its own calls). The
// thread sets the busy bit while it works on the voice, so the update leaves
// the voice's requests for a later update, and sets finished (with busy) as
// its last change to the voice.
//
// The thread refills every 100 ms of real time, or sooner when the frame
// clock (FrameClockMs) passes 100 ms first: a run that does not wait for its
// frame deadlines plays its sound by the frames run.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "kernel/context.h"
#include "kernel/frame_timing.h"
#include "platform/paths.h"
#include "platform/thread.h"
#include "sound/chorus_internal.h"

namespace {

constexpr uint32_t kStreamBufferFlags = platform::kAudioBufferCtrlFrequency | platform::kAudioBufferCtrlPan |
                                        platform::kAudioBufferCtrlVolume |
                                        platform::kAudioBufferGetCurrentPosition2;

void SleepMs(int32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The wait between two refills: the period of real time, or of the frame
// clock when that runs ahead; a stop request ends it at once, so that a
// stream ends within a step of being asked.
constexpr int32_t kRefillWaitStepMs = 10;
void WaitRefillPeriod(const CHORUS_VOICE* voice) {
  using Clock = std::chrono::steady_clock;
  const int32_t period = gChorus.streamPollMs;
  const uint32_t frameStart = FrameClockMs();
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(period);
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (now >= end || FrameClockMs() - frameStart >= static_cast<uint32_t>(period) ||
        (voice->state & CHORUS_VS_STREAM_STOP))
      return;
    std::this_thread::sleep_for(std::min<Clock::duration>(end - now, std::chrono::milliseconds(kRefillWaitStepMs)));
  }
}

uint32_t ReadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t ReadLe16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

bool ReadAt(FILE* file, uint64_t offset, void* out, size_t bytes) {
  return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 && std::fread(out, 1, bytes, file) == bytes;
}

size_t VoiceIndex(const CHORUS_VOICE* voice) { return static_cast<size_t>(voice - gChorus.voices.data()); }

// The thread's end: volume off, busy cleared, the buffer stopped a moment
// later.
void SilenceAndStop(CHORUS_VOICE* voice) {
  voice->volume = -10000;
  CHORUSI_ApplyVolumePan(voice, 1);
  voice->state &= ~CHORUS_VS_BUSY;
  SleepMs(1);
  if (voice->hw->buffer) voice->hw->buffer->Stop();
}

// The voice records of streams whose thread outlived the close: they stay
// until the last of those threads ends, which frees them with the buffers.
struct OrphanedStreams {
  std::vector<CHORUS_VOICE> voices;
  std::vector<CHORUS_HWVOICE> hwVoices;
  std::vector<CHORUS_VOICE*> running;
};
std::mutex gOrphansMutex;
// Never destroyed: a thread may still end after the program's exit began.
auto* const gOrphans = new std::vector<std::unique_ptr<OrphanedStreams>>;

void RunStreamThread(CHORUS_VOICE* voice) {
  CHORUS_StreamThread(voice);
  // The record is the window thread's again from the finished bit on,
  // unless the close left it to this thread.
  std::lock_guard<std::mutex> hold(gOrphansMutex);
  for (auto block = gOrphans->begin(); block != gOrphans->end(); ++block) {
    std::vector<CHORUS_VOICE*>& running = (*block)->running;
    auto found = std::find(running.begin(), running.end(), voice);
    if (found == running.end()) continue;
    if (voice->hw->buffer) voice->hw->buffer->Release();
    voice->hw->buffer = nullptr;
    running.erase(found);
    if (running.empty()) gOrphans->erase(block);
    return;
  }
}

}  // namespace

bool CHORUSI_FindWaveChunks(FILE* file, CHORUS_WAVECHUNKS* out) {
  if (!file || std::fseek(file, 0, SEEK_END) != 0) return false;
  const long end = std::ftell(file);
  if (end < 12) return false;
  const uint64_t fileSize = static_cast<uint64_t>(end);
  uint8_t head[12];
  if (!ReadAt(file, 0, head, sizeof head) || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WAVE", 4) != 0)
    return false;
  bool haveFormat = false;
  // Chunk by chunk by their sizes (padded to even), never past the file.
  for (uint64_t at = 12; at + 8 <= fileSize;) {
    uint8_t chunk[8];
    if (!ReadAt(file, at, chunk, sizeof chunk)) return false;
    const uint32_t size = ReadLe32(chunk + 4);
    const uint64_t body = at + 8;
    if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return false;
      out->dataStart = static_cast<uint32_t>(body);
      // A file shorter than its data chunk claims ends the data at its end.
      out->dataSize = static_cast<uint32_t>(std::min<uint64_t>(size, fileSize - body));
      return true;
    }
    if (body + size > fileSize) return false;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 14) return false;
      uint8_t f[18] = {};
      if (!ReadAt(file, body, f, std::min<uint32_t>(size, sizeof f))) return false;
      platform::AudioFormat& format = out->format;
      format.formatTag = ReadLe16(f);
      format.channels = ReadLe16(f + 2);
      format.samplesPerSec = ReadLe32(f + 4);
      format.avgBytesPerSec = ReadLe32(f + 8);
      format.blockAlign = ReadLe16(f + 12);
      format.bitsPerSample = size >= 16 ? ReadLe16(f + 14) : 8;
      format.extraSize = size >= 18 ? ReadLe16(f + 16) : 0;
      if (format.formatTag != 1) return false;
      haveFormat = true;
    }
    at = body + size + (size & 1);
  }
  return false;
}

void CHORUSI_RefillStream(CHORUS_VOICE* voice, CHORUS_STREAMSTATE* st, const platform::AudioBufferDesc* desc) {
  platform::AudioBuffer* buffer = voice->hw->buffer;
  const uint32_t size = desc->bufferBytes;
  // Counted when done, whichever way it ends.
  struct Counted {
    CHORUS_HWVOICE* hw;
    ~Counted() { hw->refills++; }
  } counted{voice->hw};
  if (buffer->GetCurrentPosition(&st->playCursor, &st->writeCursor) != platform::kAudioOk) return;
  st->bytesPlayed += st->playCursor >= st->lastPlayCursor ? st->playCursor - st->lastPlayCursor
                                                          : size - st->lastPlayCursor + st->playCursor;
  st->lastPlayCursor = st->playCursor;

  // With the play cursor at the write position the buffer is empty only
  // before the first refill; later it is full, nothing having played since
  // the last refill (a stalled output), and rewriting it would skip three
  // seconds of the stream.
  const uint32_t span = st->playCursor > st->writePosition   ? st->playCursor - st->writePosition
                        : st->playCursor < st->writePosition ? size - st->writePosition + st->playCursor
                        : st->primed                         ? 0
                                                             : size;
  st->primed = true;
  if (span == 0) return;
  st->piece1 = st->piece2 = nullptr;
  st->length1 = st->length2 = 0;
  platform::AudioResult locked =
      buffer->Lock(st->writePosition, span, &st->piece1, &st->length1, &st->piece2, &st->length2, 0);
  if (locked == platform::kAudioBufferLost) {
    buffer->Restore();
    locked = buffer->Lock(st->writePosition, span, &st->piece1, &st->length1, &st->piece2, &st->length2, 0);
  }
  if (locked != platform::kAudioOk) return;

  const uint32_t wanted = std::min(st->length1 + (st->piece2 ? st->length2 : 0), st->bytesLeft);
  st->bytesRead = 0;
  FILE* file = voice->hw->file;
  const uint32_t first = std::min(wanted, st->length1);
  st->bytesRead += static_cast<uint32_t>(std::fread(st->piece1, 1, first, file));
  if (st->bytesRead == first && wanted > first && st->piece2)
    st->bytesRead += static_cast<uint32_t>(std::fread(st->piece2, 1, wanted - first, file));
  // A read that fell short (the file changed under the stream) ends the data.
  st->bytesLeft = st->bytesRead < wanted ? 0 : st->bytesLeft - st->bytesRead;

  // Silence after the last byte read, in both pieces.
  auto* p1 = static_cast<uint8_t*>(st->piece1);
  auto* p2 = static_cast<uint8_t*>(st->piece2);
  if (st->bytesRead < st->length1) {
    std::memset(p1 + st->bytesRead, st->silence, st->length1 - st->bytesRead);
    if (p2) std::memset(p2, st->silence, st->length2);
  } else if (p2) {
    const uint32_t inSecond = st->bytesRead - st->length1;
    std::memset(p2 + inSecond, st->silence, st->length2 - inSecond);
  }
  const uint32_t advance = (voice->state & CHORUS_VS_LOOPING) ? st->bytesRead : wanted;
  st->writePosition = (st->writePosition + advance) % size;
  buffer->Unlock(st->piece1, st->length1, st->piece2, st->length2);
}

void CHORUS_StreamThread(CHORUS_VOICE* voice) {
  CHORUS_HWVOICE* hw = voice->hw;
  CHORUS_STREAMSTATE st{};
  CHORUS_WAVECHUNKS chunks;
  platform::AudioBufferDesc desc;
  hw->file = platform::PathOpen(voice->fileName, "rb");
  const platform::AudioFormat& f = chunks.format;
  bool ok = hw->file && CHORUSI_FindWaveChunks(hw->file, &chunks) && chunks.dataSize > 0 && f.blockAlign > 0 &&
            f.avgBytesPerSec > 0 && (f.channels == 1 || f.channels == 2) &&
            (f.bitsPerSample == 8 || f.bitsPerSample == 16) &&
            std::fseek(hw->file, static_cast<long>(chunks.dataStart), SEEK_SET) == 0;
  if (ok) {
    voice->naturalFrequency = static_cast<int32_t>(f.samplesPerSec);
    st.dataStart = chunks.dataStart;
    st.bytesLeft = st.dataSize = chunks.dataSize;
    st.silence = f.bitsPerSample == 8 ? 0x80 : 0;
    desc.flags = kStreamBufferFlags;
    // Three seconds at the file's average rate, held to the rate its
    // samples play at: a header claiming more would have a buffer of
    // hundreds of megabytes made that no refill ever fills.
    const uint64_t rate = std::min<uint64_t>(f.avgBytesPerSec, uint64_t{f.samplesPerSec} * f.blockAlign);
    desc.bufferBytes = uint32_t(std::min<uint64_t>(rate * 3 / f.blockAlign * f.blockAlign, UINT32_MAX));
    desc.format = &f;
    ok = desc.bufferBytes > 0 && gChorusDevice &&
         gChorusDevice->CreateSoundBuffer(&desc, &hw->buffer) == platform::kAudioOk;
  }
  if (ok) {
    CHORUSI_ApplyVolumePan(voice, 3);
    CHORUSI_RefillStream(voice, &st, &desc);
    if (!(voice->state & CHORUS_VS_HALTED)) {
      hw->buffer->Play(0, 0, voice->playFlags);
      voice->state &= ~CHORUS_VS_NEW;
    }
    voice->state &= ~CHORUS_VS_BUSY;
    for (;;) {
      WaitRefillPeriod(voice);
      while (gChorus.streamsStalled) SleepMs(1);
      const uint32_t s = voice->state;
      if (s & CHORUS_VS_STREAM_STOP) {
        SilenceAndStop(voice);
        break;
      }
      if (s & CHORUS_VS_HALTED) {
        voice->state &= ~CHORUS_VS_BUSY;
        continue;
      }
      voice->state |= CHORUS_VS_BUSY;
      CHORUSI_RefillStream(voice, &st, &desc);
      if (st.bytesLeft == 0) {
        if (s & CHORUS_VS_LOOPING) {
          // Back to the first sample, written right after the last one.
          st.bytesLeft = st.dataSize;
          std::fseek(hw->file, static_cast<long>(st.dataStart), SEEK_SET);
          CHORUSI_RefillStream(voice, &st, &desc);
        } else if (st.bytesPlayed >= st.dataSize) {
          SilenceAndStop(voice);
          break;
        }
      }
      voice->state &= ~CHORUS_VS_BUSY;
    }
  }
  if (hw->file) std::fclose(hw->file);
  hw->file = nullptr;
  voice->state |= CHORUS_VS_FINISHED | CHORUS_VS_BUSY;
}

int32_t CHORUS_StreamFile(uint32_t* handleOut, const char* path, int32_t loop, int32_t priority, int32_t volume,
                          int32_t pan, Process* owner, int32_t group) {
  pan = CHORUSI_ClampPan(pan);
  volume = CHORUSI_ClampVolume(volume);
  if (handleOut) *handleOut = 0;
  if (!gChorus.started || !gChorus.enabled || !path || !*path || std::strlen(path) > 259) return 0;
  int32_t result = 0;
  EnterMainStack([&] {
    CHORUS_VOICE* voice = CHORUS_AllocVoice(priority);
    if (!voice) return;
    std::thread& slot = gChorus.streamThreads[VoiceIndex(voice)];
    if (slot.joinable()) slot.join();
    voice->owner = owner;
    voice->group = group;
    voice->volume = volume;
    voice->pan = pan;
    voice->soundId = CHORUS_SOUND_STREAM;
    std::snprintf(voice->fileName, sizeof voice->fileName, "%s", path);
    voice->playFlags = platform::kAudioPlayLooping;
    if (loop == 1) voice->state |= CHORUS_VS_LOOPING;
    voice->hw->previousDistance = voice->hw->distance = 0.0f;
    voice->hw->refills = 0;
    voice->residence = 0;
    voice->state |= CHORUS_VS_BUSY;
    if (const platform::ThreadStart started = platform::StartJoinableThread([voice] { RunStreamThread(voice); }, &slot);
        !started) {
      ChorusLog("CHORUS: no thread for the stream %s (%s)\n", path, started.problem.c_str());
      CHORUSI_FreeVoice(voice);
      return;
    }
    if (handleOut) *handleOut = voice->handle;
    result = 1;
  });
  return result;
}

void CHORUSI_JoinStream(CHORUS_VOICE* voice) {
  if (voice->soundId != CHORUS_SOUND_STREAM || gChorus.streamThreads.empty()) return;
  std::thread& thread = gChorus.streamThreads[VoiceIndex(voice)];
  if (thread.joinable()) thread.join();
}

void CHORUSI_StopStreams(int32_t timeoutMs) {
  CHORUSI_ReclaimLateStreams();
  bool waiting = false;
  for (CHORUS_VOICE* v = gChorus.sentinel.next; v != &gChorus.sentinel; v = v->next) {
    if (v->soundId != CHORUS_SOUND_STREAM) continue;
    v->state |= CHORUS_VS_STREAM_STOP;
    waiting = true;
  }
  for (int32_t waited = 0; waiting; waited += 10) {
    waiting = false;
    for (CHORUS_VOICE* v = gChorus.sentinel.next; v != &gChorus.sentinel; v = v->next)
      if (v->soundId == CHORUS_SOUND_STREAM && !(v->state & CHORUS_VS_FINISHED)) waiting = true;
    if (!waiting || waited >= timeoutMs) break;
    SleepMs(10);
  }
  for (CHORUS_VOICE* v = gChorus.sentinel.next; v != &gChorus.sentinel;) {
    CHORUS_VOICE* next = v->next;
    if (v->soundId == CHORUS_SOUND_STREAM && !(v->state & CHORUS_VS_FINISHED)) {
      // A thread that is still at work keeps its voice record and buffer
      // until it ends; the update then gives the record back to the pool.
      ChorusLog("CHORUS: a stream thread did not end in time; its voice waits for it\n");
      CHORUSI_UnlinkVoice(v);
      gChorus.lateStreams.push_back(v);
    }
    v = next;
  }
}

void CHORUSI_ReclaimLateStreams() {
  std::vector<CHORUS_VOICE*>& late = gChorus.lateStreams;
  for (auto it = late.begin(); it != late.end();) {
    CHORUS_VOICE* v = *it;
    if (!(v->state & CHORUS_VS_FINISHED)) {
      ++it;
      continue;
    }
    std::thread& thread = gChorus.streamThreads[VoiceIndex(v)];
    if (thread.joinable()) thread.join();
    CHORUSI_ReleaseVoiceBuffers(v);
    v->next = gChorus.freeList;
    gChorus.freeList = v;
    it = late.erase(it);
  }
}

void CHORUSI_EndLateStreams(int32_t timeoutMs) {
  for (int32_t waited = 0;; waited += 10) {
    CHORUSI_ReclaimLateStreams();
    if (gChorus.lateStreams.empty() || waited >= timeoutMs) break;
    SleepMs(10);
  }
  if (!gChorus.lateStreams.empty()) {
    std::vector<size_t> ended;
    {
      std::lock_guard<std::mutex> hold(gOrphansMutex);
      auto block = std::make_unique<OrphanedStreams>();
      for (CHORUS_VOICE* v : gChorus.lateStreams) {
        const size_t index = VoiceIndex(v);
        if (v->state & CHORUS_VS_FINISHED) {
          ended.push_back(index);
        } else {
          block->running.push_back(v);
          gChorus.streamThreads[index].detach();
        }
      }
      // The threads that just ended are joined below, after the move: the
      // records keep their place in memory.
      for (size_t index : ended) {
        CHORUS_VOICE& v = gChorus.voices[index];
        if (v.hw->buffer) v.hw->buffer->Release();
        v.hw->buffer = nullptr;
      }
      if (!block->running.empty()) {
        block->voices = std::move(gChorus.voices);
        block->hwVoices = std::move(gChorus.hwVoices);
        gOrphans->push_back(std::move(block));
      }
    }
    for (size_t index : ended) gChorus.streamThreads[index].join();
    gChorus.lateStreams.clear();
  }
  for (std::thread& t : gChorus.streamThreads)
    if (t.joinable()) t.join();
  gChorus.streamThreads.clear();
}

int32_t CHORUSI_OrphanedStreams() {
  std::lock_guard<std::mutex> hold(gOrphansMutex);
  int32_t count = 0;
  for (const auto& block : *gOrphans) count += static_cast<int32_t>(block->running.size());
  return count;
}
