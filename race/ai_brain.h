// The computer drivers' decisions: the speed each car wants and how fast it
// gets there, where across the track it wants to be, when it overtakes,
// blocks or follows, when it fires or uses its power-up, and when it takes
// the repair lane. Everything is written into the car's racing-line follower
// as a target speed with a rate and a lateral target, which rail and physics
// mode both follow. Work done every 4th frame runs when (grid slot + frame
// counter) is divisible by 4, every 2nd frame when it is odd. Game thread
// only.
#pragma once

#include <cstdint>

struct AiCar;

// The human leader's lead over the best computer car behind it, capped at
// 1000; set every frame by SetLeadGap (the race task).
extern float gLeadGap;

// The per-update values of the car being decided: speed factor, rate factor
// and look-ahead scale.
struct AiUpdateValues {
  float speed = 0.0f;
  float rate = 0.0f;
  float lookAhead = 1.0f;
};
extern AiUpdateValues gAiUpdate;

// Blocking table by race position: a computer car blocks a human car
// behind it only when (grid slot AND 3) is below the entry; positions
// outside the table never block.
int32_t AiBlockingEntry(int32_t position);

void SetLeadGap();
void AiBrain(AiCar* car);
void AISpeedControl(AiCar* car);
void AiTactics(AiCar* car);
void AIWeaponUse(AiCar* car);
void AiTraffic(AiCar* car);
// The lateral target held to the limits of the car's section shrunk by the
// margin, by the side of the line it lies on: a target of 0 or more at or
// past the right limit becomes the right limit, a negative one of greater
// size than the left limit becomes the left limit; true when it was moved.
// The follower then holds it to the section's own limits.
bool AiSetLateralTarget(AiCar* car, float target, float margin);
void AiLaneChoice(AiCar* car);
bool AiPowerUpSuits(const AiCar* car, uint32_t situation);
// The phase tests of the work spread over frames.
bool AiEveryFourth(const AiCar* car);
bool AiEverySecond(const AiCar* car);
