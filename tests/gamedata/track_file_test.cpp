// The track description reader: sections, where each value goes, the kept
// lap-time words, the one-line sections, and the capacities of its lists.
#include <cmath>
#include <memory>
#include <string>

#include "gamedata/track_info.h"
#include "tests/gamedata/gamedb_fixture.h"
#include "tools/track_text_writer.h"

namespace {

// Checks ReadTrackInfo by building a track description as text, writing it into the temporary game
// folder and comparing fields of the record that comes back. Read makes this round trip for most
// tests, starting from a record with lap words and a stale pickup count, so that a test can tell
// what is kept from what is cleared. The result is expected to be false both for a file that was
// read and for one that does not exist, so the tests judge by the record. The last test goes
// through the database's defaults instead.
class TrackFileTest : public GameDbTest {
 public:
  static constexpr const char* kPath = "data\\tracks\\bay.track";

  // Reads text as the track file into a record whose lap words were set as
  // the database's defaults set them.
  std::unique_ptr<TrackInfo> Read(const std::string& text) {
    // The file is written under "Data" with forward slashes but read through kPath, with
    // backslashes and a lower-case folder name; both have to lead to the same file.
    WriteHost("Data/tracks/bay.track", std::vector<uint8_t>(text.begin(), text.end()));
    auto info = std::make_unique<TrackInfo>();
    info->lapTime = 36000;
    info->lapTimePercent = 10;
    info->pickupCount = 99;  // any earlier content goes
    EXPECT_FALSE(ReadTrackInfo(kPath, info.get()));
    return info;
  }
};

TEST_F(TrackFileTest, SectionsPutTheirNumbersInPlace) {
  tools::TrackText t;
  t.Line("! a comment line").Header("startfinish").Numbers({1, 2, 3});
  // Commas and tabs separate numbers as blanks do, so the second line gives 20, 21 and 22. With
  // three lines given, grid[3] stays zero.
  t.Header("gridposition").Numbers({10, 11, 12}).Line("20,21\t22").Numbers({30, 31, 32});
  t.Header("SKYCOLOUR").Numbers({0.1f, 0.2f, 0.3f, 1});
  t.Header("fogcolour").Numbers({0.5f, 0.5f, 0.5f, 0.25f});
  t.Header("ai_speed").Numbers({1.25f});
  t.Header("checkpoint").Numbers({1, 2, 3, 4}).Numbers({5, 6, 7});
  // The header chooses the type and each line under it adds one pickup, so the list holds three of
  // type 2 and then one of type 6. A fourth number, where there is one, becomes the pickup's
  // value.
  t.Header("pu_homer").Numbers({1, 1, 1}).Numbers({2, 2, 2}).Numbers({3, 3, 3, 9});
  t.Header("pu_shield").Numbers({4, 4, 4});
  t.Header("LIGHTAMBIENT").Numbers({0.2f, 0.2f, 0.2f, 1});
  t.Header("lightRanged").Numbers({1, 0, 0, 1, 0, 0, -1, 50}).Numbers({0, 1, 0, 1, 0, 0, -1, 60});
  t.Header("localFog").Numbers({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  t.Header("camera").Numbers({5, 6, 7, 2, 0.5f, 8, 9, 10, 11});
  t.Header("nonsense").Numbers({8, 8, 8, 8, 8, 8, 8, 8, 8});  // still the camera section
  t.Line("  40 41 42 1 1 1 1 1 1");                          // begins with blanks: ignored
  t.Line("+40 41 42");                                        // not a data line
  t.Header("cd_track").Numbers({3});
  t.Header("laptime_percent").Numbers({15});
  t.Header("fmv_name").Line("bay_intro");
  auto info = Read(t.Text());

  EXPECT_EQ(info->startFinish[2], 3);
  EXPECT_EQ(info->grid[0][0], 10);
  EXPECT_EQ(info->grid[1][2], 22);
  EXPECT_EQ(info->grid[2][1], 31);
  EXPECT_EQ(info->grid[3][0], 0);
  EXPECT_FLOAT_EQ(info->skyColour[1], 0.2f);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(info->sky2Colour[i], info->skyColour[i]);  // no sky2colour section
  // No number in the text sets this: having a fogcolour section is what turns the fog on.
  EXPECT_EQ(info->fogOn, 1);
  EXPECT_FLOAT_EQ(info->fogColour[3], 0.25f);
  EXPECT_FLOAT_EQ(info->aiSpeed, 1.25f);
  ASSERT_EQ(info->checkpointCount, 2u);
  EXPECT_EQ(info->checkpoints[0].values[3], 4);
  EXPECT_EQ(info->checkpoints[1].values[0], 5);
  EXPECT_EQ(info->checkpoints[1].values[3], 0);
  ASSERT_EQ(info->pickupCount, 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(info->pickups[i].type, 2u) << i;
  EXPECT_EQ(info->pickups[2].value, 9);
  EXPECT_EQ(info->pickups[3].type, 6u);
  EXPECT_EQ(info->pickups[3].position[1], 4);
  ASSERT_EQ(info->lightCount, 3u);
  EXPECT_EQ(info->lights[0].type, 1u);
  EXPECT_EQ(info->lights[1].type, 3u);
  EXPECT_EQ(info->lights[2].type, 3u);
  EXPECT_EQ(info->lights[2].range, 60);
  EXPECT_EQ(info->lights[1].direction[2], -1);
  ASSERT_EQ(info->localFogCount, 1u);
  EXPECT_EQ(info->localFogs[0].values[10], 11);
  // One camera comes from its own header and one from the line under the unknown header, which
  // does not end the section. The two lines after that add nothing, or the count would be 4.
  ASSERT_EQ(info->cameraCount, 2u);
  EXPECT_EQ(info->cameras[0].values[3], 2);
  EXPECT_EQ(info->cameras[1].values[8], 8);
  EXPECT_EQ(info->cdTrack, 3);
  EXPECT_EQ(info->lapTimePercent, 15);
  EXPECT_EQ(info->lapTime, 36000);  // kept
  EXPECT_STREQ(info->fmvName, "bay_intro");
}

// The numbers place the cars, lights and cameras: one that is not finite
// (written so, or with more digits than a float holds) reads as 0, and the
// numbers after it keep their places.
TEST_F(TrackFileTest, NumbersThatAreNotFiniteReadAsZero) {
  tools::TrackText t;
  t.Header("startfinish").Line("inf 2 -INFINITY");
  // Sixty nines and 1e39 are ordinary digits but lie beyond the largest float, about 3.4e38, so
  // they are treated like the written words. A rejected number still uses up its place, which is
  // why 12 lands in grid[0][2].
  t.Header("gridposition").Line(std::string(60, '9') + " nan 12").Line("20 1e39 -1e39");
  t.Header("camera").Line("5 6 7 2 0.5 8 9 10 NAN");
  auto info = Read(t.Text());
  EXPECT_EQ(info->startFinish[0], 0);
  EXPECT_EQ(info->startFinish[1], 2);
  EXPECT_EQ(info->startFinish[2], 0);
  EXPECT_EQ(info->grid[0][0], 0);
  EXPECT_EQ(info->grid[0][1], 0);
  EXPECT_EQ(info->grid[0][2], 12);
  EXPECT_EQ(info->grid[1][0], 20);
  EXPECT_EQ(info->grid[1][1], 0);
  EXPECT_EQ(info->grid[1][2], 0);
  EXPECT_EQ(info->cameraCount, 1u);
  EXPECT_EQ(info->cameras[0].values[7], 10);
  EXPECT_EQ(info->cameras[0].values[8], 0);
}

// The computer cars' speed factor, the animated textures' steps and the
// emitters' intervals are held to what the race takes: a speed of 0..2, a
// step of -1..1, an interval of a thousandth of a second or more (512
// particles living a microsecond would be emitted every 2e-9 s).
TEST_F(TrackFileTest, TheSpeedFactorTextureStepsAndEmitterIntervalsAreHeldToWhatTheRaceTakes) {
  struct Case {
    float aiSpeed, heldSpeed, step, heldStep;
    const char* emitter;  // count and lifetime
    float heldInterval;
  };
  // The interval is the lifetime divided by the count. In the second case -3 / 4 is -0.75, which
  // is raised to the least interval; in the third 2 / 4 is 0.5, and that stays, as do its speed
  // and step.
  const Case cases[] = {
      {1e12f, kMostTrackAiSpeed, 1e30f, 1.0f, "512 0.000001", kLeastTrackEmitterInterval},
      {-3.0f, 0.0f, -7.0f, -1.0f, "4 -3", kLeastTrackEmitterInterval},
      {1.5f, 1.5f, 0.125f, 0.125f, "4 2", 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.aiSpeed);
    tools::TrackText t;
    t.Header("ai_speed").Numbers({c.aiSpeed});
    // std::to_string writes six decimals, enough for 0.125 to come back exactly. The third number
    // is not held to the range of a step: 30 comes through unchanged.
    t.Header("texture_anim").Line("water.bmp " + std::to_string(c.step) + " " + std::to_string(c.step) + " 30");
    t.Header("emitter").Line(std::string("smoke ") + c.emitter + " 1 2 3 0 0 1 1 0 1 1 1 2 1 0 0 0 -10 0 0 0");
    auto info = Read(t.Text());
    EXPECT_EQ(info->aiSpeed, c.heldSpeed);
    ASSERT_EQ(info->textureAnimCount, 1u);
    EXPECT_FLOAT_EQ(info->textureAnims[0].values[0], c.heldStep);
    EXPECT_FLOAT_EQ(info->textureAnims[0].values[1], c.heldStep);
    EXPECT_EQ(info->textureAnims[0].values[2], 30.0f);
    ASSERT_EQ(info->emitterCount, 1u);
    EXPECT_FLOAT_EQ(info->emitters[0].values[kTrackEmitterInterval], c.heldInterval);
  }
}

TEST_F(TrackFileTest, MissingFileLeavesAZeroedRecordWithTheLapWords) {
  auto info = std::make_unique<TrackInfo>();
  info->lapTime = 36000;
  info->lapTimePercent = 10;
  // Set to something other than zero, like the sky colour below, so that the checks prove the
  // record is cleared even though there is no file to read.
  info->pickupCount = 7;
  info->skyColour[0] = 1;
  EXPECT_FALSE(ReadTrackInfo("data\\tracks\\none.track", info.get()));
  EXPECT_EQ(info->pickupCount, 0u);
  EXPECT_EQ(info->skyColour[0], 0);
  EXPECT_EQ(info->lapTime, 36000);
  EXPECT_EQ(info->lapTimePercent, 10);
}

TEST_F(TrackFileTest, OneLineSectionsReadTheLineAfterTheirHeader) {
  tools::TrackText t;
  t.Header("sky2colour").Numbers({0.9f, 0.8f, 0.7f, 0.6f});
  t.Header("laptime").Numbers({42000});
  t.Header("texture_anim").Line("water.bmp 0.5 2 3").Numbers({1, 2, 3});  // the second line is ignored
  t.Header("texture_alpha").Line("glass.tga");
  t.Header("texture_Vclamp").Line("fence.tga");
  t.Header("texture_additive").Line("glow.bmp");
  // After the shape and the name come twelve groups, value60, value64, one integer and five tail
  // numbers. The 0x10 stands at the integer's place: %i recognises the prefix and gives 16, where
  // %d would stop at the x and give 0.
  t.Header("sprite").Line(
      "spinning lamp.bmp 1 2 3 4 5 6 7 8 9 10 11 12 13 14 0x10 15 16 17 18 19");
  t.Header("sprite").Line("WEDGE odd.bmp 1");
  t.Header("emitter").Line("smoke.bmp 4 8 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 5");
  t.Header("emitter").Line("none.bmp 0 8");
  auto info = Read(t.Text());

  EXPECT_FLOAT_EQ(info->sky2Colour[0], 0.9f);
  // The copy between the two sky colours goes one way: skycolour fills a missing sky2colour, but
  // sky2colour alone leaves skyColour at zero.
  EXPECT_EQ(info->skyColour[0], 0);
  EXPECT_EQ(info->lapTime, 42000);
  EXPECT_EQ(info->lapTimePercent, 10);
  ASSERT_EQ(info->textureAnimCount, 1u);
  EXPECT_STREQ(info->textureAnims[0].name, "water.bmp");
  EXPECT_EQ(info->textureAnims[0].values[2], 3);
  // Three different headers add to one list, in file order. The alpha and additive treatments are
  // checked in renderFlags, the Vclamp one in addressingFlags.
  ASSERT_EQ(info->treatmentCount, 3u);
  EXPECT_STREQ(info->treatments[0].name, "glass.tga");
  EXPECT_EQ(info->treatments[0].renderFlags, 17u);
  EXPECT_EQ(info->treatments[1].addressingFlags, 512u);
  EXPECT_EQ(info->treatments[2].renderFlags, 129u);

  ASSERT_EQ(info->spriteCount, 2u);
  const TrackSprite& s = info->sprites[0];
  EXPECT_EQ(s.shape, 1u);
  EXPECT_STREQ(s.name, "lamp.bmp");
  EXPECT_EQ(s.groups[0], 1);
  EXPECT_EQ(s.groups[11], 12);
  EXPECT_EQ(s.value60, 13);
  EXPECT_EQ(s.value64, 14);
  EXPECT_EQ(s.intValue, 16);  // read as %i
  EXPECT_EQ(s.tail[0], 15);
  EXPECT_EQ(s.tail[4], 19);
  EXPECT_EQ(info->sprites[1].shape, 0u);  // an unknown shape stays a ball

  ASSERT_EQ(info->emitterCount, 2u);
  const TrackEmitter& e = info->emitters[0];
  // Turns a byte offset into an index, with values starting at offset 4 and taking four bytes
  // each: at(28) is values[6].
  auto at = [&](int offset) { return e.values[(offset - 4) / 4]; };
  EXPECT_STREQ(e.name, "smoke.bmp");
  EXPECT_EQ(e.count, 4);
  EXPECT_EQ(at(28), 8);
  EXPECT_EQ(at(4), 1);
  EXPECT_EQ(at(24), 6);
  EXPECT_EQ(at(36), 7);
  EXPECT_EQ(at(52), 11);
  EXPECT_EQ(at(64), 14);
  EXPECT_EQ(at(72), 15);
  EXPECT_EQ(at(80), 17);
  // The order in the text is not the order in the record: 18 goes to offset 68, in front of 15 at
  // 72. In the same way the lifetime, written before the numbers 1 to 19, lies at 28, between 6
  // and 7.
  EXPECT_EQ(at(68), 18);
  EXPECT_EQ(at(84), 19);
  EXPECT_EQ(e.intValue, 5);
  EXPECT_EQ(at(32), 2);  // 8 over a count of 4
  // A count of 0 makes the interval 8 / 0, which is infinity in floating point. Intervals are only
  // held from below, so it stays infinite, and the emitter still takes an entry in the list.
  EXPECT_TRUE(std::isinf(info->emitters[1].values[(32 - 4) / 4]));
}

TEST_F(TrackFileTest, ListsKeepToTheirRoomAndTheVideoNameIsTerminated) {
  tools::TrackText t;
  t.Header("gridpositions");
  for (int i = 0; i < 25; ++i) t.Numbers({float(i), 0, 0});
  t.Header("pu_nitro");
  for (int i = 0; i < 300; ++i) t.Numbers({float(i), 1, 2, 3, 77, 77});  // two numbers too many
  t.Header("checkpoint");
  for (int i = 0; i < 20; ++i) t.Numbers({1, 2, 3, 4, 5});
  for (int i = 0; i < 12; ++i) t.Header("emitter").Line("e.bmp 1 1");
  for (int i = 0; i < 12; ++i) t.Header("texture_copy").Line(std::string(400, 'x'));
  t.Header("fmv_name").Line("a_very_long_video_name");
  t.Header("cd_track").Line("7 8 9");
  auto info = Read(t.Text());
  EXPECT_EQ(info->grid[19][0], 19);
  EXPECT_EQ(info->pickupCount, 256u);
  EXPECT_EQ(info->pickups[255].position[0], 255);
  EXPECT_EQ(info->pickups[255].type, 11u);  // the extra numbers never reach the type
  EXPECT_EQ(info->checkpointCount, 16u);
  EXPECT_EQ(info->emitterCount, 10u);
  EXPECT_EQ(info->treatmentCount, 10u);
  EXPECT_LT(std::strlen(info->treatments[9].name), sizeof info->treatments[9].name);
  // Fifteen characters are kept, followed by the terminating zero.
  EXPECT_STREQ(info->fmvName, "a_very_long_vid");
  EXPECT_EQ(info->cdTrack, 7);
  EXPECT_EQ(info->lapTime, 36000);
}

TEST_F(TrackFileTest, TheDatabaseDefaultsReadEachTracksFile) {
  tools::TrackText t;
  t.Header("ai_speed").Numbers({0.75f}).Header("fogcolour").Numbers({1, 1, 1, 1}).Header("laptime").Numbers({50000});
  WriteHost("Data/models/tracks/ThePole/Titanium/ThePole.track",
            std::vector<uint8_t>(t.Text().begin(), t.Text().end()));
  gGameDb.SetDefaults();
  // This index is 9. Index 1 is the same circuit at the first length, and no file is written for
  // it, so below it shows what a track without a file keeps: fog off and a lap time of 36000.
  const uint32_t track = 1 + 4 * 2;  // ThePole, the long length
  EXPECT_FLOAT_EQ(gGameDb.GetTrackAiSpeed(track), 0.75f);
  EXPECT_TRUE(gGameDb.IsTrackFogOn(track));
  EXPECT_EQ(gGameDb.tracks[track].info.lapTime, 50000);
  // The file has no laptime_percent section, so the default stays although laptime replaced the
  // other lap word.
  EXPECT_EQ(gGameDb.tracks[track].info.lapTimePercent, 10);
  EXPECT_FALSE(gGameDb.IsTrackFogOn(1));
  EXPECT_EQ(gGameDb.tracks[1].info.lapTime, 36000);
}

}  // namespace
