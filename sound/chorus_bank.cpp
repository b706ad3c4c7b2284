// Sound banks, their WAVE images and the per-sound cache of master buffers.
//
// A bank is a linked-data image whose directory entry "SOUN" points to the
// sound list: pointers to RIFF WAVE images, ended by a null pointer. The
// sounds of both bank slots are numbered with one range of ids. A sound's
// first voice copies its samples into a buffer that the cache keeps as the
// master; later voices of the sound duplicate it and share its samples.
#include <cstring>
#include <new>

#include "platform/debug_output.h"
#include "sound/chorus_internal.h"

namespace {

// Tried when the named bank cannot be loaded, and also when the caller passes no name at all.
constexpr char kFallbackBank[] = "sound.slv";
constexpr uint32_t kBufferFlags = platform::kAudioBufferCtrlFrequency | platform::kAudioBufferCtrlPan |
                                  platform::kAudioBufferCtrlVolume | platform::kAudioBufferGetCurrentPosition2;

// Put together byte by byte, so the image needs no alignment and the host's byte order does not
// matter: 44 AC 00 00 gives 0xAC44, which is 44100.
uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The format record's fields from the first bytes of a "fmt " chunk (at
// most 18; a 16-byte chunk leaves the extra size 0).
void ReadFormat(const uint8_t* p, uint32_t size, platform::AudioFormat* f) {
  // Starts zeroed, so fields beyond a short chunk read as 0. The caller has already checked that
  // min(size, 18) bytes are there.
  uint8_t record[18] = {};
  std::memcpy(record, p, size < 18 ? size : 18);
  f->formatTag = Le16(record);
  f->channels = Le16(record + 2);
  f->samplesPerSec = Le32(record + 4);
  f->avgBytesPerSec = Le32(record + 8);
  f->blockAlign = Le16(record + 12);
  f->bitsPerSample = Le16(record + 14);
  f->extraSize = Le16(record + 16);
}

// The sound list's length up to its null pointer; -1 when the list runs out
// of the image or holds a word that is not a pointer.
int32_t CountSounds(const ImageRef& list) {
  // Each entry is a 4-byte word, so a null found at offset 8 means two sounds.
  for (uint32_t at = 0;; at += 4) {
    ImageRef entry;
    if (!list.Follow(at, &entry)) return -1;
    if (entry.IsNull()) return static_cast<int32_t>(at / 4);
    // Keeps the count and the byte offsets made from it (id * 4) well within 32 bits.
    if (at / 4 >= 0x7ffffff) return -1;
  }
}

// Ids follow slot order and skip slots without a list: 40 sounds in slot 0 and 25 in slot 1 give
// first ids 0 and 40 and a total of 65. If only slot 1 is filled, its ids start at 0.
void Renumber() {
  int32_t running = 0;
  for (CHORUS_BANK& bank : gChorus.banks) {
    if (bank.list.IsNull()) continue;
    bank.firstId = running;
    running += bank.count;
  }
  // CHORUSI_FreeBank has already taken a replaced bank's count off the total, so a new bank with
  // the same non-zero number of sounds still differs here and gets a fresh cache.
  if (running != gChorus.totalSounds) {
    gChorus.totalSounds = running;
    CHORUSI_FreeSoundCache();
    CHORUSI_BuildSoundCache();
  }
}

}  // namespace

CHORUS_SOUNDCACHE::~CHORUS_SOUNDCACHE() {
  // The mode picks the slot that Release works on, so the 2D references are given back first, then
  // the 3D ones.
  mode = 0;
  while (slot2D.count > 0) Release();
  mode = 1;
  while (slot3D.count > 0) Release();
  enabled = 0;
}

void CHORUS_SOUNDCACHE::AddRef() {
  SlotRecord& slot = Slot();
  ++slot.count;
  if (slot.master) slot.master->AddRef();
}

// Each count stands for one reference on the master, so both drop together. With the last one the
// pointer is cleared, since the buffer may be gone by then.
void CHORUS_SOUNDCACHE::Release() {
  SlotRecord& slot = Slot();
  if (slot.count <= 0) return;
  --slot.count;
  if (slot.master) slot.master->Release();
  if (slot.count == 0) slot.master = nullptr;
}

platform::AudioBuffer* CHORUS_SOUNDCACHE::Get() {
  SlotRecord& slot = Slot();
  return slot.count != 0 ? slot.master : nullptr;
}

void CHORUSI_BuildSoundCache() {
  // If the allocation fails the count stays 0, and CHORUSI_CreateVoiceBuffer then leaves its
  // buffers uncached instead of failing.
  gChorus.cache.reset(gChorus.totalSounds > 0 ? new (std::nothrow) CHORUS_SOUNDCACHE[gChorus.totalSounds] : nullptr);
  gChorus.cacheCount = gChorus.cache ? gChorus.totalSounds : 0;
}

