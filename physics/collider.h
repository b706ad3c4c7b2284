// The collider system: the per-frame collision sweep over the colliders.
//
// Here only the least the scene loop needs: a sweep with no colliders.
#pragma once

// The collision sweep of a frame.
void UpdateCollisions();
