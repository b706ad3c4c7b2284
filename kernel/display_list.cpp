/*
 * Keeps the display settings and a fixed pool of nodes that carry callbacks and the objects to
 * draw. A created node starts on the new list; DisplayListPass runs and sorts the main list, then
 * the new one, merges them by depth key, calls the object handlers and then the scene layer's
 * render pass. Nodes are removed by flag: DisplayListRun unlinks the dead ones and puts them back
 * in the pool. DisplayListStart must build the pool before nodes can be created.
 */
#include "kernel/display_list.h"

#include <memory>

#include "kernel/frame_timing.h"
#include "kernel/scene_layer.h"
#include "platform/missing_service.h"
#include "platform/window.h"

namespace {

struct DisplayState {
  bool started = false;
  int32_t width = 0;
  int32_t height = 0;
  int32_t depth = 0;
};

DisplayState gDisplay;
platform::Window* gDisplayWindow = nullptr;
DisplayViewport gScreenViewport;
SceneLayerServices gSceneLayer;

template <typename Entry>
bool Installed(Entry entry, const char* name) {
  return platform::ServiceInstalled(entry, "scene layer", name);
}

// A list with a sentinel: the sentinel's next is the first node, its
// previous the last.
struct NodeList {
  // An empty list is the sentinel linked to itself, so inserting and unlinking need no end cases.
  // These links hold the sentinel's own address: Reset must run before use, and a list must not be
  // copied or moved.
  DisplayNode sentinel;
  int count = 0;
  void Reset() {
    sentinel.next = sentinel.previous = &sentinel;
    count = 0;
  }
  bool Empty() const { return sentinel.next == &sentinel; }
  void InsertBefore(DisplayNode* at, DisplayNode* node) {
    node->next = at;
    node->previous = at->previous;
    at->previous->next = node;
    at->previous = node;
    ++count;
  }
  void Append(DisplayNode* node) { InsertBefore(&sentinel, node); }
  void Unlink(DisplayNode* node) {
    node->previous->next = node->next;
    node->next->previous = node->previous;
    node->next = node->previous = nullptr;
    --count;
  }
};

struct NodePool {
  DisplayNode nodes[kDisplayNodeCount];
  DisplayNode* free = nullptr;  // linked through next
  NodeList main;
  NodeList fresh;
};

std::unique_ptr<NodePool> gPool;

NodeList& List(bool newList) { return newList ? gPool->fresh : gPool->main; }

// The node must already be off its list, because clearing it wipes the links that Unlink needs.
void ReturnNode(DisplayNode* node) {
  *node = DisplayNode{};
  node->next = gPool->free;
  gPool->free = node;
}

}  // namespace

void SetSceneLayerServices(const SceneLayerServices& services) { gSceneLayer = services; }
const SceneLayerServices& GetSceneLayerServices() { return gSceneLayer; }

bool DisplayStart(int32_t width, int32_t height, int32_t depth, int32_t flag, int32_t unused) {
  if (gDisplay.started) return false;
  if (depth == 15) depth = 16;
  if (depth != 8 && depth != 16 && depth != 24) return false;
  if (gDisplayWindow && platform::WindowIsAlive(gDisplayWindow)) {
    // Shown as it stands (a maximised window stays maximised), then painted.
    if (platform::WindowGetState(gDisplayWindow).mode == platform::ShowMode::kHidden)
      platform::WindowShow(gDisplayWindow, platform::ShowMode::kNormal);
    platform::WindowRepaint(gDisplayWindow);
  }
  gDisplay = {true, width, height, depth};
  gScreenViewport = DisplayViewport{};
  gScreenViewport.flags = 0x80000000u;
  gScreenViewport.width = width;
  gScreenViewport.height = height;
  return true;
}

