// The client's start-up, its game context's handlers and its shutdown.
#include "client/main/main.h"

#include "client/main/main_internal.h"
#include "client/main/maininst.h"
#include "client/main/maingr.h"
#include "client/main/mainseam.h"
#include "client/param/param.h"
#include "client/pref/pref.h"
#include "net/cli/gcapi.h"

#include "base/file/file.h"
#include "base/os/errdump/errdump.h"
#include "base/os/exe/exeapi.h"
#include "base/os/exe/exemain.h"
#include "base/os/exe/exethread.h"
#include "base/os/ime/imelayer.h"
#include "base/os/install/install.h"
#include "base/os/oscall.h"
#include "base/os/oslocale.h"
#include "base/os/ospath.h"
#include "base/os/oswindow.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/container/hash.h"
#include "base/rtl/log/log.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/program/path.h"
#include "base/rtl/context/pseudorandom.h"
#include "base/rtl/str/str.h"
#include "base/rtl/context/clienttime.h"
#include "base/services/dnsname.h"
#include "base/services/profile.h"
#include "base/services/url.h"
#include "core/error/error.h"
#include "download/dnarchive.h"
#include "download/dnbloat.h"
#include "download/dnsplash.h"
#include "download/download.h"
#include "engine/event/event.h"
#include "engine/event/imeglue.h"
#include "engine/frame/frame.h"
#include "engine/gr/gr.h"
#include "engine/gr/img/imgreg.h"
#include "engine/map/map.h"
#include "engine/model/model.h"
#include "engine/text/cache.h"
#include "engine/text/text.h"
#include "game/const/key.h"
#include "game/const/manifest.h"
#include "game/const/textdata.h"
#include "net/diaglib/diaglib.h"
#include "net/filecli/filecli.h"
#include "net/gcconn/gcconn.h"
#include "sys/gdiplus/gdiplus.h"
#include "sys/shell/shell.h"
#include "sys/user/user.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t PATH_CHARS = 260;
constexpr uint32_t GAME_FRAME_RATE = 60;
constexpr uint32_t UNFOCUSED_FRAME_RATE = 60;

// Built-in texts: the crash dialog's ten.
constexpr uint32_t ERROR_TEXT_FIRST_EMB = 42;
constexpr uint32_t ERROR_TEXTS = 10;

// Archive files of the sound module's settings.
constexpr uint32_t SOUND_SETTINGS_FILE_ID = 175192;
constexpr uint32_t SOUND_ROOM_SETTINGS_FILE_ID = 175191;

// Preference numbers the login record reads.
constexpr uint32_t PREF_FLAG_SOUND_EAX = 54;
constexpr uint32_t PREF_FLAG_SOUND_GLOBAL_FOCUS = 55;
constexpr uint32_t PREF_FLAG_SOUND_HARDWARE_3D = 56;
constexpr uint32_t PREF_FLAG_SOUND_OPTIMIZE_STEREO = 78;
constexpr uint32_t PREF_FLAG_NO_LOD = 84;
constexpr uint32_t PREF_VALUE_SOUND_QUALITY = 19;
constexpr uint32_t PREF_VALUE_TERRITORY = 21;
constexpr uint32_t PREF_VALUE_VOL_BACKGROUND = 24;
constexpr uint32_t PREF_VALUE_VOL_DIALOG = 25;
constexpr uint32_t PREF_VALUE_VOL_EFFECT = 26;
constexpr uint32_t PREF_VALUE_VOL_MUSIC = 27;
constexpr uint32_t PREF_VALUE_VOL_UI = 28;
constexpr uint32_t PREF_VALUE_VOL_MASTER = 39;

constexpr int32_t TERRITORY_MAX = 6;

// What the start-up has begun, so that the close handler and the shutdown
// end exactly that, whatever point the start-up reached. Each is set before
// its start is called: a start that fails half-way is ended too.
enum Started : uint32_t {
    STARTED_STRING_CACHE = 1u << 0,
    STARTED_MODEL_CACHE = 1u << 1,
    STARTED_COMPOSITE = 1u << 2,
    STARTED_PORTAL = 1u << 3,
    STARTED_UI = 1u << 4,
    STARTED_INPUT_METHOD = 1u << 5,
    STARTED_SOUND = 1u << 6,
    STARTED_GRAPHICS = 1u << 7,
};

