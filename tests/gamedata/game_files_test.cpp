#include "gamedata/game_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gamedata/race_selection.h"
#include "physics/rigid_body_shape.h"
#include "tests/gamedata/gamedb_fixture.h"
#include "tools/mesh_writer.h"

namespace {

class GameFilesTest : public GameDbTest {
 public:
  void SetUp() override {
    GameDbTest::SetUp();
    SetGameFileServices(GameFileServices{});
    gGhostInfo = GhostInfo{};
    gGhostInfoValid = false;
  }
  void TearDown() override {
    SetGameFileServices(GameFileServices{});
    GameDbTest::TearDown();
  }

  static std::vector<uint8_t> Bytes(size_t n, uint8_t first) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + i * 7);
    return b;
  }
  static std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
};

// A racing line written at index 2 is the file numbered 3: a 4-byte count
// and the bytes. It reads back only into a buffer that holds it.
TEST_F(GameFilesTest, RacingLineRoundTripAndItsNumbering) {
  gRaceSelection.circuit = 2;
  gRaceSelection.length = 1;
  const std::string file = "Data/models/tracks/TheKeys/Iridium/tyrovas3.rail";
  std::filesystem::create_directories(HostPath("Data/models/tracks/TheKeys/Iridium"));
  std::vector<uint8_t> line = Bytes(480, 1);
  ASSERT_TRUE(WriteGameFile(kGameFileRacingLine, line.data(), 480, 2));
  std::vector<uint8_t> onDisk = ReadHost(file);
  ASSERT_EQ(onDisk.size(), 484u);
  EXPECT_EQ(Le32(onDisk, 0), 480u);
  EXPECT_TRUE(std::equal(line.begin(), line.end(), onDisk.begin() + 4));

  std::vector<uint8_t> buffer(480, 0);
  EXPECT_EQ(ReadGameFile(kGameFileRacingLine, buffer.data(), 480, 3), 480);
  EXPECT_EQ(buffer, line);
  EXPECT_EQ(ReadGameFile(kGameFileRacingLine, buffer.data(), 480, 2), 0);  // no file 2

  // A count larger than the buffer, or than the file, reads nothing.
  std::vector<uint8_t> small(479, 0xEE);
  EXPECT_EQ(ReadGameFile(kGameFileRacingLine, small.data(), 479, 3), 0);
  EXPECT_EQ(small, std::vector<uint8_t>(479, 0xEE));
  onDisk.resize(300);
  WriteHost(file, onDisk);
  EXPECT_EQ(ReadGameFile(kGameFileRacingLine, buffer.data(), 480, 3), 0);
  WriteHost(file, {1, 0});
  EXPECT_EQ(ReadGameFile(kGameFileRacingLine, buffer.data(), 480, 3), 0);

  // No folder to write into, or a length out of range: nothing written.
  gRaceSelection.circuit = 3;
  EXPECT_FALSE(WriteGameFile(kGameFileRacingLine, line.data(), 480, 0));
  gRaceSelection.length = 3;
  EXPECT_FALSE(WriteGameFile(kGameFileRacingLine, line.data(), 480, 0));
  EXPECT_EQ(ReadGameFile(kGameFileRacingLine, buffer.data(), 480, 1), 0);
}

// A distance file's numbers, split at blanks, commas and tabs, fill at most
// the count asked for.
TEST_F(GameFilesTest, DistanceFileFillsAtMostTheCountAskedFor) {
  struct Case {
    const char* text;
    int32_t size;
    std::vector<int32_t> expected;  // the buffer of 4 afterwards (-1 untouched)
  };
  const Case cases[] = {
      {"10 20 30", 2, {10, 20, -1, -1}},
      {"5,6\t7", 4, {5, 6, 7, -1}},
      {"  40,,50 ,60\t\t70", 4, {40, 50, 60, 70}},
      {"12abc 9", 4, {12, 9, -1, -1}},
      {"", 4, {-1, -1, -1, -1}},
  };
  const std::string file = "Data/models/car/fast/distance.lod";  // model 20 is a fast car
  for (const Case& c : cases) {
    WriteHost(file, Text(c.text));
    std::vector<int32_t> buffer(4, -1);
    EXPECT_EQ(ReadGameFile(kGameFileDistances, buffer.data(), c.size, 20), 0) << c.text;
    EXPECT_EQ(buffer, c.expected) << c.text;
  }
  // A whole 260-byte read reports 1; a model without a car folder reads nothing.
  std::string full(260, ' ');
  full.replace(0, 3, "300");
  WriteHost(file, Text(full + " 99"));
  std::vector<int32_t> buffer(4, -1);
  EXPECT_EQ(ReadGameFile(kGameFileDistances, buffer.data(), 4, 20), 1);
  EXPECT_EQ(buffer, (std::vector<int32_t>{300, -1, -1, -1}));
  EXPECT_EQ(ReadGameFile(kGameFileDistances, buffer.data(), 4, 16), 0);
}

