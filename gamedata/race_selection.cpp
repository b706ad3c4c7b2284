#include "gamedata/race_selection.h"

#include <algorithm>
#include <cstring>

#include "gamedata/game_names.h"
#include "gamedata/gamedb.h"
#include "kernel/texts.h"
#include "math/random.h"

RaceSelection gRaceSelection;

const char* RaceSelection::GetCircuitName() const {
  return circuit >= 0 && circuit < 4 ? kCircuitFolderNames[circuit] : "";
}

const char* RaceSelection::GetCircuitLabel() const {
  return circuit >= 0 && circuit < 4 ? GetText(kCircuitLabelTexts[circuit]) : "";
}

const char* RaceSelection::GetLengthName() const {
  return length >= 0 && length < 3 ? kLengthNames[length] : "";
}

const char* RaceSelection::GetLengthLabel() const {
  return length >= 0 && length < 3 ? GetText(kLengthLabelTexts[length]) : "";
}

void RaceSelection::SetNetworkGame(bool on) {
  networkGame = on ? 1 : 0;
  if (!on) return;
  appInactive = 0;
  pauseMenuOpen = 0;
  localProfileRace = 1;
}

int32_t RaceComputerCarCount() {
  int32_t places = kGridEntrants - gGameDb.CountActivePlayers();
  return std::clamp(gRaceSelection.aiCarCount, 0, std::max(places, 0));
}

int CountRaceCars() {
  return std::min(gGameDb.CountActivePlayers() + RaceComputerCarCount(), kGridEntrants);
}

namespace {

// The band of starting positions a car's style may draw from, in a used
// field of n: the Killer and Steady cars start further back, the Fast and
// Rounder cars and the secret car further forward.
struct Band {
  int lo = 0;
  int hi = 0;
};

bool BandOfCar(uint32_t car, int n, Band* band) {
  if (car > 12) return false;
  if (car == 12) {
    *band = {0, n * 25 / 100};
    return true;
  }
  switch (car % 4) {
    case 0:  // Killer
      *band = {n * 25 / 100, n - 1};
      break;
    case 1:  // Steady
      *band = {n * 35 / 100, n - 1};
      break;
    case 2:  // Fast
      *band = {0, n * 45 / 100};
      break;
    default:  // Rounder
      *band = {0, n * 70 / 100};
      break;
  }
  return true;
}

constexpr int kScatterTries = 8;

// Scatters the first n entrants over the first n positions by the bands of
// their cars: a few draws inside the band, scaled to the field, then the
// first free position in the band, behind it, or in front of it.
void Scatter(int32_t order[kGridEntrants], int n) {
  bool taken[kGridEntrants] = {};
  int32_t placed[kGridEntrants] = {};
  float scale = static_cast<float>(n) * 0.05f;
  Band band;
  for (int k = 0; k < n; ++k) {
    int32_t entrant = order[k];
    BandOfCar(gGameDb.GetEntrantCar(entrant), n, &band);
    int position = -1;
    for (int t = 0; t < kScatterTries && position < 0; ++t) {
      int r = static_cast<int>(RandB() % static_cast<uint32_t>(band.hi - band.lo + 1)) + band.lo;
      int p = std::min(static_cast<int>(static_cast<float>(r) * scale), n - 1);
      if (!taken[p]) position = p;
    }
    for (int p = band.lo; position < 0 && p <= band.hi; ++p)
      if (!taken[p]) position = p;
    for (int p = band.hi + 1; position < 0 && p < n; ++p)
      if (!taken[p]) position = p;
    for (int p = band.lo - 1; position < 0 && p >= 0; --p)
      if (!taken[p]) position = p;
    taken[position] = true;
    placed[position] = entrant;
  }
  std::copy(placed, placed + n, order);
}

// Moves every human entrant to the back of the used field [0, n), the first
// met last. A human already inside stands aside for the ones behind it: with
// the strong-computer-cars setting by a swap, else by moving the entrants
// behind it forward. A human beyond the used field (its driver slot puts it
// far back in the team order) is swapped in, so that every human races.
void MoveHumansBack(int32_t order[kGridEntrants], int n) {
  bool strong = gGameDb.IsStrongAi();
  int last = n - 1;
  for (int i = 0; i < kGridEntrants && last >= 0; ++i) {
    int32_t entrant = order[i];
    if (!gGameDb.IsEntrantHuman(entrant)) continue;
    if (i > last && i < n) continue;  // already moved to the back
    if (i == last) {
      --last;
      continue;
    }
    if (strong || i > last) {
      std::swap(order[i], order[last]);
    } else {
      std::memmove(&order[i], &order[i + 1], static_cast<size_t>(last - i) * sizeof order[0]);
      order[last] = entrant;
    }
    --last;
    // Position i now holds another entrant, which may be human too.
    if (i < n) --i;
  }
}

}  // namespace

void GridOrder::Build() {
  // Position p holds driver p div 4 of team p mod 4.
  for (int p = 0; p < kGridEntrants; ++p) order[p] = (p % 4) * 5 + p / 4;
  int n = CountRaceCars();
  seed = static_cast<int32_t>(GetRandSeed());
  if (n <= 0) return;
  Scatter(order, n);
  MoveHumansBack(order, n);
}

int32_t GridOrder::Get(int position) const {
  return position >= 0 && position < kGridEntrants ? order[position] : -1;
}
