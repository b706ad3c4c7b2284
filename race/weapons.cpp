/*
 * Connects the weapon code to the rest of the race by writing its functions into tables that the
 * cars, the scene and the car effects call through. The tables have to be filled before a race
 * uses them; ForgetWeaponScene belongs to the other end, when a scene closes.
 */
#include "race/weapons.h"

#include "race/car.h"
#include "race/car_explosion.h"
#include "race/car_looks.h"
#include "race/cluster_bomb.h"
#include "race/de_res.h"
#include "race/guns.h"
#include "race/missiles.h"
#include "race/pickups.h"
#include "race/race_scene.h"
#include "race/scene/display_device.h"

// Only the entries named here are written, so power-ups started elsewhere keep what their slots
// already hold.
void AddWeaponCarServices(CarServices* cars) {
  cars->gunFire = GunFire;
  cars->twinGunFire = TwinGunFire;
  cars->powerUpStart[POWERUP_GUIDED_MISSILE] = GuidedLaunch;
  cars->powerUpStart[POWERUP_SEEKER_MISSILE] = SeekerLaunch;
  cars->powerUpStart[POWERUP_TORPEDO] = TorpedoLaunch;
  cars->powerUpStart[POWERUP_ANTIMATTER] = AntimatterStart;
  cars->powerUpStart[POWERUP_SHIELD] = ShieldStart;
  cars->powerUpStart[POWERUP_STEALTH] = StealthStart;
  cars->powerUpStart[POWERUP_CLUSTER_BOMB] = ClusterBombStart;
  cars->carExplode = CarExplode;
  cars->respawnGlowStart = RespawnGlowStart;
}

void AddWeaponSceneServices(RaceSceneServices* scene) {
  scene->prepareBombletMesh = PrepareBombletMesh;
  scene->clearClusterBombs = ClearClusterBombs;
}

void InstallCarLookGenerators() {
  CarEffectGenerators generators;
  generators.shield = ShieldTexGen;
  generators.stealth = StealthTexGen;
  generators.antimatter = AntimatterTexGen;
  generators.deRes = DeResTexGen;
  generators.stealthWheel = StealthWheelTexGen;
  generators.stealthDeRes = StealthDeResTexGen;
  generators.wheelEffect = WheelEffectTexGen;
  SetCarEffectGenerators(generators);
}

void ForgetWeaponScene() {
  // Bomblets are not among these four: the scene clears them through its own clearClusterBombs
  // entry.
  ForgetMissileBlastMaterial();
  ForgetExplosionBall();
  ForgetCarLooks();
  ForgetPickupScene();
}
