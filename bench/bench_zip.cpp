// Reading every entry of a large game archive through the file API, and the
// standard `unzip -p` on the same archive on the same machine. The ratio of
// the two is printed; nothing is asserted.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fs/file_api.h"
#include "fs/zip_archive.h"
#include "platform/debug_output.h"
#include "platform/home.h"
#include "tools/zip_writer.h"

namespace {

struct BenchArchive {
  std::string folder;
  std::string path;
  std::vector<std::string> names;  // as the game writes them
  size_t bytes = 0;
};

// About 60 MB in 300 entries: deflated text and models, stored noise, and a
// few entries of several MiB.
const BenchArchive& Archive() {
  static BenchArchive archive = [] {
    BenchArchive made;
    char pattern[] = "/tmp/tyrovast_bench_zip_XXXXXX";
    made.folder = mkdtemp(pattern) ? pattern : "/tmp";
    made.path = made.folder + "/Tyrovast.qzz";
    static std::string removeAtExit = made.folder;
    std::atexit([] { std::filesystem::remove_all(removeAtExit); });
    tools::ZipWriter writer;
    uint32_t seed = 7;
    for (int i = 0; i < 300; ++i) {
      size_t size = i % 50 == 0 ? 4 << 20 : 100000 + (i * 7919) % 200000;
      std::string data(size, '\0');
      bool text = i % 3 != 2;
      for (size_t k = 0; k < size; ++k) {
        seed = seed * 1664525u + 1013904223u;
        data[k] = text ? "abcdefgh ij\r\n0123"[(seed >> 24) % 17] : static_cast<char>(seed >> 24);
      }
      std::string name = "data/models/part" + std::to_string(i) + (text ? ".txt" : ".bin");
      writer.AddFile(name, data, text);
      std::string game = "Data\\Models\\Part" + std::to_string(i) + (text ? ".txt" : ".bin");
      made.names.push_back(game);
      made.bytes += size;
    }
    writer.WriteFile(made.path);
    return made;
  }();
  return archive;
}

// Opens, sizes and reads every entry whole, as the game's loaders do.
size_t ReadEveryEntry(const BenchArchive& archive) {
  size_t total = 0;
  std::vector<char> buffer;
  for (const std::string& name : archive.names) {
    long size = FileSize(name.c_str());
    Stream* stream = FileOpen(name.c_str());
    if (!stream || size < 0) std::abort();
    buffer.resize(static_cast<size_t>(size));
    if (size && FileRead(buffer.data(), static_cast<size_t>(size), 1, stream) != 1) std::abort();
    FileClose(stream);
    total += static_cast<size_t>(size);
  }
  return total;
}

void UnzipPipe(const BenchArchive& archive) {
  std::string command = "unzip -p " + archive.path + " > /dev/null";
  if (std::system(command.c_str()) != 0) std::abort();
}

class Mounted {
 public:
  Mounted() {
    platform::DebugOutputSetQuiet(true);
    mounted_ = ArchiveMount(Archive().path.c_str(), "");
    if (!mounted_) std::abort();
  }
  ~Mounted() { ArchiveUnmount(mounted_); }

 private:
  ::Archive* mounted_;
};

double Seconds(void (*run)()) {
  auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ReadEveryEntry(benchmark::State& state) {
  Mounted mounted;
  for (auto _ : state) benchmark::DoNotOptimize(ReadEveryEntry(Archive()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Archive().bytes));
}
BENCHMARK(BM_ReadEveryEntry)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnzipPipe(benchmark::State& state) {
  Archive();
  for (auto _ : state) UnzipPipe(Archive());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Archive().bytes));
}
BENCHMARK(BM_UnzipPipe)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both, turn about, the best of each; the ratio is our time over unzip's.
void BM_RatioToUnzip(benchmark::State& state) {
  Mounted mounted;
  double ours = 1e9, theirs = 1e9;
  for (auto _ : state) {
    ours = std::min(ours, Seconds([] { benchmark::DoNotOptimize(ReadEveryEntry(Archive())); }));
    theirs = std::min(theirs, Seconds([] { UnzipPipe(Archive()); }));
  }
  state.counters["ours_ms"] = ours * 1000;
  state.counters["unzip_ms"] = theirs * 1000;
  state.counters["ratio"] = ours / theirs;
  std::printf("file API reading every entry: %.1f ms; unzip -p: %.1f ms; ratio %.2f\n",
              ours * 1000, theirs * 1000, ours / theirs);
}
BENCHMARK(BM_RatioToUnzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
