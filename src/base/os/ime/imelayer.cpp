/*
 * Gives the program one text input interface over two engines, the text services framework and the
 * input method manager, with s_tsfActive telling which one serves. ImeInit chooses the engine and
 * ImeAttachWindow ties it to a window; a later input language change can switch it. With the
 * manager, a window message goes through ImeFilterMessage first, which updates s_comp or hangs a
 * block on the message, and then through ImeTranslateMessage, which turns it into an input record.
 * Blocks posted by ImePostProgram come back through ImeTranslateProgramMessage or
 * ImeTranslateMessage. ImeShutdown undoes the setup and gives the window its old context back.
 */
#include "base/os/ime/imelayer.h"

#include "base/os/ime/imechs.h"
#include "base/os/ime/imeimm.h"
#include "base/os/ime/imelayer_internal.h"
#include "base/os/ime/imenarrow.h"
#include "base/os/ime/imetsf.h"

#include "core/error/error.h"
#include "base/rtl/mem/mem.h"
#include "sys/ime/ime.h"
#include "sys/sysinfo/sysinfo.h"
#include "sys/text/codepage.h"

#include <cstring>

namespace {

void (*s_post)(const ImeMsgRecord*);

SysHwnd s_window;
bool s_enabled;
bool s_tsfActive;   // the framework is the engine (it may be available and not active)
SysHimc s_savedContext;
// Kept apart from the handle because the window may have had no context, so a null s_savedContext
// can be a genuine saved value.
bool s_savedContextTaken;
// Created on first need and kept across enable and disable; Notify sends its requests to this
// context.
SysHimc s_ownContext;
SysHkl s_lastLayout;
uint32_t s_imeCurLang;
uint32_t s_vertical = 1;
uint32_t s_layoutFlag = 1;
uint32_t s_codePage;
// Lead bytes of s_codePage, rebuilt by LayoutChanged only when the code page changes.
bool s_leadBytes[256];
bool s_candidatesOpen;
bool s_barHidden;    // hidden by us now
bool s_barManaged;   // it was shown when we started, so focus changes move it
uint32_t s_barState;
// Lives from ImeInit to ImeShutdown, so a null here also serves as the sign that the layer is not
// running.
ImeComp* s_comp;

bool Identified() {
    ImeIdResult id;
    return ImeGetImeId(&id);
}

void HideBar() {
    const uint32_t state = ImeImmHideToolbarWnd();
    // Bit 0 of the state says the bar was showing. If it was not, the hide is undone at once and
    // s_barManaged keeps its value, so a bar the user had put away is not claimed as ours.
    if (state & 1) {
        s_barHidden = true;
        s_barManaged = true;
        s_barState = state;
    } else {
        ImeImmRestoreToolbarWnd(state);
    }
}

// The input method manager becomes the engine: its module and, while the
// framework is not there at all, without the framework's services and the
// language bar over the full-screen game.
void LoadImm() {
    // Being loaded already ends the call, so the steps below run once per load, not on each
    // language change.
    if (ImeImmLoaded() || !ImeLoadImm())
        return;
    if (!ImeTsfAvailable()) {
        // The value -1 stands for all threads of the process instead of a single thread id.
        ImeImmDisableTextFrameService(uint32_t(-1));
        HideBar();
    }
}

// Version 5.1 gives false, so ImeInit does not even try to start the framework there; 6.0 gives
// true.
bool FrameworkSystem() {
    SysOsVersion version = {};
    SysGetOsVersion(&version);
    return version.platformId == SYS_VER_PLATFORM_WIN32_NT && version.major >= 6;
}

// Layouts of the input method manager's input methods; the framework serves
// every other.
bool ImmLayout(SysHkl layout) { return layout >= 0x20000000; }

// Can be called again at each language change: the old context is saved once and our own is
// created once.
void TakeWindowContext() {
    if (!s_window)
        return;
    // Associating null returns the context the window had. Doing this a second time would return
    // our own context or null and lose the original, hence the flag.
    if (!s_savedContextTaken) {
        s_savedContext = ImeImmAssociateContext(s_window, nullptr);
        s_savedContextTaken = true;
    }
    if (!s_ownContext)
        s_ownContext = ImeImmCreateContext();
    // While input is disabled the association is left alone, so the window stays without a context
    // until ImeEnable.
    if (s_enabled)
        ImeImmAssociateContext(s_window, s_ownContext);
}

// The language has to be set first, since the layout flag and the vertical flag are worked out
// from it.
void LayoutChanged(SysHkl layout) {
    s_lastLayout = layout;
    s_imeCurLang = ImeLangFromLayout(uintptr_t(layout));
    s_layoutFlag = ImeLayoutFlag(s_imeCurLang, uintptr_t(layout));
    s_vertical = ImeVerticalFlag(s_imeCurLang, s_imeCurLang == IME_LANG_CHS && Identified());
    // The low 16 bits of a layout are its language id: 0xE0010411 gives 0x0411, Japanese.
    const uint32_t codePage = SysGetLangAnsiCodePage(uint16_t(layout & 0xFFFF));
    if (codePage != s_codePage) {
        s_codePage = codePage;
        for (uint32_t b = 0; b < 256; ++b)
            s_leadBytes[b] = SysIsDbcsLeadByteEx(codePage, uint8_t(b));
    }
}

uint32_t ModeIndex() {
    if (s_imeCurLang == IME_LANG_CHS)
        return ImeChsModeIndex();
    if (s_imeCurLang == IME_LANG_CHT)
        return ImeChtModeIndex();
    return 0;
}

// With layoutStep false, a change of open state or conversion mode is reported without touching
// the language settings. With it true, LayoutChanged must run before the status word is built,
// because the word depends on s_imeCurLang.
void ProduceStatus(SysHkl layout, bool layoutStep, ImeInputRecord* record) {
    SysHimc context = ImeImmGetContext(s_window);
    const bool open = ImeImmGetOpenStatus(context);
    // Zeroed because the conversion call may leave them unwritten.
    uint32_t conversion = 0, sentence = 0;
    ImeImmGetConversionStatus(context, &conversion, &sentence);
    if (layoutStep && layout != s_lastLayout)
        LayoutChanged(layout);
    ImeImmReleaseContext(s_window, context);
    *record = {};
    record->type = IME_INPUT_STATUS;
    record->x = 0;
    record->code = ImeStatusWord(open, conversion, s_imeCurLang, ModeIndex());
    record->extra = s_imeCurLang;
}

// A string part of the composition, at most IME_MAX_STRING units; with the
// 8-bit forms also where each unit's character starts in their bytes.
struct CompString {
    char16_t units[IME_MAX_STRING];
    uint32_t count;
    // One entry longer than the text, so that a position just past the last unit can be mapped
    // too.
    uint32_t byteOfUnit[IME_MAX_STRING + 1];
};

void ReadString(SysHimc context, uint32_t index, CompString* out) {
    out->count = 0;
    if (ImeImmWide()) {
        // Sizes are in bytes and units are two bytes wide, so an answer of 6 means 3 units.
        const int32_t bytes = ImeImmGetCompositionString(context, index, out->units, IME_MAX_STRING * 2);
        out->count = bytes > 0 ? uint32_t(bytes) / 2 : 0;
        // An identity map, end position included, lets UnitOf work the same way for both forms.
        for (uint32_t i = 0; i <= out->count; ++i)
            out->byteOfUnit[i] = i;
        return;
    }
    // A double-byte character takes two bytes for one unit, hence twice the number of units.
    char narrow[IME_MAX_STRING * 2];
    const int32_t bytes = ImeImmGetCompositionString(context, index, narrow, sizeof(narrow));
    if (bytes > 0)
        out->count = ImeNarrowToWide(narrow, uint32_t(bytes), s_codePage, s_leadBytes, out->units, IME_MAX_STRING,
                                     out->byteOfUnit);
}

// A position the input method gives (bytes with the 8-bit forms) in units.
uint32_t UnitOf(const CompString& string, int32_t position) {
    // Negative answers are errors, and they land at the start of the text along with zero.
    if (position <= 0)
        return 0;
    // With a two-byte character followed by a one-byte one, byteOfUnit is 0, 2, 3, so byte
    // position 2 is unit 1.
    return ImeNarrowUnitOfByte(string.byteOfUnit, string.count, uint32_t(position));
}

void ReadClauses(SysHimc context, const CompString& string) {
    uint8_t attributes[256];
    uint32_t offsets[256];
    const uint32_t maxOffsets = ImeImmWide() ? 256 : 128;
    const int32_t attributeBytes = ImeImmGetCompositionString(context, SYS_GCS_COMPATTR, attributes, sizeof(attributes));
    const int32_t offsetBytes = ImeImmGetCompositionString(context, SYS_GCS_COMPCLAUSE, offsets, 4 * maxOffsets);
    uint32_t attributeCount = attributeBytes > 0 ? uint32_t(attributeBytes) : 0;
    // Offsets are four bytes each, so an answer of 12 bytes holds 3 of them.
    const uint32_t offsetCount = offsetBytes > 0 ? uint32_t(offsetBytes) / 4 : 0;
    if (!ImeImmWide()) {
        // One attribute per byte and offsets in bytes: take each unit's from
        // the first byte of its character.
        uint8_t perUnit[256];
        uint32_t n = 0;
        // Stops at the end of the text or where the attributes run out. With byteOfUnit 0, 2, 3
        // and attributes 1, 1, 2, the two units get 1 and 2.
        for (; n < string.count && string.byteOfUnit[n] < attributeCount; ++n)
            perUnit[n] = attributes[string.byteOfUnit[n]];
        std::memcpy(attributes, perUnit, n);
        attributeCount = n;
        for (uint32_t i = 0; i < offsetCount; ++i)
            offsets[i] = ImeNarrowUnitOfByte(string.byteOfUnit, string.count, offsets[i]);
    }
    ImeCompSetClauses(s_comp, offsets, offsetCount, attributes, attributeCount, string.count);
}

void Compose(uint32_t flags) {
    SysHimc context = ImeImmGetContext(s_window);
    if (!context)
        return;
    CompString string;
    // One message can carry both finished text and the start of the next composition, so the
    // result is applied before the new text is read.
    if (flags & SYS_GCS_RESULTSTR) {
        ReadString(context, SYS_GCS_RESULTSTR, &string);
        ImeCompApplyResult(s_comp, string.units, string.count);
    }
    if (flags & SYS_GCS_COMPSTR) {
        ReadString(context, SYS_GCS_COMPSTR, &string);
        // For Traditional Chinese with an input method that was not identified, the composition
        // text is treated as a reading string and posted, and s_comp is not changed by it.
        if (s_imeCurLang == IME_LANG_CHT && !Identified()) {
            ImePostProgram(IME_MSG_READING, 0, 0,
                           uintptr_t(ImeBuildReadingRecord(1, string.units, string.count, -1)));
        } else {
            int32_t cursor = 0;
            // The cursor position is the return value itself, which is why no buffer is passed.
            // Without the flag it counts as 0.
            if (flags & SYS_GCS_CURSORPOS)
                cursor = ImeImmGetCompositionString(context, SYS_GCS_CURSORPOS, nullptr, 0);
            ImeCompApplyComposition(s_comp, string.units, string.count, UnitOf(string, cursor), s_imeCurLang);
            if (s_imeCurLang == IME_LANG_JPN)
                ReadClauses(context, string);
        }
    }
    ImeImmReleaseContext(s_window, context);
}

// Gives the lowest set bit: 4 gives list 2, and 0 falls back to list 0. ImeFilterMessage passes
// only 1, which gives list 0.
uint32_t ListIndex(uint32_t bits) {
    for (uint32_t i = 0; i < SYS_IMM_CANDIDATE_LISTS; ++i)
        if (bits & (1u << i))
            return i;
    return 0;
}

// Returns a block that the caller takes over, or null when there is no context or no usable list.
uint32_t* BuildCandidates(uint32_t listBits) {
    SysHimc context = ImeImmGetContext(s_window);
    if (!context)
        return nullptr;
    const uint32_t index = ListIndex(listBits);
    uint32_t* block = nullptr;
    // The first call asks only for the size; an answer smaller than the list header cannot be a
    // list.
    const uint32_t bytes = ImeImmGetCandidateList(context, index, nullptr, 0);
    if (bytes >= sizeof(SysCandidateList)) {
        auto* list = static_cast<SysCandidateList*>(MEM_ALLOC(bytes));
        // The second call can fail even though the first gave a size; the zero then skips the
        // building but still lets the buffer be freed.
        uint32_t listBytes = ImeImmGetCandidateList(context, index, list, bytes) != 0 ? bytes : 0;
        if (listBytes && !ImeImmWide()) {
            // The conversion makes a new list and rewrites listBytes, so the original is freed
            // here and the result is tested again below.
            SysCandidateList* wide = ImeNarrowCandidateList(list, bytes, s_codePage, s_leadBytes, &listBytes);
            MemFree(list);
            list = wide;
        }
        if (list && listBytes) {
            ImeIdResult id;
            const bool identified = ImeGetImeId(&id);
            // The last option is off for Korean and for Chinese input methods that were not
            // identified; it is on for Japanese.
            const bool chinese = s_imeCurLang == IME_LANG_CHT || s_imeCurLang == IME_LANG_CHS;
            const ImeCandidateOptions options = {
                s_imeCurLang, s_vertical, s_layoutFlag,
                s_imeCurLang == IME_LANG_CHS && (identified || id.device == 4),
                !(s_imeCurLang == IME_LANG_KOR || (chinese && !identified))};
            block = ImeBuildCandidateRecord(list, listBytes, options);
        }
        MemFree(list);
    }
    ImeImmReleaseContext(s_window, context);
    return block;
}

// The framework takes over from the input method manager: the window gets
// its own context back, the manager is let go, and the framework's focus
// follows the enabled flag.
void SwitchToFramework() {
    // Has to come before our context is destroyed and the module unloaded: the call goes through
    // the table that ImeUnloadImm clears.
    if (s_savedContextTaken && s_window)
        ImeImmAssociateContext(s_window, s_savedContext);
    s_savedContextTaken = false;
    s_savedContext = nullptr;
    ImeImmDestroyContext(s_ownContext);
    s_ownContext = nullptr;
    ImeUnloadReadingModule();
    ImeUnloadImm();
    s_tsfActive = true;
    if (s_enabled)
        ImeTsfEnable();
    else
        ImeTsfDisable();
}

// Without a context of our own the request is dropped; the manager's answer is not passed back.
void Notify(uint32_t action, uint32_t index, uint32_t value) {
    if (s_ownContext)
        ImeImmNotifyIme(s_ownContext, action, index, value);
}

}  // namespace

