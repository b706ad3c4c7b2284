// The keyboard as the game reads it.
#pragma once

#include <cstdint>

// A character typed in the game window (its character and key data), for
// the front end's text entry.
void KeyboardQueueChar(uint64_t character, int64_t keyData);
