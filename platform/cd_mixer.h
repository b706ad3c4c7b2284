// The cabinet's CD drive and the mixer of its playback sound card, as the
// sound library asks for them: the drive's table of contents and its stop,
// pause and resume requests; the card's name and the playback volume of its
// mixer elements.
//
// What callers may rely on:
// - CdOpenDrive and MixerOpenCard go through the installed layer. A process
//   starts with none installed: no drive and no card, so a test or a
//   headless run never reaches the host's drive or mixer. The game installs
//   HostCdMixer() when it plays through the sound card; tests install fakes.
// - The host layer opens the CD-ROM drive named by CdSetDrive (default
//   "/dev/cdrom") through Linux's CD-ROM interface, shared and without
//   waiting for a disc, and the simple mixer of the ALSA card named by
//   MixerSetCard (default "default"). "" or "none" names no drive or card.
// - Every request answers 0 or the error number (errno) of its failure;
//   CdErrorText turns one into text.
// - Window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// The track number of the disc's end in ReadTocEntry.
constexpr int kCdLeadOut = 0xAA;

class CdDrive {
 public:
  virtual ~CdDrive() = default;  // closes the drive
  // The first and last track of the disc's table of contents.
  virtual int ReadTocHeader(int* firstTrack, int* lastTrack) = 0;
  // Where the track starts (in 2352-byte blocks from the disc's start) and
  // whether it holds audio (a data track does not).
  virtual int ReadTocEntry(int track, uint32_t* startBlock, bool* audio) = 0;
  virtual int Stop() = 0;
  virtual int Pause() = 0;
  virtual int Resume() = 0;
};

// A mixer element of the card with a playback volume, owned by its Mixer.
class MixerElement {
 public:
  virtual ~MixerElement() = default;
  // The volume's range: every whole value from minimum to maximum is a step.
  virtual int GetVolumeRange(long* minimum, long* maximum) = 0;
  // The first channel's volume.
  virtual int GetVolume(long* value) = 0;
  // Every channel to the value.
  virtual int SetVolume(long value) = 0;
};

class Mixer {
 public:
  virtual ~Mixer() = default;  // closes the card's mixer
  // The card's name, as the card reports it ("SB Live! Value [CT4832]").
  virtual std::string CardName() = 0;
  // The element of that name ("PCM", "IEC958", "CD", ...) when it has a
  // playback volume, else null.
  virtual MixerElement* FindElement(const std::string& name) = 0;
};

class CdMixerLayer {
 public:
  virtual ~CdMixerLayer() = default;
  // Null with *error set when the device is missing or no CD-ROM drive.
  virtual std::unique_ptr<CdDrive> OpenDrive(const std::string& path, int* error) = 0;
  virtual std::unique_ptr<Mixer> OpenMixer(const std::string& card, int* error) = 0;
};

// The host's drive and cards.
CdMixerLayer* HostCdMixer();
// Makes layer the process's (null: none). The caller keeps it alive while
// it is installed.
void CdMixerInstall(CdMixerLayer* layer);

void CdSetDrive(const std::string& path);
void MixerSetCard(const std::string& card);

// The configured drive and card through the installed layer; null with
// *error (ENODEV when nothing is installed or named) when there is none.
std::unique_ptr<CdDrive> CdOpenDrive(int* error);
std::unique_ptr<Mixer> MixerOpenCard(int* error);

std::string CdErrorText(int error);

}  // namespace platform
