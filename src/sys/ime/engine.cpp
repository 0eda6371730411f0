// The engine's state, the keyboard layouts, the input-method files and the
// messages to the windows.
#include "sys/ime/ime_internal.h"

#include "core/endian/endian.h"
#include "core/error/error.h"
#include "sys/kernel/lasterror.h"
#include "sys/text/utf.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ISysIme {

// The platform's error for a file without version data.
constexpr uint32_t ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;

// Orders by raw bytes, which is not the numeric order of the fields on a little-endian machine. A
// lookup key needs only a consistent order in which equal values are not less than each other.
bool GuidLess::operator()(const SysGuid& a, const SysGuid& b) const {
    return std::memcmp(&a, &b, sizeof(SysGuid)) < 0;
}

namespace {

Layout UsLayout() {
    Layout us;
    us.hkl = SYS_HKL_US;
    us.name = "00000409";
    return us;
}

// Built on first use and never deleted, so it can still be reached while static objects are being
// destroyed. The US layout goes in at once because CurrentLayout indexes the list without a check.
Engine& Fresh() {
    static Engine* s_engine = [] {
        Engine* e = new Engine;
        e->layouts.push_back(UsLayout());
        return e;
    }();
    return *s_engine;
}

}  // namespace

Engine& Eng() { return Fresh(); }

// Returns the engine to its first state. Context and module handles given out earlier are dead
// afterwards.
void Reset() {
    Engine& e = Eng();
    TsfReset();
    // The lists hold plain pointers, so the objects must be deleted before the assignment below
    // drops the lists.
    for (SysHimcTag* c : e.contexts)
        delete c;
    for (SysImeModuleTag* m : e.modules)
        delete m;
    Tsf tsf = e.tsf;   // the live-object bookkeeping stays with the objects
    e = Engine();
    e.tsf = tsf;
    // Must follow the assignment, which would otherwise discard it; the layout list may not be
    // left empty.
    e.layouts.push_back(UsLayout());
}

// The reference points into the layout vector, so it holds only until layouts are added or
// removed. The index must be in range; nothing here checks it.
Layout& CurrentLayout() {
    Engine& e = Eng();
    return e.layouts[e.current];
}

// The first match wins, and the pointer is good only while the layout vector is unchanged.
Layout* FindLayout(SysHkl hkl) {
    for (Layout& l : Eng().layouts)
        if (l.hkl == hkl)
            return &l;
    return nullptr;
}

