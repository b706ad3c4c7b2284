// Streamed sounds: WAVE files played from disk through a looping buffer that
// the stream's thread refills, over the memory sound device.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "sound/chorus_internal.h"
#include "tests/sound/chorus_fixture.h"

namespace {

constexpr uint32_t kRate = 22050;

// Frame i of the test sounds: never silent, never the same twice in a row.
int16_t Level(uint32_t i) { return int16_t(1000 + (i % 100) * 50); }

std::string Frames(uint32_t count, uint16_t channels) {
  std::vector<int16_t> s;
  for (uint32_t i = 0; i < count; ++i)
    for (uint16_t c = 0; c < channels; ++c) s.push_back(Level(i));
  return tools::Samples16(s);
}

void PutLe32(std::string* s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*s)[at + i] = char(v >> (8 * i));
}

class ChorusStreamTest : public ChorusTest {
 protected:
  void SetUp() override {
    ChorusTest::SetUp();
    gChorus.streamPollMs = 5;
  }
  void TearDown() override {
    gChorus.streamsStalled = false;
    ChorusTest::TearDown();
    gChorus.streamPollMs = 100;
  }

  std::string Write(const std::string& name, const std::string& bytes) {
    std::ofstream(folder_.path() + "/Data/sounds/" + name, std::ios::binary) << bytes;
    platform::PathsFlushCache();
    return "Data\\Sounds\\" + name;
  }

  // Waits (bounded) for what the stream's thread does.
  static bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 20000; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  static bool Primed(CHORUS_VOICE* v) {
    return WaitFor([v] { return v->hw->refills >= 1 && !(v->state & CHORUS_VS_BUSY); });
  }
  // Two refills more done, so that one began after what was just played.
  static bool Refilled(CHORUS_VOICE* v) {
    const uint32_t seen = v->hw->refills;
    return WaitFor([v, seen] { return v->hw->refills >= seen + 2 || (v->state & CHORUS_VS_FINISHED); });
  }
  // Plays frames in steps of 100 ms, the thread refilling between them.
  static std::vector<int16_t> Play(CHORUS_VOICE* v, uint32_t frames) {
    std::vector<int16_t> out;
    while (out.size() < frames) {
      const std::vector<int16_t> part = Left(std::min<uint32_t>(2205, frames - uint32_t(out.size())));
      out.insert(out.end(), part.begin(), part.end());
      EXPECT_TRUE(Refilled(v));
    }
    return out;
  }
  uint32_t Stream(const std::string& path, int32_t loop, Process* owner = nullptr) {
    uint32_t handle = 0;
    EXPECT_EQ(CHORUS_StreamFile(&handle, path.c_str(), loop, 10, 0, 0, owner, 3), 1);
    return handle;
  }
  // Updates until the voice is gone; false if it never goes.
  static bool UpdatedAway(uint32_t handle) {
    return WaitFor([handle] {
      CHORUS_Update();
      return Voice(handle) == nullptr;
    });
  }
};

TEST_F(ChorusStreamTest, ALoopingStreamPlaysAcrossItsLoopPointWithoutAGap) {
  const uint32_t handle = Stream(Write("loop.wav", tools::PcmWave(2, kRate, 16, Frames(kRate, 2))), 1);
  CHORUS_VOICE* v = Voice(handle);
  ASSERT_TRUE(Primed(v));
  CHORUS_Update();
  EXPECT_EQ(CHORUS_IsPlaying(handle), 1);
  const std::vector<int16_t> heard = Play(v, kRate * 5 / 2);
  for (uint32_t i = 0; i < heard.size(); ++i)
    ASSERT_EQ(heard[i], Heard(Level(i % kRate))) << "frame " << i;
  // Three seconds of the file's rate, whole frames.
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t l1 = 0, l2 = 0;
  ASSERT_EQ(v->hw->buffer->Lock(0, 0, &p1, &l1, &p2, &l2, platform::kAudioLockEntireBuffer), platform::kAudioOk);
  EXPECT_EQ(l1 + l2, 264600u);
  v->hw->buffer->Unlock(p1, 0, p2, 0);  // only read: the thread's refills stand
}

