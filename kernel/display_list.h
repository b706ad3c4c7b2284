// The display: the screen started at every system start, and the display
// list that runs, sorts and draws the display nodes once per drawn frame.
//
// A node carries a callback (a mob's placement copied into the node) and the
// object view that its object's handler receives. The main list stays
// sorted by depth key from pass to pass; nodes made since the last pass wait
// in a list of their own, are sorted separately and merged in front of the
// first main node with an equal or greater key. A node marked dead misses
// one more run before it goes back to the pool. Window thread only.
#pragma once

#include <cstdint>

struct DisplayNode;
namespace platform {
struct Window;
}

constexpr int kDisplayNodeCount = 528;
constexpr uint32_t kDisplayNodeDead = 0x80000000u;
constexpr uint32_t kDisplayNodeHidden = 0x40000000u;

// The handler mode that hides an object.
constexpr int32_t kObjectModeHide = 4;

struct DisplayViewport {
  DisplayViewport* next = nullptr;
  DisplayViewport* previous = nullptr;
  uint32_t reserved0 = 0;
  uint32_t flags = 0;  // 0x80000000 active
  int32_t x = 0, y = 0, width = 0, height = 0;
  uint32_t reserved1 = 0;
};

// What an object's handler receives.
struct ObjectView {
  uint32_t flags = 0;     // the node's flags as of its last run
  void* object = nullptr;  // a record whose first word is its handler, or none
  uint32_t reserved = 0;
  DisplayViewport* viewport = nullptr;  // none = the screen
  int32_t x = 0, y = 0;
  int32_t depthKey = 0;
  float position[3] = {0, 0, 0};
  float orientation[4] = {1, 0, 0, 0};  // w, x, y, z
  float scale = 1.0f;
  uint32_t word0 = 0;
  void* block = nullptr;  // allocated with ::operator new; freed when the node's mob is destroyed
};

using DisplayCallback = void (*)(void* argument, DisplayNode* node);

struct DisplayNode {
  DisplayNode* next = nullptr;
  DisplayNode* previous = nullptr;
  uint32_t flags = 0;
  void* argument = nullptr;
  DisplayCallback callback = nullptr;
  ObjectView view;
};

// The first word of every object a node shows: its handler.
using DisplayObjectHandler = int32_t (*)(ObjectView* view, int32_t mode);

// Records the display (depth 15 counts as 16), shows the game window and
// makes the screen viewport; false for another depth than 8, 15, 16 or 24,
// or when already started.
bool DisplayStart(int32_t width, int32_t height, int32_t depth, int32_t flag, int32_t unused);
void DisplayStop();
bool DisplayIsStarted();
int32_t DisplayWidth();
int32_t DisplayHeight();
int32_t DisplayDepth();
// The screen viewport, every node's default.
DisplayViewport* DisplayScreenViewport();
// The game window that the display start shows (the input and sound layers
// use it); the main window hands itself over when it is made.
void SetDisplayWindow(platform::Window* window);
platform::Window* DisplayWindow();

// The node pool of a world: made at world start, freed at world stop (the
// nodes still listed go with it).
bool DisplayListStart();
void DisplayListFree();
// A node appended to the new list with the screen viewport; null when the
// pool is empty or not made.
DisplayNode* DisplayNodeCreate(void* argument, DisplayCallback callback);
// One display pass: 1 when the frame was drawn, 0 when the frame pacing
// skipped it (then nothing at all is run or drawn).
int DisplayListPass();

// The steps of a pass, on the main list (false) or the new list (true).
void DisplayListRun(bool newList);
void DisplayListSort(bool newList);
void DrawDisplayObjects();

// The nodes of a list in order, for tests and the network layer's checks.
int DisplayListCount(bool newList);
DisplayNode* DisplayListFirst(bool newList);
DisplayNode* DisplayListNext(DisplayNode* node, bool newList);

// The handlers of object slots, bound to their object types at start-up:
// mode 4 hides the slot's entity; any other mode places it from the view
// and shows it. ShowSlotObject only shows it. Both return 0.
int32_t PlaceSlotObject(ObjectView* view, int32_t mode);
int32_t ShowSlotObject(ObjectView* view, int32_t mode);
