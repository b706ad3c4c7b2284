// The message texts as the front end reads them.
//
// The message table lives with the game's start-up (app/), above the front
// end; the game installs its text lookup here when it starts. Until then a
// text id gives the empty text.
#pragma once

using TextLookup = const char* (*)(int id);

// Installs the lookup of the current message table; nullptr removes it.
void SetUiTextLookup(TextLookup lookup);
// The text of id in the current message table, never null.
const char* UiText(int id);
