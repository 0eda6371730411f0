// The local archive: the one archive file of the installation ("Zv.dat" in
// the program's folder), the process's default archive, handed to the file
// client as its archive interface; and the install of content from the
// installation discs into it.
#pragma once

#include "base/file/file.h"
#include "net/filecli/filecli.h"

#include <cstdint>

// Counts a user; with open, also opens the archive when it is not open yet.
// False when it cannot be opened (the error window says why).
bool DnArchiveOpen(bool open);
void DnArchiveRelease();
// Either value also commits the pending changes at once.
void DnArchiveSetAutoCommit(bool on);
const FileCliArchive* DnArchiveGetInterface();
// The open archive, or null when no user opened it.
HArchive DnArchiveGet();
// The folder the archive opens in; empty (the default): the program's folder.
void DnArchiveSetFolder(const char16_t* folder);

// Installs from the discs recorded at installation. True when there is
// nothing to install or every disc was copied, false when the user gave up.
bool DnDiscInstall();

// The windows of the download front end: the repair window, the install
// window with its disc prompt, and the error window. Until the dialog kit
// registers them, nothing shows: progress is logged, a disc prompt gives up
// and an error is logged.
struct DnWindowOps {
    // done of total; done == total ends the window.
    void (*repairProgress)(uint32_t done, uint32_t total);
    void* (*installCreate)();
    void (*installDestroy)(void* window);
    // Sets the percent bar; false when the window no longer exists.
    bool (*installSetPercent)(void* window, uint32_t percent);
    // Handles pending window messages; false when the window no longer exists.
    bool (*installPump)(void* window);
    // Asks for disc n: true to look again, false when the user gave up.
    bool (*discPrompt)(void* window, uint32_t disc);
    void (*errorShow)(const char16_t* text);
};
void DnSetWindowOps(const DnWindowOps* ops);
// The error window (logged until the dialog kit registers it).
void DnErrorShow(const char16_t* text);

// The disc install's progress: bytes of the discs before this one, of the
// whole series and of this disc's share, and the last display.
struct DnDiscProgress {
    void* window;
    uint64_t sectionByteStart;
    uint64_t seriesBytes;
    uint64_t discBytes;
    uint32_t lastDisplayMs;
};
// done of total bytes of this disc's copy: shows the series percent at most
// every 500 ms; false when the window no longer exists (the copy stops).
bool DnDiscCopyProgress(DnDiscProgress* progress, uint64_t done, uint64_t total);
// The series percent, at most 100.
uint32_t DnDiscPercent(const DnDiscProgress& progress, uint64_t done, uint64_t total);
