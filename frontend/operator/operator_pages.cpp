#include "frontend/operator/operator_pages.h"

UiPage gOptionsScreenPage = {nullptr, nullptr, nullptr, nullptr, nullptr, "Options Screen"};