struct MainState {
    LogQueue* logReader = nullptr;
    bool consoleSink = false;
    bool downloadStarted = false;
    // Game context only.
    uint32_t started = 0;
    uint32_t focus = 0;
    GcLoginRecord loginRecord;
    CTextStringCache* stringCache = nullptr;
    SysHwnd gameWindow = nullptr;
};

MainState s_main;

// Textures and models expand as the download's defaults do; maps and
// terrain textures through the map.
const DnBloatExpanders s_mapExpanders = {nullptr, MapExpandDownloadedMap, nullptr, MapExpandDownloadedTerrainTexture};
MainStep s_failStep = MAIN_STEP_NONE;

// The deployment's choice whether this installation downloads content.
bool s_downloadsEnabled = true;

// The account preferences go to the login server as the account's data.
const PrefHost s_prefHost = {ConstKeyGetDefaultMap, nullptr, GcSetAccountData, nullptr, nullptr, nullptr};

void Wipe(void* data, size_t bytes) {
    // Through a volatile pointer, so that no store is left out because
    // nothing reads the memory afterwards.
    volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
    while (bytes--)
        *p++ = 0;
}

// The shell's "open" for the address table: only the shell's own refusals
// apply beyond the table's.
int ShellOpen(const char* address) {
    constexpr int SHELL_OPENED = 42;   // above 32: success
    return SysShellExecute("open", address, nullptr, nullptr, SYS_SW_SHOWNORMAL) ? SHELL_OPENED : 0;
}

// The deployment settings beside the program: web addresses, service
// domains, the diagnostic tool's targets, whether to download content, and
// the model engine's effects file and art folder.
void LoadDeploySettings() {
    HProfile settings = ProfileCreate();
    ProfileAddFile(settings, URL_SETTINGS_FILE);
    UrlLoadSettings(settings);
    DnsLoadSettings(settings);
    DiagLoadSettings(settings);
    ModelEffectsLoadSettings(settings);
    s_downloadsEnabled = ProfileGetInt(settings, u"Download", u"Enabled", 1, 0) != 0;
    HandleClose(settings);
}

void RunDiagnostics() {
    char16_t dataDir[PATH_CHARS];
    char16_t logPath[PATH_CHARS];
    OsGetDataDir(PATH_CHARS, dataDir);
    PathCombine(logPath, dataDir, DIAG_LOG_NAME, PATH_CHARS);
    // The tool's lookups and connections run on the worker threads.
    IoEnsureInit();
    DiagRun(logPath);
}

// The log on the terminal the program runs from: until the UI draws its
// messages, this is how anyone sees what the run did.
void ConsoleLogSink(int severity, const char16_t* text) {
    static const char* const s_severities[] = {"info", "warning", "error", "critical"};
    char line[LOG_LINE_CHARS * 3];
    StrToUtf8(line, text, sizeof(line));
    const char* name = severity >= 0 && severity < 4 ? s_severities[severity] : "log";
    std::fprintf(stderr, "zv: %s: %s\n", name, line);
}

bool KeyHeld(uint32_t vk) { return (SysGetAsyncKeyState(vk) & 0x8000) != 0; }

void CopyField(char16_t* dst, const char16_t* src, uint32_t chars) { StrCopy(dst, src, chars); }

// ---------------------------------------------------------------------------
// The game context's handlers

