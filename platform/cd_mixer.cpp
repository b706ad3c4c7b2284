// The CD drive through Linux's CD-ROM interface and the card's mixer through
// ALSA's simple mixer, behind the layer the sound library calls.
#include "platform/cd_mixer.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

namespace platform {
namespace {

std::string gDrive = "/dev/cdrom";
std::string gCard = "default";
// Not owned here, and null until CdMixerInstall; while it is null, both open functions answer
// ENODEV.
CdMixerLayer* gLayer = nullptr;

bool NamesNone(const std::string& name) { return name.empty() || name == "none"; }

// Turns ioctl's failure result into the errno it left, so each caller gets 0 or an error number in
// one int. Only for requests that answer 0 on success: the capability request in OpenDrive answers
// a bit mask, so it goes to ioctl directly.
int Request(int fd, unsigned long request, void* argument) {
  return ioctl(fd, request, argument) == 0 ? 0 : errno;
}

class HostDrive : public CdDrive {
 public:
  // Takes over the descriptor; the destructor closes it.
  explicit HostDrive(int fd) : fd_(fd) {}
  ~HostDrive() override { close(fd_); }

  int ReadTocHeader(int* firstTrack, int* lastTrack) override {
    // The outputs are written only on success, so the caller's values stay as they were after an
    // error.
    cdrom_tochdr header{};
    const int error = Request(fd_, CDROMREADTOCHDR, &header);
    if (error == 0) {
      *firstTrack = header.cdth_trk0;
      *lastTrack = header.cdth_trk1;
    }
    return error;
  }
  int ReadTocEntry(int track, uint32_t* startBlock, bool* audio) override {
    cdrom_tocentry entry{};
    entry.cdte_track = static_cast<uint8_t>(track == kCdLeadOut ? CDROM_LEADOUT : track);
    // Asks for the start as a block number. With CDROM_MSF the drive would answer in minutes,
    // seconds and frames, and reading the lba member below would give a wrong start.
    entry.cdte_format = CDROM_LBA;
    const int error = Request(fd_, CDROMREADTOCENTRY, &entry);
    if (error == 0) {
      *startBlock = static_cast<uint32_t>(entry.cdte_addr.lba);
      *audio = (entry.cdte_ctrl & CDROM_DATA_TRACK) == 0;
    }
    return error;
  }
  int Stop() override { return Request(fd_, CDROMSTOP, nullptr); }
  int Pause() override { return Request(fd_, CDROMPAUSE, nullptr); }
  int Resume() override { return Request(fd_, CDROMRESUME, nullptr); }

 private:
  int fd_;
};

// ALSA reports failure as a negative error number. Flipping the sign makes it an errno value: -19
// becomes 19, which is ENODEV on Linux. Zero and positive results both count as success.
int AlsaError(int result) { return result < 0 ? -result : 0; }

class HostElement : public MixerElement {
 public:
  explicit HostElement(snd_mixer_elem_t* element) : element_(element) {}
  int GetVolumeRange(long* minimum, long* maximum) override {
    return AlsaError(snd_mixer_selem_get_playback_volume_range(element_, minimum, maximum));
  }
  int GetVolume(long* value) override {
    return AlsaError(snd_mixer_selem_get_playback_volume(element_, SND_MIXER_SCHN_FRONT_LEFT, value));
  }
  int SetVolume(long value) override { return AlsaError(snd_mixer_selem_set_playback_volume_all(element_, value)); }

 private:
  // Belongs to the ALSA mixer that HostMixer holds, and is dead once that is closed.
  snd_mixer_elem_t* element_;
};

class HostMixer : public Mixer {
 public:
  HostMixer(snd_mixer_t* mixer, std::string name) : mixer_(mixer), name_(std::move(name)) {}
  // The map of elements is destroyed after this body, when ALSA has already freed what they point
  // to. That works because a HostElement does not touch its pointer on destruction; a destructor
  // added there must not either.
  ~HostMixer() override { snd_mixer_close(mixer_); }

