// The video player on streams the data builder writes: tile layouts,
// timing by the system clock and by the video sound buffer's play cursor,
// pause, the end of a video and its reopening, refused opens, and the tiles
// drawn on the screen and in the scene through the software device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/video_sound.h"
#include "engine/camera.h"
#include "engine/device/device_api.h"
#include "engine/engine_objects.h"
#include "engine/entity.h"
#include "engine/render_stats.h"
#include "engine/texture.h"
#include "engine/viewport.h"
#include "math/matrix.h"
#include "kernel/process.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "sound/chorus.h"
#include "tests/engine/device_fixture.h"
#include "tests/engine/frame_png.h"
#include "tests/engine/test_view.h"
#include "tools/video_writer.h"
#include "tools/zip_writer.h"
#include "video/fmv.h"
#include "video/fmv_sound.h"
#include "video/video_tessel.h"

namespace {

using tools::VideoFrame;
using tools::VideoHeader;

// A sound library with a device whose video sound buffer is a ring in
// memory; the test moves its play cursor.
struct FakeSound {
  static FakeSound* current;
  std::vector<uint8_t> ring;
  FmvSoundFormat format = {};
  uint32_t cursor = 0;
  bool playing = false, paused = false, created = false;
  int creates = 0, releases = 0, stops = 0, failLocks = 0;
  int32_t volume = 0, volumeApply = -1;

  static FmvSoundService Service() {
    FmvSoundService s;
    s.HasDevice = [] { return true; };
    s.CreateFmvBuffer = [](const FmvSoundFormat* f, uint32_t bytes) {
      current->format = *f;
      current->ring.assign(bytes, 0xEE);
      current->created = true;
      ++current->creates;
      return int32_t(1);
    };
    s.ReleaseFmvBuffer = [] {
      current->created = false;
      ++current->releases;
    };
    s.LockFmvBuffer = [](uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2, uint32_t* n2) {
      if (current->failLocks > 0) {
        --current->failLocks;
        return int32_t(0);
      }
      const uint32_t size = uint32_t(current->ring.size());
      *p1 = current->ring.data() + offset;
      *n1 = std::min(bytes, size - offset);
      *p2 = bytes > *n1 ? current->ring.data() : nullptr;
      *n2 = bytes - *n1;
      return int32_t(1);
    };
    s.UnlockFmvBuffer = [](void*, uint32_t, void*, uint32_t) { return int32_t(1); };
    s.PlayFmvBuffer = [] {
      current->playing = true;
      return int32_t(1);
    };
    s.StopFmvBuffer = [] {
      current->playing = false;
      ++current->stops;
    };
    s.PauseFmvBuffer = [] { current->paused = true; };
    s.ResumeFmvBuffer = [] { current->paused = false; };
    s.GetFmvPosition = [](uint32_t* play, uint32_t* write) {
      *play = current->cursor;
      *write = current->cursor;
      return int32_t(1);
    };
    s.SetFmvVolume = [](int32_t v, int32_t apply) {
      current->volume = v;
      current->volumeApply = apply;
    };
    return s;
  }
};
FakeSound* FakeSound::current = nullptr;

class FmvTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    N3D_ReleaseAll();
    platform::ClockInstall(&clock_);
    clock_.Set(5'000'000);
    FakeSound::current = &sound_;
    ASSERT_EQ(FmvInit(), 1);
  }
  void TearDown() override {
    FmvShutdown();
    FmvSetAudioDisabled(0);
    FmvSetSoundService(nullptr);
    N3D_ReleaseAll();
    platform::ClockInstall(nullptr);
    DeviceTest::TearDown();
  }

  std::string Write(const std::string& bytes) {
    const std::string path = root_ + "/v" + std::to_string(files_++) + ".vtc";
    EXPECT_TRUE(tools::WriteHostFile(path, bytes));
    return path;
  }
  void StartSoftwareDevice() {
    std::filesystem::copy_file(std::string(TYROVAST_DEVICE_DIR) + "/Spindle Software.so",
                               libraries_ + "/Spindle Software.so");
    ASSERT_TRUE(N3D_SetDeviceLibraryName("Spindle Software"));
    mode_ = GameMode();
    ASSERT_TRUE(N3D_StartDeviceMode(&mode_));
  }
  // The frame last shown, as the device writes it.
  bool ShownFrame(FramePng* image) {
    const std::string path = root_ + "/frame.png";
    gDeviceApi.DumpFrame(path.c_str());
    return ReadFramePng(path, image);
  }
  // A texel of a tile's texture.
  uint8_t Texel(int tile = 0, size_t at = 0) {
    const FmvPlayerView v = FmvGetPlayerView();
    return static_cast<const uint8_t*>(v.tiles[tile]->texture->pixels)[at];
  }

  platform::ManualClock clock_;
  N3D_DISPLAYMODE mode_ = {};  // the device keeps its statistics block
  FakeSound sound_;
  int files_ = 0;
};

