/*
 * Writes the game folder's demo data set: pictures, time tables, credits, an archive, track and
 * car files, models, textures, videos, sounds and finally the database. BuildDemoData drives it,
 * handing each track and car to a writer that asks a generator for the design, turns its meshes
 * into model components and its surfaces into collision grids, and writes the results below the
 * folder. The writers share one error convention: they return false with the reason in problem,
 * and the build stops at the first failure, leaving what is already written. Order matters at the
 * end, as the database defaults are read from the track and car files.
 */
#include "tools/demo_data.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "gamedata/game_names.h"
#include "math/vector.h"
#include "race/scene/object_slots.h"
#include "physics/ground_grid.h"
#include "tools/car_generator.h"
#include "tools/ground_writer.h"
#include "tools/mesh_writer.h"
#include "tools/model_writer.h"
#include "tools/demo_sounds.h"
#include "tools/effect_texture_images.h"
#include "tools/frontend_images.h"
#include "tools/set_piece_models.h"
#include "tools/trophy_models.h"
#include "tools/sky_generator.h"
#include "tools/texture_generator.h"
#include "tools/track_collision_writer.h"
#include "tools/racing_line_writer.h"
#include "tools/track_generator.h"
#include "tools/track_text_writer.h"
#include "tools/video_writer.h"
#include "gamedata/gamedb.h"
#include "platform/home.h"
#include "platform/paths.h"
#include "tools/zip_writer.h"

