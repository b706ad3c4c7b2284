// Text3D: layout into quads, styles and their ranges, alignment, the shared
// buffers' limit, and what the entity owns.
#include "engine/text3d.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine_objects.h"
#include "engine/render_state.h"
#include "tests/engine/font_fixture.h"

namespace {

// Counts the glyph callbacks and adds each glyph in white.
struct Counter {
  // Counter{t} fills this field and leaves both counts at zero, which is how the tests restart the
  // counting.
  Text3D* text3d = nullptr;
  // Calls that come with a null font: one for each layout, ahead of its glyphs.
  int opening = 0;
  int glyphs = 0;
};

// Passed to SetGlyphCallback with a Counter as data. The opening call is forwarded too, with its
// null font, so the layout goes on as the callback's own adding directs.
void CountAndAdd(void* data, N3D_FONT* font, float x0, float y0, float x1, float y1, float tu0,
                 float tv0, float tu1, float tv1) {
  auto* counter = static_cast<Counter*>(data);
  (font ? counter->glyphs : counter->opening) += 1;
  N3D_AddText3DGlyphWhite(counter->text3d, font, x0, y0, x1, y1, tu0, tv0, tu1, tv1);
}

// Gives each test two small fonts whose glyph boxes and advances are round numbers, so that
// expected positions can be worked out by hand.
class Text3DTest : public FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    // Height 10 and text height 10: texel sizes are screen sizes.
    WriteFont("t", {{"Height", "10"}},
              {{"A", {0, 0, 10, 10, 8}}, {"B", {10, 0, 16, 10}}, {"W", {0, 20, 50, 30, 50}},
               {"space", {30, 0, 30, 0, 4}}});
    // This A lies at texel 100 instead of 0, so a quad's u coordinate tells which font it was laid
    // out with.
    WriteFont("u", {{"Height", "10"}}, {{"A", {100, 0, 110, 10, 8}}});
    font_ = new N3D_FONT("t");
    other_ = new N3D_FONT("u");
    ASSERT_TRUE(font_->GetTexture() && other_->GetTexture());
  }
  void TearDown() override {
    // The styles of each text point at these fonts, so the engine's objects go first, while the
    // fonts still exist.
    N3D_ReleaseAll();
    delete font_;
    delete other_;
    FontTest::TearDown();
  }

  // A null text skips SetText, so a test can set its callback before the first layout. Failure is
  // reported by EXPECT and a null return, as ASSERT cannot be used in a function that returns a
  // value.
  Text3D* Make(const char* text) {
    Text3D* text3d = nullptr;
    EXPECT_TRUE(N3D_CreateText3D(&text3d, 10, font_, nullptr));
    if (text3d && text) text3d->SetText(text);
    return text3d;
  }
  // Counts are in triangles, two to a drawn character. Entries past rangeCount are not read.
  static std::vector<uint16_t> RangeCounts(const Text3D* t) {
    return std::vector<uint16_t>(t->component->triangleCounts,
                                 t->component->triangleCounts + t->component->rangeCount);
  }

  N3D_FONT* font_ = nullptr;
  N3D_FONT* other_ = nullptr;
};

TEST_F(Text3DTest, CreationMakesTheEntityComponentAndDefaultMaterial) {
  Text3D* t = Make(nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->flags & kEntityKindText3D);
  EXPECT_STREQ(t->component->name, "Text3D");
  EXPECT_EQ(t->left, 0.0f);
  EXPECT_EQ(t->right, 1e9f);
  for (const N3D_TEXT3DSTYLE& style : t->styles) {
    EXPECT_EQ(style.font, font_);
    EXPECT_EQ(style.size.height, 10.0f);
  }
  ASSERT_NE(t->styles[0].material, nullptr);
  EXPECT_EQ(t->styles[1].material, nullptr);
  const N3D_MATERIAL& m = *t->styles[0].material;
  EXPECT_EQ(m.diffuse[0], 1.0f);
  EXPECT_EQ(m.diffuse[3], 0.0f);
  EXPECT_EQ(m.second[3], 1.0f);
  EXPECT_EQ(m.shadingMode, 9u);
  // Only the low byte of the flags is compared.
  EXPECT_EQ(m.flags & 0xFF, 0x13u);
  EXPECT_EQ(m.refCount, 1);  // private: never shared
}

