#include "race/ai_brain.h"

#include <algorithm>
#include <cmath>

#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "math/cut_to_int.h"
#include "math/random.h"
#include "physics/collider.h"
#include "race/ai_car.h"
#include "race/hud_messages.h"
#include "platform/missing_service.h"
#include "race/player_controls.h"
#include "race/race_clock.h"
#include "race/race_control.h"
#include "race/racing_line.h"

float gLeadGap = 0.0f;
// Shared by all cars and refilled on a car's own turn. AISpeedControl tests the same turn, so it
// must run in the same frame as the refill or it would read another car's figures.
AiUpdateValues gAiUpdate;

namespace {

// Indexed by race position. A car may block when the low two bits of its grid slot are below the
// entry, so 4 lets any car block and 0 none.
constexpr int32_t kBlockingTable[20] = {4, 3, 4, 4, 3, 3, 2, 3, 2, 2, 1, 2, 1, 1, 1, 0, 1, 0, 0, 0};
constexpr float kLaneMargin = 5.0f;
constexpr int32_t kMainSearchLimit = 500;
constexpr int32_t kDefaultSearchLimit = 101;

// The car one place ahead or behind on the track; none when it is the car.
CarBase* AheadOnTrack(const AiCar* car) {
  CarBase* other = GetCarAheadOnTrack(car);
  return other == car ? nullptr : other;
}
CarBase* BehindOnTrack(const AiCar* car) {
  CarBase* other = GetCarBehindOnTrack(car);
  return other == car ? nullptr : other;
}

bool IsDestroyer() {
  const RaceControlServices& s = GetRaceControlServices();
  return s.isDestroyerRace && s.isDestroyerRace();
}

// Null when the line has no sections or the index falls outside them, so callers must test the
// result.
const RailSection* OwnSection(const AiCar* car) {
  const RailSection* sections = GetRacingLine(car->rail.line);
  const int32_t count = GetRacingLineCount(car->rail.line);
  if (!sections || count <= 0) return nullptr;
  const int32_t s = RailSectionNumber(car->rail.index);
  return s >= 0 && s < count ? &sections[s] : nullptr;
}

// The wider side of a section: left when its right limit is no larger
// than the size of its left one.
bool LeftIsWider(const RailSection& s) { return s.narrowestRight <= std::fabs(s.narrowestLeft); }

// Missiles, bombs and repair end only a running stealth, while any other kind ends whatever is
// active before it starts.
void UseHeldPowerUp(AiCar* car) {
  const int32_t k = car->pendingPowerUp;
  if (k == POWERUP_NONE) return;
  switch (k) {
    case POWERUP_GUIDED_MISSILE:
    case POWERUP_SEEKER_MISSILE:
    case POWERUP_TORPEDO:
    case POWERUP_CLUSTER_BOMB:
    case POWERUP_REPAIR:
    case POWERUP_UNUSED:
      if (car->activePowerUp == POWERUP_STEALTH) AiEndPowerUp(car);
      break;
    default:
      AiEndPowerUp(car);
      break;
  }
  // Only the three missile kinds answer to 0x4. The test comes before UsePowerUp, while
  // pendingPowerUp still names the missile, and relies on targetAhead being set by AIWeaponUse.
  if (AiPowerUpSuits(car, 0x4) && car->targetAhead && (car->targetAhead->flags() & kCarLocalPlayer))
    HudLockWarning();
  UsePowerUp(car);
}

}  // namespace

int32_t AiBlockingEntry(int32_t position) {
  // The running order holds 21 cars; the table has no entry past 19.
  return position >= 0 && position < 20 ? kBlockingTable[position] : 0;
}

// Spreads the work over four frames: slot 5 has its turn on frames 3, 7 and 11, where the sum
// divides by 4.
bool AiEveryFourth(const AiCar* car) {
  return ((static_cast<uint32_t>(car->gridSlot) + gFrameCounter) & 3u) == 0;
}