void ImeSetPoster(void (*post)(const ImeMsgRecord* record)) { s_post = post; }

// Takes over the block in data: it goes to the poster, or is freed here when none is set. The
// caller must not use it afterwards.
void ImePostProgram(uint32_t message, uint32_t wParam, uint32_t lParam, uintptr_t data) {
    const ImeMsgRecord record = {s_window, message, wParam, lParam, data};
    if (s_post)
        s_post(&record);
    else
        MemFree(reinterpret_cast<void*>(data));
}

SysHwnd ImeGetWindow() { return s_window; }
uint32_t ImeGetLayoutFlag() { return s_layoutFlag; }
// Lasts only until the next LayoutChanged, which works the flag out again from the layout.
void ImeSetLayoutFlag(uint32_t flag) { s_layoutFlag = flag; }
SysHkl ImeGetLastLayout() { return s_lastLayout; }
bool ImeCandidatesOpen() { return s_candidatesOpen; }

void ImeInit() {
    s_tsfActive = false;
    // The framework may start and still not be active: a layout of the manager's own input methods
    // leaves it waiting for a language change.
    if (FrameworkSystem() && ImeTsfStart())
        s_tsfActive = !ImmLayout(SysImeGetKeyboardLayout());
    if (!s_tsfActive) {
        // Comes after the attempt to start the framework, because LoadImm turns its services off
        // when it is not available.
        LoadImm();
        ImeLoadReadingModule(SysImeGetKeyboardLayout());
    }
    if (!s_comp)
        s_comp = ImeCompCreate();
}

