// The LED score display on the first serial port.
//
// This build opens no port: as the display does when its port does not
// open, every LED call then does nothing.
#pragma once

#include <cstdint>

// The LED event word that the next race frame turns into a display mode.
extern int32_t gLedEvent;

// Opens "COM1" at 19200 baud and sends the idle frame twice.
void LedOpen();
// Restores the port's kept settings and closes it.
void LedClose();
// Sends the idle frame twice (mode 11 with a credit or free play, else 10).
void LedShowIdle();
// Every fourth call sends one race frame.
void LedShowValue();
