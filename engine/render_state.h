// The render-state manager: the one door through which render-state bits
// reach the device library.
//
// Here only the least the mesh nodes need: the mask kept in memory.
#pragma once

#include <cstdint>

uint32_t N3D_GetRenderStateBits();
void N3D_RestoreRenderStateBits(uint32_t mask);
void N3D_SetRenderStateBits(uint32_t mask, bool on);
