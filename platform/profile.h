// win.ini: the per-user settings file of which the game reads the [intl]
// section (language, country, measure).
//
// The file is "win.ini" in the home folder (platform/home.h), in the usual
// profile format: "[section]" lines and "key=value" lines; section and key
// names match without regard to case; blanks around names and values are
// dropped, and so is one pair of double quotes around a value; lines
// starting with ';' are notes. The file is read anew on every call and only
// its first 64 KiB count.
//
// A key the file does not hold takes, in the [intl] section, the value the
// user's locale gives (LC_ALL, else LC_MESSAGES, else LANG, as
// "fr_FR.UTF-8") for sLanguage, iCountry, sCountry and iMeasure, and
// otherwise the caller's default. Safe to call from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// The text of section/key, or the default, copied with a terminating zero
// into out (outSize bytes; a longer text is cut). Returns the characters
// copied.
size_t ProfileGetString(const char* section, const char* key, const char* defaultText, char* out,
                        size_t outSize);
// The decimal number at the start of the value (0 when it starts with none),
// or the default when there is no value.
int32_t ProfileGetInt(const char* section, const char* key, int32_t defaultValue);

// The [intl] values a locale name gives. A part the locale does not tell
// stays empty (texts) or -1 (numbers): "C", "POSIX" or an unknown language
// tell nothing; a language without a known country tells only sLanguage.
struct IntlLocale {
  std::string language;     // sLanguage: "enu", "fra", "deu", ...
  int32_t country = -1;     // iCountry: the country's telephone code
  std::string countryName;  // sCountry
  int32_t measure = -1;     // iMeasure: 0 metric, 1 US
};
IntlLocale IntlFromLocaleName(const std::string& locale);
// The locale name of the environment, "" when none is set.
std::string EnvironmentLocaleName();

}  // namespace platform
