/*
 * Checks the order in which a sort list hands back its items, and what happens when the node pool
 * behind the lists runs out. Items are pointers to ints, so an expected order reads as a list of
 * small numbers. Nodes come from one pool outside the lists, which the fixture resets around each
 * test.
 */
#include "engine/sort_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> Items(const N3D_SORTLIST& list) {
  std::vector<int> items;
  // The callback captures nothing; the vector reaches it through the untyped second argument.
  list.ForEachItem([](void* item, void* out) {
    static_cast<std::vector<int>*>(out)->push_back(*static_cast<int*>(item));
  }, &items);
  return items;
}

class SortListTest : public ::testing::Test {
 protected:
  void SetUp() override { N3D_ResetSortNodes(); }
  void TearDown() override { N3D_ResetSortNodes(); }
  int values_[8] = {0, 1, 2, 3, 4, 5, 6, 7};
};

TEST_F(SortListTest, OpaqueItemsComeOutAscendingAndTranslucentOnesDescendingAndFirst) {
  N3D_SORTLIST opaque, translucent, both;
  for (int key : {3, 1, 2}) {
    ASSERT_TRUE(opaque.InsertOpaque(&values_[key], uint32_t(key), 0));
    ASSERT_TRUE(translucent.InsertTranslucent(&values_[key], uint32_t(key), 0));
  }
  EXPECT_EQ(Items(opaque), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Items(translucent), (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(opaque.count, 3);

  // List 0 (translucent) draws before list 1 whatever the insertion order;
  // the low key word orders within equal high words.
  both.InsertOpaque(&values_[5], 0, 2);
  both.InsertTranslucent(&values_[6], 9, 0);
  both.InsertOpaque(&values_[4], 0, 1);
  both.InsertTranslucent(&values_[7], 9, 1);
  // 7 precedes 6 because translucent high words descend (1, 0); 4 precedes 5 because opaque ones
  // ascend (1, 2).
  EXPECT_EQ(Items(both), (std::vector<int>{7, 6, 4, 5}));
}

TEST_F(SortListTest, EqualKeysKeepTheirOrderAndKeyZeroIsQueuedToo) {
  N3D_SORTLIST list;
  for (int i : {1, 2, 3}) list.InsertOpaque(&values_[i], 7, 0);
  list.InsertTranslucent(&values_[0], 0, 0);
  list.InsertTranslucent(&values_[4], 0, 0);
  // 0 and 4 were inserted last but lead as translucent items, still in insertion order.
  EXPECT_EQ(Items(list), (std::vector<int>{0, 4, 1, 2, 3}));
  list.Reset();
  EXPECT_TRUE(Items(list).empty());
  EXPECT_EQ(list.count, 0);
}

TEST_F(SortListTest, AFullNodePoolRefusesItemsUntilTheNextFrame) {
  N3D_SORTLIST list;
  for (int i = 0; i < kSortNodePoolSize; ++i)
    ASSERT_TRUE(list.InsertOpaque(&values_[1], uint32_t(i), 0)) << i;
  EXPECT_FALSE(list.InsertOpaque(&values_[2], 0, 0));
  EXPECT_FALSE(list.InsertTranslucent(&values_[2], 0, 0));
  // Refused inserts must not raise the count.
  EXPECT_EQ(list.count, kSortNodePoolSize);
  EXPECT_EQ(N3D_SortNodesUsed(), kSortNodePoolSize);
  // What was queued is intact.
  EXPECT_EQ(Items(list).size(), size_t(kSortNodePoolSize));

  // The pool reset frees the nodes; the list is then emptied before reuse, so it holds only the
  // new item.
  N3D_ResetSortNodes();
  list.Reset();
  EXPECT_TRUE(list.InsertOpaque(&values_[2], 0, 0));
  EXPECT_EQ(Items(list), (std::vector<int>{2}));
}

}  // namespace
