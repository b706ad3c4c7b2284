// The network resources of the setting, listed level by level in batches.
#include "platform/netres.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::NetResource;
using platform::NetResult;

// Joins both names with a bar, so one comparison covers order, remote name and local name; an
// entry without a local name ends in the bare bar.
std::vector<std::string> Names(const std::vector<NetResource>& entries) {
  std::vector<std::string> names;
  for (const NetResource& e : entries) names.push_back(e.remoteName + "|" + e.localName);
  return names;
}

class NetResourcesTest : public ::testing::Test {
 protected:
  // The setting outlives a test, so it is emptied here; the test that expects no network sets
  // nothing itself and relies on this.
  void TearDown() override { platform::NetResourcesSet(""); }
  // The children of the container in one batch.
  static NetResult Level(const NetResource* container, std::vector<NetResource>* out,
                         size_t buffer = 512) {
    platform::NetResourceEnumPtr e;
    NetResult opened = platform::NetResourceOpen(container, &e);
    // A failed open is handed back as the result, so callers check one value whichever step
    // produced it.
    if (opened != NetResult::kOk) return opened;
    return platform::NetResourceRead(e.get(), 16, buffer, out);
  }
};

TEST_F(NetResourcesTest, WithoutASettingThereIsNoNetwork) {
  std::vector<NetResource> out;
  EXPECT_EQ(Level(nullptr, &out), NetResult::kNoNetwork);
}

TEST_F(NetResourcesTest, PathsBecomeNestedContainersInTheirOrder) {
  // Semicolons part the paths, slashes the levels, and an equals sign gives the local name. The
  // repeated Net/ARCADE must merge into one container, and the empty path between the two
  // semicolons must add no entry.
  platform::NetResourcesSet("Net/ARCADE/\\\\CAB1=Z:;Net/ARCADE/\\\\CAB2;Net/OFFICE;;Other");
  std::vector<NetResource> top, net, arcade, cab;
  ASSERT_EQ(Level(nullptr, &top), NetResult::kOk);
  EXPECT_EQ(Names(top), (std::vector<std::string>{"Net|", "Other|"}));
  ASSERT_EQ(Level(&top[0], &net), NetResult::kOk);
  EXPECT_EQ(Names(net), (std::vector<std::string>{"ARCADE|", "OFFICE|"}));
  ASSERT_EQ(Level(&net[0], &arcade), NetResult::kOk);
  EXPECT_EQ(Names(arcade), (std::vector<std::string>{"\\\\CAB1|Z:", "\\\\CAB2|"}));
  EXPECT_TRUE(arcade[0].container);
  // A machine with nothing below it still counts as a container and reports the end of the list,
  // unlike an entry whose path the setting does not hold.
  EXPECT_EQ(Level(&arcade[0], &cab), NetResult::kNoMoreItems);
  NetResource stranger{"\\\\NOWHERE", "", true, "/Nowhere"};
  EXPECT_EQ(Level(&stranger, &cab), NetResult::kNotContainer);
}

TEST_F(NetResourcesTest, ABatchTakesWhatFitsItsBuffer) {
  platform::NetResourcesSet("AAAAAAAAAA;BBBBBBBBBB;CCCCCCCCCC");  // 32 + 11 bytes each
  struct Case {
    size_t buffer;
    NetResult result;
    size_t count;
  };
  // At 43 bytes an entry, 512 holds all three (129), 86 exactly two, and 42 not even one, which
  // gives kMoreData and no entries.
  const Case cases[] = {{512, NetResult::kOk, 3}, {86, NetResult::kOk, 2}, {42, NetResult::kMoreData, 0}};
  for (const Case& c : cases) {
    std::vector<NetResource> out;
    EXPECT_EQ(Level(nullptr, &out, c.buffer), c.result) << c.buffer;
    EXPECT_EQ(out.size(), c.count) << c.buffer;
  }
}

}  // namespace