void CHORUSI_FreeSoundCache() {
  gChorus.cache.reset();
  gChorus.cacheCount = 0;
  // The cache's references went with it: no voice holds one any more.
  for (CHORUS_VOICE* v = gChorus.sentinel.next; v != &gChorus.sentinel; v = v->next)
    v->state &= ~CHORUS_VS_CACHE_REF;
}

bool CHORUSI_IsBankSoundId(int32_t id) { return id >= 0 && id < gChorus.totalSounds; }

int32_t CHORUS_LoadBank(const char* fileName, int32_t slot) {
  // Cleared before any check, so every failing return below leaves plays refused, whatever the
  // other slot holds.
  gChorus.bankLoaded = false;
  if (!gChorus.started || slot < 0 || slot > 1) return 0;
  LinkedImage* image = fileName ? LoadLinkedFile(fileName) : nullptr;
  if (!image) image = LoadLinkedFile(kFallbackBank);
  if (!image) {
    platform::DebugPrintf("CHORUS: no sound bank \"%s\" (nor \"%s\")\n", fileName ? fileName : "", kFallbackBank);
    return 0;
  }
  // A bank left in the slot is freed first, so that its image is not lost.
  CHORUSI_FreeBank(slot);
  CHORUS_BANK& bank = gChorus.banks[slot];
  // The slot takes the image before its list is checked; after a failure the image is still freed
  // by the next CHORUSI_FreeBank.
  bank.loaded = 1;
  bank.image = image;
  bank.list = ImageRef{};
  ImageRef list = FindDirectoryEntry(image, "SOUN");
  if (list.IsNull()) {
    platform::DebugPrintf("CHORUS: the sound bank \"%s\" has no sound list\n", fileName ? fileName : kFallbackBank);
    Renumber();
    return 0;
  }
  const int32_t count = CountSounds(list);
  if (count < 0) {
    platform::DebugPrintf("CHORUS: the sound list of \"%s\" has no end\n", fileName ? fileName : kFallbackBank);
    Renumber();
    return 0;
  }
  // Set only once the list is known to end, because a null list is what marks a slot as having no
  // sounds.
  bank.list = list;
  bank.count = count;
  Renumber();
  gChorus.bankLoaded = true;
  return 1;
}

void CHORUSI_FreeBank(int32_t slot) {
  CHORUS_BANK& bank = gChorus.banks[slot];
  if (bank.loaded && bank.image) {
    // Nested images go first, while the image that leads to them still exists.
    FreeNestedImages(bank.image);
    FreeLinkedImage(bank.image);
  }
  // Only a bank with a list was counted in the total. The other bank's first id is not moved here;
  // that is left to Renumber.
  if (!bank.list.IsNull()) gChorus.totalSounds -= bank.count;
  bank = CHORUS_BANK{};
}

void CHORUS_UnloadBanks() {
  if (!gChorus.started) return;
  CHORUSI_DropAllVoices();
  // The update runs while cache and banks still exist, so the dropped voices are dealt with before
  // their samples and masters go.
  CHORUS_Update();
  CHORUSI_FreeSoundCache();
  CHORUSI_FreeBank(0);
  CHORUSI_FreeBank(1);
}

const uint8_t* CHORUSI_GetSoundImage(int32_t id, uint32_t* available) {
  *available = 0;
  if (id < 0 || id > gChorus.totalSounds) return nullptr;
  for (const CHORUS_BANK& bank : gChorus.banks) {
    if (bank.list.IsNull() || id < bank.firstId || id >= bank.firstId + bank.count) continue;
    ImageRef entry;
    // The id becomes an index in its own bank: id 45 with first id 40 is entry 5, at byte 20. The
    // entry may lie in another image than the list, so size and bytes are taken from the entry's
    // image.
    if (!bank.list.Follow(static_cast<uint32_t>(id - bank.firstId) * 4, &entry) || !entry.image ||
        (entry.image == bank.image && entry.offset == 0))
      return nullptr;
    *available = entry.image->size - entry.offset;
    return entry.image->bytes + entry.offset;
  }
  return nullptr;
}

