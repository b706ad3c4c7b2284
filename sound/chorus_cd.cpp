// The CD drive and the sound card's mixer of the sound library: the disc's
// identity and audio track count, the CD requests of the update, and the
// mixer lines whose volumes the game sets and puts back.
#include "sound/chorus_cd.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "kernel/process.h"
#include "sound/chorus_internal.h"

ChorusCd gChorusCd;
ChorusMixer gChorusMixer;

namespace {

constexpr int32_t kWaveOutVolume = -4000;  // 60 % of the wave-out range

// A failed CD request is logged with the system's text for it.
bool CdOk(int error) {
  if (error != 0) ChorusLog("CD error: %s\n", platform::CdErrorText(error).c_str());
  return error == 0;
}

// The card's element for a line type.
const char* ElementName(uint32_t type) {
  switch (type) {
    case CHORUS_LINE_WAVEOUT: return "PCM";
    case CHORUS_LINE_DIGITAL: return "IEC958";
    case CHORUS_LINE_COMPACTDISC: return "CD";
    case CHORUS_LINE_ANALOG: return "Aux";
    default: return nullptr;
  }
}

// The three lines, then the card's mixer.
void CloseLines(ChorusMixer& m) {
  m.waveOut.Close();
  m.digital.Close();
  m.compactDisc.Close();
  m.device.reset();
}

}  // namespace

void CHORUSI_InitCD() {
  if (!gChorus.cdEnabled) return;
  CHORUSI_CloseCD();
  ChorusCd& cd = gChorusCd;
  int error = 0;
  cd.drive = platform::CdOpenDrive(&error);
  if (!cd.drive) {
    ChorusLog(" Error opening CD. CD is Disabled\n");
    return;
  }
  // Cleared at every open, so that every scene counts the tracks again.
  std::memset(cd.identity, 0, sizeof cd.identity);
  cd.trackCount = 0;
  cd.status = 0;
  cd.pauseCount = 0;
  cd.requests = 0;
  CHORUSI_ReadCdInfo();
  cd.open = true;
}

void CHORUSI_ReadCdInfo() {
  ChorusCd& cd = gChorusCd;
  if (!cd.drive) return;
  // The disc's identity from its table of contents: its first and last
  // track, where it ends and where its first track starts.
  int first = 0, last = 0;
  uint32_t end = 0, start = 0;
  bool audio = false;
  if (!CdOk(cd.drive->ReadTocHeader(&first, &last)) ||
      !CdOk(cd.drive->ReadTocEntry(platform::kCdLeadOut, &end, &audio)) ||
      !CdOk(cd.drive->ReadTocEntry(first, &start, &audio)))
    return;
  char identity[17];
  std::snprintf(identity, sizeof identity, "%02X%02X%06X%06X", first & 0xFF, last & 0xFF, end & 0xFFFFFF,
                start & 0xFFFFFF);
  if (std::strcmp(identity, cd.identity) == 0) return;
  std::memcpy(cd.identity, identity, sizeof identity);
  cd.trackCount = std::max(last - first + 1, 0);
  ChorusLog("\tCD has %d tracks\n", cd.trackCount);
  if (cd.trackCount <= 0) return;
  // Counted only when one of the tracks holds audio.
  for (int track = first; track <= last; ++track) {
    if (CdOk(cd.drive->ReadTocEntry(track, &start, &audio)) && audio) return;
  }
  cd.trackCount = 0;
}

void CHORUSI_StopCD() {
  ChorusCd& cd = gChorusCd;
  if (!cd.open) return;
  if (const int error = cd.drive->Stop()) {
    ChorusLog("CHORUSI_StopCD failed! with the following error.\n");
    CdOk(error);
  }
  cd.status = (cd.status & ~(CHORUS_CD_PLAYING | CHORUS_CD_PAUSED)) | CHORUS_CD_STOPPED;
  cd.pauseCount = 0;
}

void CHORUSI_CloseCD() {
  ChorusCd& cd = gChorusCd;
  if (!cd.open) return;
  CHORUSI_StopCD();
  cd.drive.reset();
  cd.open = false;
}

void CHORUSI_PauseCD() {
  if (gChorusCd.open) CdOk(gChorusCd.drive->Pause());
}

void CHORUSI_UnpauseCD() {
  if (gChorusCd.open) CdOk(gChorusCd.drive->Resume());
}

int32_t CHORUSI_SetCdVolume(int32_t volume) {
  if (!gChorusMixer.open) return 0;
  gChorusMixer.digital.SetVolume(volume, 1);
  return gChorusMixer.compactDisc.SetVolume(volume, 1);
}

void CHORUSI_RequestCd(uint32_t bits) { gChorusCd.requests |= bits; }

bool CHORUSI_CdPlaying() { return gChorusCd.open && (gChorusCd.status & CHORUS_CD_PLAYING); }

