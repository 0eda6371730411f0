// The start-up update screen: waits for a file server, updates the program
// when the server offers another one, runs the disc install when asked,
// and fetches the content needed before play (manifest 0), showing progress
// in a window of the dialog kit. In installation mode the same screen asks
// for the folder and installs the program there. Also the installation-
// options dialog of the client core's install-location check. Client
// context (the options dialog: the start-up thread); pumped explicitly.
#pragma once

#include "net/filecli/filecli.h"

#include <cstdint>

constexpr uint32_t DN_SPLASH_STEP_MS = 10;

// Choices of the installation-options dialog.
enum EDnInstallChoice : uint32_t {
    DN_INSTALL_RUN = 0,
    DN_INSTALL_REINSTALL = 1,
    DN_INSTALL_UNINSTALL = 2,
    DN_INSTALL_LOST = 3,   // the window was lost
};
uint32_t DnInstallOptionsRun(const char16_t* installPath, bool uninstallRequest);

// True: go on into the game.
bool DnSplashRun(uint32_t installMode, bool imageSwitch, bool updateOrRepair, const char16_t* patchArg);
void DnSplashClose();
// Installs (installation mode) or applies (self-update) the downloaded
// program file over this program; a program image that is not validly
// signed is refused.
bool DnPatchApply(uint32_t programFileId);

// Registers the screen with the download front end (DownloadSetSplash) and
// the dialog kit's windows (DnDlgInstall). Once at start-up.
void DnSplashInstall();

// The phase texts of the progress window (at most 64 characters): by the
// tracker's phase, bytes and rate.
void DnProgressPhaseText(uint32_t phase, uint32_t bytes, uint32_t rate, char16_t* text, uint32_t chars);
// The file-count text: empty for -1.
void DnProgressCountText(int32_t remaining, char16_t* text, uint32_t chars);

// The connecting indicator's bar after t ms: fills ever more slowly.
uint32_t DnSplashIndicatorFill(uint32_t t);

// For tests: called on the screen's thread after each step's window update,
// so that a test can play the user (null: none).
using DnSplashStepHook = void (*)();
void DnSplashSetStepHook(DnSplashStepHook hook);
// For tests: the start-up window now (null when none), its kind and state.
class DnDialog;
DnDialog* DnSplashWindow();
bool DnSplashIsInstaller();
uint32_t DnSplashWindowState();