int32_t CHORUSI_ParseWave(const uint8_t* image, uint32_t available, CHORUS_WAVEINFO* info) {
  info->data = nullptr;
  info->dataSize = 0;
  if (!image || available < 12 || std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0)
    return 0;
  // The RIFF size leaves out its own 8-byte header: 992 means 1000 bytes. The sum is 64-bit so
  // that a huge size cannot wrap, and is then cut to what is available.
  uint64_t end = uint64_t{8} + Le32(image + 4);
  if (end > available) end = available;
  for (uint64_t at = 12; at + 8 <= end;) {
    const uint8_t* chunk = image + at;
    const uint32_t size = Le32(chunk + 4);
    const uint64_t body = at + 8;
    // Cannot go below zero, as the loop condition keeps body within end. Chunk bodies are checked
    // against the image's end, not the RIFF's.
    const uint64_t room = available - body;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 2 || room < 2) return 0;
      const uint16_t tag = Le16(image + body);
      if (tag == 2) return 0;
      // Other tags leave the format untouched; a caller that zeroed it sees tag 0.
      if (tag == 1) {
        if (room < (size < 18 ? size : 18)) return 0;
        ReadFormat(image + body, size, info->format);
      }
    } else if (std::memcmp(chunk, "fact", 4) == 0) {
      if (size >= 4 && room >= 4) info->sampleCount = Le32(image + body);
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (size > room) return 0;
      // Points into the image without a copy, so it is valid only while the bank stays loaded. The
      // walk ends here, so a format chunk after the data is not read.
      info->data = image + body;
      info->dataSize = size;
      info->desc = platform::AudioBufferDesc{36, 0, size, 0, info->format};
      return 1;
    }
    // Chunks are padded to even length: one at 36 with size 5 has its body at 44, and the next
    // starts at 50.
    at = body + size + (size & 1);
  }
  return 0;
}

int32_t CHORUSI_CreateVoiceBuffer(CHORUS_VOICE* voice, int32_t soundId, int32_t is3D) {
  uint32_t available = 0;
  const uint8_t* image = CHORUSI_GetSoundImage(soundId, &available);
  if (!image || !gChorusDevice) return 0;
  platform::AudioFormat format{};
  CHORUS_WAVEINFO info{};
  info.format = &format;
  if (!CHORUSI_ParseWave(image, available, &info)) return 0;
  // Also catches a file whose data came before any format, since the format then is still zero.
  if (format.formatTag != 1) return 0;
  info.desc.flags = kBufferFlags;
  voice->naturalFrequency = static_cast<int32_t>(format.samplesPerSec);

  CHORUS_HWVOICE* hw = voice->hw;
  platform::AudioBuffer* buffer = nullptr;
  platform::AudioCaps caps;
  // A hardware buffer is only tried for 2D sounds; if it is refused, the plain description is used
  // below.
  if (!is3D && gChorus.hardwarePreference && gChorusDevice->GetCaps(&caps) == platform::kAudioOk &&
      caps.freeHwMixingStreamingBuffers != 0) {
    platform::AudioBufferDesc hardware = info.desc;
    hardware.flags |= platform::kAudioBufferLocHardware;
    if (gChorusDevice->CreateSoundBuffer(&hardware, &buffer) != platform::kAudioOk) buffer = nullptr;
  }
  if (!buffer && gChorusDevice->CreateSoundBuffer(&info.desc, &buffer) != platform::kAudioOk) return 0;

  void* first = nullptr;
  void* second = nullptr;
  uint32_t firstBytes = 0, secondBytes = 0;
  if (!info.data || info.dataSize == 0 ||
      buffer->Lock(0, info.dataSize, &first, &firstBytes, &second, &secondBytes, 0) != platform::kAudioOk) {
    buffer->Release();
    return 0;
  }
  std::memcpy(first, info.data, firstBytes);
  // A lock may return its range in two pieces; the second continues where the first stopped.
  if (second && secondBytes) std::memcpy(second, info.data + firstBytes, secondBytes);
  buffer->Unlock(first, firstBytes, second, secondBytes);
  // The reference from the creation now belongs to the voice.
  hw->buffer = buffer;
  if (!is3D) {
    hw->previousDistance = hw->distance = 0.0f;
    voice->residence = 0;
  }

  if (CHORUSI_IsBankSoundId(soundId) && gChorus.cache && soundId < gChorus.cacheCount &&
      !(voice->state & CHORUS_VS_OWN_BUFFER)) {
    voice->state |= CHORUS_VS_CACHE_REF;
    // Picks the slot by the voice's own 3D bit, without touching the cache record's mode.
    CHORUS_SOUNDCACHE::SlotRecord& slot =
        (voice->state & CHORUS_VS_3D) ? gChorus.cache[soundId].slot3D : gChorus.cache[soundId].slot2D;
    ++slot.count;
    slot.master = buffer;
    // The cache's own reference, matching the count just added: the buffer now has two, so the
    // master outlives this voice's release of its own.
    buffer->AddRef();
  }
  return 1;
}