// True on odd sums, so it never falls on the same frame as the car's AiEveryFourth turn.
bool AiEverySecond(const AiCar* car) {
  return ((static_cast<uint32_t>(car->gridSlot) + gFrameCounter) & 1u) != 0;
}

// The cap keeps the catch-up fraction in AiBrain from passing 1.
void SetLeadGap() { gLeadGap = std::min(GetHumanLead(), 1000.0f); }

void AiBrain(AiCar* car) {
  AiCarTick(car);
  RailTracker& rail = car->rail;
  if (car->lapState == kLapStateFinished || car->lapState == kLapStateOutOfTime) {
    car->flags() &= ~kCarInRepairZone;
    if (car->collider) RemoveColliderCollideMask(car->collider, kColliderComputerCar);
    if (car->lapState == kLapStateFinished) {
      RailSetTargetSpeed(&rail, 70.0f, 3.0f);
      // Setting the category to 0 below makes this test fail from then on, so the effect starts
      // once, even if its service is absent.
      if (car->finishTimer > 1.0f && !car->lookProcess && car->collider && car->collider->category != 0) {
        if (const ProcessFunction deRes = GetCarServices().deResStart) {
          if (Process* e = ProcessCreate(-1, deRes)) {
            e->data = car;
            ProcessSetOrder(e, 1);
          }
        } else {
          platform::LogMissingServiceOnce("the de-res effect");
        }
        SetColliderCategory(car->collider, 0);
        car->energy = static_cast<float>(GetCarMaxEnergy(car));
      }
      car->finishTimer += gFrameTime;
    } else {
      const CarBase* ahead = AheadOnTrack(car);
      const bool close = ahead && RailGap(&rail, &ahead->rail) < 15.0f;
      RailSetTargetSpeed(&rail, close ? 42.0f : 52.5f, 3.0f);
    }
    AiSetLateralTarget(car, 0.0f, 0.0f);
    // Counts calls, not seconds: each one takes off 1, and zero means no timer is running.
    if (car->powerUpTimer != 0.0f) {
      car->powerUpTimer -= 1.0f;
      if (car->powerUpTimer <= 0.0f) AiEndPowerUp(car);
    }
    return;
  }

  if (AiEveryFourth(car)) {
    if (gLeadGap > 1.0f) {
      // The factor is 1/999, so f runs from 0 at a gap of 1 to 1 at the cap of 1000. A gap of
      // 500.5 gives f = 0.5 and a rate of 10.5.
      const float f = (gLeadGap - 1.0f) * 0.001001001f;
      gAiUpdate.speed = (f * car->catchUpRating + 1.0f) * car->speedRating;
      gAiUpdate.rate = f * 19.0f + 1.0f;
      gAiUpdate.lookAhead = gAiUpdate.rate;
    } else {
      gAiUpdate.speed = car->speedRating;
      gAiUpdate.lookAhead = car->lookAheadRating;
      gAiUpdate.rate = car->accelerationRating;
    }
    // AISpeedControl divides by lookAhead, so a zero rating becomes 1 and is stored in the car as
    // well.
    if (gAiUpdate.lookAhead == 0.0f) gAiUpdate.lookAhead = car->lookAheadRating = 1.0f;
  }
  // AiTraffic comes last so that its targets for a car close by are set after those of the tactic
  // and the speed control.
  AiTactics(car);
  AISpeedControl(car);
  AIWeaponUse(car);
  AiTraffic(car);

  if ((car->flags() & kCarInRepairZone) && !car->repairSparkleStarted) {
    if (const ProcessFunction sparkle = GetCarServices().repairSparkleStart) {
      if (Process* e = ProcessCreate(kEffectProcessType + NextEffectId(), sparkle)) {
        e->data = car;
        ProcessSetOrder(e, 1);
      }
    } else {
      platform::LogMissingServiceOnce("the repair-lane sparkle");
    }
    car->repairSparkleStarted = 1;
  }
}