void ImeAttachWindow(SysHwnd window) {
    s_window = window;
    // Cleared before TakeWindowContext reads it, so a newly attached window takes no input method
    // text until ImeEnable is called.
    s_enabled = false;
    // Attached even when the manager is the engine, since a language change can hand over to the
    // framework later.
    if (ImeTsfAvailable())
        ImeTsfAttach(window);
    if (!s_tsfActive)
        TakeWindowContext();
}

void ImeShutdown(SysHwnd window) {
    // This, the destruction of our context and the restoring of the bar go through the manager's
    // table, so they must precede ImeUnloadImm.
    if (s_savedContextTaken)
        ImeImmAssociateContext(window, s_savedContext);
    s_savedContextTaken = false;
    s_savedContext = nullptr;
    ImeTsfStop();
    s_tsfActive = false;
    ImeImmDestroyContext(s_ownContext);
    s_ownContext = nullptr;
    ImeCompDestroy(s_comp);
    s_comp = nullptr;
    if (s_barHidden)
        ImeImmRestoreToolbarWnd(s_barState);
    s_barHidden = false;
    s_barManaged = false;
    ImeUnloadReadingModule();
    ImeUnloadImm();
    s_window = nullptr;
    s_enabled = false;
    // Zero makes the first layout step after a restart count as a change, so the language settings
    // are worked out afresh.
    s_lastLayout = 0;
    s_imeCurLang = IME_LANG_NONE;
    s_candidatesOpen = false;
}

