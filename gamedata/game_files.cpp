/*
 * Turns a file kind and an index into a path, and moves bytes between that file and the caller's
 * memory. ReadGameFile and WriteGameFile choose one helper per kind; the helper builds its path
 * from gRaceSelection or from the index, and an empty path stands for a track or car that does not
 * exist. Ghosts differ in that their format is handled by the functions in gServices, which must
 * be installed first, and each ghost read or write may also change the shared gGhostInfo and its
 * valid flag. The remaining functions walk all tracks and cars to feed race data to a callback or
 * to list the files the game writes.
 */
#include "gamedata/game_files.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fs/file_api.h"
#include "fs/little_endian.h"
#include "gamedata/data_file.h"
#include "gamedata/game_names.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "kernel/data_paths.h"
#include "physics/rigid_body_shape.h"
#include "platform/debug_output.h"
#include "platform/missing_service.h"
#include "platform/paths.h"

namespace {

// An entry of the game file service table that the game left empty is logged once.
template <typename Entry>
bool Installed(Entry entry, const char* name) {
  return platform::ServiceInstalled(entry, "game file", name);
}

}  // namespace

// Replaced whole by ReadGhost and WriteGhost, even after a failure, so its contents count only
// while gGhostInfoValid is true.
GhostInfo gGhostInfo;
bool gGhostInfoValid = false;

