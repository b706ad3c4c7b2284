// The UI's resources of a scene: made at every scene start before the UI
// process, freed at every scene end after the world has stopped.
//
// Here only the least the page switch needs: the page state is reset at the
// start, and the current page is left at the end; the fonts, styles and
// cursor come with them.
#pragma once

// Resets the page switch and the draw to their idle state: no current or
// pending page, nothing shown, fade 0, not freeing.
void UiLoadResources();
// Calls the current page's exit (not its hidden), destroys its widgets and
// forgets it; its input tasks went with the world.
void UiFreeResources();
