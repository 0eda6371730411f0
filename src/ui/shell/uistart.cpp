// The UI's start-up and shutdown: the display mode, the adapter check, the
// frame system and the settings the login record carries.
#include "ui/shell/uiapi.h"

#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "base/rtl/program/program.h"
#include "base/rtl/shared/handle.h"
#include "client/main/main.h"
#include "client/param/param.h"
#include "client/pref/pref.h"
#include "core/error/error.h"
#include "engine/agentview/avinterface.h"
#include "engine/controls/ctlmarkup.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "engine/map/map.h"
#include "engine/model/model.h"
#include "game/const/key.h"
#include "game/const/textdata.h"
#include "sys/user/dialog.h"
#include "sys/user/show.h"
#include "sys/user/user.h"
#include "ui/account/uiaccount.h"
#include "ui/language/uilanguage.h"
#include "ui/shell/uicontext.h"
#include "ui/shell/uidisplay.h"
#include "ui/shell/uiroot.h"
#include "ui/shell/uiservices.h"

#include <cstring>

namespace {

// The device keeps its metrics per mode, and these two numbers pick the set that is written or
// selected.
constexpr uint32_t MODE_FULLSCREEN = 0;
constexpr uint32_t MODE_WINDOW = 2;
// Colour depth asked for with the chosen full-screen mode; the fallback modes bring their own.
constexpr uint32_t START_BITS = 24;

// Preferences read here.
constexpr uint32_t PREF_FLAG_WINDOWED = 46;
constexpr uint32_t PREF_FLAG_VERTICAL_SYNC = 65;
constexpr uint32_t PREF_FLAG_WINDOWED_FULLSCREEN = 83;
constexpr uint32_t PREF_VALUE_FULLSCREEN_GAMMA = 8;
constexpr uint32_t PREF_VALUE_LAST_DEVICE = 12;
constexpr uint32_t PREF_VALUE_REFRESH = 13;
constexpr uint32_t PREF_VALUE_SCREEN_SIZE_X = 14;
constexpr uint32_t PREF_VALUE_SCREEN_SIZE_Y = 15;
constexpr uint32_t PREF_VALUE_TEX_FILTER_MODE = 23;
constexpr uint32_t PREF_VALUE_WINDOW_POS_X = 30;
constexpr uint32_t PREF_VALUE_WINDOW_POS_Y = 31;
constexpr uint32_t PREF_VALUE_WINDOW_SIZE_X = 32;
constexpr uint32_t PREF_VALUE_WINDOW_SIZE_Y = 33;
constexpr uint32_t PREF_VALUE_SCREEN_BORDERLESS = 38;
constexpr uint32_t PREF_ENUM_MULTI_SAMPLE = 1;
constexpr uint32_t PREF_ENUM_SHADER_QUALITY = 3;
constexpr uint32_t PREF_ENUM_UI_SCALE = 6;
constexpr uint32_t BORDERLESS_FULL = 2;

// Built-in texts of the start-up's alerts.
constexpr uint32_t TEXT_CONTINUE_QUESTION = 56;
constexpr uint32_t TEXT_UNSUPPORTED_CARD = 57;
constexpr uint32_t TEXT_DRIVER_ERROR = 58;
constexpr uint32_t TEXT_NO_3D = 59;

// The device's fatal driver error.
constexpr uint32_t EVENT_DRIVER_ERROR = 8;
constexpr uint32_t NOSHADERS_CAPS = 0xC08000;

constexpr uint32_t TEXT_STYLES = 15;
constexpr uint32_t FORM_FILE_ID = 96337;
constexpr uint32_t BULLET_FILE_ID = 192402;

// A copy of the caller's record, password included. It counts as present only while s_haveRecord
// is set.
GcLoginRecord s_loginRecord;
bool s_haveRecord;
UiDeviceCreateProc s_deviceCreate;
// Set once the handler is really registered, so that a shutdown after a failed start does not
// remove one that was never added.
bool s_driverHandler;
bool s_districtCounts;
// The UI's own reference, stored only when the start-up has succeeded and closed in UiShutdown
// after the frame system is down.
HGrDevice s_device;
void (*s_forgetPassword)();

HGrDevice DefaultDeviceCreate() { return GrDeviceCreate(0, 0, nullptr); }

// A modal alert over the game window: 1 an error, 2 a yes/no question, 6 a
// fatal error. Returns the button.
int ShowAlert(HGrDevice device, const char16_t* text, uint32_t type) {
    // Types 1 and 6 give the same box; only 2 adds the choice of yes or no. Without a device the
    // box has no owner, and the task-modal flag still blocks this thread's other top-level
    // windows.
    const uint32_t flags = type == 2 ? SYS_MB_YESNO | SYS_MB_ICONWARNING : SYS_MB_OK | SYS_MB_ICONERROR;
    SysHwnd owner = device ? GrDeviceGetWindow(device) : nullptr;
    return SysMessageBox(owner, text, ProgramGetName(), flags | SYS_MB_TASKMODAL);
}

void SetBothModes(HGrDevice device, uint32_t metric, uint32_t value) {
    GrDeviceSetModeMetric(device, MODE_FULLSCREEN, metric, value);
    GrDeviceSetModeMetric(device, MODE_WINDOW, metric, value);
}

// Selects first, because the validation judges the mode that is current. A mode that fails stays
// selected, so the caller has to try another or give up.
bool SelectAndValidate(HGrDevice device, uint32_t mode) {
    GrDeviceSetMode(device, mode);
    return GrDeviceValidate(device) != 0;
}

// The alert blocks until it is dismissed; only then is the error logged and the event context
// closed.
void OnDriverError(const EventInfo*, const void*) {
    ShowAlert(nullptr, ConstTextEmbGet(TEXT_DRIVER_ERROR), 6);
    LogMsg(LOG_SEVERITY_ERROR, "Driver internal error encountered.");
    EventContextClose();
}

// Takes null too, for a start-up that failed before any device was made.
void CloseAndQuit(HGrDevice device) {
    if (device)
        HandleClose(device);
    EventContextClose();
}

// The "unsupported video card" question; false when the player declined or
// the device no longer validates.
bool AskAboutAdapter(HGrDevice device) {
    SysHwnd window = GrDeviceGetWindow(device);
    if (window)
        SysShowWindow(window, SYS_SW_MINIMIZE);
    std::u16string text = ConstTextEmbGet(TEXT_UNSUPPORTED_CARD);
    text += u"\n\n";
    text += ConstTextEmbGet(TEXT_CONTINUE_QUESTION);
    const int answer = ShowAlert(device, text.c_str(), 2);
    // Restored whatever the answer, and before the validation below, so the device is checked
    // again after its window has gone down and come back.
    if (window)
        SysShowWindow(window, SYS_SW_RESTORE);
    return answer == SYS_IDYES && GrDeviceValidate(device);
}

void RegisterTextStyles() {
    // A style without data is skipped, so its slot in the frame system is not touched.
    for (uint32_t i = 0; i < TEXT_STYLES; ++i) {
        const ConstTextStyleData* style = ConstTextStyleGetData(i);
        if (!style)
            continue;
        // Packs an opaque colour: red 0x12, green 0x34 and blue 0x56 give 0xFF123456. The masks
        // keep a larger value from spilling into the neighbouring channel.
        const uint32_t argb = 0xFF000000u | (style->red & 0xFF) << 16 | (style->green & 0xFF) << 8 | (style->blue & 0xFF);
        // An empty name is handed on as null, so both count as no name.
        FrameSetTextStyleData(i, style->font, style->flags, argb, style->name && style->name[0] ? style->name : nullptr);
    }
}

void ApplySoundSettings(const GcLoginRecord& record, SysHwnd window) {
    SndStoredSettings settings{};
    settings.window = window;
    settings.volMaster = record.volMaster;
    settings.volMusic = record.volMusic;
    settings.volBackground = record.volBackground;
    settings.volEffect = record.volEffect;
    settings.volDialog = record.volDialog;
    settings.volUi = record.volUi;
    settings.quality = record.soundQuality;
    settings.optimizeStereo = record.soundOptimizeStereo;
    settings.hardware3d = record.soundHardware3d;
    settings.eax = record.soundEax;
    settings.globalFocus = record.soundGlobalFocus;
    SndApplyStoredSettings(settings);
    LogMsg(LOG_SEVERITY_INFO,
           "Ui: sound settings: master %u, music %u, background %u, effects %u, dialog %u, interface %u, quality %u",
           settings.volMaster, settings.volMusic, settings.volBackground, settings.volEffect, settings.volDialog,
           settings.volUi, settings.quality);
}

}  // namespace

