/*
 * Builds .qz4 models in memory, loads them and checks the component, materials, textures, triangle
 * set and offset that result. SquareModel gives a small valid model; a test alters a few of its
 * fields, or patches bytes of the written file, and Load stores it in the temporary game folder
 * and calls the engine. The component is then looked up by the name stored inside the file, not by
 * the path. Pool counts show what a load leaves behind, so loops over cases release everything
 * first. The last test installs engine-wide hooks and has to remove them again.
 */
#include "engine/model_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/material.h"
#include "engine/texture.h"
#include "engine/model_records.h"
#include "fs/little_endian.h"
#include "platform/debug_output.h"
#include "tests/engine/model_fixture.h"

namespace {

using tools::ModelTag;

// The path given to the load. The component it yields is called "body" because the file says so,
// not because the path ends that way.
const char* const kCarBody = "data\\models\\car\\body";

// Overwrites four bytes, least significant first. It is used for counts and for four-character
// tags alike, and the string must already reach to at + 3.
void SetLe32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = char(value >> (8 * i));
}

class ModelReaderTest : public ModelFileTest {
 protected:
  // The square as component "body" in two groups of one triangle, the
  // second textured "paint"; the vertex order kept. Its hierarchy's first
  // part lies at (0.00005, -0.00002, 3).
  static tools::Model SquareModel(uint32_t version = tools::kModelVersion4) {
    tools::Model model;
    model.version = version;
    // Without this flag the vertices are renumbered in the order the triangles first use them, and
    // checks by vertex index would depend on the triangles.
    model.flags = tools::kModelKeepVertexOrder;
    model.components.push_back(SquareComponent());
    tools::ModelHierarchy h;
    // The first two values are small enough to be made exactly 0 by the load, while 3 passes
    // unchanged. The second part's (1, 2, 3) must not turn up as the offset.
    h.parts = {{"body", {0.00005f, -0.00002f, 3.0f}}, {"wheel", {1, 2, 3}}};
    // The byte positions in the bad-file test are worked out for these counts and two parts;
    // changing any of them moves the chunks that follow.
    h.lodsPerPart = 1;
    h.relations = 1;
    h.partComponents = 2;
    model.hierarchies.push_back(h);
    return model;
  }
  static tools::ModelComponent SquareComponent() {
    tools::ModelComponent c;
    c.name = "body";
    c.vertices = Square();
    c.triangles = SquareTriangles();
    c.groups = tools::ModelGroupRuns({1, 1});
    // A value of its own, so that the loaded material can be traced back to group 0.
    c.groups[0].diffuse[1] = 0.25f;
    c.groups[1].texture = "paint";
    return c;
  }
  // Adds the ending for the file and gives the engine the name without it. The default for
  // specular is on.
  bool Load(const std::string& bytes, float* offset = nullptr, uint8_t specular = 1) {
    Write(std::string(kCarBody) + ".qz4", bytes);
    return N3D_LoadModel(kCarBody, offset, specular);
  }
  // Searches the whole pool by component name. The pointer starts as null, so a search that stores
  // nothing gives null.
  static N3D_COMPONENT* Loaded(const char* name = "body") {
    N3D_COMPONENT* c = nullptr;
    N3D_FindComponent(&c, name, 0, gComponentPool.Capacity() - 1);
    return c;
  }
};

