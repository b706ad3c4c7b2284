// Seeds of the track and car readers: wall, de-res and edge grids with a few
// walls and edges, a track description with every kind of section, and car
// handling files.
#include <string>
#include <vector>

#include "fuzz/seeds/seeds.h"
#include "tools/car_generator.h"
#include "tools/track_collision_writer.h"
#include "tools/track_text_writer.h"

namespace {

std::string Walls(const char* magic) {
  tools::WallGridFile file;
  file.magic = magic;
  file.originX = 3;
  file.AddTriangle({10, -5, 0}, {10, -5, 10}, {10, 5, 0});
  file.AddTriangle({-30, 20, 0}, {-20, 20, 0}, {-30, 20, 4});
  file.AddTriangle({60, 60, 0}, {70, 62, 0}, {60, 60, 3});
  return file.Finish();
}

// Walls 3 high around the small race's start place, facing in: a box the
// car drives into at once (its hull reaches 2.2 ahead and 1 aside).
std::string WallsAroundTheStart(const char* magic) {
  tools::WallGridFile file;
  file.magic = magic;
  const Vec3 corners[] = {{4, -2, 0}, {4, 2, 0}, {-4, 2, 0}, {-4, -2, 0}};
  for (int i = 0; i < 4; ++i) {
    // Seen from inside the box, each wall's corners run counter-clockwise.
    const Vec3 a = corners[i], b = corners[(i + 1) % 4];
    const Vec3 up{0, 0, 3};
    file.AddTriangle(a, Vec3Add(a, up), b);
    file.AddTriangle(b, Vec3Add(a, up), Vec3Add(b, up));
  }
  return file.Finish();
}

std::vector<std::string> WallSeeds() {
  return {Walls("WL15"), Walls("WL14"), tools::WallGridFile().Finish(), WallsAroundTheStart("WL15")};
}

std::vector<std::string> DeresSeeds() { return {Walls("WL14"), WallsAroundTheStart("WL14")}; }

std::vector<std::string> EdgeSeeds() {
  tools::EdgeGridFile file;
  file.AddEdge({1.5f, -5, 0.7f}, {1.5f, 5, 0.7f}, {0, 0, 1});
  file.AddEdge({-60, 35, 0.3f}, {-60, 45, 0.3f}, {1, 0, 0});
  file.AddEdge({85, -90, 3}, {95, -90, 3}, {0, 0, 1});
  return {file.Finish(), tools::EdgeGridFile().Finish()};
}

std::vector<std::string> TrackInfoSeeds() {
  tools::TrackText t;
  t.Line("! seed").Header("startfinish").Numbers({1, 2, 3}).Header("gridpositions").Numbers({1, 2, 3});
  t.Header("skycolour").Numbers({0.1f, 0.2f, 0.3f, 1}).Header("fogcolour").Numbers({1, 1, 1, 1});
  t.Header("checkpoint").Numbers({1, 2, 3, 4}).Header("pu_homer").Numbers({1, 2, 3}).Numbers({4, 5, 6});
  t.Header("lightRanged").Numbers({1, 1, 1, 1, 0, 0, -1, 40}).Header("localFog").Numbers({1, 2, 3});
  t.Header("camera").Numbers({1, 2, 3, 4, 5, 6, 7, 8, 9}).Header("laptime").Numbers({40000});
  t.Header("fmv_name").Line("intro").Header("texture_anim").Line("water.bmp 1 2 3");
  t.Header("texture_alpha").Line("glass.tga");
  t.Header("sprite").Line("PLANE lamp.bmp 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20");
  t.Header("emitter").Line("smoke.bmp 4 8 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 5");
  return {t.Text()};
}

// Byte 0 chooses the car file (bit 0: the data file) and the gearbox (bit
// 1: automatic); the demo car 0's own files, and handling texts that are
// not.
std::vector<std::string> CarHandlingSeeds() {
  const tools::CarDesign car = tools::GenerateCar(0);
  const std::string data = tools::CarDataFile(car);
  const std::string text = tools::CarHandlingText(car.handling);
  return {std::string(1, '\0') + text,
          '\2' + text,
          '\1' + data,
          '\3' + data,
          std::string(1, '\0') +
              tools::CarHandlingText({{"mass", 1200}, {"length", 4.2f}, {"width", 1.9f}, {"height", 0.6f},
                                      {"FWradius", 0.33f}, {"FWplaceY", 0.75f}, {"torqueMultiplyer", 1.5f},
                                      {"spinResistAngle", 20}, {"maxRPM", 7000}, {"driverX", 0}}),
          std::string(1, '\0') + "MASS 900\r\nlength\r\nwidth x\r\n\r\nheight 1e40\r\n"};
}

FuzzSeeds wallSeeds("fuzz_walls", WallSeeds);
FuzzSeeds deresSeeds("fuzz_deres", DeresSeeds);
FuzzSeeds edgeSeeds("fuzz_edges", EdgeSeeds);
FuzzSeeds trackInfoSeeds("fuzz_track_info", TrackInfoSeeds);
FuzzSeeds carHandlingSeeds("fuzz_car_handling", CarHandlingSeeds);

}  // namespace
