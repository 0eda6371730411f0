/*
 * Plays the part of an input method against the shared engine state, so tests can drive
 * composition, candidates, readings and framework text input without a real one. Each step on the
 * input method manager's side looks up the focus window's context, writes the new state into it
 * and only then sends the window its message, so a window procedure that queries the context from
 * inside the message sees the new values. The framework steps pass through to the engine's own
 * functions. Layouts must be installed before the open and conversion state of an input method can
 * change.
 */
#include "sys/ime/ime_testing.h"

#include "sys/ime/ime_internal.h"

#include <cstdio>
#include <cstring>

using namespace ISysIme;

namespace {

// Shared by opening and changing: replaces the whole list, marks it open and tells the window. The
// strings are copied, so the caller's arrays need not outlive the call, but no entry may be null.
bool SetList(uint32_t list, const SysFakeCandidates& candidates, uint32_t notification) {
    SysHimcTag* c = FocusContext();
    if (!c || list >= SYS_IMM_CANDIDATE_LISTS)
        return false;
    CandidateList& l = c->lists[list];
    l.open = true;
    l.strings.clear();
    for (uint32_t i = 0; i < candidates.count; ++i)
        l.strings.push_back(candidates.strings[i]);
    l.selection = candidates.selection;
    l.pageStart = candidates.pageStart;
    l.pageSize = candidates.pageSize;
    l.style = candidates.style;
    // The notification names its list by a bit, not by an index: list 0 gives 1, list 2 gives 4.
    Notify(c, notification, intptr_t(1) << list);
    return true;
}

}  // namespace

// Resetting at both ends keeps one test's layouts and contexts from reaching the next. It also
// means that a second fake made while one is alive would wipe the first one's state.
SysFakeInputMethod::SysFakeInputMethod() { Reset(); }

SysFakeInputMethod::~SysFakeInputMethod() { Reset(); }

bool SysFakeInputMethod::InstallLayout(const SysFakeLayout& layout) {
    Engine& e = Eng();
    // Handle 0 is refused along with duplicates, since layouts are looked up by handle and two
    // equal ones could not be told apart.
    if (layout.layout == 0 || FindLayout(layout.layout))
        return false;
    Layout l;
    l.hkl = layout.layout;
    if (layout.name) {
        l.name = layout.name;
    } else {
        char name[9];
        uint32_t device = uint32_t(layout.layout >> 16 & 0xFFFF), language = uint32_t(layout.layout & 0xFFFF);
        // A handle whose two halves match stands for the plain layout of its language, so its
        // upper half is written as zeros: 0x04110411 gives "00000411", while 0xE0010411 keeps
        // "E0010411". Eight digits and the terminator fill the nine chars.
        std::snprintf(name, sizeof name, "%04X%04X", device == language ? 0 : device, language);
        l.name = name;
    }
    if (layout.fileName) {
        l.file = layout.fileName;
        e.immEnabled = true;
        e.languageBar = true;
    }
    l.hasVersion = layout.hasVersion;
    std::memcpy(l.version, layout.version, sizeof l.version);
    l.versionInfoBytes = layout.versionInfoBytes;
    l.getReadingString = layout.getReadingString;
    l.showReadingWindow = layout.showReadingWindow;
    // Growing the vector may move the layouts, so a Layout reference must not be held across this
    // call.
    e.layouts.push_back(l);
    return true;
}

void SysFakeInputMethod::HideImmExport(const char* name) { Eng().hiddenExports.push_back(name); }

void SysFakeInputMethod::SetTsfAvailable(bool available) { Eng().tsf.available = available; }

// Updates the input method's layout and the framework's compartment independently; false means
// that neither was there to take the value. A layout with an input method takes it even when no
// context has the focus, just without a notification.
bool SysFakeInputMethod::SetOpen(bool open) {
    Layout& l = CurrentLayout();
    bool done = false;
    if (IsImeLayout(l)) {
        l.open = open;
        if (SysHimcTag* c = FocusContext())
            Notify(c, SYS_IMN_SETOPENSTATUS, 0);
        done = true;
    }
    if (Eng().tsf.available) {
        TsfSetCompartment(SYS_GUID_COMPARTMENT_KEYBOARD_OPENCLOSE, open ? 1 : 0);
        done = true;
    }
    return done;
}