void CHORUSI_UpdateCD() {
  ChorusCd& cd = gChorusCd;
  if (!cd.open) return;
  if ((cd.requests & CHORUS_CD_PAUSE_REQ) && (cd.status & CHORUS_CD_PLAYING)) {
    // Only the first of nested pauses pauses the drive.
    if (cd.pauseCount++ == 0) {
      CHORUSI_PauseCD();
      cd.status |= CHORUS_CD_PAUSED;
    }
  }
  if ((cd.requests & CHORUS_CD_UNPAUSE_REQ) && (cd.status & CHORUS_CD_PAUSED) && cd.pauseCount > 0 &&
      --cd.pauseCount == 0) {
    CHORUSI_UnpauseCD();
    cd.status &= ~CHORUS_CD_PAUSED;
  }
  if (cd.requests & CHORUS_CD_STOP_REQ) CHORUSI_StopCD();
  if (cd.requests & CHORUS_CD_VOLUME_REQ) CHORUSI_SetCdVolume(CHORUSI_ClampVolume(cd.volume));
  cd.requests = 0;
  const uint32_t both = CHORUS_CD_PLAYING | CHORUS_CD_PAUSED;
  if ((cd.status & CHORUS_CD_STOPPED) && (cd.status & both) != both) {
    if (cd.owner) ProcessPostEvent(0, SOUND_EVENT_VOICE_ENDED, 0, 0, cd.owner);
    cd.status &= ~CHORUS_CD_STOPPED;
  }
}

int32_t CHORUS_MIXERLINE::Open(platform::Mixer* device, uint32_t type) {
  Close();
  mixer = device;
  componentType = type;
  // The card's elements are those of the playback card itself, so a wave
  // output found is the one the game plays through.
  const char* name = ElementName(type);
  line = mixer && name ? mixer->FindElement(name) : nullptr;
  if (!line) return 0;
  return FindVolumeControl();
}

int32_t CHORUS_MIXERLINE::FindVolumeControl() {
  volumeControl = -1;
  // A volume that cannot be read could not be put back either.
  if (!line || line->GetVolumeRange(&minimum, &maximum) != 0 || maximum < minimum ||
      line->GetVolume(&foundValue) != 0)
    return 0;
  volumeControl = 0;
  open = true;
  GetVolume(&foundVolume);
  if (wanted) SetVolume(wantedVolume, 0);
  return 1;
}

int32_t CHORUS_MIXERLINE::GetVolume(int32_t* volume) {
  *volume = -10000;
  long value = 0;
  if (!open || volumeControl < 0 || line->GetVolume(&value) != 0) return 0;
  const float share = float(value - minimum + 1) / float(maximum - minimum + 1);
  *volume = static_cast<int32_t>(share * 10000.0f - 10000.0f);
  return 1;
}

int32_t CHORUS_MIXERLINE::SetVolume(int32_t volume, int32_t remember) {
  if (!open || volumeControl < 0) return 0;
  volume = CHORUSI_ClampVolume(volume);
  if (remember) {
    wantedVolume = volume;
    wanted = true;
  }
  // Every whole value of the range is one step: -4000 is 60 % of the range
  // and 0 its top.
  float value = float(maximum - minimum + 1) * (float(volume + 10000) / 10000.0f);
  if (value >= 1.0f) value -= 1.0f;
  return line->SetVolume(minimum + static_cast<long>(value)) == 0 ? 1 : 0;
}

void CHORUS_MIXERLINE::Close() {
  if (!open) return;
  // The value itself, so the operator's setting comes back exactly.
  line->SetVolume(foundValue);
  open = false;
  volumeControl = -1;
  line = nullptr;
}

int32_t CHORUSI_InitMixer() {
  CHORUSI_CloseMixer();
  ChorusMixer& m = gChorusMixer;
  int error = 0;
  m.device = platform::MixerOpenCard(&error);
  if (!m.device) return 1;
  const std::string name = m.device->CardName();
  std::snprintf(m.playbackName, sizeof m.playbackName, "%s", name.c_str());
  std::string upper = m.playbackName;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  m.sbLive = upper.find("SB LIVE!") != std::string::npos;

  const int32_t waveOut = m.waveOut.Open(m.device.get(), CHORUS_LINE_WAVEOUT);
  m.digital.Open(m.device.get(), CHORUS_LINE_DIGITAL);
  const int32_t compactDisc = m.compactDisc.Open(m.device.get(), CHORUS_LINE_COMPACTDISC);
  if (waveOut && compactDisc) {
    ChorusLog("\t\tMixer found!\n");
    m.open = m.cdVolume = true;
    m.waveOut.SetVolume(m.sbLive ? 0 : kWaveOutVolume, 1);
    return 1;
  }
  CloseLines(m);
  return 1;
}

void CHORUSI_CloseMixer() {
  ChorusMixer& m = gChorusMixer;
  if (!m.open) return;
  CloseLines(m);
  m.open = m.cdVolume = false;
}
