/*
 * Plays named keyframe animations on a group's tree of mesh nodes. N3D_QueueAnimation stores a
 * name, and StartQueued sets up the group's controller and has N3D_SelectAnimTrack give each node
 * its track. From then on the group's Tick walks the tree, and each node advances its own
 * controller and applies its track's position, scale and rotation. Group and nodes count frames
 * separately, the group's range being as long as the longest track. At a range's end AtEnd decides
 * between restart, jump, loop, hold and stop.
 */
#include "engine/animation.h"

#include <strings.h>

#include "engine/entity.h"
#include "engine/mesh_node.h"
#include "math/matrix.h"

// Searched when a name is queued and again when it starts, so the entry must still be listed by
// then.
N3D_NAMEDANIMATION* gNamedAnimations = nullptr;

namespace {

// Ancestors that take a node's motion: level-of-detail groups and the kind
// 0x800000.
constexpr uint32_t kMotionTargetKinds = kEntityKindLodGroup | kEntityLeafKindA;

bool IsMeshKind(const N3D_ENTITY* entity) {
  return entity && (entity->flags & (kEntityKindMeshNode | kEntityLeafKindB));
}

// The cast trusts the flags alone: only entities that really are N3D_MESHNODE objects may carry
// these kinds.
N3D_MESHNODE* AsMeshNode(N3D_ENTITY* entity) {
  return IsMeshKind(entity) ? static_cast<N3D_MESHNODE*>(entity) : nullptr;
}

// The key a frame picks when there is one key per frame: the frame's own,
// wrapped for a looping track, else the last.
int KeyPerFrame(int frame, int count, uint32_t flags) {
  // Callers have already ruled out an empty track, so count is at least 1. With 10 keys, frame 12
  // picks key 2 when looping and key 9 otherwise.
  if (frame < 0) return 0;
  if (frame < count) return frame;
  if (flags & kAnimLoop) return frame % count;
  return count - 1;
}

// The keys k0, k1 with k0.frame < frame <= k1.frame and the share t of the
// way; frames outside the keys hold the nearer end key (k0 = k1).
template <typename Key>
void Bracket(const Key* keys, int count, int frame, int* k0, int* k1, double* t) {
  *t = 0.0;
  if (frame <= keys[0].frame) {
    *k0 = *k1 = 0;
    return;
  }
  for (int i = 1; i < count; ++i) {
    // The first key at or past the frame is taken, so the key before it lies strictly earlier and
    // the divisor cannot be zero. Keys at 0 and 10 with frame 4 give t = 0.4.
    if (frame <= keys[i].frame) {
      *k0 = i - 1;
      *k1 = i;
      *t = double(frame - keys[i - 1].frame) / double(keys[i].frame - keys[i - 1].frame);
      return;
    }
  }
  *k0 = *k1 = count - 1;
}

void SampleVector(const N3D_ANIMKEY* keys, int frames, int count, uint32_t flags, int frame,
                  float out[3]) {
  out[0] = out[1] = out[2] = 0.0f;
  if (!keys || count <= 0) return;
  // One key per frame needs no search. Sparse keys are blended linearly below, and there the loop
  // flag plays no part: frames past the last key hold it.
  if (count == frames || frame == 0) {
    const N3D_ANIMKEY& key = keys[KeyPerFrame(frame, count, flags)];
    for (int i = 0; i < 3; ++i) out[i] = key.value[i];
    return;
  }
  int k0, k1;
  double t;
  Bracket(keys, count, frame, &k0, &k1, &t);
  for (int i = 0; i < 3; ++i)
    out[i] = keys[k0].value[i] + (keys[k1].value[i] - keys[k0].value[i]) * float(t);
}

// The range end reached: the flags decide what the node or controller does
// next. Returns true when it stops (no hold, jump, restart or loop, and its
// last frame was shown).
bool AtEnd(N3D_ANIMCONTROLLER& c) {
  // The order sets the priority: a stored restart wins over a stored jump, and both over looping
  // and holding. Each stored request is cleared as it is taken, so it acts once.
  if (c.flags & kAnimRestartStored) {
    c.frame = 0;
    c.end = c.storedEnd;
    c.lastApplied = -1;
    c.flags &= ~kAnimRestartStored;
  } else if (c.flags & kAnimJumpStored) {
    c.flags &= ~kAnimJumpStored;
    c.frame = int16_t(c.storedFrame);
    c.end = c.storedEnd;
    // Makes the stored frame the next one applied, without running through the frames before it.
    c.lastApplied = int16_t(c.storedFrame - 1);
  } else if ((c.flags & kAnimLoop) && c.end > 0) {
    while (c.frame >= c.end) c.frame = int16_t(c.frame - c.end);
  } else if (c.flags & kAnimHold) {
  } else if (c.lastApplied == c.end - 1) {
    return true;
  } else {
    // The step jumped over the last frame, so go back to show it. With end 10 and frame 8 shown
    // last, reaching 11 returns to 9, and the stop comes only after 9 is applied.
    c.frame = int16_t(c.end - 1);
  }
  return false;
}

// Sub-steps into frames.
void Advance(N3D_ANIMCONTROLLER& c) {
  // The remainder carries over: a step of one and a half times kAnimSubSteps moves 1 frame, then
  // 2. The cap keeps a large sum from wrapping to a negative frame.
  int sub = c.accumulator + c.step;
  int frame = c.frame + sub / kAnimSubSteps;
  c.accumulator = uint16_t(sub % kAnimSubSteps);
  c.frame = int16_t(frame > INT16_MAX ? INT16_MAX : frame);
}

void NodeTick(N3D_ENTITY* group, N3D_MESHNODE* node) {
  N3D_ANIMCONTROLLER& c = node->animation;
  if (c.animationId == 0 || !node->currentTrack) return;
  if (c.frame >= 0 && c.frame < c.end) {
    // A slow step can stay on one frame for several ticks; applying it again would add its
    // position difference twice.
    if (c.lastApplied != c.frame) {
      // Every frame since the last one shown is applied in turn, so the
      // position differences add up to the whole motion.
      const int target = c.frame;
      int f = c.lastApplied < -1 ? -1 : c.lastApplied;
      do {
        // Wraps through the end of a loop: with end 10, last shown 8 and target 1, it applies 9, 0
        // and 1. Apply reads the frame from the controller, hence the assignment.
        f = (f + 1) % c.end;
        c.frame = int16_t(f);
        node->currentTrack->Apply(group, node);
      } while (f != target);
      c.frame = int16_t(target);
      c.lastApplied = int16_t(target);
    }
    Advance(c);
  }
  if (c.frame >= c.end && AtEnd(c)) {
    node->currentTrack = nullptr;
    c.animationId = 0;
  }
}

// An unknown name returns false before anything in the controller changes.
bool StartQueued(N3D_ENTITY* group, N3D_ANIMCONTROLLER& c) {
  N3D_NAMEDANIMATION* item = N3D_FindNamedItem(gNamedAnimations, c.queuedName);
  if (!item) return false;
  c.animationId = item->animationId;
  c.animationName = item->name;
  c.flags = item->flags;
  c.step = item->step;
  c.trackSet = item->trackSet;
  c.frame = 0;
  c.lastApplied = -1;
  c.accumulator = 0;
  c.queuedName = nullptr;
  N3D_ENTITY* first = group->link.firstChild;
  c.end = IsMeshKind(first) ? N3D_SelectAnimTrack(first, c.trackSet, c.step, c.animationId) : 0;
  group->flags |= kEntityAnimationStarted;
  return true;
}

}  // namespace

