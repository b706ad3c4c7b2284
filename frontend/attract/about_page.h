// The machine's technical self-description: the "About Screen" page with
// the versions of the program's parts (build, database, 3D device, sound,
// input and network libraries) and the machine (name, processor, clock,
// memory, operating system), and the performance class 0..4 that the
// first-start device choice gives the detail-level setting. No page of the
// game switches to the About page.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frontend/ui/ui_page.h"

extern UiPage gAboutScreenPage;  // "About Screen"

void AboutInit();
void AboutUpdate();

// The processor signature (CPUID 1, EAX) in its low 14 bits; 0 without CPUID.
uint32_t GetCpuSignature();
// The 12-character vendor text (CPUID 0); unchanged (empty at first)
// without CPUID.
const char* GetCpuVendor();

// The processor kind of the class table: Intel family 5: 1, family 6
// model 1: 2, model 3: 3; AMD family 5 models 0..3: 4, 6..9: 5; else 0.
int32_t CpuKind(const char* vendor, uint32_t signature);
// The class of a processor kind at a clock, with or without a 3D
// accelerator: up to 4 with one, up to 2 without.
int32_t PerformanceClassFor(int32_t kind, int32_t mhz, bool accelerated);
// The device library counts as an accelerator by the kind it reports (the
// 3Dfx or the Direct3D kind; the software kind does not); a library the
// device list does not know is judged by its name.
bool IsAcceleratedLibrary(const char* libraryName);
// The machine's class with the chosen device library (its file name).
int32_t GetPerformanceClass(const char* libraryName);

// The processor line: "Processor: %d.%d.%04x %dMhz   RAM: %dmb".
void FormatProcessorLine(char* out, size_t outSize, uint32_t signature, int32_t mhz, uint64_t memoryBytes);
