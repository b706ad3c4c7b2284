// Seeds of the readers of the game folder's and the cabinet's text and
// data files: input scripts, win.ini, the time and lamp tables, distances
// and gamma tables, a car's collision mesh, the credits, recordings, race
// set-ups (attract copies and host areas), streamed WAVE files, videos for
// the player, the command line, and the sky and scene-object lists. Made by
// the data builder's writers where it has one.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fs/file_api.h"
#include "fuzz/seeds/seeds.h"
#include "gamedata/gamedb.h"
#include "gamedata/gamedb_layout.h"
#include "race/player_controls.h"
#include "tools/car_generator.h"
#include "tools/demo_data.h"
#include "tools/mesh_writer.h"
#include "tools/sound_bank_writer.h"
#include "tools/video_writer.h"

namespace {

std::vector<std::string> InputScriptSeeds() {
  return {
      "# a cabinet\ndevice wheel \"Cabinet Wheel\" buttons 8\n0 axis 0 x 32768\n0 axis 0 y 32768\n"
      "3 key T press\n5 button 0 2 down\n6 button 0 2 up\n9 key S down\r\n10 key S up\n",
      "device gamepad \"Pad\" axes xyzr buttons 12 povs 2 forcefeedback\ndevice joystick \"Stick\"\n"
      "0 pov 0 1 9000\n1 pov 0 1 centre\n2 axis 1 r 65535\n4 text ACE 99\n7 key 0x41 press\n"
      "8 key F12 down\n8 key Esc up\n12 hook powerup 3\n",
      "\n   \n# only notes\n",
      "0 axis 0 x 5\n",  // a device not declared
  };
}

std::vector<std::string> ProfileSeeds() {
  return {"[windows]\r\nload=\r\n[intl]\r\nsLanguage=fra\r\niCountry=33\r\nsCountry=\"France\"\r\niMeasure=0\r\n",
          "; notes\n[ INTL ]\n  SLANGUAGE = deu \niCountry=99999999999\n[other]\nsLanguage=ena\n",
          "[intl\nsLanguage=\"\n"};
}

std::vector<std::string> TimeTableSeeds() {
  return {tools::TimeTableText(0), tools::TimeTableText(3), tools::LampPulseText(),
          "TheCity_0\t\t6\t\t0\r\nno tabs\r\nTheMoon_2\t12\t", "a\tb\r\n\t-5\t99999999999\r\n"};
}

std::vector<std::string> GameFileSeeds() {
  std::string distances;
  for (int d : tools::GenerateCar(0).lodDistances) distances += (distances.empty() ? "" : " ") + std::to_string(d);
  std::string gamma;
  for (size_t i = 0; i < 1536; ++i) gamma += char(i / 6);
  return {std::string(1, '\x11') + distances + "\r\n", std::string(1, '\x26') + "10,20\t30 ,, 40 -5 x9",
          std::string(1, '\x07') + gamma, std::string(1, '\x00') + std::string(300, '7')};
}

std::vector<std::string> CollisionHullSeeds() {
  std::vector<std::string> seeds;
  for (bool qz10 : {false, true}) {
    tools::Mesh box;
    box.qz10 = qz10;
    for (int i = 0; i < 8; ++i)
      box.vertices.push_back({i & 4 ? -1.0f : 1.0f, i & 2 ? -2.0f : 2.0f, i & 1 ? 0.0f : 1.2f, 0, 0, 1, 0, 0});
    box.triangles = {{{0, 1, 2}, {0, 0, 1}}, {{4, 5, 6}, {0, 0, 1}}};
    box.groups = tools::ModelGroupRuns({2});
    seeds.push_back(tools::MeshWrite(box));
  }
  return seeds;
}

std::vector<std::string> CreditsSeeds() {
  return {tools::CreditsText(), "*HEADING\r\nname\r\n\r\nno end", std::string(120, '\r') + std::string(120, '\n')};
}

// A recording as the game writes one: the header of a fresh database, then
// frames.
std::vector<std::string> RecordingSeeds() {
  gGameDb.SetDefaults();
  const std::string path = (std::filesystem::temp_directory_path() / "tyrovast_recording_seed.bin").string();
  std::vector<std::string> seeds;
  // Frames of steering and pedal on the axes (commands 0x40 and 0x80), the
  // last seed's axes not numbers.
  for (int frames : {0, 3, 40, -40}) {
    Stream* file = FileCreate(path.c_str());
    if (!file) return {};
    WriteRecordingHeader(file);
    for (int i = 0; i < std::abs(frames); ++i) {
      uint8_t frame[kRecordingFrameBytes] = {uint8_t(i), 0, 0, 0, 0, 0, 0x80, 0x3f, 0, 0, 0, 0xbf};
      if (std::abs(frames) >= 40) frame[0] = 0xC0;
      if (frames < 0) frame[7] = frame[11] = 0x7f, frame[6] = frame[10] = 0xc0;
      FileWrite(frame, 1, sizeof frame, file);
    }
    FileClose(file);
    std::ifstream in(path, std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::remove(path.c_str());
  seeds.push_back(seeds.back().substr(0, 4000));
  return seeds;
}

// A race set-up: byte 0 0 for an attract copy, 1 for a host's area, then
// the first bytes of the shared area of a race on track 0 (whole, and cut
// after a current track of 1,000,000); 2 for a peer's player record and 3
// for a host's slot table, each as the machine made it or with one value
// out of its range.
std::vector<std::string> RaceSetupSeeds() {
  gGameDb.SetDefaults();
  gGameDb.SetupRace("", 0, 2);
  std::string area(gamedb_layout::kSharedAreaBytes, '\0');
  gamedb_layout::WriteSharedArea(gGameDb, reinterpret_cast<uint8_t*>(area.data()));
  constexpr size_t kCurrentTrack = 2272 + 64;
  std::string foreign = area.substr(0, kCurrentTrack + 4);
  const uint32_t track = 1000000;
  std::memcpy(foreign.data() + kCurrentTrack, &track, 4);
  // A peer's record naming car 2147483647, and a host's table whose second
  // record has gun type 200 (the rest of each as the machine made it).
  std::string hostileCar = "\2" + std::string(132, '\0') + "\xff\xff\xff\x7f";
  std::string hostileGun = "\3" + std::string(176 + 136, '\0') + "\xc8";
  return {std::string(1, '\0') + area, "\1" + area, std::string(1, '\0') + foreign, "\1" + foreign,
          std::string(1, '\0'), "\1", "\2", "\3", hostileCar, hostileGun};
}

std::vector<std::string> WaveStreamSeeds() {
  return {tools::PcmWave(2, 22050, 16, tools::Samples16({0, 1000, -1000, 5, 7, 9})),
          tools::PcmWave(1, 11025, 8, "\x80\x90\x70"),
          tools::RiffWave({tools::WaveChunk("LIST", "odd"), tools::WaveFormatChunk(1, 1, 44100, 16),
                           tools::WaveChunk("data", "\x01\x02\x03\x04")}),
          tools::RiffWave({tools::WaveFormatChunk(2, 1, 44100, 16), tools::WaveChunk("data", "ab")})};
}

// Videos of each tile layout's kind, with 8-bit and 16-bit sound; byte 0
// chooses the screen (odd) or the scene.
std::vector<std::string> FmvSeeds() {
  struct Kind {
    uint16_t format, width, height;
    int16_t sound;
  } kinds[] = {{1, 64, 64, 8}, {2, 320, 240, 16 | 0x100}, {1, 640, 240, 8}, {2, 128, 64, 0}};
  std::vector<std::string> seeds;
  for (const Kind& k : kinds) {
    tools::VideoHeader h;
    h.pixelFormat = k.format;
    h.width = k.width;
    h.height = k.height;
    h.soundFormat = k.sound;
    h.sampleRate = 11025;
    std::vector<tools::VideoFrame> frames(3);
    for (tools::VideoFrame& f : frames) {
      f.duration = 40;
      if (k.sound) f.sound = std::string(400, '\x80');
    }
    // On the screen or in the scene, after a scene change or not.
    seeds.push_back(std::string(1, char(seeds.size() & 3)) + tools::VideoWrite(h, frames));
  }
  return seeds;
}

std::vector<std::string> CommandLineSeeds() {
  const std::string z(1, '\0');
  return {"--headless" + z + "--fast" + z + "--frames" + z + "600" + z + "/tTheMoon" + z + "/wIridium",
          "--home" + z + "/h" + z + "--data" + z + "g" + z + "--input" + z + "walk.txt" + z + "/U1" + z + "-W" +
              z + "/NO_MAXIMIZE",
          "--screenshot-every" + z + "25" + z + "shots" + z + "--audio-out" + z + "a.wav" + z + "/soft  /u0",
          "--frames" + z + "99999999999999999999", "--help"};
}

std::vector<std::string> SkySeeds() { return {"# the sky of this track\ndome\n", "dome.qz3\r\n\r\n#\r\nmissing\nDOME"}; }

std::vector<std::string> TrackScenerySeeds() {
  return {"# the scene objects of TheCity Platinum\nroad\nVID_screen\nglass\n",
          "road\r\n\r\n# note\r\nmissing\r\nglass", std::string("road\0tail\nVID_screen", 20)};
}

FuzzSeeds inputScriptSeeds("fuzz_input_script", InputScriptSeeds);
FuzzSeeds profileSeeds("fuzz_profile", ProfileSeeds);
FuzzSeeds timeTableSeeds("fuzz_time_tables", TimeTableSeeds);
FuzzSeeds gameFileSeeds("fuzz_game_files", GameFileSeeds);
FuzzSeeds collisionHullSeeds("fuzz_collision_hull", CollisionHullSeeds);
FuzzSeeds creditsSeeds("fuzz_credits", CreditsSeeds);
FuzzSeeds recordingSeeds("fuzz_recording", RecordingSeeds);
FuzzSeeds raceSetupSeeds("fuzz_race_setup", RaceSetupSeeds);
FuzzSeeds waveStreamSeeds("fuzz_wave_stream", WaveStreamSeeds);
FuzzSeeds fmvSeeds("fuzz_fmv", FmvSeeds);
FuzzSeeds commandLineSeeds("fuzz_command_line", CommandLineSeeds);
FuzzSeeds skySeeds("fuzz_sky", SkySeeds);
FuzzSeeds trackScenerySeeds("fuzz_track_scenery", TrackScenerySeeds);

}  // namespace