// Builds a speed v and a rate r from ratings, race standing, slope and corners, then hands both to
// the rail.
void AISpeedControl(AiCar* car) {
  if (!AiEveryFourth(car)) return;
  RailTracker& rail = car->rail;
  const AiUpdateValues& u = gAiUpdate;
  const float look = u.lookAhead != 0.0f ? u.lookAhead : 1.0f;
  // Looks at least 64 ahead, and further at speed: speed 100 with a look of 2 gives 89.
  const float L = std::max(rail.speed * 0.5f / look + 64.0f, 64.0f);
  const RailSection* A = GetRailSectionAt(rail.line, rail.index);
  const RailSection* B = GetRailSectionAt(rail.line, rail.index + L);

  float v = u.speed * car->aiSpeedFactor * gAiTrackSpeed;
  float r = gAiTrackRate;
  if (gAiStartTimer > 0.0f) {
    const float boost = gAiStartTimer >= 3.0f ? 1.5f : 1.2f;
    v *= boost;
    r *= boost;
  }
  const float H = gLeadingRaceDistance;
  const float d = car->raceDistance;
  const float n = static_cast<float>(gCarAI);
  // With n = 5, a car whose distance is below H + 100 gets 5/60 more speed, about 8%.
  if (n * 40.0f + H - 100.0f > d) v *= n / 60.0f + 1.0f;
  // Keeps the smallest distance seen, with 0 meaning not yet set. It is never above d after this,
  // so the differences below cannot be negative.
  if (gLastAiDistance == 0.0f || gLastAiDistance > d) gLastAiDistance = d;

  bool hold = false;
  float f = 0.0f;
  if (IsDestroyer() && d > H) {
    f = (1000.0f - (d - gLastAiDistance)) / 1000.0f;
    hold = true;
  } else if (d + 500.0f > H) {
    // A car level with the last one gets f = 1300/1500, about 0.87, and keeps 13% of its speed;
    // the hold is gone once it is 1300 ahead. The clamp below leaves at least a tenth.
    f = (1800.0f - (d + 500.0f - gLastAiDistance)) / 1500.0f;
    hold = true;
  }
  if (hold) v *= 1.0f - std::clamp(f, 0.0f, 0.9f);

  // Nitro returns early, so slope, corners and the easing of the rate do not apply to it.
  if (car->activePowerUp == POWERUP_NITRO) {
    v *= 2.0f;
    r = u.rate * r * 1.5f;
    RailSetTargetSpeed(&rail, v, r);
    return;
  }

  if (A && B) {
    // A rise of 12.8 in z between the two sections takes 10% off the speed, and a fall adds to it,
    // with 20% as the limit either way.
    const float g = std::clamp((B->position.z - A->position.z) / 128.0f, -0.2f, 0.2f);
    v *= 1.0f - g;
    float k = A->cornerFactor + B->cornerFactor;
    if (k < 1.96f) {
      // When the corner opens out (A below B) the mean counts, otherwise the factor ahead: 0.8
      // then 0.9 gives 0.85, but 0.9 then 0.8 gives 0.8.
      k = A->cornerFactor < B->cornerFactor ? (A->cornerFactor + B->cornerFactor) / 2.0f : B->cornerFactor;
      if (rail.speed > car->corneringRating * 20.0f) v *= k * car->corneringRating;
    }
  }

  const int32_t tv = CutToInt(v), ts = CutToInt(rail.speed);
  // Dropping the low two bits compares speeds in blocks of four: 100 and 103 count as equal, 103
  // and 104 do not.
  if (((tv ^ ts) & ~3) == 0) {
    if (((CutToInt(rail.step) ^ ts) & ~3) == 0) r = 0.0f;
  } else if (rail.speed > v) {
    r = look * 0.6f;
  } else {
    // The rate is full below speed 10 and falls to a quarter at t + 10. With t = 100 and speed 60
    // the factor is 0.625. A t of zero takes the quarter branch, so it is never divided by.
    const float t = u.speed * gAiTrackSpeed;
    const float above = rail.speed - 10.0f;
    if (above < 0.0f)
      r *= u.rate;
    else if (above >= t)
      r *= u.rate * 0.25f;
    else
      r *= (1.0f - (above / t) * 0.75f) * u.rate;
  }
  RailSetTargetSpeed(&rail, v, r);
}