// The gamma table is named by the chosen circuit's and length's labels and
// is read whole into a buffer of at least 1536 bytes.
TEST_F(GameFilesTest, GammaTableIsReadWholeIntoABufferThatHoldsIt) {
  gRaceSelection.circuit = 1;
  gRaceSelection.length = 2;
  const std::string file = "ghosts/the pole_long.gama";
  std::vector<uint8_t> table = Bytes(kGammaTableBytes, 3);
  WriteHost(file, table);
  std::vector<uint8_t> buffer(kGammaTableBytes + 8, 0);
  EXPECT_EQ(ReadGameFile(kGameFileGamma, buffer.data(), static_cast<int32_t>(buffer.size()), 0), 1);
  EXPECT_TRUE(std::equal(table.begin(), table.end(), buffer.begin()));
  EXPECT_EQ(buffer[kGammaTableBytes], 0);
  std::vector<uint8_t> small(100, 0);
  EXPECT_EQ(ReadGameFile(kGameFileGamma, small.data(), 100, 0), 0);
  table.resize(kGammaTableBytes - 1);
  WriteHost(file, table);
  EXPECT_EQ(ReadGameFile(kGameFileGamma, buffer.data(), static_cast<int32_t>(buffer.size()), 0), 0);
  gRaceSelection.circuit = 0;
  EXPECT_EQ(ReadGameFile(kGameFileGamma, buffer.data(), static_cast<int32_t>(buffer.size()), 0), 0);
}

// The car data needs a buffer of exactly one car data record; the hull
// kind sets the shared contact values; unused kinds read and write nothing.
TEST_F(GameFilesTest, CarDataSizeAndOtherKinds) {
  WriteHost("Data/models/car/Killer/Platinum/qzcar.dat", Bytes(kCarDataBytes, 9));
  CarData data;
  EXPECT_EQ(ReadGameFile(kGameFileCarData, &data, static_cast<int32_t>(kCarDataBytes), 0), 1);
  EXPECT_EQ(data.Word(0), 9u | 16u << 8 | 23u << 16 | 30u << 24);
  CarData untouched;
  EXPECT_EQ(ReadGameFile(kGameFileCarData, &untouched, 100, 0), 0);
  EXPECT_EQ(untouched.Word(0), 0u);

  // The hull comes from the car's collision mesh; a car without one keeps
  // its hull. Either way the shape gets every car's contact values.
  tools::Mesh mesh;
  mesh.vertices = {{-2, -1, 0, 0, 0, 1, 0, 0}, {3, 1, 1, 0, 0, 1, 0, 0}};
  std::string meshBytes = tools::MeshWrite(mesh);
  WriteHost("Data/models/car/Steady/Iridium/collision.qz3", Text(meshBytes));
  for (int car : {5, 6}) {
    RigidBodyShape shape{};
    EXPECT_EQ(ReadGameFile(kGameFileCollisionHull, &shape, static_cast<int32_t>(kRigidBodyShapeBytes), car), 0);
    EXPECT_EQ(shape.cornerCount, car == 5 ? 8u : 0u) << car;
    EXPECT_TRUE(shape.flags & kShapeSharedCornerValues);
    EXPECT_FLOAT_EQ(shape.wallBounce, 0.3f);
    EXPECT_FLOAT_EQ(shape.edgeFriction, 0.5f);
    ResetRigidBodyShape(shape);
  }

  uint8_t byte = 0;
  EXPECT_EQ(ReadGameFile(2, &byte, 1, 0), 0);
  EXPECT_FALSE(WriteGameFile(kGameFileCarData, &byte, 1, 0));
  EXPECT_FALSE(WriteGameFile(kGameFileGamma, &byte, 1, 0));
}