// Width, height, depth and the screen viewport keep their last values until the next successful
// DisplayStart.
void DisplayStop() { gDisplay.started = false; }
bool DisplayIsStarted() { return gDisplay.started; }
int32_t DisplayWidth() { return gDisplay.width; }
int32_t DisplayHeight() { return gDisplay.height; }
int32_t DisplayDepth() { return gDisplay.depth; }
DisplayViewport* DisplayScreenViewport() { return &gScreenViewport; }
void SetDisplayWindow(platform::Window* window) { gDisplayWindow = window; }
platform::Window* DisplayWindow() { return gDisplayWindow; }

bool DisplayListStart() {
  gPool.reset(new (std::nothrow) NodePool);
  if (!gPool) return false;
  gPool->main.Reset();
  gPool->fresh.Reset();
  gPool->free = nullptr;
  // Counting down leaves node 0 at the head of the free list, so a new pool hands its nodes out in
  // ascending order.
  for (int i = kDisplayNodeCount - 1; i >= 0; --i) ReturnNode(&gPool->nodes[i]);
  return true;
}

void DisplayListFree() { gPool.reset(); }

DisplayNode* DisplayNodeCreate(void* argument, DisplayCallback callback) {
  if (!gPool || !gPool->free) return nullptr;
  DisplayNode* node = gPool->free;
  gPool->free = node->next;
  *node = DisplayNode{};
  node->argument = argument;
  node->callback = callback;
  // The viewport is shared, not copied: a later DisplayStart changes it in place, and existing
  // nodes that still point to it see the new size.
  node->view.viewport = &gScreenViewport;
  // A node made by a main-list callback still gets its first run in the same pass, since the new
  // list runs after the main one.
  gPool->fresh.Append(node);
  return node;
}

void DisplayListRun(bool newList) {
  if (!gPool) return;
  NodeList& list = List(newList);
  for (DisplayNode* node = list.sentinel.next; node != &list.sentinel;) {
    // Read before the node can be recycled, because ReturnNode relinks next into the free list.
    DisplayNode* next = node->next;
    // Main-list nodes go once their last run saw them dead; new ones at once.
    uint32_t deadSeen = newList ? node->flags : node->view.flags;
    if (deadSeen & kDisplayNodeDead) {
      list.Unlink(node);
      ReturnNode(node);
    } else {
      if (node->callback && !(node->flags & kDisplayNodeDead)) node->callback(node->argument, node);
      // This copy is what drawing and the next main-list run look at. A main node marked dead
      // after run 1 is passed over in run 2, where the mark is copied here, and is unlinked in run
      // 3; one marked by its own callback in run 1 is unlinked in run 2.
      node->view.flags = node->flags;
    }
    node = next;
  }
}

void DisplayListSort(bool newList) {
  if (!gPool) return;
  NodeList& list = List(newList);
  // Stable insertion sort by depth key, ascending: a node moves back only
  // past nodes with a strictly greater key. Already sorted lists cost one
  // comparison per node.
  DisplayNode* node = list.sentinel.next->next;
  // Starts at the second node; with none or one, that is already the sentinel. For keys 1, 3, 2
  // the last node walks back past 3, stops at 1 and is inserted before 3.
  while (node != &list.sentinel) {
    DisplayNode* next = node->next;
    DisplayNode* at = node->previous;
    if (at != &list.sentinel && at->view.depthKey > node->view.depthKey) {
      while (at != &list.sentinel && at->view.depthKey > node->view.depthKey) at = at->previous;
      list.Unlink(node);
      list.InsertBefore(at->next, node);
    }
    node = next;
  }
}

namespace {

// Each new node, in order, goes in front of the first main node with an
// equal or greater key; both lists are sorted, so one walk does it.
void MergeNewNodes() {
  NodeList& main = gPool->main;
  NodeList& fresh = gPool->fresh;
  // The walk never restarts, as the next new key is no smaller. Main keys 2, 5 and new keys 2, 3,
  // 6 give new 2, old 2, 3, 5, 6; the 6 reaches the sentinel and is appended.
  DisplayNode* at = main.sentinel.next;
  while (!fresh.Empty()) {
    DisplayNode* node = fresh.sentinel.next;
    fresh.Unlink(node);
    while (at != &main.sentinel && at->view.depthKey < node->view.depthKey) at = at->next;
    main.InsertBefore(at, node);
  }
}

}  // namespace

