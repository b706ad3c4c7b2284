// The operator's technical menu, opened with the service key.
//
// Here only the least the attract loop needs: the "Options Screen" record,
// with no handlers yet, so the service key leads to it and it stays current.
#pragma once

#include "frontend/ui/ui_page.h"

extern UiPage gOptionsScreenPage;  // "Options Screen"
