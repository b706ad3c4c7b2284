// Ghost files and the ghost capture: the file round trip, files that are cut,
// changed or made with another key refused whole, the cipher and digest
// against known answers of the openssl command-line tool, and the capture
// through the control read into the track's ghost file and back.
#include "race/ghost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fs/little_endian.h"
#include "kernel/display_list.h"
#include "kernel/frame_timing.h"
#include "kernel/mob.h"
#include "kernel/process.h"
#include "kernel/registry_values.h"
#include "platform/registry.h"
#include "race/car.h"
#include "race/ghost_cipher.h"
#include "race/player_controls.h"
#include "race/race_clock.h"
#include "tests/gamedata/gamedb_fixture.h"

namespace {

// The bytes as a file the reader can open.
struct MemoryFile {
  explicit MemoryFile(const std::string& bytes) : file(std::tmpfile()) {
    if (file && !bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    if (file) std::rewind(file);
  }
  ~MemoryFile() {
    if (file) std::fclose(file);
  }
  std::FILE* file;
};

std::string Samples(int n) {
  std::string bytes;
  for (int i = 0; i < n; ++i) {
    PutLeFloat(bytes, float(i));
    PutLeFloat(bytes, float(i) * 0.5f);
    PutLeFloat(bytes, 2.0f);
    for (float q : {1.0f, 0.0f, 0.0f, float(i) / 1000.0f}) PutLeFloat(bytes, q);
  }
  return bytes;
}

GhostInfo Info() {
  GhostInfo info;
  std::memcpy(info.playerName, "GHOSTRIDER12", 12);
  info.track = 5;
  info.car = 7;
  info.snapshotTag = 0x1234;
  info.lapRecord = 61.5f;
  info.revision = 148;
  return info;
}

class GhostTest : public GameDbTest {
 public:
  void SetUp() override {
    GameDbTest::SetUp();
    ASSERT_TRUE(platform::RegistryOpenStore(registry_.path()));
    std::filesystem::create_directories(HostPath("Data/ghosts"));
    GhostReset();
    GameFileServices files;
    files.ghostRead = [](FILE* f, void* b, int32_t s, GhostInfo* i) { return GhostRead(f, b, s, i); };
    files.ghostWrite = [](std::string* o, const void* s, int32_t b, const GhostInfo& i) {
      return GhostWrite(o, s, b, i);
    };
    SetGameFileServices(files);
  }
  void TearDown() override {
    SetGameFileServices(GameFileServices{});
    GhostReset();
    GameDbTest::TearDown();
  }
  static int32_t Read(const std::string& file, void* buffer, int32_t size, GhostInfo* info = nullptr) {
    MemoryFile f(file);
    GhostInfo ignored;
    return GhostRead(f.file, buffer, size, info ? info : &ignored);
  }
  // The machine's cipher key setting.
  static bool SetKeySetting(const std::string& text) {
    const char* key = "SOFTWARE\\Grayfield Forge\\TyroVast\\Ghost";
    return platform::RegistryCreateKey(kLocalMachine, key) &&
           platform::RegistrySetValue(kLocalMachine, key, "CipherKey", platform::kRegString, text.c_str(),
                                      text.size() + 1);
  }
  static constexpr int kLocalMachine = 2;
  TempFolder registry_;
};

TEST_F(GhostTest, AGhostOfAHundredSamplesReadsBackWithItsInformation) {
  const std::string samples = Samples(100);
  std::string file;
  uint8_t digest[kCipherDigestBytes];
  ASSERT_TRUE(GhostWrite(&file, samples.data(), int32_t(samples.size()), Info(), digest));
  ASSERT_EQ(file.size(), 40u + 56u + 2800u);
  EXPECT_EQ(std::string(file.c_str()), "TYROVAST - GHOST");
  EXPECT_EQ(GetLe32(reinterpret_cast<const uint8_t*>(file.data()) + 32), 2856u);
  EXPECT_EQ(GetLe32(reinterpret_cast<const uint8_t*>(file.data()) + 36), 104u);
  // The samples are enciphered: they do not stand in the file as they are.
  EXPECT_EQ(file.find(samples.substr(0, 28)), std::string::npos);

  std::vector<uint8_t> buffer(kGhostBufferBytes, 0);
  GhostInfo info;
  MemoryFile f(file);
  uint8_t readDigest[kCipherDigestBytes] = {};
  ASSERT_EQ(GhostRead(f.file, buffer.data(), kGhostBufferBytes, &info, readDigest), 2800);
  EXPECT_EQ(std::memcmp(buffer.data(), samples.data(), 2800), 0);
  EXPECT_EQ(std::string(info.playerName, 12), "GHOSTRIDER12");
  EXPECT_EQ(info.track, 5u);
  EXPECT_EQ(info.car, 7u);
  EXPECT_EQ(info.snapshotTag, 0x1234u);
  EXPECT_FLOAT_EQ(info.lapRecord, 61.5f);
  EXPECT_EQ(info.revision, 148u);
  EXPECT_EQ(info.extra, 2800u);
  EXPECT_TRUE(CipherDigestEqual(digest, readDigest));

  // A ghost larger than the buffer gives its information but no samples.
  std::vector<uint8_t> small(100, 0xAB);
  GhostInfo big;
  EXPECT_EQ(Read(file, small.data(), 100, &big), 2800);
  EXPECT_EQ(big.car, 7u);
  EXPECT_EQ(small, std::vector<uint8_t>(100, 0xAB));
  // Nothing to write is no ghost.
  EXPECT_FALSE(GhostWrite(&file, samples.data(), 0, Info()));
}

// Whatever is wrong with a file, nothing of it is taken.
TEST_F(GhostTest, CutChangedAndForeignFilesAreRefusedWhole) {
  const std::string samples = Samples(10);
  std::string good;
  ASSERT_TRUE(GhostWrite(&good, samples.data(), int32_t(samples.size()), Info()));
  std::vector<uint8_t> buffer(kGhostBufferBytes, 0xCD);
  const std::vector<uint8_t> untouched = buffer;

  for (size_t length = 0; length < good.size(); ++length)
    EXPECT_EQ(Read(good.substr(0, length), buffer.data(), kGhostBufferBytes), 0) << "cut at " << length;
  for (size_t at = 0; at < good.size(); ++at) {
    if (at >= 17 && at < 32) continue;  // the title's zero fill is not compared
    std::string bad = good;
    bad[at] = char(bad[at] ^ 0x01);
    EXPECT_EQ(Read(bad, buffer.data(), kGhostBufferBytes), 0) << "byte " << at << " changed";
  }
  struct Case {
    const char* what;
    uint32_t payload;
  } sizes[] = {{"no room for the digest", 20}, {"a payload past the end", 1u << 30}, {"the largest word", 0xFFFFFFFF}};
  for (const Case& c : sizes) {
    std::string bad = good;
    for (int b = 0; b < 4; ++b) bad[32 + b] = char((c.payload >> (8 * b)) & 0xFF);
    EXPECT_EQ(Read(bad, buffer.data(), kGhostBufferBytes), 0) << c.what;
  }
  EXPECT_EQ(buffer, untouched);

  // A file made with another key (the machine's setting) does not open with
  // the game's own, and the other way round.
  ASSERT_TRUE(SetKeySetting("00112233445566778899aabbccddeeff"));
  EXPECT_EQ(Read(good, buffer.data(), kGhostBufferBytes), 0);
  std::string other;
  ASSERT_TRUE(GhostWrite(&other, samples.data(), int32_t(samples.size()), Info()));
  EXPECT_NE(other, good);
  EXPECT_EQ(Read(other, buffer.data(), kGhostBufferBytes), 280);
  // A setting that is no key leaves the game's own in use.
  ASSERT_TRUE(SetKeySetting("short"));
  EXPECT_EQ(Read(good, buffer.data(), kGhostBufferBytes), 280);
}

// The answers of `openssl enc -bf-cfb -K 000102030405060708090a0b0c0d0e0f
// -iv f0e1d2c3b4a59687` and `openssl dgst -sha1` for the same text.
TEST(GhostCipher, BlowfishCfbAndShaOneGiveTheOpensslToolsAnswers) {
  const std::string text = "The quick brown fox jumps over the lazy dog";
  const uint8_t key[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const uint8_t vector[8] = {0xf0, 0xe1, 0xd2, 0xc3, 0xb4, 0xa5, 0x96, 0x87};
  const std::vector<uint8_t> expected = {
      0x28, 0x4d, 0xbc, 0x2f, 0x5c, 0x1c, 0x44, 0xef, 0x7a, 0xef, 0xfe, 0xb4, 0x67, 0x7b, 0xb1,
      0xae, 0x6b, 0x11, 0x7a, 0xef, 0x51, 0x1e, 0xdb, 0x92, 0xd8, 0xa7, 0x71, 0xeb, 0x39, 0xdf,
      0x4f, 0x4c, 0xd3, 0xaf, 0xe1, 0xfd, 0xe4, 0x57, 0xcc, 0xec, 0xff, 0x20, 0xd5};
  CipherContext context;
  CipherSetKey(&context, key, sizeof key, vector);
  std::vector<uint8_t> out(text.size());
  // In two pieces: the feedback position carries across calls.
  CipherEncrypt(&context, out.data(), reinterpret_cast<const uint8_t*>(text.data()), 13);
  CipherEncrypt(&context, out.data() + 13, reinterpret_cast<const uint8_t*>(text.data()) + 13, text.size() - 13);
  EXPECT_EQ(out, expected);
  CipherSetKey(&context, key, sizeof key, vector);
  CipherDecrypt(&context, out.data(), out.data(), out.size());
  EXPECT_EQ(std::string(out.begin(), out.end()), text);

  uint8_t digest[kCipherDigestBytes];
  CipherDigest(digest, text.data(), text.size());
  const uint8_t sha1[kCipherDigestBytes] = {0x2f, 0xd4, 0xe1, 0xc6, 0x7a, 0x2d, 0x28, 0xfc, 0xed, 0x84,
                                            0x9e, 0xe1, 0xbb, 0x76, 0xe7, 0x39, 0x1b, 0x93, 0xeb, 0x12};
  EXPECT_TRUE(CipherDigestEqual(digest, sha1));
  uint8_t other[kCipherDigestBytes];
  std::memcpy(other, sha1, sizeof other);
  other[19] ^= 1;
  EXPECT_FALSE(CipherDigestEqual(digest, other));
}

class GhostCaptureTest : public GhostTest {
 public:
  void SetUp() override {
    GhostTest::SetUp();
    ASSERT_TRUE(ProcessSystemStart(0));
    ASSERT_TRUE(DisplayListStart());
    ASSERT_TRUE(MobSystemStart());
    ResetPlayerControls();
    gRaceSelection.circuit = 1;
    gRaceSelection.length = 1;  // track 5
    gCars[0].bodyMob = MobCreate(-1, nullptr, nullptr);
    ASSERT_NE(gCars[0].bodyMob, nullptr);
    AssignPlayerControl(kControlKeyboard, 1, ControlMap{});
    gSceneFrameRate = 30;
  }
  void TearDown() override {
    gCars[0].bodyMob = nullptr;
    MobDestroyAll();
    DisplayListFree();
    ProcessSystemStop();
    gSceneFrameRate = 30;
    GhostTest::TearDown();
  }
  // n frames of the car's record with the car at x = frame number.
  static void Drive(int n) {
    for (int i = 0; i < n; ++i) {
      gCars[0].bodyMob->position[0] = float(i);
      UpdatePlayerControls();
      ControlFrame frame;
      GetControlFrame(1, &frame);
      ++gFrameCounter;
    }
  }
};

TEST_F(GhostCaptureTest, ACaptureIsSavedAsTheTracksGhostAndLoadsBackWhole) {
  Drive(5);
  EXPECT_EQ(GhostCaptureCount(), 0) << "nothing is captured before command 5";
  RecordingCommand(1, kRecordGhostCapture);
  Drive(100);
  EXPECT_EQ(GhostCaptureCount(), 100);
  RecordingCommand(1, kRecordGhostSave);
  const std::vector<uint8_t> file = ReadHost("Data/ghosts/Local_ThePole_Medium.ghost");
  EXPECT_EQ(file.size(), 40u + 56u + 2800u);
  EXPECT_TRUE(gGhostInfoValid);
  ASSERT_EQ(GhostLoadedCount(), 100);  // the save also loads it

  GhostReset();
  RecordingCommand(1, kRecordGhostLoad);
  ASSERT_EQ(GhostLoadedCount(), 100) << "every sample of the file, none dropped";
  EXPECT_FLOAT_EQ(GhostLoadedSamples()[0].position[0], 0.0f);
  EXPECT_FLOAT_EQ(GhostLoadedSamples()[99].position[0], 99.0f);

  // A damaged ghost loads nothing, and no ghost at all loads nothing.
  std::vector<uint8_t> bad = file;
  bad[200] ^= 0x40;
  WriteHost("Data/ghosts/Local_ThePole_Medium.ghost", bad);
  RecordingCommand(1, kRecordGhostLoad);
  EXPECT_EQ(GhostLoadedCount(), 0);
  EXPECT_FALSE(gGhostInfoValid);
  std::filesystem::remove(HostPath("Data/ghosts/Local_ThePole_Medium.ghost"));
  RecordingCommand(1, kRecordGhostLoad);
  EXPECT_EQ(GhostLoadedCount(), 0);
}

TEST_F(GhostCaptureTest, ACaptureStopsAtItsLimitAndAnOverflowedOneIsNotSaved) {
  RecordingCommand(1, kRecordGhostCapture);
  Drive(kGhostMaxSamples);
  EXPECT_EQ(GhostCaptureCount(), kGhostMaxSamples);
  EXPECT_FALSE(GhostCaptureOverflowed());
  // The next sample would be one past the buffer: the capture overflows.
  Drive(1);
  EXPECT_TRUE(GhostCaptureOverflowed());
  EXPECT_EQ(GhostCaptureCount(), 0);
  RecordingCommand(1, kRecordGhostSave);
  EXPECT_FALSE(std::filesystem::exists(HostPath("Data/ghosts/Local_ThePole_Medium.ghost")));
  EXPECT_FALSE(GhostCaptureOverflowed()) << "the save clears the mark";
  // A restart captures again from the first sample.
  RecordingCommand(1, kRecordGhostRestart);
  Drive(3);
  EXPECT_EQ(GhostCaptureCount(), 3);
}

TEST_F(GhostCaptureTest, AtSixtyFramesEverySecondFrameIsCaptured) {
  gSceneFrameRate = 60;
  gFrameCounter = 0;
  RecordingCommand(1, kRecordGhostCapture);
  Drive(100);
  EXPECT_EQ(GhostCaptureCount(), 50);
  // The race scene start clears the records and with them the capture.
  ResetPlayerControls();
  AssignPlayerControl(kControlKeyboard, 1, ControlMap{});
  Drive(10);
  EXPECT_EQ(GhostCaptureCount(), 50);
}

}  // namespace
