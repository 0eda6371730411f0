// The shell of the platform, as the installer, the install-folder dialog,
// the paths layer and the address opener use it: special folders, shell
// links and Internet shortcuts, "open" of addresses and documents, folder
// browsing, GUIDs, and the few shell services that have no counterpart here.
//
// On this system:
// - special folders are the user's XDG folders (desktop and documents as the
//   user's user-dirs.dirs names them, the data and configuration homes) and
//   fixed machine folders; SysShellSetRoot moves them all below one folder;
// - links and Internet shortcuts are small text files of ours; in the folders
//   where Linux desktops look for launchers (the programs and start-menu
//   folders, the desktop) they are desktop entries (".desktop") instead, so
//   that they show in the menu and on the desktop (see SysShellGetLinkFile);
// - "open" hands an http or https address, or an existing document, to
//   xdg-open; nothing else is opened. Without a display it is only recorded;
// - elevated relaunch ("runas") does not exist: it is refused;
// - shell change notification and the game registry do nothing but record
//   the call; this is never a media-centre edition.
//
// Paths are in the program's form ("\" written, "/" accepted, fewer than
// SYS_MAX_PATH units). Failures return false or 0 and leave the reason in the
// calling thread's last error (sys/kernel/lasterror.h).
#pragma once

#include "sys/user/show.h"

#include "sys/fs/fs.h"

#include <cstdint>

// ---- Special folders ----

// Folder ids. Where each one is, with the home folder as ~:
//   DESKTOP               XDG_DESKTOP_DIR of user-dirs.dirs, else ~/Desktop
//   PERSONAL (documents)  XDG_DOCUMENTS_DIR of user-dirs.dirs, else ~/Documents
//   PROGRAMS, START_MENU  $XDG_DATA_HOME/applications (~/.local/share/applications)
//   APPDATA (roaming)     $XDG_CONFIG_HOME (~/.config)
//   LOCAL_APPDATA         $XDG_DATA_HOME (~/.local/share)
//   COMMON_PROGRAMS, COMMON_START_MENU   /usr/local/share/applications
//   COMMON_APPDATA        /var/lib
//   PROGRAM_FILES         /opt
//   COMMON_DESKTOP        none: Linux desktops have no desktop shared by all
//                         users (SYS_ERROR_NOT_SUPPORTED)
// user-dirs.dirs is read from $XDG_CONFIG_HOME; relative XDG settings are
// ignored, as the XDG rules say.
constexpr uint32_t SYS_SHELL_FOLDER_DESKTOP = 1;
constexpr uint32_t SYS_SHELL_FOLDER_COMMON_DESKTOP = 2;
constexpr uint32_t SYS_SHELL_FOLDER_START_MENU = 3;
constexpr uint32_t SYS_SHELL_FOLDER_COMMON_START_MENU = 4;
constexpr uint32_t SYS_SHELL_FOLDER_PROGRAMS = 5;
constexpr uint32_t SYS_SHELL_FOLDER_COMMON_PROGRAMS = 6;
constexpr uint32_t SYS_SHELL_FOLDER_PERSONAL = 7;
constexpr uint32_t SYS_SHELL_FOLDER_APPDATA = 8;
constexpr uint32_t SYS_SHELL_FOLDER_LOCAL_APPDATA = 9;
constexpr uint32_t SYS_SHELL_FOLDER_COMMON_APPDATA = 10;
constexpr uint32_t SYS_SHELL_FOLDER_PROGRAM_FILES = 11;
// Added to an id: make the folder, with its missing parents, when it is not
// there.
constexpr uint32_t SYS_SHELL_FOLDER_CREATE = 0x8000;

// The folder's full path, without a trailing separator, into path (chars
// units). Fails with SYS_ERROR_FILE_NOT_FOUND when the folder is not there
// (and was not to be made), with the error of the failed creation,
// SYS_ERROR_DIRECTORY when a file is in its place, SYS_ERROR_NOT_SUPPORTED
// for a folder this system lacks, SYS_ERROR_PATH_NOT_FOUND without a home
// folder, and SYS_ERROR_INSUFFICIENT_BUFFER when it does not fit; path is
// then empty.
// An unknown id is a fatal assertion.
bool SysShellGetFolderPath(uint32_t folder, char16_t* path, uint32_t chars);

// Puts every folder of the shell below root, a Linux path: the home folder
// becomes root/home (holding .config, .local/share and the user-dirs.dirs
// that is read), the machine folders root/opt, root/var/lib and
// root/usr/local/share/applications, and the top of folder browsing is root
// itself. The environment is not read while a root is set. Null goes back to
// the real folders. Tests use it.
void SysShellSetRoot(const char* root);

// ---- Shell links and Internet shortcuts ----