void DrawDisplayObjects() {
  if (!gPool) return;
  NodeList& list = gPool->main;
  for (DisplayNode* node = list.sentinel.next; node != &list.sentinel; node = node->next) {
    ObjectView& view = node->view;
    if (view.flags & kDisplayNodeDead) continue;
    if (!view.object) continue;
    // An object must begin with its handler pointer, since its first bytes are read as one.
    DisplayObjectHandler handler = *static_cast<DisplayObjectHandler*>(view.object);
    if (!handler) continue;
    const DisplayViewport* viewport = view.viewport ? view.viewport : &gScreenViewport;
    if (viewport->width == 0) continue;
    // A hidden object's handler is still called, so that it can take down what it showed earlier.
    handler(&view, (view.flags & kDisplayNodeHidden) ? kObjectModeHide : 0);
  }
}

int DisplayListPass() {
  if (!FrameShouldDraw()) return 0;
  // Node callbacks run once per render pass, so two passes run them twice in one frame. Without a
  // pass count no callback runs, yet the frame is still ended and 1 returned.
  int passes = Installed(gSceneLayer.renderPassCount, "renderPassCount") ? gSceneLayer.renderPassCount() : 0;
  for (int pass = 0; pass < passes; ++pass) {
    DisplayListRun(false);
    DisplayListSort(false);
    DisplayListRun(true);
    DisplayListSort(true);
    if (gPool) MergeNewNodes();
    DrawDisplayObjects();
    if (Installed(gSceneLayer.renderPass, "renderPass")) gSceneLayer.renderPass(pass);
  }
  if (Installed(gSceneLayer.endRenderFrame, "endRenderFrame")) gSceneLayer.endRenderFrame();
  return 1;
}

int DisplayListCount(bool newList) { return gPool ? List(newList).count : 0; }

DisplayNode* DisplayListFirst(bool newList) {
  if (!gPool) return nullptr;
  NodeList& list = List(newList);
  return list.Empty() ? nullptr : list.sentinel.next;
}

DisplayNode* DisplayListNext(DisplayNode* node, bool newList) {
  if (!gPool || !node) return nullptr;
  NodeList& list = List(newList);
  // newList must name the list the node is on: the end is recognised by that list's sentinel, and
  // the other list's sentinel would be returned as if it were a node.
  return node->next == &list.sentinel ? nullptr : node->next;
}

int32_t PlaceSlotObject(ObjectView* view, int32_t mode) {
  if (!view || !view->object || !Installed(gSceneLayer.slotIndexFromAddress, "slotIndexFromAddress")) return 0;
  int32_t slot = gSceneLayer.slotIndexFromAddress(view->object);
  if (mode == kObjectModeHide) {
    if (Installed(gSceneLayer.setSlotVisible, "setSlotVisible")) gSceneLayer.setSlotVisible(slot, 0);
    return 0;
  }
  // The transform is set before the slot is made visible, so it does not appear at its old place.
  if (Installed(gSceneLayer.setSlotTransform, "setSlotTransform"))
    gSceneLayer.setSlotTransform(slot, view->orientation, view->position);
  if (Installed(gSceneLayer.setSlotVisible, "setSlotVisible")) gSceneLayer.setSlotVisible(slot, 1);
  return 0;
}

int32_t ShowSlotObject(ObjectView* view, int32_t mode) {
  if (!view || !view->object || !Installed(gSceneLayer.slotIndexFromAddress, "slotIndexFromAddress")) return 0;
  // The mode is not consulted and the transform is left as it was.
  if (Installed(gSceneLayer.setSlotVisible, "setSlotVisible"))
    gSceneLayer.setSlotVisible(gSceneLayer.slotIndexFromAddress(view->object), 1);
  return 0;
}
