// The player identity pages: the "Code Screen" (the player's code, looked
// up in the score table) and the name entry.
//
// Here only the least the attract loop needs: the Code Screen record, with
// no handlers yet, so START leads to it and it stays current.
#pragma once

#include "frontend/ui/ui_page.h"

extern UiPage gCodeScreenPage;  // "Code Screen"
