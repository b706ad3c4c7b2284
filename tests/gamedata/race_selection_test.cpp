#include "gamedata/race_selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "gamedata/gamedb.h"
#include "math/random.h"
#include "tests/gamedata/gamedb_fixture.h"

namespace {

class GridOrderTest : public GameDbTest {
 public:
  void SetUp() override {
    GameDbTest::SetUp();
    gRaceSelection.gameMode = kGameModeSingle;
    savedA_ = gRandSeedA;
    savedB_ = gRandSeedB;
  }
  void TearDown() override {
    gRandSeedA = savedA_;
    gRandSeedB = savedB_;
    GameDbTest::TearDown();
  }

  // Active player slots 0..humans-1 with the given cars, and the field.
  void SetField(int humans, int computerCars, const std::vector<uint32_t>& humanCars = {}) {
    for (int s = 0; s < humans; ++s) {
      gGameDb.SetPlayerActive(s);
      gGameDb.GetPlayerSlot(s)->carIndex = s < static_cast<int>(humanCars.size()) ? humanCars[s] : 1;
    }
    gRaceSelection.aiCarCount = computerCars;
    gGameDb.BuildEntrants();
  }

  static std::vector<int32_t> Build(uint32_t seedA, uint32_t seedB) {
    gRandSeedA = seedA;
    gRandSeedB = seedB;
    gRaceSelection.grid.Build();
    return std::vector<int32_t>(gRaceSelection.grid.order, gRaceSelection.grid.order + kGridEntrants);
  }

  static bool IsPermutation(const std::vector<int32_t>& order) {
    std::vector<int32_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < kGridEntrants; ++i)
      if (sorted[i] != i) return false;
    return true;
  }

  uint32_t savedA_ = 0;
  uint32_t savedB_ = 0;
};

// The cars on the grid never exceed its 20 places: computer cars give way
// to the human players.
TEST_F(GridOrderTest, HumansAndComputerCarsShareTwentyPlaces) {
  struct Case {
    int humans, computerCars, racing, cars;
  };
  const Case cases[] = {{0, 19, 19, 19}, {1, 19, 19, 20}, {4, 19, 16, 20}, {4, 3, 3, 7},
                        {2, 30, 18, 20}, {0, -3, 0, 0}};
  for (const Case& c : cases) {
    gGameDb.ResetAllPlayerSlots();
    for (int s = 0; s < c.humans; ++s) gGameDb.SetPlayerActive(s);
    gRaceSelection.aiCarCount = c.computerCars;
    EXPECT_EQ(RaceComputerCarCount(), c.racing) << c.humans << " + " << c.computerCars;
    EXPECT_EQ(CountRaceCars(), c.cars) << c.humans << " + " << c.computerCars;
  }
}

// The same stream states give the same grid, and the seed is stream A's
// state; stream B moves on, so the next build scatters differently.
TEST_F(GridOrderTest, SameStreamsGiveTheSameGrid) {
  SetField(1, 19);
  std::vector<int32_t> first = Build(1234, 777);
  EXPECT_EQ(gRaceSelection.grid.seed, 1234);
  EXPECT_TRUE(IsPermutation(first));
  EXPECT_EQ(Build(1234, 777), first);
  EXPECT_EQ(gRandSeedA, 1234u);  // stream A is only read
  EXPECT_NE(Build(1234, gRandSeedB), first);
  for (int p = 0; p < kGridEntrants; ++p) EXPECT_EQ(gRaceSelection.grid.Get(p), gRaceSelection.grid.order[p]);
  EXPECT_EQ(gRaceSelection.grid.Get(20), -1);
  EXPECT_EQ(gRaceSelection.grid.Get(-1), -1);
}

// With 20 cars the scale is 1: a Killer car draws from positions 5..19 and
// starts in the first five only when all of them were taken before its turn
// (entrants are placed in their team order).
TEST_F(GridOrderTest, KillerCarsNeverStartInTheFirstFiveOfTwenty) {
  SetField(0, 20);
  const std::vector<int32_t> turnOrder = {0, 5, 10, 15, 1, 6, 11, 16, 2, 7, 12, 17, 3, 8, 13, 18, 4, 9, 14, 19};
  auto turn = [&](int32_t entrant) { return std::find(turnOrder.begin(), turnOrder.end(), entrant) - turnOrder.begin(); };
  for (uint32_t seed = 0; seed < 64; ++seed) {
    std::vector<int32_t> order = Build(0, seed * 1000);
    ASSERT_TRUE(IsPermutation(order));
    for (int p = 0; p < 5; ++p) {
      uint32_t car = gGameDb.GetEntrantCar(order[p]);
      if (car >= 12 || car % 4 != 0) continue;
      for (int q = 5; q < kGridEntrants; ++q)
        EXPECT_LT(turn(order[q]), turn(order[p])) << "seed " << seed << ": Killer at " << p << ", free " << q;
    }
  }
}

// With 7 cars the draws are compressed to the front (scale 0.35): the first
// entrant, a Killer, takes one of positions 0..2; the other 13 positions keep
// their entrants.
TEST_F(GridOrderTest, SevenCarsAreScatteredOverTheFrontSeven) {
  SetField(0, 7);
  const int32_t start[kGridEntrants] = {0, 5, 10, 15, 1, 6, 11, 16, 2, 7, 12, 17, 3, 8, 13, 18, 4, 9, 14, 19};
  ASSERT_EQ(gGameDb.GetEntrantCar(0) % 4, 0u);
  for (uint32_t seed = 0; seed < 32; ++seed) {
    std::vector<int32_t> order = Build(0, seed * 2049);
    int at = static_cast<int>(std::find(order.begin(), order.end(), 0) - order.begin());
    EXPECT_LE(at, 2) << "seed " << seed;
    for (int p = 7; p < kGridEntrants; ++p) EXPECT_EQ(order[p], start[p]) << "seed " << seed;
    std::vector<int32_t> front(order.begin(), order.begin() + 7);
    std::sort(front.begin(), front.end());
    EXPECT_EQ(front, (std::vector<int32_t>{0, 1, 5, 6, 10, 11, 15})) << "seed " << seed;
  }
}

// The human players end at the back of the used part of the grid, with or
// without the strong-computer-cars setting, also when the team order puts
// them beyond a small field.
TEST_F(GridOrderTest, HumansEndAtTheBackOfTheUsedGrid) {
  struct Case {
    int humans, computerCars;
    std::vector<uint32_t> cars;
  };
  const Case cases[] = {
      {1, 19, {1}}, {2, 18, {0, 6}}, {4, 16, {0, 1, 2, 3}}, {4, 16, {3, 3, 3, 3}},
      {1, 3, {2}},  {2, 4, {5, 12}}, {4, 0, {0, 1, 2, 3}},  {3, 19, {8, 9, 10}},
  };
  for (bool strong : {false, true}) {
    for (const Case& c : cases) {
      gGameDb.Reset();
      gGameDb.settings.strongAi = strong ? 1 : 0;
      SetField(c.humans, c.computerCars, c.cars);
      int n = CountRaceCars();
      for (uint32_t seed : {5u, 999u, 40000u}) {
        std::vector<int32_t> order = Build(0, seed);
        ASSERT_TRUE(IsPermutation(order));
        for (int p = 0; p < kGridEntrants; ++p) {
          bool back = p >= n - c.humans && p < n;
          EXPECT_EQ(gGameDb.IsEntrantHuman(order[p]), back)
              << (strong ? "strong " : "") << c.humans << " humans, " << c.computerCars
              << " computer cars, seed " << seed << ", position " << p;
        }
      }
    }
  }
}

}  // namespace
