// The two UI input tasks of every page: the line editor task, which runs
// the kernel's line editor for a focused edit field, and the key-capture
// task, which waits for a key to bind on the controls page. The page switch
// spawns both for each page and destroys them when the page is left.
//
// Here only the least the page switch needs: each task waits one frame at a
// time for the whole life of its page, and the key filter is the line
// editor's default; the editing and the key capture come with the input
// widgets.
#pragma once

#include <cstdint>

#include "kernel/process.h"

uint32_t UiTextEntryTask(Process* p);
uint32_t UiKeyCaptureTask(Process* p);
// The key filter of the line editor while the UI runs.
uint32_t UiKeyFilter(uint32_t code, int cursor, const char* text);
