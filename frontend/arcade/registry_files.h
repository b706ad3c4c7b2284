// The registry-export files beside the program: "Blazecore.reg",
// "world.reg", "NATIONAL.reg" and "REGIONAL.reg", read into the arcade key
// at start-up.
//
// This build imports none of them yet: the arcade key keeps what it holds.
#pragma once

// Returns the number of files imported.
int ImportRegistryFiles();
// Rewrites "Blazecore.reg" from the arcade key after a change of the
// counters or settings; false when it was not written (none is written
// yet: the arcade key itself holds every change).
bool ExportRegistryFile();
