// The program's entry.
//
// The client core sits above this layer, so the program hands its start-up
// and shutdown to ProgramMain before calling it (the program's own main does
// this in its start-up sequence).
#pragma once

using ExeClientProc = void (*)();

// startup runs on the main thread before it waits in IoRun and ends by
// creating the game context, or by asking for the exit; shutdown runs after
// IoRun returned.
void ExeSetClientProcs(ExeClientProc startup, ExeClientProc shutdown);

// Raises the timer resolution, runs the client start-up, waits in IoRun
// until the shutdown event is set, runs the client shutdown and restores
// the resolution. Returns 0.
int ProgramMain();
