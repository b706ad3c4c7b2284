#include "frontend/attract/identity_pages.h"

#include "frontend/ui/ui_process.h"
#include "platform/debug_output.h"

UiPage gCodeScreenPage = {nullptr, nullptr, nullptr, nullptr, nullptr, "Code Screen"};

UiPage* gInternetNameNextPage = nullptr;
int32_t gInternetField = 0;

namespace {

// Until the identity texts can be edited here, the page hands straight on.
void InternetNamePassOn() {
  platform::DebugOutput("Internet Name Screen: the identity texts cannot be edited yet\n");
  if (gInternetNameNextPage) UiGotoPage(gInternetNameNextPage);
}

}  // namespace

UiPage gInternetNameScreenPage = {InternetNamePassOn, nullptr, nullptr, nullptr, nullptr,
                                  "Internet Name Screen"};
