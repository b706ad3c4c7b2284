// The start-up check that the machine offers what the game's display,
// input and sound need ("DirectX 6 or later").
//
// On this platform the game's own layer provides all of it, so the real
// probe reports version 0x600 on platform 1 and the check passes. Tests
// install a probe to see the messages of older systems.
#pragma once

#include <cstdint>

// Platform values of the probe: 1 the 9x family, 2 the NT family.
constexpr uint32_t kProbePlatform9x = 1;
constexpr uint32_t kProbePlatformNt = 2;

void DirectXVersionProbe(uint32_t* version, uint32_t* platform);

using DirectXProbe = void (*)(uint32_t* version, uint32_t* platform);
// Replaces the probe CheckDirectXVersion uses; nullptr restores the real one.
void SetDirectXVersionProbe(DirectXProbe probe);

// True when start-up may go on: version 0x600 or later, or an NT system
// (which only gets a warning, text 445). Older versions show text 446 and
// no version the fixed text; both fail.
bool CheckDirectXVersion();
