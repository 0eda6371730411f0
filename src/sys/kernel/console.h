// The console's close request: what the platform delivers when the user
// ends a program that runs from a terminal (Ctrl+C, the terminal closing)
// or the session asks it to end. Here: SIGINT, SIGTERM and SIGHUP.
#pragma once

// Calls handler on a thread of its own, once per request, instead of letting
// the signal end the process. The handler may take locks and post work; it
// runs while the rest of the program goes on. Null restores the default
// (the signal ends the process). Install once from the start-up sequence.
using SysConsoleCloseHandler = void (*)();
void SysSetConsoleCloseHandler(SysConsoleCloseHandler handler);
