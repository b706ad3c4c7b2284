// The kernel's per-frame costs: one scheduler pass over a race's worth of
// callback processes, and a coroutine's wait-and-resume round trip.
#include <benchmark/benchmark.h>

#include "kernel/process.h"

namespace {

uint32_t EveryFrame(Process* p) { return ProcessWait(p, PROCESS_TIMER, 0, 1); }

void BM_SchedulerPass200Callbacks(benchmark::State& state) {
  ProcessSystemStart(0);
  for (int i = 0; i < 200; ++i) ProcessCreate(0, EveryFrame);
  for (auto _ : state) RunProcesses(0);
  state.SetItemsProcessed(state.iterations() * 200);
  ProcessSystemStop();
}
BENCHMARK(BM_SchedulerPass200Callbacks);

uint32_t WaitsEveryPass(Process* p) {
  for (;;) ProcessWait(p, 0, 0, 0);
}

// Each pass switches into the coroutine and back: two context switches.
void BM_CoroutineResumeAndWait(benchmark::State& state) {
  ProcessSystemStart(0);
  ProcessSpawn(0, WaitsEveryPass, 0);
  for (auto _ : state) RunProcesses(0);
  ProcessSystemStop();
}
BENCHMARK(BM_CoroutineResumeAndWait);

}  // namespace
