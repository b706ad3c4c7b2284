// The demo data set's sound banks, as the game loads them.
#include "tools/demo_sounds.h"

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

}  // namespace