void ImeEnable(SysHwnd window) {
    if (s_tsfActive)
        ImeTsfEnable();
    else
        ImeImmAssociateContext(window, s_ownContext);
    // Remembered for engine switches: SwitchToFramework and TakeWindowContext read it to carry the
    // state over.
    s_enabled = true;
}

void ImeDisable(SysHwnd window) {
    if (s_tsfActive)
        ImeTsfDisable();
    else
        ImeImmAssociateContext(window, nullptr);
    s_enabled = false;
}

void ImeSetFullscreen(bool fullscreen) {
    if (s_tsfActive)
        ImeTsfSetFullscreen(fullscreen);
}

void ImeCommand(uint32_t command, uint32_t argument1, uint32_t argument2) {
    if (!s_window)
        return;
    switch (command) {
    case IME_CMD_DISABLE:
        ImeDisable(s_window);
        break;
    case IME_CMD_ENABLE:
        ImeEnable(s_window);
        break;
    case IME_CMD_CLOSE_CANDIDATES:
        if (s_tsfActive)
            ImeTsfAbortCandidates();
        else
            Notify(SYS_NI_CLOSECANDIDATE, argument1, 0);
        break;
    // argument2 is the candidate and argument1 the list it belongs to; the framework call needs
    // only the candidate.
    case IME_CMD_SELECT_CANDIDATE:
        if (s_tsfActive)
            ImeTsfSelectCandidate(argument2);
        else
            Notify(SYS_NI_SELECTCANDIDATESTR, argument1, argument2);
        break;
    case IME_CMD_SELECT_CANDIDATE_PAGE:
        if (!s_tsfActive) {
            Notify(SYS_NI_SELECTCANDIDATESTR, argument1, argument2);
            Notify(SYS_NI_SETCANDIDATE_PAGESTART, argument1, argument2);
        }
        break;
    // The framework path ends the composition the same way for cancel and complete; only the
    // manager tells the two apart.
    case IME_CMD_CANCEL_COMPOSITION:
        if (s_tsfActive)
            ImeTsfEndComposition();
        else
            Notify(SYS_NI_COMPOSITIONSTR, SYS_CPS_CANCEL, 0);
        break;
    case IME_CMD_COMPLETE_COMPOSITION:
        if (s_tsfActive)
            ImeTsfEndComposition();
        else
            Notify(SYS_NI_COMPOSITIONSTR, SYS_CPS_COMPLETE, 0);
        break;
    default:
        ASSERT_NO_DEFAULT(command);
    }
}

