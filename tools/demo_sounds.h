// The demo data set's sounds: synthesised by program (tones, chirps, noise
// bursts and looping hums), the same bytes on every build. Written as the
// two banks the game loads, "Data/sounds/qz_sound.slv" (22050 Hz) and
// "Data/sounds/qz_snd11.slv" (11025 Hz, for the reduced sound).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

constexpr int kDemoSoundCount = 96;

// Sound id's WAVE image: 16-bit mono at rate.
std::string DemoSoundWave(int id, uint32_t rate);
// Both banks under the game folder; false with a message in problem.
bool WriteDemoSoundBanks(const std::string& gameFolder, std::string* problem);

}  // namespace tools