void MainCliOnClose(const EventInfo*, const void*) {
    const MainSubsystems* sub = MainGetSubsystems();
    PrefFlushLocal();
    if (s_main.started & STARTED_INPUT_METHOD) {
        ImeUninstall();
        ImeShutdown(s_main.gameWindow);
        s_main.gameWindow = nullptr;
    }
    if (s_main.started & STARTED_UI)
        sub->uiShutdown();
    if (s_main.started & STARTED_GRAPHICS)
        MainGrDestroyDevice();
    if (s_main.started & STARTED_COMPOSITE)
        sub->agentClearAll(1);
    if (s_main.started & STARTED_PORTAL)
        sub->gcApiShutdown();
    if (s_main.started & STARTED_COMPOSITE)
        sub->compositeShutdown();
    if (s_main.started & STARTED_MODEL_CACHE)
        sub->modelShutdown();
    if (s_main.started & STARTED_SOUND)
        sub->sndShutdown();
    if (s_main.started & STARTED_STRING_CACHE) {
        delete s_main.stringCache;
        s_main.stringCache = nullptr;
    }
    s_main.started = 0;
    MainCliForgetPassword();
}

void MainCliOnAppActivate(const EventInfo*, const void* payload) {
    if (MainGetSubsystems()->grDeviceGetMode() != GR_DEVICE_MODE_FULLSCREEN)
        return;
    uint32_t active;
    std::memcpy(&active, payload, sizeof(active));
    MainCliSetFocus(active);
}

void MainCliOnFocusGained(const EventInfo*, const void*) {
    if (s_main.focus == 1)
        return;
    s_main.focus = 1;
    MainGetSubsystems()->sndSetFocus(1);
    MainGetSubsystems()->uiSetFrameRate(0);
}

void MainCliOnFocusLost(const EventInfo*, const void*) {
    if (!s_main.focus)
        return;
    s_main.focus = 0;
    MainGetSubsystems()->sndSetFocus(0);
    MainGetSubsystems()->uiSetFrameRate(UNFOCUSED_FRAME_RATE);
}

void MainCliOnTick(const EventInfo*, const void*) {
    MainGetSubsystems()->uiSetFrameRate(s_main.focus ? 0 : UNFOCUSED_FRAME_RATE);
}

void SeedRandomFromClock() {
    uint64_t t = TimeGetFileTime();
    uint32_t lo = uint32_t(t);
    uint32_t hi = uint32_t(t >> 32);
    uint32_t w1 = ((lo >> 10) | (hi << 22)) ^ ~lo;
    uint32_t w2 = ~hi ^ lo;
    RandomSeed(THashKeyVal<uint32_t>::GetHash(w1), THashKeyVal<uint32_t>::GetHash(w2));
}

// The string cache asks the download front end for a string file it lacks.
void RequestStringFile(uint32_t fileId) { DownloadRequest(1, &fileId, 0); }

void StartStringCache() {
    s_main.started |= STARTED_STRING_CACHE;
    s_main.stringCache = new CTextStringCache();
    TextSetDownloadFunc(RequestStringFile, TEXT_STRINGS_PER_FILE);
    // A language's files run from the first; one it lacks ends its list.
    for (uint32_t language = 0; language < LANGUAGES; ++language) {
        const char16_t* const* files = ConstTextGetFileIds(language);
        uint32_t count = 0;
        while (files && count < CONST_TEXT_FILES && files[count])
            ++count;
        if (count)
            TextRegisterLanguageFiles(language, count, files);
    }
}

void ChooseSoundDevice(const MainSubsystems* sub) {
    if (ParamGetFlag(PARAM_FLAG_NOSOUND)) {
        sub->sndSetDevicePref(SND_DEVICE_NONE);
    } else if (ParamGetFlag(PARAM_FLAG_MUTE)) {
        sub->sndSetDevicePref(SND_DEVICE_MUTE);
    } else if (ParamGetFlag(PARAM_FLAG_DSOUND)) {
        sub->sndSetDevicePref(SND_DEVICE_DSOUND);
    } else if (ParamGetFlag(PARAM_FLAG_SNDASIO)) {
        sub->sndSetValue(SND_VALUE_KIT_ASIO, 1);
        sub->sndSetDevicePref(SND_DEVICE_KIT);
    } else if (ParamGetFlag(PARAM_FLAG_SNDWINMM)) {
        sub->sndSetValue(SND_VALUE_KIT_WINMM, 1);
        sub->sndSetDevicePref(SND_DEVICE_KIT);
    } else if (ParamGetFlag(PARAM_FLAG_SNDFASTBUF)) {
        sub->sndSetValue(SND_VALUE_KIT_FAST_BUFFERS, 1);
    }
}

