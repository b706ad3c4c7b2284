// The sound library's start, voice pool and play functions.
#include <cstring>

#include "tests/sound/chorus_fixture.h"

namespace {

// Plays sounds from small generated banks, then checks the returned handles against the voice
// records, the active list and the device buffers. A play takes a record and links it into the
// list at once, while starting its buffer and removing a stopped voice wait for CHORUS_Update, so
// the order of those calls matters. Tests that need another pool size or backend restart the
// library first. The refusal tests also check that the caller's handle is cleared.
TEST_F(ChorusTest, HandlesStartAtThreeAndSkipTheReservedValues) {
  ASSERT_EQ(LoadSounds(1), 1);
  struct Case {
    uint32_t counter;
    uint32_t handle;
  } cases[] = {{0, 3}, {3, 4}, {0xFFFFFFFEu, 0xFFFFFFFFu}, {0xFFFFFFFFu, 3}};
  // The counter holds the last handle given. 0xFFFFFFFF plus one wraps to 0, and 0 to 2 are never
  // handed out, so the next handle is 3.
  for (const Case& c : cases) {
    gChorus.handleCounter = c.counter;
    uint32_t handle = Play(0);
    EXPECT_EQ(handle, c.handle) << c.counter;
    CHORUS_Stop(&handle);
    CHORUS_Update();
  }
}

TEST_F(ChorusTest, PlayClampsVolumeAndPanAndSetsThemOnTheBuffer) {
  ASSERT_EQ(LoadSounds(1), 1);
  uint32_t handle = 0;
  ASSERT_EQ(CHORUS_Play2D(&handle, 0, 0, 10, 500, -2000, nullptr, 3), 1);
  CHORUS_VOICE* v = Voice(handle);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->volume, 0);
  EXPECT_EQ(v->pan, -1000);
  int32_t pan = 0;
  v->hw->buffer->GetPan(&pan);
  EXPECT_EQ(pan, -1000);
  EXPECT_EQ(v->naturalFrequency, 22050);
  // This play overwrites the handle, so the checks below read the second voice. Its volume is held
  // at the floor of -10000, which also marks it silent.
  ASSERT_EQ(CHORUS_Play2D(&handle, 0, 0, 10, -20000, 3000, nullptr, 3), 1);
  EXPECT_EQ(Voice(handle)->volume, -10000);
  EXPECT_TRUE(Voice(handle)->state & CHORUS_VS_SILENT);
  EXPECT_EQ(Voice(handle)->pan, 1000);
}

TEST_F(ChorusTest, ActiveListOrderAndStealingByPriority) {
  Restart({4, 0});
  ASSERT_EQ(LoadSounds(1), 1);
  Process* owner = Owner();
  // A new voice goes in front of the first one whose priority is not above its own: b60 before
  // a50, then c60 before b60. d40 finds none and becomes the head, where a steal looks first.
  const uint32_t a50 = Play(0, 50);
  const uint32_t b60 = Play(0, 60);
  const uint32_t c60 = Play(0, 60);
  const uint32_t d40 = Play(0, 40, 0, owner);
  // The newest of equal priorities first; a voice below all goes to the head.
  EXPECT_EQ(ActiveHandles(), (std::vector<uint32_t>{d40, c60, b60, a50}));

  // Full: a priority-50 sound steals the head voice (40), whose owner hears.
  const uint32_t e50 = Play(0, 50);
  ASSERT_NE(e50, 0u);
  EXPECT_EQ(Voice(d40), nullptr);
  EXPECT_EQ(EndedEvents(owner), 1);
  EXPECT_EQ(ActiveHandles(), (std::vector<uint32_t>{c60, b60, e50, a50}));
  // The head now plays at 60: nothing below 61 can steal.
  EXPECT_EQ(Play(0, 60), 0u);
  EXPECT_EQ(ActiveHandles().size(), 4u);
  // Streams are passed over, but their priority still counts.
  Voice(c60)->soundId = CHORUS_SOUND_STREAM;
  Voice(b60)->priority = 10;
  // 59 beats b60's 10 but not the 60 of c60, which still bars the way. 61 gets past c60 and takes
  // b60.
  EXPECT_EQ(Play(0, 59), 0u);
  EXPECT_NE(Voice(b60), nullptr);
  EXPECT_NE(Play(0, 61), 0u);
  EXPECT_EQ(Voice(b60), nullptr);
  EXPECT_NE(Voice(c60), nullptr);
  // c60 was played from the bank and has no stream behind it, so it gets a bank id again before
  // the fixture closes the library.
  Voice(c60)->soundId = 0;
}

