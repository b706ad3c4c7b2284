/*
 * Owns the object pools and runs the two sweeps that empty the engine. The entity, material and
 * texture releases and the device's Reset are called directly, while the remaining work goes
 * through gSteps, a table of function pointers that modules or tests can replace. The table starts
 * as a copy of the defaults and takes only non-null replacements, so both sweeps call its members
 * unchecked.
 */
#include "engine/engine_objects.h"

#include "engine/backface_cull.h"
#include "engine/component.h"
#include "engine/device/device_api.h"
#include "engine/effect_slots.h"
#include "engine/entity.h"
#include "engine/material.h"
#include "engine/particles.h"
#include "engine/texture.h"
#include "engine/viewport.h"
#include "platform/missing_service.h"

N3D_POOL gEntityPool(4096);
N3D_POOL gComponentPool(2560);
N3D_POOL gMaterialPool(4096);
N3D_POOL gTexturePool(1024);
N3D_POOL gTriangleSetPool(2048);
N3D_POOL gViewportPool(255);

namespace {

void DeleteAllHierarchies() { N3D_DeleteAllHierarchies(); }
// The colliders live above the engine; until their steps are installed the
// release leaves them, and says so once.
void NoColliders() { platform::LogMissingServiceOnce("engine release", "resetColliders"); }
void NoCollisionModule() { platform::LogMissingServiceOnce("engine release", "initCollisionModule"); }

// The engine's own modules release their objects unless a test installs
// other steps; the others do nothing until installed.
constexpr N3D_RELEASESTEPS kNoSteps = {
    N3D_FreeParticles,
    NoColliders,
    N3D_DeleteAllViewports,
    N3D_DeleteAllTriangleSets,
    N3D_DeleteAllComponents,
    DeleteAllHierarchies,
    N3D_ClearParticleTables,
    NoCollisionModule,
    N3D_ClearEffectSlots,
};
N3D_RELEASESTEPS gSteps = kNoSteps;

// Ignoring null is what keeps the steps callable: a null stored here would crash the next sweep.
void Keep(void (*&step)(), void (*given)()) {
  if (given) step = given;
}

}  // namespace

const N3D_RELEASESTEPS& N3D_GetReleaseSteps() { return gSteps; }

// Partial tables add up: installing only resetColliders keeps the steps set by earlier calls. A
// single step can't be cleared on its own; passing null puts all of them back to the defaults.
void N3D_SetReleaseSteps(const N3D_RELEASESTEPS* steps) {
  if (!steps) {
    gSteps = kNoSteps;
    return;
  }
  Keep(gSteps.freeParticlesAndSprites, steps->freeParticlesAndSprites);
  Keep(gSteps.resetColliders, steps->resetColliders);
  Keep(gSteps.deleteAllViewports, steps->deleteAllViewports);
  Keep(gSteps.deleteAllTriangleSets, steps->deleteAllTriangleSets);
  Keep(gSteps.deleteAllComponents, steps->deleteAllComponents);
  Keep(gSteps.deleteAllHierarchies, steps->deleteAllHierarchies);
  Keep(gSteps.clearParticleTables, steps->clearParticleTables);
  Keep(gSteps.initCollisionModule, steps->initCollisionModule);
  Keep(gSteps.clearEffectSlots, steps->clearEffectSlots);
}

bool N3D_ReleaseAll() {
  // Entities go first, so their destructors run before the sweep reaches materials, textures and
  // components.
  N3D_DeleteAllEntities();
  gSteps.freeParticlesAndSprites();
  gSteps.resetColliders();
  N3D_ReleaseAllMaterials();
  gSteps.deleteAllViewports();
  N3D_ReleaseAllTextures();
  gSteps.deleteAllTriangleSets();
  gSteps.deleteAllComponents();
  gSteps.deleteAllHierarchies();
  gSteps.clearParticleTables();
  gSteps.initCollisionModule();
  gSteps.clearEffectSlots();
  if (gDeviceApi.Reset) gDeviceApi.Reset();
  return true;
}

// Uses the same gSteps as the full release, so an installed step has to work both when components
// are about to be deleted and when they stay.
bool N3D_ResetScene() {
  N3D_DeleteAllEntities();
  gSteps.freeParticlesAndSprites();
  gSteps.resetColliders();
  gSteps.clearParticleTables();
  gSteps.initCollisionModule();
  gSteps.clearEffectSlots();
  return true;
}
