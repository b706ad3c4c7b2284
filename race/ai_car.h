// Computer-driven cars. Each rides its racing line kinematically (rail
// mode) while nothing disturbs it and moves under a few hover forces
// (physics mode) when something does, then blends back onto the line. Its
// process (type 0x40000 + i for gAiCars[i]) steps through the states below;
// the decisions that set its target speed and lateral target are
// ai_brain.h's. A player car that leaves play is handed over to one of four
// more records and drives on as a computer car. Game thread only.
#pragma once

#include <cstdint>

#include "kernel/process.h"
#include "math/quaternion.h"
#include "math/vector.h"
#include "race/car.h"

// AI flags.
constexpr uint32_t AI_TIMER_DONE = 0x80000000u;     // the mode timer ran out
constexpr uint32_t AI_TIMER_RUNNING = 0x40000000u;
constexpr uint32_t AI_NEEDS_PHYSICS = 0x20000000u;  // leave rail mode at the next chance

// Tactic states.
constexpr int32_t kAiTacticStart = 0;
constexpr int32_t kAiTacticWait = 1;
constexpr int32_t kAiTacticBlock = 2;
constexpr int32_t kAiTacticOvertake = 3;
constexpr int32_t kAiTacticReEnter = 4;
constexpr int32_t kAiTacticCruise = 5;

constexpr int32_t kAiCarProcessType = 0x40000;
constexpr int kAiCarCount = 30;
constexpr int kAiHandOverCount = 4;

struct AiCar : CarBase {
  bool TakeDamage(Process* victim, int32_t cause, float amount, const Vec3* point, int32_t attacker) override;
  void Destroy() override;

  const char* entrantName = nullptr;  // the entrant's name from the game database
  float finishTimer = 0.0f;           // seconds since the car finished

  // The computer driver's block.
  int32_t gridSlot = 0;      // also the car's phase in the work spread over frames
  uint32_t viewSwitch = 0;   // the last frame word of the view-switch record
  int32_t aiGear = 0;        // read by the HUD through the gear pointer
  float rpm = 0.0f;          // and through the engine-speed pointer
  float modeTimer = 0.0f;    // seconds
  uint32_t aiFlags = 0;
  float aiSpeedFactor = 1.0f;
  float accelerationRating = 1.0f;
  float corneringRating = 1.0f;
  float lookAheadRating = 1.0f;
  float speedRating = 1.0f;
  float catchUpRating = 0.4f;
  int32_t tactic = kAiTacticStart;
  Quat savedOrientation{1.0f, 0.0f, 0.0f, 0.0f};  // the body's, when it left physics mode
  Vec3 entryOffset{};                             // line position - centre at that moment
  float railBlend = 0.0f;                         // 0..1
  float roll = 0.0f;
  float pitch = 0.0f;
  float pitchRate = 0.0f;
  float weaponTimer = 0.0f;  // seconds
  int32_t physicsFrames = 0;
  uint32_t engineVoice = 0;
  float keptRpm = 0.0f;
  float maxRpm = 0.0f;
  // Frames a respawn has waited for a human car to clear its point.
  int32_t respawnWaitFrames = 0;
};

inline AiCar gAiCars[kAiCarCount];
inline AiCar gAiHandOverCars[kAiHandOverCount];
inline AiCar gAiCarTemplate;
// The number of hand-over records used this race.
inline int32_t gAiHandOverCount = 0;
// The current track's AI speed x 70 and x 0.5 (every creation sets them).
inline float gAiTrackSpeed = 0.0f;
inline float gAiTrackRate = 0.0f;
// The computer engines' volume level.
inline int32_t gAiEngineAttenuation = 0;

// Once at start-up: the engine volume level.
void AiCarsStartUp();

// The computer car process's entry: creates the car, then the process goes
// on as AiCarWaitStart.
uint32_t AiCarCreate(Process* p);
// Process states; each car is its process's data.
uint32_t AiCarWaitStart(Process* p);
uint32_t AiCarOnRail(Process* p);
uint32_t AiCarBlendIn(Process* p);
uint32_t AiCarDrive(Process* p);
uint32_t AICarRespawn(Process* p);
uint32_t AiCarWrecked(Process* p);

// The car of a computer-driven process (a computer car or a handed-over
// player car); null for any other process.
AiCar* AiCarOfProcess(Process* p);
bool IsAiCar(const CarBase* car);

void AiCarReset(AiCar* car);
// Takes the car out of the race (destroy, world stop).
void AiCarRemove(Process* p);
// Race control's respawn of a car that lost its line for too long.
void AiForceRespawn(CarBase* car);
// A player car leaving play drives on under computer control.
void AiHandOver(Process* p);
// At the race task's start: no hand-over records used, and the computer
// drivers' race-wide values start afresh.
void ResetHandOverCount();
// Copies the fields both kinds of car share, one by one: the follower,
// processes, Mobs, body, collider, record and every race field.
void CopySharedCarFields(CarBase* to, const CarBase& from);

bool AiFireGun(AiCar* car);
void AiEndPowerUp(AiCar* car);

// Helpers of the states, exposed for the tests.
bool AiHoverPhysics(AiCar* car);
bool AiMustLeaveRail(AiCar* car);
void AiRailPose(Process* p);
// Updates the lean and returns the drawn orientation in rail mode.
Quat AiCarLean(AiCar* car, bool railMode);
void AiCarTick(AiCar* car);
void AiEngineSound(AiCar* car);
void AiCarCollision(Process* p);
// The respawn point: trunc(index) kept inside the line, moved in steps of 10
// past airborne samples (at most once round the line). False without a line.
bool AiRespawnSample(const AiCar* car, int32_t* index, Vec3* position);
// True while a human car has the point 10..100 ahead along its forward axis.
bool AiRespawnBlocked(const Vec3& point);
// True when a human car's centre lies within 10 units of the point.
bool AiRespawnNearHuman(const Vec3& point);
// The first sample after index, in steps of 10 and at most once round the
// line, that is not airborne, not held by a human car and not near one.
// False, leaving index and position, when there is none.
bool AiRespawnSampleAhead(const RailTracker& rail, int32_t* index, Vec3* position);
// The index 10 samples ahead, wrapped inside a line of count samples.
int32_t AiWrapAhead(int32_t i, int32_t step, int32_t count);
// rpm of the forward speed in the gear; 0 when the gear has no value.
float AiGearRpm(const CarRecord* record, int32_t gear, float speed);