// The UI registers the font table as it starts; until there is one, the
// client does before it makes the UI, once a process (the registry lives as
// long as the program), so the frames measure and draw with the glyph files
// the content carries.
void RegisterFonts() {
    static bool s_registered = false;
    if (s_registered)
        return;
    s_registered = true;
    const ConstCharRange* ranges = ConstFontGetCharRanges();
    FrameFontRange fileRanges[CONST_FONT_CHAR_RANGES];
    for (uint32_t k = 0; k < CONST_FONT_CHAR_RANGES; ++k)
        fileRanges[k] = {ranges[k].first, ranges[k].end - 1};
    for (uint32_t i = 0; i < CONST_FONTS; ++i) {
        const ConstFontData* font = ConstFontGetData(i);
        if (font && font->extentY)
            FrameRegisterFont(font->key[0], font->key[1], font->key[2], font->key[3], {font->extentX, font->extentY},
                              CONST_FONT_CHAR_RANGES, font->glyphFile, fileRanges);
    }
}

// The game context's create handler: its data is the login record.
void MainCliGameStart(const EventInfo*, const void* payload) {
    const MainSubsystems* sub = MainGetSubsystems();
    const EventStartHead* head = static_cast<const EventStartHead*>(payload);
    ASSERT(head->bytes == sizeof(GcLoginRecord));
    // The record is the start event's: it goes with the event, so keep a
    // copy and wipe the event's password now.
    uint8_t* record = const_cast<uint8_t*>(static_cast<const uint8_t*>(payload)) + sizeof(EventStartHead);
    std::memcpy(&s_main.loginRecord, record, sizeof(GcLoginRecord));
    Wipe(record + offsetof(GcLoginRecord, password), sizeof(s_main.loginRecord.password));

    EventAddHandler(EVENT_CLOSE, MainCliOnClose, 0);
    if (IMain::StepFails(MAIN_STEP_HANDLERS)) {
        EventRequestExit();
        return;
    }
    EventAddHandler(EVENT_APP_ACTIVE, MainCliOnAppActivate, 0);
    EventAddHandler(EVENT_FOCUS_GAINED, MainCliOnFocusGained, 0);
    EventAddHandler(EVENT_FOCUS_LOST, MainCliOnFocusLost, 0);
    EventAddHandler(EVENT_TICK, MainCliOnTick, 0);
    EventSetFrameRate(GAME_FRAME_RATE);
    SeedRandomFromClock();

    if (IMain::StepFails(MAIN_STEP_STRING_CACHE)) {
        EventRequestExit();
        return;
    }
    TextSetEncryptedSet(TEXT_STRING_COUNT, ConstTextGetEncryptedSet());
    StartStringCache();

    if (IMain::StepFails(MAIN_STEP_MODEL_CACHE)) {
        EventRequestExit();
        return;
    }
    s_main.started |= STARTED_MODEL_CACHE;
    sub->modelSetKeepCache(true);

    int32_t territory = InstallGetTerritory();
    if (territory < 0 || territory > TERRITORY_MAX)
        InstallSetTerritory(PrefGetValue(PREF_VALUE_TERRITORY));

    if (IMain::StepFails(MAIN_STEP_CONTENT_CHECK) ||
        !DownloadStart(!MainInstIsInstalled(), ParamGetFlag(PARAM_FLAG_IMAGE) != 0,
                       ParamGetFlag(PARAM_FLAG_UPDATE) || ParamGetFlag(PARAM_FLAG_REPAIR), nullptr,
                       ParamGetFlag(PARAM_FLAG_FQDN))) {
        EventRequestExit();
        return;
    }

    if (IMain::StepFails(MAIN_STEP_COMPOSITE)) {
        EventRequestExit();
        return;
    }
    s_main.started |= STARTED_COMPOSITE;
    sub->compositeInit();

    if (IMain::StepFails(MAIN_STEP_PORTAL)) {
        EventRequestExit();
        return;
    }
    s_main.started |= STARTED_PORTAL;
    if (!sub->gcPortalInit(FileCliGetServerPort())) {
        EventRequestExit();
        return;
    }

    if (IMain::StepFails(MAIN_STEP_UI_CREATE)) {
        // As the UI does when it cannot start: its message, then the close.
        EventContextClose();
        return;
    }
    s_main.started |= STARTED_GRAPHICS;
    if (!MainGrCreateDevice()) {
        EventContextClose();
        return;
    }
    // The model engine's effects file: content that the check above made
    // present, whose tables make their textures on the device.
    sub->modelEffectsSetFiles(ModelEffectsGetFileId(), nullptr);
    RegisterFonts();
    s_main.started |= STARTED_UI;
    if (!sub->uiCreate(&s_main.loginRecord))
        return;
    // The UI keeps its own copy of the record.
    MainCliForgetPassword();

    if (IMain::StepFails(MAIN_STEP_INPUT_METHOD)) {
        EventRequestExit();
        return;
    }
    if (SysHwnd window = sub->grGetGameWindow()) {
        s_main.started |= STARTED_INPUT_METHOD;
        s_main.gameWindow = window;
        ImeInit();
        ImeAttachWindow(window);
        ImeInstall();
    }

    if (IMain::StepFails(MAIN_STEP_SOUND)) {
        EventRequestExit();
        return;
    }
    ChooseSoundDevice(sub);
    char16_t path[3];
    FormatArchiveFileId(SOUND_SETTINGS_FILE_ID, path);
    sub->sndLoadSettings(path);
    FormatArchiveFileId(SOUND_ROOM_SETTINGS_FILE_ID, path);
    sub->sndLoadRoomSettings(path);
    s_main.started |= STARTED_SOUND;
    sub->sndInit(0);

    if (IMain::StepFails(MAIN_STEP_UI_START)) {
        EventRequestExit();
        return;
    }
    sub->uiStart();

    if (ParamGetFlag(PARAM_FLAG_LODFULL)) {
        sub->modelForceFullDetail(1);
        sub->modelSetAlwaysAnimate(1);
    }
    DownloadCloseSplash();
}

}  // namespace