bool SysFakeInputMethod::SetConversion(uint32_t conversion, uint32_t sentence) {
    Layout& l = CurrentLayout();
    bool done = false;
    if (IsImeLayout(l)) {
        // Compared before the fields are overwritten. The conversion notification goes out even
        // for an equal value, the sentence one only on a real change.
        bool sentenceChanged = l.sentence != sentence;
        l.conversion = conversion;
        l.sentence = sentence;
        if (SysHimcTag* c = FocusContext()) {
            Notify(c, SYS_IMN_SETCONVERSIONMODE, 0);
            if (sentenceChanged)
                Notify(c, SYS_IMN_SETSENTENCEMODE, 0);
        }
        done = true;
    }
    if (Eng().tsf.available) {
        // The compartment carries the conversion mode alone; the sentence mode does not reach the
        // framework.
        TsfSetCompartment(SYS_GUID_COMPARTMENT_KOREA_CONVERSIONMODE, int32_t(conversion));
        done = true;
    }
    return done;
}

// Plays one step in a fixed order: start message if needed, then result and composition stored,
// then a single composition message for both. A step with neither result nor text sends no change
// flags, not even extraFlags, and serves to end a composition.
bool SysFakeInputMethod::Compose(const SysFakeComposition& step) {
    SysHimcTag* c = FocusContext();
    if (!c)
        return false;
    bool hasResult = step.result && *step.result;
    // Empty text still counts as text: it starts a composition or empties the current one, whereas
    // null leaves it alone.
    bool hasText = step.text != nullptr;
    SysHwnd window = ContextWindow(c);
    if ((hasResult || hasText) && !c->composing) {
        // Set before the send, so that code run by the start message already finds a composition
        // going on.
        c->composing = true;
        Send(window, SYS_WM_IME_STARTCOMPOSITION, 0, 0);
    }
    c->result = hasResult ? step.result : u"";
    uint32_t flags = step.extraFlags;
    if (hasResult)
        flags |= SYS_GCS_RESULTSTR;
    if (hasText) {
        std::u16string text = step.text;
        uint32_t length = uint32_t(text.size());
        // The change starts where old and new text first differ, so this must run before comp is
        // overwritten: "abc" becoming "abd" gives 2, and identical text gives its full length.
        uint32_t same = 0;
        while (same < length && same < c->comp.size() && c->comp[same] == text[same])
            ++same;
        c->deltaStart = same;
        c->comp = text;
        if (step.attributes)
            c->attributes.assign(step.attributes, step.attributes + length);
        else
            c->attributes.assign(length, SYS_ATTR_INPUT);
        // Clause offsets include the closing one, so text of length 3 with no clauses given
        // becomes {0, 3}; empty text has none.
        if (step.clauses)
            c->clauses.assign(step.clauses, step.clauses + step.clauseCount);
        else if (length)
            c->clauses = {0, length};
        else
            c->clauses.clear();
        // A negative cursor or one past the text lands at its end: with length 3, both -1 and 7
        // become 3.
        c->cursor = step.cursor < 0 || uint32_t(step.cursor) > length ? length : uint32_t(step.cursor);
        c->compReading = step.reading ? step.reading : u"";
        flags |= SYS_GCS_COMPSTR | SYS_GCS_COMPATTR | SYS_GCS_COMPCLAUSE | SYS_GCS_CURSORPOS | SYS_GCS_DELTASTART;
        if (step.reading)
            flags |= SYS_GCS_COMPREADSTR;
    } else if (hasResult) {
        // The composition became the result.
        c->comp.clear();
        c->attributes.clear();
        c->clauses.clear();
        c->cursor = 0;
        c->deltaStart = 0;
    }
    SendComposition(c, hasResult || hasText ? flags : 0, step.end);
    return true;
}

