// Which Chinese input method is behind the keyboard layout, its reading
// module, its mode index and the Simplified Chinese character rule.
#include "base/os/ime/imechs.h"

#include "core/error/error.h"
#include "base/os/ime/imeimm.h"
#include "base/os/ime/imelayer_internal.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/str/str.h"

#include <cstring>

namespace {

// Works out which Chinese input method a keyboard layout belongs to and answers questions that
// depend on it. Identify turns the layout, file name and file version into an ImeIdResult, which
// ImeGetImeId caches per layout. Loading or unloading a reading module drops that cache, because a
// module that exports GetReadingString is accepted without the name and version tables. The
// Simplified mode index and character rule read the device from this result, while the Traditional
// mode index takes it straight from the last layout.
constexpr uint16_t LANG_CHT = 0x0404;
constexpr uint16_t LANG_CHS = 0x0804;
constexpr uint32_t MAX_FILE_NAME = 260;
constexpr uint32_t MAX_VERSION_INFO = 8192;

// The two export pointers below are valid only while this module stays loaded, so they are set and
// cleared together with it.
SysImeModule s_readingModule;
SysImeGetReadingStringProc s_getReadingString;
SysImeShowReadingWindowProc s_showReadingWindow;

// A failed identification is cached too, so an unknown layout does not have its file examined on
// every call.
bool s_idCached;
SysHkl s_idLayout;
ImeIdResult s_idResult;

// Input methods that renumber their device above the layout's own.
struct DeviceName {
    const char* file;
    uint32_t device;
};
const DeviceName kDeviceNames[] = {
    {"winabc.ime", 16}, {"chenhu4.ime", 32}, {"pyjj4.ime", 33}, {"unispim.ime", 34}, {"unispim5.ime", 34},
};

// Input methods whose reading can be read from their private data.
const char* const kReadable[] = {
    "TINTLGNT.IME", "CINTLGNT.IME", "MSTCIPHA.IME", "PINTLGNT.IME", "MSSCIPYA.IME", "IMSC40W.IME",
};

// File names compare ignoring the case of A-Z.
bool SameName(const char* a, const char* b) { return StrCmpI(a, b) == 0; }

// Packs a version for comparison with the tables: 5.1 becomes 0x0501.
constexpr uint32_t Version(uint32_t major, uint32_t minor) { return major << 8 | minor; }

// Every language other than LANG_CHT is checked against the Simplified table, so the caller must
// have ruled out other languages first, as Identify does.
bool SupportedVersion(uint16_t lang, uint32_t version) {
    static const uint32_t s_cht[] = {Version(4, 2), Version(4, 3), Version(4, 4), Version(5, 0),
                                     Version(5, 1), Version(5, 2), Version(6, 0)};
    static const uint32_t s_chs[] = {Version(4, 1), Version(4, 2), Version(5, 3), Version(6, 0)};
    if (lang == LANG_CHT) {
        for (uint32_t v : s_cht)
            if (v == version)
                return true;
    } else {
        for (uint32_t v : s_chs)
            if (v == version)
                return true;
    }
    return false;
}

// Reads the file's version into result; false when it has none we can read.
bool ReadVersion(const char* file, uint16_t lang, ImeIdResult* result, uint32_t* fullVersion) {
    uint32_t handle = 0;
    const uint32_t size = SysImeGetFileVersionInfoSize(file, &handle);
    if (size == 0 || size > MAX_VERSION_INFO)
        return false;
    void* data = MEM_ALLOC_ZERO(size);
    bool ok = false;
    void* value = nullptr;
    uint32_t bytes = 0;
    // The value points into the version block, so the fixed info is copied out before the block is
    // freed.
    if (SysImeGetFileVersionInfo(file, handle, size, data) && SysImeVerQueryValue(data, "\\", &value, &bytes) &&
        value && bytes >= sizeof(SysFixedFileInfo)) {
        SysFixedFileInfo info;
        std::memcpy(&info, value, sizeof(info));
        // The id has a byte for each part; a larger part is no version of
        // the input methods we know, and must not pass for one.
        const uint32_t major = info.fileVersionMs >> 16;
        const uint32_t minor = info.fileVersionMs & 0xFFFF;
        // Version 5.3 of a Simplified method gives 0x05030804, the form in which the private
        // reading code looks up its layouts.
        result->id = (major & 0xFF) << 24 | (minor & 0xFF) << 16 | lang;
        result->versionLow = info.fileVersionLs & 0xFFFF;
        *fullVersion = major > 0xFF || minor > 0xFF ? 0xFFFFFFFF : Version(major, minor);
        ok = true;
    }
    MemFree(data);
    return ok;
}

// Fills the result in stages, and each early return keeps what is known so far. A Chinese method
// that fails a later check still reports its device, with id 0 and identified 0.
void Identify(SysHkl layout, ImeIdResult* result) {
    *result = {};
    const uint16_t lang = uint16_t(layout & 0xFFFF);
    if (lang != LANG_CHT && lang != LANG_CHS)
        return;
    // The mask drops the top three bits of the layout's high word: 0xE00E0804 gives device 14.
    result->device = uint32_t(layout >> 16) & 0x1FFF;
    char file[MAX_FILE_NAME + 1];
    if (ImeImmGetImeFileName(layout, file, MAX_FILE_NAME) == 0)
        return;
    file[MAX_FILE_NAME] = 0;
    // Devices 1 to 5 keep their number whatever the file is called; only higher ones are
    // renumbered by name.
    if (result->device > 5) {
        for (const DeviceName& d : kDeviceNames)
            if (SameName(file, d.file))
                result->device = d.device;
    }
    // With the export loaded, the reading comes from the module itself, so neither the name list
    // nor the version table has to vouch for a private data layout.
    if (!s_getReadingString) {
        bool readable = false;
        for (const char* name : kReadable)
            readable = readable || SameName(file, name);
        if (!readable)
            return;
    }
    uint32_t version = 0;
    if (!ReadVersion(file, lang, result, &version)) {
        result->id = 0;
        return;
    }
    if (!s_getReadingString && !SupportedVersion(lang, version)) {
        result->id = 0;
        result->versionLow = 0;
        return;
    }
    result->identified = 1;
}

bool KeyHeld(uint32_t vk) { return SysGetKeyState(vk) < 0; }

}  // namespace

