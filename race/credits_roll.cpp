#include "race/credits_roll.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/overlay.h"
#include "platform/paths.h"
#include "race/hud.h"

int32_t gAttractDemoCounter = 0;

namespace {

constexpr char kCreditsFile[] = "data\\credits.txt";
constexpr size_t kTextBytes = 4096;
// Enough lines for a roll that moves through a whole demo race at 60 frames
// a second (a line every 20 frames).
// Rows drawn, the rows' spacing, and the lines at the file's end never shown.
constexpr int32_t kRows = 13;
constexpr int32_t kRowHeight = 20;
constexpr int32_t kHiddenTail = 5;
constexpr int32_t kBottomRow = 479;
// The roll's lines keep this far from the screen's edges.
constexpr float kRollMargin = 10.0f;

struct Roll {
  char text[kTextBytes] = {};
  const char* lines[kCreditsMaxLines] = {};
  int32_t lineCount = 0;
  int32_t firstLine = 0;
  int32_t scroll = kBottomRow;
} gRoll;

}  // namespace

void CreditsLoad() {
  gRoll = Roll{};
  gAttractDemoCounter = 0;
  HudResetDemoFade();
  if (FILE* file = platform::PathOpen(kCreditsFile, "rb")) {
    const size_t read = std::fread(gRoll.text, 1, kTextBytes - 1, file);
    std::fclose(file);
    gRoll.text[read] = '\0';
  }
  // Each CR LF ends a line; text after the last one is not a line.
  char* start = gRoll.text;
  for (char* p = gRoll.text; *p && gRoll.lineCount < kCreditsMaxLines; ++p) {
    if (p[0] == '\r' && p[1] == '\n') {
      *p = '\0';
      gRoll.lines[gRoll.lineCount++] = start;
      ++p;
      start = p + 1;
    }
  }
}

void RewindCredits() {
  gRoll.firstLine = 0;
  gRoll.scroll = kBottomRow;
  HudResetDemoFade();
}

int32_t CreditsLineCount() { return gRoll.lineCount; }
int32_t CreditsFirstLine() { return gRoll.firstLine; }
int32_t CreditsScroll() { return gRoll.scroll; }

const char* CreditsLine(int32_t k, bool* heading) {
  if (k < 0 || k >= gRoll.lineCount) return nullptr;
  const char* line = gRoll.lines[k];
  const bool isHeading = line[0] == '*';
  if (heading) *heading = isHeading;
  return isHeading ? line + 1 : line;
}

void CreditsDraw() {
  if (gAttractDemoCounter % 3 != 1) return;
  N3D_FONT* font = HudGetFont(HudFont::kMain);
  for (int32_t i = 0; i < kRows; ++i) {
    const int32_t k = gRoll.firstLine + i;
    if (k >= gRoll.lineCount - kHiddenTail) continue;
    bool heading = false;
    const char* line = CreditsLine(k, &heading);
    HudUseMaterial(heading ? gHudMaterials.amber : gHudMaterials.secondText);
    // A line too wide for the screen is made smaller, down to two thirds of
    // its row, and then cut at the screen's edges.
    const float right = gHudSpace.width - kRollMargin;
    const float height =
        std::max(float(kRowHeight) * 2.0f / 3.0f, HudFitHeight(line, kRollMargin, right, float(kRowHeight), font));
    const std::string shown = N3D_CutText2D(line, "", right - kRollMargin, height, font);
    HudText(shown.c_str(), HudCentredX(shown.c_str(), height, font), float(gRoll.scroll - kRowHeight * i), height,
            font);
  }
  if (gRoll.firstLine < gRoll.lineCount - kRows) ++gRoll.scroll;
  if (gRoll.scroll >= kBottomRow) {
    gRoll.scroll -= kRowHeight;
    if (++gRoll.firstLine >= gRoll.lineCount) gRoll.firstLine = 0;
  }
}
