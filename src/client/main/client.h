// The client core's start-up and shutdown around the main thread's wait.
#pragma once

// Runs on the main thread before IoRun. Ends by creating the game context,
// or by asking for the exit when the client has nothing to run.
void ClientStartup();
// Runs on the main thread after IoRun returned.
void ClientShutdown();
