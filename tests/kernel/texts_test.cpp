/*
 * Checks the text table by id and the text scale that goes with the chosen language. The table
 * test compares chosen ids with literal strings, then checks ids that share a text and the number
 * of filled entries. The placeholder test runs each text through Conversions, so a text whose
 * arguments change type or order fails before a caller formats it wrongly. The scale test depends
 * on its order of calls: a language is selected first and the setter is installed afterwards.
 */
#include "kernel/texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace {

// The printf conversions of a text, in order ("%02d:%02d" gives "dd").
std::string Conversions(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p != '%') continue;
    // Steps past the percent sign, then over flags, width and precision. The letter after them is
    // recorded, so a length modifier would be recorded in place of its conversion, and "%%" would
    // give "%".
    ++p;
    while (*p && std::strchr("0123456789.-+ #", *p)) ++p;
    // A text that ends inside a conversion stops here; otherwise the loop's own ++p would step
    // past the terminator.
    if (!*p) break;
    out.push_back(*p);
  }
  return out;
}

TEST(Texts, IdsAndTheirTexts) {
  struct Case {
    int id;
    const char* text;
  } cases[] = {
      {0, ""},
      {9, ""},
      {608, ""},
      {-1, ""},
      {609, ""},
      {1 << 30, ""},
      {1, "yes"},
      {8, "ignore"},
      {42, "Insert coins"},
      {96, "style car"},
      {81, "style car"},
      {317, "If you choose to overwrite this\ngame all data will be lost.\n\nOverwrite \"%s\"?"},
      {333,
       "The Speedar Group talk fast, \nwalk fast, race fast.\n\nThey drive Anassi cars, the\n"
       "quickest machines in the\ncompetition."},
      {558,
       "  Turn wheel to change letter\nRight button to insert letter\nLeft button to delete\n"
       "Accelerate to continue..."},
      {566,
       "      Operate accelerator ,brake and steering wheel\nand describe 3 full circles...\n\n"
       "Leave cross centered and press right button."},
      {607, "Espanol"},
  };
  for (const Case& c : cases) EXPECT_STREQ(GetText(c.id), c.text) << c.id;
  // Shared texts read the same wherever they are used.
  for (auto [a, b] : {std::pair{331, 523}, {334, 526}, {81, 96}, {455, 467}, {68, 156}, {62, 311},
                      {115, 161}, {180, 267}})
    EXPECT_STREQ(GetText(a), GetText(b)) << a << " " << b;

  // The total catches an entry lost or gained at an id that the cases above don't name.
  int filled = 0;
  for (int id = 0; id < kTextCount; ++id) filled += GetText(id)[0] != '\0';
  EXPECT_EQ(filled, 487);
  // The legal notice is three lines.
  std::string notice = GetText(43);
  EXPECT_EQ(std::count(notice.begin(), notice.end(), '\n'), 2);
}

TEST(Texts, FormattedTextsHaveTheirPlaceholders) {
  const std::map<int, std::string> formatted = {
      {70, "ddd"},  {71, "f"},   {72, "f"},   {73, "d"},   {74, "d"},   {114, "d"},  {179, "d"},
      {232, "s"},   {234, "s"},  {235, "s"},  {247, "s"},  {317, "s"},  {364, "d"},  {365, "d"},
      {366, "ss"},  {367, "s"},  {386, "s"},  {420, "d"},  {432, "s"},  {445, "xx"}, {446, "xx"},
      {451, "s"},   {462, "s"},  {476, "dss"}, {484, "d"}, {519, "s"},  {578, "s"},  {579, "s"},
  };
  for (int id = 0; id < kTextCount; ++id) {
    auto it = formatted.find(id);
    // An id missing from the map must have no conversions, so a new placeholder needs a new row
    // here.
    EXPECT_EQ(Conversions(GetText(id)), it == formatted.end() ? "" : it->second) << id;
  }
}

TEST(Texts, SelectLanguageSetsTheEnglishScale) {
  // Static, so that the lambda below can use them without a capture.
  static float x = 0, y = 0;
  static int calls = 0;
  SelectLanguage();  // before the engine installs its setter: remembered
  SetTextScreenScaleSetter([](float sx, float sy) {
    x = sx;
    y = sy;
    ++calls;
  });
  // Installing the setter applies the remembered scale at once, without a further call.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(x, 0.75f);
  EXPECT_EQ(y, 1.0f);
  // Cleared so that the next check proves the scale was passed again and not left over.
  x = y = 0;
  ApplyLanguageTextScale();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(x, 0.75f);
  SelectLanguage();
  EXPECT_EQ(calls, 3);
  EXPECT_STREQ(GetText(1), "yes");
  SetTextScreenScaleSetter(nullptr);
}

}  // namespace