// Returns 1 to keep a message from the default processing and 0 to let it through. With the
// framework active it leaves messages alone.
uint32_t ImeFilterMessage(ImeMsgRecord* record) {
    if (!s_comp || s_tsfActive)
        return 0;
    switch (record->message) {
    case SYS_WM_CHAR:
        // The character is reported as a separate posted message, and the original still goes on
        // to normal handling.
        if (s_imeCurLang == IME_LANG_CHS && ImeChsCharIsImeChar(record->window, record->wParam))
            ImePostProgram(IME_MSG_POSTED_CHAR, record->wParam, record->lParam, 0);
        return 0;
    case SYS_WM_IME_COMPOSITION:
        Compose(record->lParam);
        return 1;
    case SYS_WM_INPUTLANGCHANGE:
    case SYS_WM_IME_STARTCOMPOSITION:
    case SYS_WM_IME_ENDCOMPOSITION:
        return 1;
    case SYS_WM_IME_SETCONTEXT:
        // Default processing of this message shows the system's own input windows, so it is held
        // back for popup-style windows only.
        return (SysGetWindowLongPtr(record->window, SYS_GWL_STYLE) & SYS_WS_POPUP) ? 1 : 0;
    case SYS_WM_IME_NOTIFY:
        switch (record->wParam) {
        case SYS_IMN_CHANGECANDIDATE:
        case SYS_IMN_OPENCANDIDATE: {
            // lParam is a set of bits, one per candidate list; 1 means the first list alone, and
            // other values are left to the system.
            if (record->lParam != 1)
                return 0;
            s_candidatesOpen = true;
            uint32_t* block = BuildCandidates(record->lParam);
            if (!block)
                return 0;
            // The block travels in the message's data field to ImeTranslateMessage, which gives no
            // record for this notification without it.
            record->data = uintptr_t(block);
            return 1;
        }
        case SYS_IMN_CLOSECANDIDATE: {
            if (record->lParam == 1)
                s_candidatesOpen = false;
            // One Simplified Chinese input method needs the default
            // processing to close its list.
            ImeIdResult id;
            if (s_imeCurLang == IME_LANG_CHS && ImeGetImeId(&id) && id.device == 16)
                return 0;
            return 1;
        }
        case SYS_IMN_PRIVATE:
            return ImePrivateNotification(record);
        case SYS_IMN_CLOSESTATUSWINDOW:
        case SYS_IMN_OPENSTATUSWINDOW:
        case SYS_IMN_SETCONVERSIONMODE:
        case SYS_IMN_SETOPENSTATUS:
            return 0;
        default:
            return 1;
        }
    default:
        return 0;
    }
}

