// The first selection page of a paid game ("Select Track Screen"): the
// player turns the wheel over the four circuits laid out two by two, each
// with two pictures, its name and a difficulty word, while the records of
// the highlighted circuit's medium course stand beside them. Accelerating,
// or the end of a 15-second countdown, confirms; the course raced is that
// circuit's medium course.
#pragma once

#include <cstdint>

#include "frontend/ui/ui_page.h"

extern UiPage gSelectTrackScreenPage;  // "Select Track Screen"

void TrackSelectInit();
// Also the car page's exit: the wheel's left and right are no longer swapped.
void TrackSelectExit();
void TrackSelectUpdate();
void TrackSelectShow();

// The grid position 0..3 highlighted, and the race-selection circuit and
// length a position stands for (The Pole, Metro City, Grand Keys, Red
// Planet; length 1, or 0 for Red Planet).
extern int32_t gTrackSelectPosition;
int32_t TrackSelectCircuit(int32_t position);
int32_t TrackSelectLength(int32_t circuit);
