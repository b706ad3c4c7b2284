// The pages of the attract loop.
//
// The License Screen (the legal notice) opens the attract loop; its own
// handlers come with the attract loop, so this record has none yet and the
// page simply stays current.
#pragma once

#include "frontend/ui/ui_page.h"

extern UiPage gLicenseScreenPage;  // "License Screen"
