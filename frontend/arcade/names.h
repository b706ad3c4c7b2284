// Arcade names and text conversions shared by the front end, the database,
// the command line and the race: track numbers from circuit and league, the
// internal and display names of circuits and leagues, race times, ordinals
// and the program's revision number.
#pragma once

#include <cstddef>
#include <cstdint>

// Track number = circuit + 4 x length for length 0..2; -1 for another length.
int32_t CircuitLengthToTrack(int32_t circuit, int32_t length);
// The same, and length 3 gives 12 (the thirteenth car of a class/style pair).
int32_t CircuitLengthToTrackEx(int32_t circuit, int32_t length);
// 0..11 -> (track mod 4, track / 4); 12 -> (0, 3); any other number leaves
// both outputs unchanged.
void TrackToCircuitLength(int32_t track, int32_t* circuit, int32_t* length);

// "Platinum", "Iridium", "Titanium", then the circuit names at 3..6.
const char* GetCarClassName(int32_t index);
// The localised league label of index 0..2 (texts 108, 109, 110).
const char* GetCarClassLabel(int32_t index);
// Index 0..2 of the league named (any case); 0 when none matches.
int32_t FindCarClassByName(const char* name);
// "TheCity", "ThePole", "TheKeys", "TheMoon".
const char* GetCircuitName(int32_t index);
// The localised circuit label of index 0..3 (texts 104, 107, 106, 105).
const char* GetCircuitLabel(int32_t index);
// Index 0..3 of the circuit named (any case); 0 when none matches.
int32_t FindCircuitByName(const char* name);

// "mm:ss.hh" (text 70) of a race time, each part truncated; "--:--.--" for
// 36000 s (the no-record time) and above.
void FormatRaceTime(char* out, size_t outSize, float seconds);
// "%d%s" of n with its English suffix (texts 44 "th", 45 "st", 46 "nd",
// 47 "rd"); 11, 12 and 13 take "th".
void FormatOrdinal(char* out, size_t outSize, int32_t n);

// The number after "Revision:" in the program's revision banner.
int32_t ParseRevision();
// The same for any banner: tokens split at blanks, commas, tabs, line feeds,
// double quotes and '$'; 0 when there is no such token or number.
int32_t ParseRevision(const char* banner);

// The name of a keyboard key by its virtual-key code: the text table's
// names for the editing and control keys, "num0".."num9" and the keypad's
// signs, "f1".."f12", the arrows as the font's arrow characters (0xBC left,
// 0xBF up, 0xBD right, 0xBE down), and any other key as its own character.
void KeyName(char* out, size_t outSize, int32_t virtualKey);
// The name of a control bit: the four directions as the arrow characters,
// 0x10..0x800 as texts 507..514 ("BUT0".."BUT7"), anything else text 516
// ("bad input").
void ButtonName(char* out, size_t outSize, uint32_t controlBit);

// Builds the title background of the current page: with3D, the title
// picture on the software device or a turning model of the title car in a
// full-screen viewport under a blue veil elsewhere; always the two cyan
// bars, the edition badge and the title text in the bottom bar.
void BuildTitleBackground(const char* title, bool with3D);
// Where a page's title in the bottom bar ends: with the bar, clear of the
// screen's edge.
constexpr float kTitleTextRight = 622.0f;

// The car whose model turns on the title background of the next scene,
// 0..3; the scene change and the game's start-up pick it at random.
extern uint32_t gTitleCarIndex;
void SetTitleVariant(uint32_t variant);
