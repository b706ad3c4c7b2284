#include "net/net_game.h"

#include <gtest/gtest.h>


namespace {

// Without a network game every frame may run and leaving succeeds.
TEST(NoNetworkGame, EveryFrameRuns) {
  EXPECT_TRUE(NetPoll(false));
  EXPECT_TRUE(NetPoll(true));
  EXPECT_EQ(NetLeave(0), 1);
  EXPECT_FALSE(gNetGame.IsHost());
  NetInputFrame frame{};
  EXPECT_TRUE(gNetGame.GetPlayerInput(1, &frame));  // no input from a peer
  EXPECT_TRUE(gNetGame.CloseMutex());
}

}  // namespace
