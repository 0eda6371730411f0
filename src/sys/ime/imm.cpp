// The input method manager's calls on input contexts.
#include "sys/ime/ime_internal.h"

#include "core/error/error.h"
#include "sys/sysinfo/sysinfo.h"
#include "sys/text/codepage.h"
#include "sys/text/utf.h"

#include <algorithm>
#include <cstring>

using namespace ISysIme;

// ---------------------------------------------------------------------------
// Contexts

SysHimc SysImmGetContext(SysHwnd window) {
    // A non-null result raises the context's count and has to be paired with SysImmReleaseContext.
    // A window without a context gives null and counts nothing.
    SysHimcTag* c = WindowContext(window);
    if (c)
        ++c->gets;
    return c;
}

// The window is ignored: the count belongs to the context, so windows sharing one context share
// one count.
bool SysImmReleaseContext(SysHwnd, SysHimc context) {
    SysHimcTag* c = CheckContext(context);
    // NEVER reports the unpaired call and hands its condition on, so the count does not go below
    // 0. A null context is refused without a report.
    if (!c || NEVER(c->gets <= 0))
        return false;
    --c->gets;
    return true;
}

SysHimc SysImmAssociateContext(SysHwnd window, SysHimc context) {
    Engine& e = Eng();
    SysHimcTag* c = CheckContext(context);
    if (!e.immEnabled || !SysIsWindow(window))
        return nullptr;
    // Read before the map entry is overwritten, or the caller would get the new context back
    // instead of the one to save.
    SysHimcTag* previous = WindowContext(window);
    // Null is stored rather than the entry erased: a null entry means detached, while a window
    // without an entry has its default context.
    e.associated[window] = c;
    // Messages go out after the map is updated, so a handler that asks for its context already
    // gets the new one. The old context is switched off before the new one is switched on, and
    // null on either side drops that half.
    if (window == SysGetFocus() && previous != c) {
        if (previous)
            Send(window, SYS_WM_IME_SETCONTEXT, 0, intptr_t(SYS_ISC_SHOWUIALL));
        if (c)
            Send(window, SYS_WM_IME_SETCONTEXT, 1, intptr_t(SYS_ISC_SHOWUIALL));
    }
    return previous;
}

SysHimc SysImmCreateContext() {
    Engine& e = Eng();
    if (!e.immEnabled)
        return nullptr;
    SysHimcTag* c = new SysHimcTag;
    // The view points into the object it is part of, so a context must not be copied or moved. The
    // list therefore holds pointers, and SysImmDestroyContext deletes the object.
    c->view.privateData = &c->privateData;
    e.contexts.push_back(c);
    return c;
}

bool SysImmDestroyContext(SysHimc context) {
    Engine& e = Eng();
    SysHimcTag* c = CheckContext(context);
    // A default context belongs to its window and goes with it, so callers can't destroy it.
    if (!c || c->defaultOf)
        return false;
    // A lock still held is reported, but the destroy goes on.
    NEVER(c->locks != 0 || c->privateData.locks != 0);
    // The map holds plain pointers, so entries naming this context are cleared before the delete.
    // Those windows end up detached, not back on their default context.
    for (auto& [window, associated] : e.associated)
        if (associated == c)
            associated = nullptr;
    e.contexts.erase(std::find(e.contexts.begin(), e.contexts.end(), c));
    delete c;
    return true;
}

SysInputContext* SysImmLockImc(SysHimc context) {
    SysHimcTag* c = CheckContext(context);
    if (!c)
        return nullptr;
    // The lock is only a count. The returned pointer leads into the context itself and is good
    // until the context is destroyed.
    ++c->locks;
    return &c->view;
}

bool SysImmUnlockImc(SysHimc context) {
    SysHimcTag* c = CheckContext(context);
    if (!c || NEVER(c->locks <= 0))
        return false;
    --c->locks;
    return true;
}

namespace {

// Compares addresses and never reads through block, so it can be asked about a handle whose
// context is already deleted.
bool IsLiveBlock(const SysHimccTag* block) {
    for (SysHimcTag* c : Eng().contexts)
        if (&c->privateData == block)
            return true;
    return false;
}

SysHimccTag* CheckBlock(SysHimcc block) {
    // Null is an ordinary answer and passes through quietly; a block of a destroyed context is the
    // caller's mistake and asserts.
    if (!block)
        return nullptr;
    ASSERT(IsLiveBlock(block));
    return block;
}

}  // namespace

