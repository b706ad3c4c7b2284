/*
 * Loads the track's scenery over several frames and draws it in two passes. LoadTrackScene reads
 * the collision data, opens the object list and makes the root; LoadTrackSceneStep turns a few
 * lines a frame into mesh nodes; FinishTrackScene sizes the translucent queue, closes the list and
 * sets the race phase. When drawing, DrawTrackScenery must run first: it renders opaque nodes and
 * links translucent ones by distance, and DrawSortedScenery then renders and empties that queue.
 * The loading and drawing steps share their state through gLoader.
 */
#include "race/track_scenery.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/component.h"
#include "engine/device/device_api.h"
#include "engine/effect_slots.h"
#include "engine/material.h"
#include "engine/mesh_node.h"
#include "engine/model_reader.h"
#include "engine/texture.h"
#include "engine/triangle_set.h"
#include "fs/file_api.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "kernel/data_paths.h"
#include "net/net_game.h"
#include "physics/ground_grid.h"
#include "physics/track_edges.h"
#include "physics/wall_grid.h"
#include "platform/debug_output.h"
#include "platform/missing_service.h"
#include "race/race_control.h"
#include "race/scene/display_device.h"
#include "race/scene/object_slots.h"
#include "race/track_animations.h"
#include "video/fmv.h"

namespace {

// An entry of the track scene service table that the game left empty is logged once.
template <typename Entry>
bool Installed(Entry entry, const char* name) {
  return platform::ServiceInstalled(entry, "track scene", name);
}

}  // namespace

N3D_LODGROUP* gTrackRoot = nullptr;

