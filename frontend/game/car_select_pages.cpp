/*
 * Runs two pages in a row: one picks a car of the class the score has earned, the next picks the
 * gearbox. Each init resets the shared confirm flag and debounce and builds the widgets; each
 * update first asks for a confirmation, then advances the countdown and reads the controls.
 * Choices are stored in gGameDb when confirmed, and the race is started only from the hidden
 * handler of the last page. Car models are built when first looked at and reused until the page is
 * hidden.
 */
#include "frontend/game/car_select_pages.h"

#include <cstdio>

#include "frontend/arcade/names.h"
#include "frontend/attract/car_style_page.h"
#include "frontend/attract/credit_start.h"
#include "frontend/attract/page_furniture.h"
#include "frontend/game/car_preview.h"
#include "frontend/game/lobby_page.h"
#include "frontend/game/start_race.h"
#include "frontend/game/track_select_page.h"
#include "frontend/ui/ui_draw.h"
#include "frontend/ui/ui_image_widgets.h"
#include "frontend/ui/ui_input_widgets.h"
#include "frontend/ui/ui_model_view.h"
#include "frontend/ui/ui_process.h"
#include "frontend/ui/ui_resources.h"
#include "frontend/ui/ui_text_widgets.h"
#include "gamedata/gamedb.h"
#include "input/input_devices.h"
#include "input/keyboard.h"
#include "kernel/frame_timing.h"
#include "kernel/texts.h"
#include "race/player_controls.h"
#include "race/scene/display_device.h"
#include "race/scene/object_slots.h"

UiPage gCarSelectScreenPage = {CarSelectInit, TrackSelectExit, CarSelectUpdate, nullptr, CarSelectHidden,
                               "Car Select Screen"};
UiPage gTransSelectScreenPage = {TransSelectInit, nullptr, TransSelectUpdate, nullptr, TransSelectHidden,
                                 "Trans Select Screen"};

int32_t gCarSelectMake = 1;
int32_t gCarSelectClass = 0;
uint8_t gTransManual = 0;

