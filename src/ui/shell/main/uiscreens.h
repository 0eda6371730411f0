// The Game frame's screens and dialogs that exist in this build, each from
// its own module. The start-up installs them before the UI starts; the
// others stay the Game frame's blank stand-ins until their modules come.
#pragma once

#include "ui/shell/uigame.h"

// The classes the product's Game frame makes its children with.
UiGameScreenClasses UiMainScreenClasses();

// Hands them to the Game frame (UiGameSetScreenClasses).
void UiMainInstallScreens();
// The re-login dialog for the re-login box and the re-authentication panel
// (UiMainInstallScreens calls it).
void UiMainInstallReauth();
