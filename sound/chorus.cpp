// The sound library's core: settings, start and close of the library and of
// the sound device, the voice pool with its allocation and stealing rule,
// and the play functions.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>

#include "kernel/context.h"
#include "kernel/process.h"
#include "sound/chorus_cd.h"
#include "sound/chorus_internal.h"

// Keeps a fixed pool of voices and plays bank sounds through it, with all state in gChorus. The
// CHORUS_Set calls mostly store wishes, which CHORUS_Init copies into live fields before it opens
// the device and chains the voices into a free list. A play call takes a voice from that list,
// links it into the circular active list around the sentinel, gives it a buffer and sets volume
// and pan; ending the voice reverses these steps. Callers hold only handles, which stop resolving
// once the voice is unlinked. Without a successful CHORUS_Init the play calls return 0.
CHORUS_PARAMS3D gChorusDefaultParams3D = {1, 1, 1, -10000, 1, 0, 50.0f, 800.0f, 1.0f};
platform::AudioDevice* gChorusDevice = nullptr;
ChorusLibrary gChorus;

namespace {

// A second, constant copy, from which CHORUS_Init restores the public record in case it was
// changed.
constexpr CHORUS_PARAMS3D kLibraryDefaults3D = {1, 1, 1, -10000, 1, 0, 50.0f, 800.0f, 1.0f};
// Primary formats by rate index: PCM, stereo, 16-bit.
constexpr uint32_t kPrimaryRates[3] = {11025, 22050, 44100};
// How long the scene end and the close wait for the stream threads to end.
constexpr int32_t kStreamStopWaitMs = 3000;

char gVersionText[128];

// The list is circular, so an empty list needs no special case: head is then the sentinel itself,
// and its previous link is set to the new voice as well.
void LinkAtHead(CHORUS_VOICE* voice) {
  CHORUS_VOICE* head = gChorus.sentinel.next;
  voice->previous = &gChorus.sentinel;
  voice->next = head;
  head->previous = voice;
  gChorus.sentinel.next = voice;
}

// The order matters: at->previous is read twice before the last line overwrites it.
void LinkBefore(CHORUS_VOICE* voice, CHORUS_VOICE* at) {
  voice->next = at;
  voice->previous = at->previous;
  at->previous->next = voice;
  at->previous = voice;
}

// Descending priority from the head: before the first voice of lower or
// equal priority, so the newest of equal priorities comes first; a voice
// below every active one goes to the head.
void LinkActive(CHORUS_VOICE* voice, int32_t priority) {
  // Compares with the argument, because CHORUS_AllocVoice fills in voice->priority only after
  // linking.
  for (CHORUS_VOICE* v = gChorus.sentinel.next; v != &gChorus.sentinel; v = v->next) {
    if (v->priority <= priority) {
      LinkBefore(voice, v);
      return;
    }
  }
  LinkAtHead(voice);
}

// A sentinel that points at itself is the empty list. Voices still linked are simply forgotten, so
// they have to be dropped beforehand.
void ResetLists() {
  gChorus.sentinel = CHORUS_VOICE{};
  gChorus.sentinel.next = gChorus.sentinel.previous = &gChorus.sentinel;
  gChorus.freeList = nullptr;
  gChorus.activeCount = 0;
  gChorus.lastPlayed = nullptr;
}

// Needed whenever handles restart or voice records go away, since the remembered pair could
// otherwise match a voice that no longer exists.
void ForgetLookup() {
  gChorus.lastHandle = 0;
  gChorus.lastVoice = nullptr;
}

// The revision text after "$Revision: ", trailing " $" included.
const char* Revision(const char* keyword) { return keyword + 11; }

}  // namespace

// The empty body discards the text, but the arguments are still evaluated at each call.
void ChorusLog(const char*, ...) {}

int32_t CHORUSI_ClampVolume(int32_t volume) { return std::clamp(volume, -10000, 0); }
int32_t CHORUSI_ClampPan(int32_t pan) { return std::clamp(pan, -1000, 1000); }