// Null brings back DefaultDeviceCreate. It has to be set before UiInitialize, which makes the
// device.
void UiSetDeviceCreateProc(UiDeviceCreateProc proc) { s_deviceCreate = proc; }

// Makes the device, fills in the metrics of both modes, then tries full screen, a window and the
// fallback modes until one validates. The device is handed out even when all of them fail, and the
// caller must close it then.
bool UiInitDisplayMode(HGrDevice* device, uint32_t useDefaultMode) {
    HGrDevice made = (s_deviceCreate ? s_deviceCreate : DefaultDeviceCreate)();
    *device = made;
    if (!made)
        return false;

    UiDisplayModeSet modes;
    // The adapter's modes are collected until the enumeration reports no more, and the start mode
    // is chosen from them and the saved size and refresh rate.
    const uint32_t interfaceId = GrDeviceGetInterface(made);
    uint32_t width, height, bits, refresh;
    for (uint32_t index = 0; GrDeviceEnumMode(interfaceId, 0, index, &width, &height, &bits, &refresh); ++index)
        modes.Add(width, height, bits, refresh);
    const UiStartMode start = UiChooseStartMode(modes, PrefGetValue(PREF_VALUE_SCREEN_SIZE_X),
                                                PrefGetValue(PREF_VALUE_SCREEN_SIZE_Y),
                                                PrefGetValue(PREF_VALUE_REFRESH), useDefaultMode);

    // Both modes are filled in before either is selected, so falling back from full screen to the
    // window finds its position and size ready.
    GrDeviceSetModeMetric(made, MODE_WINDOW, GR_METRIC_WINDOW_X, PrefGetValue(PREF_VALUE_WINDOW_POS_X));
    GrDeviceSetModeMetric(made, MODE_WINDOW, GR_METRIC_WINDOW_Y, PrefGetValue(PREF_VALUE_WINDOW_POS_Y));
    GrDeviceSetModeMetric(made, MODE_WINDOW, GR_METRIC_BACK_BUFFER_X, PrefGetValue(PREF_VALUE_WINDOW_SIZE_X));
    GrDeviceSetModeMetric(made, MODE_WINDOW, GR_METRIC_BACK_BUFFER_Y, PrefGetValue(PREF_VALUE_WINDOW_SIZE_Y));
    GrDeviceSetModeMetric(made, MODE_FULLSCREEN, GR_METRIC_BACK_BUFFER_X, start.width);
    GrDeviceSetModeMetric(made, MODE_FULLSCREEN, GR_METRIC_BACK_BUFFER_Y, start.height);
    GrDeviceSetModeMetric(made, MODE_FULLSCREEN, GR_METRIC_REFRESH, start.refresh);
    GrDeviceSetModeMetric(made, MODE_FULLSCREEN, GR_METRIC_DEPTH, START_BITS);
    SetBothModes(made, GR_METRIC_GAMMA, PrefGetValue(PREF_VALUE_FULLSCREEN_GAMMA));
    SetBothModes(made, GR_METRIC_VSYNC, PrefGetFlag(PREF_FLAG_VERTICAL_SYNC));
    SetBothModes(made, GR_METRIC_ANTIALIAS, uint32_t(PrefGetEnum(PREF_ENUM_MULTI_SAMPLE)));
    SetBothModes(made, GR_METRIC_SHADER_QUALITY, uint32_t(PrefGetEnum(PREF_ENUM_SHADER_QUALITY)));
    SetBothModes(made, GR_METRIC_FILTERING, PrefGetValue(PREF_VALUE_TEX_FILTER_MODE));
    GrDeviceSetTitle(made, ProgramGetName());

    // PARAM_FLAG_MCE forces the full-screen attempt even when a window is asked for. Otherwise
    // either the preference or the parameter is enough to skip it. A full-screen mode that fails
    // to validate falls through to the window.
    if (ParamGetFlag(PARAM_FLAG_MCE) || (!PrefGetFlag(PREF_FLAG_WINDOWED) && !ParamGetFlag(PARAM_FLAG_WINDOWED))) {
        if (SelectAndValidate(made, MODE_FULLSCREEN))
            return true;
    }
    // Carries the older flag over into the borderless value, which is read just below. Clearing
    // the flag makes this happen once; left set, it would overwrite a later choice at the next
    // windowed start. A start that succeeds in full screen returns earlier and leaves the flag as
    // it is.
    if (PrefGetFlag(PREF_FLAG_WINDOWED_FULLSCREEN)) {
        PrefSetValue(PREF_VALUE_SCREEN_BORDERLESS, BORDERLESS_FULL);
        PrefSetFlag(PREF_FLAG_WINDOWED_FULLSCREEN, 0);
    }
    GrDeviceSetModeMetric(made, MODE_WINDOW, GR_METRIC_FILL, PrefGetValue(PREF_VALUE_SCREEN_BORDERLESS));
    if (SelectAndValidate(made, MODE_WINDOW))
        return true;

    // Last resort: without anti-aliasing, each fallback size is tried in table order and the first
    // that validates wins. These are full-screen modes even if the player asked for a window. The
    // refresh rate is cleared because it was chosen for another size.
    SetBothModes(made, GR_METRIC_ANTIALIAS, 0);
    for (const UiFallbackMode& mode : UI_FALLBACK_MODES) {
        GrDeviceSetModeMetric(made, MODE_FULLSCREEN, GR_METRIC_REFRESH, 0);
        GrDeviceSetModeMetric(made, MODE_FULLSCREEN, GR_METRIC_BACK_BUFFER_X, mode.width);
        GrDeviceSetModeMetric(made, MODE_FULLSCREEN, GR_METRIC_BACK_BUFFER_Y, mode.height);
        GrDeviceSetModeMetric(made, MODE_FULLSCREEN, GR_METRIC_DEPTH, mode.bits);
        if (SelectAndValidate(made, MODE_FULLSCREEN))
            return true;
    }
    return false;
}

