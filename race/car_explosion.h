// The car explosion: when a car's energy reaches 0 its damage handler makes
// CarExplode the function of the car's process. For four seconds the body
// is thrown up spinning with two flickering fireballs and a cyan light, a
// burst of debris flies off, the de-res effect takes the body away, an
// expanding ball with a ground flash lights the scene, the screen flashes
// and the camera shakes; then the car is destroyed through its class
// interface. The start scores the kill. A world stop during the explosion
// ends it at once, lets go of all it made and destroys the car. Window
// thread only.
#pragma once

#include <cstdint>

struct Process;

// What the explosion asks of the game above the race: whether the race is
// the Destroyer race (each kill adds time for the viewed car). Null: never.
struct CarExplosionServices {
  bool (*destroyerRace)() = nullptr;
};
void SetCarExplosionServices(const CarExplosionServices& services);
const CarExplosionServices& GetCarExplosionServices();

// The model of the explosion ball.
constexpr int32_t kExplosionBallModel = 58;

// The car process's first and later runs of the explosion (data: the car).
uint32_t CarExplode(Process* p);
uint32_t CarExplosionRun(Process* p);

// Every scene end: the ball's saved texture coordinates are forgotten, so
// the next scene's ball is measured afresh.
void ForgetExplosionBall();