namespace {

// Lines of the scene-object list handled in one frame, skipped ones too.
constexpr int kLinesPerFrame = 10;
constexpr int kListLineChars = 260;
constexpr int kComponentSearchFirst = 0;
constexpr int kComponentSearchLast = 2559;
constexpr char kVideoWallPrefix[] = "VID_";
constexpr char kWindowTexture[] = "m_window1.bmp";
constexpr char kGlowWallTexture[] = "aWallGlow.bmp";
constexpr int kWindowEffectSlot = 1;
constexpr uint32_t kTreatedTextureShading = 0x20;  // an "l_" texture
constexpr uint32_t kTreatedShadingMode = 5;
// The glow wall's blend: additive where the device blends by 0x100 (or
// nothing is known of it), screen where it has 0x800, plain otherwise.
constexpr uint32_t kGlowBlendAdditive = 0x81;
constexpr uint32_t kGlowBlendScreen = 0x80001;
constexpr uint32_t kGlowBlendPlain = 0x1;
constexpr uint32_t kCapAdditive = 0x100;
constexpr uint32_t kCapScreen = 0x800;
constexpr float kVideoSceneScale = 0.01f;

// One queued translucent object: the node and its links towards the
// farther and the nearer neighbours (-1: none).
struct QueueEntry {
  N3D_ENTITY* node;
  int32_t farther;
  int32_t nearer;
};

struct LoaderState {
  Stream* list = nullptr;
  int lineCounter = 0;
  // Grows while objects load and then fixes the queue's size. If it were too low, the surplus
  // nodes would be drawn at once, out of order.
  int translucentCount = 0;
  N3D_TEXTURE* videoTexture = nullptr;
  std::vector<QueueEntry> queue;  // room for translucentCount entries
  int queueUsed = 0;
  int queueHead = -1;  // the farthest queued node
};

LoaderState gLoader;
TrackSceneServices gServices;
TrackSceneCounts gCounts;

// Compares the tail without regard to case, so a texture name that includes a folder still matches
// a bare file name. An empty end matches any text.
bool NameEndsWith(const char* text, const char* end) {
  if (!text || !end) return false;
  size_t n = std::strlen(text), m = std::strlen(end);
  return m <= n && strcasecmp(text + n - m, end) == 0;
}

// "%s\%s\%s" into out; false, with a line on the debugger output, when it
// does not fit.
bool JoinTrackPath(char (&out)[kDataPathSize], const char* folder, const char* length, const char* name) {
  int n = std::snprintf(out, sizeof out, "%s\\%s\\%s", folder, length, name);
  // snprintf returns the length the whole text needs without its terminator, so a result equal to
  // the buffer size already means a cut path.
  if (n < 0 || n >= int(sizeof out)) {
    platform::DebugPrintf("Track scenery: the path of \"%s\" is too long.\n", name);
    out[0] = 0;
    return false;
  }
  return true;
}

// The video wall shows the track video; the tile texture is mirrored, so
// the u coordinates of its two pairs of corners are exchanged. Without a
// video the wall keeps its own texture.
void MakeVideoWall(N3D_COMPONENT* component) {
  if (!gLoader.videoTexture || component->rangeCount < 1) return;
  component->textures[0] = gLoader.videoTexture;
  N3D_TRIANGLESET* set = component->triangleSet;
  if (!set || set->vertexCount < 4) return;
  // Corners with u of 0, 1, 0, 1 become 1, 0, 1, 0. v is left alone, so the picture flips only
  // from side to side.
  std::swap(set->vertices[0].u, set->vertices[1].u);
  std::swap(set->vertices[2].u, set->vertices[3].u);
}

void MakeGlowWall(N3D_MESHNODE* node, N3D_COMPONENT* component, int range) {
  N3D_MATERIAL* material = component->materials[range];
  if (material) {
    // The glow's blend must not reach other objects sharing the material.
    N3D_MATERIAL* own = N3D_MakeMaterialPrivate(material);
    if (own) {
      component->materials[range] = own;
      // The flags are assigned and not added, so blend bits set earlier by ApplyTextureTreatments
      // are dropped in favour of the glow's own.
      const N3D_DEVICECAPS* caps = N3D_GetDeviceCaps();
      if (!caps || caps->Has(1, kCapAdditive, true))
        own->flags = kGlowBlendAdditive;
      else if (caps->Has(1, kCapScreen, true))
        own->flags = kGlowBlendScreen;
      else
        own->flags = kGlowBlendPlain;
      N3D_UpdateMaterial(own);
    }
  }
  component->flags |= kComponentTranslucent;
  // GlowWallProcess writes the lit colour into the vertices itself, so the node is marked as
  // already lit.
  node->flags |= kEntityPrelit;
  // The process reads its node from data on each run. If it cannot be created, the wall stays in
  // the scene without pulsing.
  if (Process* glow = ProcessCreate(kTrackAnimationProcessType, GlowWallProcess)) glow->data = node;
}

// One line of the list: the model it names becomes a scene object.
void LoadSceneObject(const char* line) {
  char path[kDataPathSize];
  const char* circuit = gRaceSelection.GetCircuitName();
  if (!JoinTrackPath(path, TrackPath(circuit), gRaceSelection.GetLengthName(), line)) return;
  // The model's textures are looked up in the track's folder. The setting is global, so both ways
  // out below put the common folder back.
  SetTextureFolder(TrackPath(circuit));
  float offset[3] = {};
  // The result is not tested here: a model that failed to load shows up below as a component that
  // cannot be found.
  N3D_LoadModel(path, offset, 0);
  N3D_COMPONENT* component = nullptr;
  N3D_MESHNODE* node = nullptr;
  if (!N3D_FindComponent(&component, line, kComponentSearchFirst, kComponentSearchLast) ||
      !N3D_CreateMeshNode(&node, component, path)) {
    platform::DebugPrintf("Track scenery: \"%s\" gives no scene object.\n", line);
    SetTextureFolder("data\\textures\\");
    return;
  }
  // The root exists whenever a line is handled, because LoadTrackScene closes the list if the root
  // cannot be made.
  gTrackRoot->AttachChild(node);
  node->SetPosition(offset);
  node->UpdateBounds();
  node->BakePosition();
  node->flags |= kEntityPrelightRequested;
  ++gCounts.objects;
  // Only the first four characters count, in either case. This runs before the treatments, so they
  // and the later name searches see the video texture in the first range.
  if (strncasecmp(line, kVideoWallPrefix, sizeof kVideoWallPrefix - 1) == 0) {
    MakeVideoWall(component);
    ++gCounts.videoWalls;
  }
  SetTextureFolder("data\\textures\\");
  ApplyTextureTreatments(component);
  // Registration adds one entry or none, and the change in the list's size tells which.
  const int scrolling = ScrollingTextureCount();
  RegisterScrollingTexture(component);
  gCounts.scrolling += ScrollingTextureCount() - scrolling;
  if (FindTextureRange(component, kWindowTexture, 0) >= 0) {
    N3D_SetComponentEffectSlot(component, kWindowEffectSlot, 0, kAllEffectGroups);
    ++gCounts.windows;
  }
  int glow = FindTextureRange(component, kGlowWallTexture, 0);
  if (glow >= 0) {
    MakeGlowWall(node, component, glow);
    ++gCounts.glowWalls;
  }
  // This test comes last because both the treatments and the glow wall can set the flag. Counting
  // earlier would leave the queue short of entries.
  if (component->flags & kComponentTranslucent) ++gLoader.translucentCount;
}

// The per-world set pieces, by circuit (0 TheCity, 1 ThePole, 2 TheKeys,
// 3 TheMoon) and length (0..2).
void StartSetPieces(int circuit, int length) {
  auto start = [](ProcessFunction f, const char* name) {
    if (Installed(f, name)) ProcessCreate(-1, f);
  };
  switch (circuit) {
    case 0:
      if (length == 0 || length == 1) start(gServices.cityEnergyRays, "cityEnergyRays");
      break;
    case 1:
      // Length 2 gets this flight in addition to the common one below, not instead of it.
      if (length == 2) start(gServices.poleShipFlightLong, "poleShipFlightLong");
      start(gServices.poleShipFlight, "poleShipFlight");
      start(gServices.poleSpinningDisks, "poleSpinningDisks");
      break;
    case 2:
      ProcessCreate(-1, KeysRotatingObject);
      break;
    case 3:
      start(gServices.moonShipFlight, "moonShipFlight");
      break;
    default:
      break;
  }
}

// The end of the list: light the scene once and start its animations.
void EndOfList(Process* p) {
  gCounts.translucent = gLoader.translucentCount;
  platform::DebugPrintf(
      "Track scenery: %d objects, %d translucent, %d video walls, %d treated textures, %d scrolling, %d windows, "
      "%d glowing walls\n",
      gCounts.objects, gCounts.translucent, gCounts.videoWalls, gCounts.treated, gCounts.scrolling, gCounts.windows,
      gCounts.glowWalls);
  // Lighting waits for the last line, when all the listed objects hang under the root.
  gTrackRoot->PrelightSubtree(nullptr);
  ProcessSetFunction(p, FinishTrackScene);
  // The scroll process starts after the whole list is read, so its components are already
  // registered.
  ProcessCreate(kTrackAnimationProcessType, TrackTextureScroll);
  ProcessCreate(kTrackAnimationProcessType, TrackSpriteProcess);
  if (gGameDb.IsSmokeAndDebrisOn() && !gSoftwareDevice)
    ProcessCreate(kTrackAnimationProcessType, TrackEmitterProcess);
  StartSetPieces(gRaceSelection.circuit, gRaceSelection.length);
}

// Keeps a linked list running from the farthest node to the nearest. With 50, 30 and 10 queued, a
// node at 20 fails the head test, passes 30, stops before 10 and is linked between them.
void QueueTranslucent(N3D_ENTITY* node) {
  if (gLoader.queueUsed >= int(gLoader.queue.size())) {
    // No room (the list is still loading): drawn at once.
    node->Render(nullptr);
    return;
  }
  const float d = node->viewDistance;
  int index = gLoader.queueUsed++;
  // The vector is not resized during insertion, so references and indices into it stay valid.
  QueueEntry& entry = gLoader.queue[index];
  entry = {node, -1, -1};
  if (gLoader.queueHead < 0) {
    gLoader.queueHead = index;
    return;
  }
  QueueEntry& head = gLoader.queue[gLoader.queueHead];
  // A node at an equal distance goes on the farther side of the one already queued, here as in the
  // walk below, and is therefore drawn before it.
  if (head.node->viewDistance <= d) {
    entry.nearer = gLoader.queueHead;
    head.farther = index;
    gLoader.queueHead = index;
    return;
  }
  // Walk towards nearer entries while the node is nearer than them; it goes
  // after the last one passed.
  int passed = gLoader.queueHead;
  for (int next = head.nearer; next >= 0 && d < gLoader.queue[next].node->viewDistance;
       next = gLoader.queue[next].nearer)
    passed = next;
  QueueEntry& before = gLoader.queue[passed];
  entry.farther = passed;
  // The old nearer link is copied, and its neighbour pointed back at the new entry, before it is
  // overwritten; otherwise the rest of the list would be lost.
  entry.nearer = before.nearer;
  if (before.nearer >= 0) gLoader.queue[before.nearer].farther = index;
  before.nearer = index;
}

}  // namespace

