#include "physics/collider.h"

void UpdateCollisions() {}