// The result is filled in even when this returns false, and callers use its device in that case.
bool ImeGetImeId(ImeIdResult* result) {
    const SysHkl layout = SysImeGetKeyboardLayout();
    if (!s_idCached || layout != s_idLayout) {
        Identify(layout, &s_idResult);
        s_idLayout = layout;
        s_idCached = true;
    }
    *result = s_idResult;
    return s_idResult.identified != 0;
}

// The private reading's reader needs the export too.
SysImeGetReadingStringProc ImeGetReadingStringExport() { return s_getReadingString; }

void ImeLoadReadingModule(SysHkl layout) {
    // Unloading first frees the previous module and drops the cached id, even if the new layout
    // turns out to have no file.
    ImeUnloadReadingModule();
    char file[MAX_FILE_NAME + 1];
    if (ImeImmGetImeFileName(layout, file, MAX_FILE_NAME) == 0)
        return;
    file[MAX_FILE_NAME] = 0;
    s_readingModule = SysImeLoadLibrary(file);
    if (!s_readingModule)
        return;
    s_getReadingString =
        reinterpret_cast<SysImeGetReadingStringProc>(SysImeGetProcAddress(s_readingModule, "GetReadingString"));
    s_showReadingWindow =
        reinterpret_cast<SysImeShowReadingWindowProc>(SysImeGetProcAddress(s_readingModule, "ShowReadingWindow"));
}

void ImeUnloadReadingModule() {
    // The pointers are cleared before the library goes, so none is left aimed at unloaded code.
    s_getReadingString = nullptr;
    s_showReadingWindow = nullptr;
    if (s_readingModule)
        SysImeFreeLibrary(s_readingModule);
    s_readingModule = nullptr;
    // What identifies an input method includes the module's exports.
    s_idCached = false;
}

void ImeShowReadingWindow(SysHimc context, bool show) {
    if (s_showReadingWindow && context)
        s_showReadingWindow(context, show);
}

uint32_t ImeChsModeIndex() {
    ASSERT_MSG(ImeGetLanguage() == IME_LANG_CHS, "s_imeCurLang == IME_LANG_CHS");
    ImeIdResult id;
    // The return value is ignored on purpose: the device is enough here, and it is set for
    // unidentified methods as well.
    ImeGetImeId(&id);
    switch (id.device) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
        return id.device;
    case 14:
        return 6;
    // Device 16 is the renumbered winabc.ime, which shares index 4 with device 4.
    case 16:
        return 4;
    case 33:
        return 7;
    case 34:
        return 8;
    default:
        return 0;
    }
}

uint32_t ImeChtModeIndex() {
    ASSERT_MSG(ImeGetLanguage() == IME_LANG_CHT, "s_imeCurLang == IME_LANG_CHT");
    const uint32_t device = uint32_t(ImeGetLastLayout() >> 16) & 0x1FFF;
    if (device >= 1 && device <= 9)
        return device;
    if (device == 31)
        return 10;
    if (device == 32)
        return 11;
    return 0;
}

bool ImeChsCharIsImeChar(SysHwnd window, uint32_t character) {
    ASSERT_MSG(ImeGetLanguage() == IME_LANG_CHS, "s_imeCurLang == IME_LANG_CHS");
    const SysHkl layout = SysImeGetKeyboardLayout();
    ImeIdResult id;
    // The layout test comes first, so id is filled in before any later line reads it. Identified
    // methods stop here; the rules below serve only the unidentified ones.
    if ((layout & 0xE0000000) == 0 || ImeGetImeId(&id))
        return false;
    if (id.device == 33 || id.device == 34 || KeyHeld(SYS_VK_SHIFT))
        return false;
    // Adding 64 maps '*' to '/' onto the keypad's virtual keys: '*' is 0x2A and its key 0x6A. A
    // held key means the sign came from the keypad.
    const bool keypadSign = character >= 0x2A && character <= 0x2F && KeyHeld(character + 64);
    if (id.device == 4) {
        if (keypadSign)
            return false;
        // The low bit of the key state is the toggle, so this asks whether Caps Lock is on, not
        // whether it is held.
        if (SysGetKeyState(SYS_VK_CAPITAL) & 1)
            return true;
    }
    if (id.device == 5) {
        // Digits map the same way with 48: '0' is 0x30 and keypad 0 is 0x60.
        const bool keypadDigit = character >= '0' && character <= '9' && KeyHeld(character + 48);
        if (keypadSign || keypadDigit)
            return false;
    }
    SysHimc context = ImeImmGetContext(window);
    uint32_t conversion = 0, sentence = 0;
    const bool open = ImeImmGetOpenStatus(context);
    ImeImmGetConversionStatus(context, &conversion, &sentence);
    // Both states are read before the context is released, and the answer uses only the copies.
    ImeImmReleaseContext(window, context);
    return open && conversion != 0x500;
}
