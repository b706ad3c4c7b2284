// The car handling reader: keys in any case, numbers of 0 and lines without
// one passed over, the later of two lines winning, unit conversions, the
// mirrored wheels and the box shape.
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "gamedata/car_handling.h"
#include "gamedata/game_names.h"
#include "physics/rigid_body_shape.h"
#include "tests/gamedata/gamedb_fixture.h"
#include "tools/track_text_writer.h"

namespace {

class CarHandlingTest : public GameDbTest {
 public:
  // The host file of a game path under "data\".
  void WriteGameFile(const std::string& gamePath, const std::string& text) {
    std::string relative = "Data" + gamePath.substr(4);
    for (char& c : relative)
      if (c == '\\') c = '/';
    WriteHost(relative, std::vector<uint8_t>(text.begin(), text.end()));
  }
  bool Read(const std::string& text) {
    WriteGameFile("data\\cars\\test\\qzcar.txt", text);
    return ReadCarParameters(&shape_, &handling_, "data\\cars\\test\\qzcar.txt");
  }
  void TearDown() override {
    ResetRigidBodyShape(shape_);
    GameDbTest::TearDown();
  }
  RigidBodyShape shape_;
  CarHandling handling_;
};

TEST_F(CarHandlingTest, KeysValuesAndConversions) {
  for (float& t : handling_.torqueCurve) t = 3;
  handling_.gearCount = 5;  // the car data's values are kept
  ASSERT_TRUE(Read(tools::CarHandlingText({
                       {"MASS", 1200},
                       {"length", 4},
                       {"Width", 2},
                       {"height", 0.75f},
                       {"FWradius", 0.3f},
                       {"FWwidth", 0.2f},
                       {"RWradius", 0.35f},
                       {"RWwidth", 0.25f},
                       {"FWplaceX", 1.4f},
                       {"FWplaceY", 0.8f},
                       {"FWplaceZ", 0.1f},
                       {"RWplaceX", -1.3f},
                       {"RWplaceY", 0.85f},
                       {"FWfricA", 1.5f},
                       {"RWfricB", 2.5f},
                       {"SuspensionStiffness", 40},
                       {"torqueMultiplyer", 2},
                       {"slideMaxSteerAngle", 30},
                       {"changeUpRPM", 6000},
                       {"spinResistAngle", 60},
                       {"accelTravelTime", 0.5f},
                       {"engineMass", 4},
                       {"driverX", 0},  // 0 never sets a key
                       {"headlightZ", 1.1f},
                       {"headlightZ", 1.3f},  // the later line wins
                       {"unknownKey", 5},
                   }) + "wheelSpinLevel\r\nmaxRPM six\r\n"));
  EXPECT_EQ(shape_.mass, 1200);
  EXPECT_EQ(handling_.gearCount, 5u);
  EXPECT_EQ(handling_.wheelCount, 4u);
  const WheelMount* w = handling_.wheels;
  // Wheels 1 and 3 mirror 0 and 2 across the car; the contact point moves
  // out by the width and down by the radius.
  EXPECT_FLOAT_EQ(w[0].mount[1], 0.8f);
  EXPECT_FLOAT_EQ(w[1].mount[1], -0.8f);
  EXPECT_FLOAT_EQ(w[0].contact[1], 1.0f);
  EXPECT_FLOAT_EQ(w[1].contact[1], -1.0f);
  EXPECT_FLOAT_EQ(w[0].contact[2], 0.1f - 0.3f);
  EXPECT_FLOAT_EQ(w[3].mount[0], -1.3f);
  EXPECT_FLOAT_EQ(w[3].mount[1], -0.85f);
  EXPECT_FLOAT_EQ(w[2].contact[1], 0.85f + 0.25f);
  EXPECT_FLOAT_EQ(w[3].contact[1], -0.85f - 0.25f);
  EXPECT_FLOAT_EQ(w[3].contact[2], -0.35f);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(w[i].value24, 0.1f);
    EXPECT_EQ(w[i].suspensionStiffness, 40);
    EXPECT_EQ(w[i].frictionA, i < 2 ? 1.5f : 0);
    EXPECT_EQ(w[i].frictionB, i < 2 ? 0 : 2.5f);
    EXPECT_FLOAT_EQ(w[i].radius, i < 2 ? 0.3f : 0.35f);
  }
  EXPECT_EQ(handling_.torqueCurve[31], 6);
  EXPECT_FLOAT_EQ(handling_.slideMaxSteerAngle, 30 * 0.017453292f);
  EXPECT_FLOAT_EQ(handling_.changeUpSpeed, 6000 / 60.0f * 6.2831853f);
  EXPECT_NEAR(handling_.spinResistThreshold, 0.5f, 1e-6);
  EXPECT_EQ(handling_.rollResistThreshold, 1);  // cos 0
  EXPECT_EQ(handling_.acceleratorRate, 2);
  EXPECT_TRUE(std::isinf(handling_.brakeRate));
  EXPECT_EQ(handling_.inverseEngineMass, 0.25f);
  EXPECT_EQ(handling_.driver[0], -1);
  EXPECT_FLOAT_EQ(handling_.headlight[2], 1.3f);
  EXPECT_FLOAT_EQ(handling_.headlight[0], 2.5f);
  EXPECT_EQ(handling_.wheelSpinLevel, 0.5f);
  EXPECT_EQ(handling_.maxEngineSpeed, 0);
  EXPECT_EQ(handling_.maxRearDownForce, std::numeric_limits<float>::max());
  EXPECT_EQ(handling_.damagePowerReduction, 0.25f);
}

