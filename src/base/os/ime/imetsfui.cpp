// The UI element sink: in full screen the input processor leaves its
// candidate list and reading window to the game, which draws them from the
// records posted here.
#include "base/os/ime/imetsf_internal.h"

#include "base/os/ime/imelayer.h"
#include "base/os/ime/imelayer_internal.h"
#include "base/rtl/mem/mem.h"

namespace {

// The candidate element of a Simplified Chinese input processor whose list
// runs across.
constexpr SysGuid HORIZONTAL_CANDIDATE_ELEMENT = {
    0x414AC301, 0x8D95, 0x43C8, {0x99, 0xD0, 0x3F, 0x25, 0xE4, 0x07, 0x69, 0x45}};

// What the input processor says of its list is believed only this far: a
// list longer than this is not re-paginated and its page index is not read.
constexpr uint32_t MAX_CANDIDATES = 0x10000;

// Any page with at least this many candidates makes Repaginate use this size, and UpdateCandidates
// posts no more strings than this at once.
constexpr uint32_t PAGE_SIZE = IME_PAGE_MAX;
constexpr uint32_t PAGE_SIZE_SHORT = 9;

// Gives the layout flag for a candidate list: 1 for Japanese, 1 for Chinese unless the element is
// the one known to run across, 0 for other languages. BeginUIElement asks once per list and keeps
// the answer in m_vertical.
uint32_t VerticalFlag(CSysTfUiElement* element) {
    const uint16_t langId = ImeTsfCurrentLanguage();
    switch (TsfPrimaryLanguage(langId)) {
    case TSF_PRIMARY_JAPANESE:
        return 1;
    case TSF_PRIMARY_CHINESE: {
        // The bits above the low ten of a language id are the sublanguage, so this range is
        // sublanguage 2: 0x0804 falls inside, 0x0404 does not.
        const bool simplified = langId >= 0x0800 && langId <= 0x0BFF;
        SysGuid id = SYS_GUID_NULL;
        if (simplified && SysSucceeded(element->GetGUID(&id)) && SysIsEqualGuid(id, HORIZONTAL_CANDIDATE_ELEMENT))
            return 0;
        return 1;
    }
    default:
        return 0;
    }
}

// The input processor's page starts: index null when it gives none; false
// when it cannot be read or believed (more pages than candidates).
bool ReadPageIndex(CSysTfCandidateListUiElement* list, uint32_t count, uint32_t** index, uint32_t* pages) {
    *index = nullptr;
    *pages = 0;
    uint32_t n = 0;
    // The call without a buffer only asks for the number of pages. Both callers have already held
    // count to MAX_CANDIDATES, so count + 1 cannot wrap; the extra one lets an empty list report a
    // single page.
    if (SysFailed(list->GetPageIndex(nullptr, 0, &n)) || n > count + 1 || n > MAX_CANDIDATES)
        return false;
    if (n == 0)
        return true;
    auto* read = static_cast<uint32_t*>(MEM_ALLOC(n * sizeof(uint32_t)));
    // The second call may report another number than the first. Taking the smaller keeps callers
    // inside what was allocated and filled.
    uint32_t got = 0;
    if (SysFailed(list->GetPageIndex(read, n, &got)) || got == 0) {
        MemFree(read);
        return false;
    }
    *index = read;
    *pages = got < n ? got : n;
    return true;
}

// Pages of ten when any page holds ten or more, else of nine.
void Repaginate(CSysTfCandidateListUiElement* list) {
    uint32_t count = 0;
    if (SysFailed(list->GetCount(&count)) || count > MAX_CANDIDATES)
        return;
    uint32_t* index = nullptr;
    uint32_t pages = 0;
    if (!ReadPageIndex(list, count, &index, &pages) || !index)
        return;
    uint32_t size = PAGE_SIZE_SHORT;
    for (uint32_t i = 0; i < pages; ++i) {
        // The count ends the last page: 25 candidates with starts 0, 10 and 20 make pages of 10,
        // 10 and 5. Testing next > index[i] first keeps starts that run backwards from wrapping
        // the unsigned difference.
        const uint32_t next = i + 1 < pages ? index[i + 1] : count;
        if (next > index[i] && next - index[i] >= PAGE_SIZE)
            size = PAGE_SIZE;
    }
    MemFree(index);
    // Rounds up, so a part page counts: 25 candidates in nines give (25 + 8) / 9 = 3 pages,
    // starting at 0, 9 and 18. An empty list still gets one page.
    const uint32_t fresh = count ? (count + size - 1) / size : 1;
    index = static_cast<uint32_t*>(MEM_ALLOC(fresh * sizeof(uint32_t)));
    for (uint32_t i = 0; i < fresh; ++i)
        index[i] = i * size;
    list->SetPageIndex(index, fresh);
    MemFree(index);
}

}  // namespace

SysHResult CImeTsfUiElementSink::QueryInterface(const SysGuid& iid, void** out) {
    if (out && (SysIsEqualGuid(iid, SYS_IID_UNKNOWN) || SysIsEqualGuid(iid, SYS_IID_TF_UIELEMENTSINK)))
        return Give(static_cast<CSysTfUiElementSink*>(this), out);
    return NoInterface(out);
}