TEST_F(Text3DTest, CharactersBecomeQuadsInTheEntityPlane) {
  Text3D* t = Make("AB");
  const N3D_TRIANGLESET* set = t->component->triangleSet;
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->vertexCount, 8);
  ASSERT_EQ(set->triangleCount, 4);
  // A at the pen (0, 0), B after A's advance of 8.
  const N3D_VERTEX& first = set->vertices[0];
  EXPECT_EQ(first.x, 0);
  EXPECT_EQ(first.y, 0);
  EXPECT_EQ(first.z, 0);
  EXPECT_EQ(first.nx, 1);  // the colour in the normal slot
  EXPECT_EQ(first.u, 0);
  EXPECT_EQ(first.v, 1.0f);  // texel 256 - 0 over 256
  EXPECT_EQ(set->vertices[3].x, 10);
  EXPECT_EQ(set->vertices[3].y, 10);
  EXPECT_FLOAT_EQ(set->vertices[3].v, 246.0f / 256);
  EXPECT_EQ(set->vertices[4].x, 8);
  // B has no advance and is 6 texels wide, so it spans 8 to 14.
  EXPECT_EQ(set->vertices[7].x, 14);
  const N3D_TRIANGLE& a = set->triangles[2];
  const N3D_TRIANGLE& b = set->triangles[3];
  // Each quad has four vertices, so the second starts at index 4. Its two triangles share the edge
  // between 5 and 6.
  EXPECT_EQ((std::vector<int>{a.v[0], a.v[1], a.v[2], b.v[0], b.v[1], b.v[2]}),
            (std::vector<int>{4, 5, 6, 6, 5, 7}));
  EXPECT_EQ(set->facePlanes[3].nz, 1.0f);
  EXPECT_EQ(set->facePlanes[3].d, 0.0f);
  EXPECT_EQ((std::vector<float>(t->bounds, t->bounds + 4)), (std::vector<float>{0, 0, 14, 10}));
  EXPECT_EQ(RangeCounts(t), (std::vector<uint16_t>{4}));
  EXPECT_EQ(t->component->materials[0], t->styles[0].material);
  EXPECT_EQ(t->component->textures[0], font_->GetTexture());
}

TEST_F(Text3DTest, SettingTheSameTextLaysOutOnce) {
  Text3D* t = Make(nullptr);
  Counter counter{t};
  t->SetGlyphCallback(CountAndAdd, &counter);
  t->SetText("AB");
  EXPECT_EQ(counter.opening, 1);
  EXPECT_EQ(counter.glyphs, 2);
  t->SetText("AB");
  // The count stands still because an equal text causes no second layout.
  EXPECT_EQ(counter.glyphs, 2);
  // A new text puts every character back in style 0.
  ASSERT_TRUE(t->SetStyleRange(2, 0, 1));
  t->SetText("BA");
  EXPECT_EQ(t->charStyles[0].style, 0u);
  EXPECT_EQ(t->charStyles[1].style, 0u);
  // Without a text nothing is drawn; the glyph callback is not called.
  counter = Counter{t};
  t->SetText(nullptr);
  EXPECT_EQ(t->length, 0);
  EXPECT_EQ(t->text, nullptr);
  // The front end's re-layout request is served at the next render.
  t->SetText("A");
  // SetText has just laid out the A, so the count restarts here and the one glyph below can come
  // only from Render.
  counter = Counter{t};
  t->relayout = 1;
  t->Render(nullptr);
  EXPECT_EQ(counter.glyphs, 1);
  EXPECT_EQ(t->relayout, 0);
}

TEST_F(Text3DTest, RunsOfStylesBecomeRangesWithTheirMaterialsAndFonts) {
  Text3D* t = Make("AAAA");
  N3D_MATERIAL red = {};
  red.diffuse[0] = red.diffuse[3] = 1.0f;
  red.shadingMode = 9;
  t->SetStyle(nullptr, &red, other_, 1);
  ASSERT_TRUE(t->SetStyleRange(1, 1, 2));
  // The styles run 0, 1, 1, 0: one, two and one characters, at two triangles each.
  EXPECT_EQ(RangeCounts(t), (std::vector<uint16_t>{2, 4, 2}));
  const N3D_COMPONENT& c = *t->component;
  EXPECT_EQ(c.materials[0], t->styles[0].material);
  // The range uses the material held by the style, not the red template, which lives on this
  // test's stack.
  EXPECT_EQ(c.materials[1], t->styles[1].material);
  EXPECT_EQ(c.materials[2], t->styles[0].material);
  EXPECT_EQ(c.textures[1], other_->GetTexture());
  EXPECT_EQ(c.firstTriangles[1], 2u);
  // First triangles are running sums of the counts: 0, then 2, then 2 + 4 = 6.
  EXPECT_EQ(c.firstTriangles[2], 6u);
  EXPECT_EQ(t->styles[1].material->diffuse[1], 0.0f);
  // Style 1's quads take the other font's texels.
  EXPECT_FLOAT_EQ(c.triangleSet->vertices[4].u, 100.0f / 256);
  // Back to one style: one range, none left over from before.
  ASSERT_TRUE(t->SetStyleRange(0, 0, 3));
  EXPECT_EQ(RangeCounts(t), (std::vector<uint16_t>{8}));
}

TEST_F(Text3DTest, AStyleWithoutMaterialMakesNoRange) {
  Text3D* t = Make("ABA");
  ASSERT_TRUE(t->SetStyleRange(1, 1, 1));  // style 1 has no material
  // Both As are in style 0 and the undrawn B does not part them, so they make one range of 2 + 2
  // triangles.
  EXPECT_EQ(RangeCounts(t), (std::vector<uint16_t>{4}));
  EXPECT_NE(t->component->materials[0], nullptr);
  EXPECT_EQ(t->charStyles[1].drawn, 0);
  EXPECT_EQ(t->component->triangleSet->vertices[4].x, 8 + 6);  // B still took its place
  t->SetStyleRange(1, 0, 2);
  EXPECT_EQ(t->component->rangeCount, 0);
  t->Render(nullptr);  // nothing to draw
}

