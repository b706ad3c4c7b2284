/*
 * Checks how profile strings and numbers are looked up: first in win.ini in the home folder, then,
 * for the intl section, in values derived from the locale, and last in the caller's default. The
 * fixture points the process-wide home folder at a temporary one and puts the old one back
 * afterwards. Tests write win.ini there or change LANG and LC_ALL, then query; the last test
 * checks the mapping from locale names directly.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/home.h"
#include "tests/locale_environment.h"
#include "tests/temp_folder.h"

namespace {

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedHome_ = platform::HomeFolder();
    ASSERT_TRUE(platform::SetHomeFolder(temp_.path()));
  }
  void TearDown() override {
    platform::SetHomeFolder(savedHome_);
  }
  void WriteWinIni(const std::string& text) {
    std::ofstream(temp_.path() + "/win.ini", std::ios::binary) << text;
  }
  static std::string Get(const char* section, const char* key, const char* fallback, size_t size = 260) {
    // Filled with a non-zero byte, so the check at out[n] passes only if the call itself wrote the
    // terminator at the length it returned.
    std::vector<char> out(size, 'x');
    size_t n = platform::ProfileGetString(section, key, fallback, out.data(), out.size());
    EXPECT_EQ(out[n], '\0');
    return std::string(out.data());
  }

  LocaleEnvironment locale_;
  TempFolder temp_;
  std::string savedHome_;
};

TEST_F(ProfileTest, WinIniValuesByCaseFreeSectionAndKey) {
  // sLanguage also stands under [Windows], so a lookup that ignored sections would give xxx. The
  // intl lines carry blanks and quotes that must not reach the result.
  WriteWinIni(
      "; settings\r\n[Windows]\r\nsLanguage=xxx\r\n[ INTL ]\r\n  SLANGUAGE =  \"deu\"  \r\n"
      "iCountry=49 (Germany)\r\niMeasure=abc\r\nsCountry=\r\n[other]\r\niCountry=7\r\n");
  EXPECT_EQ(Get("intl", "sLanguage", "ena"), "deu");
  // The leading digits are taken and the text after them is ignored.
  EXPECT_EQ(platform::ProfileGetInt("intl", "iCountry", 61), 49);
  EXPECT_EQ(platform::ProfileGetInt("intl", "iMeasure", 5), 0);  // present, not a number
  // A key present with no value gives the empty string, not the default.
  EXPECT_EQ(Get("intl", "sCountry", "Australia"), "");
  EXPECT_EQ(Get("intl", "sMissing", "fallback"), "fallback");
  EXPECT_EQ(platform::ProfileGetInt("other", "iCountry", 0), 7);
  // Three bytes leave room for two characters and the terminator.
  EXPECT_EQ(Get("intl", "sLanguage", "ena", 3), "de");  // cut to the buffer
  EXPECT_EQ(Get(nullptr, "sLanguage", "ena"), "ena");
}

// Keys win.ini does not hold take the locale's value, then the default.
TEST_F(ProfileTest, MissingIntlKeysComeFromTheLocale) {
  EXPECT_EQ(Get("intl", "sLanguage", "ena"), "ena");
  EXPECT_EQ(platform::ProfileGetInt("intl", "iCountry", 61), 61);
  setenv("LANG", "fr_BE.UTF-8", 1);
  EXPECT_EQ(Get("intl", "sLanguage", "ena"), "frb");
  EXPECT_EQ(platform::ProfileGetInt("intl", "iCountry", 61), 32);
  EXPECT_EQ(Get("intl", "sCountry", "Australia"), "Belgium");
  setenv("LC_ALL", "en_US", 1);  // LC_ALL comes first
  EXPECT_EQ(platform::ProfileGetInt("intl", "iMeasure", 0), 1);
  // Written after earlier lookups, so the new file must be noticed. Its 0 must win over both the
  // locale's 1 and the default of 1, while sLanguage, absent from it, still comes from en_US.
  WriteWinIni("[intl]\r\niMeasure=0\r\n");
  EXPECT_EQ(platform::ProfileGetInt("intl", "iMeasure", 1), 0);
  EXPECT_EQ(Get("intl", "sLanguage", "ena"), "enu");
  EXPECT_EQ(platform::ProfileGetInt("windows", "iCountry", 3), 3);  // only [intl] has locale values
}

TEST_F(ProfileTest, LocaleNamesGiveIntlValues) {
  struct Case {
    const char* locale;
    const char* language;
    int32_t country;
    const char* countryName;
    int32_t measure;
  };
  // Encoding and modifier suffixes are ignored. A country can change the language code, as de_CH
  // gives des. A known language with a missing or unmatched country keeps its own code but gives
  // -1 and an empty name, while an unknown language gives nothing, even with a known country as in
  // xx_FR.
  const Case cases[] = {
      {"en_AU.UTF-8", "ena", 61, "Australia", 0}, {"en_US.ISO-8859-1", "enu", 1, "United States", 1},
      {"en_GB@euro", "eng", 44, "United Kingdom", 0}, {"de_CH", "des", 41, "Switzerland", 0},
      {"de_AT.utf8", "dea", 43, "Austria", 0},      {"fr", "fra", -1, "", -1},
      {"fr_JP", "fra", -1, "", -1},                 {"pt_BR", "ptb", 55, "Brazil", 0},
      {"C", "", -1, "", -1},                        {"POSIX", "", -1, "", -1},
      {"", "", -1, "", -1},                         {"xx_FR", "", -1, "", -1},
  };
  for (const Case& c : cases) {
    platform::IntlLocale intl = platform::IntlFromLocaleName(c.locale);
    EXPECT_EQ(intl.language, c.language) << c.locale;
    EXPECT_EQ(intl.country, c.country) << c.locale;
    EXPECT_EQ(intl.countryName, c.countryName) << c.locale;
    EXPECT_EQ(intl.measure, c.measure) << c.locale;
  }
}

}  // namespace