namespace {

constexpr int32_t kDebounce = 30;
constexpr int32_t kMakes = 4;
constexpr int32_t kCarSeconds = 15;
constexpr int32_t kSecretCarSeconds = 4;
constexpr int32_t kTransSeconds = 10;
constexpr int32_t kSecretScore = 8000;
constexpr int32_t kCars = 13;
constexpr float kRatingTextLeft = 136.0f;
constexpr int kTextCarTitle = 76;
constexpr int kTextClass = 78;
constexpr int kTextCarHelp = 560;
constexpr int kTextTransTitle = 575;
constexpr int kTextTransHelp = 577;
constexpr int kTextManual = 88;
constexpr int kTextAutomatic = 89;
constexpr int kTextFirstClassLabel = 49;

const char* const kMakeNames[kMakes] = {"blitzwagen", "astor", "anassi", "hyperon"};
const char* const kSecretMakes[1] = {"templar"};
// Each make's flat picture, in make order.
const char* const kMakePictures[kMakes] = {"UserInterface\\blitzwagen_p", "UserInterface\\astor_p",
                                           "UserInterface\\anassi_p", "UserInterface\\hyperon_p"};
// The preview viewport over a make's picture: its lower left corner.
constexpr float kPreviewAt[kMakes][2] = {{200, 190}, {0, 190}, {200, 90}, {0, 90}};
// The rating pictures of the three classes, one frame per make in make
// order: "c" then the slot of the make's flat picture, then the class.
const char* const kRatingFrames[3][kMakes] = {
    {"UserInterface\\c10", "UserInterface\\c00", "UserInterface\\c30", "UserInterface\\c20"},
    {"UserInterface\\c11", "UserInterface\\c01", "UserInterface\\c31", "UserInterface\\c21"},
    {"UserInterface\\c12", "UserInterface\\c02", "UserInterface\\c32", "UserInterface\\c22"},
};
const char* const kSecretRatingFrames[2] = {"UserInterface\\c03", "UserInterface\\c03b"};
const char* const kTeamLogos[5] = {"UserInterface\\logos\\team_blitzwagen", "UserInterface\\logos\\team_astor",
                                   "UserInterface\\logos\\team_anassi", "UserInterface\\logos\\team_hyperon",
                                   "UserInterface\\logos\\team_templar"};
constexpr char kEnvironmentMap[] = "UI_EnviroMap_Car";
const char* const kGearboxFrames[2] = {"UserInterface\\gearbox", "UserInterface\\gearbox1"};

struct PreviewEntry {
  ModelView* view = nullptr;
  uint8_t created = 0;
  uint8_t painted = 0;
};
// Indexed by CarIndexOf: three classes of four makes fill 0 to 11 and the secret car is 12. An
// entry is filled the first time its car is shown.
PreviewEntry gPreviews[kCars];

// Shared by both pages. Once set, the updates do nothing more, and the hidden handlers start a
// race only when it is set, so leaving with Escape starts none.
uint8_t gConfirmed = 0;
int32_t gDebounceLeft = 0;
Selector* gClassSelector = nullptr;
Selector* gMakeSelector = nullptr;
ImageWidget* gMakeImages[kMakes] = {};
MultiImage* gRatings[4] = {};
N3D_VIEWPORT* gPreviewPort = nullptr;
const char* gClassLabels[4] = {};
MultiImage* gGearbox = nullptr;
TextButton* gManualLabel = nullptr;
TextButton* gAutomaticLabel = nullptr;

bool SecretScore() { return gPlayerScore >= kSecretScore; }

// The confirmation of a page: accept after the debounce, or the countdown's
// end; the debounce counts while no accept input is seen.
bool ConfirmNow() {
  // An accept input still held from the page before stops the debounce from counting, so it cannot
  // confirm this page at once: 30 updates without any accept input must pass first, not
  // necessarily in a row. The end of the countdown confirms whatever the debounce says.
  const bool accept = AcceptInputSeen();
  if ((gDebounceLeft == 0 && accept) || CountdownRanOut()) return true;
  if (!accept && gDebounceLeft > 0) --gDebounceLeft;
  return false;
}

// Stores the default colour of the chosen car as the local car's colour. It has to run before
// UpdateCarPreview, which reads that colour back when it tints a newly built car.
void SetMakeColour() {
  float colour[4];
  GetDefaultCarColour(colour, CarStyleOf(CarIndexOf(gCarSelectMake, gCarSelectClass)));
  gGameDb.SetLocalCarColour(colour[0], colour[1], colour[2], colour[3]);
}

// Only drops the pointers and flags; the model views are not deleted here.
void ForgetPreviews() {
  for (PreviewEntry& e : gPreviews) e = PreviewEntry{};
}

// Relies on the car index having been stored at confirmation, since it is read back from gGameDb
// here.
void ChosenCarToRace() {
  gLobbyReenterLatch = 0;
  gLobbyChosenCar = static_cast<int32_t>(gGameDb.GetLocalCarIndex());
  StartRace();
}

}  // namespace

// The limits are tested from the top down, so the first match is the highest class earned: 7999
// gives 2, 1500 gives 1 and 1499 gives 0.
int32_t ClassForScore(int32_t score) {
  if (score >= kSecretScore) return kSecretClass;
  if (score >= 5000) return 2;
  if (score >= 1500) return 1;
  return 0;
}

// Make 2 in class 1 is car 6. The secret class ignores the make, so every make gives car 12 there.
uint32_t CarIndexOf(int32_t make, int32_t carClass) {
  if (carClass >= kSecretClass) return kSecretCarIndex;
  return static_cast<uint32_t>(make + 4 * carClass);
}

int32_t MakePictureSlot(int32_t make) {
  // A slot is read as column slot % 2 and row slot / 2, counted from the upper left. The mask
  // keeps the index within the four entries.
  static constexpr int32_t kSlots[kMakes] = {1, 0, 3, 2};
  return kSlots[make & 3];
}

