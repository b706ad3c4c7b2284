// The CD drive and the sound card's mixer that every hardware start opens,
// over a fake drive and a fake card.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "platform/cd_mixer.h"
#include "sound/chorus_cd.h"
#include "tests/sound/chorus_fixture.h"

namespace {

struct Track {
  uint32_t start;
  bool audio;
};

// What the fake drive and card hold, and the requests they were sent.
struct FakeHardware {
  // The drive: none when openError is set; no disc when tocError is set.
  int openError = 0;
  int tocError = 0;
  std::vector<Track> tracks;
  uint32_t leadOut = 150000;
  std::vector<std::string> requests;
  int drivesOpen = 0;
  // The card.
  bool card = true;
  std::string cardName = "HDA Intel PCH";
  struct Element {
    long minimum, maximum, value;
  };
  std::map<std::string, Element> elements;
};

class FakeDrive : public platform::CdDrive {
 public:
  explicit FakeDrive(FakeHardware& h) : h_(h) { ++h_.drivesOpen; }
  ~FakeDrive() override { --h_.drivesOpen; }
  int ReadTocHeader(int* first, int* last) override {
    if (h_.tocError) return h_.tocError;
    *first = 1;
    *last = int(h_.tracks.size());
    return 0;
  }
  int ReadTocEntry(int track, uint32_t* start, bool* audio) override {
    if (h_.tocError) return h_.tocError;
    if (track == platform::kCdLeadOut) {
      *start = h_.leadOut;
      *audio = false;
      return 0;
    }
    if (track < 1 || track > int(h_.tracks.size())) return EINVAL;
    *start = h_.tracks[track - 1].start;
    *audio = h_.tracks[track - 1].audio;
    return 0;
  }
  int Stop() override { return Log("stop"); }
  int Pause() override { return Log("pause"); }
  int Resume() override { return Log("resume"); }

 private:
  int Log(const char* request) {
    h_.requests.push_back(request);
    return 0;
  }
  FakeHardware& h_;
};

class FakeElement : public platform::MixerElement {
 public:
  explicit FakeElement(FakeHardware::Element& e) : e_(e) {}
  int GetVolumeRange(long* minimum, long* maximum) override {
    *minimum = e_.minimum;
    *maximum = e_.maximum;
    return 0;
  }
  int GetVolume(long* value) override {
    *value = e_.value;
    return 0;
  }
  int SetVolume(long value) override {
    e_.value = value;
    return 0;
  }

 private:
  FakeHardware::Element& e_;
};

class FakeMixer : public platform::Mixer {
 public:
  explicit FakeMixer(FakeHardware& h) : h_(h) {}
  std::string CardName() override { return h_.cardName; }
  platform::MixerElement* FindElement(const std::string& name) override {
    auto e = h_.elements.find(name);
    if (e == h_.elements.end()) return nullptr;
    return kept_.emplace_back(std::make_unique<FakeElement>(e->second)).get();
  }

 private:
  FakeHardware& h_;
  std::vector<std::unique_ptr<FakeElement>> kept_;
};

class FakeLayer : public platform::CdMixerLayer {
 public:
  explicit FakeLayer(FakeHardware& h) : h_(h) {}
  std::unique_ptr<platform::CdDrive> OpenDrive(const std::string& path, int* error) override {
    EXPECT_EQ(path, "/dev/cdrom");
    *error = h_.openError;
    return h_.openError ? nullptr : std::make_unique<FakeDrive>(h_);
  }
  std::unique_ptr<platform::Mixer> OpenMixer(const std::string& card, int* error) override {
    EXPECT_EQ(card, "default");
    *error = h_.card ? 0 : ENOENT;
    return h_.card ? std::make_unique<FakeMixer>(h_) : nullptr;
  }

 private:
  FakeHardware& h_;
};

class ChorusCdTest : public ChorusTest {
 protected:
  void SetUp() override {
    // A card with the three lines; wave-out at 50000 of 0..65535.
    hardware_.elements = {{"PCM", {0, 65535, 50000}}, {"IEC958", {0, 255, 200}}, {"CD", {0, 31, 20}}};
    hardware_.tracks = {{0, true}, {20000, true}};
    platform::CdMixerInstall(&layer_);
    // No volume asked for by an earlier case.
    for (CHORUS_MIXERLINE* line : {&gChorusMixer.waveOut, &gChorusMixer.digital, &gChorusMixer.compactDisc})
      line->wanted = false;
    ChorusTest::SetUp();
  }
  void TearDown() override {
    ChorusTest::TearDown();
    platform::CdMixerInstall(nullptr);
  }
  long Value(const char* element) { return hardware_.elements.at(element).value; }

