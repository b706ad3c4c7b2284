// The demo data set's sound banks, as the game loads them.
#include "tools/demo_sounds.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "gamedata/gamedb.h"
#include "sound/audio_front.h"
#include "tests/sound/chorus_fixture.h"

namespace {

TEST_F(ChorusTest, DemoBanksLoadAndEverySoundPlays) {
  std::string problem;
  ASSERT_TRUE(tools::WriteDemoSoundBanks(folder_.path(), &problem)) << problem;
  platform::PathsFlushCache();
  Restart({tools::kDemoSoundCount, 0});
  for (const char* bank : {"data\\sounds\\qz_snd11.slv", "data\\sounds\\qz_sound.slv"}) {
    SCOPED_TRACE(bank);
    ASSERT_EQ(CHORUS_LoadBank(bank, 0), 1);
    EXPECT_EQ(gChorus.totalSounds, tools::kDemoSoundCount);
    for (int id = 0; id < tools::kDemoSoundCount; ++id) EXPECT_NE(Play(id), 0u) << id;
    CHORUS_Update();
    bool heard = false;
    for (int16_t s : Left(256)) heard = heard || s != 0;
    EXPECT_TRUE(heard);
    CHORUS_UnloadBanks();
  }
  EXPECT_EQ(tools::DemoSoundWave(5, 22050), tools::DemoSoundWave(5, 22050));
}

// The music and the voices the game streams, played through the audio front
// as the race and the pages ask for them: the mix is heard for as long as
// each file lasts.
TEST_F(ChorusTest, DemoMusicAndVoicesPlayThroughTheAudioFront) {
  std::string problem;
  ASSERT_TRUE(tools::WriteDemoSoundBanks(folder_.path(), &problem)) << problem;
  platform::PathsFlushCache();
  gChorus.streamPollMs = 5;
  const uint32_t master = gGameDb.GetMasterVolume(), music = gGameDb.GetMusicVolume();
  const bool inGame = gGameDb.IsMusicInGame();
  gGameDb.SetMasterVolume(20);
  gGameDb.SetMusicVolume(20);
  gGameDb.SetMusicInGame(true);
  SetEffectVolumes(0);
  // Plays what the streams give until every stream has ended (or max
  // frames); the frames heard and the loudest sample.
  auto render = [](uint32_t maxFrames, uint32_t* loudest) {
    uint32_t frames = 0;
    *loudest = 0;
    while (frames < maxFrames && gChorus.activeCount > 0) {
      for (int16_t s : Left(2205)) *loudest = std::max<uint32_t>(*loudest, uint32_t(std::abs(s)));
      frames += 2205;
      for (CHORUS_VOICE* v = gChorus.sentinel.next; v != &gChorus.sentinel; v = v->next) {
        const uint32_t seen = v->hw->refills;
        for (int i = 0; i < 5000 && v->hw->refills < seen + 2 && !(v->state & CHORUS_VS_FINISHED); ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      CHORUS_Update();
    }
    return frames;
  };
  for (const char* name : tools::kDemoVoiceNames) {
    SCOPED_TRACE(name);
    PlayVoice(name);
    ASSERT_EQ(gChorus.activeCount, 1);
    uint32_t loudest = 0;
    const uint32_t frames = render(22050 * 4, &loudest);
    EXPECT_EQ(gChorus.activeCount, 0) << "the voice ends by itself";
    const uint32_t length = uint32_t(tools::DemoVoice(name, 22050).size() - 52) / 2;  // header: RIFF, fmt, fact, data
    // The mix is rendered in blocks of 2205 frames while the stream's thread
    // runs on its own: the end is seen within a block of the last sample.
    EXPECT_GT(frames + 2205, length);
    EXPECT_LE(frames, length + 2205 * 3);
    EXPECT_GT(loudest, 3000u);
  }
  for (int track : {1, tools::kDemoMusicTracks}) {
    SCOPED_TRACE(track);
    PlayMusicTrack(track);
    uint32_t loudest = 0;
    // Past the end of the track: it loops.
    EXPECT_EQ(render(22050 * (tools::kDemoMusicSeconds + 2), &loudest), 22050u * (tools::kDemoMusicSeconds + 2));
    EXPECT_GT(loudest, 3000u);
    EXPECT_EQ(gChorus.activeCount, 1);
    StopMusic();
    render(22050, &loudest);
    EXPECT_EQ(gChorus.activeCount, 0);
  }
  gChorus.streamPollMs = 100;
  gGameDb.SetMasterVolume(master);
  gGameDb.SetMusicVolume(music);
  gGameDb.SetMusicInGame(inGame);
  SetEffectVolumes(0);
}

// The music plays from the music drive Z: when it holds the track (names in
// any case), else from the data folder; the reduced sound takes the "wav11"
// folders of both.
TEST_F(ChorusTest, MusicPlaysFromTheDriveZWhenItHoldsTheTrack) {
  const std::string drive = folder_.path() + "/drive_z";
  std::filesystem::create_directories(drive + "/WAV");
  std::filesystem::create_directories(drive + "/wav11");
  std::ofstream(drive + "/WAV/Track3.wav") << "RIFF";
  std::ofstream(drive + "/wav11/track5.wav") << "RIFF";
  const bool inGame = gGameDb.IsMusicInGame();
  gGameDb.SetMusicInGame(true);
  auto streamed = [](int32_t track) {
    PlayMusicTrack(track);
    std::string file;
    for (CHORUS_VOICE* v = gChorus.sentinel.next; v != &gChorus.sentinel; v = v->next)
      if (v->soundId == CHORUS_SOUND_STREAM) file = v->fileName;
    StopMusic();
    for (int i = 0; i < 5000 && gChorus.activeCount > 0; ++i) {
      CHORUS_Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(gChorus.activeCount, 0);
    return file;
  };
  struct Case {
    bool mapped;
    uint8_t reduced;
    int32_t track;
    const char* file;
  } cases[] = {
      {true, 0, 3, "Z:\\wav\\track3.wav"},
      {true, 0, 4, "Data\\wav\\track4.wav"},   // not on the drive
      {true, 1, 5, "Z:\\wav11\\track5.wav"},
      {true, 1, 3, "Data\\wav11\\track3.wav"},  // only in the full-rate folder
      {false, 0, 3, "Data\\wav\\track3.wav"},  // no drive Z: on this machine
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    platform::PathsMapDrive('Z', c.mapped ? drive : "");
    gReducedSound = c.reduced;
    EXPECT_EQ(streamed(c.track), c.file);
  }
  gReducedSound = 0;
  platform::PathsMapDrive('Z', "");
  gGameDb.SetMusicInGame(inGame);
}

}  // namespace