bool SysFakeInputMethod::OpenCandidates(uint32_t list, const SysFakeCandidates& candidates) {
    return SetList(list, candidates, SYS_IMN_OPENCANDIDATE);
}

bool SysFakeInputMethod::ChangeCandidates(uint32_t list, const SysFakeCandidates& candidates) {
    SysHimcTag* c = FocusContext();
    // The list must already be open, because SetList would otherwise open it under a change
    // notification.
    if (!c || list >= SYS_IMM_CANDIDATE_LISTS || !c->lists[list].open)
        return false;
    return SetList(list, candidates, SYS_IMN_CHANGECANDIDATE);
}

// The engine's function is named with its namespace because the member of the same name hides it;
// the framework calls below do the same.
bool SysFakeInputMethod::CloseCandidates(uint32_t list) {
    SysHimcTag* c = FocusContext();
    return c && ISysIme::CloseCandidates(c, list);
}

// Only stores what the reading export will report; the window is not told, so a test sends its own
// notification if one is wanted.
bool SysFakeInputMethod::SetReading(const char16_t* reading, int32_t errorIndex, bool vertical) {
    SysHimcTag* c = FocusContext();
    if (!c)
        return false;
    c->reading = reading ? reading : u"";
    c->readingError = errorIndex;
    c->readingVertical = vertical;
    return true;
}

bool SysFakeInputMethod::SetPrivateData(const SysFakePrivatePiece* pieces, uint32_t count) {
    SysHimcTag* c = FocusContext();
    // Refused while the data block is locked, as replacing the pieces would free memory that the
    // holder of the lock may still be reading.
    if (!c || c->privateData.locks)
        return false;
    std::vector<PrivatePiece>& out = c->privateData.pieces;
    out.assign(count, PrivatePiece());
    for (uint32_t i = 0; i < count; ++i) {
        out[i].bytes.assign(pieces[i].size, 0);
        if (pieces[i].bytes && pieces[i].size)
            std::memcpy(out[i].bytes.data(), pieces[i].bytes, pieces[i].size);
    }
    // A second pass, because a pointer may aim at a later piece or its own, and addresses are
    // final only once every block has been allocated.
    for (uint32_t i = 0; i < count; ++i) {
        for (uint32_t k = 0; k < pieces[i].pointerCount; ++k) {
            const SysFakePointer& p = pieces[i].pointers[k];
            // The whole word must fit in the piece: with 8-byte pointers, a 16-byte piece takes
            // offset 8 but not 9.
            if (p.piece >= count || p.offset + sizeof(uintptr_t) > out[i].bytes.size())
                return false;
            uintptr_t address = reinterpret_cast<uintptr_t>(out[p.piece].bytes.data()) + p.targetOffset;
            // Written byte by byte, lowest first, so the offset needs no alignment: an address
            // ending in 0x1234 puts 0x34 first, then 0x12.
            for (size_t b = 0; b < sizeof(uintptr_t); ++b)
                out[i].bytes[p.offset + b] = uint8_t(address >> (8 * b));
        }
    }
    return true;
}

bool SysFakeInputMethod::NotifyPrivate(intptr_t value) {
    SysHimcTag* c = FocusContext();
    if (!c)
        return false;
    Notify(c, SYS_IMN_PRIVATE, value);
    return true;
}

bool SysFakeInputMethod::SendImeChar(char16_t unit) {
    SysHimcTag* c = FocusContext();
    if (!c)
        return false;
    Send(ContextWindow(c), SYS_WM_IME_CHAR, unit, 1);
    return true;
}

bool SysFakeInputMethod::SendImeKey(uint32_t vk, bool down) {
    SysHimcTag* c = FocusContext();
    if (!c)
        return false;
    // The lParam follows the keystroke messages: a repeat count of 1, and for a release also the
    // two top bits, for a key that was down and is going up.
    Send(ContextWindow(c), down ? SYS_WM_IME_KEYDOWN : SYS_WM_IME_KEYUP, vk, down ? 1 : intptr_t(0xC0000001));
    return true;
}