TEST_F(ChorusStreamTest, AStreamThatDoesNotLoopEndsWhenItsLastSampleHasPlayed) {
  Process* owner = Owner();
  const uint32_t frames = kRate / 2;
  const uint32_t handle = Stream(Write("once.wav", tools::PcmWave(1, kRate, 16, Frames(frames, 1))), 0, owner);
  CHORUS_VOICE* v = Voice(handle);
  ASSERT_TRUE(Primed(v));
  std::vector<int16_t> heard = Play(v, frames - 2205);
  // Every byte is read by now, not all played: the stream goes on.
  EXPECT_FALSE(v->state & CHORUS_VS_FINISHED);
  CHORUS_Update();
  EXPECT_EQ(CHORUS_IsPlaying(handle), 1);
  const std::vector<int16_t> rest = Play(v, 2205 * 3);
  heard.insert(heard.end(), rest.begin(), rest.end());
  for (uint32_t i = 0; i < frames; ++i) ASSERT_EQ(heard[i], Heard(Level(i))) << "frame " << i;
  for (uint32_t i = frames; i < heard.size(); ++i) ASSERT_EQ(heard[i], 0) << "frame " << i;
  ASSERT_TRUE(WaitFor([v] { return bool(v->state & CHORUS_VS_FINISHED); }));
  CHORUS_Update();
  EXPECT_EQ(Voice(handle), nullptr);
  EXPECT_EQ(EndedEvents(owner), 1);
}

TEST_F(ChorusStreamTest, RefillsWhileNothingPlaysLoseNothingOfTheStream) {
  // Five seconds of sound through the three-second buffer; the output
  // stalls for several refills, then the stream plays on where it was,
  // not three seconds further on.
  const uint32_t frames = kRate * 5;
  CHORUS_VOICE* v = Voice(Stream(Write("long.wav", tools::PcmWave(1, kRate, 16, Frames(frames, 1))), 0));
  ASSERT_TRUE(Primed(v));
  std::vector<int16_t> heard = Play(v, 1000);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Refilled(v));
  const std::vector<int16_t> rest = Play(v, kRate * 2);
  heard.insert(heard.end(), rest.begin(), rest.end());
  for (uint32_t i = 0; i < heard.size(); ++i) ASSERT_EQ(heard[i], Heard(Level(i))) << "frame " << i;
}

TEST_F(ChorusStreamTest, AStopSilencesTheStreamThenEndsIt) {
  Process* owner = Owner();
  uint32_t handle = Stream(Write("loop.wav", tools::PcmWave(1, kRate, 16, Frames(kRate, 1))), 1, owner);
  const uint32_t kept = handle;
  CHORUS_VOICE* v = Voice(handle);
  ASSERT_TRUE(Primed(v));
  Play(v, 2205);
  CHORUS_Stop(&handle);
  EXPECT_EQ(handle, 0u);
  ASSERT_TRUE(WaitFor([v] {
    CHORUS_Update();
    return bool(v->state & CHORUS_VS_STREAM_STOP);
  }));
  ASSERT_TRUE(WaitFor([v] { return bool(v->state & CHORUS_VS_FINISHED); }));
  int32_t volume = 0;
  v->hw->buffer->GetVolume(&volume);
  EXPECT_EQ(volume, -10000);
  EXPECT_EQ(v->volume, -10000);
  EXPECT_FALSE(BufferPlaying(v));
  CHORUS_Update();
  EXPECT_EQ(Voice(kept), nullptr);
  EXPECT_EQ(EndedEvents(owner), 1);
}

