/*
 * Runs viewports against a device that records its calls, and checks their creation and deletion,
 * their lights and cameras, point projection, clipping, fog and drawing order. The current
 * viewport is shared engine state: a new viewport becomes current, and new lights hang on
 * whichever viewport is current. A camera's matrices reach point projection through the viewport's
 * viewProjection, so after a camera change the tests first update the entities and then multiply
 * view and projection again.
 */
#include "engine/viewport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>

#include "engine/render_state.h"
#include "engine/render_stats.h"
#include "engine/vertex_cache.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/float_bits.h"

using ::testing::ElementsAre;

namespace {

N3D_VIEWPORTDESC Desc(uint16_t x, uint16_t y, uint16_t w, uint16_t h) {
  N3D_VIEWPORTDESC desc;
  desc.x = x;
  desc.y = y;
  desc.width = w;
  desc.height = h;
  return desc;
}

// A camera at the origin looking along +X (side +Y, up +Z) with the given
// near and far distances and 90 degrees across, bound to the viewport and
// brought up to date as the camera step does. Given an eye, the camera
// stands there instead, up +Y, aimed at the origin before it is bound.
N3D_CAMERA* BindCamera(N3D_VIEWPORT* viewport, float nearClip, float farClip, const float* eye = nullptr,
                       float fov = 90.0f) {
  N3D_CAMERA templ;
  // The eyes used in these tests lie on the Z axis, where an up vector of +Z would be parallel to
  // the line of sight.
  if (eye) templ.up[1] = 1.0f;
  templ.fov = fov;
  templ.nearClip = nearClip;
  templ.farClip = farClip;
  N3D_CAMERA* camera = nullptr;
  if (!N3D_CreateCamera(&camera, &templ)) return nullptr;
  if (eye) {
    const float origin[3] = {0, 0, 0};
    camera->SetPosition(eye);
    camera->LookAt(origin);
  }
  N3D_SetViewportCamera(viewport, camera);
  // The update has to come before the multiplication, which reads the view and projection that the
  // update refreshes.
  N3D_UpdateAllEntities();
  Mat4Mul(viewport->viewProjection, camera->view, camera->projection);
  return camera;
}

using ViewportTest = EngineDeviceTest;

TEST_F(ViewportTest, ACreatedViewportIsMadeInTheDeviceAndBecomesCurrent) {
  N3D_VIEWPORTDESC desc = Desc(10, 20, 300, 200);
  const float clear[4] = {0.25f, 0.5f, 0.75f, 1.0f}, ambient[4] = {0.2f, 0.3f, 0.4f, 1.0f};
  desc.SetClearColour(clear);
  std::memcpy(desc.ambient, ambient, sizeof ambient);
  desc.settings[1] = 2;
  // The device has already recorded calls from its start, so only those after this point are
  // compared.
  const size_t before = Calls("rec.so").size();
  N3D_VIEWPORT* viewport = nullptr;
  ASSERT_TRUE(N3D_CreateViewport(&viewport, &desc));
  std::vector<std::string> calls = Calls("rec.so");
  EXPECT_EQ(std::vector<std::string>(calls.begin() + long(before), calls.end()),
            (std::vector<std::string>{"CreateViewport", "SetCurrentViewport"}));
  EXPECT_EQ(N3D_GetCurrentViewport(), viewport);

  // The device reads the record's head.
  const N3D_VIEWPORTHEAD* head = N3D_ViewportHead(viewport);
  EXPECT_EQ(head->x, 10);
  EXPECT_EQ(head->y, 20);
  EXPECT_EQ(head->width, 300);
  EXPECT_EQ(head->height, 200);
  // The head stores the clear colour as the bits of floats, so they are converted back before
  // comparing.
  EXPECT_FLOAT_EQ(FloatOf(head->clear[1]), 0.5f);
  EXPECT_EQ(head->settings[1], 2u);
  // The description's ambient colour ends up as the colour of the viewport's own light.
  EXPECT_FLOAT_EQ(viewport->light.colour[2], 0.4f);
  EXPECT_EQ(viewport->camera, nullptr);

  // A null viewport changes nothing; null updates and clears are ignored.
  EXPECT_TRUE(N3D_SetCurrentViewport(nullptr));
  EXPECT_EQ(N3D_GetCurrentViewport(), viewport);
  N3D_UpdateViewport(nullptr);
  EXPECT_TRUE(N3D_ClearViewport(nullptr));
  N3D_UpdateViewport(viewport);
  EXPECT_TRUE(N3D_ClearViewport(viewport));
  // One call each, although each function was called twice: the null calls never reached the
  // device.
  EXPECT_EQ(CountCalls("rec.so", "UpdateViewport"), 1);
  EXPECT_EQ(CountCalls("rec.so", "ClearViewport"), 1);
}

TEST_F(ViewportTest, DeletingTheViewportsDestroysTheirLightsAndLeavesNoneCurrent) {
  N3D_VIEWPORTDESC desc = Desc(0, 0, 64, 64);
  N3D_VIEWPORT *first = nullptr, *second = nullptr;
  ASSERT_TRUE(N3D_CreateViewport(&first, &desc));
  // The pointer is reused for three lights, since only their places in the hierarchy matter: the
  // first hangs on the first viewport, the other two on the second.
  N3D_LIGHT* light = nullptr;
  ASSERT_TRUE(N3D_CreateLight(&light, kLightPoint));
  ASSERT_TRUE(N3D_CreateViewport(&second, &desc));
  ASSERT_TRUE(N3D_CreateLight(&light, kLightDirectional));
  ASSERT_TRUE(N3D_CreateLight(&light, kLightAmbient));
  // The viewports' own lights take no slot in the entity pool; only the three created ones do.
  EXPECT_EQ(gEntityPool.Used(), 3);
  // The first viewport's only child has no sibling, so the later lights did not land on it.
  EXPECT_EQ(first->light.link.firstChild->link.nextSibling, nullptr);

  N3D_DeleteAllViewports();
  EXPECT_EQ(gEntityPool.Used(), 0);
  EXPECT_EQ(gViewportPool.Used(), 0);
  EXPECT_EQ(N3D_GetCurrentViewport(), nullptr);
  EXPECT_EQ(CountCalls("rec.so", "DeleteViewport"), 2);
  // Without a current viewport there is nothing to hang a light on.
  EXPECT_FALSE(N3D_CreateLight(&light, kLightPoint));
  // A refused creation also clears the output, which still held the third light's address.
  EXPECT_EQ(light, nullptr);
  EXPECT_FALSE(N3D_SetAmbientLight(1, 1, 1));
}

TEST_F(ViewportTest, TheSceneResetDeletesTheLightsAndKeepsTheViewport) {
  N3D_VIEWPORTDESC desc = Desc(0, 0, 64, 64);
  N3D_VIEWPORT* viewport = nullptr;
  ASSERT_TRUE(N3D_CreateViewport(&viewport, &desc));
  N3D_LIGHT* light = nullptr;
  ASSERT_TRUE(N3D_CreateLight(&light, kLightPoint));
  N3D_ResetScene();
  EXPECT_EQ(viewport->light.link.firstChild, nullptr);
  // Slot 0 still belongs to the viewport, so the reset took its lights but not the viewport
  // itself.
  EXPECT_EQ(gViewportPool.IndexOf(viewport), 0);
}

TEST_F(ViewportTest, TheViewportPoolHolds254) {
  N3D_VIEWPORTDESC desc = Desc(0, 0, 8, 8);
  int made = 0;
  N3D_VIEWPORT* viewport = nullptr;
  while (N3D_CreateViewport(&viewport, &desc)) ++made;
  EXPECT_EQ(made, 254);
  // The call that ends the loop writes null over the last viewport made.
  EXPECT_EQ(viewport, nullptr);
  EXPECT_FALSE(N3D_CreateViewport(&viewport, nullptr));
}

TEST_F(ViewportTest, BindingACameraGivesItTheViewportsAspect) {
  N3D_VIEWPORTDESC desc = Desc(0, 0, 640, 480);
  N3D_VIEWPORT* viewport = nullptr;
  ASSERT_TRUE(N3D_CreateViewport(&viewport, &desc));
  N3D_CAMERA* camera = BindCamera(viewport, 1.0f, 100.0f);
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(viewport->camera, camera);
  EXPECT_FLOAT_EQ(camera->aspect, 640.0f / 480.0f);
  // The horizontal scale follows the field of view and the vertical one is larger by the aspect,
  // here 4 / 3, so a shape keeps its proportions on a wide viewport.
  EXPECT_FLOAT_EQ(camera->projection[5], camera->projection[0] * 640.0f / 480.0f);
}

// A camera aimed with LookAt before it is bound keeps its aim: the model
// viewports aim their camera at the model's origin, then bind it.
TEST_F(ViewportTest, BindingAnAimedCameraKeepsItsAim) {
  N3D_VIEWPORTDESC desc = Desc(0, 0, 300, 300);
  N3D_VIEWPORT* viewport = nullptr;
  ASSERT_TRUE(N3D_CreateViewport(&viewport, &desc));
  const float eye[3] = {0, 0, -100}, origin[3] = {0, 0, 0};
  ASSERT_NE(BindCamera(viewport, 0.25f, 500.0f, eye, 80.0f), nullptr);
  float x = -1, y = -1, inverseDepth = -1;
  ASSERT_TRUE(N3D_ProjectPoint(viewport, origin, &x, &y, &inverseDepth)) << "the camera looks away from its target";
  EXPECT_NEAR(x, 150, 1e-2);
  EXPECT_NEAR(y, 150, 1e-2);
  // The target is 100 away and the near distance is 0.25, which gives 0.0025.
  EXPECT_NEAR(inverseDepth, 0.25f / 100.0f, 1e-6);  // in units of the near distance
}

// The camera's other setters keep a LookAt's aim as well, and still bring
// the view and projection up to date: the race cameras change field of view,
// far distance and up vector after aiming.
TEST_F(ViewportTest, AnAimedCameraKeepsItsAimWhenItsLensOrUpVectorChanges) {
  const struct {
    const char* setter;
    // The lambdas capture nothing, so they convert to plain function pointers and the cases can
    // sit in one table.
    void (*change)(N3D_CAMERA*);
  } cases[] = {
      {"SetFov", [](N3D_CAMERA* c) { c->SetFov(40.0f); }},
      {"SetNearClip", [](N3D_CAMERA* c) { c->SetNearClip(0.5f); }},
      {"SetFarClip", [](N3D_CAMERA* c) { c->SetFarClip(300.0f); }},
      {"SetUpVector", [](N3D_CAMERA* c) {
         const float up[3] = {1, 0, 0};
         c->SetUpVector(up);
       }},
  };
  N3D_VIEWPORTDESC desc = Desc(0, 0, 300, 300);
  N3D_VIEWPORT* viewport = nullptr;
  ASSERT_TRUE(N3D_CreateViewport(&viewport, &desc));
  const float eye[3] = {0, 0, -100}, origin[3] = {0, 0, 0};
  for (const auto& c : cases) {
    // Each case gets a fresh camera, deleted at its end, so one setter's change cannot carry over
    // into the next.
    N3D_CAMERA* camera = BindCamera(viewport, 0.25f, 500.0f, eye, 80.0f);
    ASSERT_NE(camera, nullptr);
    c.change(camera);
    // Cleared so that finding the flag set afterwards proves that this update rebuilt the view,
    // not an earlier one.
    camera->flags &= ~kCameraViewRebuilt;
    N3D_UpdateAllEntities();
    EXPECT_TRUE(camera->flags & kCameraViewRebuilt) << c.setter;
    // The near distance is part of the scale because depth is measured in units of it: raising it
    // from 0.25 to 0.5 halves projection[0].
    EXPECT_FLOAT_EQ(camera->projection[0], 1.0f / (camera->nearClip * camera->tanHalfFov)) << c.setter;
    Mat4Mul(viewport->viewProjection, camera->view, camera->projection);
    float x = -1, y = -1;
    EXPECT_TRUE(N3D_ProjectPoint(viewport, origin, &x, &y, nullptr)) << c.setter << " turned the camera away";
    EXPECT_NEAR(x, 150, 1e-2) << c.setter;
    EXPECT_NEAR(y, 150, 1e-2) << c.setter;
    N3D_DeleteEntity(camera);
  }
}

TEST_F(ViewportTest, ProjectPointPlacesPointsInTheViewportAndRefusesTheOutside) {
  N3D_VIEWPORTDESC desc = Desc(0, 0, 640, 480);
  N3D_VIEWPORT* viewport = nullptr;
  ASSERT_TRUE(N3D_CreateViewport(&viewport, &desc));
  ASSERT_NE(BindCamera(viewport, 1.0f, 100.0f), nullptr);
  const float aspect = 640.0f / 480.0f;
  // With slopes of 1 across, x = 320 * (1 - side / depth), so 5 to the side at depth 10 lands at
  // 160. Height is scaled by the aspect and y grows upwards: 3 up at depth 10 gives 240 * 1.4 =
  // 336. The top edge is therefore at a slope of 0.75, and 8 up at depth 10 falls outside.
  struct Case {
    const char* what;
    float p[3];
    bool in;
    float x, y, inverseDepth;
  } cases[] = {
      {"straight ahead", {10, 0, 0}, true, 320, 240, 0.1f},
      {"to the side", {10, 5, 0}, true, 160, 240, 0.1f},
      {"above", {10, 0, 3}, true, 320, 240 * (1 + 0.3f * aspect), 0.1f},
      {"outside the side plane", {10, 11, 0}, false, 0, 0, 0},
      {"outside the top", {10, 0, 8}, false, 0, 0, 0},
      {"nearer than the near plane", {0.5f, 0, 0}, false, 0, 0, 0},
      {"behind", {-10, 0, 0}, false, 0, 0, 0},
      {"at the far plane", {100, 0, 0}, false, 0, 0, 0},
      {"just before the far plane", {99, 0, 0}, true, 320, 240, 1 / 99.0f},
  };
  for (const Case& c : cases) {
    float x = -1, y = -1, inverseDepth = -1;
    ASSERT_EQ(N3D_ProjectPoint(viewport, c.p, &x, &y, &inverseDepth), c.in) << c.what;
    // Nothing is checked about the outputs of a refused point.
    if (!c.in) continue;
    EXPECT_NEAR(x, c.x, 1e-3) << c.what;
    EXPECT_NEAR(y, c.y, 1e-3) << c.what;
    EXPECT_NEAR(inverseDepth, c.inverseDepth, 1e-6) << c.what;
  }
  const float ahead[3] = {10, 0, 0};
  float x = 0, y = 0;
  EXPECT_TRUE(N3D_ProjectPoint(viewport, ahead, &x, &y, nullptr));
}

// The vertex transform's depth and the clip planes agree with the camera at
// every near distance (the race camera's is 0.5): a point is inside the clip
// planes exactly when it projects into the viewport.
TEST_F(ViewportTest, ClipCodesAgreeWithTheProjectionAtEveryNearDistance) {
  N3D_VIEWPORTDESC desc = Desc(0, 0, 640, 480);
  N3D_VIEWPORT* viewport = nullptr;
  ASSERT_TRUE(N3D_CreateViewport(&viewport, &desc));
  // The points close to the camera change sides with the near distance: 0.75 is inside only for
  // 0.5, 1.5 is inside for 0.5 and 1, and 0.4 is outside for all three.
  const float points[][3] = {{10, 0, 0},  {10, 9, 0},     {10, 0, 7},      {10, 11, 0},
                             {10, 0, 8},  {0.75f, 0, 0},  {0.4f, 0, 0},    {1.5f, 0, 0},
                             {-10, 0, 0}, {99, 0, 0},     {101, 0, 0},     {3, 2.9f, 0}};
  for (float nearClip : {0.5f, 1.0f, 2.0f}) {
    N3D_CAMERA* camera = BindCamera(viewport, nearClip, 100.0f);
    ASSERT_NE(camera, nullptr);
    // The transform takes its matrix and far limit from globals, so both must be set again for
    // each camera. The points are already in world space, so the viewport's matrix serves
    // unchanged.
    gObjectToView = viewport->viewProjection;
    // The limit is in units of the near distance: 100 / 0.5 = 200 for the first camera.
    gFarDepth = camera->farOverNear;
    N3D_VERTEX vertices[std::size(points)] = {};
    for (size_t i = 0; i < std::size(points); ++i) {
      vertices[i].x = points[i][0];
      vertices[i].y = points[i][1];
      vertices[i].z = points[i][2];
      // Assigning the flags, rather than adding to them, also clears the clip codes left by the
      // previous near distance.
      gVertexCache[i].flags = kCacheReferenced;
    }
    N3D_TransformClipPrelit(vertices, uint32_t(std::size(points)), 0);
    for (size_t i = 0; i < std::size(points); ++i) {
      const bool projects = N3D_ProjectPoint(viewport, points[i], nullptr, nullptr, nullptr);
      // The far plane has a flag apart from the clip codes, so both must be clear for a point to
      // count as inside.
      const bool inside = (gVertexCache[i].flags & (kCacheClipCodes | kCacheFar)) == 0;
      EXPECT_EQ(inside, projects) << "near " << nearClip << ", point " << i;
    }
    // The near plane lies at the camera's near distance.
    const float onAxis[3] = {1.01f * nearClip, 0, 0}, before[3] = {0.99f * nearClip, 0, 0};
    EXPECT_TRUE(N3D_ProjectPoint(viewport, onAxis, nullptr, nullptr, nullptr)) << nearClip;
    EXPECT_FALSE(N3D_ProjectPoint(viewport, before, nullptr, nullptr, nullptr)) << nearClip;
    N3D_DeleteEntity(camera);
  }
}

TEST_F(ViewportTest, ViewportFogLeavesEightPercentAtTheFarPlane) {
  N3D_VIEWPORTDESC desc = Desc(0, 0, 640, 480);
  N3D_VIEWPORT* viewport = nullptr;
  ASSERT_TRUE(N3D_CreateViewport(&viewport, &desc));
  N3D_CAMERA* camera = BindCamera(viewport, 2.0f, 500.0f);
  const float colour[3] = {0.5f, 0.6f, 0.7f};
  N3D_SetViewportExpFog(viewport, colour);
  const float density = FloatOf(N3D_GetRenderStateValue(kRenderValueFogDensity));
  // 2.5257287 is -ln(0.08). Here far over near is 500 / 2 = 250, so the density is about 0.0101
  // per unit of near distance.
  EXPECT_NEAR(density * camera->farOverNear, 2.5257287f, 1e-5);
  EXPECT_NEAR(std::exp(-density * camera->farOverNear), 0.08f, 1e-6);
  EXPECT_FLOAT_EQ(FloatOf(N3D_GetRenderStateValue(kRenderValueFogBlue)), 0.7f);
}

// An entity that notes its drawing.
std::vector<int> gDrawn;
struct NotingEntity : N3D_ENTITY {
  explicit NotingEntity(int id) : id(id) { flags |= kEntityActive; }
  void Render(const Mat4*) override { gDrawn.push_back(id); }
  int id;
};

TEST_F(ViewportTest, QueuedEntitiesDrawTranslucentFirstThenByAscendingKey) {
  N3D_VIEWPORTDESC desc = Desc(0, 0, 64, 64);
  N3D_VIEWPORT* viewport = nullptr;
  ASSERT_TRUE(N3D_CreateViewport(&viewport, &desc));
  // Starting a frame empties the sort node pool, so it has to come before the entities are queued.
  ASSERT_TRUE(N3D_BeginFrame());
  // The list refers to these local entities by address, so they must still exist when it is drawn.
  NotingEntity a(1), b(2), c(3), glass(4);
  viewport->sortList.Reset();
  // Keys go in as 30, 10, 20, so the drawn order 1, 2, 3 cannot come from the order of insertion.
  viewport->sortList.InsertOpaque(&c, 30, 0);
  viewport->sortList.InsertOpaque(&a, 10, 0);
  viewport->sortList.InsertTranslucent(&glass, 5, 0);
  viewport->sortList.InsertOpaque(&b, 20, 0);
  // The record is global, so it is emptied just before the drawing that is checked.
  gDrawn.clear();
  EXPECT_TRUE(N3D_RenderViewportEntities(viewport));
  EXPECT_THAT(gDrawn, ElementsAre(4, 1, 2, 3));
  // The next frame starts with an empty node pool.
  ASSERT_TRUE(N3D_BeginFrame());
  EXPECT_EQ(N3D_SortNodesUsed(), 0);
}

}  // namespace
