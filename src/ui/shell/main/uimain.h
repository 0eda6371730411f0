// The UI's part of the program's start-up seam: the start-up calls the UI
// through the subsystem table (client/main/mainseam.h) once this is
// installed, and the UI takes over the graphics device the start-up made.
#pragma once

// Installs the UI's members of the table and the client interface's start
// and shutdown (the others stay as they are).
// Before MainStartup.
void UiInstallMainSubsystems();