namespace {

GameFileServices gServices;

// The ghost mode setting 1 races against downloaded ghosts: the download
// ghost is read and a written ghost leaves the current information alone.
constexpr uint32_t kGhostModeDownload = 1;

// A track's folder for its length: "data\models\tracks\TheCity\Platinum".
std::string TrackFolder(int circuit, int length) {
  // Guards the two name tables against a bad index. Circuit 1 with length 2 gives the folder of
  // ThePole followed by "\Titanium".
  if (circuit < 0 || circuit > 3 || length < 0 || length > 2) return "";
  return std::string(TrackPath(kCircuitFolderNames[circuit])) + "\\" + kLengthNames[length];
}

// The chosen track's folder.
std::string ChosenTrackFolder() { return TrackFolder(gRaceSelection.circuit, gRaceSelection.length); }

// The racing line of that number in a track's folder.
std::string RacingLinePath(const std::string& folder, int32_t number) {
  if (folder.empty()) return "";
  return folder + "\\tyrovas" + std::to_string(number) + ".rail";
}

std::string RacingLinePath(int32_t number) { return RacingLinePath(ChosenTrackFolder(), number); }

// A track's ghost file, in the ghost folder.
std::string GhostPath(int32_t track, bool download) {
  // The name is appended without a separator, so GhostFolder has to end in one.
  std::string name = GetGhostFileName(track, download);
  if (name.empty()) return "";
  return std::string(GhostFolder()) + name;
}

// The chosen track's ghost file.
std::string GhostPath(bool download) { return GhostPath(gRaceSelection.GetTrackNumber(), download); }

// Reads exactly size bytes of the file into buffer; false when the file is
// missing or shorter.
bool ReadWhole(const char* name, void* buffer, size_t size) {
  Stream* stream = FileOpen(name);
  if (!stream) return false;
  // An element size of 1 makes the result a byte count. A longer file also passes, since only its
  // first size bytes are asked for.
  size_t got = FileRead(buffer, 1, size, stream);
  FileClose(stream);
  return got == size;
}

int32_t ReadCarData(CarData* data, int32_t size, int32_t car) {
  if (size != static_cast<int32_t>(kCarDataBytes)) {
    platform::DebugPrintf("Car data of car %d asked into %d bytes, not %zu\n", car, size,
                          kCarDataBytes);
    return 0;
  }
  std::vector<uint8_t> bytes;
  if (!ReadGameDataFile(CarFilePath(static_cast<uint32_t>(car), "qzcar.dat").c_str(), &bytes,
                        kCarDataBytes))
    return 0;
  // A short file fills what it holds, as a raw read would, and reports 0.
  bool whole = bytes.size() == kCarDataBytes;
  // Padding to 244 bytes keeps the loop below inside the vector. A 10-byte file fills words 0 and
  // 1, gives word 2 its low two bytes and leaves the others 0.
  bytes.resize(kCarDataBytes, 0);
  for (int i = 0; i < kCarDataWords; ++i) data->words[i] = GetLe32(&bytes[4 * i]);
  return whole ? 1 : 0;
}

// The contact values every car hull shares.
void SetCarContactValues(RigidBodyShape* shape) {
  // Adds its bit and keeps whatever other flags the shape has.
  shape->flags |= kShapeSharedCornerValues;
  shape->groundBounce = 0;
  shape->groundFriction = 0;
  shape->wallBounce = 0.3f;
  shape->wallFriction = 0.5f;
  shape->colliderBounce = 0.3f;
  shape->colliderSecond = 0;
  shape->edgeBounce = 0;
  shape->edgeFriction = 0.5f;
}

// The file is a 4-byte little-endian count followed by that many bytes, the layout WriteRacingLine
// produces. Returns the count, or 0 on any failure; a line with a count of 0 therefore looks the
// same as a failed read.
int32_t ReadRacingLineFile(const std::string& path, void* buffer, int32_t size) {
  if (path.empty()) return 0;
  Stream* stream = FileOpen(path.c_str());
  if (!stream) return 0;
  uint8_t head[4];
  int32_t result = 0;
  if (FileRead(head, 1, sizeof head, stream) != sizeof head) {
    platform::DebugPrintf("%s: no byte count\n", path.c_str());
  } else {
    uint32_t count = GetLe32(head);
    // The sign is tested before the cast, because a size of -1 would become 4294967295 and let
    // every count through.
    if (size < 0 || count > static_cast<uint32_t>(size)) {
      platform::DebugPrintf("%s: %u bytes do not fit the racing-line buffer of %d\n", path.c_str(),
                            count, size);
    } else if (FileRead(buffer, 1, count, stream) != count) {
      // The buffer may already hold part of the line here, so a caller must not use its contents
      // after a 0.
      platform::DebugPrintf("%s: shorter than its byte count %u\n", path.c_str(), count);
    } else {
      result = static_cast<int32_t>(count);
    }
  }
  FileClose(stream);
  return result;
}

int32_t ReadRacingLine(void* buffer, int32_t size, int32_t number) {
  return ReadRacingLineFile(RacingLinePath(number), buffer, size);
}

// A distance file is one short text of numbers; each becomes an integer,
// read as far as its decimal digits go.
int32_t ReadDistances(int32_t* out, int32_t size, int32_t model) {
  const char* folder = CarClassFolder(model);
  if (!folder) return 0;
  std::string path = std::string(folder) + "distance.lod";
  Stream* stream = FileOpen(path.c_str());
  if (!stream) return 0;
  // One byte more than is ever read, so the terminator at text[got] fits even when all 260 bytes
  // arrive.
  char text[kDistanceFileBytes + 1] = {};
  size_t got = FileRead(text, 1, kDistanceFileBytes, stream);
  FileClose(stream);
  text[got] = '\0';
  int32_t stored = 0;
  char* rest = nullptr;
  // strtok_r treats a run of separators as one, so "10, 20" gives two tokens and no empty one.
  // Here size counts integers, not bytes, and elements of out past the last number stored stay
  // untouched.
  for (char* token = strtok_r(text, " ,\t", &rest); token && stored < size;
       token = strtok_r(nullptr, " ,\t", &rest)) {
    out[stored++] = ParseDecimal(token);
  }
  // Reports on the length of the file, not on the numbers: a 200-byte file has its numbers stored
  // and still returns 0.
  return got == kDistanceFileBytes ? 1 : 0;
}

int32_t ReadGamma(void* buffer, int32_t size) {
  // Unlike the car data, a larger buffer is accepted; only its first kGammaTableBytes bytes are
  // filled.
  if (size < static_cast<int32_t>(kGammaTableBytes)) {
    platform::DebugPrintf("Gamma table asked into %d bytes, not %zu\n", size, kGammaTableBytes);
    return 0;
  }
  const RaceSelection& r = gRaceSelection;
  std::string path = std::string("ghosts\\") + r.GetCircuitLabel() + "_" + r.GetLengthLabel() + ".gama";
  return ReadWhole(path.c_str(), buffer, kGammaTableBytes) ? 1 : 0;
}

int32_t ReadGhost(void* buffer, int32_t size) {
  // Cleared before anything can fail, so every early return leaves the flag false while gGhostInfo
  // still describes the previous ghost.
  gGhostInfoValid = false;
  if (!Installed(gServices.ghostRead, "ghostRead")) return 0;
  std::string path = GhostPath(gGameDb.GetGhostMode() == kGhostModeDownload);
  if (path.empty()) return 0;
  FILE* file = platform::PathOpen(path, "rb");
  if (!file) return 0;
  GhostInfo info;
  int32_t got = gServices.ghostRead(file, buffer, size, &info);
  std::fclose(file);
  gGhostInfo = info;
  gGhostInfoValid = got > 0;
  return got;
}

// Who is writing the ghost: the local profile's name, the chosen track, the
// player's car, the database's snapshot tag, the track's lap record and the
// program's revision.
GhostInfo BuildGhostInfo(int32_t player) {
  GhostInfo info;
  const char* name = gGameDb.GetLocalProfile()->name;
  // A fixed field: zero-padded, terminated only when the name is shorter.
  std::memset(info.playerName, 0, sizeof info.playerName);
  std::memcpy(info.playerName, name, strnlen(name, sizeof info.playerName));
  int32_t track = gRaceSelection.GetTrackNumber();
  info.track = static_cast<uint32_t>(track);
  // A player outside the slots, such as -1, gets the local car instead of an index past the player
  // table.
  info.car = player >= 0 && player < kPlayerSlots ? gGameDb.GetPlayerCarIndex(player)
                                                  : gGameDb.GetLocalCarIndex();
  info.snapshotTag = gGameDb.GetSnapshotTag();
  info.lapRecord = gGameDb.GetTrackLapRecord(static_cast<uint32_t>(track));
  info.revision = Installed(gServices.revision, "revision") ? static_cast<uint32_t>(gServices.revision()) : 0;
  info.extra = 0;
  return info;
}

bool WriteGhost(const void* samples, int32_t bytes, int32_t player) {
  if (!Installed(gServices.ghostWrite, "ghostWrite")) return false;
  std::string path = GhostPath(false);
  if (path.empty()) return false;
  // Reached only with a track in 0..11, because GhostPath is empty for any other, so the lap
  // record looked up in BuildGhostInfo belongs to an existing track.
  GhostInfo info = BuildGhostInfo(player);
  // Written whole or not at all, so a power cut never leaves half a ghost.
  std::string file;
  // The format writer runs first and fills file in memory; if it fails, the && skips the disk
  // write and the ghost already there is kept.
  const bool ok = gServices.ghostWrite(&file, samples, bytes, info) &&
                  WriteGameDataFile(path.c_str(), file.data(), file.size());
  if (gGameDb.GetGhostMode() != kGhostModeDownload) {
    gGhostInfo = info;
    gGhostInfoValid = ok;
  }
  return ok;
}

bool WriteRacingLine(const void* buffer, int32_t size, int32_t index) {
  // A null buffer is allowed only with size 0, which writes a file holding just the count 0.
  if (size < 0 || (size > 0 && !buffer)) return false;
  // Lines are indexed from 0 but their files are numbered from 1: index 0 goes to "tyrovas1.rail",
  // which ReadGameFile finds under index 1.
  std::string path = RacingLinePath(index + 1);
  if (path.empty()) return false;
  std::string bytes;
  // For a size of 300 the file is 304 bytes long: 2C 01 00 00, then the line.
  PutLe32(bytes, static_cast<uint32_t>(size));
  bytes.append(static_cast<const char*>(buffer), static_cast<size_t>(size));
  return WriteGameDataFile(path.c_str(), bytes.data(), bytes.size());
}

// Hands the file's bytes to take, after its name; a missing file gives its
// name alone.
void TakeFile(const std::string& name, const std::function<void(const void*, size_t)>& take) {
  // The extra byte is the name's terminating zero. It marks where the name ends, so a name and
  // contents of "ab" and "c" differ from "a" and "bc".
  take(name.c_str(), name.size() + 1);
  Stream* stream = FileOpen(name.c_str());
  if (!stream) return;
  std::vector<uint8_t> chunk(64 * 1024);
  for (size_t got; (got = FileRead(chunk.data(), 1, chunk.size(), stream)) > 0;) take(chunk.data(), got);
  FileClose(stream);
}

}  // namespace

