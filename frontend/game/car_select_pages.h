// The car and transmission selection pages of a paid game. The car class
// follows the player's score (the class rating); the player turns the wheel
// through the four makes of that class (the secret class has one car) on
// the "Car Select Screen", then chooses manual or automatic on the "Trans
// Select Screen" unless the operator switched gear selection off. Both run
// on a countdown and confirm themselves when it ends; the last one hands
// over to StartRace once it has faded out.
#pragma once

#include <cstdint>

#include "frontend/ui/ui_page.h"
#include "gamedata/race_selection.h"

extern UiPage gCarSelectScreenPage;    // "Car Select Screen"
extern UiPage gTransSelectScreenPage;  // "Trans Select Screen"

// The operator's "NoGearSelection": the transmission page is skipped and
// every car is automatic.
inline uint8_t& gNoGearSelection = gRaceSelection.noGearSelection;

constexpr int32_t kSecretClass = 3;
constexpr uint32_t kSecretCarIndex = 12;

// The class the score earns: 0 below 1500, 1 below 5000, 2 below 8000,
// else the secret class.
int32_t ClassForScore(int32_t score);
// The car of a make in a class (make + 4 x class; the secret car is 12).
uint32_t CarIndexOf(int32_t make, int32_t carClass);
// The grid place 0..3 of a make's flat picture; the preview viewport
// stands over it (blitzwagen right, astor left in the upper row, anassi
// right and hyperon left in the lower one).
int32_t MakePictureSlot(int32_t make);

// The make and class chosen on the car page.
extern int32_t gCarSelectMake;
extern int32_t gCarSelectClass;
// The manual gearbox is chosen on the transmission page.
extern uint8_t gTransManual;

void CarSelectInit();
void CarSelectUpdate();
void CarSelectHidden();
void UpdateCarPreview();
void TransSelectInit();
void TransSelectUpdate();
void TransSelectHidden();