// This and the managed count, rate and listener setters store a wish that takes effect at the next
// CHORUS_Init. A negative voice count becomes 0, while a negative managed count is ignored and the
// old one kept.
void CHORUS_SetVoiceCount(int32_t n) { gChorus.voiceCountSetting = std::max(n, 0); }
void CHORUS_SetManagedCount(int32_t n) {
  if (n >= 0) gChorus.managedCountSetting = n;
}
// Written straight to the live flag that CHORUS_Play tests. Switching it on does not start a
// library whose CHORUS_Init ran with it off; that takes another CHORUS_Init.
void CHORUS_SetEnabled(int32_t flag) { gChorus.enabled = flag; }
int32_t CHORUS_IsEnabled() { return gChorus.enabled; }
void CHORUS_SetCdEnabled(int32_t flag) { gChorus.cdEnabled = flag; }
void CHORUS_SetRateIndex(int32_t index) {
  // The index later selects from the three primary rates, so other values are ignored.
  if (index >= 0 && index <= 2) gChorus.rateIndexSetting = index;
}
void CHORUS_Set3DListenerEnabled(int32_t flag) { gChorus.listener3DSetting = flag; }
void CHORUS_SetDopplerLimit(float limit) { gChorus.dopplerLimit = limit; }
void CHORUS_MarkListenerChanged() { gChorus.listenerChanged = true; }

// Builds "CHORUS 01.00.141 $ Dependent:147 $ Common:72 $ Mixer:28 $". The result points to a
// static buffer that the caller must not free.
const char* CHORUS_GetVersionText() {
  std::snprintf(gVersionText, sizeof gVersionText, "CHORUS %02d.%02d.%s Dependent:%s Common:%s Mixer:%s", 1, 0,
                Revision("$Revision: 141 $"), Revision("$Revision: 147 $"), Revision("$Revision: 72 $"),
                Revision("$Revision: 28 $"));
  return gVersionText;
}

// Returns 1 even when the sound is off or no device opens. The started flag then stays false and
// the play calls return 0, so the game runs on without sound.
int32_t CHORUS_Init() {
  if (gChorus.started) {
    // Started again without a close: the streams end first.
    CHORUSI_DropAllVoices();
    CHORUSI_EndLateStreams(0);
  }
  gChorus.started = false;
  gChorus.handleCounter = 0;
  ForgetLookup();
  ChorusLog("%s\n", CHORUS_GetVersionText());

  // The live values are fixed here for the whole run, because the arrays and the device format set
  // up below are built from them.
  gChorus.managedCount = gChorus.managedCountSetting;
  gChorus.rateIndex = gChorus.rateIndexSetting;
  gChorus.voiceCount = gChorus.voiceCountSetting;
  gChorus.listener3D = gChorus.listener3DSetting;
  gChorusDefaultParams3D = kLibraryDefaults3D;
  ResetLists();
  gChorus.listenerVelocityReset = false;

  // The hardware comes first because it sizes hwVoices, to whose elements the loop below takes
  // pointers.
  if (gChorus.enabled && CHORUSI_InitHardware()) {
    gChorus.voices.assign(static_cast<size_t>(gChorus.voiceCount), CHORUS_VOICE{});
    gChorus.streamThreads.resize(static_cast<size_t>(gChorus.voiceCount));
    // Pushing from the last index down makes the free list hand out voice 0 first: with three
    // voices it reads 0, 1, 2. The lists hold raw pointers into both vectors, so neither may be
    // resized while the library is started.
    for (int32_t i = gChorus.voiceCount - 1; i >= 0; --i) {
      CHORUS_VOICE& v = gChorus.voices[static_cast<size_t>(i)];
      v.hw = &gChorus.hwVoices[static_cast<size_t>(i)];
      v.next = gChorus.freeList;
      gChorus.freeList = &v;
    }
    gChorus.started = true;
  }
  CHORUSI_FreeSoundCache();
  CHORUSI_BuildSoundCache();
  return 1;
}