void* SysImmLockImcc(SysHimcc block) {
    SysHimccTag* b = CheckBlock(block);
    // Locking reaches the first piece only. When that is missing or empty the result is null and
    // no lock is counted, so there must be no unlock for it.
    if (!b || b->pieces.empty() || b->pieces[0].bytes.empty())
        return nullptr;
    ++b->locks;
    return b->pieces[0].bytes.data();
}

bool SysImmUnlockImcc(SysHimcc block) {
    SysHimccTag* b = CheckBlock(block);
    if (!b || NEVER(b->locks <= 0))
        return false;
    --b->locks;
    return true;
}

uint32_t SysImmGetImccSize(SysHimcc block) {
    SysHimccTag* b = CheckBlock(block);
    if (!b || b->pieces.empty())
        return 0;
    // The size of the same first piece that SysImmLockImcc hands out. SysImmGetPrivateSize is the
    // call that looks through the other pieces too.
    return uint32_t(b->pieces[0].bytes.size());
}

size_t SysImmGetPrivateSize(const void* address) {
    // Compared as integers, because ordering pointers into different arrays has no defined result
    // in C++.
    uintptr_t a = reinterpret_cast<uintptr_t>(address);
    if (!a)
        return 0;
    for (SysHimcTag* c : Eng().contexts) {
        for (const PrivatePiece& piece : c->privateData.pieces) {
            uintptr_t start = reinterpret_cast<uintptr_t>(piece.bytes.data());
            // Gives the bytes from the address to the end of its piece: in a 64-byte piece
            // starting at 0x1000, 0x1010 gives 48. The address just past the end, 0x1040, is
            // outside and gives 0 unless another piece starts there.
            if (!piece.bytes.empty() && a >= start && a < start + piece.bytes.size())
                return start + piece.bytes.size() - a;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Status

bool SysImmGetConversionStatus(SysHimc context, uint32_t* conversion, uint32_t* sentence) {
    // The context is only checked. The modes are kept with the current layout, so they are the
    // same for every context and change when the layout does.
    if (!CheckContext(context))
        return false;
    const Layout& l = CurrentLayout();
    bool ime = IsImeLayout(l);
    // Either pointer may be null when the caller wants only the other value. A layout without an
    // input method gives zeros and still succeeds.
    if (conversion)
        *conversion = ime ? l.conversion : 0;
    if (sentence)
        *sentence = ime ? l.sentence : 0;
    return true;
}

bool SysImmGetOpenStatus(SysHimc context) {
    if (!CheckContext(context))
        return false;
    const Layout& l = CurrentLayout();
    // False can also mean a null context or a layout without an input method, not just a closed
    // one.
    return IsImeLayout(l) && l.open;
}

// ---------------------------------------------------------------------------
// Composition

namespace {

int32_t CopyPart(const void* part, uint32_t partBytes, void* buffer, uint32_t bytes, uint32_t unit) {
    // A size of 0 asks for the bytes needed, whether or not there is a buffer. Sizes and results
    // are bytes, not characters, and no terminator is counted or written.
    if (bytes == 0)
        return int32_t(partBytes);
    if (!buffer)
        return SYS_IMM_ERROR_GENERAL;
    // Rounded down to whole units, so a short buffer never gets half of one: 6 bytes of UTF-16
    // into a buffer of 5 copies 5 - 5 % 2 = 4.
    uint32_t n = std::min(partBytes, bytes - bytes % unit);
    // An empty part may have a null data pointer, which memcpy must not be given even for 0 bytes.
    if (n)
        std::memcpy(buffer, part, n);
    return int32_t(n);
}

// The 8-bit forms write the code page of the current layout's language, as
// the platform's input methods do.
uint32_t NarrowPage() { return SysGetLangAnsiCodePage(uint16_t(SysImeGetKeyboardLayout() & 0xFFFF)); }

std::string Narrow(const std::u16string& text) {
    // The first conversion, without an output buffer, only measures; the second fills the string.
    // Lengths are passed explicitly, so no terminator is part of the result.
    std::string out(SysWideCharToMultiByte(NarrowPage(), text.data(), text.size(), nullptr, 0), '\0');
    if (!out.empty())
        SysWideCharToMultiByte(NarrowPage(), text.data(), text.size(), out.data(), out.size());
    return out;
}

// The narrow form of text and, for each unit (and the end), the byte where
// it starts; the second unit of a pair maps to the pair's first byte.
std::string NarrowOffsets(const std::u16string& text, std::vector<uint32_t>* offsets) {
    const uint32_t page = NarrowPage();
    std::string out;
    offsets->clear();
    // Converts one character at a time to learn where each begins. For u"aあ", with あ taking two
    // bytes, the offsets become 0, 1 and the end 3.
    for (size_t i = 0; i < text.size(); ++i) {
        offsets->push_back(uint32_t(out.size()));
        size_t units = 1;
        // A surrogate pair has to be converted as a whole, since neither half is a character by
        // itself. A half without its partner is converted alone.
        if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            offsets->push_back(offsets->back());
            units = 2;
        }
        char bytes[8];
        const size_t n = SysWideCharToMultiByte(page, &text[i], units, bytes, sizeof bytes);
        out.append(bytes, n);
        i += units - 1;
    }
    // The extra entry for the end lets callers read at[unit + 1] for the last unit, and makes
    // at.size() - 1 a valid index even for empty text.
    offsets->push_back(uint32_t(out.size()));
    return out;
}

// Text cut to fit bytes at a character boundary.
int32_t CopyNarrow(const std::string& text, void* buffer, uint32_t bytes) {
    if (bytes == 0)
        return int32_t(text.size());
    if (!buffer)
        return SYS_IMM_ERROR_GENERAL;
    const uint32_t page = NarrowPage();
    uint32_t n = 0;
    // Walks from the start because a trail byte can have the value of a lead byte, so the cut
    // can't be judged from the bytes around it. Two double-byte characters into a buffer of 3 copy
    // 2 bytes.
    while (n < text.size()) {
        const uint32_t length = SysIsDbcsLeadByteEx(page, uint8_t(text[n])) ? 2 : 1;
        if (n + length > bytes)
            break;
        n += length;
    }
    // A lead byte at the very end counts as 2 and takes n one past the text; this brings it back
    // before the copy.
    n = std::min(n, uint32_t(text.size()));
    std::memcpy(buffer, text.data(), n);
    return int32_t(n);
}

}  // namespace

int32_t SysImmGetCompositionStringW(SysHimc context, uint32_t index, void* buffer, uint32_t bytes) {
    SysHimcTag* c = CheckContext(context);
    if (!c)
        return 0;
    switch (index) {
    case SYS_GCS_COMPREADSTR:
        return CopyPart(c->compReading.data(), uint32_t(c->compReading.size() * 2), buffer, bytes, 2);
    case SYS_GCS_COMPSTR:
        return CopyPart(c->comp.data(), uint32_t(c->comp.size() * 2), buffer, bytes, 2);
    case SYS_GCS_COMPATTR:
        return CopyPart(c->attributes.data(), uint32_t(c->attributes.size()), buffer, bytes, 1);
    case SYS_GCS_COMPCLAUSE:
        return CopyPart(c->clauses.data(), uint32_t(c->clauses.size() * 4), buffer, bytes, 4);
    case SYS_GCS_CURSORPOS:
        // Positions come back as the result itself, in UTF-16 units, and the buffer is not
        // touched.
        return int32_t(c->cursor);
    case SYS_GCS_DELTASTART:
        return int32_t(c->deltaStart);
    case SYS_GCS_RESULTSTR:
        return CopyPart(c->result.data(), uint32_t(c->result.size() * 2), buffer, bytes, 2);
    default:
        // A separate error code, so that an unknown index can be told from a string that is merely
        // empty, which gives 0.
        return SYS_IMM_ERROR_NODATA;
    }
}

int32_t SysImmGetCompositionStringA(SysHimc context, uint32_t index, void* buffer, uint32_t bytes) {
    SysHimcTag* c = CheckContext(context);
    if (!c)
        return 0;
    std::vector<uint32_t> at;
    switch (index) {
    case SYS_GCS_COMPREADSTR:
        return CopyNarrow(Narrow(c->compReading), buffer, bytes);
    case SYS_GCS_COMPSTR:
        return CopyNarrow(Narrow(c->comp), buffer, bytes);
    case SYS_GCS_RESULTSTR:
        return CopyNarrow(Narrow(c->result), buffer, bytes);
    case SYS_GCS_COMPATTR: {
        std::string text = NarrowOffsets(c->comp, &at);
        std::vector<uint8_t> attributes(text.size());
        // Repeats a unit's attribute for each byte it became: u"aあ" with attributes 1, 2 gives 1,
        // 2, 2. The first half of a surrogate pair has an empty byte range, so the second half's
        // attribute counts. Units without an attribute keep 0.
        for (size_t unit = 0; unit < c->comp.size() && unit < c->attributes.size(); ++unit)
            for (uint32_t b = at[unit]; b < at[unit + 1]; ++b)
                attributes[b] = c->attributes[unit];
        return CopyPart(attributes.data(), uint32_t(attributes.size()), buffer, bytes, 1);
    }
    case SYS_GCS_COMPCLAUSE: {
        NarrowOffsets(c->comp, &at);
        std::vector<uint32_t> clauses;
        for (uint32_t unit : c->clauses)
            clauses.push_back(at[std::min<size_t>(unit, at.size() - 1)]);
        return CopyPart(clauses.data(), uint32_t(clauses.size() * 4), buffer, bytes, 4);
    }
    case SYS_GCS_CURSORPOS:
        NarrowOffsets(c->comp, &at);
        // The same mapping for the cursor: behind both characters of u"aあ" it is 2 in units and 3
        // in bytes.
        return int32_t(at[std::min<size_t>(c->cursor, at.size() - 1)]);
    case SYS_GCS_DELTASTART:
        NarrowOffsets(c->comp, &at);
        return int32_t(at[std::min<size_t>(c->deltaStart, at.size() - 1)]);
    default:
        return SYS_IMM_ERROR_NODATA;
    }
}

// ---------------------------------------------------------------------------
// Candidate lists

namespace {

uint32_t CopyList(const CandidateList& l, bool wide, SysCandidateList* list, uint32_t bytes) {
    std::vector<std::string> narrow;
    uint32_t count = uint32_t(l.strings.size());
    // The block is the header, one 4-byte offset per string, then the strings with their
    // terminators. Two wide strings of 1 and 2 units need the header plus 8 + 4 + 6 bytes.
    uint32_t total = uint32_t(sizeof(SysCandidateList)) + 4 * count;
    for (const std::u16string& s : l.strings) {
        if (wide) {
            total += uint32_t(s.size() + 1) * 2;
        } else {
            narrow.push_back(Narrow(s));
            total += uint32_t(narrow.back().size() + 1);
        }
    }
    if (bytes == 0)
        return total;
    // All or nothing, unlike the composition strings: a buffer that is too small gets no partial
    // list and the result is 0.
    if (!list || bytes < total)
        return 0;
    list->size = total;
    list->style = l.style;
    list->count = count;
    list->selection = l.selection;
    list->pageStart = l.pageStart;
    list->pageSize = l.pageSize;
    uint8_t* base = reinterpret_cast<uint8_t*>(list);
    // Has to advance exactly as the sum for total did, since only total was checked against the
    // buffer.
    uint32_t at = uint32_t(sizeof(SysCandidateList)) + 4 * count;
    for (uint32_t i = 0; i < count; ++i) {
        // The offset counts from the start of the block and is stored low byte first, one byte at
        // a time, so the address needs no alignment: 0x1234 becomes 34 12 00 00.
        for (int b = 0; b < 4; ++b)
            base[sizeof(SysCandidateList) + 4 * i + b] = uint8_t(at >> (8 * b));
        if (wide) {
            uint32_t n = uint32_t(l.strings[i].size() + 1) * 2;
            std::memcpy(base + at, l.strings[i].c_str(), n);
            at += n;
        } else {
            uint32_t n = uint32_t(narrow[i].size() + 1);
            std::memcpy(base + at, narrow[i].c_str(), n);
            at += n;
        }
    }
    return total;
}

const CandidateList* OpenList(SysHimc context, uint32_t index) {
    SysHimcTag* c = CheckContext(context);
    // The index is tested before it is used on the array. A closed list counts as none, so callers
    // get 0 for it.
    if (!c || index >= SYS_IMM_CANDIDATE_LISTS || !c->lists[index].open)
        return nullptr;
    return &c->lists[index];
}

}  // namespace

uint32_t SysImmGetCandidateListW(SysHimc context, uint32_t index, SysCandidateList* list, uint32_t bytes) {
    const CandidateList* l = OpenList(context, index);
    return l ? CopyList(*l, true, list, bytes) : 0;
}

uint32_t SysImmGetCandidateListA(SysHimc context, uint32_t index, SysCandidateList* list, uint32_t bytes) {
    const CandidateList* l = OpenList(context, index);
    return l ? CopyList(*l, false, list, bytes) : 0;
}

// ---------------------------------------------------------------------------
// Telling the input method

bool SysImmNotifyIme(SysHimc context, uint32_t action, uint32_t index, uint32_t value) {
    SysHimcTag* c = CheckContext(context);
    if (!c)
        return false;
    // An index out of range gives null here instead of failing at once, because for
    // SYS_NI_COMPOSITIONSTR the index is a command and not a list.
    CandidateList* l = index < SYS_IMM_CANDIDATE_LISTS ? &c->lists[index] : nullptr;
    bool listOpen = l && l->open;
    switch (action) {
    case SYS_NI_CLOSECANDIDATE:
        return CloseCandidates(c, index);
    case SYS_NI_SELECTCANDIDATESTR:
        if (!listOpen || value >= l->strings.size())
            return false;
        l->selection = value;
        // The page moves only when the selection leaves it, and then to a multiple of the page
        // size: with 9 per page, selecting 20 starts the page at 20 - 20 % 9 = 18. A page size of
        // 0 skips this, which also avoids dividing by it.
        if (l->pageSize && (value < l->pageStart || value >= l->pageStart + l->pageSize))
            l->pageStart = value - value % l->pageSize;
        // The list is named by a bit, not a number: list 2 is sent as 4.
        Notify(c, SYS_IMN_CHANGECANDIDATE, intptr_t(1) << index);
        return true;
    case SYS_NI_SETCANDIDATE_PAGESTART:
        if (!listOpen || value >= l->strings.size())
            return false;
        l->pageStart = value;
        Notify(c, SYS_IMN_CHANGECANDIDATE, intptr_t(1) << index);
        return true;
    case SYS_NI_SETCANDIDATE_PAGESIZE:
        if (!listOpen || value == 0)
            return false;
        l->pageSize = value;
        Notify(c, SYS_IMN_CHANGECANDIDATE, intptr_t(1) << index);
        return true;
    case SYS_NI_COMPOSITIONSTR:
        if (!c->composing || (index != SYS_CPS_COMPLETE && index != SYS_CPS_CANCEL))
            return false;
        // Closed first, so that no candidate list outlives the composition it belongs to.
        for (uint32_t list = 0; list < SYS_IMM_CANDIDATE_LISTS; ++list)
            CloseCandidates(c, list);
        if (index == SYS_CPS_COMPLETE) {
            // The text is copied to the result before it is cleared, and the message goes last,
            // because a window reads the strings back from the context while handling it.
            c->result = c->comp;
            c->comp.clear();
            c->attributes.clear();
            c->clauses.clear();
            c->cursor = 0;
            SendComposition(c, SYS_GCS_RESULTSTR, true);
        } else {
            // The composition goes from the text as well, not only from
            // the input method.
            c->result.clear();
            c->comp.clear();
            c->attributes.clear();
            c->clauses.clear();
            c->cursor = 0;
            c->deltaStart = 0;
            SendComposition(c, SYS_GCS_COMPSTR | SYS_GCS_COMPATTR | SYS_GCS_COMPCLAUSE | SYS_GCS_CURSORPOS, true);
        }
        return true;
    default:
        return false;
    }
}

bool SysImmSetCompositionWindow(SysHimc context, const SysCompositionForm* form) {
    SysHimcTag* c = CheckContext(context);
    if (!c || !form)
        return false;
    c->hasCompositionForm = true;
    // Copied, so the caller's form need not outlive the call.
    c->compositionForm = *form;
    return true;
}

bool SysImmSetCandidateWindow(SysHimc context, const SysCandidateForm* form) {
    SysHimcTag* c = CheckContext(context);
    if (!c || !form || form->index >= SYS_IMM_CANDIDATE_LISTS)
        return false;
    c->hasCandidateForm[form->index] = true;
    c->candidateForms[form->index] = *form;
    return true;
}

uint32_t SysImmGetVirtualKey(SysHwnd window) {
    Engine& e = Eng();
    auto k = e.lastKey.find(window);
    // Without a taken key on record for the window the answer is the general SYS_VK_PROCESSKEY.
    return k != e.lastKey.end() ? k->second : SYS_VK_PROCESSKEY;
}

bool SysImmDisableTextFrameService(uint32_t) {
    Eng().textFrameServiceDisabled = true;
    return true;
}

uint32_t SysCtfImmHideToolbarWnd() {
    Engine& e = Eng();
    // 1 means that this call changed something. A missing or already hidden bar gives 0, and
    // passing that to SysCtfImmRestoreToolbarWnd leaves the bar as it is.
    if (!e.languageBar || e.languageBarHidden)
        return 0;
    e.languageBarHidden = true;
    return 1;
}

void SysCtfImmRestoreToolbarWnd(uint32_t state) {
    if (state & 1)
        Eng().languageBarHidden = false;
}