// A ghost service that keeps what was written, and reads it back.
struct GhostRecord {
  GhostInfo info;
  int32_t bytes = 0;
  bool fail = false;
};
GhostRecord gWritten;

bool FakeGhostWrite(std::string* file, const void* samples, int32_t bytes, const GhostInfo& info) {
  gWritten.info = info;
  gWritten.bytes = bytes;
  file->assign(reinterpret_cast<const char*>(&bytes), sizeof bytes);
  file->append(static_cast<const char*>(samples), static_cast<size_t>(bytes));
  return !gWritten.fail;
}

int32_t FakeGhostRead(FILE* file, void* buffer, int32_t size, GhostInfo* info) {
  int32_t bytes = 0;
  if (std::fread(&bytes, sizeof bytes, 1, file) != 1 || bytes > size) return 0;
  if (std::fread(buffer, 1, static_cast<size_t>(bytes), file) != static_cast<size_t>(bytes)) return 0;
  *info = gWritten.info;
  info->extra = static_cast<uint32_t>(bytes);
  return bytes;
}

// A written ghost carries who, where and with what; it becomes the current
// ghost information unless the downloaded ghosts are in use.
TEST_F(GameFilesTest, GhostFilesAndTheCurrentGhostInformation) {
  std::filesystem::create_directories(HostPath("Data/ghosts"));
  gRaceSelection.circuit = 1;
  gRaceSelection.length = 1;  // track 5
  std::strcpy(gGameDb.GetLocalProfile()->name, "ABCDEFGHIJKLMNO");
  gGameDb.GetPlayerSlot(1)->carIndex = 7;
  gGameDb.tracks[5].lapRecord.time = 61.5f;
  std::vector<uint8_t> samples = Bytes(56, 4);

  // Without the ghost format nothing is written or read.
  EXPECT_FALSE(WriteGameFile(kGameFileGhost, samples.data(), 56, 1));
  EXPECT_FALSE(std::filesystem::exists(HostPath("Data/ghosts/Local_ThePole_Medium.ghost")));

  GameFileServices services;
  services.ghostRead = FakeGhostRead;
  services.ghostWrite = FakeGhostWrite;
  services.revision = [] { return int32_t{148}; };
  SetGameFileServices(services);
  ASSERT_TRUE(WriteGameFile(kGameFileGhost, samples.data(), 56, 1));
  EXPECT_TRUE(std::filesystem::exists(HostPath("Data/ghosts/Local_ThePole_Medium.ghost")));
  EXPECT_EQ(std::string(gWritten.info.playerName, 12), "ABCDEFGHIJKL");
  EXPECT_EQ(gWritten.info.track, 5u);
  EXPECT_EQ(gWritten.info.car, 7u);
  EXPECT_FLOAT_EQ(gWritten.info.lapRecord, 61.5f);
  EXPECT_EQ(gWritten.info.revision, 148u);
  EXPECT_EQ(gWritten.info.extra, 0u);
  EXPECT_TRUE(gGhostInfoValid);
  EXPECT_EQ(gGhostInfo.car, 7u);

  // A failed write leaves the information invalid.
  gWritten.fail = true;
  EXPECT_FALSE(WriteGameFile(kGameFileGhost, samples.data(), 56, 1));
  EXPECT_FALSE(gGhostInfoValid);
  gWritten.fail = false;

  // The local ghost reads back.
  std::vector<uint8_t> buffer(100, 0);
  EXPECT_EQ(ReadGameFile(kGameFileGhost, buffer.data(), 100, 0), 56);
  EXPECT_TRUE(gGhostInfoValid);
  EXPECT_EQ(gGhostInfo.extra, 56u);
  EXPECT_TRUE(std::equal(samples.begin(), samples.end(), buffer.begin()));

  // Ghost mode 1: the download ghost is read (there is none), and a written
  // ghost leaves the current information as it is.
  gGameDb.settings.ghostMode = 1;
  EXPECT_EQ(ReadGameFile(kGameFileGhost, buffer.data(), 100, 0), 0);
  EXPECT_FALSE(gGhostInfoValid);
  gGameDb.GetPlayerSlot(1)->carIndex = 2;
  EXPECT_TRUE(WriteGameFile(kGameFileGhost, samples.data(), 56, 1));
  EXPECT_FALSE(gGhostInfoValid);
  EXPECT_EQ(gGhostInfo.car, 7u);
  EXPECT_EQ(gWritten.info.car, 2u);
}

}  // namespace