TEST_F(CarHandlingTest, TheShapeIsABoxWithDoubledInertia) {
  ASSERT_TRUE(Read(tools::CarHandlingText({{"mass", 600}, {"length", 4}, {"width", 2}, {"height", 0.8f}})));
  RigidBodyShape box;
  InitBoxShape(box, 2, 1, 0.8f, 600);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(shape_.inertia[i], 2 * box.inertia[i]) << i;
    EXPECT_FLOAT_EQ(shape_.inverseInertia[i], box.inverseInertia[i]) << i;
  }
  EXPECT_FLOAT_EQ(shape_.angularMomentumLimit, 2 * (box.inertia[0] + box.inertia[1] + box.inertia[2]));
  EXPECT_EQ(shape_.maxSpeed, 200);
  EXPECT_EQ(shape_.linearDamping, 0);
  EXPECT_EQ(shape_.cornerCount, box.cornerCount);
  ResetRigidBodyShape(box);
  // Without engineMass or torqueMultiplyer: an inverse engine mass of 1 and a
  // zero torque curve.
  EXPECT_EQ(handling_.inverseEngineMass, 1);
  EXPECT_EQ(handling_.torqueCurve[0], 0);
}

// The file's numbers go to the car's physics: one that is not finite is
// passed over like a 0, and the key keeps its default.
TEST_F(CarHandlingTest, NumbersThatAreNotFiniteArePassedOver) {
  ASSERT_TRUE(Read("mass 600\r\nmass nan\r\nmaxRPM inf\r\nheadlightX -inf\r\nlength 4\r\nwidth 2\r\n"
                   "height 1\r\nlength 1e39\r\nengineMass NAN\r\nspinResistAngle infinity\r\n"));
  EXPECT_EQ(shape_.mass, 600);
  EXPECT_EQ(handling_.maxEngineSpeed, 0);
  EXPECT_EQ(handling_.headlight[0], 2.5f);
  EXPECT_EQ(handling_.inverseEngineMass, 1);
  EXPECT_EQ(handling_.spinResistThreshold, 1);
  for (float i : shape_.inertia) EXPECT_TRUE(std::isfinite(i));
}

