// The per-frame sound update and the requests it carries out.
//
// Callers never touch a voice's buffer after the play: they set request bits
// (stop, volume, pan, frequency, suspend, resume, pause, unpause), and the
// update carries them out in a fixed order. It also places the 3D voices
// against the listener (volume from distance, pan from direction, pitch from
// approach speed), lets only the managed number of voices hold a playback
// slot, starts new voices and releases ended ones, telling their owners.
#include <algorithm>
#include <cmath>

#include "kernel/mob.h"
#include "math/quaternion.h"
#include "sound/chorus_cd.h"
#include "sound/chorus_internal.h"

namespace {

// Approach in world units per update that doubles a 3D voice's pitch.
constexpr float kDopplerUnits = 9.6f;

bool Active() { return gChorus.started && gChorus.enabled; }

// A missing buffer or a failed status query counts as not playing, so SecondPass takes such a
// started voice as ended.
bool Playing(platform::AudioBuffer* buffer) {
  uint32_t status = 0;
  return buffer && buffer->GetStatus(&status) == platform::kAudioOk && (status & platform::kAudioStatusPlaying);
}

void StopBuffer(CHORUS_VOICE* v) {
  if (v->hw->buffer) v->hw->buffer->Stop();
}

// Suspends and pauses each add one hold, and a held buffer plays again only when the count is back
// at 0. The count stops at its maximum instead of overflowing to a negative number.
void RaiseHold(CHORUS_VOICE* v) {
  if (v->holdCount < CHORUS_HOLD_MAX) ++v->holdCount;
}

// Past the cap, voices long in their slots tie, and CHORUSI_CompareVoices falls through to the
// list order.
void RaiseResidence(CHORUS_VOICE* v) { v->residence = std::min(v->residence + 1, CHORUS_RESIDENCE_MAX); }

// Group 0 stands for every voice, whatever its own group.
bool InGroup(const CHORUS_VOICE* v, int32_t group) { return group == 0 || v->group == group; }

// Plays the buffer again with its play flags; a buffer lost to the device is
// restored and tried once more.
void CHORUSI_RestartVoice(CHORUS_VOICE* v) {
  platform::AudioBuffer* buffer = v->hw->buffer;
  if (!buffer) return;
  if (buffer->Play(0, 0, v->playFlags) == platform::kAudioBufferLost) {
    buffer->Restore();
    buffer->Play(0, 0, v->playFlags);
  }
}

// Null for a voice that is neither fixed nor tied to a source; SortVoices then leaves its last
// offset and distance in place.
const float* SourcePosition(const CHORUS_VOICE* v) {
  if (v->state & CHORUS_VS_FIXED) return v->hw->position;
  return v->hw->source ? v->hw->source->position : nullptr;
}

// A 3D voice is silent without a listener and takes its base volume back
// when one is set, both at once on the buffer.
void CHORUSI_UpdateListenerMute(CHORUS_VOICE* v) {
  if (!gChorus.listener) {
    if (!(v->state & CHORUS_VS_MUTED)) {
      v->state |= CHORUS_VS_MUTED;
      v->volume = -10000;
      CHORUSI_ApplyVolumePan(v, 1);
    }
  } else if (v->state & CHORUS_VS_MUTED) {
    v->state &= ~CHORUS_VS_MUTED;
    v->volume = v->baseVolume;
    CHORUSI_ApplyVolumePan(v, 1);
  }
}

// Works from the offset and distance that SortVoices took in this update and from the axis of
// ReadListener. It touches no buffer: it stores volume, pan and doppler and raises request bits,
// which SecondPass reads right after the call, so they take effect in the same update.
void CHORUSI_Update3DSoftware(CHORUS_VOICE* v) {
  CHORUS_HWVOICE* hw = v->hw;
  const CHORUS_PARAMS3D* p = hw->params;
  if (!p) return;
  const float d = hw->distance;
  float k = 0.0f;
  // k is the part of the direction to the source that lies along the across axis, about -1 to 1.
  // With the source exactly at the listener it stays 0, which avoids the division by zero and
  // gives a centred pan.
  if (d != 0.0f) {
    k = (gChorus.listenerAcross[0] * hw->offset[0] + gChorus.listenerAcross[1] * hw->offset[1] +
         gChorus.listenerAcross[2] * hw->offset[2]) /
        d;
  }
  if (p->distanceVolumeOn) {
    int32_t volume;
    if (d >= p->maxDistance) {
      volume = -10000;
    } else if (d <= p->minDistance) {
      volume = v->baseVolume;
    } else {
      // Each tenfold distance costs 2000: base volume 0, minimum distance 10, roll-off 1 and d =
      // 100 give log10(10) = 1 and a level of -2000. A distance that is not a number fails both
      // range tests above and ends here as -10000, through the negated comparison below.
      const float level =
          static_cast<float>(v->baseVolume) - 2000.0f * std::log10((d / p->minDistance) * p->rollOff);
      // Clamped before the truncation: a roll-off of 0 gives full volume.
      volume = !(level > -10000.0f) ? -10000 : level >= 0.0f ? 0 : static_cast<int32_t>(level);
    }
    // An unchanged volume needs no request, but the silent bit is brought in line with it, since
    // CHORUSI_ManageVoice reads that bit in the next update to withhold or take away a slot.
    if (volume == v->volume) {
      if (volume == -10000)
        v->state |= CHORUS_VS_SILENT;
      else
        v->state &= ~CHORUS_VS_SILENT;
    } else {
      v->volume = volume;
      v->state |= CHORUS_VS_VOLUME_REQ;
    }
  }
  if (p->panOn) {
    // A source or listener whose position is not a number is heard centred.
    v->pan = std::isnan(k) ? 0 : static_cast<int32_t>(std::clamp(-1000.0f * k, -1000.0f, 1000.0f));
    v->state |= CHORUS_VS_PAN_REQ;
  }
  // With an interval of 0 the voice gets no regular distance samples to derive a speed from, so
  // its pitch factor is fixed at 1. After a change of listener or a marked move the jump in
  // distance is no speed either, and the last factor is kept.
  if (p->dopplerOn) {
    if (p->updateInterval == 0) {
      v->doppler = 1.0f;
    } else if (!gChorus.listenerVelocityReset && !(v->state & CHORUS_VS_MOVED)) {
      // A receding source lowers the pitch at most as far as the limit
      // raises it, never to nothing (a fast car leaving would drop to the
      // device's lowest frequency).
      const float limit = gChorus.dopplerLimit;
      // Coming 9.6 units nearer gives 2.0 and going 4.8 away gives 0.5. Going 9.6 away would give
      // 0, which the floor lifts to 1/200 = 0.005 at the default limit. The inner maximum keeps a
      // limit below 1 from dividing by zero or pushing the floor above 1.
      const float f = std::max((hw->previousDistance - d) / kDopplerUnits + 1.0f, 1.0f / std::max(limit, 1.0f));
      // A factor above the limit is not clamped but passed over: the previous one stays, cut down
      // only if it exceeds the limit itself.
      if (f <= limit)
        v->doppler = f;
      else if (v->doppler > gChorus.dopplerLimit)
        v->doppler = gChorus.dopplerLimit;
    }
    v->state |= CHORUS_VS_FREQ_REQ;
  }
}

// To drop a voice: a one-shot is stopped, a looping voice loses its slot
// and is paused.
void DropVoice(CHORUS_VOICE* v) {
  if (!(v->state & CHORUS_VS_LOOPING)) {
    v->state |= CHORUS_VS_STOP_REQ;
    return;
  }
  v->state &= ~CHORUS_VS_SLOT;
  // The request is raised only on the change to paused. AssignSlots restarts the grace period
  // whenever it sees this bit, so repeating it for a paused voice would keep the grace from
  // running out.
  if (!(v->state & CHORUS_VS_PAUSED)) v->state |= CHORUS_VS_PAUSE_REQ;
}

// A distance that is not a number compares false, so such a voice is not dropped here; it is
// merely sorted last.
bool BeyondReach(const CHORUS_VOICE* v) {
  return (v->state & CHORUS_VS_3D) && v->hw->params && v->hw->distance > v->hw->params->maxDistance;
}

// The resource manager for one voice in sorted order; granted counts the
// slots given in this update.
void CHORUSI_ManageVoice(CHORUS_VOICE* v, int32_t* granted) {
  const int32_t managed = gChorus.managedCount;
  auto& s = v->state;
  // Voices that are ending, or that a stream thread is working on, are left as they are. A muted
  // voice that has started is dropped, while one not yet started goes on to the tests below.
  if (s & (CHORUS_VS_STOP_REQ | CHORUS_VS_MUTED | CHORUS_VS_FINISHED | CHORUS_VS_STREAM_STOP | CHORUS_VS_BUSY)) {
    if (!(s & CHORUS_VS_MUTED)) return;
    if (s & CHORUS_VS_STARTED) {
      DropVoice(v);
      return;
    }
  }
  // Under management a suspended voice has at least two holds, one from the suspend and one from
  // the pause that goes with it; a voice that is only paused has one. Two holds therefore keep it
  // from competing for a slot.
  if ((s & CHORUS_VS_SUSPEND_REQ) || (v->holdCount >= 2 && !(s & CHORUS_VS_RESUME_REQ))) {
    s |= CHORUS_VS_STARTED;
    s &= ~(CHORUS_VS_SLOT | CHORUS_VS_UNPAUSE_REQ);
    return;
  }
  // This resume takes off one hold only. From 3 the voice is still suspended afterwards, whereas
  // from 2 it falls to 1 and may already compete for a slot in this update.
  if ((s & CHORUS_VS_RESUME_REQ) && v->holdCount > 2) {
    s &= ~(CHORUS_VS_SLOT | CHORUS_VS_UNPAUSE_REQ);
    return;
  }
  // First sight of a new voice. Without a slot a one-shot is stopped before it was ever played,
  // while a looping voice starts out paused and can win a slot later.
  if (!(s & CHORUS_VS_STARTED)) {
    s |= CHORUS_VS_STARTED;
    if (BeyondReach(v)) {
      DropVoice(v);
    } else if (*granted < managed) {
      ++*granted;
      s |= CHORUS_VS_SLOT;
    } else {
      DropVoice(v);
    }
    return;
  }
  if (BeyondReach(v)) {
    DropVoice(v);
    return;
  }
  // A paused voice whose volume is silent stays paused. SecondPass goes on placing paused 3D
  // voices, so the silent bit can clear when the source comes nearer.
  if (s & CHORUS_VS_PAUSED) {
    if (*granted >= managed || (s & CHORUS_VS_SILENT)) return;
    ++*granted;
    s |= CHORUS_VS_SLOT | CHORUS_VS_UNPAUSE_REQ;
    return;
  }
  if ((s & CHORUS_VS_SILENT) || *granted >= managed) {
    DropVoice(v);
    return;
  }
  // Slots are not carried over: a voice that keeps its slot is counted again in each update, in
  // sorted order.
  ++*granted;
  s |= CHORUS_VS_SLOT;
}

// A distance that is not a number sorts as the furthest.
float SortDistance(const CHORUS_VOICE* v) {
  // Comparing with NaN would break the strict ordering that std::sort requires; infinity keeps it.
  return std::isnan(v->hw->distance) ? INFINITY : v->hw->distance;
}

// Higher priority first, then nearer, then longer in its slot, then the
// voice further from the list head.
bool CHORUSI_CompareVoices(const CHORUS_VOICE* a, const CHORUS_VOICE* b) {
  if (a->priority != b->priority) return a->priority > b->priority;
  const float da = SortDistance(a), db = SortDistance(b);
  if (da != db) return da < db;
  // At equal priority and distance the voice longer in its slot wins, so equals do not take the
  // slot from each other in turn.
  if (a->residence != b->residence) return a->residence > b->residence;
  return a->orderWeight < b->orderWeight;
}

void ReadListener() {
  Mob* listener = gChorus.listener;
  if (!listener) return;
  // The across axis is the second row of the listener's orientation matrix.
  const Quat q{listener->orientation[0], listener->orientation[1], listener->orientation[2],
               listener->orientation[3]};
  Mat3 m;
  QuatToMatrix3(m, q);
  gChorus.listenerAcross[0] = m[3];
  gChorus.listenerAcross[1] = m[4];
  gChorus.listenerAcross[2] = m[5];
}

// Fills sortArray with at most voiceCount voices and returns their number. Distances are taken
// here for every 3D voice, whatever its update interval, because both the sort and the reach test
// of the slot manager need them fresh.
int32_t SortVoices() {
  int32_t n = 0;
  const float* listenerAt = gChorus.listener ? gChorus.listener->position : nullptr;
  for (CHORUS_VOICE* v = gChorus.sentinel.next; v != &gChorus.sentinel && n < gChorus.voiceCount; v = v->next) {
    if (v->state & CHORUS_VS_3D) {
      CHORUSI_UpdateListenerMute(v);
      const float* at = SourcePosition(v);
      if (listenerAt && at) {
        CHORUS_HWVOICE* hw = v->hw;
        for (int i = 0; i < 3; ++i) hw->offset[i] = at[i] - listenerAt[i];
        hw->distance = std::sqrt(hw->offset[0] * hw->offset[0] + hw->offset[1] * hw->offset[1] +
                                 hw->offset[2] * hw->offset[2]);
      }
    }
    gChorus.sortArray[static_cast<size_t>(n)] = v;
    // The list head gets the highest weight: with 16 voices the first gets 16, the next 15. The
    // weights are distinct, so the comparison never ends in a tie between two voices.
    v->orderWeight = gChorus.voiceCount - n;
    ++n;
  }
  // The order matters only when there are fewer slots than voices; otherwise the list order is
  // kept.
  if (gChorus.managedCount > 0 && gChorus.managedCount < gChorus.voiceCount && n > 0)
    std::sort(gChorus.sortArray.begin(), gChorus.sortArray.begin() + n, CHORUSI_CompareVoices);
  return n;
}

// Must run after SortVoices, since slots are given out from the front of sortArray until the
// managed number is reached.
void AssignSlots(int32_t n) {
  int32_t granted = 0;
  gChorus.slotsHeld = 0;
  for (int32_t i = 0; i < n; ++i) {
    CHORUS_VOICE* v = gChorus.sortArray[static_cast<size_t>(i)];
    // With management off, a voice is marked started and given its slot at first sight, and
    // nothing is dropped for lack of one.
    if (gChorus.managedCount == 0) {
      if (!(v->state & (CHORUS_VS_STARTED | CHORUS_VS_FINISHED))) v->state |= CHORUS_VS_STARTED | CHORUS_VS_SLOT;
      continue;
    }
    CHORUSI_ManageVoice(v, &granted);
    if (v->state & CHORUS_VS_SLOT) {
      RaiseResidence(v);
      ++gChorus.slotsHeld;
    } else if (v->state & CHORUS_VS_PAUSE_REQ) {
      // A voice losing its slot keeps its rank for a while: from 90 the grace counts down by one
      // per update, residence still rising, and on the 90th update it reaches 0 and clears the
      // residence.
      v->grace = CHORUS_GRACE;
    } else {
      if (v->grace > 0) --v->grace;
      if (v->grace > 0)
        RaiseResidence(v);
      else
        v->residence = 0;
    }
  }
}

// Carries out what stops sound, before SecondPass starts any. The next pointer is read first
// because a release takes the voice off the list.
void FirstPass() {
  for (CHORUS_VOICE* v = gChorus.sentinel.next; v != &gChorus.sentinel;) {
    CHORUS_VOICE* next = v->next;
    auto& s = v->state;
    // Opposite requests cancel each other before either is carried out, leaving the hold count
    // untouched.
    if ((s & CHORUS_VS_PAUSE_REQ) && (s & CHORUS_VS_UNPAUSE_REQ)) s &= ~(CHORUS_VS_PAUSE_REQ | CHORUS_VS_UNPAUSE_REQ);
    if ((s & CHORUS_VS_SUSPEND_REQ) && (s & CHORUS_VS_RESUME_REQ))
      s &= ~(CHORUS_VS_SUSPEND_REQ | CHORUS_VS_RESUME_REQ);
    if (!(s & CHORUS_VS_BUSY)) {
      if (s & CHORUS_VS_STOP_REQ) {
        // A stream is only told to stop: its own thread silences the buffer and sets the finished
        // bit, and a later pass releases the voice.
        if (v->soundId == CHORUS_SOUND_STREAM) {
          s |= CHORUS_VS_STREAM_STOP;
        } else {
          StopBuffer(v);
          s |= CHORUS_VS_FINISHED;
        }
      }
      if (s & CHORUS_VS_SUSPEND_REQ) {
        // The first suspend stops the buffer and, under management, also asks for a pause, which
        // is carried out just below, so the holds go from 0 to 2. Suspending a voice already
        // halted adds just one.
        if (!(s & CHORUS_VS_HALTED)) {
          s &= ~CHORUS_VS_SLOT;
          s |= CHORUS_VS_HALTED;
          StopBuffer(v);
          if (gChorus.managedCount != 0 && !(s & (CHORUS_VS_PAUSE_REQ | CHORUS_VS_PAUSED))) s |= CHORUS_VS_PAUSE_REQ;
        }
        RaiseHold(v);
      }
      if ((s & CHORUS_VS_PAUSE_REQ) && !(s & CHORUS_VS_PAUSED)) {
        s |= CHORUS_VS_PAUSED;
        if (!(s & CHORUS_VS_HALTED)) {
          s |= CHORUS_VS_HALTED;
          StopBuffer(v);
        }
        RaiseHold(v);
      }
      if (s & CHORUS_VS_FINISHED) CHORUSI_ReleaseVoice(v);
    }
    v = next;
  }
}

void ApplyFrequency(CHORUS_VOICE* v) {
  platform::AudioBuffer* buffer = v->hw->buffer;
  if (!buffer) return;
  float f = static_cast<float>(v->naturalFrequency) * v->pitch;
  if (v->state & CHORUS_VS_3D) f *= v->doppler;
  const float low = static_cast<float>(gChorus.minFrequency);
  const float high = static_cast<float>(gChorus.maxFrequency);
  // Truncated; a frequency far outside the device's range clamps without
  // overflowing the conversion.
  const int64_t wanted = f <= low ? int64_t{gChorus.minFrequency} - 1
                         : f >= high ? int64_t{gChorus.maxFrequency} + 1
                                     : static_cast<int64_t>(f);
  uint32_t current = 0;
  // The device is called only for a change: 22050 at pitch 1 and doppler 2 gives 44100, and
  // nothing is set if the buffer already plays at that rate.
  buffer->GetFrequency(&current);
  if (wanted == int64_t{current}) return;
  const int64_t clamped = std::clamp<int64_t>(wanted, gChorus.minFrequency, gChorus.maxFrequency);
  buffer->SetFrequency(static_cast<uint32_t>(clamped));
}

// Places the 3D voices, carries out the remaining requests and finds the voices that have ended.
// Volume, pan and frequency go to the buffer before any start or restart, so that no voice is
// heard with old settings.
void SecondPass() {
  for (CHORUS_VOICE* v = gChorus.sentinel.next; v != &gChorus.sentinel;) {
    CHORUS_VOICE* next = v->next;
    auto& s = v->state;
    if (!(s & CHORUS_VS_BUSY)) {
      // Remembered here because the new bit is cleared with the requests before the first play.
      // Streams are left out, as their thread starts the buffer itself.
      const bool isNew = (s & CHORUS_VS_NEW) && v->soundId != CHORUS_SOUND_STREAM;
      // A voice that is paused, about to be paused or not yet started has a silent buffer without
      // having ended, so it counts as playing.
      const bool playing = (s & (CHORUS_VS_PAUSED | CHORUS_VS_PAUSE_REQ)) || !(s & CHORUS_VS_STARTED) ||
                           Playing(v->hw->buffer);
      if (isNew || playing || (s & CHORUS_VS_HALTED)) {
        CHORUS_HWVOICE* hw = v->hw;
        // An interval of 3 places the voice on every third update. With an interval of 0 it is
        // placed once, when a countdown that was not 0 runs out, and then no more.
        if ((s & CHORUS_VS_3D) && hw->params && (hw->params->updateInterval != 0 || v->countdown3D != 0)) {
          if (--v->countdown3D <= 0) {
            v->countdown3D = hw->params->updateInterval;
            if (gChorus.listener) CHORUSI_Update3DSoftware(v);
            hw->previousDistance = hw->distance;
          }
        }
        uint32_t mask = 0;
        if (s & CHORUS_VS_VOLUME_REQ) mask |= 1;
        if (s & CHORUS_VS_PAN_REQ) mask |= 2;
        if (s & CHORUS_VS_FREQ_REQ) ApplyFrequency(v);
        CHORUSI_ApplyVolumePan(v, mask);
        // A managed voice suspended once has 2 holds: the resume brings it to 1 without a restart,
        // and if the slot manager also asked for an unpause, the step below brings it to 0 and
        // restarts the buffer.
        if ((s & CHORUS_VS_RESUME_REQ) && v->holdCount != 0) {
          if (--v->holdCount == 0) {
            s &= ~CHORUS_VS_HALTED;
            CHORUSI_RestartVoice(v);
          }
        }
        if ((s & CHORUS_VS_UNPAUSE_REQ) && (s & CHORUS_VS_PAUSED)) {
          if (v->holdCount > 0) --v->holdCount;
          if (v->holdCount == 0) {
            s &= ~(CHORUS_VS_PAUSED | CHORUS_VS_HALTED);
            CHORUSI_RestartVoice(v);
          }
        }
        s &= ~CHORUS_VS_REQUESTS;
        // A new voice that was refused a slot or suspended at once has a hold by now and is not
        // played here; CHORUSI_RestartVoice gives it its first play when the last hold goes.
        if (isNew && v->holdCount == 0 && hw->buffer) hw->buffer->Play(0, 0, v->playFlags);
      } else if (v->soundId == CHORUS_SOUND_STREAM) {
        s |= CHORUS_VS_STREAM_STOP;
      } else {
        s |= CHORUS_VS_FINISHED;
      }
    }
    // Outside the busy test, because a stream's thread leaves the busy bit set together with
    // finished.
    if (s & CHORUS_VS_FINISHED) CHORUSI_ReleaseVoice(v);
    v = next;
  }
}

}  // namespace