TEST_F(ChorusTest, ResourceManagerRefusesWhenThePoolIsFull) {
  Restart({2, 2});
  ASSERT_EQ(LoadSounds(1), 1);
  EXPECT_NE(Play(0, 1), 0u);
  EXPECT_NE(Play(0, 1), 0u);
  // With a managed count set, a full pool refuses even priority 1000 against 1, where the
  // unmanaged pool would steal.
  EXPECT_EQ(Play(0, 1000), 0u);
}

TEST_F(ChorusTest, RefusedPlaysLeaveNoVoice) {
  uint32_t handle = 7;
  EXPECT_EQ(CHORUS_Play2D(&handle, 0, 0, 10, 0, 0, nullptr, 3), 0) << "no bank loaded";
  EXPECT_EQ(handle, 0u);
  ASSERT_EQ(LoadSounds(2), 1);
  // Two sounds are loaded, so 0 and 1 are the valid ids and 2 is the first past the end.
  for (int32_t id : {-1, -3, 2, 3}) {
    handle = 7;
    EXPECT_EQ(CHORUS_Play2D(&handle, id, 0, 10, 0, 0, nullptr, 3), 0) << id;
    EXPECT_EQ(handle, 0u);
  }
  CHORUS_PARAMS3D params = gChorusDefaultParams3D;
  const float at[3] = {0, 0, 0};
  Mob mob;
  EXPECT_EQ(CHORUS_Play3D(&handle, 0, 0, 10, 0, &mob, nullptr, nullptr, 3), 0);
  EXPECT_EQ(CHORUS_Play3D(&handle, 0, 0, 10, 0, nullptr, &params, nullptr, 3), 0);
  EXPECT_EQ(CHORUS_Play3DAt(&handle, 0, 0, 10, 0, nullptr, &params, nullptr, 3), 0);
  EXPECT_EQ(CHORUS_Play3DAt(&handle, 0, 0, 10, 0, at, nullptr, nullptr, 3), 0);
  // Checked before the last play, which succeeds and does take a voice.
  EXPECT_EQ(gChorus.activeCount, 0);
  EXPECT_EQ(CHORUS_Play2D(nullptr, 1, 0, 10, 0, 0, nullptr, 3), 1) << "a null handle pointer";
}

TEST_F(ChorusTest, ThreeDPlayStartsSilentAtItsSource) {
  ASSERT_EQ(LoadSounds(1), 1);
  CHORUS_PARAMS3D params = gChorusDefaultParams3D;
  const float at[3] = {1, 2, 3};
  uint32_t handle = 0;
  ASSERT_EQ(CHORUS_Play3DAt(&handle, 0, 1, 10, -300, at, &params, nullptr, 3), 1);
  CHORUS_VOICE* v = Voice(handle);
  // The play writes the volume into the caller's params, so a shared struct is changed by it.
  EXPECT_EQ(params.volume, -300);
  EXPECT_EQ(v->baseVolume, -300);
  // The requested -300 is kept as the base volume; the voice itself stays at the floor until an
  // update works out its 3D volume.
  EXPECT_EQ(v->volume, -10000);
  const uint32_t bits = CHORUS_VS_3D | CHORUS_VS_MUTED | CHORUS_VS_MOVED | CHORUS_VS_FIXED | CHORUS_VS_LOOPING |
                        CHORUS_VS_NEW;
  EXPECT_EQ(v->state & bits, bits);
  EXPECT_EQ(v->playFlags, platform::kAudioPlayLooping);
  EXPECT_FLOAT_EQ(v->hw->position[2], 3.0f);
  EXPECT_FLOAT_EQ(v->hw->distance, 800.0f);
  EXPECT_EQ(v->countdown3D, 1);
}

