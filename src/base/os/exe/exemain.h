// The program's entry, its data folder and its application value.
//
// The client core sits above this layer, so the program hands its start-up
// and shutdown to ProgramMain before calling it (the program's own main does
// this in its start-up sequence).
#pragma once

#include <cstdint>

using ExeClientProc = void (*)();

// startup runs on the main thread before it waits in IoRun and ends by
// creating the game context, or by asking for the exit; shutdown runs after
// IoRun returned.
void ExeSetClientProcs(ExeClientProc startup, ExeClientProc shutdown);

// Raises the timer resolution, runs the client start-up, waits in IoRun
// until the shutdown event is set, runs the client shutdown and restores
// the resolution. Returns 0.
int ProgramMain();

// The folder for the program's own files (log, crash reports): copies it
// into dst. Until one is set, asking fixes it to the program's folder.
void OsGetDataDir(uint32_t dstChars, char16_t* dst);
// Sets the data folder once: ignored when one is set or was already fixed
// by OsGetDataDir. Start-up sets the per-user data folder here.
void OsSetDataDir(const char16_t* path);

// The product's name (at most 255 characters; "The application" until set)
// and a value the crash report shows as set or not.
void OsSetApplicationName(const char* name, uint32_t value);
uint32_t OsGetApplicationValue();
