/*
 * Turns the game's numbers (tracks, classes, times, places, keys, buttons) into display text,
 * turns some names back into indices, and builds the title page's background. Labels come from
 * constant tables or, through GetText, from the text table; an index outside a table gives an
 * empty string. The formatting functions write into the caller's buffer with snprintf, so long
 * text is cut to fit, and they return at once for a null or zero-sized buffer. Only the title part
 * keeps state: the chosen car index, its viewport and its camera.
 */
#include "frontend/arcade/names.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "engine/viewport.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/ui/ui_image_widgets.h"
#include "frontend/ui/ui_model_view.h"
#include "frontend/ui/ui_text_widgets.h"
#include "gamedata/game_names.h"
#include "gamedata/gamedb.h"
#include "kernel/texts.h"
#include "race/scene/display_device.h"

namespace {

// The names themselves are the game data's: the leagues are the length
// names and the circuits the circuit folder names.
const char* const* const kLeagueNames = kLengthNames;
const char* const* const kCircuitNames = kCircuitFolderNames;
// The range checks below rest on these counts, so they must agree with the lengths of the name and
// label tables.
constexpr int kLeagueCount = 3;
constexpr int kCircuitCount = 4;
const int* const kLeagueLabelTexts = kLengthLabelTexts;

constexpr int kRaceTimeFormatText = 70;
constexpr int kSuffixTh = 44, kSuffixSt = 45, kSuffixNd = 46, kSuffixRd = 47;

const char kRevisionBanner[] = "TYROVAST $Revision: 148 $ $Date: 18/03/99 12:17p $ REL";

// The font's arrow characters.
constexpr char kArrowLeft = char(0xBC);
// The font's codes run left, right, down, up, which is neither the order of the key codes nor that
// of the button bits; KeyName and ButtonName therefore each list the arrows in their own order.
constexpr char kArrowUp = char(0xBF);
constexpr char kArrowRight = char(0xBD);
constexpr char kArrowDown = char(0xBE);

// Keys named by the text table.
struct NamedKey {
  int32_t key;
  int text;
};
constexpr NamedKey kNamedKeys[] = {{8, 496},  {9, 497},  {13, 493}, {16, 490}, {17, 491}, {18, 492},
                                   {20, 495}, {27, 498}, {32, 494}, {33, 501}, {34, 502}, {35, 503},
                                   {36, 504}, {45, 499}, {46, 500}, {144, 505}};
// Keys with a fixed name.
struct FixedKey {
  int32_t key;
  const char* name;
};
constexpr FixedKey kFixedKeys[] = {{106, "num*"}, {107, "num+"}, {109, "num-"}, {110, "num."}, {111, "num/"},
                                   {186, ";"},    {187, "="},    {188, ","},    {189, "-"},    {190, "."},
                                   {191, "/"},    {192, "`"},    {219, "("},    {220, "\\"},  {221, ")"},
                                   {222, "'"}};
constexpr int32_t kKeyLeft = 37;
constexpr int32_t kKeyNumpad0 = 96, kKeyNumpad9 = 105;
constexpr int32_t kKeyF1 = 112, kKeyF12 = 123;
// ButtonName adds 0 to 7 to this, so the eight button texts must stay consecutive, 507 to 514.
constexpr int kFirstButtonText = 507;
constexpr int kBadInputText = 516;

// Compares without regard to case. A null or unknown name gives 0, the same result as a match with
// the first entry, so a caller cannot tell the two apart.
int FindName(const char* name, const char* const* names, int count) {
  if (!name) return 0;
  for (int i = 0; i < count; ++i)
    if (strcasecmp(name, names[i]) == 0) return i;
  return 0;
}

}  // namespace

// Tracks are numbered four to a length: circuit 2 at length 1 is track 6. Only the length is
// checked, so the circuit must already be 0 to 3 for the number to convert back to the same pair.
int32_t CircuitLengthToTrack(int32_t circuit, int32_t length) {
  if (length < 0 || length > 2) return -1;
  return circuit + 4 * length;
}

