// The engine's object pools and the two sweeps that release their objects:
// everything at scene end and whenever a display mode is applied
// (N3D_ReleaseAll), and the lighter reset between scenes (N3D_ResetScene).
#pragma once

#include "engine/pool.h"

// One pool per object kind; each holds at most its capacity - 1 objects.
extern N3D_POOL gEntityPool;        // 4096: entities and every derived kind
extern N3D_POOL gComponentPool;     // 2560
extern N3D_POOL gMaterialPool;      // 4096
extern N3D_POOL gTexturePool;       // 1024
extern N3D_POOL gTriangleSetPool;   // 2048
extern N3D_POOL gViewportPool;      // 255

// Releases every engine object, in this order: entities; particles and
// sprites; colliders reset; materials; viewports; textures; triangle sets;
// components; hierarchies; particle tables cleared; collision module
// initialised; material-effect slots cleared; then the device's Reset.
// Always true. The device binding calls it through its release hook.
bool N3D_ReleaseAll();
// Between scenes: entities; particles and sprites; colliders reset; particle
// tables; collision module; material-effect slots. Materials, textures,
// viewports, triangle sets and components survive. Always true.
bool N3D_ResetScene();

// The release steps of the modules that own them outside this file: the
// particles, sprites and effect slots, the viewports, triangle sets,
// components and hierarchies, and the colliders (which live above the
// engine). By default the particles and sprites, viewports, triangle sets,
// components, hierarchies, particle tables and effect slots are released by
// their own modules and every other step does nothing (the module then has
// no objects); each module installs its steps. Null restores the defaults; a
// null member leaves that step as it is.
struct N3D_RELEASESTEPS {
  void (*freeParticlesAndSprites)();
  void (*resetColliders)();
  void (*deleteAllViewports)();
  void (*deleteAllTriangleSets)();
  void (*deleteAllComponents)();
  void (*deleteAllHierarchies)();
  void (*clearParticleTables)();
  void (*initCollisionModule)();
  void (*clearEffectSlots)();
};
void N3D_SetReleaseSteps(const N3D_RELEASESTEPS* steps);
const N3D_RELEASESTEPS& N3D_GetReleaseSteps();
