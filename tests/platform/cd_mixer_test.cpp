// The CD drive and card mixer layer: what the process reaches without a
// layer or a named device, and the host layer's refusals of what is no CD
// drive or no card. No case opens a real drive or card mixer.
#include "platform/cd_mixer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "tests/temp_folder.h"

namespace platform {
namespace {

// Counts what reaches the layer.
class CountingLayer : public CdMixerLayer {
 public:
  std::unique_ptr<CdDrive> OpenDrive(const std::string& path, int* error) override {
    drives.push_back(path);
    *error = ENOENT;
    return nullptr;
  }
  std::unique_ptr<Mixer> OpenMixer(const std::string& card, int* error) override {
    cards.push_back(card);
    *error = ENOENT;
    return nullptr;
  }
  std::vector<std::string> drives, cards;
};

TEST(CdMixer, TheNamedDeviceReachesTheInstalledLayerOnly) {
  int error = 0;
  EXPECT_EQ(CdOpenDrive(&error), nullptr) << "no layer at the start";
  EXPECT_EQ(error, ENODEV);
  EXPECT_EQ(MixerOpenCard(&error), nullptr);
  EXPECT_EQ(error, ENODEV);

  CountingLayer layer;
  CdMixerInstall(&layer);
  for (const char* none : {"", "none"}) {
    CdSetDrive(none);
    MixerSetCard(none);
    EXPECT_EQ(CdOpenDrive(&error), nullptr);
    EXPECT_EQ(error, ENODEV);
    EXPECT_EQ(MixerOpenCard(&error), nullptr);
  }
  EXPECT_TRUE(layer.drives.empty());
  EXPECT_TRUE(layer.cards.empty());
  CdSetDrive("/dev/sr1");
  MixerSetCard("hw:1");
  CdOpenDrive(&error);
  MixerOpenCard(&error);
  EXPECT_EQ(error, ENOENT);
  EXPECT_EQ(layer.drives, std::vector<std::string>{"/dev/sr1"});
  EXPECT_EQ(layer.cards, std::vector<std::string>{"hw:1"});
  CdMixerInstall(nullptr);
  CdSetDrive("/dev/cdrom");
  MixerSetCard("default");
}

TEST(CdMixer, TheHostLayerRefusesWhatIsNoDriveOrCard) {
  TempFolder folder;
  const std::string file = folder.path() + "/not-a-drive";
  std::ofstream(file) << "data";
  int error = 0;
  EXPECT_EQ(HostCdMixer()->OpenDrive(folder.path() + "/missing", &error), nullptr);
  EXPECT_EQ(error, ENOENT);
  EXPECT_EQ(HostCdMixer()->OpenDrive(file, &error), nullptr) << "a file answers no CD-ROM request";
  EXPECT_NE(error, 0);
  EXPECT_FALSE(CdErrorText(error).empty());
  // A card number no machine has.
  EXPECT_EQ(HostCdMixer()->OpenMixer("hw:99", &error), nullptr);
  EXPECT_NE(error, 0);
}

}  // namespace
}  // namespace platform