// Returns 1 when record holds something to deliver. A block in its data field then belongs to
// whoever receives the record.
uint32_t ImeTranslateMessage(const ImeMsgRecord* message, ImeInputRecord* record) {
    if (!s_comp)
        return 0;
    // Handled ahead of the engine test below, since this message can move input from either engine
    // to the other.
    switch (message->message) {
    case SYS_WM_INPUTLANGCHANGE: {
        const SysHkl layout = SysHkl(uintptr_t(message->lParam));
        // With the framework available, 0x04090409 goes to it, while 0xE0010411 is above the limit
        // and stays with the manager.
        if (ImeTsfAvailable() && layout < 0xE0000000) {
            SwitchToFramework();
            return 0;
        }
        s_tsfActive = false;
        // The module must be loaded before TakeWindowContext, whose calls do nothing while the
        // table is empty.
        LoadImm();
        TakeWindowContext();
        ImeLoadReadingModule(layout);
        if (SysHimc context = ImeImmGetContext(s_window)) {
            ImeShowReadingWindow(context, false);
            ImeImmReleaseContext(s_window, context);
        }
        ProduceStatus(layout, true, record);
        return 1;
    }
    default:
        break;
    }
    if (s_tsfActive)
        return 0;
    switch (message->message) {
    case SYS_WM_IME_STARTCOMPOSITION:
        return 0;
    case SYS_WM_IME_ENDCOMPOSITION:
        // The composition is ended first, so the record built by the shared code below shows the
        // state after it.
        ImeCompEnd(s_comp);
        [[fallthrough]];
    case SYS_WM_IME_COMPOSITION:
        *record = {};
        record->type = IME_INPUT_COMPOSITION;
        record->data = uintptr_t(ImeBuildCompositionRecord(s_comp));
        return 1;
    case SYS_WM_IME_SETCONTEXT:
        // A zero wParam means the window is losing its input context, and there is no status to
        // report.
        if (message->wParam == 0)
            return 0;
        // The layout is asked for again instead of taken from s_lastLayout, so a switch made while
        // the window was inactive is noticed.
        ProduceStatus(SysImeGetKeyboardLayout(), true, record);
        return 1;
    case SYS_WM_IME_NOTIFY:
        *record = {};
        switch (message->wParam) {
        case SYS_IMN_CHANGECANDIDATE:
        case SYS_IMN_OPENCANDIDATE:
            if (!message->data)
                return 0;
            record->type = message->wParam == SYS_IMN_CHANGECANDIDATE ? IME_INPUT_CANDIDATES_OPEN
                                                                      : IME_INPUT_CANDIDATES_CHANGE;
            record->data = message->data;
            return 1;
        case SYS_IMN_CLOSECANDIDATE:
            record->type = IME_INPUT_CANDIDATES_CLOSE;
            return 1;
        case SYS_IMN_SETCONVERSIONMODE:
        case SYS_IMN_SETOPENSTATUS:
            // Only the mode has changed, so the last known layout is passed and the layout step is
            // left out.
            ProduceStatus(s_lastLayout, false, record);
            return 1;
        case SYS_IMN_PRIVATE:
            if (!message->data)
                return 0;
            record->type = IME_INPUT_READING;
            record->data = message->data;
            return 1;
        default:
            return 0;
        }
    case IME_MSG_READING:
        *record = {};
        record->type = IME_INPUT_READING;
        record->data = message->data;
        return 1;
    default:
        return 0;
    }
}