// An 8-bit video of frames filled with colour index 1, 2, 3, ... each with
// the duration given, and optionally sound chunks of the bytes given.
std::string FillVideo(uint16_t width, uint16_t height, int frames, int16_t duration,
                      const std::vector<std::string>& sounds = {}, uint32_t rate = 1000) {
  VideoHeader h;
  h.width = width;
  h.height = height;
  h.sampleRate = rate;
  h.soundFormat = 8;
  std::vector<VideoFrame> list;
  std::vector<uint8_t> picture(size_t(width) * height);
  for (int i = 0; i < frames; ++i) {
    std::fill(picture.begin(), picture.end(), uint8_t(i + 1));
    VideoFrame f;
    f.picture = tools::VideoEncodePicture8(picture.data(), nullptr, width, height);
    f.duration = duration;
    if (size_t(i) < sounds.size() && !sounds[size_t(i)].empty()) f.sound = sounds[size_t(i)];
    list.push_back(f);
  }
  return tools::VideoWrite(h, list);
}

TEST_F(FmvTest, EachPictureWidthGetsItsTileLayout) {
  struct Case {
    uint16_t width, height, pixelFormat;
    int nominalWidth, nominalHeight, tiles;
    bool doubled;
    std::vector<std::vector<int>> texturesAndHeights;  // texture width, height, rows covered, rows below
  };
  const Case cases[] = {
      {64, 64, 1, 64, 64, 1, false, {{64, 64, 64, 0}}},
      {128, 64, 2, 128, 64, 1, false, {{128, 64, 64, 0}}},
      {256, 256, 1, 256, 256, 1, false, {{256, 256, 256, 0}}},
      {256, 96, 1, 256, 128, 1, false, {{256, 128, 96, 0}}},
      {320, 240, 1, 320, 240, 2, false, {{256, 256, 240, 0}, {64, 256, 240, 0}}},
      {640, 240, 2, 640, 480, 3, true, {{256, 256, 240, 0}, {256, 256, 240, 0}, {128, 256, 240, 0}}},
      {640, 480, 1, 640, 480, 12, false,
       {{256, 256, 256, 224}, {256, 256, 256, 224}, {128, 256, 256, 224}, {256, 128, 128, 96}, {256, 128, 128, 96},
        {128, 128, 128, 96}, {256, 64, 64, 32}, {256, 64, 64, 32}, {128, 64, 64, 32}, {256, 32, 32, 0},
        {256, 32, 32, 0}, {128, 32, 32, 0}}},
      // A 640-wide picture of 260 rows: the lowest bands cover none.
      {640, 260, 1, 640, 480, 12, false,
       {{256, 256, 256, 224}, {256, 256, 256, 224}, {128, 256, 256, 224}, {256, 128, 4, 96}, {256, 128, 4, 96},
        {128, 128, 4, 96}, {256, 64, 0, 32}, {256, 64, 0, 32}, {128, 64, 0, 32}, {256, 32, 0, 0},
        {256, 32, 0, 0}, {128, 32, 0, 0}}},
  };
  for (const Case& c : cases) {
    VideoHeader h;
    h.pixelFormat = c.pixelFormat;
    h.width = c.width;
    h.height = c.height;
    const std::string path = Write(tools::VideoWrite(h, {VideoFrame{}}));
    ASSERT_TRUE(FmvOpenInScene(path.c_str())) << c.width << " x " << c.height;
    const FmvPlayerView v = FmvGetPlayerView();
    EXPECT_EQ(v.nominalWidth, c.nominalWidth);
    EXPECT_EQ(v.nominalHeight, c.nominalHeight);
    EXPECT_EQ(v.doubled, c.doubled);
    EXPECT_FLOAT_EQ(v.videoMatrix[10], c.doubled ? 0.02f : 0.01f);
    ASSERT_EQ(v.tileCount, c.tiles);
    for (int i = 0; i < c.tiles; ++i) {
      const FmvTile* t = v.tiles[i];
      const std::vector<int>& want = c.texturesAndHeights[size_t(i)];
      EXPECT_EQ(int(t->texture->width), want[0]) << c.width << " tile " << i;
      EXPECT_EQ(int(t->texture->height), want[1]) << c.width << " tile " << i;
      EXPECT_EQ(t->height, want[2]) << c.width << " tile " << i;
      EXPECT_EQ(t->rowsBelow, want[3]) << c.width << " tile " << i;
      EXPECT_EQ(t->texture->format, c.pixelFormat == 2 ? 4u : 2u);
      EXPECT_NE(t->mesh, nullptr);
      EXPECT_STREQ(t->texture->name, ("fmv_" + std::to_string(i)).c_str());
    }
    FmvClose();
    EXPECT_FALSE(FmvIsPlaying());
  }
  // No layout takes a width of 96; the stream is closed again.
  EXPECT_FALSE(FmvOpenInScene(Write(FillVideo(96, 8, 1, 10)).c_str()));
  EXPECT_FALSE(FmvIsPlaying());
  EXPECT_EQ(FmvGetTexture(), nullptr);
}