// Brings the UI up in dependent steps: context and login record, device, adapter check, then the
// frame system and the settings that need it. On failure the device is closed, the caller's handle
// is null and the result is false. The shell services must be installed before this call, since it
// already uses them.
bool UiInitialize(HGrDevice* deviceOut, const GcLoginRecord* record) {
    UiContextInitialize();
    UiDistrictCountsInitialize();
    s_districtCounts = true;
    // The record must not be null. After this copy the caller's own is no longer needed here.
    std::memcpy(&s_loginRecord, record, sizeof(s_loginRecord));
    s_haveRecord = true;

    HGrDevice device = nullptr;
    // The record's safe start becomes the request for the default display mode.
    if (!UiInitDisplayMode(&device, s_loginRecord.safeStart)) {
        ShowAlert(device, ConstTextEmbGet(TEXT_NO_3D), 1);
        CloseAndQuit(device);
        *deviceOut = nullptr;
        return false;
    }

    const uint32_t vendor = GrDeviceGetMetric(device, GR_METRIC_VENDOR_ID);
    const uint32_t card = GrDeviceGetMetric(device, GR_METRIC_DEVICE_ID);
    LogMsg(LOG_SEVERITY_INFO, "Ui: display mode %u, video adapter %04x:%04x", GrDeviceGetMode(device), vendor, card);
    uint32_t lastDevice = PrefGetValue(PREF_VALUE_LAST_DEVICE);
    const uint32_t before = lastDevice;
    const bool warn = UiAdapterNeedsWarning(vendor, card, &lastDevice);
    // Saved before the question is asked, so the new value stays even if the player declines. An
    // unchanged value is not written.
    if (lastDevice != before)
        PrefSetValue(PREF_VALUE_LAST_DEVICE, lastDevice);
    if (warn && !AskAboutAdapter(device)) {
        CloseAndQuit(device);
        *deviceOut = nullptr;
        return false;
    }

    // Registered only once the device has been accepted; the flag tells UiShutdown to take the
    // handler off again.
    EventAddHandler(EVENT_DRIVER_ERROR, OnDriverError, 0);
    s_driverHandler = true;
    GrDeviceSetCurrent(device);
    if (ParamGetFlag(PARAM_FLAG_NOSHADERS))
        GrDeviceDisableCaps(device, NOSHADERS_CAPS);
    FrameInitialize(device);

    FrameSetUiScale(PrefGetEnum(PREF_ENUM_UI_SCALE));
    SndSetWindow(GrDeviceGetWindow(device));

    // A start without UI still builds the frame system, but with its input off and the characters'
    // views hidden.
    if (ParamGetFlag(PARAM_FLAG_NOUI)) {
        FrameEnableInput(0);
        UiGetShellServices().hideAgentViews();
    }
    FrameSetKeyRemap(CONST_KEYS, ConstKeyGetDefaultMap());
    UiLanguageStartup();
    // The characters' shadows as the player chose them; the views keep the
    // quality across maps (only the graphics page changes it later).
    UiGetShellServices().setAgentViewPref(AV_PREF_SHADOWS, s_loginRecord.shadowQuality);
    // The world's look as the player left it: effects on the rendered
    // scene, the water's reflections, the terrain's textures and detail.
    if (s_loginRecord.postProcess)
        PostProcInit();
    MapSetPref(MAP_PREF_REFLECTIONS, s_loginRecord.reflections);
    MapSetPref(MAP_PREF_TEX_QUALITY, s_loginRecord.terrainQuality);
    // Any non-zero value counts: a record with 7 sets the preference to 1.
    MapSetPref(MAP_PREF_HIGH_DETAIL, s_loginRecord.noLod ? 1 : 0);
    // Comes after the three preferences above, so that it works with the record's values.
    MapApplyTerrainPrefs();
    ApplySoundSettings(s_loginRecord, GrDeviceGetWindow(device));
    // Set for both modes, so switching between window and full screen keeps the same texture
    // detail.
    GrDeviceSetModeMetric(device, MODE_WINDOW, GR_METRIC_TEXTURE_LOD, s_loginRecord.textureLod);
    GrDeviceSetModeMetric(device, MODE_FULLSCREEN, GR_METRIC_TEXTURE_LOD, s_loginRecord.textureLod);
    ModelImpostorsInit();
    RegisterTextStyles();

    char16_t path[3];
    FormatArchiveFileId(BULLET_FILE_ID, path);
    CtlTextMlSetBullet(path, {16, 16}, {0, 0}, {16, 16}, {0.0f, 3.0f});
    // Without the forms the frames keep the placement they give themselves.
    if (ArchiveFileExists(nullptr, FORM_FILE_ID, 0)) {
        FormatArchiveFileId(FORM_FILE_ID, path);
        FrameLoadFormFile(path);
    } else {
        // The start-up test compares this line word for word, number included; change both
        // together.
        LogMsg(LOG_SEVERITY_WARNING, "Ui: no form file %u: the frames keep their own placement", FORM_FILE_ID);
    }

    // The frame system draws through this handle: the UI keeps it until its
    // shutdown. The caller gets a reference of its own.
    s_device = device;
    *deviceOut = HandleDuplicate(device);
    return true;
}