// The order of the pieces is part of the result: two cabinets can compare theirs only if both walk
// tracks, cars and files in this same order. Changing a list or a loop changes the data for all of
// them.
void ReadRaceData(const std::function<void(const void* bytes, size_t size)>& take) {
  take(gRaceSelection.timeTables, sizeof gRaceSelection.timeTables);
  for (int length = 0; length < 3; ++length)
    for (int circuit = 0; circuit < 4; ++circuit) {
      const std::string folder = TrackFolder(circuit, length);
      const std::string base = folder + "\\" + kCircuitFolderNames[circuit];
      for (const char* collision : {".walls", ".gnd", ".edges", ".deres"}) TakeFile(base + collision, take);
      for (const char* line : {"\\tyrovas1.rail", "\\tyrovas2.rail"}) TakeFile(folder + line, take);
    }
  for (uint32_t car = 0; car < static_cast<uint32_t>(kCarRecords); ++car)
    for (const char* file : {"qzcar.txt", "qzcar.dat", "collision.qz3"}) TakeFile(CarFilePath(car, file), take);
}

std::string TrackRacingLinePath(int32_t circuit, int32_t length, int32_t number) {
  return RacingLinePath(TrackFolder(circuit, length), number);
}

int32_t ReadTrackRacingLine(int32_t circuit, int32_t length, int32_t number, void* buffer, int32_t size) {
  // ReadRacingLineFile does not check its buffer, so null is turned away here, as ReadGameFile
  // does for its own callers.
  if (!buffer) return 0;
  return ReadRacingLineFile(TrackRacingLinePath(circuit, length, number), buffer, size);
}