int32_t CircuitLengthToTrackEx(int32_t circuit, int32_t length) {
  // Length 3 has a single track, so the circuit passed in is ignored.
  if (length == 3) return 12;
  return CircuitLengthToTrack(circuit, length);
}

// The reverse of CircuitLengthToTrackEx: track 7 gives circuit 3 and length 1, and track 12 gives
// circuit 0 whatever circuit it was made from. For a track outside 0 to 12 neither output is
// written, so the caller should set both beforehand.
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
  // Index 4, for example, reads kCircuitNames[1].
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

// The range tests are written negated so that a NaN, for which each comparison is false, also ends
// up as dashes. This check has to come before the conversion to int, which is undefined for NaN or
// for values too large for an int.
void FormatRaceTime(char* out, size_t outSize, float seconds) {
  if (!out || outSize == 0) return;
  // A time read from an imported record table may be anything: only a time
  // from 0 up to the no-record value is one a race can give.
  if (!(seconds < kNoRecordTime) || !(seconds >= 0.0f)) {
    std::snprintf(out, outSize, "--:--.--");
    return;
  }
  int whole = static_cast<int>(seconds);
  int minutes = whole / 60;
  int secs = whole - 60 * minutes;
  // The fraction is cut off, not rounded: 83.5 gives 1, 23 and 50, while 59.996 stays at 59
  // seconds and 99 hundredths instead of carrying over.
  int hundredths = static_cast<int>((seconds - static_cast<float>(whole)) * 100.0f);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // The format is read from the text table at run time, where the compiler cannot check it, hence
  // the silenced warning. That text must take exactly three ints, in the order minutes, seconds,
  // hundredths.
  std::snprintf(out, outSize, GetText(kRaceTimeFormatText), minutes, secs, hundredths);
#pragma GCC diagnostic pop
}

void FormatOrdinal(char* out, size_t outSize, int32_t n) {
  if (!out || outSize == 0) return;
  int d = n % 10;
  int suffix;
  // 11, 12 and 13 are caught here because their last digits would otherwise choose the endings of
  // 1, 2 and 3; 21 has last digit 1 and goes on to the switch. A last digit of 0 reaches the
  // switch's default.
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

// Walks the banner word by word and returns the number in the word after "Revision:", or 0 when
// there is none. Since "$" counts as a separator, "$Revision:" is seen as "Revision:", and
// kRevisionBanner gives 148.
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
    // The length test makes the whole word match, not just its first nine characters.
    takeNext = (len == 9 && strncasecmp(p, "Revision:", 9) == 0);
    p += len;
  }
  return 0;
}

int32_t ParseRevision() { return ParseRevision(kRevisionBanner); }

void KeyName(char* out, size_t outSize, int32_t key) {
  if (!out || outSize == 0) return;
  for (const NamedKey& named : kNamedKeys) {
    if (named.key == key) {
      std::snprintf(out, outSize, "%s", GetText(named.text));
      return;
    }
  }
  for (const FixedKey& fixed : kFixedKeys) {
    if (fixed.key == key) {
      std::snprintf(out, outSize, "%s", fixed.name);
      return;
    }
  }
  // Left, up, right and down have the consecutive codes 37 to 40, so the offset from kKeyLeft
  // picks the arrow: 39 gives index 2, right.
  if (key >= kKeyLeft && key < kKeyLeft + 4) {
    const char arrows[4] = {kArrowLeft, kArrowUp, kArrowRight, kArrowDown};
    std::snprintf(out, outSize, "%c", arrows[key - kKeyLeft]);
  } else if (key >= kKeyNumpad0 && key <= kKeyNumpad9) {
    std::snprintf(out, outSize, "num%d", key - kKeyNumpad0);
  } else if (key >= kKeyF1 && key <= kKeyF12) {
    std::snprintf(out, outSize, "f%d", key - kKeyF1 + 1);
  } else {
    // Codes not handled above are printed as the character with that code, so 65 appears as "A".
    std::snprintf(out, outSize, "%c", key);
  }
}

