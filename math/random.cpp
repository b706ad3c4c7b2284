/*
 * Keeps two separately stored random streams that share one step function.
 */
#include "math/random.h"

uint32_t gRandSeedA = 0;
uint32_t gRandSeedB = 0;

namespace {
// Only x's low 16 bits count: seed 65536 draws 13867, as 0 does.
uint32_t Next(uint32_t x) { return (3141u * x + 13867u) & 0xFFFFu; }
}  // namespace

uint32_t RandA() { return gRandSeedA = Next(gRandSeedA); }
uint32_t GetRandSeed() { return gRandSeedA; }
void SetRandSeed(uint32_t seed) { gRandSeedA = seed; }
float RandFloat() { return static_cast<float>(RandA()) * 1.5259022e-5f; }
uint32_t RandB() { return gRandSeedB = Next(gRandSeedB); }
uint32_t RandBAlt() { return RandB(); }