TEST_F(ChorusTest, WithoutADeviceTheLibraryStaysUnstarted) {
  for (ChorusSettings s : {ChorusSettings{8, 0, platform::AudioBackend::kNone}, ChorusSettings{}}) {
    Restart(s);
    if (s.backend != platform::AudioBackend::kNone) {
      // Disabled at init: no device is made either.
      CHORUS_Close();
      CHORUS_SetEnabled(0);
      ASSERT_EQ(CHORUS_Init(), 1);
      // Enabling after the init makes no device, so the checks below meet an unstarted library,
      // not a disabled one.
      CHORUS_SetEnabled(1);
    }
    EXPECT_FALSE(gChorus.started);
    EXPECT_EQ(gChorusDevice, nullptr);
    EXPECT_EQ(LoadSounds(1), 0);
    uint32_t handle = 9;
    EXPECT_EQ(CHORUS_Play2D(&handle, 0, 0, 10, 0, 0, nullptr, 3), 0);
    EXPECT_EQ(handle, 0u);
    handle = 9;
    CHORUS_Stop(&handle);
    EXPECT_EQ(handle, 9u) << "requests do nothing";
    CHORUS_Update();
  }
}

// A silent demo race turns the sound off after the library started; a coin
// turns it on for a moment. What the race played meanwhile must not start
// all at once then.
TEST_F(ChorusTest, PlaysWhileTheSoundIsOffLeaveNothingToStartWhenItComesOn) {
  ASSERT_EQ(LoadSounds(2), 1);
  // Looped, so that it cannot run out during the 30 updates below.
  const uint32_t before = Play(0, 10, 1);  // playing when the sound goes off
  CHORUS_Update();
  ASSERT_TRUE(BufferPlaying(Voice(before)));
  CHORUS_SetEnabled(0);
  CHORUS_PARAMS3D params = gChorusDefaultParams3D;
  const float at[3] = {1, 2, 3};
  for (int frame = 0; frame < 30; ++frame) {
    uint32_t handle = 9;
    EXPECT_EQ(CHORUS_Play2D(&handle, 1, 0, 10, 0, 0, nullptr, 3), 0);
    EXPECT_EQ(handle, 0u);
    handle = 9;
    EXPECT_EQ(CHORUS_Play3DAt(&handle, 1, 0, 10, 0, at, &params, nullptr, 3), 0);
    EXPECT_EQ(handle, 0u);
    handle = 9;
    // The file exists but is a bank, not a WAVE. Bad contents would only end a stream later, so
    // the 0 here comes from the sound being off.
    EXPECT_EQ(CHORUS_StreamFile(&handle, "Data\\sounds\\t.slv", 0, 10, 0, 0, nullptr, 3), 0);
    EXPECT_EQ(handle, 0u);
    CHORUS_Update();
  }
  CHORUS_SetEnabled(1);
  CHORUS_Update();
  // Only the voice from before the sound went off is there.
  EXPECT_EQ(ActiveHandles(), std::vector<uint32_t>{before});
  int playing = 0;
  // The list is a ring: it ends on coming back to the sentinel, which is no voice.
  for (CHORUS_VOICE* v = gChorus.sentinel.next; v != &gChorus.sentinel; v = v->next) playing += BufferPlaying(v);
  EXPECT_EQ(playing, 1);
}

TEST(ChorusVersion, OneBufferOneText) {
  const char* first = CHORUS_GetVersionText();
  EXPECT_STREQ(first, "CHORUS 01.00.141 $ Dependent:147 $ Common:72 $ Mixer:28 $");
  // Compares the pointers, not the text: each call must return the same buffer.
  EXPECT_EQ(CHORUS_GetVersionText(), first);
}

}  // namespace
