/*
 * Checks how BMP, TGA and PPM files become textures and which damaged files the decoders refuse.
 * Most tests build a small picture, encode it with the writers in tools, store it in a temporary
 * game folder and load it back by its game name. They then compare pixels, format, reference count
 * or mip levels with values worked out by hand. The last test needs no folder: it hands bytes in
 * memory straight to the decoders. A wanted format of 0 keeps the format the file leads to, while
 * 5 and 6 ask for a conversion.
 */
#include "engine/image_readers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <utility>
#include <string>
#include <vector>

#include "engine/texture.h"
#include "platform/home.h"
#include "tests/engine/engine_fixture.h"
#include "tests/temp_folder.h"
#include "tools/image_writer.h"

namespace {

using tools::Image;
using tools::Rgba;

constexpr Rgba kRed = {255, 0, 0, 255}, kGreen = {0, 255, 0, 255}, kBlue = {0, 0, 255, 255},
               kWhite = {255, 255, 255, 255};

// Textures read from a game folder of their own: "data\textures\".
class ImageReaderTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Read before the folder is changed; otherwise TearDown would put the temporary folder back
    // instead of the earlier one.
    savedGameFolder_ = platform::GameFolder();
    ASSERT_TRUE(platform::SetGameFolder(folder_.path()));
    textures_ = folder_.path() + "/data/textures";
    std::filesystem::create_directories(textures_);
  }
  void TearDown() override {
    EngineTest::TearDown();
    // folder_ is a member and so outlives TearDown: the game folder has stopped pointing at it by
    // the time it is destroyed.
    platform::SetGameFolder(savedGameFolder_);
  }
  // Returns the name the game would use, with backslashes, so the result can go straight into
  // Load. The check is an EXPECT because gtest's ASSERT macros only work in functions returning
  // void.
  std::string Write(const std::string& name, const std::string& bytes) {
    EXPECT_TRUE(tools::WriteImageFile(textures_ + "/" + name, bytes));
    return "data\\textures\\" + name;
  }
  N3D_TEXTURE* Load(const std::string& gameName, uint32_t wanted) {
    // Starts as null because the loader's result is not looked at here: a null return is how the
    // tests recognise a refused file.
    N3D_TEXTURE* texture = nullptr;
    N3D_LoadTexture(&texture, gameName.c_str(), wanted, 0);
    return texture;
  }
  // The 16-bit pixels of a 5-6-5 texture, top row first.
  static std::vector<uint16_t> Pixels565(const N3D_TEXTURE* t) {
    std::vector<uint16_t> out(size_t(t->width) * t->height);
    const auto* p = static_cast<const uint8_t*>(t->pixels);
    // Puts each pixel together low byte first, so the result does not depend on the byte order or
    // alignment of the host.
    for (size_t i = 0; i < out.size(); ++i) out[i] = uint16_t(p[i * 2] | p[i * 2 + 1] << 8);
    return out;
  }

  TempFolder folder_;
  std::string textures_;

 private:
  std::string savedGameFolder_;
};

// Red, green on top; blue, white below.
Image Quad() {
  Image image(2, 2);
  image.At(0, 0) = kRed;
  image.At(1, 0) = kGreen;
  image.At(0, 1) = kBlue;
  image.At(1, 1) = kWhite;
  return image;
}

// Encodes with a fixed palette of four colours. A pixel of any other colour adds no index and
// would leave the index list too short, so only pictures made of these four may be passed.
std::string Bmp8(const Image& image) {
  std::vector<Rgba> palette = {kWhite, kBlue, kGreen, kRed};
  std::vector<uint8_t> indices;
  for (const Rgba& c : image.pixels)
    for (uint8_t i = 0; i < palette.size(); ++i)
      if (std::memcmp(&palette[i], &c, 3) == 0) indices.push_back(i);
  return tools::BmpWrite8(image.width, image.height, indices, palette, 4);
}
// These wrappers bring writers with extra arguments to one signature, so that they fit the
// function pointers in the table of files and the calls to WriteMipFolders.
std::string Tga15Bottom(const Image& i) { return tools::TgaWrite(i, 15, false); }
std::string Tga16Top(const Image& i) { return tools::TgaWrite(i, 16, true); }
std::string Tga24Bottom(const Image& i) { return tools::TgaWrite(i, 24, false); }
std::string Tga32Top(const Image& i) { return tools::TgaWrite(i, 32, true); }
std::string Ppm(const Image& i) { return tools::PpmWrite(i, true); }

