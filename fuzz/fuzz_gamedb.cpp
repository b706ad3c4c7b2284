// The game database reader on any bytes: as the file, as a host's shared
// area and as an attract copy, then the accessors that use what was read.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gamedata/gamedb.h"
#include "gamedata/gamedb_layout.h"
#include "platform/debug_output.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static GameDb* db = new GameDb;
  platform::DebugOutputSetQuiet(true);
  db->Reset();
  // An odd first byte puts the rest behind a valid header, so that the
  // sections themselves are explored.
  std::vector<uint8_t> file;
  if (size > 0 && (data[0] & 1)) {
    file.assign(36, 0);
    std::memcpy(file.data(), kGameDbHeaderText, sizeof kGameDbHeaderText);
    file[32] = kGameDbVersion & 0xFF;
    file.insert(file.end(), data + 1, data + size);
  } else {
    file.assign(data, data + size);
  }
  db->LoadFromBytes(file.data(), file.size(), "fuzz");
  if (size >= gamedb_layout::kSharedAreaBytes) db->ApplyHostSession(data, size);
  if (size >= gamedb_layout::kObjectImageBytes) gamedb_layout::ReadObjectImage(*db, data);

  float v3[3], v4[4], fog[11], value;
  int32_t n;
  for (uint32_t t = 0; t < kTrackRecords; ++t) {
    for (uint32_t i = 0; i < db->GetTrackPickupCount(t); ++i) db->GetTrackPickup(t, int(i), v3, &n);
    for (uint32_t i = 0; i < db->GetTrackLightCount(t); ++i) db->GetTrackLight(t, int(i), v3, v4, &value);
    for (uint32_t i = 0; i < db->GetTrackLocalFogCount(t); ++i) db->GetTrackLocalFog(t, int(i), fog);
    for (uint32_t i = 0; i < db->GetTrackCameraCount(t); ++i) db->GetTrackCamera(t, int(i), v3, &n, &value, v3, &value);
    db->GetTrackAmbientLight(v4, t);
  }
  db->GetCurrentTrackName();
  db->GetGridPosition(0, v3);
  for (int e = 0; e < kEntrants; ++e) {
    const char* name = db->GetEntrantName(e);
    while (name && *name) ++name;
    db->GetCarRecord(db->GetEntrantCar(e));
  }
  db->SortStandings(true);
  db->BuildEntrants();
  db->RelinkEntrants();
  for (int p = 0; p < kPlayerSlots; ++p) db->AssignPlayerColour(p);
  db->SetDetailLevel(db->settings.detailLevel);
  return 0;
}
