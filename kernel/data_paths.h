// The data folders: bare file names turned into paths under them.
//
// Paths use the game's own form ("data\models\x.qz4"); the file layer maps
// them onto the disk. Each builder writes into its own 260-byte buffer and
// returns it: a result is used or copied before the same builder is called
// again. A name that would make the path longer than 259 characters does not
// fit: the builder then returns "" (no file has that name) and says so on the
// debugger output, so a long name from a data file never runs past the
// buffer. Window thread only.
#pragma once

constexpr int kDataPathSize = 260;

const char* ModelPath(const char* name);    // "data\models\" + name
const char* TexturePath(const char* name);  // the texture folder + name
const char* SoundPath(const char* name);    // "data\sounds\" + name
const char* FmvPath(const char* name);      // "data\fmv\" + name
const char* TrackPath(const char* name);    // "data\models\tracks\" + name
const char* CarPath(const char* name);      // "data\models\car\" + name
const char* GhostFolder();                  // "data\ghosts\"
const char* ReplayFolder();                 // "data\replays\"

// The folder of a car class by car model number: 17-23 fast, 24-34 killer,
// 35-45 rounder, 46-52 steady, 53-57 secret; any other number has none
// (nullptr).
const char* CarClassFolder(int model);

// Sets the folder TexturePath builds on, with a final "\" added when it has
// none; nullptr is ignored, and so is a folder too long for its buffer (the
// old folder stays). The display start sets "data\textures\"; track and
// interface loaders set their own.
void SetTextureFolder(const char* folder);