// The colour of pixel i of a texture in the formats the readers give.
Rgba ColourAt(const N3D_TEXTURE* t, size_t i) {
  const auto* p = static_cast<const uint8_t*>(t->pixels);
  // Widens five bits to eight by repeating the top bits at the bottom, so both ends are exact: 31
  // gives 248 | 7 = 255, and 0 stays 0.
  auto five = [](uint32_t v) { return uint8_t(v << 3 | v >> 2); };
  switch (t->format) {
    case 2: {
      const uint8_t* e = t->palette + p[i] * 4;
      return Rgba{e[0], e[1], e[2], 255};
    }
    case 7: {
      uint32_t v = uint32_t(p[i * 2] | p[i * 2 + 1] << 8);
      return Rgba{five(v >> 10 & 31), five(v >> 5 & 31), five(v & 31), uint8_t(v >> 15 ? 255 : 0)};
    }
    case 8: return Rgba{p[i * 3 + 2], p[i * 3 + 1], p[i * 3], 255};
    case 9: return Rgba{p[i * 4 + 2], p[i * 4 + 1], p[i * 4], p[i * 4 + 3]};
    // Matches no pixel of Quad, so an unexpected format fails the comparison.
    default: return Rgba{1, 2, 3, 4};
  }
}

TEST_F(ImageReaderTest, EveryReaderGivesTheSameColoursTopRowFirst) {
  const struct {
    const char* name;
    std::string (*write)(const Image&);
    uint32_t format;
  } files[] = {{"q24.bmp", tools::BmpWrite24, 8}, {"q8.bmp", Bmp8, 2},
               {"q15.tga", Tga15Bottom, 7},       {"q16.tga", Tga16Top, 7},
               {"q24.tga", Tga24Bottom, 8},       {"q32.tga", Tga32Top, 9},
               {"q.ppm", Ppm, 8}};
  const Image quad = Quad();
  for (const auto& file : files) {
    N3D_TEXTURE* t = Load(Write(file.name, file.write(quad)), 0);
    ASSERT_NE(t, nullptr) << file.name;
    EXPECT_EQ(t->format, file.format) << file.name;
    for (size_t i = 0; i < 4; ++i) {
      Rgba c = ColourAt(t, i);
      // Alpha is expected to be 255 throughout, so the 15-bit file must also come out with the top
      // bit of each format 7 pixel set. Quad's channels are only 0 or 255, which five bits hold
      // without loss.
      EXPECT_EQ(std::vector<int>({c.r, c.g, c.b, c.a}),
                std::vector<int>({quad.pixels[i].r, quad.pixels[i].g, quad.pixels[i].b, 255}))
          << file.name << " pixel " << i;
    }
  }
}

TEST_F(ImageReaderTest, ConvertedFilesAgreeWhateverTheirSource) {
  // A 24-bit file, a palettised one and a .ppm of one picture give the same
  // 5-6-5 pixels.
  const std::vector<uint16_t> expected = {0xF800, 0x07E0, 0x001F, 0xFFFF};
  // The first pair spells out its type because the loop takes the element type of the list from
  // it; the bare braces after it have none. Full red is 31 << 11 = 0xF800, full green 63 << 5 =
  // 0x07E0.
  for (const auto& [name, bytes] : {std::pair<const char*, std::string>{"c24.bmp", tools::BmpWrite24(Quad())},
                                    {"c8.bmp", Bmp8(Quad())},
                                    {"c.ppm", tools::PpmWrite(Quad())},
                                    {"c.tga", tools::TgaWrite(Quad(), 24, true)}}) {
    N3D_TEXTURE* t = Load(Write(name, bytes), 5);
    ASSERT_NE(t, nullptr) << name;
    EXPECT_EQ(t->format, 5u) << name;
    EXPECT_EQ(Pixels565(t), expected) << name;
  }
}

TEST_F(ImageReaderTest, OddWidthBmpRowsArePaddedToFourBytes) {
  // One pixel wide: three bytes and one of padding per row.
  Image column(1, 4);
  column.At(0, 0) = kRed;
  column.At(0, 1) = kGreen;
  column.At(0, 2) = kBlue;
  column.At(0, 3) = kWhite;
  N3D_TEXTURE* t = Load(Write("column.bmp", tools::BmpWrite24(column)), 5);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Pixels565(t), (std::vector<uint16_t>{0xF800, 0x07E0, 0x001F, 0xFFFF}));

  std::vector<uint8_t> pixels;
  N3D_BMPINFO info;
  uint8_t palette[kPaletteBytes];
  uint32_t format = 0, size = 0;
  Image wide(3, 2, kGreen);
  wide.At(2, 1) = kRed;
  Write("wide.bmp", tools::BmpWrite24(wide));
  ASSERT_TRUE(N3D_ReadBmp("data\\textures\\wide.bmp", &pixels, &info, palette, &format, &size));
  EXPECT_EQ(size, 18u);  // tight rows, bottom row first
  // The red pixel (2, 1) is the last of the bottom row, which comes first: bytes 6 to 8, in the
  // order blue, green, red. The file pads each 9-byte row to 12, but the size above is 2 x 9.
  EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + 6, pixels.begin() + 9),
            (std::vector<uint8_t>{0, 0, 255}));
}

