// The cars' records. CarBase is the common head of the player cars (Car,
// four records) and the computer cars (AiCar): weapons, race control, the
// HUD and the camera read both kinds through its fields and its class
// interface. Fields are in the order the game keeps them; the flags word is
// the racing-line follower's, so the follower's lost-fit bit is car flag 0x1.
//
// Here only the records: the cars' processes and behaviour come with the
// cars themselves.
#pragma once

#include <cstdint>

#include "math/quaternion.h"
#include "kernel/process.h"
#include "math/vector.h"
#include "physics/rigid_body.h"
#include "race/player_controls.h"
#include "race/racing_line.h"

struct Collider;
struct CarRecord;
struct PlayerSlot;
struct Process;
struct Mob;
struct N3D_EMITTER;
struct CarExplosion;   // the car explosion's record
struct CarPhysics;     // the car physics step's state, allocated from the car's process

// Car flags (the follower's flags word).
constexpr uint32_t kCarLostFit = RAIL_TRACKER_LOST;  // 0x1
constexpr uint32_t kCarWrecked = 0x4;
constexpr uint32_t kCarLocalPlayer = 0x8;    // the car of this machine's player
constexpr uint32_t kCarOtherHuman = 0x20;    // another human player's car
constexpr uint32_t kCarHuman = kCarLocalPlayer | kCarOtherHuman;
constexpr uint32_t kCarInRepairZone = 0x40;
constexpr uint32_t kCarNewLapRecord = 0x80;
constexpr uint32_t kCarRespawning = 0x200;
constexpr uint32_t kCarImmune = 0x400;
constexpr uint32_t kCarPassedLaneMiddle = 0x800;
constexpr uint32_t kCarReResRunning = 0x1000;
constexpr uint32_t kCarHandedOver = 0x2000;   // no longer racing (out of play, or handed over)
constexpr uint32_t kCarPhysicsMode = 0x4000;  // a computer car moving under its hover forces
// Cars with any of these count as out of the race where the respawn looks
// for a car ahead.
constexpr uint32_t kCarOutOfRace = 0x2204;

// The power-up kinds.
enum PowerUpKind : int32_t {
  POWERUP_NONE = 0,
  POWERUP_MYSTERY = 1,
  POWERUP_GUIDED_MISSILE = 2,
  POWERUP_SEEKER_MISSILE = 3,
  POWERUP_TORPEDO = 4,
  POWERUP_ANTIMATTER = 5,
  POWERUP_SHIELD = 6,
  POWERUP_STEALTH = 7,
  POWERUP_CLUSTER_BOMB = 8,
  POWERUP_REPAIR = 9,
  POWERUP_UNUSED = 10,  // no use starts it
  POWERUP_NITRO = 11,
};

// A car's laps: 7 lap times; lap states 0 before the first crossing, 1..7
// racing lap 1..7, 10 all laps done, 11 out of time.
constexpr int kCarLapTimes = 7;
constexpr int32_t kLapStateBeforeStart = 0;
constexpr int32_t kLapStateFinished = 10;
constexpr int32_t kLapStateOutOfTime = 11;

// The two voices of a car's engine sound, allocated from the car's process.
struct EngineSoundBlock {
  uint32_t skidVoice;
  uint32_t engineVoice;
};

struct CarBase {
  virtual ~CarBase() = default;
  // A reserved operation that nothing calls; it returns 0.
  virtual int32_t Reserved(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                           int32_t) {
    return 0;
  }
  // Damage by a weapon or a crash: cause is the weapon's PowerUpKind (0 the
  // gun), attacker a car number - 1 or -1. True when the hit was handled.
  virtual bool TakeDamage(Process* victim, int32_t cause, float amount, const Vec3* point,
                          int32_t attacker) {
    (void)victim, (void)cause, (void)amount, (void)point, (void)attacker;
    return false;
  }
  virtual void Destroy() {}

  RailTracker rail{};  // the racing-line follower; rail.flags is the car's flags word

  uint32_t& flags() { return rail.flags; }
  uint32_t flags() const { return rail.flags; }
  bool IsHuman() const { return (rail.flags & kCarHuman) != 0; }

