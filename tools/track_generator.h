// The demo tracks, generated from a closed centre line: one generator makes
// everything a track needs from the line, so that the road the player sees,
// the ground the wheels stand on, the walls, the edges and the places in the
// track description all agree.
//
// The world is z up, in world units (a car is about 5 units long). Each of
// the four worlds has its own shape and look, in three lengths:
//   TheCity  a block layout of straights and right-angle corners
//   ThePole  an icy loop of long sweeping bends
//   TheKeys  a figure of eight over the islands, one branch on a bridge
//            over the other (the ground there is a layered deck)
//   TheMoon  a rolling course among craters
// The same circuit and length always give the same geometry.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/track_info.h"
#include "tools/generated_mesh.h"

namespace tools {

// A bare triangle with its unit normal, for the collision files.
struct TrackTriangle {
  Vec3f a, b, c;
  Vec3f normal;
  bool layered = false;  // a ground triangle with another surface above it
  // A ground triangle's curved patch, an index into the layout's patches;
  // -1: flat.
  int patch = -1;
};

// A curved patch of the ground: x0, y0, then k1..k6 of the height
// k1 u + k2 v + k3 u^2 + k4 v^2 + k5 u v + k6 with u = x - x0, v = y - y0.
using GroundPatchTerms = std::array<float, 8>;

// An edge a hull must not sink across, with the direction it is pushed.
struct TrackEdgeLine {
  Vec3f a, b;
  Vec3f normal;
};

struct TrackCamera {
  Vec3f position;
  float kind = 3;  // 1..4, see the race camera
  float zoom = 1;
  Vec3f target;
};

struct TrackPickup {
  Vec3f position;
  int type = 1;  // pu_mystery 1 .. pu_nitro 11
};

struct TrackLight {
  float colour[4] = {1, 1, 1, 1};
  Vec3f direction;
  float range = 0;
  int type = 1;  // 1 ambient, 2 directional, 3 ranged
};

// The walls stand this far outside the road's edges, on the verges.
constexpr float kTrackWallOffset = 1.0f;

struct CentreSample {
  Vec3f position;
  Vec3f tangent;  // unit, along the direction of travel
  Vec3f left;     // unit, horizontal, to the driver's left
  float distance = 0;  // along the line from the start
};

struct TrackLayout {
  std::string circuit;  // "TheCity" ...
  std::string length;   // "Platinum", "Iridium", "Titanium"
  float roadWidth = 0;
  float wallHeight = 0;
  std::vector<CentreSample> centre;  // closed: the last joins the first

  // Models: the road (road surface, kerbs and walls) and the scenery.
  std::vector<GeneratedMesh> road;
  std::vector<GeneratedMesh> scenery;
  // The track's video wall: a screen over the road past the start line,
  // facing the oncoming cars; the track video plays on it.
  GeneratedMesh videoWall;

  // Collision: ground (road and verges), walls, de-res surfaces, edges.
  std::vector<TrackTriangle> ground;
  std::vector<TrackTriangle> walls;
  std::vector<TrackTriangle> deres;
  std::vector<TrackEdgeLine> edges;
  // Half the side of the square ground plan the grids cover, centred on
  // the origin (every point of the track lies inside).
  float halfExtent = 0;
  // The height of the land plane around the course (below the verges).
  float landHeight = 0;

  // The track description.
  Vec3f startFinish;
  std::vector<Vec3f> grid;  // 20 starting places, first place first
  std::vector<Vec3f> checkpoints;
  std::vector<TrackPickup> pickups;
  std::vector<TrackCamera> cameras;
  std::vector<TrackLight> lights;
  float skyColour[4] = {0, 0, 0, 1};
  float sky2Colour[4] = {0, 0, 0, 1};
  float fogColour[4] = {0, 0, 0, 1};
  float aiSpeed = 1.0f;

  // The trackside effects, as the description's records: textures that
  // scroll, texture treatments, sprites, particle emitters and local fog
  // zones; the ground's curved patches; whether the sky has a cloud layer.
  std::vector<TrackTextureAnim> textureAnims;
  std::vector<TrackTextureTreatment> treatments;
  std::vector<::TrackSprite> sprites;
  std::vector<::TrackEmitter> emitters;
  std::vector<TrackLocalFog> localFogs;
  std::vector<GroundPatchTerms> groundPatches;
  bool clouds = false;
};

// circuit 0..3, length 0..2.
TrackLayout GenerateTrack(int circuit, int length);

}  // namespace tools
