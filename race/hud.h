// The race HUD: speed, revolutions and gear, the energy and gun bars, the
// held and running power-ups, the race timer, laps, places, lap times and
// records, the score, and in the attract demo the coin prompts, the credit
// count, the logo and the credits roll over the demo race.
//
// HudStart is the first run of the HUD process the race start creates;
// HudUpdate is that process's frame function, following the viewed car; and
// HudDraw is called by the 3D render pass after the scene of each viewport.
// Everything is placed in a HUD space at least 640 x 480 and scaled to the
// current viewport. Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>

struct CarBase;
class N3D_FONT;
struct N3D_MATERIAL;
struct N3D_TEXTURE;
struct Process;

// The HUD's three fonts.
enum class HudFont { kMain, kBigNumbers, kSmall };

// What the HUD takes from the front end, which stands above the race: its
// fonts (loaded with the UI resources at every scene start), the race time
// text, the place text and the hand-over to the post-race pages. Each is
// installed by the front end; without a font nothing is written, without
// the formatters times show as "--:--.--" and places as their number.
struct HudServices {
  N3D_FONT* (*font)(HudFont which) = nullptr;
  void (*formatRaceTime)(char* out, size_t outSize, float seconds) = nullptr;
  void (*formatOrdinal)(char* out, size_t outSize, int32_t n) = nullptr;
  // The place line's hand-over: the viewed car, wrecked, too slow, its place.
  void (*postRaceCar)(CarBase* car, bool wrecked, bool tooSlow, int32_t place) = nullptr;
  void (*beginPostRace)() = nullptr;
  // The race is the Destroyer race; the network race is over for this
  // machine (then nothing is drawn).
  bool (*destroyerRace)() = nullptr;
  bool (*networkRaceOver)() = nullptr;
};
void SetHudServices(const HudServices& services);
const HudServices& GetHudServices();

// The values the cabinet's LED display shows, written by HudDraw and read by
// the car process when it sends the LED race frame.
struct HudLedValues {
  float speed = 0.0f;          // as displayed, km/h or mph
  int32_t revolutions = 0;     // min(200, 1 + rpm x 199 / 7000)
  float energy = 0.0f;         // of the maximum
  float gunEnergy = 0.0f;      // of 100
  int32_t heldPowerUp = 10;    // the held kind + 9, 10..19
};
extern HudLedValues gHudLed;

// The HUD's materials; null until HudStart made them (and again after the
// HUD process has stopped).
struct HudMaterials {
  N3D_MATERIAL* text = nullptr;
  N3D_MATERIAL* secondText = nullptr;
  N3D_MATERIAL* fadingText = nullptr;
  N3D_MATERIAL* warning = nullptr;
  N3D_MATERIAL* bonus = nullptr;
  N3D_MATERIAL* amber = nullptr;
  N3D_MATERIAL* logo = nullptr;
  N3D_MATERIAL* shape = nullptr;
  N3D_MATERIAL* revolutionBars = nullptr;
  N3D_MATERIAL* black = nullptr;  // the demo's closing fade
};
extern HudMaterials gHudMaterials;

// The power-up icons by kind; kinds 0, 1 and 10 have none.
constexpr int kHudIconCount = 12;
extern N3D_TEXTURE* gHudIcons[kHudIconCount];

// The HUD space of the current draw: W x H and the scales to the viewport.
struct HudSpace {
  float width = 640.0f, height = 480.0f;
  float sx = 1.0f, sy = 1.0f;
  // The viewport's top-left corner on the device's screen, whose y runs
  // upwards from the bottom.
  float left = 0.0f, top = 480.0f;
};
// Works the HUD space out from a viewport's size.
HudSpace HudSpaceFor(int viewportWidth, int viewportHeight);
extern HudSpace gHudSpace;

// The HUD process: HudStart runs once, then HudUpdate every frame.
uint32_t HudStart(Process* p);
uint32_t HudUpdate(Process* p);
// Draws the HUD over the current viewport's picture.
void HudDraw();
void HudSetVisible(bool on);
bool HudIsVisible();
// The car the HUD follows, or null.
CarBase* HudViewedCar();
// The viewed car's engine speed in revolutions per minute; 0 without car or
// engine.
float GetViewedCarRpm();

// Drawing in HUD space.
void HudText(const char* text, float x, float y, float height, N3D_FONT* font);
void HudTextScaled(const char* text, float x, float y, float height, N3D_FONT* font, float scale);
// x of a text centred across the HUD space.
float HudCentredX(const char* text, float height, N3D_FONT* font);
// The height, at most the given one, at which the text drawn from x ends
// by the right edge (HUD units).
float HudFitHeight(const char* text, float x, float right, float height, N3D_FONT* font);
void HudTriangle(float x0, float y0, float x1, float y1, float x2, float y2, const float* c0,
                 const float* c1, const float* c2);
// The current texture over the rectangle, its aspect kept.
void HudTexturedRect(float x0, float y0, float x1, float y1, const N3D_TEXTURE* texture);
// A bar of the given length whose bottom edge lies at y and top edge 11.322
// higher; lean 0 shifts the top edge 6.327 right, lean 1 the bottom edge.
void HudBar(float x, float y, float length, const float* startColour, const float* endColour, int lean);
// The demo's closing fade starts again from nothing (the credits roll's
// rewind).
void HudResetDemoFade();
// Makes the material current on the device.
void HudUseMaterial(N3D_MATERIAL* material);
N3D_FONT* HudGetFont(HudFont which);