TEST_F(ChorusStreamTest, ASuspendedStreamResumesFromWhereItWas) {
  const uint32_t handle = Stream(Write("loop.wav", tools::PcmWave(1, kRate, 16, Frames(kRate, 1))), 1);
  CHORUS_VOICE* v = Voice(handle);
  ASSERT_TRUE(Primed(v));
  std::vector<int16_t> heard = Play(v, 1000);
  CHORUS_SuspendGroup(3);
  ASSERT_TRUE(WaitFor([v] {
    CHORUS_Update();
    return bool(v->state & CHORUS_VS_HALTED);
  }));
  EXPECT_FALSE(BufferPlaying(v));
  EXPECT_EQ(CHORUS_IsPlaying(handle), 1);
  for (int16_t s : Left(500)) ASSERT_EQ(s, 0);
  CHORUS_ResumeGroup(3);
  ASSERT_TRUE(WaitFor([v] {
    CHORUS_Update();
    return !(v->state & CHORUS_VS_HALTED);
  }));
  const std::vector<int16_t> rest = Play(v, kRate + 1000);
  heard.insert(heard.end(), rest.begin(), rest.end());
  for (uint32_t i = 0; i < heard.size(); ++i) ASSERT_EQ(heard[i], Heard(Level(i % kRate))) << "frame " << i;
}

