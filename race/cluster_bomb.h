// The cluster bomb: eight bomblets dropped from the back of the car, one
// every eighth of a second. Each skims the ground, steers away from walls,
// arms after a second and explodes when a car comes within 4 units, when a
// heavy shot passes it, or after 20 seconds, damaging and shoving every car
// within 4 units. A bomb process (data: the firing car on entry) lives 25 s;
// the live bombs are kept in a table of 100 that render pass 1 draws the
// bomblets from. Window thread only.
#pragma once

#include <cstdint>

struct N3D_COMPONENT;
struct N3D_VIEWPORT;
struct Process;

constexpr int kClusterBombSlots = 100;
constexpr int kBomblets = 8;
constexpr int32_t kBombletModel = 16;

// The bomblets released by a bomb's age in seconds: none before 0.2 s, one
// more every eighth of a second, all eight from 1.075 s on (the bomb's
// life of 25 s never releases more).
int32_t BombletsReleased(float timer);

// Race scene set-up: the bomblet model's mesh with a private, translucent
// material.
void PrepareBombletMesh();
// Race scene end: the table emptied and the mesh forgotten.
void ClearClusterBombs();
int32_t LiveClusterBombs();
N3D_COMPONENT* GetBombletMesh();

// A bomb started while all 100 entries are taken is refused: it drops
// nothing and touches no other bomb's entry.
uint32_t ClusterBombStart(Process* p);
// Render pass 1, every drawn frame.
void DrawClusterBomblets(N3D_VIEWPORT* viewport);
