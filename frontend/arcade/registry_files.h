// The registry-export files beside the program: "Blazecore.reg",
// "world.reg", "NATIONAL.reg" and "REGIONAL.reg", read into the arcade key
// at start-up.
//
// This build imports none of them yet: the arcade key keeps what it holds.
#pragma once

// Returns the number of files imported.
int ImportRegistryFiles();
