// The race's weapons, car looks and car explosion as the cars reach them:
// the shot processes of the guns, the start functions of the power-ups
// that fire or change the car's look, the explosion of a wrecked car, the
// effect slots' texture generators and the bomblets' mesh and table.
#pragma once

struct CarServices;
struct RaceSceneServices;

// Fills the cars' shot, power-up and explosion entries.
void AddWeaponCarServices(CarServices* cars);
// Fills the scene's bomblet mesh and table entries.
void AddWeaponSceneServices(RaceSceneServices* scene);
// Installs the car looks' texture generators for the effect slots.
void InstallCarLookGenerators();
// Every scene end: what the weapons keep for a scene is forgotten with the
// engine objects it names.
void ForgetWeaponScene();