void CarSelectInit() {
  gConfirmed = 0;
  gDebounceLeft = kDebounce;
  gTransManual = 0;
  // The pointers are cleared before anything is built, because with a secret score the pictures
  // and ratings are not made and their entries have to stay null.
  ForgetPreviews();
  for (auto& image : gMakeImages) image = nullptr;
  for (auto& rating : gRatings) rating = nullptr;
  BuildTitleBackground(GetText(kTextCarTitle), true);
  for (int i = 0; i < 4; ++i) gClassLabels[i] = GetText(kTextFirstClassLabel + i);
  const bool secret = SecretScore();
  // A score that earns the secret car lists its class even on the visit
  // that unlocks it, so that the class chosen is the one named.
  const int32_t classes = gGameDb.IsSecretCarUnlocked() || secret ? 4 : 3;
  gClassSelector = NewSelector(40, 430, GetText(kTextClass), 200, 440, gClassLabels, classes, gStyleMain15White,
                               gStyleMain15White);
  if (gClassSelector) {
    // The score fixes the class, so this selector is never shown or focused on this page; it only
    // holds the class index, which is copied to gChosenClass further down.
    gClassSelector->SetShown(false);
    gClassSelector->SetFocusable(false);
  }
  if (!secret) {
    for (int32_t make = 0; make < kMakes; ++make) {
      const int32_t slot = MakePictureSlot(make);
      // Make 0 has slot 1 and lands at x 250, y 240; make 3 has slot 2 and lands at x 60, y 120.
      gMakeImages[make] = new ImageWidget(60.0f + 190.0f * float(slot % 2), 240.0f - 120.0f * float(slot / 2), 200,
                                          200, kMakePictures[make], 0.5f, kSlideNone);
      gMakeImages[make]->SetFocusable(false);
    }
    const float ratingY[4] = {300, 220, 136, 52};
    for (int k = 0; k < 4; ++k) {
      gRatings[k] = k < 3 ? new MultiImage(480, ratingY[k], 128, 128, kRatingFrames[k], kMakes, 0.4f, kSlideNone)
                          : new MultiImage(480, ratingY[k], 128, 128, kSecretRatingFrames, 2, 0.4f, kSlideNone);
      gRatings[k]->SetFocusable(false);
      gRatings[k]->SelectFrame(0);
    }
    // The ratings are built at opacity 0.4 and only the earned one is raised to full. The index is
    // 0 to 2 here, as a secret score does not enter this block.
    gRatings[ClassForScore(gPlayerScore)]->SetOpacity(1.0f);
  }
  gCarSelectClass = ClassForScore(gPlayerScore);
  if (gClassSelector) gClassSelector->SetIndex(gCarSelectClass);
  gGameDb.SetSecretCarUnlocked(true);
  const bool secretClass = gCarSelectClass == kSecretClass;
  // The secret class lists a single make, so the start index below has to be 0 there; the other
  // classes start on make 1.
  gMakeSelector = NewSelector(40, 400, "", 200, 440, secretClass ? kSecretMakes : kMakeNames,
                              secretClass ? 1 : kMakes, gStyleMain15White, gStyleMain15White);
  gCarSelectMake = secretClass ? 0 : 1;
  if (gMakeSelector) gMakeSelector->SetIndex(gCarSelectMake);
  char rating[64];
  if (!secret)
    std::snprintf(rating, sizeof rating, "Your class rating is %lld", ShownPoints(gPlayerScore));
  else
    std::snprintf(rating, sizeof rating, "You achieved to unlock the Secret car !");
  // In the title's band, right of the edition badge (0..128 across).
  NewTextButton({kRatingTextLeft, 440, 620, 465}, rating, kAlignLeft, gStyleMain15White);
  gChosenClass = gClassSelector ? gClassSelector->GetIndex() : gCarSelectClass;
  // The smaller rectangle already stands at make 1's place and is moved with each change of make.
  // The larger one stays where it is, because UpdateCarPreview moves nothing for a secret score.
  gPreviewPort = secret ? PreviewViewport({120, 135, 400, 400}, 80.0f) : PreviewViewport({0, 190, 300, 300}, 80.0f);
  // The colour comes first, as the preview built by the next call is painted with it.
  SetMakeColour();
  UpdateCarPreview();
  if (gMakeSelector) {
    gMakeSelector->SetFocusable(true);
    gMakeSelector->SetHighlighted(true);
    gMakeSelector->SetSelectable(true);
    gMakeSelector->SetFocused(true);
  }
  BuildCreditOverlay(false);
  BuildCountdown(80, 100, secret ? kSecretCarSeconds : kCarSeconds, false);
  BuildHelpLine(kTextCarHelp);
}