void SetTrackSceneServices(const TrackSceneServices& services) { gServices = services; }
const TrackSceneServices& GetTrackSceneServices() { return gServices; }

const TrackSceneCounts& GetTrackSceneCounts() { return gCounts; }

uint32_t LoadTrackScene(Process* p) {
  // A list left open is not closed here; FreeTrackScene does that when the scene ends.
  gLoader.list = nullptr;
  gTrackRoot = nullptr;
  gCounts = TrackSceneCounts{};
  ResetTrackAnimationCounts();
  const uint32_t track = gGameDb.GetCurrentTrack();
  if (Installed(gServices.applyTrackLights, "applyTrackLights")) gServices.applyTrackLights(track);

  const char* t = gGameDb.GetCurrentTrackName();
  platform::DebugPrintf("Race: %s, %s\n", t ? t : "no track", gRaceSelection.GetLengthName());
  char base[kDataPathSize];
  char listName[kDataPathSize];
  // If the path does not fit, neither collision data nor list is loaded, but the root is still
  // made and the process goes on to finish.
  if (JoinTrackPath(base, TrackPath(t), gRaceSelection.GetLengthName(), t)) {
    // Each of the four loads may fail by itself: the failure is logged and loading goes on with
    // the next.
    if (!LoadWalls(base)) platform::DebugPrintf("Track scenery: no walls for %s.\n", base);
    if (!LoadGround(base)) platform::DebugPrintf("Track scenery: no ground for %s.\n", base);
    if (!LoadEdges(base)) platform::DebugPrintf("Track scenery: no edges for %s.\n", base);
    if (!LoadDeresGrid(base)) platform::DebugPrintf("Track scenery: no de-res surfaces for %s.\n", base);
    if (std::snprintf(listName, sizeof listName, "%s.lst", base) < int(sizeof listName)) {
      gLoader.list = FileOpen(listName);
      if (!gLoader.list) platform::DebugPrintf("Track scenery: no scene-object list %s.\n", listName);
    }
  }

  if (N3D_CreateLodGroup(&gTrackRoot, nullptr)) {
    gTrackRoot->SetActive(false);
    gTrackRoot->flags |= kEntityPrelightRequested;
  } else {
    // Without a root there is nowhere to put the objects.
    gTrackRoot = nullptr;
    if (gLoader.list) FileClose(gLoader.list);
    gLoader.list = nullptr;
  }
  ProcessSetFunction(p, LoadTrackSceneStep);

  float matrix[16] = {};
  matrix[0] = matrix[5] = matrix[10] = kVideoSceneScale;
  matrix[15] = 1.0f;
  FmvSetSceneMatrix(matrix);
  // The name field holds 16 characters and need not be terminated.
  char video[17] = {};
  std::strncpy(video, gGameDb.GetTrackFmvName(track), 16);
  // A track without a video name has no video.
  if (video[0]) FmvOpenInScene(FmvPath(video));
  // Fetched once, before the first line is read, since MakeVideoWall needs it while objects load.
  // A null leaves the walls with their own texture.
  gLoader.videoTexture = FmvGetTexture();

  gLoader.translucentCount = 0;
  gLoader.queue.clear();
  gLoader.queueUsed = 0;
  gLoader.queueHead = -1;
  gLoader.lineCounter = 0;
  return 0;
}

