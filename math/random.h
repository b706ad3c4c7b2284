// The game's two random streams.
//
// Both follow one rule on a 16-bit state kept in a 32-bit word:
// next = (3141 x + 13867) mod 65536; from 0 they run 13867, 54210, 24949,
// 63156, ...
//
// Stream A is the simulation's: every world start sets it to 0, and a network
// race sets every peer to the host's value, so anything that must replay
// identically on every machine (pick-ups, weapon scatter, computer drivers,
// explosions) draws from it. Stream B serves cosmetic draws (camera shake, HUD
// flicker, title variant, particles) and is never reset. Window thread only.
#pragma once

#include <cstdint>

extern uint32_t gRandSeedA;
extern uint32_t gRandSeedB;

// Advances stream A and returns its new value, 0..65535.
uint32_t RandA();
uint32_t GetRandSeed();
// Stores seed in stream A as it is.
void SetRandSeed(uint32_t seed);
// Advances stream A and returns the new value x 1.5259022e-5 (the float
// nearest 1/65535): 0.0 ... 1.0 inclusive.
float RandFloat();
// Advances stream B and returns its new value, 0..65535.
uint32_t RandB();
// The same draw from stream B, for the callers that use the second entry.
uint32_t RandBAlt();