// ---------------------------------------------------------------------------

void MainCliInitLoginRecord(GcLoginRecord* record) {
    std::memset(record, 0, sizeof(*record));
    record->flags = 0;

    const char16_t* email = ParamGetString(PARAM_STRING_EMAIL);
    ASSERT_MSG(email, "email");
    if (!email[0])
        email = PrefGetString(PREF_STRING_EMAIL);
    ASSERT_MSG(email, "email");
    CopyField(record->email, email, GC_LOGIN_EMAIL_CHARS);

    CopyField(record->password, ParamGetString(PARAM_STRING_PASSWORD), GC_LOGIN_PASSWORD_CHARS);

    const char16_t* character = ParamGetString(PARAM_STRING_CHARACTER);
    ASSERT_MSG(character, "securityCharacterName");
    if (!character[0])
        character = PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME);
    ASSERT_MSG(character, "securityCharacterName");
    CopyField(record->securityCharacterName, character, GC_LOGIN_CHARACTER_CHARS);

    record->soundEax = PrefGetFlag(PREF_FLAG_SOUND_EAX);
    record->soundOptimizeStereo = PrefGetFlag(PREF_FLAG_SOUND_OPTIMIZE_STEREO);
    record->postProcess = PrefGetFlag(PREF_FLAG_POST_PROCESS);
    record->soundGlobalFocus = PrefGetFlag(PREF_FLAG_SOUND_GLOBAL_FOCUS);
    record->soundHardware3d = PrefGetFlag(PREF_FLAG_SOUND_HARDWARE_3D);
    record->reflections = uint32_t(PrefGetEnum(PREF_ENUM_REFLECTIONS));
    record->shadowQuality = uint32_t(PrefGetEnum(PREF_ENUM_SHADOW_QUALITY));
    record->terrainQuality = uint32_t(PrefGetEnum(PREF_ENUM_TERRAIN_QUALITY));
    record->textureLod = PrefGetValue(PREF_VALUE_TEXTURE_LOD);
    record->noLod = PrefGetFlag(PREF_FLAG_NO_LOD);
    record->volMaster = PrefGetValue(PREF_VALUE_VOL_MASTER);
    record->volMusic = PrefGetValue(PREF_VALUE_VOL_MUSIC);
    record->volBackground = PrefGetValue(PREF_VALUE_VOL_BACKGROUND);
    record->volDialog = PrefGetValue(PREF_VALUE_VOL_DIALOG);
    record->volEffect = PrefGetValue(PREF_VALUE_VOL_EFFECT);
    record->volUi = PrefGetValue(PREF_VALUE_VOL_UI);
    record->soundQuality = PrefGetValue(PREF_VALUE_SOUND_QUALITY);

    // Asked key by key, in this order.
    bool alt = KeyHeld(SYS_VK_MENU);
    bool ctrl = KeyHeld(SYS_VK_CONTROL);
    bool shift = KeyHeld(SYS_VK_SHIFT);
    record->safeStart = alt && ctrl && shift ? 1 : 0;
}