TEST_F(ModelReaderTest, AWrittenModelLoadsIntoItsComponentAlikeInBothVersions) {
  for (uint32_t version : {tools::kModelVersion4, tools::kModelVersion5}) {
    SCOPED_TRACE(version);
    // Without this the second version would find the component of the first under the same name,
    // and its results could hide a fault in its own load.
    N3D_ReleaseAll();
    WriteTexture("data\\models\\car\\paint.bmp");
    // Filled with 9 so that the zeros expected below must have been written by the load.
    float offset[3] = {9, 9, 9};
    ASSERT_TRUE(Load(tools::ModelWrite(SquareModel(version)), offset));
    // The first part's offset, its components near 0 made exactly 0.
    EXPECT_EQ(offset[0], 0.0f);
    EXPECT_EQ(offset[1], 0.0f);
    EXPECT_EQ(offset[2], 3.0f);
    // One component with one set, a material for each of the two groups, and one texture, since
    // group 0 has none.
    EXPECT_EQ(Pools(), (EnginePoolUse{1, 1, 2, 1}));

    N3D_COMPONENT* c = Loaded();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->rangeCount, 2);
    // Group 0 takes one triangle, so group 1 starts at triangle 1.
    EXPECT_EQ(c->firstTriangles[1], 1u);
    EXPECT_EQ(c->triangleCounts[0], 1);
    EXPECT_EQ(c->textures[0], nullptr);
    ASSERT_NE(c->textures[1], nullptr);
    EXPECT_STREQ(c->textures[1]->name, "data\\models\\car\\paint.bmp");
    // One textured group out of two is enough to set the flag.
    EXPECT_EQ(c->flags, kComponentTextured);
    EXPECT_EQ(c->materials[0]->shadingMode, 3u);
    EXPECT_EQ(c->materials[0]->diffuse[1], 0.25f);
    EXPECT_EQ(c->materials[1]->shadingMode, 9u);

    const N3D_TRIANGLESET* set = c->triangleSet;
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->vertexCount, 4);
    EXPECT_EQ(set->triangleCount, 2);
    EXPECT_EQ(set->triangles[1].v[2], 3);
    EXPECT_EQ(set->vertices[2].x, 1.0f);
    EXPECT_EQ(set->vertices[3].v, 1.0f);
    EXPECT_EQ(set->facePlanes[1].nz, 1.0f);
    // The square lies in the plane z = 0, so its distance along the normal (0, 0, 1) is 0.
    EXPECT_EQ(set->facePlanes[1].d, 0.0f);
  }
}