// Compares without regard to case for ASCII letters only, whatever the locale: "IMM32.DLL" equals
// "imm32.dll", while other bytes must match exactly.
bool SameFileName(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = char(x - 32);
        if (y >= 'a' && y <= 'z')
            y = char(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

// Layouts without a file are passed over, so an empty name cannot match a plain keyboard layout.
Layout* FindLayoutByFile(const char* file) {
    if (!file)
        return nullptr;
    for (Layout& l : Eng().layouts)
        if (!l.file.empty() && SameFileName(l.file, file))
            return &l;
    return nullptr;
}

bool IsImeLayout(const Layout& layout) { return !layout.file.empty(); }

// Compares addresses without following the pointer, so it can be asked about a context already
// deleted.
bool IsLiveContext(const SysHimcTag* context) {
    const std::vector<SysHimcTag*>& live = Eng().contexts;
    return std::find(live.begin(), live.end(), context) != live.end();
}

// Null is an ordinary input and comes back as null; a handle that is not null must still be in the
// live list, which the assertion states.
SysHimcTag* CheckContext(SysHimc context) {
    if (!context)
        return nullptr;
    ASSERT(IsLiveContext(context));
    return context;
}

namespace {

// Windows go without telling the input method: their default contexts and
// what was kept for them go when they are found gone.
void ForgetGoneWindows() {
    Engine& e = Eng();
    // Erasing returns the next entry, so the walk goes on without touching the removed one; the
    // loops below do the same.
    for (auto a = e.associated.begin(); a != e.associated.end();)
        a = SysIsWindow(a->first) ? std::next(a) : e.associated.erase(a);
    for (auto k = e.lastKey.begin(); k != e.lastKey.end();)
        k = SysIsWindow(k->first) ? std::next(k) : e.lastKey.erase(k);
    if (e.ownUiWindow && !SysIsWindow(e.ownUiWindow)) {
        e.ownUiWindow = nullptr;
        e.ownUiFlags = 0;
    }
    for (auto d = e.defaults.begin(); d != e.defaults.end();) {
        if (SysIsWindow(d->first)) {
            ++d;
            continue;
        }
        SysHimcTag* c = d->second;
        d = e.defaults.erase(d);
        // Other windows may have been given this context. Their entries become null rather than
        // being erased, so WindowContext answers "no context" for them instead of falling back to
        // their own default.
        for (auto& [other, associated] : e.associated)
            if (associated == c)
                associated = nullptr;
        // The search result is used unchecked, so a default context must also be in the contexts
        // list; WindowContext enters it in both.
        e.contexts.erase(std::find(e.contexts.begin(), e.contexts.end(), c));
        delete c;
    }
}

}  // namespace

// Finds the context a window uses: an explicit association first, even a null one, then the
// window's default, which is created on first request. The call also clears up after closed
// windows, so it can delete their default contexts; don't keep such a pointer across it.
SysHimcTag* WindowContext(SysHwnd window) {
    Engine& e = Eng();
    if (!e.immEnabled || !window || !SysIsWindow(window))
        return nullptr;
    ForgetGoneWindows();
    auto a = e.associated.find(window);
    if (a != e.associated.end())
        return a->second;
    auto d = e.defaults.find(window);
    if (d != e.defaults.end())
        return d->second;
    SysHimcTag* c = new SysHimcTag;
    c->defaultOf = window;
    // The view points into the context itself, so a context must not be copied or moved to another
    // address.
    c->view.privateData = &c->privateData;
    e.contexts.push_back(c);
    e.defaults[window] = c;
    return c;
}

SysHimcTag* FocusContext() { return WindowContext(SysGetFocus()); }

// Looks for the window that messages about a context should go to: the focus window if it uses the
// context, then the first window associated with it, then the window it is the default of. Null
// means there is nobody to tell, and Send then does nothing.
SysHwnd ContextWindow(SysHimcTag* context) {
    Engine& e = Eng();
    if (!context)
        return nullptr;
    SysHwnd focus = SysGetFocus();
    // Asking for the focus window's context may create its default one.
    if (focus && WindowContext(focus) == context)
        return focus;
    for (const auto& [window, c] : e.associated)
        if (c == context)
            return window;
    // Any association of the owning window, null included, displaces its default context, so the
    // owner no longer counts.
    if (context->defaultOf && !e.associated.count(context->defaultOf))
        return context->defaultOf;
    return nullptr;
}

// The window's handler runs before this returns and may call back into the engine, so callers
// bring their state up to date first.
intptr_t Send(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return window ? SysSendMessage(window, message, wParam, lParam) : 0;
}

bool Post(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return window && SysPostMessage(window, message, wParam, lParam);
}

// Reports changed strings and, when asked, ends the composition. The change message goes out
// first, while the strings it speaks of are still there to be read.
void SendComposition(SysHimcTag* context, uint32_t flags, bool end) {
    SysHwnd window = ContextWindow(context);
    if (flags) {
        // The message carries the last unit of the composition, or of the result when the
        // composition is not flagged or is empty: with both flags, an empty composition and the
        // result "ab", it carries 'b'.
        char16_t last = 0;
        if ((flags & SYS_GCS_COMPSTR) && !context->comp.empty())
            last = context->comp.back();
        else if ((flags & SYS_GCS_RESULTSTR) && !context->result.empty())
            last = context->result.back();
        Send(window, SYS_WM_IME_COMPOSITION, last, intptr_t(flags));
    }
    if (end && context->composing) {
        // Cleared before the end message is sent, so a handler that comes back here does not end
        // the composition twice. The result string is kept.
        context->composing = false;
        context->comp.clear();
        context->attributes.clear();
        context->clauses.clear();
        context->compReading.clear();
        context->cursor = 0;
        context->deltaStart = 0;
        Send(window, SYS_WM_IME_ENDCOMPOSITION, 0, 0);
    }
}

void Notify(SysHimcTag* context, uint32_t code, intptr_t lParam) {
    Send(ContextWindow(context), SYS_WM_IME_NOTIFY, code, lParam);
}

// The range is checked before the list is touched. An invalid or closed list returns false and
// sends nothing.
bool CloseCandidates(SysHimcTag* context, uint32_t list) {
    if (list >= SYS_IMM_CANDIDATE_LISTS || !context->lists[list].open)
        return false;
    context->lists[list].open = false;
    // Lists are named by bit, so list 2 is sent as 4. The flag is already down, so a handler that
    // looks finds the list closed.
    Notify(context, SYS_IMN_CLOSECANDIDATE, intptr_t(1) << list);
    return true;
}

// Moves a candidate list by one page and selects the first entry of the new page. The list number
// is not checked here and must be below SYS_IMM_CANDIDATE_LISTS.
bool TurnPage(SysHimcTag* context, uint32_t list, bool down) {
    CandidateList& l = context->lists[list];
    if (!l.open || l.pageSize == 0)
        return false;
    uint32_t count = uint32_t(l.strings.size());
    if (down) {
        // With 10 strings and pages of 4 the starts are 0, 4 and 8; from 8 the sum is 12, past the
        // end, so the page stays.
        if (l.pageStart + l.pageSize >= count)
            return false;
        l.pageStart += l.pageSize;
    } else {
        if (l.pageStart == 0)
            return false;
        // A start that is not a whole page in, such as 3 with pages of 4, goes to 0 instead of
        // wrapping below zero.
        l.pageStart = l.pageStart >= l.pageSize ? l.pageStart - l.pageSize : 0;
    }
    l.selection = l.pageStart;
    Notify(context, SYS_IMN_CHANGECANDIDATE, intptr_t(1) << list);
    return true;
}

// Decides whether the input method keeps a key. Shift, lock and system keys pass through even
// during a composition; typing keys and the keys counted as hot keys are kept at all times;
// others, such as Escape (0x1B), only while busy.
bool KeyIsTaken(uint32_t vk, bool busy) {
    switch (vk) {
    case 0x10: case 0x11: case 0x12:            // Shift, Control, Alt
    case 0x14: case 0x90: case 0x91:            // Caps, Num and Scroll Lock
    case 0x5B: case 0x5C:                       // the system keys
    case 0xA0: case 0xA1: case 0xA2: case 0xA3: case 0xA4: case 0xA5:
        return false;
    default:
        break;
    }
    bool typing = (vk >= 0x30 && vk <= 0x39) || (vk >= 0x41 && vk <= 0x5A) || vk == 0x20 ||
                  (vk >= 0x60 && vk <= 0x6F) || (vk >= 0xBA && vk <= 0xC0) || (vk >= 0xDB && vk <= 0xDF) ||
                  vk == 0xE2;
    bool hotKey = (vk >= 0x70 && vk <= 0x7B) || vk == 0x5D;
    return typing || hotKey || busy;
}


}  // namespace ISysIme

using namespace ISysIme;

// ---------------------------------------------------------------------------
// Keyboard layouts

namespace {

uint8_t CharacterSet(uint16_t langId) {
    // The low ten bits are the primary language: 0x0411 gives 0x11. Chinese needs the whole
    // identifier, as 0x0804 gives 134 but 0x0404 gives 136.
    switch (langId & 0x3FF) {
    case 0x11:
        return 128;   // Shift-JIS
    case 0x12:
        return 129;   // Hangul
    case 0x04:
        return (langId == 0x0804 || langId == 0x1004) ? 134 : 136;   // GB 2312, Big5
    default:
        return 0;
    }
}

}  // namespace

SysHkl SysImeGetKeyboardLayout() { return CurrentLayout().hkl; }

bool SysImeGetKeyboardLayoutName(char name[9]) {
    if (!name)
        return false;
    // Writes at most eight characters and the terminating zero, cutting a longer name.
    std::snprintf(name, 9, "%s", CurrentLayout().name.c_str());
    return true;
}

// Finds only layouts the engine already holds; nothing is read from disk, and an unknown name sets
// the file-not-found error. Of the flags, only the activating one has an effect.
SysHkl SysImeLoadKeyboardLayout(const char* name, uint32_t flags) {
    if (!name)
        return 0;
    for (const Layout& l : Eng().layouts) {
        if (SameFileName(l.name, name)) {
            // Copied first, because activating sends a message whose handler could change the
            // layout list under the reference.
            SysHkl hkl = l.hkl;
            if (flags & SYS_KLF_ACTIVATE)
                SysImeActivateKeyboardLayout(hkl, 0);
            return hkl;
        }
    }
    SysSetLastError(SYS_ERROR_FILE_NOT_FOUND);
    return 0;
}

SysHkl SysImeActivateKeyboardLayout(SysHkl layout, uint32_t) {
    Engine& e = Eng();
    Layout* l = FindLayout(layout);
    if (!l) {
        SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
        return 0;
    }
    SysHkl previous = CurrentLayout().hkl;
    if (layout != previous) {
        // The pointer came from this vector, so the difference is its index. It is stored before
        // the message goes out, so the handler already sees the new layout; activating the current
        // layout again sends nothing.
        e.current = size_t(l - e.layouts.data());
        Send(SysGetFocus(), SYS_WM_INPUTLANGCHANGE, CharacterSet(uint16_t(layout)), intptr_t(layout));
    }
    return previous;
}

uint32_t SysImeGetKeyboardLayoutList(uint32_t count, SysHkl* layouts) {
    const std::vector<Layout>& all = Eng().layouts;
    // A count of zero asks how many layouts there are; otherwise a short array receives as many as
    // fit.
    if (count == 0)
        return uint32_t(all.size());
    if (!layouts)
        return 0;
    uint32_t n = std::min(count, uint32_t(all.size()));
    for (uint32_t i = 0; i < n; ++i)
        layouts[i] = all[i].hkl;
    return n;
}

uint32_t SysImmGetImeFileName(SysHkl layout, char* name, uint32_t chars) {
    Layout* l = FindLayout(layout);
    if (!l || !IsImeLayout(*l))
        return 0;
    uint32_t length = uint32_t(l->file.size());
    if (chars == 0)
        return length;
    if (!name)
        return 0;
    // The length leaves out the terminating zero, so a name of 9 characters needs room for 10.
    // Writing name[0] is in bounds because zero chars has already returned.
    if (length + 1 > chars) {
        name[0] = 0;
        SysSetLastError(SYS_ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(name, l->file.c_str(), length + 1);
    return length;
}

// ---------------------------------------------------------------------------
// Input-method files

namespace {

uint32_t ReadingStringExport(SysHimc context, uint32_t units, char16_t* reading, int32_t* errorIndex,
                             bool* vertical, uint32_t* maxReadingUnits) {
    SysHimcTag* c = CheckContext(context);
    if (!c)
        return 0;
    uint32_t length = uint32_t(c->reading.size());
    // The optional outputs are filled before the size query returns, so one call without a buffer
    // yields them along with the length.
    if (errorIndex)
        *errorIndex = c->readingError;
    if (vertical)
        *vertical = c->readingVertical;
    if (maxReadingUnits)
        *maxReadingUnits = std::max<uint32_t>(length, 16);
    if (!reading || units == 0)
        return length;
    // A short buffer gets the leading units, and no terminating zero is added; the caller goes by
    // the returned count.
    uint32_t n = std::min(units, length);
    std::memcpy(reading, c->reading.data(), n * sizeof(char16_t));
    return n;
}

bool ShowReadingWindowExport(SysHimc context, bool show) {
    SysHimcTag* c = CheckContext(context);
    if (!c)
        return false;
    c->readingWindowShown = show;
    return true;
}

struct Export {
    const char* name;
    SysFarProc proc;
};

// Drops the function's type so that different signatures fit one table. The caller must cast back
// to the true type before calling.
template <class F>
SysFarProc Proc(F f) {
    return reinterpret_cast<SysFarProc>(f);
}

const Export* ImmExports(size_t* count) {
    static const Export s_exports[] = {
        {"ImmGetContext", Proc(&SysImmGetContext)},
        {"ImmReleaseContext", Proc(&SysImmReleaseContext)},
        {"ImmAssociateContext", Proc(&SysImmAssociateContext)},
        {"ImmCreateContext", Proc(&SysImmCreateContext)},
        {"ImmDestroyContext", Proc(&SysImmDestroyContext)},
        {"ImmLockIMC", Proc(&SysImmLockImc)},
        {"ImmUnlockIMC", Proc(&SysImmUnlockImc)},
        {"ImmLockIMCC", Proc(&SysImmLockImcc)},
        {"ImmUnlockIMCC", Proc(&SysImmUnlockImcc)},
        {"ImmGetIMCCSize", Proc(&SysImmGetImccSize)},
        {"ImmGetConversionStatus", Proc(&SysImmGetConversionStatus)},
        {"ImmGetOpenStatus", Proc(&SysImmGetOpenStatus)},
        {"ImmGetCompositionStringW", Proc(&SysImmGetCompositionStringW)},
        {"ImmGetCompositionStringA", Proc(&SysImmGetCompositionStringA)},
        {"ImmGetCandidateListW", Proc(&SysImmGetCandidateListW)},
        {"ImmGetCandidateListA", Proc(&SysImmGetCandidateListA)},
        {"ImmGetIMEFileNameA", Proc(&SysImmGetImeFileName)},
        {"ImmGetVirtualKey", Proc(&SysImmGetVirtualKey)},
        {"ImmNotifyIME", Proc(&SysImmNotifyIme)},
        {"ImmSetCompositionWindow", Proc(&SysImmSetCompositionWindow)},
        {"ImmSetCandidateWindow", Proc(&SysImmSetCandidateWindow)},
        {"ImmDisableTextFrameService", Proc(&SysImmDisableTextFrameService)},
        {"CtfImmHideToolbarWnd", Proc(&SysCtfImmHideToolbarWnd)},
        {"CtfImmRestoreToolbarWnd", Proc(&SysCtfImmRestoreToolbarWnd)},
    };
    *count = sizeof(s_exports) / sizeof(s_exports[0]);
    return s_exports;
}

bool IsLiveModule(const SysImeModuleTag* module) {
    const std::vector<SysImeModuleTag*>& live = Eng().modules;
    return std::find(live.begin(), live.end(), module) != live.end();
}

// Follows the same rule as CheckContext: null passes through, any other handle must be live.
SysImeModuleTag* CheckModule(SysImeModule module) {
    if (!module)
        return nullptr;
    ASSERT(IsLiveModule(module));
    return module;
}

}  // namespace

// Opens no file: the name must be imm32.dll or that of a layout's input method. Repeated loads
// share one module and count references, so each needs its own SysImeFreeLibrary.
SysImeModule SysImeLoadLibrary(const char* fileName) {
    Engine& e = Eng();
    if (!fileName) {
        SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool imm = SameFileName("imm32.dll", fileName);
    Layout* layout = imm ? nullptr : FindLayoutByFile(fileName);
    if (!imm && !layout) {
        SysSetLastError(SYS_ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    // Takes the layout's own spelling of the name, whatever case the caller used.
    std::string file = imm ? std::string("imm32.dll") : layout->file;
    for (SysImeModuleTag* m : e.modules) {
        if (SameFileName(m->file, file.c_str())) {
            ++m->refs;
            return m;
        }
    }
    SysImeModuleTag* m = new SysImeModuleTag;
    m->imm = imm;
    m->file = file;
    m->refs = 1;
    e.modules.push_back(m);
    return m;
}

bool SysImeFreeLibrary(SysImeModule module) {
    SysImeModuleTag* m = CheckModule(module);
    if (!m)
        return false;
    // The last release takes the module out of the live list and deletes it, after which the
    // handle must not be used.
    if (--m->refs == 0) {
        std::vector<SysImeModuleTag*>& live = Eng().modules;
        live.erase(std::find(live.begin(), live.end(), m));
        delete m;
    }
    return true;
}

SysFarProc SysImeGetProcAddress(SysImeModule module, const char* name) {
    SysImeModuleTag* m = CheckModule(module);
    if (!m || !name)
        return nullptr;
    if (m->imm) {
        // Hidden names are looked up first, so an export in the table can be made to appear
        // absent. Names are compared with regard to case.
        for (const std::string& hidden : Eng().hiddenExports)
            if (hidden == name)
                return nullptr;
        size_t count = 0;
        const Export* exports = ImmExports(&count);
        for (size_t i = 0; i < count; ++i)
            if (std::strcmp(exports[i].name, name) == 0)
                return exports[i].proc;
        return nullptr;
    }
    // The module keeps only the file name, so the layout is looked up at each call and may have
    // gone since loading.
    Layout* l = FindLayoutByFile(m->file.c_str());
    if (!l)
        return nullptr;
    // The layout's flag decides whether the export exists. The static_cast makes the compiler
    // check the function against its published type before Proc erases it.
    if (l->getReadingString && std::strcmp(name, "GetReadingString") == 0)
        return Proc(static_cast<SysImeGetReadingStringProc>(&ReadingStringExport));
    if (l->showReadingWindow && std::strcmp(name, "ShowReadingWindow") == 0)
        return Proc(static_cast<SysImeShowReadingWindowProc>(&ShowReadingWindowExport));
    return nullptr;
}

// ---------------------------------------------------------------------------
// Version data: a small header of ours, then the fixed part, in a block as
// large as the file's version resource says.

namespace {

constexpr uint32_t VERSION_MAGIC = 0x4956565A;   // "ZVVI"
constexpr uint32_t VERSION_FIXED_AT = 8;
constexpr uint32_t VERSION_BLOCK_MIN = VERSION_FIXED_AT + sizeof(SysFixedFileInfo);
constexpr uint32_t VERSION_BLOCK_DEFAULT = 1024;

uint32_t VersionBytes(const Layout& l) {
    // Zero means no size was given and yields 1024; a size too small for the header and fixed part
    // is raised to fit them.
    return l.versionInfoBytes ? std::max(l.versionInfoBytes, VERSION_BLOCK_MIN) : VERSION_BLOCK_DEFAULT;
}

}  // namespace

uint32_t SysImeGetFileVersionInfoSize(const char* fileName, uint32_t* handle) {
    if (handle)
        *handle = 0;
    Layout* l = FindLayoutByFile(fileName);
    if (!l) {
        SysSetLastError(SYS_ERROR_FILE_NOT_FOUND);
        return 0;
    }
    if (!l->hasVersion) {
        SysSetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return 0;
    }
    return VersionBytes(*l);
}

bool SysImeGetFileVersionInfo(const char* fileName, uint32_t, uint32_t bytes, void* data) {
    Layout* l = FindLayoutByFile(fileName);
    if (!l || !l->hasVersion) {
        SysSetLastError(l ? ERROR_RESOURCE_TYPE_NOT_FOUND : SYS_ERROR_FILE_NOT_FOUND);
        return false;
    }
    // A buffer smaller than the full block is accepted as long as the header and fixed part fit.
    if (!data || bytes < VERSION_BLOCK_MIN) {
        SysSetLastError(SYS_ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    uint8_t* p = static_cast<uint8_t*>(data);
    // The block is cut to the buffer, and the size stored in its first word is that of the cut
    // block. Fields not stored below read as zero.
    uint32_t size = std::min(bytes, VersionBytes(*l));
    std::memset(p, 0, size);
    EndianStore32(p, size);
    EndianStore32(p + 4, VERSION_MAGIC);
    EndianStore32(p + VERSION_FIXED_AT, SYS_FIXED_FILE_INFO_SIGNATURE);
    // Two parts share a word, the first in the high half: 6 and 1 become 0x00060001.
    EndianStore32(p + VERSION_FIXED_AT + 4, uint32_t(l->version[0]) << 16 | l->version[1]);
    EndianStore32(p + VERSION_FIXED_AT + 8, uint32_t(l->version[2]) << 16 | l->version[3]);
    return true;
}

bool SysImeVerQueryValue(const void* data, const char* subBlock, void** value, uint32_t* bytes) {
    if (!data || !subBlock || !value)
        return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // No length is passed in, so the caller must supply at least the eight header bytes. The magic
    // turns away blocks that SysImeGetFileVersionInfo did not fill.
    if (EndianLoad32(p + 4) != VERSION_MAGIC || EndianLoad32(p) < VERSION_BLOCK_MIN)
        return false;
    // Only the root block is known. The returned pointer leads into the caller's data and lasts as
    // long as that does.
    if (std::strcmp(subBlock, "\\") != 0)
        return false;
    *value = const_cast<uint8_t*>(p + VERSION_FIXED_AT);
    if (bytes)
        *bytes = sizeof(SysFixedFileInfo);
    return true;
}

// ---------------------------------------------------------------------------
// The window system

void SysImeFocusChanged(SysHwnd previous, SysHwnd window) {
    if (previous == window)
        return;
    // The window losing the focus is told before the one gaining it. Windows that are gone or have
    // no context get no message.
    if (previous && WindowContext(previous))
        Send(previous, SYS_WM_IME_SETCONTEXT, 0, intptr_t(SYS_ISC_SHOWUIALL));
    if (window && WindowContext(window))
        Send(window, SYS_WM_IME_SETCONTEXT, 1, intptr_t(SYS_ISC_SHOWUIALL));
}

// Tells whether the input method keeps a key. The key is remembered for the window when kept, and
// the memory is erased when not, so lastKey never holds a key from before one that was let
// through.
bool SysImeProcessKey(SysHwnd window, uint32_t vk, bool down) {
    Engine& e = Eng();
    SysHimcTag* c = WindowContext(window);
    const Layout& layout = CurrentLayout();
    if (!c || !IsImeLayout(layout) || !layout.open) {
        e.lastKey.erase(window);
        return false;
    }
    // An open candidate list counts as busy even without a composition.
    bool busy = c->composing;
    for (const CandidateList& l : c->lists)
        busy = busy || l.open;
    if (!KeyIsTaken(vk, busy)) {
        e.lastKey.erase(window);
        return false;
    }
    e.lastKey[window] = vk;
    // Page Up (0x21) and Page Down (0x22) get this far only while busy. They turn the first open
    // list, and the key stays taken even when there is no further page.
    if (down && (vk == 0x21 || vk == 0x22)) {
        for (uint32_t list = 0; list < SYS_IMM_CANDIDATE_LISTS; ++list) {
            if (c->lists[list].open) {
                TurnPage(c, list, vk == 0x22);
                break;
            }
        }
    }
    return true;
}

// Default handling of the input method's messages; false leaves the message to the caller and
// *result untouched. A finished string passes through in steps: the composition message sends one
// character message per unit, and each of those, if it comes back here, is posted as an ordinary
// character.
bool SysImeDefWindowProc(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t* result) {
    Engine& e = Eng();
    switch (message) {
    case SYS_WM_IME_SETCONTEXT:
        // The input method draws its own windows for a window that leaves
        // this message to the default procedure.
        if (wParam) {
            e.ownUiWindow = window;
            e.ownUiFlags = uint32_t(lParam);
        } else if (e.ownUiWindow == window) {
            e.ownUiWindow = nullptr;
            e.ownUiFlags = 0;
        }
        break;
    case SYS_WM_IME_STARTCOMPOSITION:
    case SYS_WM_IME_ENDCOMPOSITION:
    case SYS_WM_IME_NOTIFY:
        break;
    case SYS_WM_IME_COMPOSITION:
        if (lParam & SYS_GCS_RESULTSTR) {
            SysHimcTag* c = WindowContext(window);
            // A copy, because each message sent below may run code that changes the result or
            // deletes the context.
            std::u16string text = c ? c->result : std::u16string();
            for (char16_t unit : text)
                Send(window, SYS_WM_IME_CHAR, unit, 1);
        }
        break;
    case SYS_WM_IME_CHAR:
        Post(window, SYS_WM_CHAR, wParam, lParam);
        break;
    case SYS_WM_IME_KEYDOWN:
        Post(window, SYS_WM_KEYDOWN, wParam, lParam);
        break;
    case SYS_WM_IME_KEYUP:
        Post(window, SYS_WM_KEYUP, wParam, lParam);
        break;
    default:
        return false;
    }
    if (result)
        *result = 0;
    return true;
}
