/*
 * Checks how entities are registered, linked into trees, updated and drawn, and how mesh nodes and
 * level-of-detail groups are built on top of them. Plain entities are Noted objects that record
 * their draws in gDrawn and count their transform updates, so a test builds a small tree, runs
 * N3D_UpdateAllEntities to turn positions and orientations into local matrices, then renders and
 * compares names or matrices. The mesh tests feed hand-made vertices through TestMesh. Creation
 * order matters throughout, because it decides the pool slot and with it the order of visits.
 */
#include "engine/entity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/engine_objects.h"
#include "engine/mesh_node.h"
#include "tests/engine/engine_fixture.h"

namespace {

// Shared by all the tests and not emptied by the fixture, so a test clears it just before a draw
// whose names it checks.
std::vector<std::string> gDrawn;

// An entity that notes its draws and transform updates by name.
struct Noted : N3D_ENTITY {
  explicit Noted(const char* n, uint32_t extraFlags = 0) : label(n) { flags |= extraFlags; }
  void Render(const Mat4* world) override {
    gDrawn.push_back(label);
    if (world) lastWorld = *world;
  }
  void Prelight(const Mat4*) override { gDrawn.push_back(std::string("lit ") + label); }
  void OnTransformUpdated() override { ++updates; }
  std::string label;
  Mat4 lastWorld = {};
  int updates = 0;
};

// The result is not the caller's to delete: once registered it belongs to the pool, and
// N3D_ReleaseAll in TearDown deletes what is left there.
Noted* Make(const char* name, uint32_t extraFlags = 0) {
  auto* e = new Noted(name, extraFlags);
  EXPECT_TRUE(e->Register());
  // Set again after Register, so that the extra flags hold whatever registration does to the
  // field.
  e->flags |= extraFlags;
  return e;
}

using EntityTest = EngineTest;

TEST_F(EntityTest, RegistrationSetsTheDefaults) {
  Noted* e = Make("e");
  // An exact match, so one default bit more or less fails it.
  EXPECT_EQ(e->flags, kEntityKindPlain | kEntityActive | kEntityChanged);
  EXPECT_EQ(e->scale, 1.0f);
  EXPECT_EQ(e->local[0], 1.0f);
  EXPECT_EQ(e->local[15], 1.0f);
  EXPECT_EQ(e->orientation.w, 1.0f);
  EXPECT_EQ(gEntityPool.IndexOf(e), 0);
}

TEST_F(EntityTest, AChangeReachesTheChildrenCreatedAfterTheParentInTheSameFrame) {
  Noted* parent = Make("parent");
  Noted* child = Make("child");
  Noted* grandchild = Make("grandchild");
  parent->AttachChild(child);
  child->AttachChild(grandchild);
  // New entities start out marked as changed. This update settles that, so the counts below come
  // from SetPosition alone.
  N3D_UpdateAllEntities();
  parent->updates = child->updates = grandchild->updates = 0;

  const float p[3] = {1, 2, 3};
  parent->SetPosition(p);
  // The last created is visited first: the grandchild finds its parent unmarked, the child finds
  // the root marked and updates, and the root then updates and drops its bit. One call thus
  // carries the change down one level.
  N3D_UpdateAllEntities();
  EXPECT_EQ(parent->updates, 1);
  EXPECT_EQ(child->updates, 1);       // visited first, while the parent's bits are set
  EXPECT_EQ(grandchild->updates, 0);  // visited before its parent was marked
  EXPECT_EQ(parent->local[12], 1.0f);
  EXPECT_EQ(parent->local[14], 3.0f);
  EXPECT_FALSE(parent->flags & kEntityChanged);
  // Inactive entities are not updated.
  child->SetActive(false);
  parent->SetPosition(p);
  N3D_UpdateAllEntities();
  EXPECT_EQ(child->updates, 1);
}

TEST_F(EntityTest, ScaleChangesTheRadiusAndItsFlag) {
  Noted* e = Make("e");
  e->radius = 3.0f;
  e->SetScale(2.0f);
  EXPECT_EQ(e->radius, 6.0f);
  EXPECT_TRUE(e->flags & kEntityScaled);
  // A quarter turn about z has cosine 0 and sine 1, so entry 0 vanishes and entries 1 and 4 become
  // 1 times the scale, 2. Their signs depend on the direction of the turn, hence fabs.
  Quat turn;
  QuatRotationZ(turn, 1.5707963f);
  e->SetOrientation(turn);
  N3D_UpdateAllEntities();
  // Rows 0-2 of the rotation, scaled.
  EXPECT_NEAR(std::fabs(e->local[1]), 2.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(e->local[4]), 2.0f, 1e-5f);
  EXPECT_NEAR(e->local[0], 0.0f, 1e-5f);
  EXPECT_EQ(e->local[15], 1.0f);
  e->SetScale(1.0f);
  // The radius follows the ratio of new scale to old, 6 * 1 / 2 = 3; multiplying by the new scale
  // alone would leave 6.
  EXPECT_EQ(e->radius, 3.0f);
  EXPECT_FALSE(e->flags & kEntityScaled);
}

TEST_F(EntityTest, SiblingsDrawBeforeTheEntityAndChildrenBeforeTheirParent) {
  Noted* root = Make("root");
  Noted* a = Make("a");
  Noted* b = Make("b");
  Noted* a1 = Make("a1");
  root->AttachChild(a);
  root->AttachChild(b);
  a->AttachChild(a1);
  const float p[3] = {10, 0, 0};
  root->SetPosition(p);
  const float q[3] = {0, 5, 0};
  a1->SetPosition(q);
  N3D_UpdateAllEntities();
  gDrawn.clear();
  // From root the walk enters its first child, a, which lets its sibling b draw first, then its
  // own child a1, then itself; root comes last.
  root->RenderSubtree(nullptr);
  EXPECT_EQ(gDrawn, (std::vector<std::string>{"b", "a1", "a", "root"}));
  // World matrices compose child under parent.
  EXPECT_EQ(a1->lastWorld[12], 10.0f);
  // The root gives x 10, a sits at its parent's origin, and a1 adds y 5.
  EXPECT_EQ(a1->lastWorld[13], 5.0f);

  gDrawn.clear();
  root->PrelightSubtree(nullptr);
  EXPECT_EQ(gDrawn, (std::vector<std::string>{"lit b", "lit a1", "lit a", "lit root"}));
}

TEST_F(EntityTest, AQueuedOnlySubtreeDrawsItsQueuedEntitiesOnce) {
  Noted* root = Make("root", kEntityChildrenQueuedOnly);
  Noted* a = Make("a", kEntityQueued);
  Noted* b = Make("b");
  Noted* c = Make("c", kEntityQueued);
  root->AttachChild(a);
  root->AttachChild(b);
  b->AttachChild(c);
  gDrawn.clear();
  root->RenderSubtree(nullptr);
  // The unqueued b is not drawn, yet the walk still goes through it to reach c. Root draws without
  // being queued, as the entity the call was made on.
  EXPECT_EQ(gDrawn, (std::vector<std::string>{"c", "a", "root"}));
  gDrawn.clear();
  root->RenderSubtree(nullptr);
  // Drawing took the queued bits off a and c, so a second pass finds nothing below the root.
  EXPECT_EQ(gDrawn, (std::vector<std::string>{"root"}));
}

TEST_F(EntityTest, LeafKindsDrawAloneAndTranslationOnlyTakesTheParentsRows) {
  Noted* root = Make("root");
  Noted* leaf = Make("leaf", kEntityLeafKindA);
  Noted* under = Make("under");
  root->AttachChild(leaf);
  leaf->AttachChild(under);
  Quat turn;
  QuatRotationZ(turn, 1.5707963f);
  root->SetOrientation(turn);
  N3D_UpdateAllEntities();
  gDrawn.clear();
  root->RenderSubtree(nullptr);
  // The leaf kind hides its child: under is missing from the list.
  EXPECT_EQ(gDrawn, (std::vector<std::string>{"leaf", "root"}));

  leaf->flags = (leaf->flags & ~kEntityLeafKindA) | kEntityTranslationOnly;
  const float p[3] = {1, 0, 0};
  leaf->SetPosition(p);
  N3D_UpdateAllEntities();
  root->RenderSubtree(nullptr);
  // The rows of the parent, the position carried by the parent's turn.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(leaf->lastWorld[i], root->local[i]) << i;
  // The root's quarter turn carries (1, 0, 0) onto the y axis, in a direction this check leaves
  // open.
  EXPECT_NEAR(std::fabs(leaf->lastWorld[13]), 1.0f, 1e-5f);
}

// Returns false to stop the walk once two names are in. The cast holds only while the entities
// visited are Noted objects.
bool Collect(N3D_ENTITY* e, void* context, int) {
  auto* names = static_cast<std::vector<std::string>*>(context);
  names->push_back(static_cast<Noted*>(e)->label);
  return names->size() < 2;
}

TEST_F(EntityTest, ForEachVisitsSubmittedEntitiesOfTheKindsUntilTold) {
  Noted* a = Make("a");
  Make("b");
  Noted* c = Make("c");
  Noted* d = Make("d");
  a->SetVisible(true);
  c->flags |= kEntityForEach;
  d->SetVisible(true);
  std::vector<std::string> names;
  // The walk runs from the newest down: d is visible, c has the for-each bit, and there Collect
  // stops it, so a is not reached although visible. A stopped walk returns false.
  EXPECT_FALSE(N3D_ForEachEntity(kEntityKindPlain, &names, Collect));
  EXPECT_EQ(names, (std::vector<std::string>{"d", "c"}));
  names.clear();
  // No entity is of this kind, and a walk that runs to its end returns true.
  EXPECT_TRUE(N3D_ForEachEntity(kEntityKindMeshNode, &names, Collect));
  EXPECT_TRUE(names.empty());
}

TEST_F(EntityTest, DeletingAParentLeavesItsChildrenAsRoots) {
  Noted* parent = Make("parent");
  Noted* a = Make("a");
  Noted* b = Make("b");
  parent->AttachChild(a);
  parent->AttachChild(b);
  EXPECT_TRUE(N3D_DeleteEntity(parent));
  EXPECT_EQ(a->link.parent, nullptr);
  // Only the parent link is cut; the orphans stay chained to each other as siblings.
  EXPECT_EQ(a->link.nextSibling, b);
  EXPECT_EQ(gEntityPool.Used(), 2);
  EXPECT_FALSE(N3D_DeleteEntity(nullptr));
  // This one lives on the stack, so really deleting it would free memory that new did not give.
  Noted outside("outside");
  EXPECT_TRUE(N3D_DeleteEntity(&outside));  // not in the pool: left alone
  // Reattaching moves a child with its subtree.
  Noted* c = Make("c");
  a->AttachChild(c);
  b->AttachChild(a);
  EXPECT_EQ(a->link.parent, b);
  EXPECT_EQ(b->link.nextSibling, nullptr);
  EXPECT_EQ(a->link.firstChild, c);
}

// A component over a triangle set of the given vertices.
struct TestMesh {
  // One blank vertex is stored after the given ones and left out of vertexCount: 4095 given means
  // 4096 stored and a count of 4095. It is added before data() is taken because push_back may move
  // the storage. The set and component hold pointers into this object, so it must not be copied.
  explicit TestMesh(std::vector<N3D_VERTEX> v) : vertices(std::move(v)) {
    vertices.push_back({});
    set.vertices = vertices.data();
    set.vertexCount = uint16_t(vertices.size() - 1);
    component.triangleSet = &set;
  }
  std::vector<N3D_VERTEX> vertices;
  N3D_TRIANGLESET set = {};
  N3D_COMPONENT component;
};

TEST_F(EntityTest, MeshNodesRefuseComponentsTooBigForTheVertexCache) {
  TestMesh big(std::vector<N3D_VERTEX>(4096));
  TestMesh fits(std::vector<N3D_VERTEX>(4095));
  N3D_MESHNODE* node = nullptr;
  // 4096 vertices is the first count refused and 4095 the largest accepted. A refusal leaves the
  // pointer null and no node in the pool.
  EXPECT_FALSE(N3D_CreateMeshNode(&node, &big.component, "big"));
  EXPECT_EQ(node, nullptr);
  ASSERT_TRUE(N3D_CreateMeshNode(&node, &fits.component, "fits"));
  EXPECT_STREQ(node->GetName(), "fits");
  EXPECT_EQ(node->vertexCount, 4095);
  EXPECT_EQ(node->component, &fits.component);
  EXPECT_EQ(gEntityPool.Used(), 1);
}

TEST_F(EntityTest, BoundsAndBakingMoveThePositionIntoTheVertices) {
  TestMesh mesh({{-1, -2, -3, 0, 0, 0, 0, 0}, {1, 2, 3, 0, 0, 0, 0, 0}});
  N3D_MESHNODE* node = nullptr;
  ASSERT_TRUE(N3D_CreateMeshNode(&node, &mesh.component, nullptr));
  node->UpdateBounds();
  EXPECT_TRUE(node->flags & kEntityBoundsComputed);
  EXPECT_EQ(node->boxMax[2], 3.0f);
  EXPECT_EQ(node->boxMin[0], -1.0f);
  // The corner (1, 2, 3) lies sqrt(1 + 4 + 9) = 3.7416575 from the centre.
  EXPECT_NEAR(node->radius, 3.7416575f, 1e-5f);
  const float p[3] = {10, 0, 0};
  node->SetPosition(p);
  N3D_UpdateAllEntities();
  node->BakePosition();
  node->BakePosition();  // once only
  // The first vertex moves from -1 to 9; a second shift by 10 would give 19.
  EXPECT_EQ(mesh.vertices[0].x, 9.0f);
  EXPECT_EQ(node->centre[0], 10.0f);
  EXPECT_EQ(node->position[0], 0.0f);
  // The matrix still holds the 10 from the earlier update until this one rebuilds it from the
  // zeroed position.
  N3D_UpdateAllEntities();
  EXPECT_EQ(node->local[12], 0.0f);  // not drawn twice as far
}

TEST_F(EntityTest, LevelSelectionStaysWithinTheFilledLevels) {
  TestMesh l0({{0, 0, 0, 0, 0, 0, 0, 0}}), l1({{1, 1, 1, 0, 0, 0, 0, 0}}), l2({{2, 2, 2, 0, 0, 0, 0, 0}});
  N3D_COMPONENT* child0 = &l0.component;
  const N3D_MODELPART leaf = {child0, "leaf", {0, 0, 1}, {1, 0, 0, 0}, 0, nullptr, nullptr};
  const N3D_MODELPART root = {&l0.component, "root", {0, 0, 0}, {1, 0, 0, 0}, 0, &leaf, nullptr};
  N3D_LODGROUP* group = nullptr;
  ASSERT_TRUE(N3D_CreateLodGroup(&group, &root));
  // Levels set on the group also become the root node's alternatives, while the leaf node gets its
  // own below.
  group->SetLevel(&l0.component, 0, 100);
  group->SetLevel(&l1.component, 1, 400);
  group->SetLevel(&l2.component, 2, 900);
  EXPECT_EQ(group->levelCount, 3);
  auto* rootNode = static_cast<N3D_MESHNODE*>(group->link.firstChild);
  auto* leafNode = static_cast<N3D_MESHNODE*>(rootNode->link.firstChild);
  leafNode->SetAlternative(&l1.component, 1, 0);
  leafNode->SetAlternative(&l2.component, 2, 0);

  EXPECT_TRUE(group->SelectAlternative(2));
  EXPECT_EQ(rootNode->component, &l2.component);
  EXPECT_EQ(leafNode->component, &l2.component);
  EXPECT_EQ(group->currentLevel, 2);
  // Level 3 is the first past the three filled, 8 is refused by the node's own setter too, and
  // 65535 is -1 cut to 16 unsigned bits. A refusal must leave the current level and component
  // alone.
  const int refused[] = {3, 8, 9, -1, 65535};
  for (int index : refused) {
    EXPECT_FALSE(group->SelectAlternative(index)) << index;
    EXPECT_EQ(group->currentLevel, 2) << index;
    EXPECT_EQ(rootNode->component, &l2.component);
  }
  EXPECT_FALSE(leafNode->SetAlternative(&l1.component, 8, 0));
  EXPECT_FALSE(leafNode->SelectAlternative(8));
  EXPECT_FALSE(leafNode->SelectAlternativeIfChanged(2));  // already current
}

TEST_F(EntityTest, AModelsPartTreeBecomesMeshNodesEachInItsOwnPlace) {
  TestMesh mesh({{0, 0, 0, 0, 0, 0, 0, 0}});
  N3D_COMPONENT* c = &mesh.component;
  // The last two fields are first child and next sibling, so parts are defined from the end of the
  // tree up: wheelB hangs off wheelA, and wheelA off body.
  const N3D_MODELPART wheelB = {c, "wheelB", {0, -1, 0}, {1, 0, 0, 0}, 0, nullptr, nullptr};
  const N3D_MODELPART wheelA = {c, "wheelA", {0, 1, 0}, {1, 0, 0, 0}, kModelPartPrelit, nullptr,
                                &wheelB};
  const N3D_MODELPART body = {c, "body", {0, 0, 2}, {1, 0, 0, 0}, 0, &wheelA, nullptr};
  N3D_LODGROUP* group = nullptr;
  ASSERT_TRUE(N3D_CreateLodGroup(&group, &body));
  auto* bodyNode = static_cast<N3D_MESHNODE*>(group->link.firstChild);
  ASSERT_NE(bodyNode, nullptr);
  EXPECT_STREQ(bodyNode->GetName(), "body");
  EXPECT_EQ(bodyNode->position[2], 2.0f);
  auto* a = static_cast<N3D_MESHNODE*>(bodyNode->link.firstChild);
  auto* b = static_cast<N3D_MESHNODE*>(a->link.nextSibling);
  EXPECT_STREQ(a->GetName(), "wheelA");
  EXPECT_STREQ(b->GetName(), "wheelB");
  EXPECT_EQ(a->position[1], 1.0f);
  EXPECT_EQ(b->position[1], -1.0f);
  EXPECT_TRUE(a->flags & kEntityPrelit);
  EXPECT_FALSE(b->flags & kEntityPrelit);
  // Three parts and the group itself.
  EXPECT_EQ(gEntityPool.Used(), 4);
  // Deleting the group leaves its nodes in the pool as roots.
  N3D_DeleteEntity(group);
  EXPECT_EQ(bodyNode->link.parent, nullptr);
  EXPECT_EQ(gEntityPool.Used(), 3);
  // A part whose component is too big fails the group, which stays registered.
  TestMesh big(std::vector<N3D_VERTEX>(5000));
  const N3D_MODELPART bad = {&big.component, "bad", {}, {1, 0, 0, 0}, 0, nullptr, nullptr};
  EXPECT_FALSE(N3D_CreateLodGroup(&group, &bad));
  // The three orphaned nodes plus the failed group; no node was added for the bad part.
  EXPECT_EQ(gEntityPool.Used(), 4);
}

}  // namespace