uint32_t LoadTrackSceneStep(Process* p) {
  // With no list or no root the process goes straight to finishing, so the race phase is still
  // set. EndOfList is skipped, and with it the animation processes and set pieces.
  if (!gLoader.list) {
    ProcessSetFunction(p, FinishTrackScene);
    return 0;
  }
  ++gLoader.lineCounter;
  char line[kListLineChars];
  while (FileGets(line, sizeof line, gLoader.list)) {
    // The network is polled at each line and not once a frame, as one frame may load up to ten
    // models.
    if (gRaceSelection.IsNetworkGame() && NetPoll(false)) NetFrameEnd();
    // The line feed ends the name; a line cut short by a zero byte has none.
    size_t n = std::strlen(line);
    // A last line without a line feed keeps its final character.
    if (n > 0 && line[n - 1] == '\n') line[n - 1] = 0;
    if (line[0] != 0 && line[0] != '#') LoadSceneObject(line);
    if (++gLoader.lineCounter >= kLinesPerFrame) {
      // The first run starts at 0, steps to 1 and reads nine lines. Later runs start at -1, step
      // to 0 and read ten.
      gLoader.lineCounter = -1;
      return 0;
    }
  }
  EndOfList(p);
  return 0;
}

uint32_t FinishTrackScene(Process* p) {
  // One entry for each translucent object is enough, because a node is queued at most once a frame
  // and DrawSortedScenery empties the queue afterwards.
  gLoader.queue.assign(size_t(gLoader.translucentCount), QueueEntry{nullptr, -1, -1});
  gLoader.queueUsed = 0;
  gLoader.queueHead = -1;
  if (gLoader.list) FileClose(gLoader.list);
  gLoader.list = nullptr;
  SetRacePhase(1);
  ProcessKill(p);
  return 0;
}

