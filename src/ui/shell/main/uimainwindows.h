// The game view's answers to the game modules' notices and the windows it
// makes by name, as one list: the program installs it for play, and so do
// the clients that tests and tools run in its place, so that a window the
// program shows is a window they show.
#pragma once

// Before the game view is made; once.
void UiMainInstallGameWindows();
