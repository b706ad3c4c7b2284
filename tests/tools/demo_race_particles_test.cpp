// The race's particles leave from where they belong in the game's own race:
// the demo race of a demo track, set up by the game's own scene set-up and
// race start in a child process (the demo driver at the wheel), is watched
// frame by frame. The demo car is given a seeker missile and a torpedo,
// which its driver fires, its damage smoke is brought on, and a computer car
// is wrecked. Every particle newly emitted must lie within a few units of the
// car, shot or wreck it came from: of its parent body when it has one, else
// of the nearest car or shot.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "engine/particles.h"
#include "physics/collider.h"
#include "platform/home.h"
#include "race/ai_car.h"
#include "race/car.h"
#include "race/pickups.h"
#include "race/race_clock.h"
#include "race/race_control.h"
#include "tests/fs/temp_folder.h"
#include "tools/attract_recordings.h"

namespace {

// How far a new particle may lie from its source: a new particle has taken
// one step of a frame (a thirtieth of a second), and the fastest (a seeker's
// swirl) leave at up to 150 units a second.
constexpr float kNear = 10.0f;
// A burst: an emitter that sends this many particles in one frame.
constexpr int kBurst = 20;
constexpr char kReport[] = "particles.txt";

struct Seen {
  uint8_t alive;
  float age;
};

// The probe's state in the child.
struct Watch {
  bool green = false;
  double greenTime = 0.0;
  int step = 0;  // the next event
  const N3D_PARTICLE* particles[kEmitterCount] = {};
  bool scenery[kEmitterCount] = {};
  Seen seen[kEmitterCount][kMaxEmitterCapacity] = {};
  const RigidBody* wreck = nullptr;
  int wreckFrames = 0;  // frames since the wreck
  std::map<std::string, int> counts;
  std::string far;
};
Watch* gWatch = nullptr;

float Distance(const float p[3], const Vec3& q) {
  const float dx = p[0] - q.x, dy = p[1] - q.y, dz = p[2] - q.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool IsCarBody(const RigidBody* body) {
  for (const Car& car : gCars)
    if (car.process && &car.body == body) return true;
  for (const AiCar& car : gAiCars)
    if (car.process && &car.body == body) return true;
  return false;
}

// The nearest of the live cars' and shots' bodies and the wreck's; *shot
// says whether it is a shot.
float NearestSource(const float p[3], bool* shot) {
  float best = 1e30f;
  *shot = false;
  for (int i = 0; i < kMaxColliders; ++i) {
    const Collider* c = ColliderAt(i);
    if (!c || !(c->flags & 1) || !c->body) continue;
    if (!(c->category & (kColliderPlayerCar | kColliderComputerCar | kColliderShot))) continue;
    const float d = Distance(p, c->body->centre);
    if (d < best) {
      best = d;
      *shot = (c->category & kColliderShot) != 0;
    }
  }
  if (gWatch->wreck) {
    const float d = Distance(p, gWatch->wreck->centre);
    if (d < best) {
      best = d;
      *shot = false;
    }
  }
  return best;
}

bool NearAShot(const float p[3]) {
  for (int i = 0; i < kMaxColliders; ++i) {
    const Collider* c = ColliderAt(i);
    if (c && (c->flags & 1) && c->body && (c->category & kColliderShot) && Distance(p, c->body->centre) < kNear)
      return true;
  }
  return false;
}

// The particles each emitter sent since the last frame, checked against
// their sources.
void CheckNewParticles() {
  Watch& w = *gWatch;
  for (int i = 0; i < kEmitterCount; ++i) {
    const N3D_EMITTER& e = gEmitters[i];
    if (!(e.flags & kEmitterInUse) || !e.particles) continue;
    const bool same = w.particles[i] == e.particles;
    if (same && w.scenery[i]) continue;
    int fresh = 0, nearShot = 0, nearWreck = 0;
    for (int k = 0; k < e.capacity; ++k) {
      const N3D_PARTICLE& p = e.particles[k];
      if (!p.alive) continue;
      const Seen& before = w.seen[i][k];
      if (same && before.alive && p.age >= before.age) continue;
      ++fresh;
      bool shot = false;
      float d = NearestSource(p.position, &shot);
      const char* from = shot ? "shot" : "car";
      if (e.parent) {
        d = Distance(p.position, e.parent->centre);
        from = IsCarBody(e.parent) ? "car emitter" : "shot emitter";
      }
      ++w.counts[std::string(from) + " particles"];
      if (NearAShot(p.position)) ++nearShot;
      if (w.wreck && w.wreckFrames <= 3 && Distance(p.position, w.wreck->centre) < kNear) ++nearWreck;
      if (d > kNear) {
        ++w.counts["far"];
        if (w.far.size() < 600) {
          char line[200];
          std::snprintf(line, sizeof line, "emitter %d (flags 0x%x, %s) particle at (%.1f, %.1f, %.1f), %.1f away; ", i,
                        e.flags, from, p.position[0], p.position[1], p.position[2], d);
          w.far += line;
        }
      }
    }
    if (fresh >= kBurst && nearShot >= kBurst) w.counts["blast particles"] += nearShot;
    if (fresh >= kBurst && nearWreck >= kBurst) w.counts["debris particles"] += nearWreck;
  }
}

void KeepWhatWasSeen() {
  Watch& w = *gWatch;
  for (int i = 0; i < kEmitterCount; ++i) {
    const N3D_EMITTER& e = gEmitters[i];
    if (!(e.flags & kEmitterInUse) || !e.particles) {
      w.particles[i] = nullptr;
      w.scenery[i] = false;
      continue;
    }
    if (w.particles[i] != e.particles) w.scenery[i] = !w.green && !e.parent;
    w.particles[i] = e.particles;
    for (int k = 0; k < e.capacity; ++k) w.seen[i][k] = {e.particles[k].alive, e.particles[k].age};
  }
}

AiCar* RunningComputerCar() {
  for (AiCar& car : gAiCars)
    if (car.process && car.collider && !(car.flags() & (kCarOutOfRace | kCarWrecked))) return &car;
  return nullptr;
}

// What the race is given, by seconds after the green light.
void Events(double t) {
  Watch& w = *gWatch;
  Car& demo = gCars[0];
  if (w.step == 0 && t > 1.0) {
    // Half its energy gone: the exhaust smokes.
    demo.energy = 0.35f * float(GetCarMaxEnergy(&demo));
    ++w.step;
  } else if (w.step == 1 && t > 2.0) {
    if (PickupGiveKind(POWERUP_SEEKER_MISSILE, demo.process)) ++w.counts["seekers given"];
    ++w.step;
  } else if (w.step == 2 && t > 6.0) {
    if (PickupGiveKind(POWERUP_TORPEDO, demo.process)) ++w.counts["torpedoes given"];
    ++w.step;
  } else if (w.step == 3 && t > 8.0) {
    if (AiCar* car = RunningComputerCar()) {
      car->energy = 1.0f;
      const Vec3 at = car->body.centre;
      car->TakeDamage(car->process, POWERUP_TORPEDO, 100.0f, &at, -1);
      w.wreck = &car->body;
      ++w.counts["wrecks"];
    }
    ++w.step;
  }
  if (w.wreck) ++w.wreckFrames;
}

void WriteReport() {
  std::ofstream out(platform::HomePath(kReport));
  for (const auto& [name, count] : gWatch->counts) out << name << '\t' << count << '\n';
  out << "far at\t" << gWatch->far << '\n';
}

bool WatchTheRace() {
  static Watch watch;
  gWatch = &watch;
  if (gRacePhase < kRacePhaseGreen) {
    KeepWhatWasSeen();
    return false;
  }
  if (!watch.green) {
    KeepWhatWasSeen();
    watch.green = true;
    watch.greenTime = gRaceTime;
    return false;
  }
  CheckNewParticles();
  KeepWhatWasSeen();
  const double t = gRaceTime - watch.greenTime;
  Events(t);
  if (t < 12.0) return false;
  WriteReport();
  return true;
}

TEST(DemoRaceParticles, LeaveFromTheirCarsShotsAndWrecks) {
  TempFolder scratch;
  const std::filesystem::path game = std::filesystem::path(scratch.path()) / "game";
  std::filesystem::copy(TYROVAST_GAME_DIR, game, std::filesystem::copy_options::recursive);
  const std::filesystem::path home = std::filesystem::path(scratch.path()) / "home";
  tools::DemoRaceRun run = tools::StartDemoRace(game, home, 4, 30, true, 0, WatchTheRace);
  tools::DemoRaceEnd end;
  std::string problem;
  ASSERT_TRUE(tools::FinishDemoRace(run, &end, &problem)) << problem;

  std::ifstream in(home / kReport);
  ASSERT_TRUE(in) << "the probe wrote no report";
  std::map<std::string, int> counts;
  std::string far, line;
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    if (line.compare(0, tab, "far at") == 0)
      far = line.substr(tab + 1);
    else
      counts[line.substr(0, tab)] = std::stoi(line.substr(tab + 1));
  }
  std::ostringstream all;
  for (const auto& [name, count] : counts) all << name << " " << count << "; ";
  EXPECT_EQ(counts["far"], 0) << far << "\n" << all.str();
  EXPECT_EQ(counts["seekers given"], 1) << all.str();
  EXPECT_EQ(counts["torpedoes given"], 1) << all.str();
  EXPECT_EQ(counts["wrecks"], 1) << all.str();
  // Tyre tracks, dust and exhaust of the cars.
  EXPECT_GT(counts["car emitter particles"], 0) << all.str();
  // The seeker's swirl and the torpedo's exhaust.
  EXPECT_GT(counts["shot emitter particles"] + counts["shot particles"], 0) << all.str();
  // The blasts of both and the wreck's debris, each a burst.
  EXPECT_GE(counts["blast particles"], 2 * kBurst) << all.str();
  EXPECT_GE(counts["debris particles"], kBurst) << all.str();
}

}  // namespace
