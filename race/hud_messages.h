// The HUD's race messages and radar: the start countdown, Time Extend, the
// centre messages (lap record, final lap, finished, destroyed), the missile
// alert, the wrong-way warning, the network message line, the radar with the
// cars around the viewed car, the name markers over the other human players'
// cars with their list of places, and the place line that closes the race
// and leads into the post-race pages. Drawn from HudDraw in its HUD space,
// fonts and materials. Window thread only.
#pragma once

#include <cstdint>

struct CarBase;

// At HUD start: the two ghost paths taken for the radar's outline; no message, no lock warning, no Time Extend, the place line
// not started with fade 1.0 and its voice latch off, no banner.
void HudResetMessages();

// The network layer's race message: at most 99 characters, shown for 300
// drawn frames.
void HudMessage(const char* text);
// Called at the end of every network frame: the message keeps its text and
// its frames.
void HudClearMessage();
// A missile is locked on a human player's car: the alert sounds once and
// shows for a second of the race phase.
void HudLockWarning();
// The lap-record banner for the given number of drawn frames.
void HudSetLapRecordBanner(int32_t frames);

// The countdown digits and "go" of the race's countdown phase.
void HudDrawCountdown();
// Time Extend and the centre message of the racing phases.
void HudDrawRaceMessages(const CarBase* car);
void HudDrawMissileAlert();
// "Wrong Way" while the car faces and moves against its racing line
// (tested every 1.5 s).
void HudDrawWrongWay(const CarBase* car);
// The radar, the other human players' list of places and their markers.
void HudCarMarkers(const CarBase* car);
// The markers made by the last HudCarMarkers.
int32_t HudMarkerCount();
void HudDrawMessageLine();
// The car's finishing place, growing smaller, handed over to the post-race
// pages as the race's result; after it has stood 2 s of race clock (or on
// Esc) the HUD hides and the post-race pages begin.
void HudDrawPlaceLine(CarBase* car);

// What the last draw showed: the centre message's text id (0 none) and
// whether the wrong-way warning stands.
int32_t HudCentreMessage();
bool HudWrongWay();
// The message line as it stands.
const char* HudMessageText();
int32_t HudMessageFrames();
