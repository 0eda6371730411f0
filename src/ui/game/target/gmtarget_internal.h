// What the status windows' tests reach beside the public header.
#pragma once

#include "engine/frame/frame.h"

// The class the status control makes its bars with (the game's stat bar;
// null puts it back). Tests put a recording class over the real bar.
void GmAgentStatusSetBarClass(FrameProc proc);
// The class of the target window's tooltip chrome (null: the game's).
void GmAgentSelectionSetChromeClass(FrameProc proc);