void FreeTrackScene() {
  FreeWalls();
  FreeGround();
  FreeEdges();
  FreeDeresGrid();
  // The engine's release at the scene end deletes the nodes.
  gTrackRoot = nullptr;
  if (gLoader.list) FileClose(gLoader.list);
  gLoader.list = nullptr;
  // With a size of 0, QueueTranslucent takes its no-room branch until the next scene has finished
  // loading.
  gLoader.queue.clear();
  gLoader.queue.shrink_to_fit();
  gLoader.queueUsed = 0;
  gLoader.queueHead = -1;
  gLoader.videoTexture = nullptr;
  // The scrolling pairs point at this scene's components and must not outlive them.
  ClearScrollingTextures();
}

void DrawTrackScenery(N3D_VIEWPORT* viewport) {
  if (!gTrackRoot) return;
  for (N3D_ENTITY* child = gTrackRoot->link.firstChild; child; child = child->link.nextSibling) {
    if (!CullEntityAndPickLod(child, viewport, nullptr)) continue;
    // The cast relies on LoadSceneObject attaching nothing but mesh nodes to the root; another
    // kind of child would break it.
    auto* node = static_cast<N3D_MESHNODE*>(child);
    if (node->component && (node->component->flags & kComponentTranslucent))
      QueueTranslucent(child);
    else
      child->Render(nullptr);
  }
}

void DrawSortedScenery(N3D_VIEWPORT*) {
  if (!gTrackRoot) return;
  // Drawing from the farthest to the nearest lets each translucent surface blend over what lies
  // behind it.
  for (int i = gLoader.queueHead; i >= 0; i = gLoader.queue[i].nearer) gLoader.queue[i].node->Render(nullptr);
  // Only the used entries are reset. The vector keeps its size, so the next frame needs no
  // allocation.
  for (int i = 0; i < gLoader.queueUsed; ++i) gLoader.queue[i] = QueueEntry{nullptr, -1, -1};
  gLoader.queueUsed = 0;
  gLoader.queueHead = -1;
}

int FindTextureRange(const N3D_COMPONENT* component, const char* name, int first) {
  if (!component || first < 0) return -1;
  for (int i = first; i < component->rangeCount; ++i) {
    const N3D_TEXTURE* texture = component->textures[i];
    // A range without a texture ends the search, so a match in a later range is not reported.
    if (!texture) return -1;
    if (NameEndsWith(texture->name, name)) return i;
  }
  return -1;
}

void ApplyTextureTreatments(N3D_COMPONENT* component) {
  const TrackInfo* info = CurrentTrackInfo();
  if (!component || !info) return;
  const uint32_t treatments = std::min<uint32_t>(info->treatmentCount, kTrackTextureTreatments);
  for (int i = 0; i < component->rangeCount; ++i) {
    N3D_TEXTURE* texture = component->textures[i];
    if (!texture) continue;
    // The loop does not stop at a match: several records may name the same texture, and their
    // flags add up.
    for (uint32_t r = 0; r < treatments; ++r) {
      const TrackTextureTreatment& treatment = info->treatments[r];
      if (!NameEndsWith(texture->name, TrackRecordName(treatment.name).c_str()) || !component->materials[i]) continue;
      // A private copy keeps the render flags from other objects that share the material. The
      // texture is not copied, so its addressing flags reach everything that uses it.
      N3D_MATERIAL* material = N3D_MakeMaterialPrivate(component->materials[i]);
      if (!material) continue;
      component->materials[i] = material;
      material->flags |= treatment.renderFlags;
      texture->flags |= treatment.addressingFlags;
      if (texture->flags & kTreatedTextureShading) material->shadingMode = kTreatedShadingMode;
      N3D_UpdateMaterial(material);
      ++gCounts.treated;
      // One translucent range is enough to send the whole component through the sorted pass.
      if (material->flags & kMaterialTranslucent) component->flags |= kComponentTranslucent;
    }
    // The software rasteriser draws colour-keyed textures with the
    // translucent objects.
    if (gSoftwareDevice && (texture->flags & kTextureColourKey)) component->flags |= kComponentTranslucent;
  }
}

void RegisterScrollingTexture(N3D_COMPONENT* component) {
  const TrackInfo* info = CurrentTrackInfo();
  if (!component || !info) return;
  const uint32_t records = std::min<uint32_t>(info->textureAnimCount, kTrackTextureAnims);
  for (uint32_t r = 0; r < records; ++r) {
    if (FindTextureRange(component, TrackRecordName(info->textureAnims[r].name).c_str(), 0) >= 0) {
      // The first matching record wins, so a component follows a single record. The scroll step
      // moves all of its vertices, not just those of the range that matched.
      AddScrollingTexture(component, int(r));
      return;
    }
  }
}
