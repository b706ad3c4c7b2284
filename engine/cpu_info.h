// The processor's clock and description.
//
// The clock is measured once per run over a one-second wait on the
// time-stamp counter; the description (maker, model class, multimedia
// extensions, cache figures and a one-line text) is rebuilt at every device
// start. The front end reads both for its technical page and for choosing
// default settings by machine class.
#pragma once

#include <cstdint>

struct N3D_CPUINFO {
  int32_t cpuClass;     // index into the class names (N3D_CpuClassName)
  int32_t maker;        // 0 other, 1 Intel, 2 AMD, 3 Cyrix
  uint8_t mmx;          // MMX present
  uint8_t reserved;
  uint8_t fpEmulation;  // executing EMMS faulted
  uint8_t overdrive;    // processor type 1
  uint8_t dual;         // processor type 2
  int32_t mhz;          // the clock, truncated
  int32_t type, family, model;  // bits 12-13, 8-11 and 4-7 of the signature
  // Instruction TLB, first-level instruction KB, second-level KB, data TLB,
  // first-level data KB, second-level KB (the last repeats the third).
  int32_t cache[6];
  char makerText[13];   // the 12-character vendor string
  char description[131];
};

// The engine-wide description, zeroed at program start.
extern N3D_CPUINFO gCpuInfo;

// The clock in MHz plus 0.9 (held in single precision), so that a caller
// that truncates rounds up every fraction above 0.1. Measured on the first
// call only; later calls return the cached value at once.
double N3D_MeasureCpuMhz();
// Fills gCpuInfo from the processor (platform/cpu) and the cached clock.
void CpuDescribe();
// The class name for a class index; "????" outside the table.
const char* N3D_CpuClassName(int cpuClass);
// Forgets the measured clock, so that the next call measures again (tests).
void N3D_ForgetCpuClock();