  FakeHardware hardware_;
  FakeLayer layer_{hardware_};
};

// The wave-out volume while the game runs, and after each close the one
// the operator had.
TEST_F(ChorusCdTest, TheWaveOutPlaysAtSixtyPercentAndIsPutBackAtEveryClose) {
  ASSERT_TRUE(gChorusMixer.open);
  EXPECT_EQ(Value("PCM"), 39320) << "60 % of 0..65535, less the one subtracted";
  EXPECT_EQ(Value("CD"), 20) << "untouched until the CD's volume is asked for";
  hardware_.elements.at("PCM").value = 40000;  // the game does not read it again
  Stop();
  EXPECT_EQ(Value("PCM"), 50000);
  EXPECT_FALSE(gChorusMixer.open);
  // Every scene sets it again, and puts back what it found.
  hardware_.elements.at("PCM").value = 12345;
  Start(ChorusSettings{});
  EXPECT_EQ(Value("PCM"), 39320);
  Stop();
  EXPECT_EQ(Value("PCM"), 12345);
}

// The wave-out volume the game sets, by card: the top of the range on an
// SB Live! in any case; nothing on a card without the wave-out and CD lines
// or without a mixer.
TEST_F(ChorusCdTest, TheWaveOutVolumeByCard) {
  struct Case {
    const char* name;
    std::string card;
    std::vector<std::string> missing;  // elements the card lacks
    long minimum, maximum;
    long expected;
    bool found;
    bool hasCard = true;
  };
  const Case cases[] = {
      {"SB Live!", "Creative sb LIVE! Value", {}, 0, 65535, 65535, true},
      {"small range", "AC97", {}, 0, 31, 18, true},
      {"range off zero", "USB", {}, -100, 0, -41, true},
      {"no digital line", "AC97", {"IEC958"}, 0, 31, 18, true},
      {"no CD line", "HDA", {"CD"}, 0, 31, 7, false},
      {"no wave-out line", "HDA", {"PCM"}, 0, 31, 7, false},
      {"no card", "HDA", {}, 0, 31, 7, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stop();
    hardware_.cardName = c.card;
    hardware_.card = c.hasCard;
    hardware_.elements = {{"PCM", {c.minimum, c.maximum, 7}}, {"IEC958", {0, 255, 200}}, {"CD", {0, 31, 20}}};
    for (const std::string& m : c.missing) hardware_.elements.erase(m);
    Start(ChorusSettings{});
    const bool waveOut = hardware_.elements.count("PCM") != 0;
    if (waveOut) {
      EXPECT_EQ(Value("PCM"), c.expected);
    }
    EXPECT_EQ(gChorusMixer.open, c.found);
    if (hardware_.elements.count("CD")) {
      EXPECT_EQ(Value("CD"), 20);
    }
    Stop();
    if (waveOut) {
      EXPECT_EQ(Value("PCM"), 7);
    }
  }
}

// The disc's audio tracks, counted at every hardware start.
TEST_F(ChorusCdTest, TheDiscsAudioTracksAreCounted) {
  struct Case {
    const char* name;
    std::vector<Track> tracks;
    int tocError;
    int32_t count;
  };
  const Case cases[] = {
      {"audio disc", {{0, true}, {20000, true}, {40000, true}}, 0, 3},
      {"data first, then audio", {{0, false}, {20000, true}}, 0, 2},
      {"data tracks only", {{0, false}, {20000, false}}, 0, 0},
      {"no disc", {}, ENOMEDIUM, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stop();
    hardware_.tracks = c.tracks;
    hardware_.tocError = c.tocError;
    Start(ChorusSettings{});
    EXPECT_TRUE(gChorusCd.open);
    EXPECT_EQ(gChorusCd.trackCount, c.count);
    EXPECT_EQ(std::string(gChorusCd.identity).size(), c.tocError ? 0u : 16u);
  }
  // The same disc in the next scene is counted again.
  Stop();
  hardware_.tracks = {{0, true}};
  hardware_.tocError = 0;
  Start(ChorusSettings{});
  const std::string identity = gChorusCd.identity;
  Stop();
  Start(ChorusSettings{});
  EXPECT_EQ(gChorusCd.identity, identity);
  EXPECT_EQ(gChorusCd.trackCount, 1);
}

// Without a drive the CD stays closed and the game plays on.
TEST_F(ChorusCdTest, WithoutADriveTheGamePlaysOn) {
  for (const int error : {ENOENT, ENOTTY}) {
    Stop();
    hardware_.openError = error;
    Start(ChorusSettings{});
    EXPECT_FALSE(gChorusCd.open);
    EXPECT_EQ(CHORUS_IsPlaying(1), 0);
    ASSERT_EQ(LoadSounds(1), 1);
    const uint32_t handle = Play(0);
    CHORUS_Update();
    EXPECT_EQ(CHORUS_IsPlaying(handle), 1);
  }
  // With CD music off the drive is not opened at all.
  Stop();
  hardware_.openError = 0;
  CHORUS_SetCdEnabled(0);
  Start(ChorusSettings{});
  CHORUS_SetCdEnabled(1);
  EXPECT_FALSE(gChorusCd.open);
  EXPECT_EQ(hardware_.drivesOpen, 0);
}

// Nothing plays the CD: its requests find it idle, and only the close
// stops the drive. Its volume goes to the card's digital and CD lines.
TEST_F(ChorusCdTest, TheRequestsOfAnIdleCd) {
  ASSERT_TRUE(gChorusCd.open);
  uint32_t cd = 1;
  CHORUS_SuspendGroup(0);
  CHORUS_ResumeGroup(0);
  CHORUS_StopGroup(0);
  CHORUS_Stop(&cd);
  EXPECT_EQ(cd, 1u) << "the CD's handle is kept";
  CHORUS_SetVolume(1, -4000);
  CHORUS_Update();
  EXPECT_EQ(CHORUS_IsPlaying(1), 0);
  EXPECT_EQ(gChorusCd.requests, 0u);
  EXPECT_TRUE(hardware_.requests.empty());
  EXPECT_EQ(Value("CD"), 18);
  EXPECT_EQ(Value("IEC958"), 152);
  EXPECT_EQ(hardware_.drivesOpen, 1);
  Stop();
  EXPECT_EQ(hardware_.requests, std::vector<std::string>{"stop"});
  EXPECT_EQ(hardware_.drivesOpen, 0);
  EXPECT_EQ(Value("CD"), 20) << "put back at the close";
  EXPECT_EQ(Value("IEC958"), 200);
  // The CD's volume asked for once is set again at the next scene's start.
  Start(ChorusSettings{});
  EXPECT_EQ(Value("CD"), 18);
}

// The update's CD step on a playing CD (which only a CD player would
// start): nested pauses pause the drive once, the last unpause resumes it,
// and a stop tells the CD's owner.
TEST_F(ChorusCdTest, TheUpdateCarriesOutTheRequestsOfAPlayingCd) {
  Process* owner = Owner();
  gChorusCd.owner = owner;
  gChorusCd.status = CHORUS_CD_PLAYING;
  EXPECT_EQ(CHORUS_IsPlaying(1), 1);
  for (int i = 0; i < 2; ++i) {
    CHORUS_SuspendGroup(0);
    CHORUS_Update();
  }
  EXPECT_EQ(hardware_.requests, std::vector<std::string>{"pause"});
  CHORUS_ResumeGroup(0);
  CHORUS_Update();
  EXPECT_EQ(hardware_.requests.size(), 1u);
  CHORUS_ResumeGroup(0);
  CHORUS_Update();
  EXPECT_EQ(hardware_.requests, (std::vector<std::string>{"pause", "resume"}));
  uint32_t cd = 1;
  CHORUS_Stop(&cd);
  CHORUS_Update();
  EXPECT_EQ(hardware_.requests.back(), "stop");
  EXPECT_EQ(CHORUS_IsPlaying(1), 0);
  EXPECT_EQ(EndedEvents(owner), 1);
  gChorusCd.owner = nullptr;
}

}  // namespace