// A state machine that takes at most one step per turn; a new tactic chosen here acts on the car's
// next turn.
void AiTactics(AiCar* car) {
  if (!AiEveryFourth(car)) return;
  const CarBase* ahead = AheadOnTrack(car);
  const CarBase* behind = BehindOnTrack(car);
  RailTracker& rail = car->rail;
  const float g = ahead ? RailGap(&rail, &ahead->rail) : 0.0f;
  // Nearer than 3 is left to AiTraffic, which steers the cars apart.
  const bool close = ahead && g > 3.0f && g < 30.0f;
  auto humanClosingIn = [&] {
    if (!behind || !behind->IsHuman()) return false;
    const float b = RailGap(&behind->rail, &rail);
    return b > 15.0f && b < 100.0f;
  };
  switch (car->tactic) {
    case kAiTacticStart:
      car->aiFlags = (car->aiFlags & ~AI_TIMER_DONE) | AI_TIMER_RUNNING;
      car->modeTimer = RandFloat() * 1.5f;
      car->tactic = kAiTacticWait;
      break;
    case kAiTacticWait:
      if (car->aiFlags & AI_TIMER_DONE) car->tactic = kAiTacticCruise;
      break;
    case kAiTacticBlock:
      if (ahead && close) {
        car->tactic = kAiTacticOvertake;
      } else if (ahead && humanClosingIn()) {
        // Steers into the human's path; behind cannot be null here, since humanClosingIn has
        // tested it.
        AiSetLateralTarget(car, behind->rail.lateralOffset, kLaneMargin);
      } else {
        car->tactic = kAiTacticCruise;
      }
      break;
    case kAiTacticOvertake: {
      if (!ahead || !close) {
        car->tactic = kAiTacticCruise;
        break;
      }
      const float mine = rail.lateralOffset, theirs = ahead->rail.lateralOffset;
      bool left;
      if (mine == theirs) {
        const RailSection* s = OwnSection(car);
        left = s && s->narrowestRight < -s->narrowestLeft;
      } else {
        const RailSection* s = GetRailSectionAt(ahead->rail.line, ahead->rail.index);
        if (!s) break;
        // Negative offsets are left. With theirs at -2 and a left limit of -20 there is room, so
        // the target becomes -9. Without room the wider side is taken.
        if (mine <= theirs)
          left = s->narrowestLeft < theirs - 5.0f ? true : LeftIsWider(*s);
        else
          left = theirs + 5.0f < s->narrowestRight ? false : LeftIsWider(*s);
      }
      AiSetLateralTarget(car, left ? theirs - 7.0f : theirs + 7.0f, kLaneMargin);
      break;
    }
    case kAiTacticReEnter:
      car->tactic = kAiTacticCruise;
      break;
    // Cruising, and any value without a case of its own: overtake first, then block, then line up
    // behind a car 30 to 50 ahead, else return to the line.
    default: {
      if (ahead && close) {
        car->tactic = kAiTacticOvertake;
        break;
      }
      if (ahead && behind) {
        const int32_t p = car->racePosition;
        if (behind->IsHuman() && car->aiSpeedFactor > 1.0f && (car->gridSlot & 3) < AiBlockingEntry(p) &&
            humanClosingIn()) {
          car->tactic = kAiTacticBlock;
          break;
        }
        if (g > 30.0f && g < 50.0f) {
          AiSetLateralTarget(car, ahead->rail.lateralOffset, kLaneMargin);
          break;
        }
      }
      AiSetLateralTarget(car, 0.0f, 0.0f);
      break;
    }
  }
}

