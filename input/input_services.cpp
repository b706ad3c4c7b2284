/*
 * Holds the one service table; each set replaces every entry.
 */
#include "input/input_services.h"

namespace {
InputServices gServices;
}

void SetInputServices(const InputServices& services) { gServices = services; }

const InputServices& GetInputServices() { return gServices; }