// With a voice count of 0 no device is opened, yet the call succeeds with empty arrays. On failure
// it closes whatever it had opened, so the caller has nothing to undo.
int32_t CHORUSI_InitHardware() {
  if (gChorusDevice) CHORUSI_CloseHardware();
  CHORUSI_InitCD();
  CHORUSI_InitMixer();
  if (gChorus.voiceCount > 0) {
    if (platform::AudioCreateDevice(&gChorusDevice) != platform::kAudioOk) {
      ChorusLog("CHORUS: no sound device\n");
      CHORUSI_CloseHardware();
      return 0;
    }
    platform::AudioCaps caps;
    platform::AudioBuffer* primary = nullptr;
    platform::AudioBufferDesc desc;
    desc.flags = platform::kAudioBufferPrimary;
    const uint32_t rate = kPrimaryRates[std::clamp(gChorus.rateIndex, 0, 2)];
    // Two channels of 16 bits make 4 bytes per frame, hence rate * 4 bytes per second: 88200 at
    // 22050 Hz.
    const platform::AudioFormat format{1, 2, rate, rate * 4, 4, 16, 0};
    // The chain stops at the first failure, so caps are read below only when all three calls
    // succeeded.
    bool ok = gChorusDevice->SetCooperativeLevel(nullptr, platform::kAudioPriorityLevel) == platform::kAudioOk &&
              gChorusDevice->Compact() == platform::kAudioOk &&
              gChorusDevice->GetCaps(&caps) == platform::kAudioOk;
    if (ok) {
      if (caps.flags & platform::kAudioCapsContinuousRate) {
        gChorus.minFrequency = caps.minSecondaryRate;
        gChorus.maxFrequency = caps.maxSecondaryRate;
      } else {
        // Without continuous rate support the device's own limits are not used, and this fixed
        // range stands in for them.
        gChorus.minFrequency = 100;
        gChorus.maxFrequency = 100000;
      }
      ok = gChorusDevice->CreateSoundBuffer(&desc, &primary) == platform::kAudioOk;
    }
    if (ok) {
      ok = primary->SetFormat(&format) == platform::kAudioOk &&
           primary->Play(0, 0, platform::kAudioPlayLooping) == platform::kAudioOk;
      // Released whether or not the two calls above worked, since no pointer to it is kept.
      primary->Release();
    }
    if (!ok) {
      CHORUSI_CloseHardware();
      return 0;
    }
  }
  gChorus.hwVoices.assign(static_cast<size_t>(gChorus.voiceCount), CHORUS_HWVOICE{});
  gChorus.sortArray.assign(static_cast<size_t>(gChorus.voiceCount), nullptr);
  if (!gChorus.capsReported) {
    gChorus.capsReported = true;
    ChorusLog("CHORUS: frequencies %u..%u Hz\n", gChorus.minFrequency, gChorus.maxFrequency);
  }
  return 1;
}

// Copes with a half-opened device, as the failure paths of CHORUSI_InitHardware need. Clearing
// hwVoices leaves every voice->hw dangling, so active voices must be dropped before this runs.
void CHORUSI_CloseHardware() {
  gChorus.sortArray.clear();
  gChorus.hwVoices.clear();
  // The video's buffer belongs to the device: it goes first.
  CHORUS_ReleaseFmvBuffer();
  if (gChorusDevice) gChorusDevice->Release();
  gChorusDevice = nullptr;
  CHORUSI_CloseMixer();
  CHORUSI_CloseCD();
}

void CHORUS_Close() {
  ForgetLookup();
  // Voices go before the sound cache, because giving up a voice's buffer looks up its cache entry
  // to return the reference.
  if (gChorus.started) CHORUSI_DropAllVoices();
  CHORUS_Update();
  CHORUSI_FreeSoundCache();
  CHORUSI_FreeBank(0);
  CHORUSI_FreeBank(1);
  // The device is closed only if CHORUS_Init got it started; a failed hardware start has already
  // cleaned up after itself. A second close therefore skips this block.
  if (gChorus.started) {
    gChorus.started = false;
    CHORUSI_EndLateStreams(0);
    gChorus.voices.clear();
    ResetLists();
    CHORUSI_CloseHardware();
  }
}

// Returns null for handle 0 and for a voice that has ended, so callers must check the result. The
// shortcut remembers the most recently allocated voice and compares the handle in the record too;
// a hit in the walk does not update it.
CHORUS_VOICE* CHORUSI_FindVoice(uint32_t handle) {
  if (handle == 0) return nullptr;
  if (gChorus.lastVoice && gChorus.lastHandle == handle && gChorus.lastVoice->handle == handle)
    return gChorus.lastVoice;
  for (CHORUS_VOICE* v = gChorus.sentinel.next; v != &gChorus.sentinel; v = v->next)
    if (v->handle == handle) return v;
  return nullptr;
}

// Clears everything that could still lead to the voice: the lookup pair, lastPlayed and the
// handle. The next link is left as it was, for CHORUSI_FreeVoice to overwrite.
void CHORUSI_UnlinkVoice(CHORUS_VOICE* voice) {
  voice->previous->next = voice->next;
  voice->next->previous = voice->previous;
  if (gChorus.lastVoice == voice) ForgetLookup();
  if (gChorus.lastPlayed == voice) gChorus.lastPlayed = nullptr;
  voice->handle = 0;
  voice->previous = nullptr;
  --gChorus.activeCount;
}

