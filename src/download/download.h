// The download interface: what the rest of the client calls to get content.
// Callers name content by base id and learn of its arrival by polling the
// archive (ArchiveFileExists) or through a completion callback. Requests of
// one frame travel together once the client is past its start-up, and the
// cancelable ones are kept so that they can be cancelled, suspended and
// resubmitted together. Also the start-up and shutdown of the whole
// download front end. Game context only (start-up and shutdown: the
// default context); no lock of its own.
#pragma once

#include <cstdint>

// Request flags.
constexpr uint32_t DOWNLOAD_FLAG_CANCELABLE = 0x1;
constexpr uint32_t DOWNLOAD_FLAG_RELEASE_HOLD = 0x2;       // clears the tracker's hold, even for 0 files
constexpr uint32_t DOWNLOAD_FLAG_NO_DEPENDS = 0x4;
constexpr uint32_t DOWNLOAD_FLAG_LOW_PRIORITY = 0x8;        // must be cancelable; not on the loading screen
constexpr uint32_t DOWNLOAD_FLAG_HIGH_PRIORITY = 0x10;      // wins over 0x8
constexpr uint32_t DOWNLOAD_FLAG_ALL_FILES = 0x20;
constexpr uint32_t DOWNLOAD_FLAG_CANCELABLE_EXTRA = 0x10000;   // the manifest requests

constexpr uint32_t DOWNLOAD_MODES = 5;

// Start-up and shutdown (client core).
void DownloadSetEnabled(bool enabled);
bool DownloadIsEnabled();
bool DownloadInit();
bool DownloadStart(uint32_t installMode, bool imageSwitch, bool updateOrRepair, const char16_t* patchArg,
                   uint32_t hostNameFlags);
void DownloadCloseSplash();
void DownloadShutdown();

// Requests.
void DownloadRequest(uint32_t count, const uint32_t* baseIds, uint32_t flags);
using DownloadDoneProc = bool (*)();
// Called at once (its answer returned) when nothing is outstanding, else
// once every requested file has arrived (or, whenWritten, is written and
// the file client idle); false then.
bool DownloadCallWhenDone(DownloadDoneProc callback, bool whenWritten);
void DownloadCancelCallback(DownloadDoneProc callback);
void DownloadCancelAll();
void DownloadRequestManifests();
void DownloadRequestManifest1();
void DownloadSetSuspended(bool suspended);
void DownloadSetMode(uint32_t mode);
bool DownloadIsBusy();

// Per frame and progress (UI).
bool DownloadUpdate();
bool DownloadPoll();
void DownloadTrackStart(bool hold, bool loadingScreen);
void DownloadTrackStop();
bool DownloadIsLoadingScreen();
void DownloadGetBytes(uint32_t* bytes);
void DownloadGetProgress(uint32_t* key, uint32_t* percent, uint32_t* phase, uint32_t* bytes, uint32_t* rate,
                         int32_t* remaining);

// The built-in manifests (base-id lists of the game data tables): 0 the
// content needed before play, then 1 and 2. The tables register them.
constexpr uint32_t DOWNLOAD_MANIFESTS = 3;
void DownloadSetManifest(uint32_t index, uint32_t count, const uint32_t* baseIds);
const uint32_t* DownloadGetManifest(uint32_t index, uint32_t* count);

// The start-up update screen, run by DownloadStart; until it registers, the
// start goes on at once.
using DownloadSplashRunProc = bool (*)(uint32_t installMode, bool imageSwitch, bool updateOrRepair,
                                       const char16_t* patchArg);
using DownloadSplashCloseProc = void (*)();
void DownloadSetSplash(DownloadSplashRunProc run, DownloadSplashCloseProc close);
