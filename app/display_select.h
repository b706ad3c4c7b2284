// The 3D device the game draws with, chosen at first start and read back
// from the registry on every later start.
#pragma once

#include "engine/device/device_info.h"

// The game's copy of the device record; its screen fields always hold
// 640, 480 and 16.

// Reads the stored device record, or runs the device selection when there
// is none (or it cannot be used) and stores the choice. True when a device
// record is in gDeviceInfo. A cancelled selection or a choice that cannot be
// stored is reported in a box, and start-up ends.
bool SelectDisplayDevice();