void N3D_ANIMTRACK::SamplePosition(float out[3], int frame) const {
  SampleVector(positionKeys, positionFrames, positionKeyCount, flags, frame, out);
}

void N3D_ANIMTRACK::SampleScale(float out[3], int frame) const {
  SampleVector(scaleKeys, scaleFrames, scaleKeyCount, flags, frame, out);
}

void N3D_ANIMTRACK::SampleRotation(Quat* out, int frame) const {
  *out = Quat{1.0f, 0.0f, 0.0f, 0.0f};
  const int count = rotationKeyCount;
  if (!rotationKeys || count <= 0) return;
  if (count == rotationFrames) {
    *out = rotationKeys[KeyPerFrame(frame, count, flags)].value;
    return;
  }
  int k0, k1;
  double t;
  Bracket(rotationKeys, count, frame, &k0, &k1, &t);
  // Outside the keys both indices name the same end key, so there is nothing to interpolate.
  if (k0 == k1) {
    *out = rotationKeys[k0].value;
    return;
  }
  QuatSlerp(t, rotationKeys[k0].value, rotationKeys[k1].value, *out, 0);
}

void N3D_ANIMTRACK::Apply(N3D_ENTITY* group, N3D_MESHNODE* node) const {
  const int f = node->animation.frame;
  if (f < 0 || f >= node->animation.end) return;
  if (positionKeys) {
    float d[3], before[3];
    SamplePosition(d, f);
    // Position keys hold absolute values but are added as steps: 5 at frame 3 and 7 at frame 4
    // move the target by 2. Frame 0 adds its whole value. This is why frames must be applied once
    // each and in order.
    if (f > 0) {
      SamplePosition(before, f - 1);
      for (int i = 0; i < 3; ++i) d[i] -= before[i];
    }
    // The motion goes to the nearest group (or kind 0x800000) above the
    // node, to the node itself below a mesh of its own, else to the root.
    N3D_ENTITY* target = node;
    for (N3D_ENTITY* a = node->link.parent; a; a = a->link.parent) {
      if (a->flags & kMotionTargetKinds) {
        target = a;
        break;
      }
      // A mesh with at most one vertex does not stop the search, which goes on to its parent.
      if (N3D_MESHNODE* mesh = AsMeshNode(a); mesh && mesh->vertexCount > 1) {
        target = node;
        break;
      }
      if (!a->link.parent) target = a;
    }
    float moved[3];
    // The step is turned by the orientation of the group being ticked, not by the target's own;
    // for other targets it is added unturned.
    if (target->flags & kMotionTargetKinds) {
      Mat3 m;
      QuatToMatrix3(m, group->orientation);
      Vec3 turned;
      Mat3MulVec3(m, turned, Vec3{d[0], d[1], d[2]});
      d[0] = turned.x, d[1] = turned.y, d[2] = turned.z;
    }
    for (int i = 0; i < 3; ++i) moved[i] = target->position[i] + d[i];
    target->SetPosition(moved);
  }
  if (scaleKeys) {
    float s[3];
    SampleScale(s, f);
    // The scale is uniform, taken from the first component of the key.
    node->SetScale(s[0]);
  }
  if (rotationKeys) {
    Quat q;
    SampleRotation(&q, f);
    node->SetOrientation(q);
  }
}