TEST_F(Text3DTest, ASpaceMovesTheFollowingCharactersWithoutAQuad) {
  Text3D* t = Make("A A");
  EXPECT_EQ(t->component->triangleSet->triangleCount, 4);
  EXPECT_EQ(t->charStyles[1].drawn, 0);
  // The second A starts after the first one's advance of 8 and the space's 4.
  EXPECT_EQ(t->component->triangleSet->vertices[4].x, 8 + 4);
  EXPECT_EQ(RangeCounts(t), (std::vector<uint16_t>{4}));
}

TEST_F(Text3DTest, AlignmentMovesEveryQuadInTheBox) {
  struct Case {
    // The box from 20 to 220 is 200 wide and W takes 50, leaving 150. Alignment 1 shifts by half
    // of that, 2 by all of it, and 3 acts like 0.
    uint32_t alignment;
    float shift;
  } cases[] = {{0, 0}, {1, 75}, {2, 150}, {3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alignment);
    Text3D* t = Make("W");  // 50 wide, advance 50
    t->SetLayout(20, 220, c.alignment);
    const N3D_TRIANGLESET* set = t->component->triangleSet;
    EXPECT_EQ(set->vertices[0].x, 20 + c.shift);
    EXPECT_EQ(set->vertices[1].x, 70 + c.shift);
    EXPECT_EQ(t->bounds[0], 20 + c.shift);
    EXPECT_EQ(t->bounds[2], 70 + c.shift);
    N3D_DestroyEntity(t);
  }
}

TEST_F(Text3DTest, StyleRangesAreClampedToTheText) {
  Text3D* t = Make("AAAAAAAAAA");
  // Both ends are inclusive: -5 becomes 0 and 1000 becomes 9, the last character.
  EXPECT_TRUE(t->SetStyleRange(2, -5, 1000));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(t->charStyles[i].style, 2u) << i;
  // Refused are a reversed range, one starting past the end, and styles outside 0 to 3.
  EXPECT_FALSE(t->SetStyleRange(1, 5, 4));
  EXPECT_FALSE(t->SetStyleRange(1, 20, 30));
  EXPECT_FALSE(t->SetStyleRange(4, 0, 3));
  EXPECT_FALSE(t->SetStyleRange(-1, 0, 3));
  // The refused calls left the styles as they were.
  EXPECT_EQ(t->charStyles[0].style, 2u);
  Text3D* empty = Make(nullptr);
  // With no text even a reversed range is accepted, as there is nothing to restyle.
  EXPECT_TRUE(empty->SetStyleRange(1, 5, 4));
}

TEST_F(Text3DTest, TextBeyondTheSharedBuffersIsCut) {
  Text3D* t = Make(std::string(300, 'A').c_str());
  const N3D_TRIANGLESET* set = t->component->triangleSet;
  EXPECT_EQ(set->vertexCount, kText3DMaxVertices);
  EXPECT_EQ(set->triangleCount, kText3DMaxTriangles);
  // Characters 0 to 255 fill the buffers with 512 triangles; the next one is cut.
  EXPECT_EQ(t->charStyles[255].drawn, 1);
  EXPECT_EQ(t->charStyles[256].drawn, 0);
  EXPECT_EQ(RangeCounts(t), (std::vector<uint16_t>{512}));
  // A shorter text afterwards is whole again.
  t->SetText("AB");
  EXPECT_EQ(t->component->triangleSet->triangleCount, 4);
}

TEST_F(Text3DTest, DestroyingReleasesWhatItOwns) {
  // Taken before the text is made, so the checks at the end compare with the same starting point.
  const int materials = gMaterialPool.Used(), components = gComponentPool.Used();
  const int sets = gTriangleSetPool.Used(), entities = gEntityPool.Used();
  Text3D* t = Make("AB");
  N3D_MATERIAL templ = {};
  templ.shadingMode = 9;
  for (int style = 1; style < kText3DStyleCount; ++style) t->SetStyle(nullptr, &templ, nullptr, style);
  // The default material of style 0 plus one for each of the three styles set above.
  EXPECT_EQ(gMaterialPool.Used(), materials + 4);
  EXPECT_TRUE(N3D_DestroyEntity(t));
  EXPECT_EQ(gMaterialPool.Used(), materials);
  EXPECT_EQ(gComponentPool.Used(), components);
  EXPECT_EQ(gTriangleSetPool.Used(), sets);
  EXPECT_EQ(gEntityPool.Used(), entities);
}

TEST_F(Text3DTest, RenderTurnsDepthWritesOffAroundTheText) {
  Text3D* t = Make("A");
  N3D_SetRenderStateBits(kRenderStateDepthWrite | kRenderStateDepthTest, true);
  t->Render(nullptr);
  // Both bits must be set again after the render, so that whatever is drawn next finds the state
  // it had before.
  EXPECT_EQ(N3D_GetRenderStateBits() & 0x3, 0x3u);
}

}  // namespace
