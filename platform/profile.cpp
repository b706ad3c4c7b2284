/*
 * Answers settings look-ups from win.ini, then for [intl] from the environment's locale, then from
 * the caller's default. ProfileGetString and ProfileGetInt both go through LookUp, which asks the
 * file first, so a key present there wins over the locale even with an empty value. Nothing is
 * cached and the tables are constant, so calls share no changing state and an edited file counts
 * from the next look-up.
 */
#include "platform/profile.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/home.h"

namespace platform {
namespace {

constexpr size_t kMaxProfileBytes = 64 * 1024;
constexpr char kProfileFile[] = "win.ini";
constexpr char kIntlSection[] = "intl";

// The three-letter language names by language and country; a language's
// first row is its name where the country is not listed.
struct LanguageName {
  const char* language;
  const char* country;  // "" for the language's own name
  const char* name;
};
constexpr LanguageName kLanguageNames[] = {
    {"en", "", "enu"},   {"en", "GB", "eng"}, {"en", "AU", "ena"}, {"en", "CA", "enc"},
    {"en", "NZ", "enz"}, {"en", "IE", "eni"}, {"en", "ZA", "ens"}, {"fr", "", "fra"},
    {"fr", "BE", "frb"}, {"fr", "CA", "frc"}, {"fr", "CH", "frs"}, {"fr", "LU", "frl"},
    {"de", "", "deu"},   {"de", "CH", "des"}, {"de", "AT", "dea"}, {"de", "LU", "del"},
    {"de", "LI", "dec"}, {"it", "", "ita"},   {"it", "CH", "its"}, {"es", "", "esp"},
    {"es", "MX", "esm"}, {"pt", "", "ptg"},   {"pt", "BR", "ptb"}, {"nl", "", "nld"},
    {"nl", "BE", "nlb"},
};

// Countries: telephone code, English name, measure system.
struct CountryInfo {
  const char* country;
  int32_t code;
  const char* name;
  int32_t measure;
};
// Rows are found by country alone, whatever the language: "en_FR" gives "enu" with 33, "France"
// and 0.
constexpr CountryInfo kCountries[] = {
    {"US", 1, "United States", 1}, {"CA", 2, "Canada", 0},         {"GB", 44, "United Kingdom", 0},
    {"AU", 61, "Australia", 0},    {"NZ", 64, "New Zealand", 0},   {"IE", 353, "Ireland", 0},
    {"ZA", 27, "South Africa", 0}, {"FR", 33, "France", 0},        {"BE", 32, "Belgium", 0},
    {"CH", 41, "Switzerland", 0},  {"LU", 352, "Luxembourg", 0},   {"LI", 423, "Liechtenstein", 0},
    {"DE", 49, "Germany", 0},      {"AT", 43, "Austria", 0},       {"IT", 39, "Italy", 0},
    {"ES", 34, "Spain", 0},        {"MX", 52, "Mexico", 0},        {"PT", 351, "Portugal", 0},
    {"BR", 55, "Brazil", 0},       {"NL", 31, "Netherlands", 0},
};

// The characters go to isspace as unsigned char because a negative value is undefined there. A
// text of blanks only gives "". The '\r' of a CRLF line counts as a blank, so such files read the
// same.
std::string Trim(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

// The value of section/key in win.ini; false when the file holds none.
bool FindProfileValue(const char* section, const char* key, std::string* value) {
  if (!section || !key) return false;
  std::ifstream in(HomePath(kProfileFile), std::ios::binary);
  if (!in) return false;
  std::string text;
  text.resize(kMaxProfileBytes);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than the buffer ends the read early and puts the stream in a failed state; that
  // is the usual case, and gcount tells how much arrived.
  text.resize(static_cast<size_t>(in.gcount()));
  bool inSection = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(text.substr(start, end - start));
    // For a last line without a newline this passes text.size(), which ends the loop.
    start = end + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      // Text after ']' is ignored. A header without ']' ends the current section, so the keys
      // below it are skipped until the next matching header.
      inSection = close != std::string::npos &&
                  strcasecmp(Trim(line.substr(1, close - 1)).c_str(), section) == 0;
      continue;
    }
    // Only the first '=' splits the line, so a value may contain more of them.
    size_t equals = line.find('=');
    if (!inSection || equals == std::string::npos) continue;
    if (strcasecmp(Trim(line.substr(0, equals)).c_str(), key) != 0) continue;
    std::string v = Trim(line.substr(equals + 1));
    // The size check keeps a lone quote from being taken for a pair. Blanks inside the quotes
    // survive, since trimming came before.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    *value = v;
    // The first match wins; later duplicates of the key, or of the section, are not looked at.
    return true;
  }
  return false;
}

// The locale's value for an [intl] key, as text; false when it tells none.
bool LocaleValue(const char* section, const char* key, std::string* value) {
  if (!section || !key || strcasecmp(section, kIntlSection) != 0) return false;
  // Values the locale does not tell are empty or -1, and the tests below turn them into false so
  // that the caller's default applies. Zero has to pass, as it is a real iMeasure.
  IntlLocale locale = IntlFromLocaleName(EnvironmentLocaleName());
  if (strcasecmp(key, "sLanguage") == 0 && !locale.language.empty()) {
    *value = locale.language;
  } else if (strcasecmp(key, "sCountry") == 0 && !locale.countryName.empty()) {
    *value = locale.countryName;
  } else if (strcasecmp(key, "iCountry") == 0 && locale.country >= 0) {
    *value = std::to_string(locale.country);
  } else if (strcasecmp(key, "iMeasure") == 0 && locale.measure >= 0) {
    *value = std::to_string(locale.measure);
  } else {
    return false;
  }
  return true;
}

// A null section or key fails in both sources, so the getters then give the default.
bool LookUp(const char* section, const char* key, std::string* value) {
  return FindProfileValue(section, key, value) || LocaleValue(section, key, value);
}

}  // namespace