void N3D_ANIMCONTROLLER::ApplyFrame(N3D_ENTITY* group, N3D_ENTITY* node) {
  for (N3D_ENTITY* e = node; e; e = e->link.nextSibling) {
    N3D_MESHNODE* mesh = AsMeshNode(e);
    // A child that is not a mesh kind is skipped with everything below it, as in
    // N3D_SelectAnimTrack and N3D_ClearAnimState.
    if (!mesh) continue;
    NodeTick(group, mesh);
    if (e->link.firstChild) ApplyFrame(group, e->link.firstChild);
  }
}

void N3D_ANIMCONTROLLER::Tick(N3D_ENTITY* group) {
  if (animationId == 0) return;
  N3D_ENTITY* first = group->link.firstChild;
  if (frame < end && IsMeshKind(first)) {
    ApplyFrame(group, first);
    lastApplied = frame;
    Advance(*this);
  }
  if (frame < end) return;
  // Checked before the hold, so a queued animation can take over from a held one.
  if (queuedName && StartQueued(group, *this)) return;
  if (flags & kAnimHold) return;
  if (AtEnd(*this)) {
    // The last frame was shown: idle, and the tree's tracks let go.
    animationId = 0;
    N3D_ClearAnimState(first);
  }
}

// An idle controller starts at once; a busy one finishes its range first, and a later call
// replaces the waiting name. Only the pointer is kept, so the string must live until the animation
// starts.
bool N3D_QueueAnimation(N3D_ENTITY* group, N3D_ANIMCONTROLLER* controller, const char* name) {
  if (!group || !controller || !N3D_FindNamedItem(gNamedAnimations, name)) return false;
  controller->queuedName = name;
  if (controller->animationId == 0) StartQueued(group, *controller);
  return true;
}