TEST_F(ModelReaderTest, MaterialsTakeModeFlagsAndPowerFromTheGroupAndItsTexture) {
  // Each row gives the group's input and then the material expected. Mode 3 is plain and 4
  // specular; with a texture they become 9 and 10. Power survives only in the specular modes.
  // Transparency needs record bit 1: with it, 0.5 is kept and the flags become 0x21; without it,
  // 0.5 turns into 0 and the flags stay 0.
  const struct {
    const char* what;
    float specular, power;
    uint8_t loadSpecular;
    uint32_t recordFlags;
    float transparency;
    const char* texture;
    uint32_t mode, flags;
    float wantPower, wantTransparency;
    bool keyed;
  } cases[] = {
      {"no specular colour", 0, 20, 1, 0, 0, "", 3, 0, 0, 0, false},
      {"specular colour", 0.5f, 20, 1, 0, 0, "", 4, 0, 20, 0, false},
      {"specular off for the load", 0.5f, 20, 0, 0, 0, "", 3, 0, 0, 0, false},
      {"negative specular colour", -1, 20, 1, 0, 0, "", 3, 0, 0, 0, false},
      {"textured and specular", 0.5f, 8, 1, 0, 0, "paint", 10, 0, 8, 0, false},
      {"texture not found", 0, 0, 1, 0, 0, "nothing", 3, 0, 0, 0, false},
      {"translucent", 0, 0, 1, 1, 0.5f, "", 3, 0x21, 0, 0.5f, false},
      {"opaque drops transparency", 0, 0, 1, 0, 0.5f, "", 3, 0, 0, 0, false},
      {"two-sided and passed bits", 0, 0, 1, 2 | 4, 0, "", 3, 6, 0, 0, false},
      {"colour-keyed texture", 0, 0, 1, 8, 0, "paint", 9, 8, 0, 0, true},
      // A texture with alpha: flags exactly 0x11, no power, no key.
      {"alpha texture", 0.5f, 8, 1, 1 | 8, 0.5f, "glass", 9, 0x11, 0, 0.5f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    N3D_ReleaseAll();
    WriteTexture("data\\models\\car\\paint.bmp");
    WriteTexture("data\\models\\car\\glass.tga");
    tools::Model model = SquareModel();
    tools::ModelGroup& g = model.components[0].groups[1];
    for (float& s : g.specular) s = c.specular;
    // Clearing the middle component leaves the first and third to decide: 0.5 makes the group
    // specular, -1 does not.
    g.specular[1] = 0;  // one positive component makes it specular
    g.power = c.power;
    g.flags = c.recordFlags;
    g.transparency = c.transparency;
    g.texture = c.texture;
    // Four different enough values, the last one 0.5, so the comparison below also covers the
    // fourth component, which the key of the .qz3 test leaves at 0.
    const float key[4] = {1, 0, 1, 0.5f};
    std::memcpy(g.colourKey, key, sizeof key);
    ASSERT_TRUE(Load(tools::ModelWrite(model), nullptr, c.loadSpecular));
    const N3D_COMPONENT* component = Loaded();
    ASSERT_NE(component, nullptr);
    const N3D_MATERIAL* m = component->materials[1];
    EXPECT_EQ(m->shadingMode, c.mode);
    // The shared bit is masked out, as the table is about the bits derived from the group and its
    // texture.
    EXPECT_EQ(m->flags & ~kMaterialShared, c.flags);
    EXPECT_EQ(m->specularPower, c.wantPower);
    EXPECT_EQ(m->transparency, c.wantTransparency);
    EXPECT_EQ(m->diffuse[3], 0.0f);
    const N3D_TEXTURE* t = component->textures[1];
    // Modes 9 and 10 are the textured ones in the table, so a texture must be there for exactly
    // those rows. The row naming a file that does not exist falls back to mode 3.
    EXPECT_EQ(t != nullptr, c.mode >= 9);
    if (!t) continue;
    EXPECT_EQ(bool(t->flags & kTextureColourKey), c.keyed);
    if (c.keyed) {
      EXPECT_EQ(std::memcmp(t->colourKey, key, sizeof key), 0);
    }
  }
}

TEST_F(ModelReaderTest, TexturesAreSoughtBesideTheModelAsBmpThenTgaThenPpm) {
  // A row lists the files written and the one that must be found. Where two endings exist the
  // result gives their order: .bmp before .tga before .ppm. The fourth row puts the file outside
  // the model's folder and expects nothing, so there is no fallback to the current folder.
  const struct {
    const char* model;  // %d: the case's own folder
    std::vector<std::string> files;
    const char* found;
  } cases[] = {
      {"m%d\\body", {"m%d\\x%d.ppm"}, "m%d\\x%d.ppm"},
      {"m%d\\body", {"m%d\\x%d.ppm", "m%d\\x%d.tga"}, "m%d\\x%d.tga"},
      {"m%d\\body", {"m%d\\x%d.tga", "m%d\\x%d.bmp"}, "m%d\\x%d.bmp"},
      {"m%d\\body", {"x%d.bmp"}, nullptr},  // not in the model's folder
      {"body", {"x%d.tga"}, "x%d.tga"},     // no folder: the current one
      {"\\body", {"x%d.bmp"}, "x%d.bmp"},  // a backslash first is no folder
  };
  int i = 0;
  for (const auto& c : cases) {
    // The number goes into folder and texture names. Files and loaded textures of earlier rows
    // stay around within the test, and without it they could answer a later search.
    ++i;
    auto named = [i](const char* pattern) {
      char text[64];
      // The number is passed twice for patterns with two places; printf formatting ignores
      // arguments that a pattern does not use. In row 2 "m%d\\x%d.tga" becomes "m2\\x2.tga".
      std::snprintf(text, sizeof text, pattern, i, i);
      return std::string(text);
    };
    SCOPED_TRACE(named(c.model));
    for (const std::string& file : c.files) WriteTexture(named(file.c_str()));
    N3D_TEXTURE* t = N3D_FindModelTexture(named("x%d").c_str(), named(c.model).c_str());
    if (!c.found) {
      EXPECT_EQ(t, nullptr);
      continue;
    }
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->name, named(c.found));
  }
}

TEST_F(ModelReaderTest, IndicesPastTheVerticesNameVertexZeroAndGroupsTakeConsecutiveRuns) {
  tools::Model model = SquareModel();
  tools::ModelComponent& c = model.components[0];
  // Lifts vertex 0 out of the plane of the others, so the plane distance checked at the end tells
  // whether the bad index really became vertex 0.
  c.vertices[0].z = 2;
  c.triangles.push_back({{1, 2, 3}, {0, 0, 1}});  // a third record no group takes
  c.triangles[1].v[0] = 4;                         // the vertex count
  c.groups[0].first = c.groups[0].last = 7;        // only the sizes count
  c.groups[1].first = 0;
  c.groups[1].last = 0;
  c.groups[1].texture.clear();
  ASSERT_TRUE(Load(tools::ModelWrite(model)));
  const N3D_COMPONENT* component = Loaded();
  ASSERT_NE(component, nullptr);
  // Group 0 claims to start at 7 and group 1 at 0, yet group 1 must begin at 1, right after the
  // one triangle of group 0.
  EXPECT_EQ(component->firstTriangles[1], 1u);
  EXPECT_EQ(component->triangleCounts[1], 1);
  const N3D_TRIANGLESET* set = component->triangleSet;
  // The sizes add up to 1 + 1 = 2, so the third triangle record is left out of the set.
  EXPECT_EQ(set->triangleCount, 2);
  EXPECT_EQ(set->triangles[1].v[0], 0);
  // The normal comes from the record, (0, 0, 1), and vertex 0 is now (0, 0, 2), which gives 0 + 0
  // + 2 = 2. The other two corners have z = 0 and would give 0.
  EXPECT_EQ(set->facePlanes[1].d, 2.0f);  // the plane through vertex 0
}