  Process* process = nullptr;    // the car's own process
  Process* companion = nullptr;  // the shadow process
  Mob* bodyMob = nullptr;        // also the source of the car's 3D sounds
  Mob* wheelMobs[4] = {};        // children of the body Mob
  const float* engineSpeed = nullptr;  // into the physics state, read by the HUD
  const int32_t* gear = nullptr;
  RigidBody body{};
  Collider* collider = nullptr;
  CarRecord* record = nullptr;
  float paint[4] = {};
  PlayerSlot* playerSlot = nullptr;
  uint32_t entrantNumber = 0;  // the grid order's entry: how the finish list knows the car
  float energy = 0.0f;
  uint32_t netWord = 0;  // read by the network layer
  int32_t pendingPowerUp = POWERUP_NONE;
  int32_t activePowerUp = POWERUP_NONE;
  float powerUpTimer = 0.0f;  // frames
  float respawnDelay = 0.0f;  // seconds
  float gunEnergy = 0.0f;     // 0..100
  uint8_t fireLatch = 0;
  float charge = 0.0f;      // 0..100
  float chargeTime = 0.0f;  // seconds
  uint8_t twinGunSide = 0;
  float stealthLevel = 0.0f;

  // The race fields, kept by race control.
  int32_t racePosition = 0;     // index in the race order
  int32_t trackOrderIndex = 0;  // index in the track order
  CarExplosion* explosion = nullptr;
  float lapTimes[kCarLapTimes] = {};
  float finishTime = 0.0f;
  float lapProgress = 0.0f;  // 0..1 of the current lap
  float lapTime = 0.0f;      // the current lap's time
  float bestLap = 0.0f;
  float lastLap = 0.0f;
  int32_t lapsCompleted = -1;  // -1 before the start line was first crossed
  int32_t lapState = kLapStateBeforeStart;
  int32_t sectionKind = 0;    // of the car's racing-line section
  int32_t sectionIndex = -1;
  uint8_t pickupLatch = 0;    // once per lap
  float raceDistance = 0.0f;  // laps x main-line length + place on the lap, in samples
  Vec3 previousCentre{};      // for the lap-line test
  float lastAllowance = 0.0f;  // seconds
  float timeLeft = 0.0f;       // seconds
  int32_t carriedSeconds = 0;  // the slot's race points of the last race

  // Shared by both kinds of car, after the race fields.
  CarBase* targetAhead = nullptr;  // the car the missiles and the target marker use
  int32_t normalBodySlot = 0;      // 1 when the body reflects, else 0
  Process* lookProcess = nullptr;  // the effect that owns the car's look
  uint8_t modelHidden = 0;
  float wheelSpin = 0.0f;          // the drawn wheels' turn (computer cars)
  N3D_EMITTER* exhaustEmitter = nullptr;
  uint32_t damageSmoke[2] = {};
  float speedFactor = 0.25f;
  Vec3 previousPosition{};  // the body centre of the last frame, for the de-res test
  uint8_t repairSparkleStarted = 0;
  // The log has said this race that the car's motion was put back.
  uint8_t motionPutBackLogged = 0;
};

// One of the four player cars.
struct Car : CarBase {
  bool TakeDamage(Process* victim, int32_t cause, float amount, const Vec3* point, int32_t attacker) override;
  void Destroy() override;

  int32_t alignmentCounter = 0;  // frames
  CarPhysics* physics = nullptr;
  int32_t controlRecord = 0;
  ControlFrame control;
  EngineSoundBlock* engineSound = nullptr;
  Vec3 startPosition{};
  Quat startOrientation{1.0f, 0.0f, 0.0f, 0.0f};
  float stuckTimer = 0.0f;
  uint32_t netCounter = 0;  // kept by the network layer
  // Three effect voices stopped with the engine sound, then the impact,
  // scrape, hard-contact and antimatter-hit voices.
  uint32_t effectVoices[3] = {};
  uint32_t impactVoice = 0;
  uint32_t scrapeVoice = 0;
  uint32_t hardContactVoice = 0;
  uint32_t antimatterHitVoice = 0;
};

