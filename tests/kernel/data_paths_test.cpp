/*
 * Checks the path builders: which folder a car model number maps to, what prefix each builder puts
 * before a name, and what comes back when the result does not fit. A builder hands out a pointer
 * into its own buffer, so results of different builders can be held side by side, while a later
 * call of the same builder changes the earlier result. The texture folder is state that lasts
 * between calls, so its test ends by setting the usual folder again.
 */
#include "kernel/data_paths.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/debug_output.h"

namespace {

// Both ends of each range are listed, so a boundary that moves by one fails: 23 is still fast and
// 24 is already killer. Numbers below 17 or above 57 have no folder and give null.
TEST(DataPaths, CarClassFolderBoundaries) {
  struct Case {
    int model;
    const char* folder;
  } cases[] = {
      {-1, nullptr},
      {0, nullptr},
      {16, nullptr},
      {17, "data\\models\\car\\fast\\"},
      {23, "data\\models\\car\\fast\\"},
      {24, "data\\models\\car\\killer\\"},
      {34, "data\\models\\car\\killer\\"},
      {35, "data\\models\\car\\rounder\\"},
      {45, "data\\models\\car\\rounder\\"},
      {46, "data\\models\\car\\steady\\"},
      {52, "data\\models\\car\\steady\\"},
      {53, "data\\models\\car\\secret\\"},
      {57, "data\\models\\car\\secret\\"},
      {58, nullptr},
  };
  for (const Case& c : cases) {
    const char* folder = CarClassFolder(c.model);
    if (!c.folder)
      EXPECT_EQ(folder, nullptr) << c.model;
    else
      EXPECT_STREQ(folder, c.folder) << c.model;
  }
}

TEST(DataPaths, BuildersAndTheirBuffers) {
  EXPECT_STREQ(ModelPath("x.qz4"), "data\\models\\x.qz4");
  EXPECT_STREQ(SoundPath("engine.wav"), "data\\sounds\\engine.wav");
  EXPECT_STREQ(FmvPath("intro.vtc"), "data\\fmv\\intro.vtc");
  EXPECT_STREQ(TrackPath("metro1.track"), "data\\models\\tracks\\metro1.track");
  EXPECT_STREQ(CarPath("qzcar.txt"), "data\\models\\car\\qzcar.txt");
  EXPECT_STREQ(GhostFolder(), "data\\ghosts\\");
  EXPECT_STREQ(ReplayFolder(), "data\\replays\\");
  // Each builder has its own buffer, overwritten by its next call.
  const char* model = ModelPath("a");
  const char* sound = SoundPath("b");
  EXPECT_STREQ(model, "data\\models\\a");
  EXPECT_STREQ(sound, "data\\sounds\\b");
  ModelPath("c");
  EXPECT_STREQ(model, "data\\models\\c");
  // A builder's last result may be handed back to it.
  EXPECT_STREQ(ModelPath(ModelPath("d")), "data\\models\\data\\models\\d");
}

TEST(DataPaths, TextureFolder) {
  SetTextureFolder("data\\models\\ui\\trophy\\");
  EXPECT_STREQ(TexturePath("cup.bmp"), "data\\models\\ui\\trophy\\cup.bmp");
  // A folder given without its closing backslash gets one.
  SetTextureFolder("data\\textures");
  EXPECT_STREQ(TexturePath("sky.tga"), "data\\textures\\sky.tga");
  // Null leaves the folder as it was.
  SetTextureFolder(nullptr);
  EXPECT_STREQ(TexturePath("sky.tga"), "data\\textures\\sky.tga");
  platform::DebugOutputSetQuiet(true);
  // 259 characters and the added backslash make 260, one more than fits, so the former folder
  // stays.
  SetTextureFolder(std::string(259, 'f').c_str());  // with its "\" it would not fit
  EXPECT_STREQ(TexturePath("sky.tga"), "data\\textures\\sky.tga");
  SetTextureFolder((std::string(258, 'f') + "\\").c_str());  // just fits
  EXPECT_STREQ(TexturePath(""), (std::string(258, 'f') + "\\").c_str());
  // The folder already fills all 259 characters, so one more gives an empty string, not a cut
  // path.
  EXPECT_STREQ(TexturePath("x"), "");
  platform::DebugOutputSetQuiet(false);
  SetTextureFolder("data\\textures\\");
}

TEST(DataPaths, LongNamesFromDataFilesNeverOverflow) {
  platform::DebugOutputSetQuiet(true);
  const std::string folder = "data\\models\\";
  // The folder is 12 characters long, so 247 more reach the limit of 259.
  const std::string fits(259 - folder.size(), 'n');
  EXPECT_EQ(std::string(ModelPath(fits.c_str())), folder + fits);
  EXPECT_STREQ(ModelPath((fits + "n").c_str()), "");
  EXPECT_STREQ(SoundPath(std::string(5000, 's').c_str()), "");
  EXPECT_STREQ(SoundPath("ok.wav"), "data\\sounds\\ok.wav");
  EXPECT_STREQ(CarPath(nullptr), "data\\models\\car\\");
  platform::DebugOutputSetQuiet(false);
}

}  // namespace