// Needs a focus window but no context, and goes through the queue, so the window sees it only when
// its messages are taken.
bool SysFakeInputMethod::PostChar(char16_t unit, intptr_t lParam) {
    SysHwnd focus = SysGetFocus();
    return focus && Post(focus, SYS_WM_CHAR, unit, lParam);
}

SysFakeImeUi SysFakeInputMethod::Ui() const {
    Engine& e = Eng();
    // Without a focus context the reading window and form fields stay false or zero.
    SysFakeImeUi ui = {};
    ui.ownUiWindow = e.ownUiWindow;
    ui.ownUiFlags = e.ownUiFlags;
    ui.languageBarHidden = e.languageBarHidden;
    ui.textFrameServiceDisabled = e.textFrameServiceDisabled;
    if (SysHimcTag* c = FocusContext()) {
        ui.readingWindowShown = c->readingWindowShown;
        ui.hasCompositionForm = c->hasCompositionForm;
        ui.compositionForm = c->compositionForm;
        ui.hasCandidateForm = c->hasCandidateForm[0];
        ui.candidateForm = c->candidateForms[0];
    }
    // Counted over every live context, not just the focused one, so a lock or a get left behind on
    // another window shows up too.
    for (const SysHimcTag* c : e.contexts) {
        ui.openContextLocks += c->locks + c->privateData.locks;
        ui.openContextGets += c->gets;
    }
    return ui;
}

bool SysFakeInputMethod::TsfActivateProfile(uint32_t profileType, uint16_t langId, const SysGuid& profile,
                                            SysHkl layout) {
    return ISysIme::TsfActivateProfile(profileType, langId, profile, layout);
}

bool SysFakeInputMethod::TsfSetCompartment(const SysGuid& compartment, int32_t value) {
    // Checked here because the engine's function returns nothing that could report a missing
    // framework.
    if (!Eng().tsf.available)
        return false;
    ISysIme::TsfSetCompartment(compartment, value);
    return true;
}

bool SysFakeInputMethod::TsfCompose(const char16_t* text, const int8_t* attributes, int32_t cursor, bool interim) {
    return ISysIme::TsfCompose(text, attributes, cursor, interim);
}

bool SysFakeInputMethod::TsfCommit(const char16_t* text) { return ISysIme::TsfCommit(text); }

bool SysFakeInputMethod::TsfShowCandidates(const char16_t* const* strings, uint32_t count, uint32_t selection,
                                           uint32_t pageSize, const SysGuid& elementId, uint32_t updatedFlags) {
    std::vector<std::u16string> all;
    for (uint32_t i = 0; i < count; ++i)
        all.push_back(strings[i]);
    return ISysIme::TsfShowCandidates(all, selection, pageSize, elementId, updatedFlags);
}

bool SysFakeInputMethod::TsfEndCandidates() { return ISysIme::TsfEndCandidates(); }

bool SysFakeInputMethod::TsfShowReading(const char16_t* text, int32_t errorIndex, bool vertical) {
    return ISysIme::TsfShowReading(text ? text : u"", errorIndex, vertical);
}

bool SysFakeInputMethod::TsfEndReading() { return ISysIme::TsfEndReading(); }

bool SysFakeInputMethod::TsfCandidatePages(std::vector<uint32_t>* pages, uint32_t* selection) const {
    return ISysIme::TsfCandidatePages(pages, selection);
}

bool SysFakeInputMethod::TsfCandidatesOwnUi() const { return Eng().tsf.candidatesOwnUi; }

bool SysFakeInputMethod::TsfReadingOwnUi() const { return Eng().tsf.readingOwnUi; }

int SysFakeInputMethod::TsfLiveObjects() const { return Eng().tsf.liveObjects; }

int SysFakeInputMethod::TsfLayoutChanges() const { return Eng().tsf.layoutChanges; }

int SysFakeInputMethod::TsfLiveGlobals() const { return Eng().tsf.liveGlobals; }

void SysFakeInputMethod::TsfFailGlobalAlloc(bool fail) { Eng().tsf.failGlobalAlloc = fail; }