// The order counts: the listener's axis and the distances come first, then the slots, whose pause
// and stop requests the two passes carry out in the same update. The listener flags are cleared
// last, since the Doppler step in SecondPass reads one of them.
void CHORUS_Update() {
  // A stream that ended late gives its voice back.
  if (gChorus.started && !gChorus.lateStreams.empty()) CHORUSI_ReclaimLateStreams();
  if (!Active()) return;
  ReadListener();
  CHORUSI_UpdateCD();
  const int32_t n = SortVoices();
  AssignSlots(n);
  FirstPass();
  SecondPass();
  gChorus.listenerChanged = false;
  gChorus.listenerVelocityReset = false;
}

// Null is allowed and mutes the 3D voices at the next update. The reset flag keeps the jump in
// distance to the new listener from being heard as a change of pitch.
void CHORUS_SetListener(Mob* object) {
  gChorus.listener = object;
  gChorus.listenerVelocityReset = true;
}

Mob* CHORUS_GetListener() { return gChorus.listener; }

// A voice's handle is zeroed for the caller at once, found or not, but the sound goes on until the
// next update carries out the request. The CD handle keeps its value.
void CHORUS_Stop(uint32_t* handle) {
  if (handle && *handle == CHORUS_CD_HANDLE) {
    if (CHORUSI_CdPlaying()) CHORUSI_RequestCd(CHORUS_CD_STOP_REQ);
    return;
  }
  if (!handle || !Active()) return;
  CHORUS_VOICE* v = CHORUSI_FindVoice(*handle);
  *handle = 0;
  if (v) v->state |= CHORUS_VS_STOP_REQ;
}

