// Car handling files ("qzcar.txt"): whatever a file holds, the reader fills
// the handling record and builds a box shape without reading or writing past
// either.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input_file.h"
#include "gamedata/car_handling.h"
#include "physics/rigid_body_shape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = FuzzInputFile(".txt", data, size);
  static RigidBodyShape* shape = new RigidBodyShape;
  static CarHandling* handling = new CarHandling;
  ReadCarParameters(shape, handling, path.c_str());
  return 0;
}
