// Installation, uninstallation and shell integration, and the install-folder
// dialog.
//
// An installation is a list of actions, each able to do and undo one change
// (a folder, the program file, a shortcut, a web link, a registry value).
// The list runs in order, in machine-wide places when this user may change
// them and in the user's own places otherwise (the first machine-wide
// registry write that is refused switches to them), and is undone in
// reverse order when a required action fails. Uninstallation builds the
// same list for the registered program and undoes all of it.
//
// Places on this system: the registry hives of sys/registry (the machine
// hive is writable by the administrator alone), the start menu and desktop
// of sys/shell (shortcuts there are desktop entries), the per-user data
// folder in the user's documents.
//
// The program file carries no extension here (PROGRAM_EXT); the installer
// builds every program name with it.
#pragma once

#include "sys/shell/shell.h"
#include "sys/user/user.h"

#include <cstdint>

// ---- Texts and the registry folder ----

// The install texts, as InstallSetRegistryFolder takes them (UTF-8).
constexpr uint32_t INSTALL_TEXT_COUNT = 15;
constexpr uint32_t INSTALL_TEXT_PRODUCT = 0;          // "Zavrenne"
constexpr uint32_t INSTALL_TEXT_LOCATION = 1;         // "&Location"
constexpr uint32_t INSTALL_TEXT_FOLDERS = 2;          // "&Folders"
constexpr uint32_t INSTALL_TEXT_SELECT_FOLDER = 3;    // "Select installation folder"
constexpr uint32_t INSTALL_TEXT_INVALID_FOLDER = 4;   // "Invalid folder name"
constexpr uint32_t INSTALL_TEXT_CANNOT_CREATE = 5;    // "Error: unable to create folder."
constexpr uint32_t INSTALL_TEXT_OK = 6;
constexpr uint32_t INSTALL_TEXT_CANCEL = 7;
constexpr uint32_t INSTALL_TEXT_PROGRAM_FILES = 8;    // "C:\Program Files"
constexpr uint32_t INSTALL_TEXT_WEB_SITE = 9;         // "Zavrenne Web Site"
constexpr uint32_t INSTALL_TEXT_SUPPORT_SITE = 10;    // "Zavrenne Support Web Site"
constexpr uint32_t INSTALL_TEXT_WEB_ADDRESS = 11;
constexpr uint32_t INSTALL_TEXT_SUPPORT_ADDRESS = 12;
constexpr uint32_t INSTALL_TEXT_DISK_SPACE = 13;      // format: required, available (MB)
constexpr uint32_t INSTALL_TEXT_UNINSTALLED = 14;     // "Uninstall Successful"

// Stores the texts and the product's game id, and fixes the registry folder
// "Software\Morwick\<product>" (ProgramGetName). Once per process.
void InstallSetRegistryFolder(const char* const texts[INSTALL_TEXT_COUNT], const SysGuid* game);

// The localized product name (install text 0).
const char16_t* IInStrGetLocalizedGameName();
const char* InstallGetText(uint32_t index);
void InstallGetTextWide(uint32_t index, uint32_t chars, char16_t* buffer);

// A control's text from an install text; control id 0 is the dialog itself.
struct InstallDialogText {
    int controlId;
    uint32_t textIndex;
};
void InstallSetDialogTexts(SysHwnd dialog, uint32_t count, const InstallDialogText* texts);

// ---- Registered values (the user's hive first, then the machine's) ----

// True with the full path of the registered program ("Path"); false with
// an empty path when none is registered or it is no valid path.
bool InstallGetRegistryPath(uint32_t chars, char16_t* path);
// The disc path ("CD"), empty when missing.
void InstallGetDiscPath(char16_t* path, uint32_t chars);
// "Territory", or -1 when missing.
int32_t InstallGetTerritory();
// Write "Territory", or "Chapter <n>" = "1", in the hive that holds "Path";
// nothing without a valid "Path".
void InstallSetTerritory(uint32_t territory);
void InstallSetChapter(uint32_t chapter);

// The per-user data folder: before version 6 of the system the program's
// folder, later the user's documents folder with the localized product name.
void InstallGetUserDataPath(char16_t* path, uint32_t chars);

// A special folder (SYS_SHELL_FOLDER_*, with SYS_SHELL_FOLDER_CREATE where
// it must exist); false with an empty path when there is none.
bool InstallGetSpecialFolder(uint32_t folder, uint32_t chars, char16_t* path);

// ---- Installing ----

// Installs the program image (data, signed: see ospatchsign.h) as target and
// starts it (OsPatchApply, with image). An image that is not validly signed
// is refused before anything changes. True when installed and started; false
// when refused or when a required action failed and everything was undone.
bool InstallRun(const void* data, uint32_t bytes, const char16_t* target, bool image);

// Undoes the registered installation in the places where it was registered,
// deletes the registry folder in both hives and says so in a message box.
// Nothing happens without a valid registered "Path".
void InstallUninstall();

// True when the program may install machine-wide now: before version 6 of
// the system always; later when this user may write the machine-wide places
// (the machine registry hive). Otherwise false, after setting the elevation
// flag (user account control on, or the system is 6.2 or later, and the
// program file is the program's) or telling the user in a message box.
bool InstallIsAdmin();

// At shutdown: when the elevation flag is set, starts the program again
// with administrator rights and this run's arguments, less secrets. (This
// system has no such start: the shell refuses it and logs the refusal.)
void OsRunElevated();
// At shutdown on request: starts the media-centre shell, on a media-centre
// edition of the system only (never this one).
void OsRunMediaCenter();

// ---- The install-folder dialog ----

// Free space a folder's disk must have, in units of 1000000 bytes.
constexpr uint32_t INSTALL_SPACE_MB_NT = 3600;
constexpr uint32_t INSTALL_SPACE_MB_9X = 2000;

// Shows the dialog with path as the proposal; true with the confirmed folder
// in path, false when the user cancelled.
bool InstallChooseFolder(uint32_t chars, char16_t* path);
// The folder proposed for a new installation.
void InstallGetDefaultFolder(uint32_t chars, char16_t* folder);
// True when the folder can take the installation: it can be made, a file
// can be written in it, and its disk has the space. Otherwise false after a
// message box (owned by owner, or else the program's current dialog window). What the test
// made is removed again; folders that were there before stay.
bool InstallValidateFolder(SysHwnd owner, uint32_t chars, char16_t* path);
// Makes the folder (with missing parents) and writes and deletes a scratch
// file in it. 0, or the system's error (3 for an empty path). On success
// path holds the full path, and created (chars units) the highest level
// this test made, empty when the folder was there.
uint32_t InstallTestFolder(uint32_t chars, char16_t* path, char16_t* created);
