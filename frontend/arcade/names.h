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

// The car whose model turns on the title background of the next scene,
// 0..3; the scene change and the game's start-up pick it at random.
extern uint32_t gTitleCarIndex;
void SetTitleVariant(uint32_t variant);