void MainCliForgetPassword() {
    Wipe(s_main.loginRecord.password, sizeof(s_main.loginRecord.password));
    ParamWipeString(PARAM_STRING_PASSWORD);
}

void MainCliSetFocus(uint32_t active) {
    const uint32_t focus = active != 0;
    if (s_main.focus == focus)
        return;
    s_main.focus = focus;
    MainGetSubsystems()->sndSetFocus(focus);
    MainGetSubsystems()->uiSetFrameRate(focus ? 0 : UNFOCUSED_FRAME_RATE);
}

uint32_t MainCliHasFocus() { return s_main.focus; }

void MainStartup() {
    // The image library's converters and its table checks, before any image
    // is read, converted or drawn.
    ImgRegisterAll();
    // The platform's image library, which the JPEG writer loads by name.
    SysGdiplusRegisterLibrary();
    // The graphics front end's vertex converters, assemblers and id
    // managers, before any graphics object exists.
    GrRegisterAll();
    // The map's tables and process state, and the expansions the content
    // download runs on received maps and terrain textures.
    MapStartup();
    DnBloatSetExpanders(&s_mapExpanders);

    char16_t folder[PATH_CHARS];
    PathGetProgramDir(folder, PATH_CHARS);
    OsSetCurrentDirectory(folder);

    UrlSetLanguage(int(OsGetUserLanguage()));

    for (uint32_t i = 0; i < ERROR_TEXTS; ++i) {
        char text[1024];
        StrToUtf8(text, ConstTextEmbGet(ERROR_TEXT_FIRST_EMB + i), sizeof(text));
        ErrorSetText(i, text);
    }

    s_main.logReader = LogQueueOpen(0);
    WatchdogStart(WATCHDOG_OPTION_KEY_REPORT, 0);
    // The log shows on the terminal from the start: a switch that is not
    // understood is said before anything else happens.
    if (!s_main.consoleSink)
        s_main.consoleSink = LogAddSink(ConsoleLogSink);
    ParamParse();

    if (ParamHelpAsked()) {
        std::fputs(ParamGetUsage(), stdout);
        std::fflush(stdout);
        EventRequestExit();
        return;
    }
    if (ParamGetFlag(PARAM_FLAG_EXIT)) {
        EventRequestExit();
        return;
    }

    MainInstInit();

    char16_t dataDir[PATH_CHARS];
    InstallGetUserDataPath(dataDir, PATH_CHARS);
    PathCreateDirectory(dataDir, PATH_CREATE_ALL);
    OsSetDataDir(dataDir);

    // Whole text files (the settings, response files) read through the file
    // layer; addresses open in the user's browser.
    FileInstallStrFileOps();
    UrlSetShellOpen(ShellOpen);
    LoadDeploySettings();

    if (ParamGetFlag(PARAM_FLAG_DIAG)) {
        // The diagnostic tool has its own console, which the log would
        // break into.
        LogRemoveSink(ConsoleLogSink);
        s_main.consoleSink = false;
        RunDiagnostics();
        EventRequestExit();
        return;
    }

    // The download front end's windows: the install-location dialog of the
    // install check, the start-up update screen and the archive's windows.
    DnSplashInstall();

    if (IMain::StepFails(MAIN_STEP_INSTALL_CHECK) || !MainInstCheck(0)) {
        EventRequestExit();
        return;
    }

    if (ParamGetString(PARAM_STRING_AUTHSRV)[0])
        GcSetAuthServer(ParamGetString(PARAM_STRING_AUTHSRV));
    if (const char16_t* fileServer = ParamGetString(PARAM_STRING_FILESRV); fileServer[0] &&
        !FileCliSetFixedServer(fileServer))
        LogMsg(LOG_SEVERITY_WARNING, "-filesrv takes a numeric address with an optional port: the file servers' "
                                     "host names are used");

    // The content lists the start-up screen and the UI shell ask for. An
    // entry 0 of the built-in lists is a place kept for content not supplied
    // yet, no file: the file client takes no base id 0.
    for (uint32_t i = 0; i < DOWNLOAD_MANIFESTS; ++i) {
        uint32_t count = 0;
        const uint32_t* listed = ConstManifestGet(i, &count);
        std::vector<uint32_t> baseIds;
        baseIds.reserve(count);
        for (uint32_t k = 0; k < count; ++k)
            if (listed[k])
                baseIds.push_back(listed[k]);
        DownloadSetManifest(i, uint32_t(baseIds.size()), baseIds.data());
    }
    s_main.downloadStarted = true;
    DownloadSetEnabled(s_downloadsEnabled);
    // A refusal leaves the front end to be shut down like a start.
    if (!DownloadInit() || IMain::StepFails(MAIN_STEP_DOWNLOAD_INIT)) {
        EventRequestExit();
        return;
    }

    if (IMain::StepFails(MAIN_STEP_PREF_LOAD)) {
        EventRequestExit();
        return;
    }
    PrefSetHost(&s_prefHost);
    PrefLoad();

    GcLoginRecord record;
    MainCliInitLoginRecord(&record);
    if (IMain::StepFails(MAIN_STEP_CONTEXT_CREATE)) {
        Wipe(&record, sizeof(record));
        EventRequestExit();
        return;
    }
    EventContextCreate(MainCliGameStart, sizeof(record), &record);
    Wipe(&record, sizeof(record));
}