// The stream is joined while the voice still has its handle and list place. The record goes to the
// front of the free list, so it is the next one reused, under a new handle.
void CHORUSI_FreeVoice(CHORUS_VOICE* voice) {
  CHORUSI_JoinStream(voice);
  CHORUSI_UnlinkVoice(voice);
  voice->next = gChorus.freeList;
  gChorus.freeList = voice;
}

void CHORUSI_ReleaseVoiceBuffers(CHORUS_VOICE* voice) {
  // Only a voice that took a reference in CHORUS_Play gives one back; one with its own buffer has
  // none to return.
  if (CHORUSI_IsBankSoundId(voice->soundId) && gChorus.cache && voice->soundId < gChorus.cacheCount &&
      (voice->state & CHORUS_VS_CACHE_REF) && !(voice->state & CHORUS_VS_OWN_BUFFER)) {
    CHORUS_SOUNDCACHE& entry = gChorus.cache[voice->soundId];
    CHORUS_SOUNDCACHE::SlotRecord& slot = (voice->state & CHORUS_VS_3D) ? entry.slot3D : entry.slot2D;
    if (entry.enabled && slot.count != 0) {
      const int32_t mode = entry.mode;
      // The entry's mode is shared by all plays of this sound and may have changed since this
      // voice started. It is switched to the voice's own kind for the release and then put back.
      entry.mode = (voice->state & CHORUS_VS_3D) ? 1 : 0;
      entry.Release();
      entry.mode = mode;
    }
  }
  // With the flag cleared and the buffer null, a repeated call releases nothing twice.
  voice->state &= ~CHORUS_VS_CACHE_REF;
  CHORUS_HWVOICE* hw = voice->hw;
  if (hw->buffer) hw->buffer->Release();
  hw->buffer = nullptr;
  hw->buffer3D = nullptr;
}

// The ending that owners hear about: the event is posted while voice->owner is still there to
// read. The buffer is stopped before its reference is given up.
void CHORUSI_ReleaseVoice(CHORUS_VOICE* voice) {
  if (voice->owner) ProcessPostEvent(0, SOUND_EVENT_VOICE_ENDED, 0, 0, voice->owner);
  if (voice->hw->buffer) voice->hw->buffer->Stop();
  CHORUSI_ReleaseVoiceBuffers(voice);
  CHORUSI_FreeVoice(voice);
}

// Like CHORUSI_ReleaseVoice but without the event, so an owner gets no notice of a voice dropped
// this way.
void CHORUSI_DropVoice(CHORUS_VOICE* voice) {
  if (voice->hw->buffer) voice->hw->buffer->Stop();
  CHORUSI_ReleaseVoiceBuffers(voice);
  voice->owner = nullptr;
  CHORUSI_FreeVoice(voice);
}

void CHORUSI_DropAllVoices() {
  CHORUSI_StopStreams(kStreamStopWaitMs);
  for (CHORUS_VOICE* v = gChorus.sentinel.next; v != &gChorus.sentinel;) {
    // Saved first, because freeing the voice points its next link into the free list.
    CHORUS_VOICE* next = v->next;
    CHORUSI_DropVoice(v);
    v = next;
  }
}