TEST_F(ChorusStreamTest, BadFilesEndTheStreamAndTellItsOwner) {
  const std::string good = tools::PcmWave(1, kRate, 16, Frames(2000, 1));
  const size_t data = good.find("data");
  std::string notPcm = good;
  notPcm[20] = 3;
  std::string truncated = good.substr(0, data + 8 + 1000 * 2);  // claims 2000 frames, holds 1000
  std::string oddChunk = good;
  oddChunk.insert(data, std::string("LIST\x1b\0\0\0", 8) + std::string(27, 'x') + std::string(1, '\0'));
  PutLe32(&oddChunk, 4, uint32_t(oddChunk.size() - 8));
  std::string overrun = oddChunk;
  PutLe32(&overrun, data + 4, 100000);  // a chunk before "data" that runs past the file
  std::string notRiff = good;
  notRiff[0] = 'X';
  std::string fastHeader = good;
  PutLe32(&fastHeader, 28, 0xFFFFFFF0);  // an average rate far past 22050 frames of 2 bytes a second
  struct Case {
    const char* name;
    std::string bytes;  // empty: no file
    uint32_t framesHeard;
  } cases[] = {
      {"missing", "", 0},   {"not RIFF", notRiff, 0},      {"not PCM", notPcm, 0},
      {"truncated data", truncated, 1000}, {"odd-sized chunk before data", oddChunk, 2000},
      {"chunk past the end", overrun, 0},
      {"average rate past the samples' rate", fastHeader, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Process* owner = Owner();
    const std::string path = c.bytes.empty() ? "Data\\Sounds\\none.wav" : Write("bad.wav", c.bytes);
    const uint32_t handle = Stream(path, 0, owner);
    CHORUS_VOICE* v = Voice(handle);
    ASSERT_TRUE(WaitFor([v] { return v->hw->refills >= 1 || (v->state & CHORUS_VS_FINISHED); }));
    std::vector<int16_t> heard;
    while (!(v->state & CHORUS_VS_FINISHED) && heard.size() < kRate) {
      const std::vector<int16_t> part = Play(v, 2205);
      heard.insert(heard.end(), part.begin(), part.end());
    }
    ASSERT_TRUE(WaitFor([v] { return bool(v->state & CHORUS_VS_FINISHED); }));
    uint32_t sounding = 0;
    for (int16_t s : heard) sounding += s != 0;
    EXPECT_EQ(sounding, c.framesHeard);
    CHORUS_Update();
    EXPECT_EQ(Voice(handle), nullptr);
    EXPECT_EQ(EndedEvents(owner), 1);
  }
}

TEST_F(ChorusStreamTest, RefusedStarts) {
  uint32_t handle = 7;
  EXPECT_EQ(CHORUS_StreamFile(&handle, "", 0, 10, 0, 0, nullptr, 3), 0);
  EXPECT_EQ(handle, 0u);
  EXPECT_EQ(CHORUS_StreamFile(&handle, std::string(260, 'a').c_str(), 0, 10, 0, 0, nullptr, 3), 0);
  Stop();
  Start(ChorusSettings{0});
  EXPECT_EQ(CHORUS_StreamFile(&handle, "Data\\Sounds\\x.wav", 0, 10, 0, 0, nullptr, 3), 0);
}

TEST_F(ChorusStreamTest, TheSceneEndAndTheCloseEndEveryStreamThread) {
  const std::string path = Write("loop.wav", tools::PcmWave(1, kRate, 16, Frames(kRate, 1)));
  CHORUS_VOICE* a = Voice(Stream(path, 1));
  CHORUS_VOICE* b = Voice(Stream(path, 1));
  ASSERT_TRUE(Primed(a));
  ASSERT_TRUE(Primed(b));
  CHORUS_UnloadBanks();
  EXPECT_EQ(gChorus.activeCount, 0);
  EXPECT_TRUE(gChorus.lateStreams.empty());
  for (const std::thread& t : gChorus.streamThreads) EXPECT_FALSE(t.joinable());
  Stream(path, 1);
  Stop();  // the close stops and joins it; a thread left over would abort the run
  EXPECT_TRUE(gChorus.streamThreads.empty());
}

TEST_F(ChorusStreamTest, AThreadThatEndsLateGivesItsVoiceBackWhenItEnds) {
  const std::string path = Write("loop.wav", tools::PcmWave(1, kRate, 16, Frames(kRate, 1)));
  CHORUS_VOICE* v = Voice(Stream(path, 1));
  ASSERT_TRUE(Primed(v));
  // The disk stops answering: the thread stalls after its wait.
  gChorus.streamsStalled = true;
  const int32_t active = gChorus.activeCount;
  CHORUSI_StopStreams(20);
  if (v->state & CHORUS_VS_FINISHED) GTEST_SKIP() << "the thread ended within the wait";
  EXPECT_EQ(gChorus.lateStreams, std::vector<CHORUS_VOICE*>{v});
  EXPECT_EQ(gChorus.activeCount, active - 1);
  EXPECT_EQ(CHORUSI_FindVoice(v->handle), nullptr);
  // Every other voice record is still there to play with; the late one is not.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(CHORUS_StreamFile(nullptr, path.c_str(), 0, 10, 0, 0, nullptr, 3), 1) << i;
  EXPECT_EQ(CHORUS_StreamFile(nullptr, path.c_str(), 0, 10, 0, 0, nullptr, 3), 0);
  // The disk answers again: the thread honours the stop and ends, and the
  // next update gives its record back to the pool.
  gChorus.streamsStalled = false;
  ASSERT_TRUE(WaitFor([v] { return bool(v->state & CHORUS_VS_FINISHED); }));
  CHORUS_Update();
  EXPECT_TRUE(gChorus.lateStreams.empty());
  EXPECT_EQ(CHORUS_StreamFile(nullptr, path.c_str(), 0, 10, 0, 0, nullptr, 3), 1);
}

TEST_F(ChorusStreamTest, AThreadStillAtWorkAtTheCloseFreesItsRecordsWhenItEnds) {
  const std::string path = Write("loop.wav", tools::PcmWave(1, kRate, 16, Frames(kRate, 1)));
  CHORUS_VOICE* v = Voice(Stream(path, 1));
  ASSERT_TRUE(Primed(v));
  gChorus.streamsStalled = true;
  CHORUSI_StopStreams(20);
  if (v->state & CHORUS_VS_FINISHED) GTEST_SKIP() << "the thread ended within the wait";
  // The close leaves the records to the thread, which still writes to its
  // own; when it ends it frees them (the address sanitizer sees any use
  // after).
  Stop();
  EXPECT_TRUE(gChorus.streamThreads.empty());
  EXPECT_EQ(CHORUSI_OrphanedStreams(), 1);
  gChorus.streamsStalled = false;
  EXPECT_TRUE(WaitFor([] { return CHORUSI_OrphanedStreams() == 0; }));
}

}  // namespace
