/*
 * Opening reports success unconditionally, closing does nothing, no state exists.
 */
#include "engine/scene/display_device.h"

bool OpenDisplay() { return true; }
void CloseDisplay() {}
