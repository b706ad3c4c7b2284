#include "frontend/arcade/names.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "gamedata/game_names.h"
#include "kernel/texts.h"

namespace {

// The names themselves are the game data's: the leagues are the length
// names and the circuits the circuit folder names.
const char* const* const kLeagueNames = kLengthNames;
const char* const* const kCircuitNames = kCircuitFolderNames;
constexpr int kLeagueCount = 3;
constexpr int kCircuitCount = 4;
const int* const kLeagueLabelTexts = kLengthLabelTexts;

constexpr float kNoRecordTime = 36000.0f;
constexpr int kRaceTimeFormatText = 70;
constexpr int kSuffixTh = 44, kSuffixSt = 45, kSuffixNd = 46, kSuffixRd = 47;

const char kRevisionBanner[] = "TYROVAST $Revision: 148 $ $Date: 18/03/99 12:17p $ REL";

int FindName(const char* name, const char* const* names, int count) {
  if (!name) return 0;
  for (int i = 0; i < count; ++i)
    if (strcasecmp(name, names[i]) == 0) return i;
  return 0;
}

}  // namespace

int32_t CircuitLengthToTrack(int32_t circuit, int32_t length) {
  if (length < 0 || length > 2) return -1;
  return circuit + 4 * length;
}

int32_t CircuitLengthToTrackEx(int32_t circuit, int32_t length) {
  if (length == 3) return 12;
  return CircuitLengthToTrack(circuit, length);
}

void TrackToCircuitLength(int32_t track, int32_t* circuit, int32_t* length) {
  if (track >= 0 && track <= 11) {
    *circuit = track % 4;
    *length = track / 4;
  } else if (track == 12) {
    *circuit = 0;
    *length = 3;
  }
}

const char* GetCarClassName(int32_t index) {
  // Leagues first, then the circuits: the index reads across both tables.
  if (index < 0 || index >= kLeagueCount + kCircuitCount) return "";
  return index < kLeagueCount ? kLeagueNames[index] : kCircuitNames[index - kLeagueCount];
}

const char* GetCarClassLabel(int32_t index) {
  if (index < 0 || index >= kLeagueCount) return "";
  return GetText(kLeagueLabelTexts[index]);
}

int32_t FindCarClassByName(const char* name) {
  return FindName(name, kLeagueNames, kLeagueCount);
}

const char* GetCircuitName(int32_t index) {
  if (index < 0 || index >= kCircuitCount) return "";
  return kCircuitNames[index];
}

const char* GetCircuitLabel(int32_t index) {
  if (index < 0 || index >= kCircuitCount) return "";
  return GetText(kCircuitLabelTexts[index]);
}

int32_t FindCircuitByName(const char* name) { return FindName(name, kCircuitNames, kCircuitCount); }

void FormatRaceTime(char* out, size_t outSize, float seconds) {
  if (!out || outSize == 0) return;
  if (!(seconds < kNoRecordTime)) {
    std::snprintf(out, outSize, "--:--.--");
    return;
  }
  int whole = static_cast<int>(seconds);
  int minutes = whole / 60;
  int secs = whole - 60 * minutes;
  int hundredths = static_cast<int>((seconds - static_cast<float>(whole)) * 100.0f);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(out, outSize, GetText(kRaceTimeFormatText), minutes, secs, hundredths);
#pragma GCC diagnostic pop
}

void FormatOrdinal(char* out, size_t outSize, int32_t n) {
  if (!out || outSize == 0) return;
  int d = n % 10;
  int suffix;
  if (d > 3 || n == 11 || n == 12 || n == 13) {
    suffix = kSuffixTh;
  } else {
    switch (d) {
      case 1: suffix = kSuffixSt; break;
      case 2: suffix = kSuffixNd; break;
      case 3: suffix = kSuffixRd; break;
      default: suffix = kSuffixTh; break;
    }
  }
  std::snprintf(out, outSize, "%d%s", n, GetText(suffix));
}

int32_t ParseRevision(const char* banner) {
  if (!banner) return 0;
  static const char kSeparators[] = " ,\t\n\"$";
  const char* p = banner;
  bool takeNext = false;
  while (*p) {
    p += std::strspn(p, kSeparators);
    size_t len = std::strcspn(p, kSeparators);
    if (len == 0) break;
    if (takeNext) return static_cast<int32_t>(std::strtol(p, nullptr, 10));
    takeNext = (len == 9 && strncasecmp(p, "Revision:", 9) == 0);
    p += len;
  }
  return 0;
}

int32_t ParseRevision() { return ParseRevision(kRevisionBanner); }

uint32_t gTitleCarIndex = 0;

void SetTitleVariant(uint32_t variant) { gTitleCarIndex = variant; }