void UpdateCarPreview() {
  if (gMakeSelector) gCarSelectMake = gMakeSelector->GetIndex();
  const uint32_t car = CarIndexOf(gCarSelectMake, gCarSelectClass);
  if (!SecretScore()) {
    // The chosen make's flat picture is hidden because the turning car takes its place.
    for (int32_t make = 0; make < kMakes; ++make)
      if (gMakeImages[make]) gMakeImages[make]->SetShown(make != gCarSelectMake);
    MovePreviewViewport(gPreviewPort, kPreviewAt[gCarSelectMake][0], kPreviewAt[gCarSelectMake][1]);
    for (int k = 0; k < 3; ++k)
      if (gRatings[k]) gRatings[k]->SelectFrame(gCarSelectMake);
  }
  PreviewEntry& entry = gPreviews[car];
  // Each car is built once and afterwards only shown or hidden, so turning back to it does not
  // load it again. Without a viewport nothing is built and the entry's view stays null.
  if (!entry.created && gPreviewPort) {
    entry.view = NewCarModelView(car, gPreviewPort, kViewportPassAfter);
    // The device that blends only by texture alpha takes the map's alpha
    // twin.
    if (IsCarReflectionEnabled()) ShowCarEnvironmentMap(entry.view, LoadEffectTexture(kEnvironmentMap));
    float colour[4];
    gGameDb.GetLocalCarColour(colour);
    TintCarTextures(CarPaintGroup(entry.view->entity), colour, CarStyleOf(car));
    entry.created = 1;
    entry.painted = 1;
  }
  // All cars share one viewport, so every view but the current one is hidden; otherwise cars would
  // be drawn over each other.
  for (PreviewEntry& e : gPreviews)
    if (e.view) e.view->SetShown(&e == &entry);
}

void CarSelectUpdate() {
  if (gConfirmed || !UiIsPageShown()) return;
  // Taken before the countdown advances, so the end of time is judged on the count left by the
  // previous update. The result is acted on only at the end, after a change of make in the same
  // update has been applied.
  const bool confirm = ConfirmNow();
  UpdateCreditOverlay(false);
  UpdateCountdown();
  // Escape is handled before the confirmation, so it wins when both fall in one update.
  if (IsKeyDown(kKeyCommandEscape)) {
    UiGotoPage(&gSelectTrackScreenPage);
    return;
  }
  ControlFrame frame;
  const bool haveFrame = GetControlFrame(kMenuControlRecord, &frame);
  bool changed = gMakeSelector && gMakeSelector->WasActivated();
  // The secret class has one car, so the wheel has nothing to choose. When both directions are set
  // in one frame, 0x100 wins and the selection goes back.
  if (gMakeSelector && haveFrame && gCarSelectClass != kSecretClass) {
    if (frame.commands & 0x100) {
      gMakeSelector->SetIndex(gMakeSelector->GetIndex() - 1);
      changed = true;
    } else if (frame.commands & (0x10 | 0x20)) {
      gMakeSelector->SetIndex(gMakeSelector->GetIndex() + 1);
      changed = true;
    }
  }
  if (changed) {
    if (gMakeSelector) gCarSelectMake = gMakeSelector->GetIndex();
    SetMakeColour();
    UpdateCarPreview();
  }
  if (!confirm) return;
  if (gMakeSelector) gMakeSelector->SetFocusable(false);
  // Stored before the page closes, because the gearbox page's logo and the start of the race both
  // read the index from gGameDb.
  gGameDb.SetLocalCarIndex(CarIndexOf(gCarSelectMake, gCarSelectClass));
  gGameDb.SetLocalGunType(0);
  // With gear selection off the transmission is set to 1, automatic, and no next page is
  // requested; CarSelectHidden then starts the race.
  if (gNoGearSelection)
    gGameDb.SetLocalTransmission(1);
  else
    UiGotoPage(&gTransSelectScreenPage);
  gConfirmed = 1;
  UiFadeOutPage();
}

