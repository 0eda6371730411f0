// Where this copy of the program stands among installations: the install
// texts and registry folder, and the check at start-up that may start the
// registered copy, uninstall, or let this copy run.
#pragma once

#include <cstdint>

// Hands the install services the built-in install texts and the program's
// game id, which also fixes the registry folder. Once per run.
void MainInstInit();
// True to run on, false to end this run (another copy was started, the
// installation was removed, the dialog was closed, or this user may not
// change the installation). flag goes on to the dialog.
bool MainInstCheck(uint32_t flag);
// Whether MainInstCheck found this copy to be the installed one.
bool MainInstIsInstalled();
