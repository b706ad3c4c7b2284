// The demo tracks' trackside effects run in the game's own race: the attract
// demo races of the keys' medium course and the moon's short one, played
// back in a child process with one frame in six drawn through the game's
// own display list, are watched from their start until every effect of the
// track has shown that it ran, or 40 seconds of racing have passed. Each
// effect is shown by the log line or counter of the code that runs it:
//   treated textures, scrolling textures, windows, glowing walls
//                           the scenery loader's line at the list's end
//                           ("Track scenery: ...", GetTrackSceneCounts)
//   scrolled, glowed, turned
//                           the frames the texture scroll, the glowing
//                           walls and the keys' start sign moved something
//                           (GetTrackAnimationCounts)
//   sprites, sprite frames, sprite turns, sprite blinks
//                           the track's sprites (TrackSpriteAt), the frames
//                           their texture strips and rotations changed and
//                           their blinks switched them
//   emitter particles       particles alive in the emitters the track made
//                           while it loaded (from a fixed point, no parent)
//   cloud layers            the sky loader's line ("Sky: ...",
//                           SkyCloudLayers)
//   fog zones, fog frames   the zones built (FogZoneCount) and the drawn
//                           frames one changed the fog (FogZoneFrames)
//   curved patches, curved heights
//                           the ground's patches (GroundPatchCount) and the
//                           heights they gave (GroundCurvedHeights)
// The two races together reach every effect; the scenery loader's and the
// sky loader's lines are in each race's log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/particles.h"
#include "engine/sprites.h"
#include "gamedata/track_info.h"
#include "physics/ground_grid.h"
#include "platform/home.h"
#include "race/race_clock.h"
#include "race/race_control.h"
#include "race/scene/object_slots.h"
#include "race/sky.h"
#include "race/track_animations.h"
#include "race/track_scenery.h"
#include "tests/fs/temp_folder.h"
#include "tools/attract_recordings.h"

namespace {

constexpr char kReport[] = "effects.txt";
constexpr double kMostRacingSeconds = 40.0;
constexpr int kDrawEvery = 6;

// The effects a race must show (set before its child starts, so the
// child's probe sees them).
std::vector<std::string> gExpected;

struct Watch {
  bool loaded = false;
  bool green = false;
  double greenTime = 0.0;
  // The emitters the track made while it loaded: their particle rings.
  const N3D_PARTICLE* trackEmitters[kEmitterCount] = {};
  // Each sprite's last frame, rotation and visibility.
  uint16_t frame[kTrackSprites] = {};
  float rotation[kTrackSprites] = {};
  bool visible[kTrackSprites] = {};
  std::map<std::string, long long> seen;
};

void Sample(Watch& w) {
  const TrackSceneCounts& scene = GetTrackSceneCounts();
  const TrackAnimationCounts& animations = GetTrackAnimationCounts();
  w.seen["treated textures"] = scene.treated;
  w.seen["scrolling textures"] = scene.scrolling;
  w.seen["windows"] = scene.windows;
  w.seen["glowing walls"] = scene.glowWalls;
  w.seen["scrolled"] = animations.scrolled;
  w.seen["glowed"] = animations.glowed;
  w.seen["turned"] = animations.turned;
  w.seen["cloud layers"] = SkyCloudLayers();
  w.seen["fog zones"] = FogZoneCount();
  w.seen["fog frames"] = FogZoneFrames();
  w.seen["curved patches"] = GroundPatchCount();
  w.seen["curved heights"] = static_cast<long long>(GroundCurvedHeights());
  int sprites = 0;
  for (int n = 0; n < kTrackSprites; ++n) {
    const N3D_SPRITE* s = TrackSpriteAt(n);
    if (!s) continue;
    ++sprites;
    const bool visible = (s->flags & kSpriteVisible) != 0;
    if (w.green) {
      w.seen["sprite frames"] += s->frame != w.frame[n];
      w.seen["sprite turns"] += s->rotation[1] != w.rotation[n];
      w.seen["sprite blinks"] += visible != w.visible[n];
    }
    w.frame[n] = s->frame;
    w.rotation[n] = s->rotation[1];
    w.visible[n] = visible;
  }
  w.seen["sprites"] = sprites;
  for (int i = 0; i < kEmitterCount; ++i) {
    const N3D_EMITTER& e = gEmitters[i];
    if (!(e.flags & kEmitterInUse) || !e.particles) continue;
    // Before the countdown nothing but the track makes an emitter from a
    // fixed point without a parent.
    if (!w.green && gRacePhase < kRacePhaseCountdown && (e.flags & kEmitterFromPosition) && !e.parent)
      w.trackEmitters[i] = e.particles;
    if (w.green && w.trackEmitters[i] == e.particles) w.seen["emitter particles"] += e.live;
  }
}

bool AllSeen(const Watch& w) {
  for (const std::string& name : gExpected) {
    const auto it = w.seen.find(name);
    if (it == w.seen.end() || it->second <= 0) return false;
  }
  return true;
}

bool WatchTheEffects() {
  static Watch watch;
  if (gRacePhase < kRacePhaseIntro) return false;
  Sample(watch);
  if (gRacePhase < kRacePhaseGreen) return false;
  if (!watch.green) {
    watch.green = true;
    watch.greenTime = gRaceTime;
    return false;
  }
  if (!AllSeen(watch) && gRaceTime - watch.greenTime < kMostRacingSeconds) return false;
  std::ofstream out(platform::HomePath(kReport));
  for (const auto& [name, count] : watch.seen) out << name << '\t' << count << '\n';
  return true;
}

// The lines of the log that tell what the race loaded.
std::string LoadLines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string kept, line;
  while (std::getline(in, line))
    for (const char* prefix : {"Race: ", "Track scenery: ", "Sky: ", "Mesh ", "Model ", "Object slots: "})
      if (line.rfind(prefix, 0) == 0) {
        kept += line + "\n";
        break;
      }
  return kept;
}

