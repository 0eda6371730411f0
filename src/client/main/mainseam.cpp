// The placeholders of the subsystems that are not there yet, the model
// engine's start and end, the sound engine, and the install-location dialog
// of the download front end.
#include "client/main/mainseam.h"

#include "base/rtl/log/log.h"
#include "client/main/main.h"
#include "download/dnsplash.h"
#include "engine/gr/gr.h"
#include "engine/map/services/mapsnd.h"
#include "engine/model/model.h"
#include "engine/model/sound/mdlsound.h"
#include "engine/sound/ds/dsdev.h"
#include "engine/sound/kit/fmoddev.h"
#include "engine/sound/sndmain.h"

#include <atomic>

namespace {

// Each subsystem says once per run that it is absent; repeating it every
// frame would bury the log.
enum Absent : uint32_t {
    ABSENT_AGENTS,
    ABSENT_UI,
    ABSENT_CLIENT_INTERFACE,
    ABSENT_COUNT,
};

const char* const s_absentNames[ABSENT_COUNT] = {
    "agents and composite models",
    "pregame UI", "client interface",
};

std::atomic<uint32_t> s_absentLogged;

void SayAbsent(Absent which) {
    uint32_t bit = 1u << which;
    if (!(s_absentLogged.fetch_or(bit) & bit))
        LogMsg(LOG_SEVERITY_INFO, "Main: absent in this build: the %s", s_absentNames[which]);
}

// The graphics device's answers; without a device (3, no mode) a run is
// not full screen, so activation changes nothing.
uint32_t DeviceGetMode() { return GrDeviceGetMode(nullptr); }
SysHwnd DeviceGetWindow() { return GrDeviceIsCreated() ? GrDeviceGetWindow(nullptr) : nullptr; }

// The start-up's full detail: every model at its full detail level, and
// animated even where its impostor stands in for it.
void ModelFullDetail(int32_t on) { ModelForceFullDetail(on > 0); }
void ModelAlwaysAnimate(int32_t on) { ModelSetAlwaysAnimate(on > 0); }

void NoCompositeInit() { SayAbsent(ABSENT_AGENTS); }
void NoCompositeShutdown() { SayAbsent(ABSENT_AGENTS); }
void NoAgentClearAll(uint32_t) { SayAbsent(ABSENT_AGENTS); }

// The client core's device preferences and keys are the sound engine's.
static_assert(SND_DEVICE_KIT == SND_PREF_FMOD && SND_DEVICE_DSOUND == SND_PREF_DS &&
              SND_DEVICE_MUTE == SND_PREF_MUTE && SND_DEVICE_NONE == SND_PREF_NULL);
static_assert(SND_VALUE_KIT_ASIO == SND_KEY_KIT_ASIO && SND_VALUE_KIT_WINMM == SND_KEY_KIT_WINMM &&
              SND_VALUE_KIT_FAST_BUFFERS == SND_KEY_KIT_FAST_BUFFERS);

// The model engine plays its key and ambient sounds through the sound
// engine once it runs.
HSound ModelSoundPlay3d(const char16_t* path, uint32_t flags, const GrVector3* position, float distanceFactor) {
    const CVector3 at{position->x, position->y, position->z};
    return SndPlay3d(path, flags, &at, distanceFactor);
}
uint32_t ModelSoundSetPosition(HSound sound, const GrVector3* position) {
    const CVector3 at{position->x, position->y, position->z};
    return SndSetHandlePosition(sound, &at);
}
const MdlSoundServices s_modelSounds = {ModelSoundPlay3d, SndSetScriptParam, ModelSoundSetPosition};

// The map stops the sounds when it goes, places the listener, and plays its
// ambient sounds through the sound engine once it runs; until then it hears
// an absent sound system and every map stays silent.
const MapSndServices s_mapSounds = {SndStopAll, SndSetListener, SndUpdate, SndPlay, SndStop, SndSetHandleVolume};

void StartSound(uint32_t seed) {
    MdlSoundSet(&s_modelSounds);
    // The devices that reach the player's speakers: the sound kit's, the
    // default, and DirectSound's (with "dsound.dll" for it to load).
    SndRegisterKitDevice();
    SndRegisterDsDevice();
    SndInit(seed);
    MapSndSet(&s_mapSounds);
}

void StopSound() {
    MapSndSet(nullptr);
    SndShutdown();
    MdlSoundSet(nullptr);
}

bool NoUiCreate(const GcLoginRecord* record) {
    SayAbsent(ABSENT_UI);
    // The UI's start hands the player's sound settings to the sound engine
    // before the engine starts; while there is no UI, this stands in for
    // that step.
    SndStoredSettings settings{};
    settings.window = DeviceGetWindow();
    settings.volMaster = record->volMaster;
    settings.volMusic = record->volMusic;
    settings.volBackground = record->volBackground;
    settings.volEffect = record->volEffect;
    settings.volDialog = record->volDialog;
    settings.volUi = record->volUi;
    settings.quality = record->soundQuality;
    settings.optimizeStereo = record->soundOptimizeStereo;
    settings.hardware3d = record->soundHardware3d;
    settings.eax = record->soundEax;
    settings.globalFocus = record->soundGlobalFocus;
    SndApplyStoredSettings(settings);
    LogMsg(LOG_SEVERITY_INFO,
           "Main: sound settings: master %u, music %u, background %u, effects %u, dialog %u, interface %u, "
           "quality %u, optimise stereo %u, hardware 3-D %u, EAX %u, global focus %u",
           settings.volMaster, settings.volMusic, settings.volBackground, settings.volEffect, settings.volDialog,
           settings.volUi, settings.quality, settings.optimizeStereo, settings.hardware3d, settings.eax,
           settings.globalFocus);
    return true;
}
void NoUiStart() {
    SayAbsent(ABSENT_UI);
    LogMsg(LOG_SEVERITY_INFO, "Main: start-up done; the UI would start here");
}
void NoUiShutdown() { SayAbsent(ABSENT_UI); }
void NoUiSetFrameRate(uint32_t) { SayAbsent(ABSENT_UI); }

bool NoGcPortalInit(uint32_t) {
    SayAbsent(ABSENT_CLIENT_INTERFACE);
    return true;
}
void NoGcApiShutdown() { SayAbsent(ABSENT_CLIENT_INTERFACE); }

// The download front end's dialog; the start-up's flag is not its concern.
uint32_t RunInstallOptions(const char16_t* registeredPath, bool uninstall, uint32_t) {
    return DnInstallOptionsRun(registeredPath, uninstall);
}

const MainSubsystems s_placeholders = {
    DeviceGetMode, DeviceGetWindow,
    ModelKeepUnusedFiles, ModelEffectsSetFiles, ModelFullDetail, ModelAlwaysAnimate, ModelShutdown,
    NoCompositeInit, NoCompositeShutdown, NoAgentClearAll,
    SndSetDevicePref, SndSetValue, SndLoadCategories, SndLoadEnvironments, StartSound, SndSetAppActive,
    StopSound,
    NoUiCreate, NoUiStart, NoUiShutdown, NoUiSetFrameRate,
    NoGcPortalInit, NoGcApiShutdown,
    RunInstallOptions,
};

MainSubsystems s_table = s_placeholders;

template <typename T>
void Take(T* dst, T src, T placeholder) {
    *dst = src ? src : placeholder;
}

}  // namespace