uint32_t ImeTranslateProgramMessage(const ImeMsgRecord* message, ImeInputRecord* record) {
    *record = {};
    switch (message->message) {
    // Here data is a complete input record, not a block for one: it is copied out and its memory
    // freed. The other kinds pass their block on without freeing it.
    case IME_MSG_RECORD:
        if (!message->data)
            return 0;
        MemCopy(record, reinterpret_cast<const void*>(message->data), sizeof(*record));
        MemFree(reinterpret_cast<void*>(message->data));
        return 1;
    case IME_MSG_COMPOSITION:
        record->type = IME_INPUT_COMPOSITION;
        break;
    case IME_MSG_CANDIDATES_CHANGE:
        record->type = IME_INPUT_CANDIDATES_CHANGE;
        break;
    case IME_MSG_CANDIDATES_OPEN:
        record->type = IME_INPUT_CANDIDATES_OPEN;
        break;
    case IME_MSG_CANDIDATES_CLOSE:
        record->type = IME_INPUT_CANDIDATES_CLOSE;
        return 1;
    case IME_MSG_READING_OPEN:
        record->type = IME_INPUT_READING;
        break;
    case IME_MSG_READING_CLOSE:
        record->type = IME_INPUT_READING_CLOSE;
        return 1;
    default:
        return 0;
    }
    // The records that carry a block are nothing without it.
    if (!message->data)
        return 0;
    record->data = message->data;
    return 1;
}