namespace tools {

namespace {

// A 5 x 7 dot font for the few capitals the start-up picture needs.
struct Glyph {
  // The capital or full stop this entry draws; FindGlyph compares it exactly, so lower case
  // letters find nothing.
  char c;
  // Seven strings from top to bottom, each five characters wide, with '#' for a lit dot. DrawText
  // reads columns 0 to 4 without checking, so a new glyph must fill all seven rows to that width.
  const char* rows[7];
};
// Only the characters of the start-up picture's words have shapes here; new wording needs its
// other letters added, or they come out as gaps.
constexpr Glyph kGlyphs[] = {
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"}},
    {'I', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
};

// A linear search; null means the character has no shape, which DrawText turns into an empty cell.
// The space between words is drawn that way.
const Glyph* FindGlyph(char c) {
  for (const Glyph& g : kGlyphs)
    if (g.c == c) return &g;
  return nullptr;
}

// Draws text with each dot a scale x scale block, centred on (cx, y).
void DrawText(Image& image, const std::string& text, int cx, int y, int scale, Rgba colour) {
  // A cell is six dots wide, five for the glyph and one for the gap to the next.
  const int advance = 6 * scale;
  // Half the width of all cells goes to the left of cx. The 14 characters of "PLEASE WAIT..." at
  // scale 6 take 14 x 36 = 504 pixels, so with cx at 320 the text starts at x = 68.
  int x = cx - static_cast<int>(text.size()) * advance / 2;
  for (char c : text) {
    if (const Glyph* g = FindGlyph(c)) {
      for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 5; ++col) {
          // Unlit dots are skipped, not painted, so the picture behind the text stays visible.
          if (g->rows[row][col] != '#') continue;
          for (int dy = 0; dy < scale; ++dy)
            for (int dx = 0; dx < scale; ++dx) {
              int px = x + col * scale + dx, py = y + row * scale + dy;
              // Clipping is done pixel by pixel, so text that runs over an edge is cut off there
              // instead of writing outside the image.
              if (px >= 0 && py >= 0 && px < static_cast<int>(image.width) && py < static_cast<int>(image.height))
                image.At(px, py) = colour;
            }
        }
    }
    // The advance stands outside the glyph test, so a character without a shape still takes its
    // cell and the centring above holds.
    x += advance;
  }
}

// Writes the string's bytes as they are, so binary contents such as models and "qzcar.dat" go
// through here as well as text. The caller must pass a valid problem, which is set only on
// failure.
bool WriteText(const std::filesystem::path& path, const std::string& text, std::string* problem) {
  if (WriteHostFile(path.string(), text)) return true;
  *problem = "cannot write " + path.string();
  return false;
}

// The files the game opens through its file layer, in its archive.
bool WriteArchive(const std::filesystem::path& data, std::string* problem) {
  // Entry names in a zip use forward slashes, unlike the backslashed model paths used elsewhere in
  // the data set.
  ZipWriter zip;
  zip.AddFolder("data/");
  zip.AddFile("data/readme.txt",
              "Tyrovast demo data set: made by the game's data builder (tyrovast-demo-data).\r\n");
  if (zip.WriteFile((data / "Tyrovast.qzz").string())) return true;
  *problem = "cannot write " + (data / "Tyrovast.qzz").string();
  return false;
}

// Carries a generator's vector over to the vector type the collision grid writers take.
Vec3 V(const Vec3f& v) { return Vec3{v.x, v.y, v.z}; }

bool MakeFolder(const std::filesystem::path& folder, std::string* problem) {
  // The overload with an error code reports failure through it instead of throwing. Missing
  // parents are made too, and a folder that already exists is no error, so a build can run over an
  // earlier one.
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!error) return true;
  *problem = "cannot make " + folder.string() + ": " + error.message();
  return false;
}

// Fixes the extra arguments of TgaWrite so that it has the same signature as BmpWrite24;
// WriteTexture can then keep either one in a single function pointer.
std::string TgaWrite32(const Image& image) { return TgaWrite(image, 32, false); }

// The length test comes first because the start position is an unsigned difference that would wrap
// for a text shorter than the ending. The comparison minds case, so ".TGA" does not count as
// ".tga".
bool EndsWith(const std::string& text, const char* end) {
  const size_t n = std::strlen(end);
  return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

// A texture as "<name>" with its mip folders beside it: a ".tga" name with
// its alpha channel, any other as a 24-bit bitmap.
bool WriteTexture(const std::filesystem::path& folder, const std::string& name, const Image& image,
                  std::string* problem) {
  // One writer serves both the full picture and its mip folders, so that all sizes of a texture
  // share one format.
  std::string (*writer)(const Image&) = EndsWith(name, ".tga") ? TgaWrite32 : BmpWrite24;
  if (!WriteImageFile((folder / name).string(), writer(image)) ||
      !WriteMipFolders(folder.string(), name, image, writer, 4)) {
    *problem = "cannot write the texture " + (folder / name).string();
    return false;
  }
  return true;
}

// A component of a generated mesh: its vertices, triangles with their face
// normals, and one material group with the texture's base name.
ModelComponent ToComponent(const GeneratedMesh& mesh, const std::string& name) {
  // Vertices are copied in order, so the triangles' indices stay valid unchanged. The mesh needs
  // at least one triangle for its material group to have a range.
  ModelComponent c;
  c.name = name;
  for (const MeshVertex& v : mesh.vertices)
    c.vertices.push_back({v.position.x, v.position.y, v.position.z, v.normal.x, v.normal.y, v.normal.z, v.u, v.v});
  for (const auto& t : mesh.triangles) {
    const Vec3f& a = mesh.vertices[t[0]].position;
    const Vec3f& b = mesh.vertices[t[1]].position;
    const Vec3f& d = mesh.vertices[t[2]].position;
    // The cross product of the edges a to b and a to d: it points towards the side from which the
    // triangle runs counter-clockwise. For a (0,0,0), b (1,0,0) and d (0,1,0) it gives (0,0,1), so
    // a wrong winding in a generator turns the face normal round.
    Vec3 n = Vec3{(b.y - a.y) * (d.z - a.z) - (b.z - a.z) * (d.y - a.y), (b.z - a.z) * (d.x - a.x) - (b.x - a.x) * (d.z - a.z),
                  (b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x)};
    float l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // A triangle without area has no direction; its normal stays zero instead of being divided by
    // zero.
    if (l > 0) n = Vec3{n.x / l, n.y / l, n.z / l};
    c.triangles.push_back({{t[0], t[1], t[2]}, {n.x, n.y, n.z}});
  }
  ModelGroup group;
  group.first = 0;
  // Both ends of the range belong to the group: the 12 triangles of a box give 0 to 11.
  group.last = static_cast<uint32_t>(c.triangles.size()) - 1;  // inclusive
  // The game's look-up adds the file's ending.
  std::string texture = mesh.texture;
  // "tyre.bmp" becomes "tyre". A name that is nothing but an ending, or that has another ending,
  // is kept whole.
  if (texture.size() > 4 && (EndsWith(texture, ".bmp") || EndsWith(texture, ".tga"))) texture.resize(texture.size() - 4);
  group.texture = texture;
  // The generator gives a single strength, which is used for all specular channels alike.
  for (float& f : group.specular) f = mesh.specular;
  c.groups.push_back(group);
  return c;
}

// Makes the file's folder first, so callers can name a path in a folder that does not exist yet,
// as WriteLevels does for the wheels.
bool WriteModel(const std::filesystem::path& file, const std::vector<ModelComponent>& components,
                std::string* problem) {
  Model model;
  model.components = components;
  // The slot count has to agree with the components that follow, so it is taken from the list
  // itself.
  model.componentSlots = static_cast<uint32_t>(components.size());
  if (!MakeFolder(file.parent_path(), problem)) return false;
  return WriteText(file, ModelWrite(model), problem);
}

// The level files of a model-table path ("car\\fast\\platinum\\carbody") in
// folder, each component named as the object slots look it up (the game
// finds folders without regard to case).
bool WriteLevels(const std::filesystem::path& folder, const std::string& tablePath,
                 const std::vector<GeneratedMesh>* levels, int count, std::string* problem) {
  // Level i goes to "lod<i>.qz4". Only the first mesh of each level is written, so levels must
  // point to at least count lists, none of them empty. The component's key is made from the game's
  // backslashed path, not from the host path the file is written to.
  for (int i = 0; i < count; ++i) {
    std::string gamePath = "data\\models\\" + tablePath + "\\lod" + std::to_string(i);
    if (!WriteModel(folder / ("lod" + std::to_string(i) + ".qz4"),
                    {ToComponent(levels[i][0], SlotModelKey(gamePath))}, problem))
      return false;
  }
  return true;
}

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char can hold.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Builds the ".track" text by sections, each a header followed by its rows of numbers. The
// layout's lists are written in their own order, so grid places and checkpoints keep the sequence
// the generator gave them.
std::string TrackDescription(const TrackLayout& t) {
  TrackText text;
  text.Line("! " + t.circuit + " " + t.length + ": made by the demo data builder");
  text.Header("startfinish").Numbers({t.startFinish.x, t.startFinish.y, t.startFinish.z});
  text.Header("gridpositions");
  for (const Vec3f& g : t.grid) text.Numbers({g.x, g.y, g.z});
  text.Header("checkpoint");
  for (const Vec3f& c : t.checkpoints) text.Numbers({c.x, c.y, c.z});
  // Indexed by the pick-up's type, so the position of a name in this table is what ties it to its
  // number: type 1 is "pu_mystery", type 11 "pu_nitro".
  static const char* const kPickups[12] = {"", "pu_mystery", "pu_homer", "pu_heatseeker", "pu_torpedo",
                                           "pu_antishield", "pu_shield", "pu_stealth", "pu_cluster",
                                           "pu_health", "", "pu_nitro"};
  for (const TrackPickup& p : t.pickups) {
    // The range is tested before the table is read. A type outside 1 to 11, or one without a name,
    // leaves no entry in the description.
    if (p.type <= 0 || p.type > 11 || !kPickups[p.type][0]) continue;
    text.Header(kPickups[p.type]).Numbers({p.position.x, p.position.y, p.position.z, 1.0f});
  }
  const float* sky = t.skyColour;
  const float* sky2 = t.sky2Colour;
  const float* fog = t.fogColour;
  text.Header("skycolour").Numbers({sky[0], sky[1], sky[2], sky[3]});
  text.Header("sky2colour").Numbers({sky2[0], sky2[1], sky2[2], sky2[3]});
  text.Header("fogcolour").Numbers({fog[0], fog[1], fog[2], fog[3]});
  for (const TrackLight& l : t.lights) {
    // Types 1 and 2 have their own headers; any other value is written as a ranged light. All
    // kinds carry the same eight numbers: four of colour, three of direction and the range.
    text.Header(l.type == 1 ? "lightAmbient" : l.type == 2 ? "lightDirectional" : "lightRanged");
    text.Numbers({l.colour[0], l.colour[1], l.colour[2], l.colour[3], l.direction.x, l.direction.y, l.direction.z,
                  l.range});
  }
  text.Header("camera");
  for (const TrackCamera& c : t.cameras)
    text.Numbers({c.position.x, c.position.y, c.position.z, c.kind, c.zoom, c.target.x, c.target.y, c.target.z, 0.0f});
  text.Header("ai_speed").Numbers({t.aiSpeed});
  text.Header("fmv_name").Line(kWallVideoName);
  // The header is written once ahead of all fogs, and left out when there are none; each fog is
  // then a row of 11 values.
  if (!t.localFogs.empty()) text.Header("localFog");
  for (const TrackLocalFog& f : t.localFogs) text.Numbers(f.values, 11);
  for (const TrackTextureAnim& a : t.textureAnims) text.TextureAnim(a);
  for (const TrackTextureTreatment& x : t.treatments) text.Treatment(x);
  for (const ::TrackSprite& sprite : t.sprites) text.Sprite(sprite);
  for (const ::TrackEmitter& emitter : t.emitters) text.Emitter(emitter);
  return text.Text();
}

// A track's folder: its description, walls, de-res surfaces and edges, and
// its world's textures.
bool WriteTrack(const std::filesystem::path& root, int circuit, int length, std::string* problem) {
  // The layout is generated once and feeds the description, racing lines, collision files and
  // models below, so they all describe the same course.
  TrackLayout t = GenerateTrack(circuit, length);
  std::filesystem::path world = root / "Data" / "models" / "tracks" / t.circuit;
  std::filesystem::path folder = world / t.length;
  if (!MakeFolder(folder, problem)) return false;
  // A path without an ending, to which each file adds its own: the circuit's name inside the
  // folder of the length.
  const std::string base = (folder / t.circuit).string();
  if (!WriteText(base + ".track", TrackDescription(t), problem)) return false;
  if (!WriteRacingLines(folder, t, problem)) return false;

  for (const char* extension : {".walls", ".deres", ".edges", ".gnd"}) {
    const std::string file = TrackCollisionFile(t, extension);
    // An empty result stands for a failure and is caught before anything is written under that
    // name, so an empty collision file is never left as if it were valid.
    if (file.empty()) {
      *problem = "the collision file " + base + extension + " does not fit its format";
      return false;
    }
    if (!WriteText(base + extension, file, problem)) return false;
  }

  // Textures go in the circuit's folder, above the length folders, because they depend on the
  // circuit alone. Each length of a circuit writes them again.
  for (const std::string& name : WorldTextureNames(circuit))
    if (!WriteTexture(world, name, GenerateTexture(name), problem)) return false;

  // The road and the scenery as the track's models, one component per mesh.
  std::vector<ModelComponent> road, scenery;
  for (size_t i = 0; i < t.road.size(); ++i) road.push_back(ToComponent(t.road[i], "road" + std::to_string(i)));
  for (size_t i = 0; i < t.scenery.size(); ++i)
    scenery.push_back(ToComponent(t.scenery[i], "scenery" + std::to_string(i)));
  if (!WriteModel(folder / (t.circuit + ".qz4"), road, problem)) return false;
  if (!scenery.empty() && !WriteModel(folder / (t.circuit + "_scenery.qz4"), scenery, problem)) return false;
  // The scene objects the race loads, each its own model file whose
  // component bears the file's name, listed in <World>.lst.
  std::string list = "# the scene objects of " + t.circuit + " " + t.length + "\n";
  // Adds the name to the list and writes the model under that same name, so list, file and
  // component cannot drift apart. The list itself is saved only after the last object has been
  // added.
  auto object = [&](const GeneratedMesh& mesh, const std::string& name) {
    list += name + "\n";
    return WriteModel(folder / (name + ".qz4"), {ToComponent(mesh, name)}, problem);
  };
  for (size_t i = 0; i < t.road.size(); ++i)
    if (!object(t.road[i], t.circuit + "_road" + std::to_string(i))) return false;
  for (size_t i = 0; i < t.scenery.size(); ++i)
    if (!object(t.scenery[i], t.circuit + "_scenery" + std::to_string(i))) return false;
  // The "VID_" name makes it a video wall.
  if (!object(t.videoWall, "VID_" + t.circuit)) return false;
  if (!WriteText(folder / (t.circuit + ".lst"), list, problem)) return false;
  // The sky dome stands well outside the course.
  if (!WriteSky((folder / "sky").string(), circuit, 3.0f * t.halfExtent, t.clouds, problem)) return false;
  return true;
}

}  // namespace

// Writes one car's folder. The number should be 0 to 12: GenerateCar clamps what it gets, but the
// test for shared files further down uses the number as given.
bool WriteCar(const std::filesystem::path& root, int number, std::string* problem) {
  CarDesign car = GenerateCar(number);
  std::filesystem::path style = root / "Data" / "models" / "car" / car.style;
  // A car without a class has its files directly in the style's folder; the table path below
  // leaves the class out by the same test, and the two must agree.
  std::filesystem::path folder = car.carClass.empty() ? style : style / car.carClass;
  if (!MakeFolder(folder, problem)) return false;
  if (!WriteText(folder / "qzcar.txt", CarHandlingText(car.handling), problem)) return false;
  if (!WriteText(folder / "qzcar.dat", CarDataFile(car), problem)) return false;

  if (!WriteText(folder / "collision.qz3", CarCollisionFile(car), problem)) return false;

  // The body and wheel levels under the model table's paths.
  const std::string tableFolder = "car\\" + Lower(car.style) + (car.carClass.empty() ? "" : "\\" + Lower(car.carClass));
  if (!WriteLevels(folder / "carbody", tableFolder + "\\carbody", car.body, kBodyLevels, problem)) return false;
  // All four wheels are written from the same meshes. They differ only in folder and in the
  // component key, which is made from the wheel's own path.
  for (const char* wheel : {"wheelfl", "wheelfr", "wheelrl", "wheelrr"})
    if (!WriteLevels(folder / wheel, tableFolder + "\\" + wheel, car.wheel, kWheelLevels, problem)) return false;
  // Each style's first car writes what its classes share.
  if (number < 4 || number == 12) {
    std::string distances;
    for (size_t i = 0; i < car.lodDistances.size(); ++i)
      distances += (i ? " " : "") + std::to_string(car.lodDistances[i]);
    if (!WriteText(style / "distance.lod", distances + "\r\n", problem)) return false;
    // The second argument picks the paint by style, with 4 for the secret car, since 12 % 4 would
    // give it the paint of style 0.
    if (!WriteTexture(style, "carbody.bmp", GenerateTexture("carbody.bmp", number == 12 ? 4 : number % 4), problem) ||
        !WriteTexture(style, "tyre.bmp", GenerateTexture("tyre.bmp"), problem))
      return false;
  }
  return true;
}

// Goes through ToComponent to get the box's face normals and its single material group, then moves
// those parts into the plain mesh format, which takes no component name.
std::string CarCollisionFile(const CarDesign& car, FileFields* fields) {
  ModelComponent box = ToComponent(car.collision, "collision");
  Mesh collision;
  collision.vertices = box.vertices;
  collision.triangles = box.triangles;
  collision.groups = box.groups;
  return MeshWrite(collision, fields);
}

std::string TrackGroundFile(const TrackLayout& t) { return TrackCollisionFile(t, ".gnd"); }

// Builds the bytes of one collision file in memory, chosen by its ending; an ending it does not
// know gives an empty string, which WriteTrack treats as a failure.
std::string TrackCollisionFile(const TrackLayout& t, const std::string& extension, FileFields* fields) {
  // The same extent is used in both directions and for all four files, so the grids cover one
  // common square.
  const float extent = 2.0f * t.halfExtent;
  if (extension == ".walls" || extension == ".deres") {
    const bool deres = extension == ".deres";
    WallGridFile walls;
    // Walls and de-res surfaces share one grid format; the magic is all that sets a de-res file
    // apart, apart from the triangles it holds.
    if (deres) walls.magic = "WL14";
    walls.extentX = walls.extentY = extent;
    for (const TrackTriangle& w : deres ? t.deres : t.walls) walls.AddTriangle(V(w.a), V(w.b), V(w.c));
    return walls.Finish(fields);
  }
  if (extension == ".edges") {
    EdgeGridFile edges;
    edges.extentX = edges.extentY = extent;
    for (const TrackEdgeLine& e : t.edges) edges.AddEdge(V(e.a), V(e.b), V(e.normal));
    return edges.Finish(fields);
  }
  if (extension != ".gnd") return "";
  // The ground is the road model's own surface, triangle for triangle, over
  // the walls' ground plan; the road under the bridge of the keys is layered.
  // The curved patches keep their order: patch k is number k + 1.
  GroundWriter ground(extent, extent);
  // The first two terms of a patch are passed on their own and the rest as a pointer to the third.
  for (const GroundPatchTerms& p : t.groundPatches) ground.AddPatch(p[0], p[1], p.data() + 2);
  // A negative patch index marks a flat triangle and is written as 0, which is why the numbering
  // starts at 1: index 0 becomes 1, index 4 becomes 5. Inserting a patch in the middle of the list
  // would shift the later numbers.
  for (const TrackTriangle& g : t.ground)
    ground.AddTriangle(V(g.a), V(g.b), V(g.c), g.layered ? kGroundLayered : 0,
                       g.patch >= 0 ? static_cast<uint16_t>(g.patch + 1) : 0);
  return ground.Finish(fields);
}

Image PleaseWaitPicture() {
  // A dark blue field, a lighter band across the middle and the words.
  Image image(640, 480, {8, 12, 40, 255});
  // The first two channels grow from top to bottom while the third stays at 60. Whole-number
  // division takes the shade from 8 in row 0 to 8 + 479 x 40 / 480 = 47 in the last row.
  for (uint32_t y = 0; y < image.height; ++y) {
    uint8_t shade = static_cast<uint8_t>(8 + y * 40 / image.height);
    for (uint32_t x = 0; x < image.width; ++x) image.At(x, y) = {shade, static_cast<uint8_t>(shade + 4), 60, 255};
  }
  for (uint32_t y = 200; y < 280; ++y)
    for (uint32_t x = 0; x < image.width; ++x) image.At(x, y) = {20, 40, 110, 255};
  // Seven dots of 6 pixels make the words 42 high, from row 219 to 260, which leaves 19 rows of
  // the band above and below them.
  DrawText(image, "PLEASE WAIT...", 320, 219, 6, {250, 210, 60, 255});
  return image;
}

// One row per track, with the name, start time and checkpoint bonus separated by tabs. classIndex
// is 0 to 3 in BuildDemoData.
std::string TimeTableText(int classIndex) {
  // Harder classes (later letters) get less time. Start times grow with the
  // track length; the bonus is what a checkpoint gives back.
  std::string text;
  for (int track = 0; track < 12; ++track) {
    // Tracks run through the four circuits at one length before the next length starts: track 7 is
    // circuit 3 at length 1. In class 2 its start time is 50 + 25 + 12 - 10 = 77 and its bonus 20
    // + 6 - 4 = 22.
    int circuit = track % 4, length = track / 4;
    int start = 50 + 25 * length + 4 * circuit - 5 * classIndex;
    int bonus = 20 + 6 * length - 2 * classIndex;
    text += std::string(kCircuitFolderNames[circuit]) + "_" + std::to_string(length) + "\t" +
            std::to_string(start) + "\t" + std::to_string(bonus) + "\r\n";
  }
  return text;
}

std::string LampPulseText() { return "Pulse1\t4\t4\r\nPulse2\t2\t2\r\n"; }

namespace {

// "TheCity" as "The City".
std::string Spaced(const char* name) {
  std::string out;
  for (const char* c = name; *c; ++c) {
    // The first character is left out of the test so that the name does not begin with a space.
    if (c != name && std::isupper(static_cast<unsigned char>(*c))) out += ' ';
    out += *c;
  }
  return out;
}

}  // namespace

std::string CreditsText() {
  // What the demo set holds, by heading. The roll moves a line every 20
  // drawn frames and stands once its last page is up: two blank lines after
  // each entry and two more after each heading's list keep it moving
  // through a whole demo race at 60 frames a second.
  std::vector<std::vector<std::string>> sections = {
      {"*Tyrovast", "An arcade combat race", "for coin-operated cabinets"}};
  for (int circuit = 0; circuit < 4; ++circuit) {
    std::vector<std::string> world = {"*" + Spaced(kCircuitFolderNames[circuit])};
    for (int length = 0; length < 3; ++length) world.push_back(std::string(kLengthNames[length]) + " track");
    sections.push_back(world);
  }
  std::vector<std::string> cars = {"*Cars"};
  const char *style = nullptr, *carClass = nullptr;
  // The look-up's own result ends the loop, so the list follows the game's car names without a
  // count kept here. A car without a class is listed by its style alone.
  for (uint32_t car = 0; GetCarStyleAndClass(car, &style, &carClass); ++car)
    cars.push_back(*carClass ? std::string(style) + " " + carClass : std::string(style));
  sections.push_back(cars);
  std::vector<std::string> music = {"*Music"};
  for (int n = 1; n <= kDemoMusicTracks; ++n)
    music.push_back("Track " + std::to_string(n) + ", " + std::to_string(kDemoMusicSeconds) + " seconds");
  sections.push_back(music);
  std::vector<std::string> voices = {"*Voices"};
  for (const char* voice : kDemoVoiceNames) voices.push_back(voice);
  sections.push_back(voices);
  sections.push_back({"*Pick-ups", "Mystery pod", "Guided missile", "Seeker missile", "Torpedo", "Antimatter",
                      "Shield", "Stealth", "Cluster bomb", "Repair", "Nitro"});
  sections.push_back({"*Sounds", std::to_string(kDemoSoundCount) + " sounds", "synthesised by program"});
  sections.push_back({"*Demo data", "Made by program", "the same bytes on every build"});
  sections.push_back({"*Fonts", "DejaVu"});
  sections.push_back({"*Thanks", "to every operator", "and every player"});
  std::string text;
  for (const auto& section : sections) {
    // Each entry takes three lines, itself and two blank ones. A circuit's heading with its three
    // tracks thus makes 4 x 3 + 2 = 14 lines, or 280 drawn frames of the roll.
    for (const std::string& line : section) text += line + "\r\n\r\n\r\n";
    text += "\r\n\r\n";
  }
  // The roll never shows a file's last five lines.
  for (int i = 0; i < 5; ++i) text += "\r\n";
  return text;
}

// Builds the whole set. While the database is written it switches the process's game folder, so
// nothing else should be resolving game paths at that time.
bool BuildDemoData(const std::string& gameFolder, std::string* problem) {
  std::filesystem::path root(gameFolder);
  std::filesystem::path data = root / "Data";
  std::error_code error;
  // These folders come first because several files below are written straight into Data without
  // making it.
  for (const char* folder : {"", "replays", "ghosts"}) {
    std::filesystem::create_directories(data / folder, error);
    if (error) {
      *problem = "cannot make " + (data / folder).string() + ": " + error.message();
      return false;
    }
  }
  if (!WriteImageFile((data / "pleaseWait.bmp").string(), BmpWrite24(PleaseWaitPicture()))) {
    *problem = "cannot write the start-up picture";
    return false;
  }
  static const char kClassLetters[] = "PITS";
  // The letter's place in the string is the class index: "TimesP.txt" gets class 0 with the most
  // time, "TimesS.txt" class 3 with 15 seconds less at the start and 6 less per checkpoint.
  for (int c = 0; c < 4; ++c) {
    if (!WriteText(root / (std::string("Times") + kClassLetters[c] + ".txt"), TimeTableText(c), problem))
      return false;
  }
  if (!WriteText(root / "Textures.txt", LampPulseText(), problem)) return false;
  if (!WriteText(data / "credits.txt", CreditsText(), problem)) return false;
  if (!WriteArchive(data, problem)) return false;
  for (int circuit = 0; circuit < 4; ++circuit)
    for (int length = 0; length < 3; ++length)
      if (!WriteTrack(root, circuit, length, problem)) return false;
  if (!WriteSetPieceModels(root.string(), problem) || !WriteTrophies(root.string(), problem) ||
      !WriteEffectTextures(root.string(), problem) || !WriteFrontendImages(root.string(), problem))
    return false;
  if (!WriteDemoVideos(root.string(), problem)) return false;
  if (!WriteDemoSoundBanks(root.string(), problem)) return false;
  for (int car = 0; car < kCarCount; ++car)
    if (!WriteCar(root, car, problem)) return false;

  // The database last: its defaults read the car and track files above,
  // by the game's names relative to the game folder.
  std::string saved = platform::GameFolder();
  if (!platform::SetGameFolder(root.string())) {
    *problem = "cannot use " + root.string() + " as the game folder";
    return false;
  }
  // The cache may hold look-ups made under the former game folder, so it is dropped before the
  // database code looks for the new files, and again once the folder is set back.
  platform::PathsFlushCache();
  bool written = WriteDefaultGameDb((root / "Data" / "qz.db").string().c_str());
  if (!written) {
    platform::SetGameFolder(saved);
    *problem = "cannot write the game database";
    return false;
  }
  platform::SetGameFolder(saved);
  platform::PathsFlushCache();
  return written;
}

}  // namespace tools
