// The graphics device of a run. The pregame UI makes and configures it when
// it exists; until then the start-up makes it just before the UI would
// start, in the windowed mode, so that every run has the device the rest
// of the client draws with.
#pragma once

// False when the back end refused the device (logged).
bool MainGrCreateDevice();
// Nothing when there is none.
void MainGrDestroyDevice();