uint16_t N3D_SelectAnimTrack(N3D_ENTITY* node, N3D_ANIMTRACKITEM* trackSet, uint16_t step,
                             uint16_t animationId) {
  uint16_t largest = 0;
  for (N3D_ENTITY* e = node; e; e = e->link.nextSibling) {
    N3D_MESHNODE* mesh = AsMeshNode(e);
    if (!mesh) continue;
    N3D_ANIMCONTROLLER& c = mesh->animation;
    // An id past the table, or an index past the end of the list, is no
    // track.
    const uint16_t index = animationId < kAnimTrackTable ? c.trackIndex[animationId] : kAnimNoTrack;
    N3D_ANIMTRACKITEM* item = index < kAnimNoTrack ? trackSet : nullptr;
    // The index counts links along the list; running off its end leaves item null, which means no
    // track.
    for (int i = 0; item && i < index; ++i) item = item->next;
    if (item && item->track) {
      const N3D_ANIMTRACK* track = item->track;
      mesh->currentTrack = item->track;
      // Looping and holding of a node follow its track's flags, while the group follows those of
      // the named animation.
      c.flags = track->flags;
      c.step = step;
      c.frame = 0;
      c.lastApplied = -1;
      // The node runs as long as its longest channel: 30 position, 45 rotation and 0 scale frames
      // give 45.
      uint16_t end = track->positionFrames;
      if (track->rotationFrames > end) end = track->rotationFrames;
      if (track->scaleFrames > end) end = track->scaleFrames;
      c.end = end;
      c.animationId = animationId;
      if (end > largest) largest = end;
    } else {
      mesh->currentTrack = nullptr;
      c.lastApplied = -1;
      c.frame = 0;
      c.end = 0;
      c.animationId = 0;
      // Without a track nothing would turn the node any more, so the rotation left by an earlier
      // animation is reset here.
      mesh->SetOrientation(Quat{1.0f, 0.0f, 0.0f, 0.0f});
    }
    if (e->link.firstChild) {
      const uint16_t below = N3D_SelectAnimTrack(e->link.firstChild, trackSet, step, animationId);
      if (below > largest) largest = below;
    }
  }
  return largest;
}

// Only detaches the tracks; the nodes keep the pose they last showed.
void N3D_ClearAnimState(N3D_ENTITY* node) {
  for (N3D_ENTITY* e = node; e; e = e->link.nextSibling) {
    N3D_MESHNODE* mesh = AsMeshNode(e);
    if (!mesh) continue;
    mesh->currentTrack = nullptr;
    mesh->animation.animationId = 0;
    if (e->link.firstChild) N3D_ClearAnimState(e->link.firstChild);
  }
}

// Ignores case, skips unnamed entries and returns the first match, so an earlier entry hides a
// later one of the same name.
N3D_NAMEDANIMATION* N3D_FindNamedItem(N3D_NAMEDANIMATION* list, const char* name) {
  if (!name) return nullptr;
  for (N3D_NAMEDANIMATION* item = list; item; item = item->next)
    if (item->name && strcasecmp(item->name, name) == 0) return item;
  return nullptr;
}
