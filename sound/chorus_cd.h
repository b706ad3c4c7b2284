// Inside the sound library: the CD drive and the sound card's mixer, opened
// at every hardware start and closed at every hardware close.
//
// The CD is identified and its audio tracks counted; nothing starts its
// playback, so its stop, pause, unpause and volume requests find it idle.
// The mixer's wave-out line plays the game at 60 % of its range (the top of
// the range on an SB Live! card) while the game has it; every close puts
// each line back to the volume found at its open. No drive: no CD; no card,
// or one without the lines: the volume is left as it was.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/cd_mixer.h"

struct Process;

// CD status bits.
constexpr uint32_t CHORUS_CD_PLAYING = 1;
constexpr uint32_t CHORUS_CD_PAUSED = 2;
constexpr uint32_t CHORUS_CD_STOPPED = 4;
// CD request bits, carried out by the update.
constexpr uint32_t CHORUS_CD_PAUSE_REQ = 1;
constexpr uint32_t CHORUS_CD_UNPAUSE_REQ = 2;
constexpr uint32_t CHORUS_CD_VOLUME_REQ = 4;
constexpr uint32_t CHORUS_CD_STOP_REQ = 8;

struct ChorusCd {
  bool open = false;
  std::unique_ptr<platform::CdDrive> drive;
  char identity[17] = {};  // of the disc last identified
  int32_t trackCount = 0;  // 0 when the disc has no audio track
  uint32_t status = 0;
  int32_t pauseCount = 0;
  uint32_t requests = 0;
  int32_t volume = 0;  // hundredths of a decibel
  Process* owner = nullptr;
  int32_t group = 0;
};
extern ChorusCd gChorusCd;

// Mixer line types: wave output, digital and compact-disc sources, and an
// analog source.
constexpr uint32_t CHORUS_LINE_WAVEOUT = 0x1008;
constexpr uint32_t CHORUS_LINE_DIGITAL = 0x1001;
constexpr uint32_t CHORUS_LINE_COMPACTDISC = 0x1005;
constexpr uint32_t CHORUS_LINE_ANALOG = 0x100A;

// One line of the card's mixer: the card's element of the line type and its
// playback volume.
class CHORUS_MIXERLINE {
 public:
  CHORUS_MIXERLINE() = default;
  ~CHORUS_MIXERLINE() { Close(); }
  CHORUS_MIXERLINE(const CHORUS_MIXERLINE&) = delete;
  CHORUS_MIXERLINE& operator=(const CHORUS_MIXERLINE&) = delete;

  // 1 when the card has the line with a volume.
  int32_t Open(platform::Mixer* mixer, uint32_t type);
  // Puts the volume found at the open back.
  void Close();
  int32_t FindVolumeControl();
  // In hundredths of a decibel; -10000 when the line has no volume.
  int32_t GetVolume(int32_t* volume);
  // remember: the volume is set again at the line's next open.
  int32_t SetVolume(int32_t volume, int32_t remember);

  platform::Mixer* mixer = nullptr;
  platform::MixerElement* line = nullptr;
  uint32_t componentType = 0;
  int32_t wantedVolume = 0;
  int32_t foundVolume = 0;
  int32_t volumeControl = -1;  // 0 the element's playback volume, -1 none
  bool open = false;
  bool wanted = false;
  // The volume's range, and the raw value found at the open.
  long minimum = 0;
  long maximum = 0;
  long foundValue = 0;
};

struct ChorusMixer {
  bool open = false;
  bool cdVolume = false;  // the CD's volume goes through the mixer
  char playbackName[260] = {};
  bool sbLive = false;
  std::unique_ptr<platform::Mixer> device;
  // After the device, so that the program's exit closes them before it.
  CHORUS_MIXERLINE waveOut;
  CHORUS_MIXERLINE digital;
  CHORUS_MIXERLINE compactDisc;
};
extern ChorusMixer gChorusMixer;

void CHORUSI_InitCD();
void CHORUSI_ReadCdInfo();
void CHORUSI_StopCD();
void CHORUSI_CloseCD();
void CHORUSI_PauseCD();
void CHORUSI_UnpauseCD();
int32_t CHORUSI_SetCdVolume(int32_t volume);
// The update's CD step: the requests and the CD-ended notice.
void CHORUSI_UpdateCD();
// The requests of the CD pseudo-handle and of group 0.
void CHORUSI_RequestCd(uint32_t bits);
bool CHORUSI_CdPlaying();