// Runs on its own timer rather than the four-frame turn, looking round every 0.4 for strong
// opponents and 0.8 for others.
void AIWeaponUse(AiCar* car) {
  car->weaponTimer += gFrameTime;
  const float every = gGameDb.IsStrongAi() ? 0.4f : 0.8f;
  if (car->weaponTimer < every) return;
  car->weaponTimer = 0.0f;
  // A missile takes its target at launch: the choice lasts until the next
  // look round.
  car->targetAhead = nullptr;
  const int32_t held = car->pendingPowerUp;
  switch (held) {
    case POWERUP_ANTIMATTER:
    case POWERUP_SHIELD:
    case POWERUP_STEALTH:
    case POWERUP_REPAIR:
    case POWERUP_NITRO:
      UseHeldPowerUp(car);
      return;
    case POWERUP_CLUSTER_BOMB: {
      CarBase* t = GetNextHumanOnTrack(car, true);
      if (!t || t == car) return;
      const float d = RailDistanceAhead(&t->rail, &car->rail);
      if (d > 20.0f && d < 300.0f) UseHeldPowerUp(car);
      return;
    }
    default: {
      CarBase* t = GetNextHumanOnTrack(car, false);
      if (!t || t == car) return;
      const float g = RailGap(&car->rail, &t->rail);
      if (g >= 200.0f) return;
      // With nothing held the gun fires at a human more than 10 and less than 200 away; a held
      // weapon waits until the gap is over 80.
      if (held == POWERUP_NONE) {
        if (g > 10.0f) {
          car->targetAhead = t;
          AiFireGun(car);
        }
      } else if (g > 80.0f) {
        car->targetAhead = t;
        UseHeldPowerUp(car);
      }
      return;
    }
  }
}

// Walks forward through the cars up to 50 ahead, slowing for a slower one in the same path and
// moving aside from one alongside.
void AiTraffic(AiCar* car) {
  if (!AiEveryFourth(car)) return;
  RailTracker& rail = car->rail;
  float best = 100000.0f;
  bool leftTaken = false, rightTaken = false;
  const CarBase* from = car;
  const CarBase* other = GetCarAheadOnTrack(car);
  // At most once round the running order.
  for (int steps = 0; other && other != car && steps < kRunningOrderSize; ++steps) {
    float g = RailGap(&rail, &other->rail);
    // A negative gap is taken round the lap: -30 on a line of 2000 becomes 1970, which ends the
    // walk.
    if (g < 0.0f) g += static_cast<float>(rail.count);
    if (g > 50.0f) break;
    const float dl = std::fabs(other->rail.lateralOffset - rail.lateralOffset);
    if (dl < 5.0f && g > 3.0f && g < 10.0f && other->rail.speed < rail.speed) {
      const float t = std::max(other->rail.speed, 10.0f);
      // Keeps the lowest speed when several cars are in the way, and never goes below 10.
      if (t < best) {
        RailSetTargetSpeed(&rail, t, 3.0f);
        best = t;
      }
    }
    if (g < 3.0f && dl < 5.0f) {
      if (rail.lateralOffset <= other->rail.lateralOffset && !leftTaken) {
        AiSetLateralTarget(car, other->rail.lateralOffset - 5.0f, kLaneMargin);
        leftTaken = true;
      } else if (rail.lateralOffset > other->rail.lateralOffset && !rightTaken) {
        AiSetLateralTarget(car, other->rail.lateralOffset + 5.0f, kLaneMargin);
        rightTaken = true;
      }
    }
    const CarBase* next = GetCarAheadOnTrack(other);
    // With two cars the order leads straight back to the one just left, so the walk stops.
    if (next == from) break;
    from = other;
    other = next;
  }
  // Cars on both sides leave no room to move, so the car holds its present offset.
  if (leftTaken && rightTaken) AiSetLateralTarget(car, rail.lateralOffset, kLaneMargin);
  // Looks 128 ahead so that the car moves in before the track narrows; this replaces a sideways
  // target set above.
  if (const RailSection* s = GetRailSectionAt(rail.line, rail.index + 128.0f)) {
    if (rail.lateralOffset - 2.0f > s->narrowestRight)
      AiSetLateralTarget(car, s->narrowestRight, kLaneMargin);
    else if (rail.lateralOffset + 2.0f < s->narrowestLeft)
      AiSetLateralTarget(car, s->narrowestLeft, kLaneMargin);
  }
}