// A finite number outside the range the car's physics takes for its key
// (springs that overflow the wheel forces, a wheel as large as the world, a
// travel time whose rate overflows) is passed over too: the key keeps its
// default, and the file's other keys are read.
TEST_F(CarHandlingTest, NumbersBeyondWhatThePhysicsTakesArePassedOver) {
  for (float& t : handling_.torqueCurve) t = 3;  // the car data's, times the multiplier
  ASSERT_TRUE(Read("mass 600\r\nlength 4\r\nwidth 2\r\nheight 1\r\nSuspensionStiffness 1e30\r\n"
                   "SuspensionDamping 30\r\nFWradius -1e30\r\nRWradius 0.5\r\nFWplaceX -2147483648\r\n"
                   "RWplaceX -1.5\r\ntorqueMultiplyer 2147483647\r\naccelTravelTime 1e-30\r\n"
                   "brakeTravelTime 0.2\r\ndamagePowerReduction 5\r\ndriverZ 1e30\r\nslideMaxSteerAngle 1e30\r\n"));
  EXPECT_EQ(shape_.mass, 600);
  for (const WheelMount& w : handling_.wheels) {
    EXPECT_EQ(w.suspensionStiffness, 0);
    EXPECT_EQ(w.suspensionDamping, 30);
  }
  EXPECT_EQ(handling_.wheels[0].radius, 0);
  EXPECT_EQ(handling_.wheels[2].radius, 0.5f);
  EXPECT_EQ(handling_.wheels[0].mount[0], 0);
  EXPECT_EQ(handling_.wheels[2].mount[0], -1.5f);
  EXPECT_EQ(handling_.acceleratorRate, std::numeric_limits<float>::infinity());  // as without a travel time
  EXPECT_FLOAT_EQ(handling_.brakeRate, 5.0f);
  EXPECT_EQ(handling_.damagePowerReduction, 0.25f);
  EXPECT_EQ(handling_.driver[2], 1.5f);
  EXPECT_EQ(handling_.slideMaxSteerAngle, 0);
  EXPECT_EQ(handling_.torqueCurve[0], 0);
}

// The car's physics divides by the body's mass and inertia: a file without
// a positive mass and size, or with one too small or large for them and
// their inverses to stay finite, gets a 1000 kg box 4 x 2 x 1.
TEST_F(CarHandlingTest, AMassAndSizeWithoutAUsableBodyGiveTheFallbackBox) {
  const char* files[] = {
      "",
      "mass 900\r\nlength 4\r\nwidth 2\r\n",
      "length 4\r\nwidth 2\r\nheight 1\r\n",
      "mass -900\r\nlength 4\r\nwidth 2\r\nheight 1\r\n",
      "mass 900\r\nlength 4\r\nwidth -2\r\nheight 1\r\n",
      "mass 900\r\nlength 1e-30\r\nwidth 1e-30\r\nheight 1e-30\r\n",
      "mass 900\r\nlength 1e30\r\nwidth 1e30\r\nheight 1e30\r\n",
      "mass 1e38\r\nlength 1e10\r\nwidth 2\r\nheight 1\r\n",
      "mass 1e-40\r\nlength 4\r\nwidth 2\r\nheight 1\r\n",
  };
  RigidBodyShape box;
  InitBoxShape(box, 2, 1, 1, 1000);
  for (const char* file : files) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(Read(file));
    EXPECT_EQ(shape_.mass, 1000);
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(shape_.inertia[i], 2 * box.inertia[i]) << i;
      EXPECT_FLOAT_EQ(shape_.inverseInertia[i], box.inverseInertia[i]) << i;
    }
    EXPECT_TRUE(std::isfinite(shape_.angularMomentumLimit));
  }
  ResetRigidBodyShape(box);
}

TEST_F(CarHandlingTest, AMissingFileTouchesNeitherRecord) {
  shape_.mass = 9;
  handling_.driver[0] = 4;
  EXPECT_FALSE(ReadCarParameters(&shape_, &handling_, "data\\cars\\none\\qzcar.txt"));
  EXPECT_EQ(shape_.mass, 9);
  EXPECT_EQ(handling_.driver[0], 4);
}

TEST_F(CarHandlingTest, TheDatabaseBuildsEachCarFromItsFile) {
  WriteGameFile(CarFilePath(12, "qzcar.txt"),
                tools::CarHandlingText({{"mass", 950}, {"length", 4}, {"width", 2}, {"height", 1}, {"driverZ", 1.2f}}));
  gGameDb.BuildCarRecord(12);
  gGameDb.BuildCarRecord(3);
  EXPECT_EQ(gGameDb.cars[12].shape.mass, 950);
  EXPECT_FLOAT_EQ(gGameDb.cars[12].handling.driver[2], 1.2f);
  EXPECT_EQ(gGameDb.cars[12].handling.wheelCount, 4u);
  EXPECT_EQ(gGameDb.cars[3].handling.wheelCount, 0u);  // no file: the zeroed record
}

}  // namespace
