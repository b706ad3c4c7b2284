// The cabinet's parallel port: the data register of the first parallel port,
// each bit of which drives one cabinet lamp.
//
// What callers may rely on:
// - ParallelPortWrite puts one byte on the data register and never fails:
//   with no port on the machine the byte goes nowhere.
// - The process port is the host's parallel port through ppdev (the device
//   set with ParallelPortSetDevice, else "/dev/parport0", claimed on the
//   first write) when it opens, else none.
//   ParallelPortInstall replaces it (tests install a recording port).
// - Only the window thread writes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class ParallelPort {
 public:
  virtual ~ParallelPort() = default;
  // Sets the data register to the byte.
  virtual void WriteData(uint8_t value) = 0;
};

// Opens and claims the ppdev device; nullptr (with a debugger line) when it
// cannot.
std::unique_ptr<ParallelPort> OpenParallelPort(const std::string& device);

// A port that keeps every byte written to it, in order.
class RecordingParallelPort : public ParallelPort {
 public:
  void WriteData(uint8_t value) override { writes_.push_back(value); }
  const std::vector<uint8_t>& Writes() const { return writes_; }
  void Clear() { writes_.clear(); }

 private:
  std::vector<uint8_t> writes_;
};

// A port that appends every byte written to it to a file (a run's record
// of its lamps for tests and demos); nullptr when the file cannot be made.
std::unique_ptr<ParallelPort> OpenParallelPortRecordFile(const std::string& path);

// The host device the process port opens on its first write ("" restores
// "/dev/parport0", "none" opens none: the lamps are not driven).
void ParallelPortSetDevice(const std::string& device);

// Writes the byte to the process port.
void ParallelPortWrite(uint8_t value);
// Makes port the process port (nullptr: none, and no host port is opened).
// The caller keeps the port alive while it is installed.
void ParallelPortInstall(ParallelPort* port);

}  // namespace platform
