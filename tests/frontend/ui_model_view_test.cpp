// The model view on a page of the UI, drawn in its own viewport by the
// overlay pass: the turn on the race clock, the pointer's turn and tilt and
// the flick that keeps it spinning, its children's slots, and the Trophy
// page's trophy by place.
#include "frontend/ui/ui_model_view.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/component.h"
#include "engine/mesh_node.h"
#include "engine/viewport.h"
#include "frontend/game/post_race_pages.h"
#include "frontend/game/post_race_state.h"
#include "math/matrix.h"
#include "race/race_clock.h"
#include "race/scene/object_slots.h"
#include "tests/frontend/ui_widget_fixture.h"

namespace {

constexpr float kDeg = 0.017453292f;
// The model table's Fast Platinum body and its four wheels.
constexpr int32_t kCarBody = 21;
constexpr int32_t kWheels[5] = {17, 18, 19, 20, 17};
// A row whose files the case's game folder does not have (it holds the car
// models only).
constexpr int32_t kMissingModel = 64;

class ModelViewTest : public UiWidgetTest {
 protected:
  void SetUp() override {
    UiWidgetTest::SetUp();
    CopyCarModels();
    gRaceTime = 0.0;
  }
  void TearDown() override {
    gRaceTime = 0.0;
    UiWidgetTest::TearDown();
  }
  // A view of the car in the trophy viewport (100, 130, 440 x 330).
  ModelView* OpenView() {
    ModelView* made = nullptr;
    OpenPage([&] {
      CreateTrophyViewport();
      made = new ModelView(0, 0, kCarBody);
      made->SetViewport(gTrophyViewport, kViewportPassAfter);
    });
    return made;
  }
  // A pointer step while held: seen by the update, drawn, seen again.
  void DragTo(float px, float py) {
    Input(kMenuPointer, px, py);
    Draw();
    Input(kMenuPointer, px, py);
  }
  static int UsedSlots() {
    int used = 0;
    for (int i = 0; i < kObjectSlotCount; ++i) used += GetSlotEntity(i) != nullptr;
    return used;
  }
};

TEST_F(ModelViewTest, AnUntouchedViewTurnsWithTheRaceClock) {
  ModelView* v = OpenView();
  ASSERT_NE(v, nullptr);
  ASSERT_NE(v->entity, nullptr);
  gRaceTime = 10.0;
  Draw();
  EXPECT_NEAR(v->yaw, (45.0f + 600.0f) * kDeg, 1e-3);
  EXPECT_NEAR(v->pitch, 30.0f * kDeg, 1e-6);
  v->SetSpin(-2);
  Draw();
  EXPECT_NEAR(v->yaw, (45.0f - 600.0f) * kDeg, 1e-3);
}

// The UI frame draws the model view through its viewport's own camera, so
// the car stands in the viewport on the screen, as large as a preview
// shows it, and seen from above, as the view's tilt turns it.
TEST_F(ModelViewTest, TheUiFrameShowsTheModelInItsViewport) {
  ModelView* v = OpenView();
  ASSERT_NE(v, nullptr);
  N3D_CAMERA* own = gTrophyViewport->camera;
  const Box car = Find(Draw(), [](const uint8_t* p) { return p[0] + p[1] + p[2] > 30; });
  ASSERT_FALSE(car.Empty()) << "the model view shows nothing";
  // In the middle of the viewport (100, 130, 440 x 330), where its camera
  // looks.
  EXPECT_NEAR((car.x0 + car.x1) / 2, 320, 80);
  EXPECT_NEAR((car.y0 + car.y1) / 2, 295, 80);
  EXPECT_GT(car.Width(), 440 / 5) << "the car is a speck in its viewport";
  EXPECT_LT(car.Width(), 440) << "the camera stands inside the car";
  // The car's up axis leans towards the camera.
  const float* up = &v->entity->local.m[8];
  EXPECT_GT(up[0] * own->position[0] + up[1] * own->position[1] + up[2] * own->position[2], 0.0f)
      << "the car is seen from below";
  EXPECT_EQ(gTrophyViewport->camera, own) << "the viewport keeps its camera";
}

// Drawn through its viewport's own camera, the model shows its turn.
TEST_F(ModelViewTest, TheModelIsDrawnTurnedByItsYaw) {
  ModelView* v = OpenView();
  ASSERT_NE(v, nullptr);
  v->AddChildModel(kWheels[0], std::array<float, 3>{0, 0, 0}.data());
  auto draw = [&](double seconds) {
    gRaceTime = seconds;
    N3D_UpdateAllEntities();
    BeginFrame();
    N3D_CAMERA* camera = gTrophyViewport->camera;
    Mat4Mul(gTrophyViewport->viewProjection, camera->view, camera->projection);
    N3D_SetCurrentViewport(gTrophyViewport);
    camera->GetFrustumPlanes(gTrophyViewport->planes);
    v->Draw();
    return Find(EndFrame(), [](const uint8_t* p) { return p[0] + p[1] + p[2] > 30; });
  };
  const Box still = draw(0.0);
  const Box turned = draw(1.5);  // 90 degrees further round
  ASSERT_FALSE(still.Empty());
  ASSERT_FALSE(turned.Empty());
  EXPECT_GE(still.x0, 100);  // within the viewport
  EXPECT_LE(still.x1, 540);
  EXPECT_TRUE(still.x0 != turned.x0 || still.x1 != turned.x1 || still.y0 != turned.y0 || still.y1 != turned.y1);
}

TEST_F(ModelViewTest, DraggingTurnsByTheDragAndAFlickKeepsItsLastStep) {
  ModelView* v = OpenView();
  ASSERT_NE(v, nullptr);
  gRaceTime = 1.0;
  Draw();
  const float grabYaw = v->yaw;
  Input(kMenuPointer, 300, 300);
  ASSERT_EQ(v->dragging, 1);
  Draw();
  DragTo(330, 300);
  EXPECT_NEAR(v->yaw, grabYaw - 30 * kDeg, 1e-4);
  DragTo(334, 300);
  Input(0, 334, 300);
  EXPECT_EQ(v->dragging, 0);
  EXPECT_NEAR(v->yawSpeed, -4 * kDeg, 1e-4);

  struct Tilt {
    float py;
    float pitch;
  } tilts[] = {{450, 0.0f}, {150, 60.0f * kDeg}};  // far up: flat; far down: 60 degrees
  for (const Tilt& t : tilts) {
    Input(kMenuPointer, 300, 300);
    Draw();
    DragTo(300, t.py);
    Input(0, 300, t.py);
    Draw();
    EXPECT_NEAR(v->pitch, t.pitch, 1e-5) << t.py;
  }
}

TEST_F(ModelViewTest, AViewWithoutViewportIsNeverPressed) {
  ModelView* v = nullptr;
  OpenPage([&] { v = new ModelView(300, 300, kCarBody); });
  ASSERT_NE(v, nullptr);
  UiRect r;
  v->GetRect(&r);
  EXPECT_EQ(r.x1 - r.x0, 0.0f);
  Input(kMenuPointer, 0, 0);
  Input(0, 0, 0);
  EXPECT_EQ(v->dragging, 0);
  EXPECT_NE(gGrabIndex, v->slot);
}

TEST_F(ModelViewTest, FourChildrenAreRecordedAndFreedAndAFifthIsRefused) {
  ModelView* v = OpenView();
  ASSERT_NE(v, nullptr);
  const int before = UsedSlots();
  const float at[3] = {1, 2, 3};
  EXPECT_FALSE(v->AddChildModel(kMissingModel, at));  // nothing loaded: nothing held
  EXPECT_EQ(v->children[0], -1);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(v->AddChildModel(kWheels[i], at)) << i;
  const int withWheels = UsedSlots();
  EXPECT_EQ(withWheels, before + 4);
  const float* wheel = GetSlotEntity(v->children[2])->position;
  EXPECT_EQ(wheel[0], 1.0f);
  EXPECT_EQ(wheel[2], 3.0f);
  EXPECT_FALSE(v->AddChildModel(kWheels[4], at));
  EXPECT_EQ(UsedSlots(), withWheels);
  Draw();
  delete v;
  EXPECT_EQ(UsedSlots(), before - 1);
}

TEST_F(ModelViewTest, TrophiesByPlace) {
  struct Case {
    int32_t place;
    float pitch;
  } cases[] = {{1, 18}, {2, 30}, {3, 20}, {5, 20}, {0, 20}, {-3, 20}};
  OpenPage([] { CreateTrophyViewport(); });
  ASSERT_NE(gTrophyViewport, nullptr);
  ASSERT_NE(gTrophyCamera, nullptr);
  EXPECT_EQ(gTrophyViewport->camera, gTrophyCamera);
  EXPECT_EQ(gTrophyViewport->width, 440);
  for (const Case& c : cases) {
    ModelView* t = LoadTrophyModel(c.place);
    ASSERT_NE(t, nullptr) << c.place;
    EXPECT_EQ(gTrophyView, t);
    EXPECT_NEAR(t->pitch, c.pitch * kDeg, 1e-6) << c.place;
    EXPECT_NEAR(t->yawSpeed, -2 * kDeg, 1e-6);
    EXPECT_EQ(t->focusable, 0);
    EXPECT_EQ(t->draggable, 0);
    EXPECT_EQ(t->viewport, gTrophyViewport);
    Draw();
    delete t;
    EXPECT_EQ(gTrophyView, nullptr);
  }
}

// The Trophy page of a finished race shows its place's trophy from the
// demo data, drawn by the UI frame: gold, silver and bronze each a trophy of
// its own, standing in the middle of the trophy viewport.
TEST_F(ModelViewTest, TheTrophyPageShowsThePlacesOwnTrophy) {
  ASSERT_TRUE(std::filesystem::is_directory(std::string(TYROVAST_GAME_DIR) + "/Data/models/UI/trophy"))
      << "the demo data has no trophies";
  std::filesystem::create_directories(root_ + "/Data/models/UI");
  std::filesystem::copy(std::string(TYROVAST_GAME_DIR) + "/Data/models/UI/trophy", root_ + "/Data/models/UI/trophy");
  for (const char* texture : {"trophy_gold", "trophy_silver", "trophy_bronze", "trophy_plinth"})
    std::filesystem::copy_file(std::string(TYROVAST_GAME_DIR) + "/Data/textures/" + texture + ".bmp",
                               root_ + "/Data/textures/" + texture + ".bmp");
  platform::PathsFlushCache();
  gRaceTime = 1.0;
  std::vector<FramePng> shown;
  for (int32_t place = 1; place <= 3; ++place) {
    SCOPED_TRACE(place);
    gPostRaceResult.finishIndex = place - 1;
    UiSetPageNow(&gTrophyPage);
    UiFadeInPage();
    UiSetFadeSpeed(0.0f);
    UiUpdate();
    ASSERT_NE(gTrophyView, nullptr);
    ASSERT_NE(gTrophyView->entity, nullptr) << "no trophy model";
    // Its metal and its plinth each with their picture, found in the
    // trophies' own texture folder the model loads from.
    ASSERT_TRUE(gTrophyView->entity->flags & kEntityKindMeshNode);
    const auto* mesh = static_cast<const N3D_MESHNODE*>(gTrophyView->entity);
    const N3D_COMPONENT* component = mesh->component ? mesh->component : mesh->alternatives[0];
    ASSERT_NE(component, nullptr);
    ASSERT_EQ(component->rangeCount, 2);
    for (int range = 0; range < component->rangeCount; ++range) {
      ASSERT_NE(component->textures[range], nullptr) << "group " << range << " has no texture";
      EXPECT_NE(std::string(component->textures[range]->name).find("trophy\\"), std::string::npos)
          << component->textures[range]->name;
      // And the metal's reflection: the groups use effect slot 12.
      ASSERT_NE(component->materials[range], nullptr);
      EXPECT_EQ(component->materials[range]->effectSlot, 12) << "group " << range << " shows no reflection";
    }
    shown.push_back(Draw());
    // The trophy, lit, within the viewport (100, 130, 440 x 330) about its
    // middle, filling a good part of it and below the headline (from y 400).
    const Box trophy = Find(shown.back(), [](const uint8_t* p) { return p[0] + p[1] + p[2] > 60; }, 100, 130, 540, 390);
    ASSERT_FALSE(trophy.Empty()) << "the Trophy page shows no trophy";
    EXPECT_NEAR((trophy.x0 + trophy.x1) / 2, 320, 60);
    EXPECT_NEAR((trophy.y0 + trophy.y1) / 2, 295, 60);
    EXPECT_GT(trophy.y1 - trophy.y0, 330 / 3);
    EXPECT_GT(trophy.y0, 131) << "the trophy runs out of its viewport";
    EXPECT_LT(trophy.y1, 388) << "the trophy reaches the headline";
    UiDestroyPageWidgets();
    gCurrentPage = nullptr;
  }
  // Each place its own trophy.
  for (size_t a = 0; a < shown.size(); ++a)
    for (size_t b = a + 1; b < shown.size(); ++b) {
      size_t differ = 0;
      for (size_t i = 0; i < shown[a].rgb.size(); i += 3) differ += shown[a].rgb[i] != shown[b].rgb[i];
      EXPECT_GT(differ, 5000u) << "places " << a + 1 << " and " << b + 1 << " show the same trophy";
    }
  gPostRaceResult = PostRaceResult{};
}

}  // namespace