// Fails while a manager is already held. Members change only after AdviseSink succeeds, so a
// failed call leaves nothing to undo. The reference on ptm serves Element, and Unadvise, which
// asks it for the source again.
bool CImeTsfUiElementSink::Advise(CSysTfThreadMgr* ptm) {
    if (m_ptm || !ptm)
        return false;
    CSysTfSource* source = TsfAsk<CSysTfSource>(ptm, SYS_IID_TF_SOURCE);
    if (!source)
        return false;
    uint32_t cookie = SYS_TF_INVALID_COOKIE;
    const SysHResult hr = source->AdviseSink(SYS_IID_TF_UIELEMENTSINK, Unknown(), &cookie);
    source->Release();
    if (SysFailed(hr))
        return false;
    m_cookie = cookie;
    m_ptm = ptm;
    m_ptm->AddRef();
    return true;
}

void CImeTsfUiElementSink::Unadvise() {
    if (!m_ptm)
        return;
    if (m_cookie != SYS_TF_INVALID_COOKIE) {
        if (CSysTfSource* source = TsfAsk<CSysTfSource>(m_ptm, SYS_IID_TF_SOURCE)) {
            source->UnadviseSink(m_cookie);
            source->Release();
        }
    }
    m_cookie = SYS_TF_INVALID_COOKIE;
    TsfRelease(&m_ptm);
}

// The caller owns the returned reference and must release it; null means no element manager or no
// element under this id.
CSysTfUiElement* CImeTsfUiElementSink::Element(uint32_t id) {
    CSysTfUiElementMgr* elements = TsfAsk<CSysTfUiElementMgr>(m_ptm, SYS_IID_TF_UIELEMENTMGR);
    if (!elements)
        return nullptr;
    CSysTfUiElement* element = nullptr;
    if (SysFailed(elements->GetUIElement(id, &element)))
        element = nullptr;
    elements->Release();
    return element;
}

// Every early return with a valid show leaves it true, so the input processor draws for itself. It
// turns false only for the two kinds of element that UpdateUIElement makes records of.
SysHResult CImeTsfUiElementSink::BeginUIElement(uint32_t id, bool* show) {
    if (!show)
        return SYS_E_INVALIDARG;
    *show = true;
    if (ImeTsfOwnUi())
        return SYS_S_OK;
    CSysTfUiElement* element = Element(id);
    if (!element)
        return SYS_S_OK;
    if (auto* list = TsfAsk<CSysTfCandidateListUiElement>(element, SYS_IID_TF_CANDIDATELISTUIELEMENT)) {
        *show = false;
        m_currentId = id;
        // EndUIElement counts this down and posts the close message only when it is back at zero.
        ++m_openCount;
        m_vertical = VerticalFlag(list);
        list->Release();
    } else if (auto* reading =
                   TsfAsk<CSysTfReadingInformationUiElement>(element, SYS_IID_TF_READINGINFORMATIONUIELEMENT)) {
        *show = false;
        m_readingId = id;
        reading->Release();
    }
    element->Release();
    return SYS_S_OK;
}

SysHResult CImeTsfUiElementSink::UpdateUIElement(uint32_t id) {
    if (ImeTsfOwnUi())
        return SYS_S_OK;
    CSysTfUiElement* element = Element(id);
    if (!element)
        return SYS_S_OK;
    if (auto* list = TsfAsk<CSysTfCandidateListUiElement>(element, SYS_IID_TF_CANDIDATELISTUIELEMENT)) {
        // AbortCandidates and SelectCandidate look the element up by this id, so they act on the
        // list updated last.
        m_currentId = id;
        UpdateCandidates(list);
        list->Release();
    } else if (auto* reading =
                   TsfAsk<CSysTfReadingInformationUiElement>(element, SYS_IID_TF_READINGINFORMATIONUIELEMENT)) {
        UpdateReading(reading);
        reading->Release();
    }
    element->Release();
    return SYS_S_OK;
}