constexpr int kPlayerCarCount = 4;
// The player cars by car number - 1, and the record a new car is copied from.
inline Car gCars[kPlayerCarCount];
inline Car gCarTemplate;
// The largest race distance of any player car this race (the computer cars
// read it).
inline float gLeadingRaceDistance = 0.0f;
// The smallest race distance of the computer cars this race (they lower
// it). The front end sets both race-progress words to 0 before each race.
inline float gLastAiDistance = 0.0f;
// Set once the local player's race is over; cleared when a player car is
// created.
inline uint8_t gPlayerRaceEnded = 0;

// Sound ids and cabinet lamp patterns the cars use.
constexpr int32_t kSoundSkid = 1;
constexpr int32_t kSoundEngine = 65;  // + the car record's behaviour class
constexpr int32_t kSoundShieldHit = 10;
constexpr int32_t kSoundLowEnergy = 14;
constexpr int32_t kSoundImpact = 18;
constexpr int32_t kSoundScrape = 7;
constexpr int32_t kSoundHardContact = 9;
constexpr int32_t kSoundAntimatterHit = 29;

// What a car calls in the parts of the game that stand beside it (weapons,
// power-ups, explosion, de-res, shadows, computer drivers, racing-line
// follower, HUD) or above it (the cabinet's lamps and LED display). Each is
// installed by its owner; a null one does nothing (a null process entry
// starts no process, a null follower call leaves the follower as it is).
struct CarServices {
  // The racing-line follower: place it at an index of its line, place it at
  // a position anywhere on its line, and re-fit it to the car every frame.
  void (*railAttachAtIndex)(RailTracker* tracker, float index) = nullptr;
  bool (*railAttach)(RailTracker* tracker, const Vec3& position) = nullptr;
  bool (*railTrack)(RailTracker* tracker, const Vec3& position) = nullptr;
  // The shot processes of the single and the twin gun (data: the car).
  ProcessFunction gunFire = nullptr;
  ProcessFunction twinGunFire = nullptr;
  // The start function of each power-up kind's effect process (data: the car).
  ProcessFunction powerUpStart[12] = {};
  // The car explosion: the car process's function after a fatal hit.
  ProcessFunction carExplode = nullptr;
  // The de-res and re-res effects, the respawn glow and the repair-lane
  // sparkle (data: the car).
  ProcessFunction deResStart = nullptr;
  ProcessFunction reResStart = nullptr;
  ProcessFunction respawnGlowStart = nullptr;
  ProcessFunction repairSparkleStart = nullptr;
  // The car's shadow (its companion process).
  void (*shadowAttach)(CarBase* car) = nullptr;
  // A player car leaving play is handed to a computer driver.
  void (*aiHandOver)(Process* carProcess) = nullptr;
  // The body's paint textures re-tinted to the slot's colour.
  void (*tintCarTextures)(int32_t bodySlot, const float colour[4], int32_t style) = nullptr;
  // The HUD shown again (network race end).
  void (*hudShow)() = nullptr;
  // The network race-over byte.
  void (*netSetRaceOver)() = nullptr;
  // The cabinet: lamps, the LED display's race frame and its event word.
  void (*lampsOn)(uint32_t bits) = nullptr;
  void (*lampsOff)(uint32_t bits) = nullptr;
  void (*pulseLamp)() = nullptr;
  void (*flashLamp)(int32_t pattern) = nullptr;
  void (*airborneLampTick)() = nullptr;
  void (*airborneLampReset)() = nullptr;
  void (*ledShowValue)() = nullptr;
  void (*ledEvent)(int32_t event) = nullptr;
};
// Copies the table.
void SetCarServices(const CarServices& services);
const CarServices& GetCarServices();

// The player car process (types 1..4): its entry creates the car, then
// CarProcess runs every frame, CarRespawn while the car is put back.
uint32_t CarProcessEntry(Process* p);
uint32_t CarProcess(Process* p);
uint32_t CarRespawn(Process* p);
// The frame update CarProcess and CarRespawn run.
void CarUpdate(Process* p);
// The body Mob onto the rigid body; also the collider's touch callback.
void CarPlaceBody(Process* p);
// The car of a process of type 1..4 (its data).
Car* CarOfProcess(Process* p);