void MainShutdown() {
    MainCliForgetPassword();
    if (s_main.downloadStarted) {
        s_main.downloadStarted = false;
        DownloadShutdown();
    }
    if (s_main.logReader) {
        LogQueueClose(s_main.logReader);
        s_main.logReader = nullptr;
    }
    if (s_main.consoleSink) {
        LogRemoveSink(ConsoleLogSink);
        s_main.consoleSink = false;
    }
    if (ParamGetFlag(PARAM_FLAG_MCE))
        OsRunMediaCenter();
    OsRunElevated();
}

// ---------------------------------------------------------------------------

bool IMain::StepFails(MainStep step) { return s_failStep != MAIN_STEP_NONE && s_failStep == step; }

void IMain::SetFailStep(MainStep step) { s_failStep = step; }

void IMain::Reset() {
    ASSERT(!s_main.logReader && !s_main.downloadStarted);
    Wipe(&s_main.loginRecord, sizeof(s_main.loginRecord));
    s_main.started = 0;
    s_main.focus = 0;
    s_main.stringCache = nullptr;
    s_main.gameWindow = nullptr;
    s_failStep = MAIN_STEP_NONE;
    s_downloadsEnabled = true;
    // What the start-up installed into the download front end.
    DownloadSetSplash(nullptr, nullptr);
    DnSetWindowOps(nullptr);
    OsWindowSetInputTranslation(nullptr);
    FileCliSetFixedServer(nullptr);
    ResetInstall();
}
