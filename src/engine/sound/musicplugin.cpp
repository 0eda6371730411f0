// The music plug-in: finding and loading it, and the calls into it.
#include "engine/sound/musicplugin.h"

#include "base/os/oscall.h"
#include "base/os/osreg.h"
#include "base/rtl/log/log.h"
#include "engine/sound/sndmain.h"
#include "sys/dl/dl.h"

#include <mutex>
#include <string>

namespace {

struct PluginState {
    std::mutex lock;
    uint32_t state = SND_MUSIC_PLUGIN_NONE;
    // Set between calls just when a load has succeeded: all eight pointers below are then valid
    // and the state is READY or PLAYING. The other functions rely on this and test the module, not
    // each pointer.
    SysModule module = nullptr;
    SndMusicPluginInitializeFn initialize = nullptr;
    SndMusicPluginDestroyFn destroy = nullptr;
    SndMusicPluginSetLoggingFn setLogging = nullptr;
    SndMusicPluginStartFn start = nullptr;
    SndMusicPluginStopFn stop = nullptr;
    SndMusicPluginGetFormatFn getFormat = nullptr;
    SndMusicPluginGetDataFn getData = nullptr;
    SndMusicPluginGetVolumeFn getVolume = nullptr;
    uint32_t token = 0;        // the current instance
    // Forget leaves this alone, so a token handed out before a reload does not match the first
    // instance started after it.
    uint32_t lastToken = 0;
};

// Allocated on first use and not deleted, so the mutex still exists while static destructors run
// at exit.
PluginState& Plugin() {
    static PluginState* s_plugin = new PluginState();
    return *s_plugin;
}

// Expects the lock to be held and any destroy call to be done already, since the pointers lead
// into the library freed here. The state is left for the caller to set.
void Forget(PluginState& p) {
    p.initialize = nullptr;
    p.destroy = nullptr;
    p.setLogging = nullptr;
    p.start = nullptr;
    p.stop = nullptr;
    p.getFormat = nullptr;
    p.getData = nullptr;
    p.getVolume = nullptr;
    if (p.module)
        SysFreeLibrary(p.module);
    p.module = nullptr;
    p.token = 0;
}

// A missing export stores null in the pointer, so a later test of the pointer alone still tells
// whether it was found.
template <class Fn>
bool Export(SysModule module, const char* name, Fn* fn) {
    *fn = reinterpret_cast<Fn>(SysGetProcAddress(module, name));
    return *fn != nullptr;
}

// The installation folder: the program's own.
std::u16string InstallFolder() {
    constexpr uint32_t PATH_CHARS = 260;
    char16_t program[PATH_CHARS];
    if (!OsGetModuleFileName(program, PATH_CHARS))
        return {};
    std::u16string path(program);
    // "C:\Game\bin\run.exe" gives "C:\Game\bin", without the closing separator. A name with no
    // separator gives an empty folder, as does a failed query.
    const size_t slash = path.find_last_of(u"\\/");
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

}  // namespace

// Holds the lock throughout, so no other call sees a half-filled pointer set. A second load while
// the library is in place changes nothing, not even a playing instance.
void SndMusicPluginLoad() {
    PluginState& p = Plugin();
    std::lock_guard<std::mutex> hold(p.lock);
    if (p.module)
        return;
    p.state = SND_MUSIC_PLUGIN_NONE;
    char16_t folder[SND_MUSIC_PLUGIN_PATH_CHARS];
    OsRegGetString(SND_MUSIC_PLUGIN_KEY, SND_MUSIC_PLUGIN_VALUE, folder, SND_MUSIC_PLUGIN_PATH_CHARS);
    if (!folder[0])
        return;
    // Stays the answer if the library is then missing, lacks an export or does not initialize; a
    // folder outside the installation goes back to NONE.
    p.state = SND_MUSIC_PLUGIN_FOUND;
    std::u16string path(folder);
    // back() needs a non-empty string, which the test of folder[0] above ensures.
    if (path.back() != u'\\' && path.back() != u'/')
        path += u'\\';
    for (const char* c = SND_MUSIC_PLUGIN_FILE; *c; ++c)
        path += char16_t(*c);
    for (const char* c = SYS_DL_MODULE_EXTENSION; *c; ++c)
        path += char16_t(*c);
    uint32_t error = 0;
    p.module = SysLoadLibraryFile(path.c_str(), InstallFolder().c_str(), &error);
    if (!p.module) {
        if (error == SYS_DL_OUTSIDE) {
            // A folder anyone could have put there: its code is not run.
            LogMsg(LOG_SEVERITY_ERROR, "Music plug-in folder '%S' is outside the installation folder: not loaded",
                   folder);
            p.state = SND_MUSIC_PLUGIN_NONE;
        } else {
            LogMsg(LOG_SEVERITY_WARNING, "Music plug-in '%S' not loaded (%u)", path.c_str(), error);
        }
        return;
    }
    // The chain stops at the first missing export and leaves the later pointers null, so
    // initialize runs only with the full set.
    const bool all = Export(p.module, "MusicPluginInitialize", &p.initialize) &&
                     Export(p.module, "MusicPluginDestroy", &p.destroy) &&
                     Export(p.module, "MusicPluginSetLogging", &p.setLogging) &&
                     Export(p.module, "MusicPluginStart", &p.start) &&
                     Export(p.module, "MusicPluginStop", &p.stop) &&
                     Export(p.module, "MusicPluginGetFormat", &p.getFormat) &&
                     Export(p.module, "MusicPluginGetData", &p.getData) &&
                     Export(p.module, "MusicPluginGetVolume", &p.getVolume);
    if (all && p.initialize()) {
        p.state = SND_MUSIC_PLUGIN_READY;
        LogMsg(LOG_SEVERITY_INFO, "Music plug-in '%S' loaded", path.c_str());
        return;
    }
    LogMsg(LOG_SEVERITY_WARNING, "Music plug-in '%S' %s", path.c_str(),
           all ? "did not initialize" : "lacks an export");
    // If an export before this one was missing, the chain never reached destroy. It is looked up
    // again so that the plug-in gets its destroy call before the library goes.
    if (!p.destroy)
        Export(p.module, "MusicPluginDestroy", &p.destroy);
    if (p.destroy)
        p.destroy();
    Forget(p);
}

void SndMusicPluginUnload() {
    PluginState& p = Plugin();
    std::lock_guard<std::mutex> hold(p.lock);
    if (p.module) {
        // Must come before Forget, which clears this pointer and frees the code it leads to.
        p.destroy();
        Forget(p);
    }
    p.state = SND_MUSIC_PLUGIN_NONE;
}

uint32_t SndMusicPluginState() {
    PluginState& p = Plugin();
    std::lock_guard<std::mutex> hold(p.lock);
    return p.state;
}

// A successful start replaces the current token, so calls with the older one are refused from then
// on. If the plug-in refuses, token and state stay as they were.
uint32_t SndMusicPluginStart(const int32_t scriptValues[3]) {
    PluginState& p = Plugin();
    std::lock_guard<std::mutex> hold(p.lock);
    if (!p.module || p.state < SND_MUSIC_PLUGIN_READY)
        return 0;
    SndMusicPluginStartRecord record{0, SndGetMusicValueA(), SndGetMusicValueC(),
                                     {scriptValues[0], scriptValues[1], scriptValues[2]}};
    if (!p.start(&record))
        return 0;
    // 0 means no instance, so the count steps over it when it wraps: after 0xFFFFFFFF comes 1.
    if (++p.lastToken == 0)
        ++p.lastToken;
    p.token = p.lastToken;
    p.state = SND_MUSIC_PLUGIN_PLAYING;
    return p.token;
}

void SndMusicPluginStop(uint32_t token) {
    PluginState& p = Plugin();
    std::lock_guard<std::mutex> hold(p.lock);
    // A late stop for a replaced instance ends here and leaves the newer one playing.
    if (!p.module || !token || token != p.token)
        return;
    p.stop();
    p.token = 0;
    p.state = SND_MUSIC_PLUGIN_READY;
}

bool SndMusicPluginGetFormat(uint32_t token, SndWaveFormat* format) {
    PluginState& p = Plugin();
    std::lock_guard<std::mutex> hold(p.lock);
    if (!p.module || !token || token != p.token)
        return false;
    return p.getFormat(format) != 0;
}

// Keeps the lock for the whole loop, so a stop from another thread waits until the read is done.
// Asked for 4096 bytes, a plug-in that gives 1000 and then 0 makes this return 1000.
uint32_t SndMusicPluginGetData(uint32_t token, void* dest, uint32_t bytes) {
    PluginState& p = Plugin();
    std::lock_guard<std::mutex> hold(p.lock);
    if (!p.module || !token || token != p.token)
        return 0;
    auto* out = static_cast<uint8_t*>(dest);
    uint32_t written = 0;
    while (written < bytes) {
        uint32_t n = p.getData(out + written, bytes - written);
        if (!n)
            break;
        // A plug-in that claims more than it was asked for is held to it.
        written += n < bytes - written ? n : bytes - written;
    }
    return written;
}

// Takes no token: a loaded plug-in is asked whether or not an instance plays. Without one the
// offset is 0.
int32_t SndMusicPluginGetVolume() {
    PluginState& p = Plugin();
    std::lock_guard<std::mutex> hold(p.lock);
    return p.module ? p.getVolume() : 0;
}