constexpr uint32_t SYS_SHELL_MAX_ARGUMENTS = 1024;     // units, terminator included
constexpr uint32_t SYS_SHELL_MAX_DESCRIPTION = 1024;
constexpr uint32_t SYS_SHELL_MAX_URL = 2084;           // bytes, terminator included

// A shell link. Every text is terminated; an empty one is not set.
struct SysShellLink {
    char16_t target[SYS_MAX_PATH];                  // a program, document or http(s) address
    char16_t arguments[SYS_SHELL_MAX_ARGUMENTS];    // one command-line string
    char16_t workingFolder[SYS_MAX_PATH];
    char16_t description[SYS_SHELL_MAX_DESCRIPTION];
    char16_t iconPath[SYS_MAX_PATH];
    int32_t iconIndex;
};

// Where a link or shortcut saved at path is kept. Below the programs,
// start-menu and common programs folders and on the desktop it is a desktop
// entry: the name with the extension ".desktop" in place of its own (".lnk",
// ".url"), made executable as launchers must be. Elsewhere it is path itself.
// False when path cannot be made absolute or the result does not fit.
bool SysShellGetLinkFile(const char16_t* path, char16_t* file, uint32_t chars);

// Writes the link, replacing a link that was there. The target must be set;
// texts may not hold line breaks or broken UTF-16, and a desktop entry's
// target and folders must be names a Linux path can hold
// (SYS_ERROR_INVALID_PARAMETER). The folder must exist.
bool SysShellSaveLink(const char16_t* path, const SysShellLink* link);
// Reads a link back. SYS_ERROR_NOT_SUPPORTED for a file that is not a link
// of ours, or one whose texts do not fit the record.
bool SysShellLoadLink(const char16_t* path, SysShellLink* link);

// An Internet shortcut: an address (UTF-8) and nothing else. The address must
// not be empty, hold controls, or be longer than SYS_SHELL_MAX_URL - 1 bytes.
bool SysShellSaveInternetShortcut(const char16_t* path, const char* url);
// Copies the address into url (chars bytes, terminated); SYS_ERROR_NOT_SUPPORTED
// as for links, SYS_ERROR_INSUFFICIENT_BUFFER when it does not fit.
bool SysShellLoadInternetShortcut(const char16_t* path, char* url, uint32_t chars);

// Deletes a link or shortcut where SysShellGetLinkFile keeps it; plain file
// deletion would miss the desktop entries.
bool SysShellDeleteLink(const char16_t* path);

// ---- Shell execution ----

// Show states (SYS_SW_*) are recorded; the programs that open things choose
// their own windows here.

// Runs a verb on a file. "open" (or a null verb) opens an http:// or https://
// address, or an existing regular file that is no program (no execute
// permission, and not named as a desktop entry, a script or the other
// platform's program: ".desktop", ".exe", ".bat", ".sh", ...), with the
// user's preferred application (xdg-open); file is resolved
// against directory when relative, parameters are recorded only. Anything
// else is refused with SYS_ERROR_ACCESS_DENIED and logged: other schemes,
// programs, the "runas" verb (there is no elevation here) and every other
// verb. A missing file fails with SYS_ERROR_FILE_NOT_FOUND or
// SYS_ERROR_PATH_NOT_FOUND. Every call is recorded, run or refused.
// Without a display, or with the "record" launcher, an open that would run is
// recorded and succeeds without running anything.
bool SysShellExecute(const char16_t* verb, const char16_t* file, const char16_t* parameters,
                     const char16_t* directory, int show);
// The same with UTF-8 texts.
bool SysShellExecute(const char* verb, const char* file, const char* parameters,
                     const char* directory, int show);

// Chooses how opens run: "xdg-open" always starts the launcher program,
// "record" never does, null or "auto" (the default) starts it when a display
// is there ($DISPLAY or $WAYLAND_DISPLAY). False for another name.
bool SysShellUseLauncher(const char* name);
// The launcher program, started with the address or the file's Linux path as
// its one argument; a name without "/" is looked up in $PATH. Null restores
// "xdg-open". Tests put a script of theirs here.
void SysShellSetLauncherProgram(const char* program);

// Refusals are logged through this procedure, one line each; the default
// writes the line to standard error. Returns the previous one; null restores
// the default.
using SysShellLogProc = void (*)(const char* line);
SysShellLogProc SysShellSetLogProc(SysShellLogProc proc);

// ---- Change notification, game registry, media centre ----

// The event of a folder whose contents changed (path1 is the folder).
constexpr uint32_t SYS_SHELL_NOTIFY_UPDATE_DIR = 0x1000;
// Recorded only: the desktops here watch their folders themselves. Either
// path may be null.
void SysShellChangeNotify(uint32_t event, const char16_t* path1, const char16_t* path2);

