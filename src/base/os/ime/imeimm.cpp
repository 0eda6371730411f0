/*
 * Fills a table of function pointers from the loaded module and forwards the layer's calls through
 * it. ImeLoadImm fills the table in one go; each wrapper then tests its own slot, so one absent
 * entry disables that call and leaves the others working. ImeUnloadImm empties the table, which
 * puts the wrappers back to their fallback answers. Handles and buffers pass straight through, so
 * contexts, locks and sizes stay the caller's concern.
 */
#include "base/os/ime/imeimm.h"

#include "sys/sysinfo/sysinfo.h"

namespace {

struct ImmApi {
    decltype(&SysImmGetContext) getContext;
    decltype(&SysImmLockImc) lockImc;
    decltype(&SysImmUnlockImc) unlockImc;
    decltype(&SysImmReleaseContext) releaseContext;
    decltype(&SysImmAssociateContext) associateContext;
    decltype(&SysImmCreateContext) createContext;
    decltype(&SysImmDestroyContext) destroyContext;
    decltype(&SysImmLockImcc) lockImcc;
    decltype(&SysImmUnlockImcc) unlockImcc;
    decltype(&SysImmGetImccSize) getImccSize;
    decltype(&SysImmGetConversionStatus) getConversionStatus;
    decltype(&SysImmGetOpenStatus) getOpenStatus;
    // This slot and the next are declared with the wide signature but may hold the 8-bit entry, so
    // the text behind the buffer must be read according to s_immWide.
    decltype(&SysImmGetCompositionStringW) getCompositionString;
    decltype(&SysImmGetCandidateListW) getCandidateList;
    decltype(&SysImmGetImeFileName) getImeFileName;
    decltype(&SysImmGetVirtualKey) getVirtualKey;
    decltype(&SysImmNotifyIme) notifyIme;
    decltype(&SysImmDisableTextFrameService) disableTextFrameService;
    decltype(&SysCtfImmRestoreToolbarWnd) restoreToolbarWnd;
    decltype(&SysCtfImmHideToolbarWnd) hideToolbarWnd;
};

SysImeModule s_immModule;
ImmApi s_imm;
// Decided during ImeLoadImm, so it means nothing before a successful load.
bool s_immWide;

// F is deduced from the slot, so the cast matches the field's type. The compiler cannot check that
// the name belongs to that slot; a wrong pairing would call a function with another one's
// arguments.
template <class F>
void Take(F* slot, const char* name) {
    *slot = reinterpret_cast<F>(SysImeGetProcAddress(s_immModule, name));
}

// Outside the NT family, version 4.0 gives false and 4.10 gives true, because the minor number
// must be above zero.
bool SystemHasWideForms() {
    SysOsVersion version = {};
    SysGetOsVersion(&version);
    return version.platformId == SYS_VER_PLATFORM_WIN32_NT || (version.major == 4 && version.minor > 0);
}

}  // namespace

bool ImeLoadImm() {
    // Loads are not counted: a single ImeUnloadImm undoes however many calls came before it.
    if (s_immModule)
        return true;
    s_immModule = SysImeLoadLibrary("imm32.dll");
    if (!s_immModule)
        return false;
    // A failed lookup is not reported from here; the load still succeeds and the wrapper for that
    // slot gives its fallback.
    Take(&s_imm.getContext, "ImmGetContext");
    Take(&s_imm.lockImc, "ImmLockIMC");
    Take(&s_imm.unlockImc, "ImmUnlockIMC");
    Take(&s_imm.releaseContext, "ImmReleaseContext");
    Take(&s_imm.associateContext, "ImmAssociateContext");
    Take(&s_imm.createContext, "ImmCreateContext");
    Take(&s_imm.destroyContext, "ImmDestroyContext");
    Take(&s_imm.lockImcc, "ImmLockIMCC");
    Take(&s_imm.unlockImcc, "ImmUnlockIMCC");
    Take(&s_imm.getImccSize, "ImmGetIMCCSize");
    Take(&s_imm.getConversionStatus, "ImmGetConversionStatus");
    Take(&s_imm.getOpenStatus, "ImmGetOpenStatus");
    // Both forms share one type: the 8-bit ones write bytes where the wide
    // ones write units.
    s_immWide = SystemHasWideForms();
    Take(&s_imm.getCompositionString, s_immWide ? "ImmGetCompositionStringW" : "ImmGetCompositionStringA");
    Take(&s_imm.getCandidateList, s_immWide ? "ImmGetCandidateListW" : "ImmGetCandidateListA");
    // The 8-bit form is taken on both kinds of system, which matches the char buffer of
    // ImeImmGetImeFileName.
    Take(&s_imm.getImeFileName, "ImmGetIMEFileNameA");
    Take(&s_imm.getVirtualKey, "ImmGetVirtualKey");
    Take(&s_imm.notifyIme, "ImmNotifyIME");
    Take(&s_imm.disableTextFrameService, "ImmDisableTextFrameService");
    Take(&s_imm.restoreToolbarWnd, "CtfImmRestoreToolbarWnd");
    Take(&s_imm.hideToolbarWnd, "CtfImmHideToolbarWnd");
    return true;
}

