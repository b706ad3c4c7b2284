// "Options - Sound Screen": the master, effects and music volumes of the
// game database (heard at once), the engine, explosion and shooting volumes
// of the registry, the music during races and the attract demo's sound;
// everything is stored when the page is left with "ok".
#include <algorithm>
#include <cstdint>

#include "frontend/arcade/names.h"
#include "frontend/arcade/registry_store.h"
#include "frontend/operator/operator_pages.h"
#include "frontend/operator/operator_widgets.h"
#include "frontend/ui/ui_process.h"
#include "frontend/ui/ui_resources.h"
#include "frontend/ui/ui_slider.h"
#include "gamedata/game_config.h"
#include "gamedata/gamedb.h"
#include "gamedata/race_selection.h"
#include "kernel/texts.h"
#include "sound/audio_front.h"

UiPage gOptionsSoundScreenPage = {OptionsSoundInit, OptionsPageExit, OptionsSoundUpdate, nullptr,
                                  nullptr, "Options - Sound Screen"};

namespace {

constexpr int kTextOk = 3;
constexpr int kTextSound = 211;
constexpr int kTextMaster = 212;
constexpr int kTextEffects = 213;
constexpr int kTextMusic = 214;
constexpr int kTextMusicInGame = 217;
constexpr int kTextDemoSound = 571;
constexpr int32_t kVolumeMax = kOperatorVolumeMax;
constexpr int32_t kPreviewTrack = 8;
constexpr int32_t kMissingVolume = 20;

enum Slider { kMaster, kEffects, kEngine, kExplosions, kShootings, kMusic, kSliderCount };

struct SoundPage {
  SliderWidget* sliders[kSliderCount] = {};
  Selector* musicInGame = nullptr;
  Selector* demoSound = nullptr;
  TextButton* ok = nullptr;
};
SoundPage gSound;

// What this page last applied, for the whole run: -1 is no widget's value,
// so the first visit applies everything once.
int32_t gLastMasterVolume = -1;
int32_t gLastMusicVolume = -1;
int32_t gLastEffectsVolume = -1;
int32_t gLastMusicInGame = -1;

int32_t Value(Slider s) { return gSound.sliders[s] ? gSound.sliders[s]->GetValue() : 0; }

const char* const kSliderSettings[kSliderCount] = {"master volume", "effects volume", "EngineVolume",
                                                   "ExplosionsVolume", "ShootingsVolume", "music volume"};

void SetSlider(Slider s, int64_t value) {
  SetSliderShown(gSound.sliders[s], value, kSliderSettings[s]);
}

}  // namespace

void OptionsSoundInit() {
  LogOperatorPage(gOptionsSoundScreenPage.name);
  FillOffOnLabels();
  BuildTitleBackground(GetText(kTextSound), true);
  gSound = SoundPage{};
  const char* labels[kSliderCount] = {GetText(kTextMaster), GetText(kTextEffects), "Engine Volume",
                                      "Explosions Volume", "Shootings Volume", GetText(kTextMusic)};
  // The labels stand 30 units apart; the master's bar sits 5 units below
  // its label's line, the others 10.
  float y = 380.0f;
  for (int i = 0; i < kSliderCount; ++i, y -= 30.0f) {
    const float below = i == 0 ? 5.0f : 10.0f;
    const float bar[4] = {415, y - below, 615, y - below + 25};
    gSound.sliders[i] = NewSlider(40, y, labels[i], gStyleMain15White, bar, true, kSlideFromRight);
    if (gSound.sliders[i]) gSound.sliders[i]->SetRange(0, kVolumeMax);
  }
  gSound.musicInGame = NewOptionSelector(40, 175, GetText(kTextMusicInGame), gOffOnLabels, 2);
  gSound.demoSound = NewOptionSelector(40, 150, GetText(kTextDemoSound), gOffOnLabels, 2);
  gSound.ok = NewGreenButton({40, 30, 440, 55}, GetText(kTextOk));
  WarpTo(gSound.ok);
  OptionsSoundLoad();
}

void OptionsSoundLoad() {
  SetSlider(kMaster, gGameDb.GetMasterVolume());
  SetSlider(kEffects, gGameDb.GetEffectsVolume());
  SetSlider(kEngine, gEngineVolume);
  SetSlider(kExplosions, gExplosionsVolume);
  SetSlider(kShootings, gShootingsVolume);
  SetSlider(kMusic, gGameDb.GetMusicVolume());
  if (gSound.musicInGame) gSound.musicInGame->SetIndex(gGameDb.IsMusicInGame() ? 1 : 0);
  if (gSound.demoSound)
    gSound.demoSound->SetIndex(RegGetInt("DemoSound", kDemoSoundDefault) == 1 ? 1 : 0);
}

void OptionsSoundUpdate() {
  bool masterChanged = false;
  if (Value(kMaster) != gLastMasterVolume) {
    gLastMasterVolume = Value(kMaster);
    gGameDb.SetMasterVolume(uint32_t(gLastMasterVolume));
    SetEffectVolumes(0);
    masterChanged = true;
  }
  if (masterChanged || Value(kMusic) != gLastMusicVolume) {
    gLastMusicVolume = Value(kMusic);
    gGameDb.SetMusicVolume(uint32_t(gLastMusicVolume));
    SetEffectVolumes(0);
    UpdateMusicVolume();
  }
  if (masterChanged || Value(kEffects) != gLastEffectsVolume) {
    gLastEffectsVolume = Value(kEffects);
    gGameDb.SetEffectsVolume(uint32_t(gLastEffectsVolume));
    gGameDb.SetMenuVolume(uint32_t(gLastEffectsVolume));
    SetEffectVolumes(0);
  }
  const int32_t musicInGame = IndexOf(gSound.musicInGame, 0);
  if (musicInGame != gLastMusicInGame) {
    gLastMusicInGame = musicInGame;
    if (musicInGame == 0)
      StopMusic();
    else
      PlayMusicTrack(kPreviewTrack);
  }
  if (!Activated(gSound.ok)) return;
  // The menu sounds a quarter louder than the effects once the page is
  // left; while it is open they follow the effects.
  const int32_t effects = Value(kEffects);
  gGameDb.SetMasterVolume(uint32_t(Value(kMaster)));
  gGameDb.SetEffectsVolume(uint32_t(effects));
  gGameDb.SetMusicVolume(uint32_t(Value(kMusic)));
  gGameDb.SetMenuVolume(uint32_t(std::min(kVolumeMax, effects + effects / 4)));
  RegSetInt("EngineVolume", Value(kEngine));
  RegSetInt("ExplosionsVolume", Value(kExplosions));
  RegSetInt("ShootingsVolume", Value(kShootings));
  gEngineVolume = RegGetInt("EngineVolume", kMissingVolume);
  gExplosionsVolume = RegGetInt("ExplosionsVolume", kMissingVolume);
  gShootingsVolume = RegGetInt("ShootingsVolume", kMissingVolume);
  gGameDb.SetMusicInGame(musicInGame != 0);
  gDemoSound = IndexOf(gSound.demoSound, 0) == 1 ? 1 : 0;
  RegSetInt("DemoSound", gDemoSound);
  SetEffectVolumes(0);
  StopMusic();
  UiGotoPage(&gOptionsScreenPage);
}