// A GUID, in the platform's field order.
struct SysGuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
// A new random GUID (version 4) from the kernel's random source.
bool SysCreateGuid(SysGuid* guid);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in capitals: returns the units
// written with the terminator (39), or 0 when chars is too small.
uint32_t SysGuidToString(const SysGuid* guid, char16_t* dst, uint32_t chars);

// The game registry: there is none here. Both calls are recorded and succeed.
bool SysShellGameExplorerAdd(const SysGuid* game, const char16_t* binaryPath,
                             const char16_t* installFolder);
bool SysShellGameExplorerRemove(const SysGuid* game);

// Never a media-centre edition here.
bool SysShellIsMediaCenter();

// Replaces every "%NAME%" in src by the value of the environment variable
// NAME; a name that is not set stays as written. Returns the units of the
// result with its terminator, which is written to dst only when chars holds
// them all; 0 for broken UTF-16 in src or UTF-8 in a value.
uint32_t SysExpandEnvironmentStrings(const char16_t* src, char16_t* dst, uint32_t chars);

// ---- The record ----

constexpr uint32_t SYS_SHELL_RECORD_EXECUTE = 1;
constexpr uint32_t SYS_SHELL_RECORD_CHANGE_NOTIFY = 2;
constexpr uint32_t SYS_SHELL_RECORD_GAME_ADD = 3;
constexpr uint32_t SYS_SHELL_RECORD_GAME_REMOVE = 4;

constexpr uint32_t SYS_SHELL_RECORD_CHARS = 2084;   // longer texts are cut
// The last calls kept; older ones are dropped.
constexpr uint32_t SYS_SHELL_RECORD_KEPT = 256;

// One recorded call. The texts, per kind:
//   EXECUTE        verb ("open" for a null verb), file, parameters, directory
//   CHANGE_NOTIFY  file = path1, parameters = path2
//   GAME_ADD       file = the GUID (SysGuidToString), parameters = binary path,
//                  directory = install folder
//   GAME_REMOVE    file = the GUID
struct SysShellRecord {
    uint32_t kind;
    uint32_t result;      // 0, or the error the call failed with
    uint32_t value;       // EXECUTE: the show state; CHANGE_NOTIFY: the event
    bool launched;        // EXECUTE: the launcher program was started
    char16_t verb[16];
    char16_t file[SYS_SHELL_RECORD_CHARS];
    char16_t parameters[SYS_SHELL_RECORD_CHARS];
    char16_t directory[SYS_SHELL_RECORD_CHARS];
};
uint32_t SysShellGetRecordCount();
// Record index, oldest first; false past the end.
bool SysShellGetRecord(uint32_t index, SysShellRecord* record);
void SysShellClearRecord();

// ---- Folder browsing (the install-folder dialog's tree) ----

constexpr uint32_t SYS_SHELL_ITEM_HAS_SUBFOLDERS = 1;   // it may hold subfolders to list
constexpr uint32_t SYS_SHELL_ITEM_LINK = 2;             // reached through a symbolic link

struct SysShellFolderItem {
    char16_t path[SYS_MAX_PATH];    // full path
    char16_t name[SYS_MAX_PATH];    // what the tree shows
    uint32_t flags;                 // SYS_SHELL_ITEM_*
};

// The top of the tree: the file system's root ("/"), or the root set by
// SysShellSetRoot.
bool SysShellGetBrowseRoot(SysShellFolderItem* item);

// Lists the subfolders of a folder, in the order the file system gives them.
// Hidden folders (names starting with ".") are left out, and so are folders
// where another file system is mounted unless it is a local disk or a memory
// file system: network shares, removable and optical media, and the
// kernel's own file systems (proc, sys, devices) do not appear. Names that
// cannot be program paths are skipped. Null with the last error when the
// folder cannot be read. End with SysShellEndBrowse.
struct SysShellBrowse;
SysShellBrowse* SysShellBeginBrowse(const char16_t* folder);
// The next subfolder; false with SYS_ERROR_NO_MORE_FILES after the last.
bool SysShellNextFolder(SysShellBrowse* browse, SysShellFolderItem* item);
void SysShellEndBrowse(SysShellBrowse* browse);

// The folder above path, without a trailing separator ("\" for a folder at
// the top of the file system). False at the browse root and at "\".
bool SysShellGetParentFolder(const char16_t* path, char16_t* parent, uint32_t chars);
// What the tree shows for a folder: its last name, "/" for the browse root.
bool SysShellGetDisplayName(const char16_t* path, char16_t* name, uint32_t chars);
// The order of names in the tree: ignoring case first, then by case;
// negative, 0 or positive.
int SysShellCompareNames(const char16_t* a, const char16_t* b);
