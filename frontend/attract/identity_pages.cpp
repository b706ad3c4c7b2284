#include "frontend/attract/identity_pages.h"

UiPage gCodeScreenPage = {nullptr, nullptr, nullptr, nullptr, nullptr, "Code Screen"};