void MainSetSubsystems(const MainSubsystems* table) {
    const MainSubsystems& p = s_placeholders;
    if (!table) {
        s_table = p;
        return;
    }
    const MainSubsystems& t = *table;
    Take(&s_table.grDeviceGetMode, t.grDeviceGetMode, p.grDeviceGetMode);
    Take(&s_table.grGetGameWindow, t.grGetGameWindow, p.grGetGameWindow);
    Take(&s_table.modelSetKeepCache, t.modelSetKeepCache, p.modelSetKeepCache);
    Take(&s_table.modelEffectsSetFiles, t.modelEffectsSetFiles, p.modelEffectsSetFiles);
    Take(&s_table.modelForceFullDetail, t.modelForceFullDetail, p.modelForceFullDetail);
    Take(&s_table.modelSetAlwaysAnimate, t.modelSetAlwaysAnimate, p.modelSetAlwaysAnimate);
    Take(&s_table.modelShutdown, t.modelShutdown, p.modelShutdown);
    Take(&s_table.compositeInit, t.compositeInit, p.compositeInit);
    Take(&s_table.compositeShutdown, t.compositeShutdown, p.compositeShutdown);
    Take(&s_table.agentClearAll, t.agentClearAll, p.agentClearAll);
    Take(&s_table.sndSetDevicePref, t.sndSetDevicePref, p.sndSetDevicePref);
    Take(&s_table.sndSetValue, t.sndSetValue, p.sndSetValue);
    Take(&s_table.sndLoadSettings, t.sndLoadSettings, p.sndLoadSettings);
    Take(&s_table.sndLoadRoomSettings, t.sndLoadRoomSettings, p.sndLoadRoomSettings);
    Take(&s_table.sndInit, t.sndInit, p.sndInit);
    Take(&s_table.sndSetFocus, t.sndSetFocus, p.sndSetFocus);
    Take(&s_table.sndShutdown, t.sndShutdown, p.sndShutdown);
    Take(&s_table.uiCreate, t.uiCreate, p.uiCreate);
    Take(&s_table.uiStart, t.uiStart, p.uiStart);
    Take(&s_table.uiShutdown, t.uiShutdown, p.uiShutdown);
    Take(&s_table.uiSetFrameRate, t.uiSetFrameRate, p.uiSetFrameRate);
    Take(&s_table.gcPortalInit, t.gcPortalInit, p.gcPortalInit);
    Take(&s_table.gcApiShutdown, t.gcApiShutdown, p.gcApiShutdown);
    Take(&s_table.dnInstallOptionsRun, t.dnInstallOptionsRun, p.dnInstallOptionsRun);
}

const MainSubsystems* MainGetSubsystems() { return &s_table; }
