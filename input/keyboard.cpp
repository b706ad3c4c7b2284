#include "input/keyboard.h"

// The least start-up needs until the text entry reads typed characters:
// they are accepted and dropped.
void KeyboardQueueChar(uint64_t character, int64_t keyData) {}
