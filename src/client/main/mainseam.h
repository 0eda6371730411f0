// The calls the start-up and shutdown make into subsystems that start after
// the client core: the graphics device, the model engine, agents and
// composite models, sound, the pregame UI, the client interface's portal
// start and shutdown, and the install-location dialog.
//
// The graphics device's part is the front end's own, and so are the model
// engine's and the sound engine's. Each other subsystem
// installs its part of the table when it exists. Until then a placeholder
// answers: it logs once that the subsystem is absent and does
// nothing, answering as a start-up that went through (so the run reaches the
// point where the UI would start).
#pragma once

#include "sys/user/user.h"

#include <cstdint>

struct GcLoginRecord;

// Graphics device modes.
constexpr uint32_t GR_DEVICE_MODE_FULLSCREEN = 0;
constexpr uint32_t GR_DEVICE_MODE_WINDOWED = 1;

// Sound device preferences.
constexpr uint32_t SND_DEVICE_KIT = 1;
constexpr uint32_t SND_DEVICE_DSOUND = 2;
constexpr uint32_t SND_DEVICE_MUTE = 3;
constexpr uint32_t SND_DEVICE_NONE = 4;

// Keyed sound values the sound kit's start-up reads.
constexpr uint32_t SND_VALUE_KIT_ASIO = 805469162;
constexpr uint32_t SND_VALUE_KIT_WINMM = 808525008;
constexpr uint32_t SND_VALUE_KIT_FAST_BUFFERS = 1668284175;

struct MainSubsystems {
    // Graphics front end: the device's mode, and the game window the device
    // made (null while there is none).
    uint32_t (*grDeviceGetMode)();
    SysHwnd (*grGetGameWindow)();

    // Model engine: keeping unused model files, and loading the effects
    // file (archive file id, art path) once the graphics device exists.
    void (*modelSetKeepCache)(bool on);
    void (*modelEffectsSetFiles)(uint32_t fileId, const char16_t* path);
    // The "lodfull" counters, +1 or -1: full detail, and no impostors in
    // place of models (the model engine's ModelSuppressImpostors).
    void (*modelForceFullDetail)(int32_t delta);
    void (*modelSetAlwaysAnimate)(int32_t delta);
    void (*modelShutdown)();

    // Agents and composite models.
    void (*compositeInit)();
    void (*compositeShutdown)();
    void (*agentClearAll)(uint32_t flag);

    // Sound.
    void (*sndSetDevicePref)(uint32_t device);
    void (*sndSetValue)(uint32_t key, uint32_t value);
    void (*sndLoadSettings)(const char16_t* path);
    void (*sndLoadRoomSettings)(const char16_t* path);
    void (*sndInit)(uint32_t flags);
    void (*sndSetFocus)(uint32_t focus);
    void (*sndShutdown)();

    // Pregame UI. uiCreate copies the record; on failure it has shown its
    // message and closed the game context itself.
    bool (*uiCreate)(const GcLoginRecord* record);
    void (*uiStart)();
    void (*uiShutdown)();
    void (*uiSetFrameRate)(uint32_t rate);

    // Client interface: the portal's start (with the file server's port)
    // and the shutdown that cancels requests and closes connections.
    bool (*gcPortalInit)(uint32_t port);
    void (*gcApiShutdown)();

    // The install-location dialog: the registered path, whether uninstall
    // was asked for, and the start-up's flag; one of EDnInstallChoice
    // (download/dnsplash.h). The download front end's dialog by default.
    uint32_t (*dnInstallOptionsRun)(const char16_t* registeredPath, bool uninstall, uint32_t flag);
};

// Installs the table (it must stay alive while installed); null members and
// a null table take the placeholders.
void MainSetSubsystems(const MainSubsystems* table);
// The table in use, every member set.
const MainSubsystems* MainGetSubsystems();