// Returns null when no voice can be had. Otherwise the voice is already linked and counted, so a
// caller that gives up must return it with CHORUSI_FreeVoice.
CHORUS_VOICE* CHORUS_AllocVoice(int32_t priority) {
  while (!gChorus.freeList) {
    ChorusLog("CHORUS Warning! Resource Manager enabled & ran out of channels. IGNORING sound\n");
    // Any non-zero managed count rules out stealing, so a full pool then refuses the new sound.
    if (gChorus.managedCount != 0) return nullptr;
    CHORUS_VOICE* victim = nullptr;
    for (CHORUS_VOICE* v = gChorus.sentinel.next; v != &gChorus.sentinel; v = v->next) {
      // A newcomer of priority 50 may take a voice of priority 20, but meeting one of 50 or more
      // ends the search. Streams below that are passed over.
      if (v->priority >= priority) return nullptr;
      if (v->soundId == CHORUS_SOUND_STREAM) continue;
      victim = v;
      break;
    }
    if (!victim) return nullptr;
    // Puts the victim's record on the free list, which ends the loop; its owner receives the ended
    // event.
    CHORUSI_ReleaseVoice(victim);
  }
  CHORUS_VOICE* voice = gChorus.freeList;
  gChorus.freeList = voice->next;
  // Kept aside because the wipe below would lose the pairing with the hardware record that
  // CHORUS_Init made once.
  CHORUS_HWVOICE* hw = voice->hw;
  *voice = CHORUS_VOICE{};
  voice->hw = hw;
  voice->group = 0;
  voice->soundId = CHORUS_SOUND_NONE;
  // Skips 0, 1 and 2, so the first handle after CHORUS_Init is 3 and 0 stays free to mean no
  // voice.
  do {
    ++gChorus.handleCounter;
  } while (gChorus.handleCounter < 3);
  voice->handle = gChorus.handleCounter;
  gChorus.lastHandle = voice->handle;
  gChorus.lastVoice = voice;
  LinkActive(voice, priority);
  ++gChorus.activeCount;
  voice->priority = priority;
  voice->state = CHORUS_VS_NEW;
  return voice;
}

int32_t CHORUS_Play(uint32_t* handleOut, int32_t soundId, int32_t loop, int32_t priority, int32_t volume,
                    int32_t pan, Process* owner, int32_t group, int32_t is3D) {
  pan = CHORUSI_ClampPan(pan);
  volume = CHORUSI_ClampVolume(volume);
  // Cleared before the checks, so every failing return leaves the caller with handle 0.
  if (handleOut) *handleOut = 0;
  if (soundId < 0 || soundId > gChorus.totalSounds || !gChorus.started || !gChorus.bankLoaded) return 0;
  // While the sound is off nothing is played, and nothing waits to start
  // when it comes on again.
  if (!gChorus.enabled) return 0;
  CHORUS_VOICE* voice = CHORUS_AllocVoice(priority);
  if (!voice) return 0;
  // Play3D picks the new voice up from here, as this function returns only success or failure.
  gChorus.lastPlayed = voice;
  voice->pan = pan;
  voice->group = group;
  voice->owner = owner;
  voice->soundId = soundId;
  voice->volume = volume;
  // Only the value 1 loops; any other non-zero value plays once.
  voice->playFlags = loop == 1 ? platform::kAudioPlayLooping : 0;
  if (is3D) voice->state |= CHORUS_VS_3D;
  if (loop == 1) voice->state |= CHORUS_VS_LOOPING;

  CHORUS_HWVOICE* hw = voice->hw;
  bool made = false;
  CHORUS_SOUNDCACHE* entry = soundId < gChorus.totalSounds && gChorus.cache && soundId < gChorus.cacheCount
                                 ? &gChorus.cache[soundId]
                                 : nullptr;
  // Must precede Get and AddRef, since the mode chooses between the entry's 2D and 3D slots.
  if (entry) entry->mode = is3D ? 1 : 0;
  if (entry && entry->Get()) {
    platform::AudioFormat format{};
    CHORUS_WAVEINFO info{};
    info.format = &format;
    uint32_t available = 0;
    // The image is parsed here only for its sample rate; the sound data comes with the duplicate
    // of the cached buffer.
    const uint8_t* image = CHORUSI_GetSoundImage(soundId, &available);
    if (image && CHORUSI_ParseWave(image, available, &info) &&
        gChorusDevice->DuplicateSoundBuffer(entry->Get(), &hw->buffer) == platform::kAudioOk) {
      voice->naturalFrequency = static_cast<int32_t>(format.samplesPerSec);
      // The flag and the AddRef belong together: CHORUSI_ReleaseVoiceBuffers returns a reference
      // only when it finds the flag.
      voice->state |= CHORUS_VS_CACHE_REF;
      entry->AddRef();
      if (!is3D) {
        hw->previousDistance = hw->distance = 0.0f;
        voice->residence = 0;
      }
      made = true;
    } else {
      // Marks that the cache holds no reference for this voice, so the release leaves the entry's
      // count alone.
      voice->state |= CHORUS_VS_OWN_BUFFER;
      made = CHORUSI_CreateVoiceBuffer(voice, soundId, is3D) != 0;
    }
  } else {
    made = CHORUSI_CreateVoiceBuffer(voice, soundId, is3D) != 0;
  }
  if (!made) {
    // Freed without an ended event, because the owner learns of the failure from the return value.
    CHORUSI_FreeVoice(voice);
    return 0;
  }
  CHORUSI_ApplyVolumePan(voice, 3);
  if (handleOut) *handleOut = voice->handle;
  return 1;
}