TEST_F(ImageReaderTest, NamesInAnyCaseLoadOnceAndEndingsChooseTheReader) {
  Write("wall.bmp", tools::BmpWrite24(Quad()));
  N3D_TEXTURE* a = Load("data\\textures\\wall.bmp", 0);
  N3D_TEXTURE* b = Load("DATA\\TEXTURES\\WALL.BMP", 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->refCount, 2);
  // The content is a valid BMP, so only the ending can be the reason for the refusal.
  Write("wall.png", tools::BmpWrite24(Quad()));
  EXPECT_EQ(Load("data\\textures\\wall.png", 0), nullptr);
  EXPECT_EQ(Load("data\\textures\\missing.tga", 0), nullptr);
  // Being oblong is not what matters, as an 8 x 4 texture loads in the mip test below; 48 is not a
  // power of two.
  Image notSquare(64, 48);
  EXPECT_EQ(Load(Write("odd.bmp", tools::BmpWrite24(notSquare)), 0), nullptr);
}

TEST_F(ImageReaderTest, MipLevelsComeFromTheMipFolders) {
  Image base(8, 4, kRed);
  Write("m.tga", tools::TgaWrite(base, 24, false));
  ASSERT_TRUE(tools::WriteMipFolders(textures_, "m.tga", base, Tga24Bottom));
  N3D_TEXTURE* t = Load("data\\textures\\m.tga", 0);
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(t->flags & kTextureHasMips);
  // 4x2, 2x1, 1x1: the 1x1 level ends the chain.
  for (int level = 0; level < 3; ++level) EXPECT_NE(t->mipLevels[level], nullptr) << level;
  EXPECT_EQ(t->mipLevels[3], nullptr);
  // Byte 2 is red in the blue, green, red order of a 24-bit texture.
  EXPECT_EQ(static_cast<uint8_t*>(t->mipLevels[2])[2], 255);
}

TEST_F(ImageReaderTest, AMipLevelOfTheWrongSizeOrFormatEndsTheSearch) {
  Image base(8, 8, kBlue);
  Write("s.bmp", tools::BmpWrite24(base));
  ASSERT_TRUE(tools::WriteMipFolders(textures_, "s.bmp", base, tools::BmpWrite24));
  // Level 2 is replaced by one of the wrong size.
  tools::WriteImageFile(textures_ + "/mipmaps/mm2/s.bmp", tools::BmpWrite24(Image(4, 4)));
  N3D_TEXTURE* s = Load("data\\textures\\s.bmp", 0);
  ASSERT_NE(s, nullptr);
  // Entry 0 holds level 1, so the file replaced in mm2 belongs to entry 1. It should be 2 x 2 for
  // an 8 x 8 base; the good level before it is kept.
  EXPECT_NE(s->mipLevels[0], nullptr);
  EXPECT_EQ(s->mipLevels[1], nullptr);
  EXPECT_EQ(s->mipLevels[2], nullptr);  // level 3 exists but is not read

  // A level in another format would be read past its end by the device.
  Write("f.bmp", tools::BmpWrite24(base));
  // The base is 24-bit (format 8) and these levels are palettised (format 2), so the very first
  // one ends the search.
  ASSERT_TRUE(tools::WriteMipFolders(textures_, "f.bmp", base, Bmp8));
  N3D_TEXTURE* f = Load("data\\textures\\f.bmp", 0);
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->flags & kTextureHasMips);
  // No mip folders: no levels, no error.
  N3D_TEXTURE* plain = Load(Write("plain.ppm", tools::PpmWrite(base)), 0);
  ASSERT_NE(plain, nullptr);
  // Without levels the array itself is null, so it must be tested before an entry is read.
  EXPECT_EQ(plain->mipLevels, nullptr);
}