// Expects exactly one bit. Bits 0 to 3 are the directions and bits 4 to 11 the buttons, so 0x40 is
// the third button and takes text 509. Zero, a combination of bits or a higher bit matches neither
// loop and gets the bad-input text.
void ButtonName(char* out, size_t outSize, uint32_t bit) {
  if (!out || outSize == 0) return;
  const char directions[4] = {kArrowUp, kArrowDown, kArrowLeft, kArrowRight};
  for (int i = 0; i < 4; ++i) {
    if (bit == 1u << i) {
      std::snprintf(out, outSize, "%c", directions[i]);
      return;
    }
  }
  for (int i = 0; i < 8; ++i) {
    if (bit == 0x10u << i) {
      std::snprintf(out, outSize, "%s", GetText(kFirstButtonText + i));
      return;
    }
  }
  std::snprintf(out, outSize, "%s", GetText(kBadInputText));
}

uint32_t gTitleCarIndex = 0;

// BuildTitleCar reads the index while it builds, so this must be called before
// BuildTitleBackground to affect that page.
void SetTitleVariant(uint32_t variant) { gTitleCarIndex = variant; }

namespace {

N3D_VIEWPORT* gTitleViewport = nullptr;
N3D_CAMERA* gTitleCamera = nullptr;

// The turning title car in a full-screen viewport of its own, drawn before
// the page's widgets, under a blue veil.
void BuildTitleCar() {
  const N3D_VIEWPORT* screen = UiGetViewport();
  const uint16_t width = screen ? screen->width : uint16_t(640.0f * gUiScaleX);
  const uint16_t height = screen ? screen->height : uint16_t(480.0f * gUiScaleY);
  const ModelViewLight lights[2] = {{{0.35f, 0.3f, 0.25f, 0.0f}, {0.0f, 0.0f, 1.0f}},
                                    {{0.0f, 0.2f, 0.25f, 0.0f}, {1.0f, 1.0f, 0.1f}}};
  const float ambient[4] = {0.05f, 0.05f, 0.05f, 1.0f};
  // The viewport has to exist before the model view is attached to it below; the same call also
  // fills in gTitleCamera.
  gTitleViewport = UiCreateModelViewport(0, 0, width, height, ambient, lights, 30.0f, &gTitleCamera);
  // Without a record for the chosen index the car is left out, but the viewport and the veil are
  // still made.
  if (const CarRecord* car = gGameDb.GetCarRecord(gTitleCarIndex)) {
    auto* view = new ModelView(0.0f, 0.0f, int32_t(car->bodyModel));
    for (int i = 0; i < 4; ++i) view->AddChildModel(int32_t(car->wheelModels[i]), car->handling.wheels[i].mount);
    view->SetViewport(gTitleViewport, kViewportPassBefore);
    view->SetDraggable(false);
    view->SetFocusable(false);
    view->SetSpin(-0.05f);
  }
  const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  new PanelBox({0, 0, 640, 480}, blue, false, blue, false, kSlideNone, 0.0f, 0.9f);
}

}  // namespace

// Without with3D the page gets only the two panels, the badge and the title. With it, the software
// device shows a backdrop picture in place of the turning car. A null title becomes empty text, so
// the title button is created in either case.
void BuildTitleBackground(const char* title, bool with3D) {
  if (with3D) {
    if (gSoftwareDevice)
      UiBuildBackdrop("UserInterface\\title");
    else
      BuildTitleCar();
  }
  const float cyan[4] = {0.0f, 1.0f, 1.0f, 1.0f};
  const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  const bool framed = !gSoftwareDevice;
  new PanelBox({32, 16, 62, 459}, cyan, framed, black, false, kSlideFromBelow, 0.0f, 0.75f);
  new PanelBox({32, 429, 622, 459}, cyan, framed, black, false, kSlideFromRight, 0.0f, 0.75f);
  new ImageWidget(0, 376, 128, 128, "UserInterface\\logos\\bc_badge", 1.0f, kSlideNone);
  UiTextStyle style;
  style.font = gFontTitle;
  style.height = 38.0f;
  NewTextButton({0, 432, kTitleTextRight, 482}, title ? title : "", kAlignRight, style);
}
