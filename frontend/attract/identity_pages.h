// The player identity pages: the "Code Screen" (the player's code, looked
// up in the score table) and the name entry.
//
// Here only the least the attract loop needs: the Code Screen record, with
// no handlers yet, so START leads to it and it stays current.
#pragma once

#include <cstdint>

#include "frontend/ui/ui_page.h"

extern UiPage gCodeScreenPage;  // "Code Screen"
extern UiPage gInternetNameScreenPage;  // "Internet Name Screen"
// The page after the sixth identity text (the technical menu's game page
// sets it).
extern UiPage* gInternetNameNextPage;
// The identity text being edited, 0..5 (the technical menu sets 0).
extern int32_t gInternetField;