TEST(DemoRaceEffects, EveryTracksideEffectRunsInTheDemoRaces) {
  TempFolder scratch;
  const std::filesystem::path game = std::filesystem::path(scratch.path()) / "game";
  std::filesystem::copy(TYROVAST_GAME_DIR, game, std::filesystem::copy_options::recursive);
  struct Race {
    int32_t track;  // circuit + 4 x length
    std::vector<std::string> effects;
  };
  const Race races[] = {
      {6,
       {"treated textures", "scrolling textures", "scrolled", "sprites", "sprite frames", "sprite turns",
        "emitter particles", "cloud layers", "turned"}},
      {3,
       {"windows", "glowing walls", "glowed", "scrolling textures", "scrolled", "sprites", "sprite frames",
        "sprite blinks", "emitter particles", "fog zones", "fog frames", "curved patches", "curved heights"}},
  };
  for (const Race& race : races) {
    SCOPED_TRACE("track " + std::to_string(race.track));
    gExpected = race.effects;
    const std::filesystem::path home = std::filesystem::path(scratch.path()) / ("home" + std::to_string(race.track));
    tools::DemoRaceRun run =
        tools::StartDemoRace(game, home, race.track, 30, false, 0, {WatchTheEffects, 0, kDrawEvery});
    tools::DemoRaceEnd end;
    std::string problem;
    ASSERT_TRUE(tools::FinishDemoRace(run, &end, &problem)) << problem;
    std::ifstream in(home / kReport);
    ASSERT_TRUE(in) << "the probe wrote no report";
    std::map<std::string, long long> seen;
    std::string name;
    long long count = 0;
    while (std::getline(in, name, '\t') && in >> count >> std::ws) seen[name] = count;
    std::ostringstream all;
    for (const auto& [what, n] : seen) all << what << " " << n << "; ";
    const std::string loaded = LoadLines(home / "tyrovast.log");
    for (const std::string& effect : race.effects)
      EXPECT_GT(seen[effect], 0) << effect << ": " << all.str() << "\n" << loaded;
    EXPECT_NE(loaded.find("Track scenery: "), std::string::npos) << loaded;
    EXPECT_NE(loaded.find("Sky: "), std::string::npos) << loaded;
    EXPECT_EQ(loaded.find(" not loaded"), std::string::npos) << loaded;
  }
}

}  // namespace