void ImeUnloadImm() {
    if (!s_immModule)
        return;
    SysImeFreeLibrary(s_immModule);
    s_immModule = nullptr;
    // The pointers lead into the module just released, so they must be cleared with it; the
    // wrappers may still be called afterwards.
    s_imm = {};
}

bool ImeImmLoaded() { return s_immModule != nullptr; }
bool ImeImmWide() { return s_immWide; }

SysHimc ImeImmGetContext(SysHwnd window) { return s_imm.getContext ? s_imm.getContext(window) : nullptr; }

void ImeImmReleaseContext(SysHwnd window, SysHimc context) {
    if (s_imm.releaseContext && context)
        s_imm.releaseContext(window, context);
}

// A null context is passed on, unlike in the release and destroy wrappers, because it has a
// meaning here: it leaves the window without an input context. The result is the context the
// window had before.
SysHimc ImeImmAssociateContext(SysHwnd window, SysHimc context) {
    return s_imm.associateContext ? s_imm.associateContext(window, context) : nullptr;
}

SysHimc ImeImmCreateContext() { return s_imm.createContext ? s_imm.createContext() : nullptr; }

void ImeImmDestroyContext(SysHimc context) {
    if (s_imm.destroyContext && context)
        s_imm.destroyContext(context);
}

// A non-null result is a lock that the caller must give back through ImeImmUnlockImc.
SysInputContext* ImeImmLockImc(SysHimc context) {
    return s_imm.lockImc && context ? s_imm.lockImc(context) : nullptr;
}

void ImeImmUnlockImc(SysHimc context) {
    if (s_imm.unlockImc && context)
        s_imm.unlockImc(context);
}

void* ImeImmLockImcc(SysHimcc block) { return s_imm.lockImcc && block ? s_imm.lockImcc(block) : nullptr; }

void ImeImmUnlockImcc(SysHimcc block) {
    if (s_imm.unlockImcc && block)
        s_imm.unlockImcc(block);
}

uint32_t ImeImmGetImccSize(SysHimcc block) { return s_imm.getImccSize && block ? s_imm.getImccSize(block) : 0; }

// When the entry is absent the two outputs are not written, so callers set them first, as
// ProduceStatus does.
bool ImeImmGetConversionStatus(SysHimc context, uint32_t* conversion, uint32_t* sentence) {
    return s_imm.getConversionStatus && s_imm.getConversionStatus(context, conversion, sentence);
}

bool ImeImmGetOpenStatus(SysHimc context) { return s_imm.getOpenStatus && s_imm.getOpenStatus(context); }

// The size and the result count bytes in both forms, and errors come back negative, so callers
// test for a result above zero before using it.
int32_t ImeImmGetCompositionString(SysHimc context, uint32_t index, void* buffer, uint32_t bytes) {
    return s_imm.getCompositionString ? s_imm.getCompositionString(context, index, buffer, bytes) : 0;
}

uint32_t ImeImmGetCandidateList(SysHimc context, uint32_t index, SysCandidateList* list, uint32_t bytes) {
    return s_imm.getCandidateList ? s_imm.getCandidateList(context, index, list, bytes) : 0;
}

uint32_t ImeImmGetImeFileName(SysHkl layout, char* name, uint32_t chars) {
    return s_imm.getImeFileName ? s_imm.getImeFileName(layout, name, chars) : 0;
}

// The fallback is the very code that makes ImeGetMessage ask, so the key simply stays unresolved.
uint32_t ImeImmGetVirtualKey(SysHwnd window) {
    return s_imm.getVirtualKey ? s_imm.getVirtualKey(window) : SYS_VK_PROCESSKEY;
}

bool ImeImmNotifyIme(SysHimc context, uint32_t action, uint32_t index, uint32_t value) {
    return s_imm.notifyIme && context && s_imm.notifyIme(context, action, index, value);
}

void ImeImmDisableTextFrameService(uint32_t threadId) {
    if (s_imm.disableTextFrameService)
        s_imm.disableTextFrameService(threadId);
}

uint32_t ImeImmHideToolbarWnd() { return s_imm.hideToolbarWnd ? s_imm.hideToolbarWnd() : 0; }

void ImeImmRestoreToolbarWnd(uint32_t state) {
    if (s_imm.restoreToolbarWnd)
        s_imm.restoreToolbarWnd(state);
}