// Copies the whole table, so an entry left null in services also removes the one installed before.
void SetGameFileServices(const GameFileServices& services) { gServices = services; }
const GameFileServices& GetGameFileServices() { return gServices; }

// The kind decides what buffer must point to and whether size counts bytes or integers. The casts
// below trust the caller on this.
int32_t ReadGameFile(int kind, void* buffer, int32_t size, int32_t index) {
  if (!buffer) return 0;
  switch (kind) {
    case kGameFileCarData:
      return ReadCarData(static_cast<CarData*>(buffer), size, index);
    case kGameFileGhost:
      return ReadGhost(buffer, size);
    case kGameFileCollisionHull: {
      // A car without its mesh keeps the hull it had; the contact values are
      // every car's either way.
      auto* shape = static_cast<RigidBodyShape*>(buffer);
      std::string path = CarFilePath(static_cast<uint32_t>(index), "collision.qz3");
      if (!path.empty()) LoadCollisionHull(*shape, path.c_str());
      // Runs after the load, so these values stand whatever the load put in the shape.
      SetCarContactValues(shape);
      return 0;
    }
    case kGameFileRacingLine:
      return ReadRacingLine(buffer, size, index);
    case kGameFileDistances:
      return ReadDistances(static_cast<int32_t*>(buffer), size, index);
    case kGameFileGamma:
      return ReadGamma(buffer, size);
    default:
      return 0;
  }
}

std::vector<std::string> GameFolderFilesWritten() {
  std::vector<std::string> names = {kGameDbPath};
  for (int length = 0; length < 3; ++length)
    for (int circuit = 0; circuit < 4; ++circuit) {
      // The inverse of the naming functions' track % 4 and track / 4: circuit 1 with length 2 is
      // track 9, whose ghost is "Local_ThePole_Long.ghost".
      const int32_t track = circuit + 4 * length;
      for (int frameRate : {30, 60}) {
        names.push_back(AttractCopyName(track, frameRate));
        for (bool attract : {true, false}) names.push_back(RecordingName(track, attract, frameRate));
      }
      names.push_back(GhostPath(track, false));
      for (int32_t line = 1; line <= 2; ++line) names.push_back(RacingLinePath(TrackFolder(circuit, length), line));
    }
  std::vector<std::string> paths;
  // Names without a path to create are dropped, so a position in the result does not tell which
  // track a file belongs to.
  for (const std::string& name : names)
    if (std::string path = platform::PathForCreate(name); !path.empty()) paths.push_back(std::move(path));
  return paths;
}

std::vector<std::vector<std::string>> GameFolderGroupsWritten() {
  std::vector<std::vector<std::string>> groups;
  for (int32_t track = 0; track < kBuiltInTracks; ++track)
    for (int frameRate : {30, 60}) {
      const std::string recording = platform::PathForCreate(RecordingName(track, true, frameRate));
      const std::string copy = platform::PathForCreate(AttractCopyName(track, frameRate));
      // A pair is kept only when both paths exist, since a group is written together; the
      // recording comes first.
      if (!recording.empty() && !copy.empty()) groups.push_back({recording, copy});
    }
  return groups;
}

bool WriteGameFile(int kind, const void* buffer, int32_t size, int32_t index) {
  switch (kind) {
    case kGameFileGhost:
      // Null is refused here even for size 0, whereas WriteRacingLine makes its own checks.
      return buffer && size >= 0 && WriteGhost(buffer, size, index);
    case kGameFileRacingLine:
      return WriteRacingLine(buffer, size, index);
    default:
      return false;
  }
}