// On a 3D voice with distance volume this lasts only until its next placement, which works the
// volume out again from the base volume.
void CHORUS_SetVolume(uint32_t handle, int32_t volume) {
  if (handle == CHORUS_CD_HANDLE) {
    gChorusCd.volume = CHORUSI_ClampVolume(volume);
    CHORUSI_RequestCd(CHORUS_CD_VOLUME_REQ);
    return;
  }
  if (!Active()) return;
  if (CHORUS_VOICE* v = CHORUSI_FindVoice(handle)) {
    v->volume = CHORUSI_ClampVolume(volume);
    v->state |= CHORUS_VS_VOLUME_REQ;
  }
}

// Raises no request: the new base is heard when the voice is next placed by distance or unmuted.
void CHORUS_SetBaseVolume(uint32_t handle, int32_t volume) {
  if (!Active()) return;
  CHORUS_VOICE* v = CHORUSI_FindVoice(handle);
  if (v && (v->state & CHORUS_VS_3D)) v->baseVolume = CHORUSI_ClampVolume(volume);
}

// The ratio multiplies the sound's natural frequency, and the Doppler factor of a 3D voice comes
// on top.
void CHORUS_SetFrequency(uint32_t handle, float ratio) {
  if (!Active()) return;
  if (CHORUS_VOICE* v = CHORUSI_FindVoice(handle)) {
    v->pitch = ratio;
    v->state |= CHORUS_VS_FREQ_REQ;
  }
}