// The damage of a hit: cause is the weapon's PowerUpKind (0 the gun).
float GetDamage(int32_t cause, bool twin, int32_t firepower, float charge);
// 3 x strength for player cars, less for computer cars; -1 without record.
int32_t GetCarMaxEnergy(const CarBase* car);
// Where a car starts: the current track's grid place of the grid index
// (the origin for none), on the ground under it. A place far from the
// car's racing line, which a track record read from outside can give, is
// none of the track's: the car then starts where its follower stands on
// the line.
Vec3 CarGridPlace(const CarBase* car, int gridIndex);
// The low-energy threshold: a quarter of the maximum.
int32_t GetCarQuarterEnergy(const CarBase* car);

// Fire held (released false) or released after charging (true): true when a
// shot was started.
bool FireGun(Process* p, bool released);
// The charge the car's charge time gives.
float GetGunCharge(const CarBase* car);
void UsePowerUp(CarBase* car);
void PowerUpSound(Car* car, int32_t kind, bool start);
// Ends the active power-up.
void CancelPowerUp(Car* car);
// Ends the active power-up of any car: a player car's voice stops with it.
void EndActivePowerUp(CarBase* car);
// Stops the car's low-energy warning sound when it plays (a repair).
void StopLowEnergyWarning(Car* car);
// Gun energy refill and the power-up timer, once per frame.
void CarEnergyTick(Process* p);

// The shared effect-id counter 0..999: shots and effects run as processes of
// type 0x30000 + id.
int32_t NextEffectId();
constexpr int32_t kEffectProcessType = 0x30000;

Car* GetCarByIndex(int32_t i);
int32_t GetCarIndex(const CarBase* car);
bool IsCarProcess(const Process* p);
// The collider group of the car and of its own shots and parts, which never
// collide with it.
uint32_t CarColliderGroup(const CarBase* car);
bool IsCarOutOfPlay(const CarBase* car);

void EngineSoundStart(Car* car, Process* p);
void EngineSoundUpdate(Car* car);
void EngineSoundStop(Car* car);
// The engine voice's pitch factor of a car record's behaviour class 0..3.
float EngineClassFactor(uint32_t behaviourClass);
// The engine sound of a car record's behaviour class (the first kind's for
// a class past the four, or for no record).
int32_t EngineSoundOf(const CarRecord* record);
void CarStopEmitters(Car* car);
// The race fields zeroed and the follower's defaults.
void CarClear(Car* car);
// The race fields every car kind starts a race with: a fresh racing-line
// follower with the kind's lateral spring, no laps, times or places.
void ResetCarRaceFields(CarBase* car, float lateralStiffness, float lateralDamping);
void CarCopy(Car* car, const Car& from);
// Once per race when the local player's race is over.
void EndRaceForPlayer();
// The fastest a car's body moves and turns in any race, with room for the
// hardest push of a contact: a car's top speed is 200 units a second.
constexpr float kMostCarSpeed = 10000.0f;  // units per second
constexpr float kMostCarSpin = 1000.0f;    // radians per second
// Whether the body moves as a race can: every value a number, the centre
// within the track's reach, the velocity and the turn within the most
// above (the angular momentum too, by what it turns the body). A body past
// them would carry its values into every body it touches, the camera that
// views it and the 3D sound.
bool CarMotionUsable(const RigidBody& body);
// The car's body put back at rest at the pose (its shape and centre-of-mass
// offset kept), counted by CarMotionsPutBack and logged once per car and
// race. Player and computer cars call it when CarMotionUsable fails. A
// place outside the track's reach gives way to the car's follower's place
// on its line, then to the world's origin; an orientation that is no
// rotation to none.
void PutCarBackAtRest(CarBase* car, const Vec3& centre, const Quat& orientation);
// How many times since the program started a car's motion was found
// unusable and the car put back at rest; the fuzz targets of the track's
// files, which hold every value to the race's range, demand none.
uint32_t CarMotionsPutBack();
// The computer cars' wheel turning, once per frame.
void CarTurnWheels(CarBase* car, float* wheelSpin);
