// The demo data set's sounds: synthesised by program (tones, chirps, noise
// bursts and looping hums), the same bytes on every build. Written as the
// two banks the game loads, "Data/sounds/qz_sound.slv" (22050 Hz) and
// "Data/sounds/qz_snd11.slv" (11025 Hz, for the reduced sound), with the
// files the game streams from disk: the music tracks "Data/wav/trackN.wav"
// (22050 Hz) and "Data/wav11/trackN.wav" (11025 Hz), and the spoken voices
// in "Data/sounds".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

constexpr int kDemoSoundCount = 96;

constexpr int kDemoMusicTracks = 12;
constexpr int kDemoMusicSeconds = 8;
// The voices the game speaks: the crowd at an explosion, the places and the
// score entry of the results pages, the attract splash.
constexpr const char* kDemoVoiceNames[] = {"Male21.wav", "Male22.wav", "1st.wav",     "2nd.wav",
                                           "3rd.wav",    "Scorentry.wav", "Yeldarcadesplash.wav"};

// Sound id's WAVE image: 16-bit mono at rate.
std::string DemoSoundWave(int id, uint32_t rate);
// Music track n (1..12) and a voice: 16-bit mono WAVE files at rate.
std::string DemoMusicTrack(int n, uint32_t rate);
std::string DemoVoice(const std::string& name, uint32_t rate);
// Both banks and the streamed files under the game folder; false with a
// message in problem.
bool WriteDemoSoundBanks(const std::string& gameFolder, std::string* problem);

}  // namespace tools
