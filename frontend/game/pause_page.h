// The in-race pause page. Esc during a race opens the "Pause Screen" over
// the race picture: outside network games the race freezes (only the UI
// runs) with its video and sounds paused. Continue resumes the race at the
// frame it stopped; restart races the same selection again and quit ends
// the race towards the legal notice, each after a yes/no question. In a
// network game the race goes on behind the page, there is no restart and
// quitting leaves the session at once.
#pragma once

#include <cstdint>

#include "frontend/ui/ui_page.h"

extern UiPage gPauseScreenPage;  // "Pause Screen"

// Opens the pause page; with pauseMedia (and outside network games) the
// video, the sounds and the race's logic are paused first. Nothing new
// opens while the page is open.
void OpenPause(bool pauseMedia);

void PauseInit();
void PauseExit();
void PauseUpdate();
void PauseHidden();
