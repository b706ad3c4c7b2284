// The demo data set: everything the game reads from its folder, made by
// program, so that the game starts and runs out of the box without any
// original data. The same build always writes the same bytes.
//
// Laid out under the game folder (the folder of the executable):
//   Data/pleaseWait.bmp      the picture shown while the game starts
//   Data/Tyrovast.qzz        the game archive (mounted at start-up)
//   Data/replays/, Data/ghosts/  the folders recordings and ghosts go to
//   TimesP.txt .. TimesS.txt  the time tables; Textures.txt the lamp pulses
//   Data/models/tracks/<world>/<length>/<world>.track, .walls, .deres, .edges,
//                            .gnd, tyrovas1.rail, tyrovas2.rail  each track's
//                            description, collision files and racing lines,
//                            the world's textures in Data/models/tracks/<world>/
//   Data/models/car/<style>/<class>/qzcar.txt, qzcar.dat  each car's
//                            handling and data; distance.lod and the paint
//                            and tyre textures in the style folder
//   Data/sounds/qz_sound.slv, qz_snd11.slv  the sound banks (22050 and
//                            11025 Hz)
//   Data/qz.db               the game database, written last from the
//                            files above (the database reads the car and
//                            track files while it builds its defaults)
// The game resolves its names ("data\qz.db", "Data\pleaseWait.bmp")
// without regard to case, so one "Data" folder holds both spellings.
#pragma once

#include <filesystem>
#include <string>

#include "tools/car_generator.h"
#include "tools/file_fields.h"
#include "tools/image_writer.h"
#include "tools/track_generator.h"

namespace tools {

// Builds the whole set; false with a message in problem when a file cannot
// be written.
bool BuildDemoData(const std::string& gameFolder, std::string* problem);

// The pieces, for the builder's tests.
Image PleaseWaitPicture();
// One time table: 12 lines "<track>\t<start>\t<bonus>\r\n" for class 0..3
// (P, I, T, S).
std::string TimeTableText(int classIndex);
std::string LampPulseText();
// The attract loop's credits roll: headings marked "*", five filler lines
// at the end (the roll never shows them).
std::string CreditsText();
// One demo car (0..12) under the game folder root: its handling and data
// files and collision box in its class folder, its body and wheel models,
// and the style's distances and paint in the style folder.
bool WriteCar(const std::filesystem::path& root, int number, std::string* problem);
// A car's collision mesh ("collision.qz3"): its collision box, of which the
// game uses the vertex bounds. Fields, when given, notes its numbers.
std::string CarCollisionFile(const CarDesign& car, FileFields* fields = nullptr);
// A track's ground file (".gnd"): its ground triangles over a grid of the
// walls' extent; empty when they do not fit the file's 16-bit numbers.
std::string TrackGroundFile(const TrackLayout& t);
// A track's collision file by its extension: ".gnd", ".walls" (the solid
// walls), ".deres" (the de-res surfaces) or ".edges", over the walls'
// extent; "" for another extension or a ground that does not fit. Fields,
// when given, notes each number the writer puts down.
std::string TrackCollisionFile(const TrackLayout& t, const std::string& extension, FileFields* fields = nullptr);

}  // namespace tools
