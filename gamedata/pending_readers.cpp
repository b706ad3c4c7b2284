// Stand-in for the reader of the car handling files, which is written with
// its own format. Until then the database sees every handling file as
// missing (the built-in values stay).
#include "gamedata/car_handling.h"
#include "physics/rigid_body_shape.h"

bool ReadCarParameters(RigidBodyShape*, CarHandling*, const char*) { return false; }