bool ImePeekMessage(SysMsg* msg) {
    if (s_tsfActive)
        return ImeTsfPeekMessage(msg);
    // The message is left in the queue, so ImeGetMessage will still fetch it.
    return SysPeekMessage(msg, nullptr, 0, 0, SYS_PM_NOREMOVE);
}

int ImeGetMessage(SysMsg* msg, uint32_t* eaten) {
    if (s_tsfActive)
        return ImeTsfGetMessage(msg, eaten);
    *eaten = 0;
    const int result = SysGetMessage(msg, nullptr, 0, 0);
    // The result is 0 for quit and negative for an error, so the message is examined only when it
    // is above zero.
    if (result > 0 && (msg->message == SYS_WM_KEYDOWN || msg->message == SYS_WM_SYSKEYDOWN) &&
        msg->wParam == SYS_VK_PROCESSKEY && s_window) {
        // A key taken by the input method arrives as the process key code; the real key has to be
        // asked for before the hot key test.
        const uint32_t key = ImeImmGetVirtualKey(s_window);
        const bool control = SysGetKeyState(SYS_VK_CONTROL) < 0;
        const bool shift = SysGetKeyState(SYS_VK_SHIFT) < 0;
        *eaten = ImeIsHotKey(control, shift, key) ? 1 : 0;
    }
    return result;
}

void ImeFocusLost() {
    // s_barManaged stays set, so ImeFocusGained knows to hide the bar again.
    if (s_barHidden) {
        ImeImmRestoreToolbarWnd(s_barState);
        s_barHidden = false;
        s_barState = 0;
    }
}

void ImeFocusGained(SysHwnd) {
    if (s_tsfActive) {
        ImeTsfFocusGained();
        return;
    }
    // Hides again only a bar that was showing at an earlier hide and has since been restored.
    if (s_barManaged && !s_barHidden && s_comp)
        HideBar();
}

void ImePageDown() { SysKeybdEvent(0x22, 0, 0, 0); }
void ImePageUp() { SysKeybdEvent(0x21, 0, 0, 0); }

void ImeSetText(const char16_t* text, uint32_t count) {
    if (s_tsfActive)
        ImeTsfSetText(text, count);
    else if (s_comp)
        ImeCompSetText(s_comp, text, count);
}

// Only the framework uses the rectangle; the result is 0 with either engine.
uint32_t ImeSetCaretRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (s_tsfActive)
        ImeTsfSetCaretRect(left, top, right, bottom);
    return 0;
}

void ImeSetSelection(uint32_t caret, uint32_t start, uint32_t end) {
    if (s_tsfActive)
        ImeTsfSetSelection(caret, start, end);
    else if (s_comp)
        ImeCompSetSelection(s_comp, caret, start, end);
}

uint32_t ImeGetLanguage() { return s_imeCurLang; }
// The pointer is null before ImeInit and must not be kept past ImeShutdown, which destroys the
// object.
const ImeComp* ImeGetComposition() { return s_comp; }
