// The program's play requests, reconnect dialog and screenshot key: the
// modules the Game and Root frames call through their hooks.
#pragma once

// Before the UI starts.
void ZvInstallPlay();
