// The track's racing lines, built from the samples of its two rail files.
//
// Here only the least the player controls need: building a line from its
// loaded samples does nothing yet.
#pragma once

// Builds line 0 or 1 and its section table from the samples loaded by the
// player controls (GetGhostPath).
void RailBuildFromSamples(int line);