TEST_F(ModelReaderTest, VertexOrderAndReplacedNormalsFollowTheFlags) {
  // The first row is the base; the second adds replaced normals and the third drops the order
  // flag. Vertex 0 has x = 0 and vertex 1 has x = 1, so the x of the first loaded vertex tells
  // which one was put there.
  const struct {
    uint32_t headerFlags, componentFlags;
    float firstX, firstNormalX;
  } cases[] = {
      {tools::kModelKeepVertexOrder, 0, 0, 0},
      {tools::kModelKeepVertexOrder, tools::kModelReplaceNormals, 0, 0.5f},
      {0, 0, 1, 0},  // renumbered: vertex 1 is the first one used
  };
  for (const auto& c : cases) {
    N3D_ReleaseAll();
    tools::Model model = SquareModel();
    model.flags = c.headerFlags;
    tools::ModelComponent& comp = model.components[0];
    comp.flags = c.componentFlags;
    // The triangle now runs 1, 2, 0, so its first corner is no longer vertex 0. With the original
    // 0, 1, 2, keeping the order and renumbering would give the same result.
    comp.triangles[0].v[0] = 1;
    comp.triangles[0].v[1] = 2;
    comp.triangles[0].v[2] = 0;
    comp.vertexNormals = {{0.5f, 0.5f, 0, 0, 0, 0, 0, 0}};  // vertex 0 only
    ASSERT_TRUE(Load(tools::ModelWrite(model)));
    const N3D_TRIANGLESET* set = Loaded()->triangleSet;
    EXPECT_EQ(set->vertices[0].x, c.firstX);
    EXPECT_EQ(set->vertices[0].nx, c.firstNormalX);
    // The replacement list has an entry for vertex 0 alone, so the next vertex must keep its own
    // normal, whose x is 0.
    EXPECT_EQ(set->vertices[1].nx, 0.0f);
  }
}

