#include "frontend/attract/attract_pages.h"

UiPage gLicenseScreenPage = {nullptr, nullptr, nullptr, nullptr, nullptr, "License Screen"};
