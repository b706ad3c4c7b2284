#include "frontend/game/loading_pages.h"

UiPage gLoadingScreenPage = {nullptr, nullptr, nullptr, nullptr, nullptr, "Loading Screen"};
UiPage gLoadingEmptyScreenPage = {nullptr, nullptr, nullptr,
                                  nullptr, nullptr, "Loading Empty Screen"};