void CImeTsfUiElementSink::UpdateCandidates(CSysTfCandidateListUiElement* list) {
    uint32_t flags = 0;
    if (SysFailed(list->GetUpdatedFlags(&flags)))
        return;
    // This must come before the page and the page index are read below, since it replaces the
    // starts they refer to.
    if (flags & SYS_TF_CLUIE_STRING)
        Repaginate(list);
    uint32_t count = 0;
    if (SysFailed(list->GetCount(&count)))
        return;
    uint32_t selection = 0;
    if (SysFailed(list->GetSelection(&selection)))
        selection = uint32_t(-1);
    uint32_t page = 0;
    if (SysFailed(list->GetCurrentPage(&page)))
        return;

    // The page: from its start to the next page's, within the list. A list
    // too long to believe shows its first page.
    uint32_t start = 0;
    uint32_t end = count;
    if (count <= MAX_CANDIDATES) {
        uint32_t* index = nullptr;
        uint32_t pages = 0;
        if (!ReadPageIndex(list, count, &index, &pages))
            return;
        // A page beyond the starts that were read would index past the block, so the update is
        // dropped. Without an index the whole list counts as one page from 0.
        if (index && page >= pages) {
            MemFree(index);
            return;
        }
        if (index) {
            start = index[page];
            if (page + 1 < pages && index[page + 1] < end)
                end = index[page + 1];
        }
        MemFree(index);
    }
    // Starts that run backwards give an empty page. With 25 candidates, starts 0, 9 and 18 and
    // page 2, start is 18, end stays 25 and n is 7, while the page size in the header is still 9.
    const uint32_t n = end > start ? (end - start < IME_PAGE_MAX ? end - start : IME_PAGE_MAX) : 0;

    // Null from the start, so the last loop frees just the strings that were fetched, also when
    // GetString fails part way and no record is posted.
    char16_t* strings[IME_PAGE_MAX] = {};
    bool read = true;
    for (uint32_t i = 0; i < n && read; ++i)
        read = SysSucceeded(list->GetString(start + i, &strings[i]));
    if (read && !ImeTsfShuttingDown()) {
        const ImeCandidateHeader header = {m_vertical, count, ImeGetLayoutFlag(), selection, start,
                                           n > PAGE_SIZE_SHORT ? n : PAGE_SIZE_SHORT};
        uint32_t* block = ImeBuildCandidateRecordFromStrings(header, strings, n);
        // The first record of a list goes as 0x8006, the later ones as 0x8007.
        ImePostProgram(m_shown ? IME_MSG_CANDIDATES_OPEN : IME_MSG_CANDIDATES_CHANGE, 0, 0, uintptr_t(block));
        m_shown = true;
    }
    for (char16_t* s : strings)
        if (s)
            SysTfFreeString(s);
}

void CImeTsfUiElementSink::UpdateReading(CSysTfReadingInformationUiElement* reading) {
    char16_t* text = nullptr;
    if (SysFailed(reading->GetString(&text)))
        return;
    bool vertical = false;
    uint32_t errorIndex = 0;
    // A failure here holds back the record but must not return, because text still has to be freed
    // below.
    const bool ok = SysSucceeded(reading->IsVerticalOrderPreferred(&vertical));
    if (SysFailed(reading->GetErrorIndex(&errorIndex)))
        errorIndex = uint32_t(-1);
    if (ok && !ImeTsfShuttingDown()) {
        uint32_t units = 0;
        while (text && text[units] && units < IME_MAX_STRING)
            ++units;
        ImePostProgram(IME_MSG_READING_OPEN, 0, 0,
                       uintptr_t(ImeBuildReadingRecord(vertical ? 0 : 1, text, units, int32_t(errorIndex))));
        m_readingShown = true;
    }
    if (text)
        SysTfFreeString(text);
}

SysHResult CImeTsfUiElementSink::EndUIElement(uint32_t id) {
    // Elements the game drew are closed even when the window has left full
    // screen meanwhile: the input processor will not draw them.
    if (id == m_currentId && m_openCount > 0) {
        // The state is cleared during shutdown too; only the message is held back.
        if (--m_openCount == 0) {
            m_shown = false;
            m_currentId = SYS_TF_INVALID_UIELEMENTID;
            if (!ImeTsfShuttingDown())
                ImePostProgram(IME_MSG_CANDIDATES_CLOSE, 0, 0, 0);
        }
    } else if (id == m_readingId) {
        m_readingShown = false;
        m_readingId = SYS_TF_INVALID_UIELEMENTID;
        if (!ImeTsfShuttingDown())
            ImePostProgram(IME_MSG_READING_CLOSE, 0, 0, 0);
    }
    return SYS_S_OK;
}

// Does nothing until a record has been posted. The behavior interface has its own reference, so
// the element can be released before it is used. No state changes here: EndUIElement clears
// m_shown and posts the close.
void CImeTsfUiElementSink::AbortCandidates() {
    if (!m_shown)
        return;
    CSysTfUiElement* element = Element(m_currentId);
    auto* behavior =
        TsfAsk<CSysTfCandidateListUiElementBehavior>(element, SYS_IID_TF_CANDIDATELISTUIELEMENTBEHAVIOR);
    if (element)
        element->Release();
    if (behavior) {
        behavior->Abort();
        behavior->Release();
    }
}

// Works like AbortCandidates, with index handed on as given. Nothing is posted from here; records
// go out from UpdateUIElement.
void CImeTsfUiElementSink::SelectCandidate(uint32_t index) {
    if (!m_shown)
        return;
    CSysTfUiElement* element = Element(m_currentId);
    auto* behavior =
        TsfAsk<CSysTfCandidateListUiElementBehavior>(element, SYS_IID_TF_CANDIDATELISTUIELEMENTBEHAVIOR);
    if (element)
        element->Release();
    if (behavior) {
        behavior->SetSelection(index);
        behavior->Release();
    }
}