void CarSelectHidden() {
  ForgetPreviews();
  gMakeSelector = gClassSelector = nullptr;
  for (auto& image : gMakeImages) image = nullptr;
  for (auto& rating : gRatings) rating = nullptr;
  // With gear selection on, the race is left to TransSelectHidden, so it is not started twice.
  if (gNoGearSelection && gConfirmed) ChosenCarToRace();
}

namespace {

void ShowTransmission() {
  // The picture order is the reverse of the flag: frame 0 is manual, frame 1 is automatic.
  if (gGearbox) gGearbox->SelectFrame(gTransManual ? 0 : 1);
  if (gManualLabel) {
    gManualLabel->SetHighlighted(gTransManual != 0);
    gManualLabel->SetFocusable(!gTransManual);
  }
  if (gAutomaticLabel) {
    gAutomaticLabel->SetHighlighted(!gTransManual);
    gAutomaticLabel->SetFocusable(gTransManual != 0);
  }
}

}  // namespace

void TransSelectInit() {
  gConfirmed = 0;
  gDebounceLeft = kDebounce;
  gTransManual = 0;
  BuildTitleBackground(GetText(kTextTransTitle), true);
  auto* logo = new MultiImage(125, 185, 220, 220, kTeamLogos, 5, 0.35f, kSlideNone);
  logo->SetFocusable(false);
  // The secret car adds 4 to its style, which takes it past the logos of the four makes.
  logo->SelectFrame(CarStyleOf(gGameDb.GetLocalCarIndex()) + (gGameDb.GetLocalCarIndex() >= kSecretCarIndex ? 4 : 0));
  gGearbox = new MultiImage(240, 150, 160, 160, kGearboxFrames, 2, 1.0f, kSlideNone);
  gAutomaticLabel = new TextButton({15, 350, 360, 375}, GetText(kTextAutomatic), kAlignLeft, gStyleMain15White, 0);
  gManualLabel = new TextButton({400, 350, 625, 375}, GetText(kTextManual), kAlignRight, gStyleMain15White, 0);
  gGearbox->WarpMouse();
  ShowTransmission();
  BuildCreditOverlay(false);
  BuildCountdown(80, 100, kTransSeconds, false);
  BuildHelpLine(kTextTransHelp);
}

void TransSelectUpdate() {
  if (gConfirmed || !UiIsPageShown()) return;
  const bool confirm = ConfirmNow();
  UpdateCreditOverlay(false);
  UpdateCountdown();
  if (IsKeyDown(kKeyCommandEscape)) {
    UiGotoPage(&gCarSelectScreenPage);
    return;
  }
  // Returning here means a command arriving in the same update as the confirmation no longer
  // changes the gearbox. The stored value is inverted against gTransManual: 0 is manual, 1 is
  // automatic.
  if (confirm) {
    gGameDb.SetLocalTransmission(gTransManual ? 0 : 1);
    gConfirmed = 1;
    UiFadeOutPage();
    return;
  }
  ControlFrame frame;
  if (GetControlFrame(kMenuControlRecord, &frame)) {
    // The automatic test comes second, so automatic wins when a frame carries commands of both
    // groups.
    if (frame.commands & (0x04 | 0x100)) gTransManual = 1;
    if (frame.commands & (0x08 | 0x10 | 0x20)) gTransManual = 0;
  }
  ShowTransmission();
}

void TransSelectHidden() {
  ForgetPreviews();
  gGearbox = nullptr;
  gManualLabel = gAutomaticLabel = nullptr;
  // The flag is still clear after Escape, so going back to the car page does not start a race.
  if (gConfirmed) ChosenCarToRace();
}
