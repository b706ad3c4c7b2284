// Sound banks, WAVE images and the cache of master buffers.
#include "tests/sound/chorus_fixture.h"
#include "tools/linked_image_writer.h"
#include "tools/zip_writer.h"

namespace {

using tools::RiffWave;
using tools::WaveChunk;
using tools::WaveFormatChunk;

// Ids run on from one bank to the next: the second bank's first id is the first one's count, 120,
// and the cache has one entry for each of the 150 sounds.
TEST_F(ChorusTest, TwoBanksShareOneRangeOfIds) {
  ASSERT_EQ(LoadSounds(120, 8, 0, "a.slv"), 1);
  EXPECT_EQ(gChorus.totalSounds, 120);
  ASSERT_EQ(LoadSounds(30, 8, 1, "b.slv"), 1);
  EXPECT_EQ(gChorus.totalSounds, 150);
  EXPECT_EQ(gChorus.banks[1].firstId, 120);
  EXPECT_EQ(gChorus.cacheCount, 150);
  // Id 120 is the second bank's first sound (its samples are 100), 119 the
  // first bank's last (12000).
  Play(120);
  CHORUS_Update();
  EXPECT_EQ(Left(1)[0], Heard(100));
  // The first voice has to be gone before the next play, or the output would mix both.
  CHORUS_StopGroup(0);
  CHORUS_Update();
  Play(119);
  CHORUS_Update();
  EXPECT_EQ(Left(1)[0], Heard(12000));
}

TEST_F(ChorusTest, WaveImagesParsedChunkByChunk) {
  const std::string pcm = WaveFormatChunk(1, 1, 22050, 16);
  const std::string data = WaveChunk("data", std::string(6, '\x01'));
  std::string fmt18 = pcm;
  // Byte 4 is the low byte of the chunk's size: 16 becomes 18 to cover the two bytes added below.
  // They announce 5 extra bytes that do not follow, and the parser must report the 5 yet find the
  // data chunk right behind.
  fmt18[4] = 18;
  fmt18 += std::string("\x05\x00", 2);  // extra size 5
  // The plain image has 12 bytes of RIFF header, 24 of format chunk and 8 of data chunk header, 44
  // in all, so a cut at 44 + 3 leaves 3 of the 6 bytes the data chunk claims. The 3 bytes of "abc"
  // test the step over a chunk of odd size, which RIFF pads to an even one.
  struct Case {
    const char* what;
    std::string image;
    int32_t result;
    uint32_t dataSize;
  } cases[] = {
      {"plain", RiffWave({pcm, data}), 1, 6},
      {"odd chunk first", RiffWave({WaveChunk("LIST", "abc"), pcm, data}), 1, 6},
      {"18-byte format", RiffWave({fmt18, data}), 1, 6},
      {"format tag 2", RiffWave({WaveFormatChunk(2, 1, 22050, 16), data}), 0, 0},
      {"no data chunk", RiffWave({pcm}), 0, 0},
      {"data beyond the image", RiffWave({pcm, data}).substr(0, 44 + 3), 0, 0},
      {"not RIFF", "RIFX" + RiffWave({pcm, data}).substr(4), 0, 0},
      {"not WAVE", RiffWave({pcm, data}).replace(8, 4, "AVI "), 0, 0},
      {"short", "RIFF", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Zeroed for each case, so a refused image must also leave dataSize at 0. The parser fills the
    // format through info.format, which is therefore set before the call.
    platform::AudioFormat format{};
    CHORUS_WAVEINFO info{};
    info.format = &format;
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.image.data());
    EXPECT_EQ(CHORUSI_ParseWave(bytes, static_cast<uint32_t>(c.image.size()), &info), c.result);
    EXPECT_EQ(info.dataSize, c.dataSize);
    if (c.result) {
      EXPECT_EQ(format.samplesPerSec, 22050u);
      EXPECT_EQ(format.blockAlign, 2);
      EXPECT_EQ(info.desc.bufferBytes, 6u);
      EXPECT_EQ(info.desc.format, &format);
      EXPECT_EQ(info.data[0], 1);
      EXPECT_EQ(format.extraSize, std::string(c.what) == "18-byte format" ? 5 : 0);
    }
  }
}

// The first 2D voice plays the master buffer itself, the second another buffer that still counts
// as a reference. The master goes only when the slot's count is back at 0.
TEST_F(ChorusTest, VoicesOfOneSoundShareAMasterPerMode) {
  ASSERT_EQ(LoadSounds(1, 32), 1);
  CHORUS_SOUNDCACHE& entry = gChorus.cache[0];
  const uint32_t first = Play(0);
  EXPECT_EQ(entry.slot2D.count, 1);
  platform::AudioBuffer* master = entry.slot2D.master;
  EXPECT_EQ(Voice(first)->hw->buffer, master);
  const uint32_t second = Play(0);
  EXPECT_EQ(entry.slot2D.count, 2);
  EXPECT_NE(Voice(second)->hw->buffer, master);
  EXPECT_TRUE(Voice(second)->state & CHORUS_VS_CACHE_REF);
  // A 3D voice of the same sound has its own master.
  CHORUS_PARAMS3D params = gChorusDefaultParams3D;
  const float at[3] = {0, 0, 0};
  uint32_t third = 0;
  ASSERT_EQ(CHORUS_Play3DAt(&third, 0, 1, 10, 0, at, &params, nullptr, 3), 1);
  EXPECT_EQ(entry.slot3D.count, 1);
  EXPECT_NE(entry.slot3D.master, master);
  // Both 2D voices play out: the 2D slot empties, the 3D one stays.
  CHORUS_Update();
  Left(40);
  CHORUS_Update();
  EXPECT_EQ(Voice(first), nullptr);
  EXPECT_EQ(Voice(second), nullptr);
  EXPECT_EQ(entry.slot2D.count, 0);
  EXPECT_EQ(entry.slot2D.master, nullptr);
  EXPECT_EQ(entry.slot3D.count, 1);
}

// A voice with its own buffer holds no reference to the slot, so neither its start nor its release
// may move the count. A drop from 1 to 0 would give up the master that the first voice still uses.
TEST_F(ChorusTest, FailedDuplicateFallsBackToAnOwnBuffer) {
  ASSERT_EQ(LoadSounds(1), 1);
  Play(0);
  platform::AudioMemoryFailDuplicates(1);
  const uint32_t own = Play(0);
  ASSERT_NE(own, 0u);
  EXPECT_TRUE(Voice(own)->state & CHORUS_VS_OWN_BUFFER);
  EXPECT_EQ(gChorus.cache[0].slot2D.count, 1);
  CHORUS_Stop(&gChorus.sentinel.next->handle);  // the own-buffer voice is the newest
  CHORUS_Update();
  EXPECT_EQ(gChorus.cache[0].slot2D.count, 1);
}

TEST_F(ChorusTest, BadBanksAreRefusedCleanly) {
  tools::LinkedImageWriter noList;
  noList.AddWord(0);
  noList.AddDirectory({{"TEXT", 0}});
  tools::LinkedImageWriter endless;  // the directory's name word follows the list
  endless.AddWord(0);
  const uint32_t list = endless.Size();
  // Makes the list's single word a real pointer. With no end to the list, the walk runs on into
  // the directory, and the load has to fail there instead of following a word that is no pointer.
  endless.Pointer(endless.AddWord(0), 0);
  endless.AddDirectory({{"SOUN", list}});
  const std::string good = [] {
    tools::SoundBankWriter b;
    b.Add(TestSound(0));
    return b.Build();
  }();
  struct Case {
    const char* what;
    std::string file;
  } cases[] = {
      {"no sound list", noList.Build()},
      {"a list word that is no pointer", endless.Build()},
      {"truncated", good.substr(0, good.size() / 2)},
      {"not a linked file", "RIFF...."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(tools::WriteHostFile(folder_.path() + "/Data/sounds/bad.slv", c.file));
    // Each case writes the same file name again, so the path cache is flushed before the loader
    // looks for it.
    platform::PathsFlushCache();
    EXPECT_EQ(CHORUS_LoadBank("data\\sounds\\bad.slv", 0), 0);
    EXPECT_EQ(gChorus.totalSounds, 0);
    EXPECT_EQ(CHORUS_Play2D(nullptr, 0, 0, 10, 0, 0, nullptr, 3), 0);
    CHORUS_UnloadBanks();
    EXPECT_EQ(LinkedImagesLive(), 0);
  }
  EXPECT_EQ(CHORUS_LoadBank("data\\sounds\\t.slv", 2), 0) << "slot 2";
  // A missing bank falls back to "sound.slv" in the game folder.
  EXPECT_EQ(CHORUS_LoadBank("data\\sounds\\missing.slv", 0), 0);
  // The same load failed just above because this file was not there yet.
  ASSERT_TRUE(tools::WriteHostFile(folder_.path() + "/sound.slv", good));
  platform::PathsFlushCache();
  EXPECT_EQ(CHORUS_LoadBank("data\\sounds\\missing.slv", 0), 1);
  EXPECT_EQ(gChorus.totalSounds, 1);
}

// Entries that cannot play still take an id, so those after them keep theirs. The refusal comes at
// play time, as handle 0, and leaves no voice behind: activeCount covers id 0 alone.
TEST_F(ChorusTest, SoundsThatCannotBePlayed) {
  tools::SoundBankWriter bank;
  bank.Add(TestSound(0));
  bank.AddEmpty();
  bank.Add(RiffWave({WaveFormatChunk(2, 1, 22050, 16), WaveChunk("data", "abcd")}));
  bank.Add(tools::PcmWave(1, 22050, 24, std::string(6, '\0')));  // a format the device refuses
  bank.Add("not a wave");
  ASSERT_EQ(LoadBank(bank), 1);
  EXPECT_EQ(gChorus.totalSounds, 5);
  EXPECT_NE(Play(0), 0u);
  for (int32_t id : {1, 2, 3, 4}) EXPECT_EQ(Play(id), 0u) << id;
  EXPECT_EQ(gChorus.activeCount, 1);
}

TEST_F(ChorusTest, UnloadReleasesEveryVoiceWithoutTellingOwners) {
  ASSERT_EQ(LoadSounds(2), 1);
  Process* owner = Owner();
  Play(0, 10, 1, owner);
  Play(1, 10, 0, owner);
  CHORUS_Update();
  // Both voices are still held here. The cache goes with the banks, so the unload has to release
  // the voices too, and the owner gets no ended event for them.
  CHORUS_UnloadBanks();
  EXPECT_EQ(gChorus.activeCount, 0);
  EXPECT_EQ(gChorus.totalSounds, 0);
  EXPECT_EQ(gChorus.cache, nullptr);
  EXPECT_EQ(EndedEvents(owner), 0);
  EXPECT_EQ(LinkedImagesLive(), 0);
  EXPECT_EQ(Left(1)[0], 0);
  EXPECT_EQ(Play(0), 0u);
}

}  // namespace
