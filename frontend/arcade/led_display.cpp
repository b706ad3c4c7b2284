// The LED display without a serial port.
#include "frontend/arcade/led_display.h"

int32_t gLedEvent = 0;

void LedOpen() {}
void LedClose() {}
void LedShowIdle() {}
void LedShowValue() {}