TEST_F(ModelReaderTest, OtherChunksAreSkippedAndAZeroTagEndsTheFile) {
  // The header offers three component slots while the files below fill one at most; slots left
  // empty are no error.
  const std::string header = tools::ModelHeader(tools::kModelVersion5, 3, 0);
  const std::string comp = tools::ModelComponentChunk(SquareComponent());
  const struct {
    const char* what;
    std::string bytes;
    int components;
  } cases[] = {
      {"header only", header, 0},
      {"zero tag then anything", header + std::string(4, '\0') + "rest", 0},
      {"animations and CMPS first", header + tools::ModelAnimationChunk(10) + tools::ModelCmpsChunk() + comp, 1},
      {"hierarchy without parts", header + tools::ModelHierarchyChunk({}) + comp, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    N3D_ReleaseAll();
    float offset[3] = {5, 5, 5};
    // A file without any component still counts as loaded. None of these has a hierarchy part to
    // take an offset from, so the 5 must be replaced by 0.
    EXPECT_TRUE(Load(c.bytes, offset));
    EXPECT_EQ(gComponentPool.Used(), c.components);
    EXPECT_EQ(offset[2], 0.0f);
  }
}

TEST_F(ModelReaderTest, BadFilesAreRefusedAndLeaveNothingInThePools) {
  const tools::Model model = SquareModel();
  const std::string good = tools::ModelWrite(model);
  const std::string header = tools::ModelHeader(tools::kModelVersion4, 1, 1);
  const std::string comp = tools::ModelComponentChunk(model.components[0]);
  // The header takes 80 bytes, so the component starts at 80 and the hierarchy right after it. The
  // next line adds up the sizes of the hierarchy's records to reach the tags PART, PREL, CHIR and
  // PCMP. These sums fit SquareModel as it stands.
  const size_t hier = 80 + comp.size();
  const size_t part = hier + 40 + 2 * 84, prel = part + 2 * 168, chir = prel + 88, pcmp = chir + 16;
  // Changes one field in a fresh copy of the good file, so a refusal can be put down to that
  // value.
  auto patched = [&](size_t at, uint32_t value) {
    std::string bytes = good;
    SetLe32(bytes, at, value);
    return bytes;
  };
  // Two components that are written in proper form but contradict themselves: one has triangles
  // and no vertices, the other has groups asking for 2 + 1 = 3 triangles out of two.
  tools::ModelComponent bare = model.components[0];
  bare.vertices.clear();
  tools::ModelComponent greedy = model.components[0];
  greedy.groups = tools::ModelGroupRuns({2, 1});
  std::string longAnimation = header + comp + tools::ModelAnimationChunk(0);
  // The chunk starts where the component ends, and the field 56 bytes into it is made to claim
  // 1000, more than the file has left.
  SetLe32(longAnimation, 80 + comp.size() + 56, 1000);
  // Faults in the hierarchy or in later chunks come after a complete component, so these rows also
  // test that what was read before the fault is not left in the pools. The second component is
  // refused because the header gives one slot.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"no HEDR", patched(0, ModelTag("HEDX"))},
      {"version 0003", patched(4, ModelTag("0003"))},
      {"no component slots", patched(44, 0)},
      {"an unknown chunk after the component", header + comp + tools::ModelChunk(ModelTag("ZZZZ"), 8)},
      {"a second component", header + comp + comp},
      {"more than 65535 vertices", patched(80 + 56, 65536)},
      {"no VHDR", patched(80 + 108, ModelTag("VHDX"))},
      {"groups past the triangles", header + tools::ModelComponentChunk(greedy)},
      {"triangles without vertices", header + tools::ModelComponentChunk(bare)},
      {"no PART", patched(part, ModelTag("PARX"))},
      {"no PREL", patched(prel, ModelTag("PREX"))},
      {"no CHIR", patched(chir, ModelTag("CHIX"))},
      {"no PCMP", patched(pcmp, ModelTag("PCMX"))},
      {"more PCMP records than the file", patched(chir + 12, 3)},
      {"animation data past the end", longAnimation},
      {"bytes after the last chunk", good + "ab"},
      {"a huge part count", patched(hier + 8, 0xFFFFFFFF)},
      {"a huge level count", patched(hier + 16, 0xFFFFFFFF)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    N3D_ReleaseAll();
    // The texture file exists so that a load which gets as far as its textures has something to
    // release when it then fails.
    WriteTexture("data\\models\\car\\paint.bmp");
    float offset[3] = {5, 5, 5};
    EXPECT_FALSE(Load(c.bytes, offset));
    EXPECT_EQ(Pools(), (EnginePoolUse{0, 0, 0, 0}));
    EXPECT_EQ(offset[0], 0.0f);
  }
  // A missing file and a name too long are refused as well, here with a null offset, which a
  // caller may pass when it does not want one.
  EXPECT_FALSE(N3D_LoadModel("data\\models\\none", nullptr, 1));
  EXPECT_FALSE(N3D_LoadModel(std::string(256, 'a').c_str(), nullptr, 1));  // with ".qz4": 260
}

// A model of more triangles than a mesh is drawn with is refused with its
// line where it is read, not at each drawn frame.
TEST_F(ModelReaderTest, AModelOfMoreTrianglesThanAMeshIsDrawnWithIsRefusedWhereItIsRead) {
  for (uint32_t count : {kMaxDrawnTriangles, kMaxDrawnTriangles + 1}) {
    SCOPED_TRACE(count);
    N3D_ReleaseAll();
    tools::Model model = SquareModel();
    tools::ModelComponent& c = model.components[0];
    c.triangles.assign(count, c.triangles[0]);
    c.groups = tools::ModelGroupRuns({count});
    bool loaded = false;
    const std::string told = Logged([&] { loaded = Load(tools::ModelWrite(model)); });
    const bool fits = count <= kMaxDrawnTriangles;
    EXPECT_EQ(loaded, fits);
    // The single group has no texture, so a load that fits leaves one material and no texture, and
    // a refused one leaves nothing.
    EXPECT_EQ(Pools(), fits ? (EnginePoolUse{1, 1, 1, 0}) : (EnginePoolUse{0, 0, 0, 0}));
    EXPECT_EQ(told.find("more than 6144 triangles, the most a mesh is drawn with") != std::string::npos, !fits)
        << told;
  }
}

// Tries every length from 0 up to one byte short of the whole file. The bytes go straight to the
// parser, so no file is written for each cut.
TEST_F(ModelReaderTest, EveryCutOfAFileIsRefusedUnlessItEndsBetweenChunks) {
  const std::string good = tools::ModelWrite(SquareModel());
  const size_t componentEnd = 80 + tools::ModelComponentChunk(SquareComponent()).size();
  for (size_t cut = 0; cut < good.size(); ++cut) {
    SCOPED_TRACE(cut);
    N3D_ReleaseAll();
    // Two cuts end between chunks: after the 80-byte header and after the component. Both are
    // accepted although the hierarchy is missing.
    const bool whole = cut == 80 || cut == componentEnd;
    EXPECT_EQ(N3D_LoadModelFromBytes(reinterpret_cast<const uint8_t*>(good.data()), cut, kCarBody,
                                     nullptr, 1),
              whole);
    if (!whole) {
      EXPECT_EQ(Pools(), (EnginePoolUse{0, 0, 0, 0}));
    }
  }
}

// The hooks' answers, and what they were asked.
std::string gHookTexture, gHookModel;
N3D_TEXTURE* gLitTexture = nullptr;
// Holds a copy, so the template can be looked at after the load. Each call overwrites it, and the
// checks expect to find the last group's values.
N3D_MATERIAL gHookTemplate;
N3D_MATERIAL* gHookMaterial = nullptr;

TEST_F(ModelReaderTest, HooksTakeOverTextureLookUpAndMaterialCreation) {
  ASSERT_TRUE(N3D_CreateTexture(&gLitTexture, "l_lit", 4, 4, nullptr, nullptr, 8, false));
  gLitTexture->flags |= 0x20;  // the game's "l_" texture
  N3D_MATERIAL templ = {};
  // Made before the hook is installed, so this material comes from the engine itself and can serve
  // as the hook's answer.
  ASSERT_TRUE(N3D_CreateMaterial(&gHookMaterial, &templ, false));
  N3D_SetModelTextureHook([](const char* texture, const char* model) {
    gHookTexture = texture;
    gHookModel = model;
    ++gLitTexture->refCount;  // a reference for the model, as a texture load gives
    return gLitTexture;
  });
  N3D_SetMaterialCreateHook([](const N3D_MATERIAL* t) {
    gHookTemplate = *t;
    return gHookMaterial;
  });
  EXPECT_NE(N3D_GetMaterialCreateHook(), nullptr);
  WriteTexture("data\\models\\car\\paint.bmp");  // never looked at
  tools::Model model = SquareModel();
  // With an ordinary texture, specular colour and power would give mode 10. The flag set on the
  // hook's texture must lead to mode 5 instead, with the power kept.
  for (float& s : model.components[0].groups[1].specular) s = 1;
  model.components[0].groups[1].power = 4;
  // The result is stored and checked after both hooks are removed. A failed ASSERT leaves the test
  // at once, and the hooks would then stay installed for later tests.
  const bool loaded = Load(tools::ModelWrite(model));
  N3D_SetModelTextureHook(nullptr);
  N3D_SetMaterialCreateHook(nullptr);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(gHookTexture, "paint");
  EXPECT_EQ(gHookModel, kCarBody);
  const N3D_COMPONENT* c = Loaded();
  EXPECT_EQ(c->textures[1], gLitTexture);
  EXPECT_EQ(c->materials[1], gHookMaterial);
  EXPECT_EQ(gHookTemplate.shadingMode, 5u);  // stays 5 with a power
  EXPECT_EQ(gHookTemplate.specularPower, 4.0f);
  // The one texture is the hook's own, which shows that paint.bmp was not loaded beside it.
  EXPECT_EQ(gTexturePool.Used(), 1);
  EXPECT_EQ(N3D_GetMaterialCreateHook(), nullptr);
}

}  // namespace