TEST_F(ImageReaderTest, ThirtyTwoBitTgaToFourBitsKeepsTheTopNibbles) {
  Image image(2, 1, Rgba{0x3F, 0x2F, 0x1F, 0x4F});
  N3D_TEXTURE* t = Load(Write("alpha.tga", tools::TgaWrite(image, 32, true)), 6);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->format, 6u);
  EXPECT_TRUE(t->flags & kTextureHasAlpha);
  // The channels are cut, not rounded: red 0x3F gives 3. Together they form 0x4321, with alpha on
  // top, then red, green and blue, stored low byte first.
  EXPECT_EQ(static_cast<uint8_t*>(t->pixels)[0], 0x21);
  EXPECT_EQ(static_cast<uint8_t*>(t->pixels)[1], 0x43);
}

// Damaged and unsupported files are refused by the decoders.
std::string Cut(std::string s, size_t n) { return s.substr(0, s.size() - n); }
// Takes its string by value, so one good file can serve as the source of many damaged ones.
std::string Poke(std::string s, size_t at, char value) {
  s[at] = value;
  return s;
}

TEST(ImageDecoders, BadFilesAreRefused) {
  platform::DebugOutputSetQuiet(true);
  const std::string bmp = tools::BmpWrite24(Quad()), bmp8 = Bmp8(Quad());
  const std::string tga = tools::TgaWrite(Quad(), 24, false), ppm = tools::PpmWrite(Quad());
  // Each row spoils one thing in a good file. In a BMP, byte 13 is the top of the pixel offset, 28
  // the bit depth, 30 the compression, and 47 the second byte of the colour count, where 1 adds
  // 256. In a TGA, byte 0 is the length of the id, 2 the image type and 16 the bit depth. The PPM
  // rows with a bad header mostly carry the full pixel data, so that a short file is not the
  // reason for refusal.
  const struct {
    const char* what;
    std::string bytes;
    bool (*decode)(const uint8_t*, size_t, const char*, N3D_IMAGE*);
  } bad[] = {
      {"bmp cut", Cut(bmp, 1), nullptr},
      {"bmp magic", Poke(bmp, 0, 'X'), nullptr},
      {"bmp 16-bit", Poke(bmp, 28, 16), nullptr},
      {"bmp compressed", Poke(bmp, 30, 1), nullptr},
      {"bmp palette cut", Cut(bmp8, bmp8.size() - 60), nullptr},
      {"bmp many colours", Poke(bmp8, 47, 1), nullptr},
      {"bmp offset", Poke(bmp, 13, 0x7F), nullptr},
      {"tga cut", Cut(tga, 1), N3D_DecodeTga},
      {"tga header", tga.substr(0, 17), N3D_DecodeTga},
      {"tga 8-bit", Poke(tga, 16, 8), N3D_DecodeTga},
      {"tga compressed", Poke(tga, 2, 10), N3D_DecodeTga},
      {"tga id", Poke(tga, 0, 4), N3D_DecodeTga},
      {"ppm cut", Cut(ppm, 1), N3D_DecodePpm},
      {"ppm magic", Poke(ppm, 1, '3'), N3D_DecodePpm},
      {"ppm 65535", "P6 2 2 65535\n" + std::string(24, '\0'), N3D_DecodePpm},
      {"ppm fifth value", "P6 2 2 255 7\n" + std::string(12, '\0'), N3D_DecodePpm},
      {"ppm no maximum", "P6 2 2\n", N3D_DecodePpm},
      {"ppm long line", "P6 " + std::string(300, ' ') + "2 2 255\n" + std::string(12, '\0'),
       N3D_DecodePpm},
      {"empty", "", N3D_DecodePpm},
  };
  for (const auto& b : bad) {
    N3D_IMAGE image;
    N3D_BMPINFO info;
    const auto* data = reinterpret_cast<const uint8_t*>(b.bytes.data());
    // A null decoder in the table stands for BMP, whose function takes an extra info argument and
    // does not fit the pointer type.
    bool ok = b.decode ? b.decode(data, b.bytes.size(), b.what, &image)
                       : N3D_DecodeBmp(data, b.bytes.size(), b.what, &image, &info);
    EXPECT_FALSE(ok) << b.what;
  }
  // A header on one line, and comments anywhere between the values, are read.
  N3D_IMAGE image;
  std::string oneLine = "P6 1 1 255\n" + std::string("\x01\x02\x03", 3);
  ASSERT_TRUE(N3D_DecodePpm(reinterpret_cast<const uint8_t*>(oneLine.data()), oneLine.size(), "",
                            &image));
  // The file stores red, green, blue as 1, 2, 3; the decoder hands them over as blue, green, red.
  EXPECT_EQ(image.pixels, (std::vector<uint8_t>{3, 2, 1}));
  platform::DebugOutputSetQuiet(false);
}

}  // namespace
