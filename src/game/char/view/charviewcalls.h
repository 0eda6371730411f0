// The character views as the character client's message handlers reach
// them (CharCliSetViewCalls). Game thread only.
#pragma once

// Fills the character client's view calls with the views' entry points;
// CharViewCallsRemove empties them again.
void CharViewCallsInstall();
void CharViewCallsRemove();
