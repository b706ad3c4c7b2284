// The loading pages between the front end and a race. The "Loading Screen"
// is the last page of a front-end scene: it shows the track, its records
// and a banner about the credit, counts the play in the operator's
// statistics, fixes the computer-car level and difficulty of the race and
// stores the track's records for the race, then ends the scene once its
// picture stands still. The next scene opens with the "Loading Empty
// Screen", which hides the UI and creates the race start process.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frontend/ui/ui_page.h"
#include "gamedata/race_selection.h"

extern UiPage gLoadingScreenPage;       // "Loading Screen"
extern UiPage gLoadingEmptyScreenPage;  // "Loading Empty Screen"

// The chosen track's records as the race shows them (36000 s = none): the
// lap record first, which the race lowers when the player beats it, then
// the race-time record.
inline float& gRecordLapTime = gRaceSelection.recordTime[0];
inline float& gRecordRaceTime = gRaceSelection.recordTime[1];
inline char (&gRecordLapHolder)[8] = gRaceSelection.recordName[0];
inline char (&gRecordRaceHolder)[8] = gRaceSelection.recordName[1];
// The computer-car level of the race is kept in the computer cars' level.
inline int32_t& gAiCarLevel = gRaceSelection.carAI;

void LoadingInit();
void LoadingExit();
void LoadingUpdate();
void LoadingShown();
void LoadingEmptyInit();
void LoadingEmptyExit();
void LoadingEmptyUpdate();

// The two record headings and lines at the right of the page (25 lower on
// the loading page), then ReadTrackRecords.
void BuildRecordLabels(int32_t track, bool forRace);
// The record lines go with the widgets of the page that built them: its
// exit forgets them.
void ForgetRecordLabels();
// Fills the record lines ("holder ,time") from the registry tables; with
// store also the race selection's four record fields.
void ReadTrackRecords(int32_t track, bool store);
// The record line of one of the track's place-0 entries: "BT" race time,
// "BL" lap; the holder is "Unknown" when none. Also returns the time and
// the holder, cut to 7 characters.
void ReadRecordEntry(const char* prefix, int32_t track, char* line, size_t lineSize,
                     float* time, char holder[8]);

// The track's label ("METRO CITY - MEDIUM" ...) and its computer-car level
// offset; an unknown track has "" and 0.
const char* LoadingTrackLabel(int32_t track);
int32_t LoadingLevelOffset(int32_t track);
// The banner of the loading page for the credit's state; null for none.
// secondPosition tells the banners shown 10 lower and highlighted.
const char* LoadingBannerText(char* out, size_t outSize, bool* secondPosition);
// The computer-car level and difficulty of the race to come.
void ChooseRaceLevel(int32_t track, int32_t* level, int32_t* difficulty);
// The host starts a linked race: it chooses the race's level and difficulty
// and sends them in its set-up with the rest of the race (NetStartRace).
bool StartLinkedRace();
