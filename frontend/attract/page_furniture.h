// Furniture that many pages share: the countdown that limits how long a
// player may stay on a page, and the one-line help text at the bottom.
// One countdown per page at a time; its label goes with the page's widgets.
#pragma once

#include <cstdint>

class TextButton;

extern TextButton* gCountdownLabel;
// Seconds left (never below 0) and UI updates counted towards the next one.
extern int32_t gCountdownSeconds;
extern uint32_t gCountdownFrames;
// Holding button 3 or 4 of the joystick counts three updates for one.
extern uint8_t gCountdownFast;
extern TextButton* gHelpLine;

// A label "00" centred on (x, y) in the big-numbers font at height 60.
TextButton* BuildCountdown(float x, float y, int32_t seconds, bool fast);
// Once per UI update: one more update counted (three while fast and button 3
// or 4 is held); a second passes once the count reaches the frame rate.
void UpdateCountdown();
void HideCountdown();
// The seconds start again at the page's start value.
void RestartCountdown(int32_t seconds);
// The page's time is up: the label shows 0 and the updates of the last
// second have reached the frame rate minus 3.
bool CountdownRanOut();

// The continue and accept input of the player's pages: START or VIEW
// pressed, or joystick 0's button 1 or 2 held (the pedal on the cabinet).
bool AcceptInputSeen();

// A left-aligned white label at the bottom of the page with that text.
TextButton* BuildHelpLine(int32_t textId);
void SetHelpLine(const char* text);
