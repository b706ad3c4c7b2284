// The loading pages between the front end and a race: the Loading Screen
// ends the front-end scene and hands over to the Loading Empty Screen, whose
// init starts the race session.
//
// Their handlers come with the race hand-off; these records have none yet.
#pragma once

#include "frontend/ui/ui_page.h"

extern UiPage gLoadingScreenPage;       // "Loading Screen"
extern UiPage gLoadingEmptyScreenPage;  // "Loading Empty Screen"