  std::string CardName() override { return name_; }
  MixerElement* FindElement(const std::string& name) override {
    // A name found once gives the same pointer on later calls, valid until this mixer is
    // destroyed. A name that failed is not remembered, so it is searched for again next time.
    auto known = elements_.find(name);
    if (known != elements_.end()) return known->second.get();
    snd_mixer_selem_id_t* id = nullptr;
    if (snd_mixer_selem_id_malloc(&id) != 0) return nullptr;
    snd_mixer_selem_id_set_name(id, name.c_str());
    // Several elements can share a name and differ by index; 0 asks for the first.
    snd_mixer_selem_id_set_index(id, 0);
    snd_mixer_elem_t* element = snd_mixer_find_selem(mixer_, id);
    snd_mixer_selem_id_free(id);
    // An element with only a switch or a capture volume counts as not found, so the volume calls
    // of a HostElement have a playback volume to work on.
    if (!element || !snd_mixer_selem_has_playback_volume(element)) return nullptr;
    auto& kept = elements_[name];
    kept = std::make_unique<HostElement>(element);
    return kept.get();
  }

 private:
  snd_mixer_t* mixer_;
  std::string name_;
  std::map<std::string, std::unique_ptr<HostElement>> elements_;
};

// ALSA's own messages about a card that is not there stay out of stderr:
// the caller reports the failure.
void Quiet(const char*, int, const char*, int, const char*, ...) {}

// The card's own name, else the name it was opened by.
std::string CardName(const std::string& card) {
  // The fallback: it stays if the card cannot be opened, gives no information or reports an empty
  // name.
  std::string name = card;
  snd_ctl_t* control = nullptr;
  if (snd_ctl_open(&control, card.c_str(), 0) == 0) {
    snd_ctl_card_info_t* info = nullptr;
    if (snd_ctl_card_info_malloc(&info) == 0) {
      if (snd_ctl_card_info(control, info) == 0 && *snd_ctl_card_info_get_name(info))
        name = snd_ctl_card_info_get_name(info);
      // The reported name lives inside info, so it must be copied into the string before this.
      snd_ctl_card_info_free(info);
    }
    snd_ctl_close(control);
  }
  return name;
}

class HostLayer : public CdMixerLayer {
 public:
  std::unique_ptr<CdDrive> OpenDrive(const std::string& path, int* error) override {
    // Shared, and without waiting for a disc to be in.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      *error = errno;
      return nullptr;
    }
    // Only a CD-ROM drive answers its capability request.
    if (ioctl(fd, CDROM_GET_CAPABILITY, 0) < 0) {
      *error = errno;
      // The error number is saved before this, because close may overwrite errno.
      close(fd);
      return nullptr;
    }
    return std::make_unique<HostDrive>(fd);
  }

  std::unique_ptr<Mixer> OpenMixer(const std::string& card, int* error) override {
    // The handler is process-wide and stays in place after this call.
    snd_lib_error_set_handler(Quiet);
    snd_mixer_t* mixer = nullptr;
    int result = snd_mixer_open(&mixer, 0);
    if (result < 0) {
      *error = -result;
      return nullptr;
    }
    // ALSA needs this order: attach the card, register the simple element class, then load the
    // elements. The chain stops at the first failure, with its code left in result.
    if ((result = snd_mixer_attach(mixer, card.c_str())) < 0 ||
        (result = snd_mixer_selem_register(mixer, nullptr, nullptr)) < 0 || (result = snd_mixer_load(mixer)) < 0) {
      *error = -result;
      // One close undoes however many of the steps succeeded.
      snd_mixer_close(mixer);
      return nullptr;
    }
    return std::make_unique<HostMixer>(mixer, CardName(card));
  }
};

}  // namespace

CdMixerLayer* HostCdMixer() {
  static HostLayer host;
  return &host;
}

void CdMixerInstall(CdMixerLayer* layer) { gLayer = layer; }
// Takes effect at the next CdOpenDrive; a drive already open is not changed.
void CdSetDrive(const std::string& path) { gDrive = path; }
void MixerSetCard(const std::string& card) { gCard = card; }

std::unique_ptr<CdDrive> CdOpenDrive(int* error) {
  *error = ENODEV;
  // Returns with the ENODEV set above. Past this point the error is cleared, so a layer has to set
  // it only when it fails.
  if (!gLayer || NamesNone(gDrive)) return nullptr;
  *error = 0;
  return gLayer->OpenDrive(gDrive, error);
}

std::unique_ptr<Mixer> MixerOpenCard(int* error) {
  *error = ENODEV;
  if (!gLayer || NamesNone(gCard)) return nullptr;
  *error = 0;
  return gLayer->OpenMixer(gCard, error);
}

std::string CdErrorText(int error) { return std::strerror(error); }

}  // namespace platform
