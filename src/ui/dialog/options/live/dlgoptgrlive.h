// The Graphics page's settings reach the program's world: the map's and the
// agent views' preferences and post-processing.
#pragma once

// Installs the real modules under the page (at start-up).
void UiOptGraphicsUseLiveWorld();