// Needs a successful UiInitialize first, because the frame system must be running. The form is
// applied to frame 0 once the Root frame exists.
void UiCreate() {
    FrameCreate(0, 0, 0, UiRootProc, 0, u"Root");
    FrameApplyForm(0, u"SCREEN");
    LogMsg(LOG_SEVERITY_INFO, "Ui: the Root frame is up (UI state %u)", UiGetState());
}

// Undoes the start-up. The flags and the null check skip what was not begun, and the device is
// closed only after the frame system that draws through it has stopped.
void UiShutdown() {
    CtlTextMlClearBullet();
    if (s_driverHandler) {
        EventRemoveHandler(EVENT_DRIVER_ERROR, OnDriverError);
        s_driverHandler = false;
    }
    SndSetWindow(nullptr);
    // Asks the module itself, because the login record only turns the effects on when its setting
    // is non-zero.
    if (PostProcIsInitialized())
        PostProcShutdown();
    ModelImpostorsShutdown();
    FrameShutdown();
    // The frame system drew through this handle until its shutdown.
    if (s_device) {
        HandleClose(s_device);
        s_device = nullptr;
    }
    if (s_districtCounts) {
        UiDistrictCountsDestroy();
        s_districtCounts = false;
    }
    UiContextDestroy();
    // Wipes the password in case nothing did so during the run. The rest of the record stays in
    // memory, but UiGetLoginRecord returns null from here on.
    UiForgetLoginPassword();
    s_haveRecord = false;
}

// Points at the live copy, not a snapshot: after UiForgetLoginPassword the same pointer shows an
// empty password, with the other fields unchanged.
const GcLoginRecord* UiGetLoginRecord() { return s_haveRecord ? &s_loginRecord : nullptr; }

void UiForgetLoginPassword() {
    // The volatile access keeps the compiler from dropping these writes as dead stores. The whole
    // array is cleared, not just the part up to the terminator.
    volatile char16_t* password = s_loginRecord.password;
    for (uint32_t i = 0; i < GC_LOGIN_PASSWORD_CHARS; ++i)
        password[i] = 0;
    // Runs on every call, the one at shutdown included, so the procedure must bear being called
    // more than once.
    if (s_forgetPassword)
        s_forgetPassword();
}

// There is one slot: a new procedure replaces the last, and null removes it.
void UiSetForgetPasswordProc(void (*proc)()) { s_forgetPassword = proc; }
