#include "frontend/ui/ui_resources.h"

#include "frontend/ui/ui_draw.h"
#include "frontend/ui/ui_process.h"
#include "frontend/ui/ui_widgets.h"

void UiLoadResources() {
  UiResetPageState();
  UiResetDrawState();
}

void UiFreeResources() {
  gUiFreeing = 1;
  if (gCurrentPage && gCurrentPage->exit) gCurrentPage->exit();
  UiDestroyPageWidgets();
  gCurrentPage = nullptr;
  gTextEntryTask = nullptr;
  gKeyCaptureTask = nullptr;
}
