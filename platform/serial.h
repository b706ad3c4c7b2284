// The cabinet's serial ports, by their Windows names ("COM1" ...).
//
// What callers may rely on:
// - "COMn" stands for a host device: the one set with SerialSetDevice, else
//   "/dev/ttyS<n-1>" ("COM1" is "/dev/ttyS0").
// - An open port is exclusive, raw (no byte is translated, added or
//   dropped on the way out), 8 data bits, no parity, one stop bit, no flow
//   control, at the baud rate asked for.
// - Write never waits for the line (a byte takes about half a millisecond
//   at 19200 baud): bytes go into the device's output queue, and a write is
//   dropped whole (Write returns false) while more than kSerialMaxQueued
//   bytes are still unsent, so the queue never grows without bound. A write
//   the device takes only in part is finished before the next one, so the
//   line carries whole writes only.
// - Closing the port (destroying it) puts back the settings found at open.
// - Only one thread uses a port.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// Unsent bytes in the output queue above which a write is dropped: about
// 33 ms of the line at 19200 baud.
constexpr size_t kSerialMaxQueued = 64;

class SerialPort {
 public:
  virtual ~SerialPort() = default;
  // Drops whatever has come in and not been read; what was written stays
  // queued, so a write on its way out is never cut.
  virtual void Purge() = 0;
  // Drops both ways: what has come in, and what was written but has not
  // left yet (its sending is aborted).
  virtual void PurgeAll() = 0;
  // Queues the bytes for sending without waiting; false when they were
  // dropped.
  virtual bool Write(const void* data, size_t size) = 0;
};

// Maps the port name to a host device ("" restores the default, "none"
// leaves the port without a device).
void SerialSetDevice(const std::string& name, const std::string& device);
// The host device of the port name; "" for a name that is no COM port.
std::string SerialDevicePath(const std::string& name);

// Opens the port at the baud rate (one of 9600, 19200, 38400, 57600,
// 115200); nullptr with a debugger line when it cannot.
std::unique_ptr<SerialPort> SerialOpen(const std::string& name, uint32_t baud);

}  // namespace platform