// For a source that was set down elsewhere rather than travelling there: a placement in the next
// update skips the Doppler step, and the mark is then cleared with the requests.
int32_t CHORUS_MarkMoved(uint32_t handle) {
  if (!Active()) return 0;
  CHORUS_VOICE* v = CHORUSI_FindVoice(handle);
  if (!v) return 0;
  v->state |= CHORUS_VS_MOVED;
  return 1;
}

int32_t CHORUS_IsPlaying(uint32_t handle) {
  if (handle == CHORUS_CD_HANDLE) return CHORUSI_CdPlaying() ? 1 : 0;
  if (handle == 0 || !Active()) return 0;
  CHORUS_VOICE* v = CHORUSI_FindVoice(handle);
  if (!v) return 0;
  // Held, busy and not yet started voices count as playing although their buffer may be silent, so
  // a sound does not seem to be over between its play and the first update.
  if (v->state & (CHORUS_VS_HALTED | CHORUS_VS_PAUSED | CHORUS_VS_PAUSE_REQ | CHORUS_VS_BUSY) ||
      !(v->state & CHORUS_VS_STARTED))
    return 1;
  return Playing(v->hw->buffer) ? 1 : 0;
}

void CHORUS_SuspendGroup(int32_t group) {
  if (group == 0) CHORUSI_RequestCd(CHORUS_CD_PAUSE_REQ);
  if (!Active()) return;
  for (CHORUS_VOICE* v = gChorus.sentinel.next; v != &gChorus.sentinel; v = v->next) {
    if (!InGroup(v, group)) continue;
    v->state &= ~CHORUS_VS_RESUME_REQ;
    // The request is a single bit, so suspending twice before an update adds one hold, while
    // suspends with an update between them add up and need as many resumes.
    if (v->holdCount < CHORUS_HOLD_MAX) v->state |= CHORUS_VS_SUSPEND_REQ;
  }
}

void CHORUS_ResumeGroup(int32_t group) {
  if (group == 0) CHORUSI_RequestCd(CHORUS_CD_UNPAUSE_REQ);
  if (!Active()) return;
  for (CHORUS_VOICE* v = gChorus.sentinel.next; v != &gChorus.sentinel; v = v->next) {
    if (!InGroup(v, group) || !(v->state & CHORUS_VS_HALTED)) continue;
    v->state &= ~CHORUS_VS_SUSPEND_REQ;
    if (v->holdCount != 0) v->state |= CHORUS_VS_RESUME_REQ;
  }
}

void CHORUS_StopGroup(int32_t group) {
  if (group == 0 && CHORUSI_CdPlaying()) CHORUSI_RequestCd(CHORUS_CD_STOP_REQ);
  if (!Active()) return;
  for (CHORUS_VOICE* v = gChorus.sentinel.next; v != &gChorus.sentinel; v = v->next) {
    v->owner = nullptr;
    // The stop gets the record's own handle field, which is thereby zeroed. The voice itself stays
    // on the list until the update releases it, so the walk can go on from it.
    if (InGroup(v, group)) CHORUS_Stop(&v->handle);
  }
}
