// The two UI input tasks of every page: the text-entry task, which runs the
// kernel's line editor on the focused edit field (its keys come from the
// typed-key queue), and the key-capture task, which serves a focused widget
// marked for key capture. The page switch spawns both for each page (the
// text-entry task first) and destroys them when the page is left; each task
// that finds nothing to serve clears its handle and ends at its first run.
#pragma once

#include <cstdint>

#include "kernel/process.h"

class Widget;

uint32_t UiTextEntryTask(Process* p);
uint32_t UiKeyCaptureTask(Process* p);
// The key filter of the line editor while the UI runs: drops the keys the
// menu control handles (Up, Down, Ctrl+Up, Ctrl+Down, Enter, keypad Enter,
// Esc, and 0x0025), so the editor never ends on its own; the rest as is.
uint32_t UiKeyFilter(uint32_t code, int cursor, const char* text);

// Spawn a task (a running one is destroyed first, so there is never more
// than one of each) or destroy it when it exists. A spawn that fails leaves
// the handle null.
void UiStartTextEntryTask();
void UiStopTextEntryTask();
void UiStartKeyCaptureTask();
void UiStopKeyCaptureTask();
// The widget the running text-entry task edits (null before its first run
// and when there is none).
Widget* UiTextEntryWidget();
