// The video player's sound buffer, as the sound library provides it: the
// table the game installs for the video player at start.
#pragma once

#include "video/fmv_sound.h"

const FmvSoundService& ChorusVideoSound();
