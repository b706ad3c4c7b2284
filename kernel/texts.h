// The game's message texts and the language they are shown in.
//
// Every text shown to players and operators comes from one table of 609
// texts addressed by number (ids 0..608). Only the English table exists; it
// is current from the start, before SelectLanguage runs. Texts may hold "\n"
// line breaks and printf-style placeholders that their users fill.
#pragma once

constexpr int kTextCount = 609;

// The English table (kernel/text_table.cpp).
extern const char* const kEnglishTexts[kTextCount];

// The text of id in the current table; "" for an id outside 0..608.
const char* GetText(int id);

// Makes the English table current and sets the text screen scale of the
// language, 0.75 across by 1.0 down. Called at the end of the configuration
// load.
void SelectLanguage();
// Sets the text screen scale of the current language again (a 3D text button
// being made).
void ApplyLanguageTextScale();

// The text layer's scale setter. The engine installs its own
// (N3D_SetTextScreenScale) when it starts; until then the scale is only
// remembered, and handed over when the setter is installed.
using TextScreenScaleSetter = void (*)(float x, float y);
void SetTextScreenScaleSetter(TextScreenScaleSetter setter);
TextScreenScaleSetter GetTextScreenScaleSetter();
