/*
 * Checks how four-character tags are bound to type nodes drawn from a pool. The fixture starts the
 * pool before each test and frees it afterwards, so each test begins with nothing bound. Binding
 * adds a node to a linked list, and a second bind of the same tag finds that node again; the tests
 * read the list, the count and the handlers from there.
 */
#include "kernel/type_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class TypeRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(TypePoolStart()); }
  void TearDown() override {
    // The installed handlers are separate from the pool, so they are reset here to keep them from
    // reaching the next test.
    TypeSetSlotObjectHandlers(nullptr, nullptr);
    TypePoolFree();
  }
};

const char* const kTableTags[] = {"SPR8", "SPRC", "SPRD", "MAPD", "MAPZ", "SPTD",
                                  "BLTD", "FMV8", "CAMV", "3DOB", "3DTN"};

TEST_F(TypeRegistryTest, EachTableTagBindsOneNodeOnce) {
  std::vector<ObjectType*> nodes;
  for (const char* tag : kTableTags) {
    // MakeTag takes an array of five characters by reference. The cast holds because each entry is
    // four characters and a terminator; a shorter tag would be read past its end.
    uint32_t value = MakeTag(*reinterpret_cast<const char(*)[5]>(tag));
    ObjectType* type = TypeBind(value);
    ASSERT_NE(type, nullptr) << tag;
    EXPECT_EQ(type->tag, value);
    EXPECT_EQ(TypeBind(value), type) << tag;  // bound again: the same node
    nodes.push_back(type);
  }
  EXPECT_EQ(TypesBound(), 11);
  // The bound list keeps binding order.
  ObjectType* type = nodes.front();
  for (ObjectType* expected : nodes) {
    ASSERT_EQ(type, expected);
    type = type->next;
  }
  EXPECT_EQ(type, nullptr);
  EXPECT_TRUE(TypesInitAll());
  TypesShutdownAll();
}

TEST_F(TypeRegistryTest, UnknownTagsAndMissingPoolBindNothing) {
  EXPECT_EQ(TypeBind(MakeTag("ABCD")), nullptr);
  EXPECT_EQ(TypeBind(0), nullptr);  // the table's end row is no type
  EXPECT_EQ(TypeBind(0x38525053u), nullptr);  // 'SPR8' with its bytes reversed
  EXPECT_EQ(TypesBound(), 0);
  // TearDown frees the pool again after this, so a second free has to be harmless.
  TypePoolFree();
  EXPECT_EQ(TypeBind(MakeTag("MAPD")), nullptr);
  EXPECT_TRUE(TypesInitAll());
}

int32_t gPlaced = 0;
int32_t Place(void*, int32_t mode) { return gPlaced = 100 + mode; }
int32_t Show(void*, int32_t) { return 7; }

TEST_F(TypeRegistryTest, HandlersOfTheTable) {
  EXPECT_EQ(TypeBind(MakeTag("MAPD"))->handler, &NullTypeHandler);
  EXPECT_EQ(TypeBind(MakeTag("FMV8"))->handler(nullptr, 0), 0);
  ObjectHandler place = TypeBind(MakeTag("3DOB"))->handler;
  ObjectHandler show = TypeBind(MakeTag("3DTN"))->handler;
  EXPECT_EQ(place(nullptr, 4), 0);  // nothing installed yet
  // The pointers were fetched before this call, yet they reach the new handlers: mode 4 comes back
  // from Place as 100 + 4 = 104.
  TypeSetSlotObjectHandlers(Place, Show);
  EXPECT_EQ(place(nullptr, 4), 104);
  EXPECT_EQ(show(nullptr, 0), 7);
}

TEST_F(TypeRegistryTest, PoolRestartForgetsBoundTypes) {
  ASSERT_NE(TypeBind(MakeTag("CAMV")), nullptr);
  ASSERT_TRUE(TypePoolStart());
  EXPECT_EQ(TypesBound(), 0);
}

}  // namespace
