// The cabinet's sound, heard through the real executable: the attract loop
// of a cabinet whose demo plays with sound, from the legal notice to the
// first splash page and its voice, then the operator's sound page, where
// turning the music on plays its preview track; the run writes its mix to a
// WAV file, listened to here. The voice and the music are heard where they
// play, and the mix never reaches full scale.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/e2e/game_folder.h"
#include "tests/temp_folder.h"
#include "tests/wav_file.h"

namespace {

namespace fs = std::filesystem;

// At 60 frames a second: the legal notice shows for 10 s, then the first
// splash page speaks; on it the service key opens the operator's menu, and
// on its sound page "Music in game" is turned off and on again.
constexpr int kServiceAt = 780;
constexpr int kMusicOnAt = 1031;
constexpr int kFrames = 1130;

TEST(AudioOut, TheSplashVoiceAndTheMusicPlayWithoutClipping) {
  TempFolder scratch;
  const fs::path game = fs::path(scratch.path()) / "game", home = fs::path(scratch.path()) / "home",
                 wavPath = fs::path(scratch.path()) / "mix.wav", input = fs::path(scratch.path()) / "input.txt";
  fs::create_directories(home);
  CopyGameFolder(TYROVAST_GAME_DIR, game);
  // The operator's setting: the demo plays with sound.
  std::ofstream(home / "HKEY_CURRENT_USER.reg")
      << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\QUARIM\\Tyrovast]\n\"DemoSound\"=dword:00000001\n";
  // The menu's focus starts on "Exit technical menu": VIEW twice is
  // "Sound...", and on the sound page (focus on "ok") seven times "Music in
  // game"; the wheel's button 2 activates and changes.
  std::string script = "device wheel \"Cabinet Wheel\" buttons 8\n0 axis 0 x 32768\n0 axis 0 y 32768\n";
  auto press = [&script](int frame, const std::string& what) {
    if (what == "right")
      script += std::to_string(frame) + " button 0 2 down\n" + std::to_string(frame + 1) + " button 0 2 up\n";
    else
      script += std::to_string(frame) + " key " + what + " press\n";
  };
  press(kServiceAt, "T");
  press(kServiceAt + 111, "V");  // once the menu has faded in
  press(kServiceAt + 114, "V");
  press(kServiceAt + 117, "right");
  for (int i = 0; i < 7; ++i) press(kMusicOnAt - 30 + 3 * i, "V");  // once the page has faded in
  press(kMusicOnAt - 9, "right");  // off
  press(kMusicOnAt, "right");      // on: the preview track plays
  std::ofstream(input) << script;
  const std::string command = "cd / && SDL_VIDEODRIVER=dummy '" + (game / "tyrovast").string() +
                              "' --headless --fast --frames " + std::to_string(kFrames) + " --home '" + home.string() +
                              "' --input '" + input.string() + "' --audio-out '" + wavPath.string() + "' >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  const std::string log = ReadWholeFile(home / "tyrovast.log");
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
  ASSERT_NE(log.find("Options - Sound Screen"), std::string::npos) << "the sound page was not reached\n" << log;

  StereoWav wav;
  ASSERT_TRUE(ReadStereoWav(wavPath.string(), &wav));
  ASSERT_EQ(wav.rate, 22050u);
  // The sound plays by the frames run: the file lasts as long as they do,
  // from the first scene's sound start.
  const double seconds = double(wav.Frames()) / wav.rate;
  EXPECT_GT(seconds, kFrames / 60.0 - 1.0);
  EXPECT_LE(seconds, kFrames / 60.0);

  const size_t tenths = wav.Frames() / (wav.rate / 10);
  // The voice of the first splash page, after the legal notice's 10 s.
  const auto voice = LongestHeard(wav, 0, 150);
  EXPECT_GE(voice.first, 95u);
  EXPECT_GE(voice.second - voice.first, 15u) << "the splash voice is not heard";
  // The music, from its turn-on to the end of the run.
  const auto music = LongestHeard(wav, kMusicOnAt / 6, tenths);
  EXPECT_EQ(music.second, tenths) << "the music does not play to the end";
  EXPECT_GE(music.second - music.first, 12u) << "the music is not heard";

  EXPECT_LT(Peak(wav, 0, wav.Frames()), 32767) << "the mix reaches full scale";
  EXPECT_LT(LongestRunAtTheLimit(wav), 2u) << "the mix is clipped";
}

TEST(AudioOut, AnUnwritableSoundFileIsAUsageErrorWithItsReason) {
  TempFolder scratch;
  const std::string command = "cd / && '" TYROVAST_EXE "' --headless --frames 1 --home '" + scratch.path() +
                              "' --audio-out /nonexistent-folder/mix.wav >/dev/null 2>'" + scratch.path() +
                              "/stderr.txt'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_NE(ReadWholeFile(scratch.path() + "/stderr.txt").find("--audio-out: cannot write the sound file"),
            std::string::npos);
}

}  // namespace