// Returns whether the target had to be pulled in. With a right limit of 15 and a margin of 5, a
// target of 12 becomes 10. Without a section the target passes unchanged.
bool AiSetLateralTarget(AiCar* car, float target, float margin) {
  bool clamped = false;
  if (const RailSection* s = OwnSection(car)) {
    // The side of the line the target lies on picks the limit it is held
    // to: a target right of the line at or past the right limit, or left of
    // it further out than the left limit, is put on that limit.
    const float left = s->narrowestLeft + margin, right = s->narrowestRight - margin;
    if (target >= 0.0f && target >= right) {
      target = right;
      clamped = true;
    } else if (target < 0.0f && -target > std::fabs(left)) {
      target = left;
      clamped = true;
    }
  }
  RailSetLateralTarget(&car->rail, target);
  return clamped;
}

void AiLaneChoice(AiCar* car) {
  if (!AiEverySecond(car)) return;
  RailTracker& rail = car->rail;
  const Vec3 centre = car->body.centre;
  if (rail.line == 0 && rail.index > gLaneEntryFirst && rail.index < gLaneEntryLast &&
      (gRacePhase == kRacePhaseGreen || gRacePhase == kRacePhaseRacing) &&
      car->energy < static_cast<float>(GetCarMaxEnergy(car)) / 2.0f) {
    const uint8_t* buffer = nullptr;
    const int32_t count = GetGhostPath(1, &buffer);
    // Tested before any rail field changes, so a missing path leaves the car on its present line.
    if (!buffer || count <= 0) return;
    rail.line = 1;
    rail.samples = buffer;
    rail.count = count;
    rail.index = rail.lastIndex = 0.0f;
    RailTrack(&rail, centre);
    RailUpdatePose(&rail);
    car->aiFlags |= AI_NEEDS_PHYSICS;
    rail.lostFrames = -20;
    return;
  }
  const bool laneDone = rail.line == 1 && rail.index > gLaneEndIndex;
  // A gMainWrapIndex of zero turns the lap restart off.
  const bool lapDone = rail.line == 0 && gMainWrapIndex > 0.0f && rail.index > gMainWrapIndex;
  if (!laneDone && !lapDone) return;
  const uint8_t* buffer = nullptr;
  const int32_t count = GetGhostPath(0, &buffer);
  if (!buffer || count <= 0) return;
  rail.line = 0;
  rail.samples = buffer;
  rail.count = count;
  // From the line's start: the fit must not fall back on the old place.
  rail.index = rail.lastIndex = 0.0f;
  // The limit is not tied to one car, so it must be put back before any other car is tracked.
  RailSetSearchLimit(kMainSearchLimit);
  RailTrack(&rail, centre);
  RailUpdatePose(&rail);
  RailSetSearchLimit(kDefaultSearchLimit);
  car->aiFlags |= AI_NEEDS_PHYSICS;
}

// The situation is a set of bits and one match is enough. An empty hand suits only 0, and kinds
// not listed suit nothing.
bool AiPowerUpSuits(const AiCar* car, uint32_t situation) {
  switch (car->pendingPowerUp) {
    case POWERUP_NONE:
      return situation == 0;
    case POWERUP_GUIDED_MISSILE:
    case POWERUP_SEEKER_MISSILE:
    case POWERUP_TORPEDO:
      return (situation & (0x1 | 0x4)) != 0;
    case POWERUP_ANTIMATTER:
      return (situation & (0x1 | 0x2 | 0x10)) != 0;
    case POWERUP_SHIELD:
    case POWERUP_STEALTH:
    case POWERUP_REPAIR:
    case POWERUP_NITRO:
      return (situation & (0x2 | 0x10)) != 0;
    case POWERUP_CLUSTER_BOMB:
      return (situation & (0x1 | 0x8)) != 0;
    default:
      return false;
  }
}
