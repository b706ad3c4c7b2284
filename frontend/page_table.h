// The front end's pages: every attract, player, race and operator page the
// game can open, one entry each.
#pragma once

#include <span>

struct UiPage;

std::span<UiPage* const> FrontEndPages();
// The page of that name; null when the front end has none.
UiPage* FindFrontEndPage(const char* name);