int32_t CHORUS_Play2D(uint32_t* handleOut, int32_t soundId, int32_t loop, int32_t priority, int32_t volume,
                      int32_t pan, Process* owner, int32_t group) {
  int32_t result = 0;
  // The result is captured by reference, so the callable has to finish before EnterMainStack
  // returns.
  EnterMainStack([&] { result = CHORUS_Play(handleOut, soundId, loop, priority, volume, pan, owner, group, 0); });
  return result;
}

namespace {

// What the two 3D plays share: the source is an object or a fixed place.
int32_t Play3D(uint32_t* handleOut, int32_t soundId, int32_t loop, int32_t priority, int32_t volume,
               Mob* source, const float* position, CHORUS_PARAMS3D* params, Process* owner, int32_t group) {
  if (handleOut) *handleOut = 0;
  if (soundId > gChorus.totalSounds || !gChorus.started || !gChorus.bankLoaded || (!source && !position) ||
      !params)
    return 0;
  volume = CHORUSI_ClampVolume(volume);
  // Written into the caller's record, so plays that share a record leave the latest volume in it.
  params->volume = volume;
  // Starts at -10000 so that nothing is heard at a wrong loudness before the distance is known;
  // the wanted volume is kept in baseVolume instead.
  if (!CHORUS_Play(handleOut, soundId, loop, priority, -10000, 0, owner, group, 1)) return 0;
  CHORUS_VOICE* voice = gChorus.lastPlayed;
  CHORUS_HWVOICE* hw = voice->hw;
  voice->baseVolume = volume;
  voice->state |= CHORUS_VS_MOVED | CHORUS_VS_MUTED;
  if (position) voice->state |= CHORUS_VS_FIXED;
  voice->doppler = 1.0f;
  voice->pitch = 1.0f;
  hw->params = params;
  hw->source = source;
  if (position) std::memcpy(hw->position, position, sizeof hw->position);
  // Both distances start at the far limit, and being equal they show no movement yet.
  hw->previousDistance = hw->distance = params->maxDistance;
  voice->countdown3D = 1;
  return 1;
}

}  // namespace

int32_t CHORUS_Play3D(uint32_t* handleOut, int32_t soundId, int32_t loop, int32_t priority, int32_t volume,
                      Mob* positionSource, CHORUS_PARAMS3D* params, Process* owner, int32_t group) {
  int32_t result = 0;
  EnterMainStack([&] {
    result = Play3D(handleOut, soundId, loop, priority, volume, positionSource, nullptr, params, owner, group);
  });
  return result;
}

int32_t CHORUS_Play3DAt(uint32_t* handleOut, int32_t soundId, int32_t loop, int32_t priority, int32_t volume,
                        const float position[3], CHORUS_PARAMS3D* params, Process* owner, int32_t group) {
  int32_t result = 0;
  EnterMainStack([&] {
    result = Play3D(handleOut, soundId, loop, priority, volume, nullptr, position, params, owner, group);
  });
  return result;
}

// Bit 1 of the mask applies the volume and bit 2 the pan, so 3 does both. A voice without a buffer
// is left untouched, its flags included.
void CHORUSI_ApplyVolumePan(CHORUS_VOICE* voice, uint32_t mask) {
  platform::AudioBuffer* buffer = voice->hw->buffer;
  if (!buffer) return;
  if (mask & 1) {
    // The value 1 lies outside the volume range, so if GetVolume fails and leaves it there, the
    // comparison differs and the volume is set.
    int32_t current = 1;
    buffer->GetVolume(&current);
    const int32_t volume = CHORUSI_ClampVolume(voice->volume);
    if (volume != current) buffer->SetVolume(volume);
    if (volume == -10000)
      voice->state |= CHORUS_VS_SILENT;
    else
      voice->state &= ~CHORUS_VS_SILENT;
  }
  if (mask & 2) {
    int32_t current = 1;
    // Here 1 is a valid pan, so a failed read has to be told by the return code.
    const bool read = buffer->GetPan(&current) == platform::kAudioOk;
    if (!read || voice->pan != current) buffer->SetPan(voice->pan);
  }
}