size_t ProfileGetString(const char* section, const char* key, const char* defaultText, char* out,
                        size_t outSize) {
  if (!out || outSize == 0) return 0;
  std::string value;
  if (!LookUp(section, key, &value)) value = defaultText ? defaultText : "";
  // One byte is kept for the terminating zero: "France" with outSize 4 gives "Fra" and returns 3.
  size_t n = std::min(value.size(), outSize - 1);
  std::memcpy(out, value.data(), n);
  out[n] = '\0';
  return n;
}

int32_t ProfileGetInt(const char* section, const char* key, int32_t defaultValue) {
  std::string value;
  if (!LookUp(section, key, &value)) return defaultValue;
  // strtol stops at the first character that is no digit, so "44x" gives 44, and it holds at the
  // limits of long on overflow. The clamps then bring the number into range: "3000000000" gives
  // 2147483647.
  long number = std::strtol(value.c_str(), nullptr, 10);
  if (number > INT32_MAX) return INT32_MAX;
  if (number < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(number);
}

IntlLocale IntlFromLocaleName(const std::string& locale) {
  IntlLocale result;
  // "ll_CC.encoding@modifier": the language before '_', the country after.
  size_t cut = locale.find_first_of(".@");
  // Without '.' or '@' cut is npos and the whole name is kept. "de_CH.UTF-8" gives "de" and "CH",
  // and in the end "des", 41, "Switzerland" and 0.
  std::string name = locale.substr(0, cut);
  size_t underscore = name.find('_');
  std::string language = name.substr(0, underscore);
  std::string country = underscore == std::string::npos ? "" : name.substr(underscore + 1);
  for (char& c : language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : country) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const LanguageName& row : kLanguageNames) {
    if (language != row.language) continue;
    // The language's own name is a fallback that an exact country row replaces: "fr_BE" takes
    // "fra" first, then "frb", while "fr_FR" stays at "fra".
    if (row.country[0] == '\0' && result.language.empty()) result.language = row.name;
    if (country == row.country) result.language = row.name;
  }
  // An unknown language tells nothing, even with a listed country: "xx_US" leaves the country
  // fields unset too.
  if (result.language.empty()) return result;
  for (const CountryInfo& row : kCountries) {
    if (country != row.country) continue;
    result.country = row.code;
    result.countryName = row.name;
    result.measure = row.measure;
  }
  return result;
}

std::string EnvironmentLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    // A variable set to "" counts as unset, so the next one is tried.
    if (value && value[0]) return value;
  }
  return "";
}

}  // namespace platform