TEST_F(FmvTest, WithoutSoundFramesFollowTheSystemClock) {
  ASSERT_TRUE(FmvOpenInScene(Write(FillVideo(64, 64, 3, 100)).c_str()));
  ASSERT_TRUE(FmvIsPlaying());
  EXPECT_EQ(Texel(), 0);
  FmvUpdate();  // frame 0 at once
  EXPECT_EQ(Texel(), 1);
  FmvUpdate();  // frame 1 decoded, waiting for its time
  EXPECT_EQ(Texel(), 1);
  clock_.Advance(99'000);
  FmvUpdate();
  EXPECT_EQ(Texel(), 1);
  clock_.Advance(1'000);
  FmvUpdate();
  EXPECT_EQ(Texel(), 2);
  // Paused, the video stands; the system clock runs on, so after the pause
  // the next frame is due at once.
  FmvSetPaused(1);
  clock_.Advance(150'000);
  FmvUpdate();
  EXPECT_EQ(Texel(), 2);
  FmvSetPaused(0);
  FmvUpdate();
  EXPECT_EQ(Texel(), 3);
  // The last picture stays for its duration, then the video closes.
  FmvUpdate();
  EXPECT_TRUE(FmvIsPlaying());
  clock_.Advance(50'000);
  FmvUpdate();
  EXPECT_FALSE(FmvIsPlaying());
}

TEST_F(FmvTest, ASecondOpenIsRefusedAndTheFirstPlaysOn) {
  const std::string first = Write(FillVideo(64, 64, 2, 100));
  ASSERT_TRUE(FmvOpenInScene(first.c_str()));
  FmvUpdate();
  N3D_TEXTURE* texture = FmvGetTexture();
  EXPECT_FALSE(FmvOpenInScene(Write(FillVideo(128, 64, 1, 100)).c_str()));
  EXPECT_FALSE(FmvOpenOnScreen(first.c_str(), 0, 0, -1, -1));
  EXPECT_EQ(FmvGetTexture(), texture);
  clock_.Advance(100'000);
  FmvUpdate();
  FmvUpdate();
  EXPECT_EQ(Texel(), 2);
  EXPECT_FALSE(FmvOpenInScene("/no/such/video.vtc"));
  EXPECT_TRUE(FmvIsPlaying());
}

TEST_F(FmvTest, AReopenedVideoOfTheSameSizeShowsOnTheSameTexture) {
  const std::string path = Write(FillVideo(64, 64, 1, 10));
  ASSERT_TRUE(FmvOpenInScene(path.c_str()));
  N3D_TEXTURE* texture = FmvGetTexture();
  FmvUpdate();
  clock_.Advance(10'000);
  FmvUpdate();
  ASSERT_FALSE(FmvIsPlaying());
  EXPECT_EQ(FmvGetTexture(), nullptr);
  ASSERT_TRUE(FmvOpenInScene(path.c_str()));
  EXPECT_EQ(FmvGetTexture(), texture);
  EXPECT_EQ(Texel(), 0);  // cleared for the new video
  FmvUpdate();
  EXPECT_EQ(Texel(), 1);
  FmvClose();
  // Disabled, nothing opens.
  FmvShutdown();
  EXPECT_FALSE(FmvOpenInScene(path.c_str()));
  EXPECT_FALSE(FmvIsPlaying());
}

// The scene change stops the player before the engine releases its objects
// and starts it again after: the texture kept for the next video goes with
// the player, so a video of the same size in the next scene gets a texture
// of its own rather than the one the engine freed.
TEST_F(FmvTest, TheSceneChangeDropsTheKeptTextureBeforeTheEngineFreesIt) {
  const std::string path = Write(FillVideo(64, 64, 1, 10));
  ASSERT_TRUE(FmvOpenInScene(path.c_str()));
  FmvClose();
  FmvShutdown();
  N3D_ReleaseAll();
  ASSERT_EQ(FmvInit(), 1);
  ASSERT_TRUE(FmvOpenInScene(path.c_str()));
  ASSERT_NE(FmvGetTexture(), nullptr);
  EXPECT_EQ(Texel(), 0);
  FmvUpdate();
  EXPECT_EQ(Texel(), 1);
}

TEST_F(FmvTest, ADamagedFrameEndsTheVideo) {
  std::string bytes = FillVideo(64, 64, 3, 100);
  bytes.resize(bytes.size() - 10);  // the last record ends early
  ASSERT_TRUE(FmvOpenInScene(Write(bytes).c_str()));
  EXPECT_FALSE(FmvTakeFailure());
  for (int i = 0; i < 4; ++i) {
    clock_.Advance(100'000);
    FmvUpdate();
  }
  EXPECT_FALSE(FmvIsPlaying());
  EXPECT_TRUE(FmvTakeFailure()) << "the video failed";
  EXPECT_FALSE(FmvTakeFailure()) << "told once";
  // A video that plays to its end is no failure.
  ASSERT_TRUE(FmvOpenInScene(Write(FillVideo(64, 64, 1, 10)).c_str()));
  FmvUpdate();
  clock_.Advance(10'000);
  FmvUpdate();
  ASSERT_FALSE(FmvIsPlaying());
  EXPECT_FALSE(FmvTakeFailure());
}

// A video that fails at every try (the race tries its track video again and
// again) is logged once until the player starts for the next scene.
TEST_F(FmvTest, AFailureIsLoggedOnceAScene) {
  const std::string log = root_ + "/video.log";
  ASSERT_TRUE(platform::DebugOutputSetFile(log));
  const std::string cut = Write(FillVideo(64, 64, 3, 100).substr(0, 20));
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(FmvOpenInScene("data\\fmv\\gone.vtc"));
    EXPECT_TRUE(FmvTakeFailure());
    EXPECT_FALSE(FmvOpenInScene(cut.c_str()));
    EXPECT_TRUE(FmvTakeFailure());
  }
  FmvShutdown();
  ASSERT_EQ(FmvInit(), 1);
  EXPECT_FALSE(FmvOpenInScene("data\\fmv\\gone.vtc"));
  platform::DebugOutputSetFile("");
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "Video: no file data\\fmv\\gone.vtc.\nVideo: " + cut +
                      " has no complete header.\nVideo: no file data\\fmv\\gone.vtc.\n");
}

TEST_F(FmvTest, SoundStreamsIntoTheRingAndTimesThePictures) {
  const FmvSoundService service = FakeSound::Service();
  FmvSetSoundService(&service);
  // 1000 samples a second of 8-bit mono: one byte a millisecond. Frame 0
  // brings a lead of 300 bytes; later frames 100 each.
  const std::vector<std::string> sounds = {std::string(300, 'a'), std::string(100, 'b'), std::string(100, 'c')};
  EXPECT_EQ(FmvSetVolume(-500, 1), 0);  // no sound runs yet
  EXPECT_EQ(FmvSetVolume(-500, 0), 1);
  EXPECT_EQ(sound_.volume, -500);
  ASSERT_TRUE(FmvOpenInScene(Write(FillVideo(64, 64, 3, 100, sounds)).c_str()));
  FmvUpdate();
  ASSERT_TRUE(sound_.created);
  EXPECT_TRUE(sound_.playing);
  EXPECT_EQ(sound_.format.channels, 1);
  EXPECT_EQ(sound_.format.bitsPerSample, 8);
  EXPECT_EQ(sound_.format.sampleRate, 1000u);
  EXPECT_EQ(sound_.format.blockAlign, 1);
  EXPECT_EQ(sound_.format.bytesPerSecond, 1000u);
  EXPECT_EQ(sound_.ring.size(), 65536u);
  EXPECT_EQ(sound_.ring[299], 'a');
  EXPECT_EQ(Texel(), 1);  // frame 0 at sound position 0
  EXPECT_EQ(FmvSetVolume(-700, 1), 1);
  EXPECT_EQ(sound_.volumeApply, 1);

  FmvUpdate();  // frame 1 decoded, its sound queued after the lead
  EXPECT_EQ(sound_.ring[300], 'b');
  EXPECT_EQ(sound_.ring[399], 'b');
  EXPECT_EQ(Texel(), 1);
  clock_.Advance(10'000'000);  // the system clock means nothing now
  FmvUpdate();
  EXPECT_EQ(Texel(), 1);
  sound_.cursor = 100;
  FmvUpdate();
  EXPECT_EQ(Texel(), 2);

  // Paused, the buffer stops and the clock stands.
  FmvSetPaused(1);
  EXPECT_TRUE(sound_.paused);
  FmvSetPaused(0);
  EXPECT_FALSE(sound_.paused);

  // The last frame: its sound, then silence over the rest of the ring
  // (8-bit silence is 0x80), never over sound still to be played.
  FmvUpdate();
  EXPECT_EQ(sound_.ring[499], 'c');
  EXPECT_EQ(sound_.ring[500], 0x80);
  EXPECT_EQ(sound_.ring[65535], 0x80);
  EXPECT_EQ(sound_.ring[0], 0x80);
  EXPECT_EQ(sound_.ring[99], 0x80);
  EXPECT_EQ(sound_.ring[100], 'a');
  sound_.cursor = 200;
  FmvUpdate();
  EXPECT_EQ(Texel(), 3);
  sound_.cursor = 299;
  FmvUpdate();
  EXPECT_TRUE(FmvIsPlaying());
  sound_.cursor = 300;
  FmvUpdate();
  EXPECT_FALSE(FmvIsPlaying());
  EXPECT_FALSE(sound_.created);
  EXPECT_EQ(sound_.stops, 1);
  EXPECT_EQ(sound_.releases, 1);
}

// Through the sound library the video's sound is heard, at the device's
// output level, and the pictures follow the play cursor as the device plays.
TEST_F(FmvTest, TheSoundLibraryPlaysTheVideosSoundAndItsPicturesFollow) {
  platform::AudioSetBackend(platform::AudioBackend::kMemory);
  ASSERT_TRUE(ProcessSystemStart(0));
  CHORUS_SetVoiceCount(4);
  CHORUS_SetEnabled(1);
  ASSERT_EQ(CHORUS_Init(), 1);
  ASSERT_NE(gChorusDevice, nullptr);
  FmvSetSoundService(&ChorusVideoSound());
  // 1000 samples a second of 8-bit mono, a quarter of full scale (0xC0).
  const std::vector<std::string> sounds = {std::string(300, '\xC0'), std::string(100, '\xC0'),
                                           std::string(100, '\xC0')};
  ASSERT_TRUE(FmvOpenInScene(Write(FillVideo(64, 64, 3, 100, sounds)).c_str()));
  FmvUpdate();
  ASSERT_TRUE(CHORUS_HasFmvBuffer());
  EXPECT_EQ(Texel(), 1);
  FmvUpdate();  // frame 1 waits for 100 ms of sound
  EXPECT_EQ(Texel(), 1);
  clock_.Advance(10'000'000);  // the system clock means nothing now
  FmvUpdate();
  EXPECT_EQ(Texel(), 1);

  const uint32_t frames = 22050 / 10 + 50;  // a little over 100 ms at the mix rate
  std::vector<int16_t> mix(2 * frames);
  ASSERT_TRUE(platform::AudioMemoryRender(mix.data(), frames));
  EXPECT_NEAR(mix[2 * 1000], 64 * 256, 64.0) << "heard at full scale";
  FmvUpdate();
  EXPECT_EQ(Texel(), 2);

  // Paused, the sound stops with the pictures; resumed, both go on.
  FmvSetPaused(1);
  ASSERT_TRUE(platform::AudioMemoryRender(mix.data(), frames));
  EXPECT_EQ(mix[2 * 1000], 0);
  FmvSetPaused(0);
  FmvClose();
  EXPECT_FALSE(CHORUS_HasFmvBuffer());
  CHORUS_Close();
  ProcessSystemStop();
  platform::AudioSetBackend(platform::AudioBackend::kNull);
}

TEST_F(FmvTest, TheSoundClockCountsTheRingsWraps) {
  const FmvSoundService service = FakeSound::Service();
  FmvSetSoundService(&service);
  // 16-bit stereo at 8000 samples a second: 32 bytes a millisecond, so a
  // 1000 ms frame is 32000 bytes and the third frame is due after the ring
  // has wrapped once.
  VideoHeader h;
  h.width = 64;
  h.height = 64;
  h.soundFormat = 0x110;
  h.sampleRate = 8000;
  std::vector<VideoFrame> frames;
  for (int i = 0; i < 3; ++i) {
    VideoFrame f;
    f.picture = tools::VideoEncodePicture8(std::vector<uint8_t>(64 * 64, uint8_t(i + 1)).data(), nullptr, 64, 64);
    f.duration = 1000;
    f.sound = std::string(32000, char(i));
    frames.push_back(f);
  }
  ASSERT_TRUE(FmvOpenInScene(Write(tools::VideoWrite(h, frames)).c_str()));
  FmvUpdate();
  EXPECT_EQ(sound_.format.channels, 2);
  EXPECT_EQ(sound_.format.blockAlign, 4);
  FmvUpdate();
  sound_.cursor = 32000;
  FmvUpdate();
  EXPECT_EQ(Texel(), 2);
  FmvUpdate();
  EXPECT_EQ(sound_.ring[64000 - 65536 + 65536 - 1], 1);
  EXPECT_EQ(sound_.ring[0], 2);  // frame 2's sound wraps to the ring's start
  sound_.cursor = 60000;
  FmvUpdate();
  sound_.cursor = 500;  // wrapped: 66036 bytes played, 2063 ms
  FmvUpdate();
  EXPECT_EQ(Texel(), 3);
}

TEST_F(FmvTest, DisabledAudioOrNoDeviceKeepsTheSystemClock) {
  const std::vector<std::string> sounds = {std::string(300, 'a')};
  const std::string path = Write(FillVideo(64, 64, 2, 100, sounds));
  const FmvSoundService service = FakeSound::Service();
  for (bool installDevice : {false, true}) {
    FmvSetSoundService(installDevice ? &service : nullptr);
    FmvSetAudioDisabled(installDevice ? 1 : 0);
    ASSERT_TRUE(FmvOpenInScene(path.c_str()));
    FmvUpdate();
    EXPECT_FALSE(sound_.created);
    EXPECT_EQ(Texel(), 1);
    FmvUpdate();
    clock_.Advance(100'000);
    FmvUpdate();
    EXPECT_EQ(Texel(), 2) << installDevice;
    FmvClose();
  }
}

TEST_F(FmvTest, ScreenTilesShowThePictureTheRightWayUp) {
  StartSoftwareDevice();
  // A 320 x 240 8-bit picture: red above, blue below, and a green column
  // on the right that only the second tile holds.
  VideoHeader h;
  h.width = 320;
  h.height = 240;
  std::vector<uint8_t> picture(320 * 240);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) picture[size_t(y * 320 + x)] = x >= 288 ? 3 : y < 120 ? 1 : 2;
  VideoFrame f;
  f.picture = tools::VideoEncodePicture8(picture.data(), nullptr, 320, 240);
  f.palette = tools::VideoPalette8(1, {250, 0, 0, 0, 0, 250, 0, 250, 0});
  f.duration = 100;
  ASSERT_TRUE(FmvOpenOnScreen(Write(tools::VideoWrite(h, {f})).c_str(), 0, 0, 640, 480));
  FmvUpdate();

  ASSERT_TRUE(N3D_BeginFrame());
  FmvDraw();
  N3D_EndFrame(0);
  FramePng image;
  ASSERT_TRUE(ShownFrame(&image));
  struct Probe {
    int x, y;  // screen pixels, origin bottom-left
    uint8_t r, g, b;
  };
  const Probe probes[] = {
      {100, 470, 250, 0, 0}, {100, 250, 250, 0, 0}, {100, 230, 0, 0, 250}, {100, 10, 0, 0, 250},
      {600, 400, 0, 250, 0}, {600, 10, 0, 250, 0},  {560, 400, 250, 0, 0}, {520, 10, 0, 0, 250},
  };
  for (const Probe& p : probes) {
    const uint8_t* c = image.At(p.x, p.y);
    EXPECT_NEAR(c[0], p.r, 8) << p.x << ", " << p.y;
    EXPECT_NEAR(c[1], p.g, 8) << p.x << ", " << p.y;
    EXPECT_NEAR(c[2], p.b, 8) << p.x << ", " << p.y;
  }
}

TEST_F(FmvTest, SceneTilesAreTexturedQuadsAtTheSceneMatrix) {
  StartSoftwareDevice();
  // A 64 x 64 16-bit picture, red above and blue below, in the plane x = 0
  // from y 0..0.64 and z 10..10.64, seen from the -x side.
  VideoHeader h;
  h.pixelFormat = 2;
  h.width = 64;
  h.height = 64;
  std::vector<uint16_t> picture(64 * 64);
  for (int i = 0; i < 64 * 64; ++i) picture[size_t(i)] = i < 32 * 64 ? 0x7C00 : 0x001F;
  VideoFrame f;
  f.picture = tools::VideoEncodePicture16(picture.data(), nullptr, 64, 64);
  f.duration = 100;
  ASSERT_TRUE(FmvOpenInScene(Write(tools::VideoWrite(h, {f})).c_str()));
  FmvUpdate();

  const float clear[4] = {0, 0, 0, 1}, ambient[4] = {1, 1, 1, 1};
  const float eye[3] = {-2.0f, 0.32f, 10.32f}, target[3] = {0.0f, 0.32f, 10.32f};
  TestView view = MakeTestView(clear, ambient, eye, target);
  ASSERT_NE(view.viewport, nullptr);
  ASSERT_TRUE(N3D_BeginFrame());
  N3D_UpdateAllEntities();
  Mat4Mul(view.viewport->viewProjection, view.camera->view, view.camera->projection);
  N3D_ClearViewport(view.viewport);
  FmvDraw();
  N3D_EndFrame(0);
  FramePng image;
  ASSERT_TRUE(ShownFrame(&image));
  auto seen = [&](float y, float z) {
    const float p[3] = {0.0f, y, z};
    float sx = 0, sy = 0;
    EXPECT_TRUE(N3D_ProjectPoint(view.viewport, p, &sx, &sy, nullptr));
    return image.At(int(sx), int(sy));
  };
  const uint8_t* top = seen(0.32f, 10.55f);
  EXPECT_GT(top[0], 200);
  EXPECT_LT(top[2], 40);
  const uint8_t* bottom = seen(0.32f, 10.1f);
  EXPECT_LT(bottom[0], 40);
  EXPECT_GT(bottom[2], 200);
  const uint8_t* outside = seen(0.32f, 10.9f);
  EXPECT_LT(outside[0] + outside[1] + outside[2], 30);
}

}  // namespace
