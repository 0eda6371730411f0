// The thread manager and the UI elements it shows: the candidate list and
// the reading window of the engine's input processor, begun, updated and
// ended through the program's element sinks; the keys the processor takes
// and the profile it runs.
#include "sys/ime/tsf_internal.h"

#include "core/error/error.h"

#include <algorithm>
#include <vector>

namespace ISysIme {

namespace {

constexpr uint32_t CLIENT_ID = 1;
constexpr SysGuid READING_ELEMENT_ID = {0x29CE5782, 0xFC87, 0x42AE, {0x94, 0xA7, 0xBA, 0x17, 0x88, 0x36, 0x13, 0x8E}};

}  // namespace

// ---------------------------------------------------------------------------
// UI elements

class CandidateElement final : public Object<CSysTfCandidateListUiElementBehavior> {
public:
    explicit CandidateElement(uint32_t id) : m_id(id) {}
    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        if (out && (Is(iid, SYS_IID_UNKNOWN) || Is(iid, SYS_IID_TF_UIELEMENT) ||
                    Is(iid, SYS_IID_TF_CANDIDATELISTUIELEMENT) || Is(iid, SYS_IID_TF_CANDIDATELISTUIELEMENTBEHAVIOR)))
            return Give(static_cast<CSysTfCandidateListUiElementBehavior*>(this), out);
        return NoInterface(out);
    }
    SysHResult GetGUID(SysGuid* id) override {
        return Put(id, m_guid);
    }
    SysHResult GetUpdatedFlags(uint32_t* flags) override {
        return Put(flags, m_flags);
    }
    SysHResult GetCount(uint32_t* count) override {
        return Put(count, uint32_t(m_strings.size()));
    }
    SysHResult GetSelection(uint32_t* index) override {
        return Put(index, m_selection);
    }
    SysHResult GetString(uint32_t index, char16_t** text) override {
        if (!text)
            return SYS_E_INVALIDARG;
        *text = nullptr;
        // The output is cleared before this test, so an index past the end leaves the caller with
        // null rather than a stale pointer.
        if (index >= m_strings.size())
            return SYS_E_INVALIDARG;
        const std::u16string& s = m_strings[index];
        *text = new char16_t[s.size() + 1];
        // Copies size + 1 units because c_str() ends in a terminator. The array comes from new[]
        // and passes to the caller; the element keeps no pointer to it.
        std::copy(s.c_str(), s.c_str() + s.size() + 1, *text);
        return SYS_S_OK;
    }
    // Reports the index of the first string of each page. The full page count is returned even
    // when index is null or size is too small, so a caller can ask for it first; at most size
    // entries are written.
    SysHResult GetPageIndex(uint32_t* index, uint32_t size, uint32_t* pageCount) override {
        if (!pageCount)
            return SYS_E_INVALIDARG;
        *pageCount = uint32_t(m_pages.size());
        if (index)
            std::copy(m_pages.begin(), m_pages.begin() + std::min<size_t>(size, m_pages.size()), index);
        return SYS_S_OK;
    }
    // Replaces the page starts with the program's own. They must begin at 0, rise strictly and
    // stay inside the list: for nine strings {0, 3, 7} is taken, {0, 3, 3} and {0, 9} are refused.
    // A refusal keeps the old pages, and the next Set() lays them out anew.
    SysHResult SetPageIndex(const uint32_t* index, uint32_t pageCount) override {
        if (!index || pageCount == 0 || index[0] != 0)
            return SYS_E_INVALIDARG;
        for (uint32_t i = 1; i < pageCount; ++i)
            if (index[i] <= index[i - 1] || index[i] >= m_strings.size())
                return SYS_E_INVALIDARG;
        m_pages.assign(index, index + pageCount);
        return SYS_S_OK;
    }
    // The current page is the last one that starts at or before the selection. With pages at 0, 4
    // and 8 and selection 5, the loop settles on page 1.
    SysHResult GetCurrentPage(uint32_t* page) override {
        if (!page)
            return SYS_E_INVALIDARG;
        *page = 0;
        for (uint32_t i = 0; i < m_pages.size(); ++i)
            if (m_pages[i] <= m_selection)
                *page = i;
        return SYS_S_OK;
    }
    SysHResult SetSelection(uint32_t index) override;
    // Ends the list only while this element is the one shown. A program may still hold an element
    // whose list is over, and its Abort() must not close a newer one.
    SysHResult Abort() override {
        if (Eng().tsf.candidates == this)
            TsfEndCandidates();
        return SYS_S_OK;
    }

    uint32_t Id() const { return m_id; }
    // Takes in a whole new state and rebuilds the page starts. Ten strings in pages of four start
    // at 0, 4 and 8. An empty list still gets one page at 0, and a page size of 0 counts as 1,
    // without which the loop would not advance.
    void Set(const std::vector<std::u16string>& strings, uint32_t selection, uint32_t pageSize, const SysGuid& guid,
             uint32_t flags) {
        m_strings = strings;
        m_selection = selection;
        m_guid = guid;
        m_flags = flags;
        m_pages.clear();
        uint32_t step = pageSize ? pageSize : 1;
        for (uint32_t start = 0; start < std::max<size_t>(m_strings.size(), 1); start += step)
            m_pages.push_back(start);
    }
    const std::vector<uint32_t>& Pages() const { return m_pages; }
    uint32_t Selection() const { return m_selection; }

private:
    uint32_t m_id;
    SysGuid m_guid = {};
    std::vector<std::u16string> m_strings;
    uint32_t m_selection = 0;
    uint32_t m_flags = 0;
    std::vector<uint32_t> m_pages;
};

class ReadingElement final : public Object<CSysTfReadingInformationUiElement> {
public:
    explicit ReadingElement(uint32_t id) : m_id(id) {}
    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        if (out && (Is(iid, SYS_IID_UNKNOWN) || Is(iid, SYS_IID_TF_UIELEMENT) ||
                    Is(iid, SYS_IID_TF_READINGINFORMATIONUIELEMENT)))
            return Give(static_cast<CSysTfReadingInformationUiElement*>(this), out);
        return NoInterface(out);
    }
    SysHResult GetGUID(SysGuid* id) override {
        return Put(id, READING_ELEMENT_ID);
    }
    SysHResult GetUpdatedFlags(uint32_t* flags) override {
        return Put(flags, m_flags);
    }
    SysHResult GetString(char16_t** text) override {
        if (!text)
            return SYS_E_INVALIDARG;
        *text = new char16_t[m_text.size() + 1];
        std::copy(m_text.c_str(), m_text.c_str() + m_text.size() + 1, *text);
        return SYS_S_OK;
    }
    SysHResult IsVerticalOrderPreferred(bool* vertical) override {
        return Put(vertical, m_vertical);
    }
    // A negative stored index means there is no error position; the call then fails and leaves the
    // output as it was.
    SysHResult GetErrorIndex(uint32_t* index) override {
        if (!index)
            return SYS_E_INVALIDARG;
        if (m_errorIndex < 0)
            return SYS_E_FAIL;
        *index = uint32_t(m_errorIndex);
        return SYS_S_OK;
    }

    uint32_t Id() const { return m_id; }
    void Set(const std::u16string& text, int32_t errorIndex, bool vertical, uint32_t flags) {
        m_text = text;
        m_errorIndex = errorIndex;
        m_vertical = vertical;
        m_flags = flags;
    }

private:
    uint32_t m_id;
    std::u16string m_text;
    int32_t m_errorIndex = -1;
    bool m_vertical = false;
    uint32_t m_flags = 0;
};

// ---------------------------------------------------------------------------
// The thread manager

class ThreadMgr final : public Object<CSysTfThreadMgr, CSysTfThreadMgrEx, CSysTfSource, CSysTfKeystrokeMgr,
                                      CSysTfMessagePump, CSysTfUiElementMgr> {
public:
    // Registers itself in the engine's state without taking a reference, so the state does not
    // keep the manager alive; the destructor withdraws the pointer.
    ThreadMgr() { Eng().tsf.threadMgr = this; }
    ~ThreadMgr() override {
        if (Eng().tsf.threadMgr == this)
            Eng().tsf.threadMgr = nullptr;
        if (m_focus)
            m_focus->Release();
        ReleaseAll(&m_uiSinks);
        ReleaseAll(&m_profileSinks);
    }
    // Each interface is a separate base with its own address inside the object, so the cast has to
    // match the id asked for. The unknown id and the thread manager id share one base and so one
    // pointer.
    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        if (out && (Is(iid, SYS_IID_UNKNOWN) || Is(iid, SYS_IID_TF_THREADMGR)))
            return Give(static_cast<CSysTfThreadMgr*>(this), out);
        if (out && Is(iid, SYS_IID_TF_THREADMGREX))
            return Give(static_cast<CSysTfThreadMgrEx*>(this), out);
        if (out && Is(iid, SYS_IID_TF_SOURCE))
            return Give(static_cast<CSysTfSource*>(this), out);
        if (out && Is(iid, SYS_IID_TF_KEYSTROKEMGR))
            return Give(static_cast<CSysTfKeystrokeMgr*>(this), out);
        if (out && Is(iid, SYS_IID_TF_MESSAGEPUMP))
            return Give(static_cast<CSysTfMessagePump*>(this), out);
        if (out && Is(iid, SYS_IID_TF_UIELEMENTMGR))
            return Give(static_cast<CSysTfUiElementMgr*>(this), out);
        return NoInterface(out);
    }

    // Thread manager
    // The input processor closes what it shows when the thread leaves the
    // framework; the sinks still advised hear of it.
    SysHResult Deactivate() override {
        if (m_active) {
            AddRef();
            TsfEndCandidates();
            TsfEndReading();
            Release();
        }
        m_active = false;
        return SYS_S_OK;
    }
    SysHResult CreateDocumentMgr(CSysTfDocumentMgr** documentMgr) override {
        if (!documentMgr)
            return SYS_E_INVALIDARG;
        *documentMgr = new DocumentMgr;
        return SYS_S_OK;
    }
    // Null clears the focus. Any other argument must be a DocumentMgr of this implementation,
    // since FocusContext() needs the concrete type.
    SysHResult SetFocus(CSysTfDocumentMgr* documentMgr) override {
        DocumentMgr* d = nullptr;
        if (documentMgr) {
            d = dynamic_cast<DocumentMgr*>(documentMgr);
            ASSERT(d != nullptr);
            d->AddRef();
        }
        // The new document was referenced first, so focusing the one already in focus cannot free
        // it in between.
        if (m_focus)
            m_focus->Release();
        m_focus = d;
        return SYS_S_OK;
    }
    SysHResult GetGlobalCompartment(CSysTfCompartmentMgr** compartments) override {
        if (!compartments)
            return SYS_E_INVALIDARG;
        *compartments = new CompartmentMgr;
        return SYS_S_OK;
    }
    // The flags are ignored and every caller gets the same client id. The active mark set here is
    // what lets Deactivate() close the elements.
    SysHResult ActivateEx(uint32_t* clientId, uint32_t) override {
        if (!clientId)
            return SYS_E_INVALIDARG;
        m_active = true;
        *clientId = CLIENT_ID;
        return SYS_S_OK;
    }

    // Source
    SysHResult AdviseSink(const SysGuid& iid, CSysUnknown* sink, uint32_t* cookie) override {
        if (Is(iid, SYS_IID_TF_UIELEMENTSINK))
            return Advise(&m_uiSinks, sink, iid, cookie);
        if (Is(iid, SYS_IID_TF_INPUTPROCESSORPROFILEACTIVATIONSINK))
            return Advise(&m_profileSinks, sink, iid, cookie);
        if (cookie)
            *cookie = SYS_TF_INVALID_COOKIE;
        return SYS_E_INVALIDARG;
    }
    SysHResult UnadviseSink(uint32_t cookie) override {
        // The caller gives only a cookie, not the kind of sink, so the profile list is searched
        // when the UI list does not have it.
        if (Unadvise(&m_uiSinks, cookie) || Unadvise(&m_profileSinks, cookie))
            return SYS_S_OK;
        return SYS_CONNECT_E_NOCONNECTION;
    }

    // Keystrokes
    SysHResult TestKeyDown(uintptr_t wParam, intptr_t, bool* eaten) override { return Key(wParam, eaten); }
    SysHResult TestKeyUp(uintptr_t wParam, intptr_t, bool* eaten) override { return Key(wParam, eaten); }
    SysHResult KeyDown(uintptr_t wParam, intptr_t, bool* eaten) override { return Key(wParam, eaten); }
    SysHResult KeyUp(uintptr_t wParam, intptr_t, bool* eaten) override { return Key(wParam, eaten); }

    // Message pump
    SysHResult PeekMessageA(SysMsg* msg, SysHwnd window, uint32_t min, uint32_t max, uint32_t remove,
                            bool* result) override {
        if (!result || !msg)
            return SYS_E_INVALIDARG;
        *result = SysPeekMessage(msg, window, min, max, remove);
        return SYS_S_OK;
    }
    SysHResult GetMessageA(SysMsg* msg, SysHwnd window, uint32_t min, uint32_t max, int32_t* result) override {
        if (!result || !msg)
            return SYS_E_INVALIDARG;
        *result = SysGetMessage(msg, window, min, max);
        return SYS_S_OK;
    }

    // UI elements
    SysHResult GetUIElement(uint32_t id, CSysTfUiElement** element) override {
        if (!element)
            return SYS_E_INVALIDARG;
        *element = nullptr;
        Tsf& t = Eng().tsf;
        // Both kinds of element draw their ids from one counter, so an id matches at most one of
        // them. An element that has ended is no longer found here.
        if (t.candidates && t.candidates->Id() == id)
            *element = t.candidates;
        else if (t.reading && t.reading->Id() == id)
            *element = t.reading;
        if (!*element)
            return SYS_E_INVALIDARG;
        (*element)->AddRef();
        return SYS_S_OK;
    }

    Context* FocusContext() const { return m_focus ? m_focus->Top() : nullptr; }

    // Whether the input processor draws the element itself: unless a sink
    // says the program does.
    bool BeginElement(uint32_t id) {
        // One sink clearing its flag is enough to turn this off, and a later sink cannot turn it
        // on again. With no sink the answer stays true.
        bool show = true;
        // A sink may drop the last outside reference to the manager during the call. This one
        // keeps the object and its sink list alive until the loop is over.
        AddRef();
        ForEachSink(m_uiSinks, [&](CSysTfUiElementSink* s) {
            bool sinkShow = true;
            s->BeginUIElement(id, &sinkShow);
            show = show && sinkShow;
        });
        Release();
        return show;
    }
    void UpdateElement(uint32_t id) {
        AddRef();
        ForEachSink(m_uiSinks, [&](CSysTfUiElementSink* s) { s->UpdateUIElement(id); });
        Release();
    }
    void EndElement(uint32_t id) {
        AddRef();
        ForEachSink(m_uiSinks, [&](CSysTfUiElementSink* s) { s->EndUIElement(id); });
        Release();
    }
    void Activated(uint32_t type, uint16_t langId, const SysGuid& profile, SysHkl layout) {
        const SysGuid& clsid = type == SYS_TF_PROFILETYPE_INPUTPROCESSOR ? PROCESSOR_CLSID : SYS_GUID_NULL;
        AddRef();
        ForEachSink(m_profileSinks, [&](CSysTfInputProcessorProfileActivationSink* s) {
            s->OnActivated(type, langId, clsid, SYS_GUID_TFCAT_TIP_KEYBOARD, profile, layout,
                           SYS_TF_IPSINK_FLAG_ACTIVE);
        });
        Release();
    }

private:
    SysHResult Key(uintptr_t wParam, bool* eaten) {
        if (!eaten)
            return SYS_E_INVALIDARG;
        *eaten = TsfKeyIsTaken(uint32_t(wParam));
        return SYS_S_OK;
    }

    bool m_active = false;
    DocumentMgr* m_focus = nullptr;
    std::vector<std::pair<uint32_t, CSysTfUiElementSink*>> m_uiSinks;
    std::vector<std::pair<uint32_t, CSysTfInputProcessorProfileActivationSink*>> m_profileSinks;
};

// Lets the program move the selection. The flags are set before the update goes out, because a
// sink may read them from within the call. An element no longer shown keeps the new value but
// notifies no one.
SysHResult CandidateElement::SetSelection(uint32_t index) {
    if (index >= m_strings.size())
        return SYS_E_INVALIDARG;
    m_selection = index;
    m_flags = SYS_TF_CLUIE_SELECTION | SYS_TF_CLUIE_CURRENTPAGE;
    Tsf& t = Eng().tsf;
    if (t.candidates == this && t.threadMgr)
        t.threadMgr->UpdateElement(m_id);
    return SYS_S_OK;
}

Context* FocusedContext() {
    ThreadMgr* t = Eng().tsf.threadMgr;
    return t ? t->FocusContext() : nullptr;
}

CSysUnknown* TakeThreadMgr() {
    // One per thread: every caller gets the same manager.
    Tsf& t = Eng().tsf;
    if (t.threadMgr) {
        t.threadMgr->AddRef();
        return t.threadMgr->Unknown();
    }
    return (new ThreadMgr)->Unknown();
}

// ---------------------------------------------------------------------------
// The engine's input processor

void TsfReset() {
    // Puts the state back to its starting values without telling any sink. A thread manager stays
    // registered until its last reference goes.
    Tsf& t = Eng().tsf;
    if (t.candidates) {
        CandidateElement* c = t.candidates;
        t.candidates = nullptr;
        c->Release();
    }
    if (t.reading) {
        ReadingElement* r = t.reading;
        t.reading = nullptr;
        r->Release();
    }
    t.available = false;
    t.coInit = 0;
    t.inputProcessor = false;
    t.langId = 0;
    t.compartments.clear();
    t.atoms.clear();
    t.nextElementId = 1;
    t.nextCookie = 1;
    t.candidatesOwnUi = false;
    t.readingOwnUi = false;
    t.layoutChanges = 0;
    t.failGlobalAlloc = false;
}

bool TsfActivateProfile(uint32_t type, uint16_t langId, const SysGuid& profile, SysHkl layout) {
    Tsf& t = Eng().tsf;
    if (!t.available)
        return false;
    // TsfKeyIsTaken() decides by these two values. They are stored before the sinks are told, so a
    // sink that asks about a key gets the answer for the new profile.
    t.inputProcessor = type == SYS_TF_PROFILETYPE_INPUTPROCESSOR;
    t.langId = langId;
    if (t.threadMgr)
        t.threadMgr->Activated(type, langId, profile, layout);
    return true;
}

bool TsfShowCandidates(const std::vector<std::u16string>& strings, uint32_t selection, uint32_t pageSize,
                       const SysGuid& id, uint32_t updatedFlags) {
    Tsf& t = Eng().tsf;
    if (!t.threadMgr)
        return false;
    // The manager and the element each get a reference for the length of this call: a sink may end
    // the list or release the manager, and both are still needed afterwards.
    ThreadMgr* manager = t.threadMgr;
    manager->AddRef();
    bool begin = t.candidates == nullptr;
    if (begin)
        t.candidates = new CandidateElement(t.nextElementId++);
    CandidateElement* element = t.candidates;
    element->AddRef();
    // Filled before the sinks are called, since they may fetch the element by id and read it at
    // once. A new element reports 0x3F in place of the caller's flags.
    element->Set(strings, selection, pageSize, id, begin ? 0x3F : updatedFlags);
    if (begin)
        t.candidatesOwnUi = manager->BeginElement(element->Id());
    // A sink may have ended the list during BeginUIElement(), so the update goes out only if this
    // element is still the one shown. A new list gets its update right after the begin.
    if (t.candidates == element)
        manager->UpdateElement(element->Id());
    element->Release();
    manager->Release();
    return true;
}

bool TsfEndCandidates() {
    Tsf& t = Eng().tsf;
    if (!t.candidates)
        return false;
    // The state lets go of the element before the sinks hear of the end: an Abort() from inside
    // the call finds nothing to do, and GetUIElement() no longer returns it. The local pointer
    // carries the state's reference to the release below.
    CandidateElement* element = t.candidates;
    t.candidates = nullptr;
    t.candidatesOwnUi = false;
    if (t.threadMgr)
        t.threadMgr->EndElement(element->Id());
    element->Release();
    return true;
}

// Works as TsfShowCandidates() does, with the same references and the same check for an element
// ended by a sink.
bool TsfShowReading(const std::u16string& text, int32_t errorIndex, bool vertical) {
    Tsf& t = Eng().tsf;
    if (!t.threadMgr)
        return false;
    ThreadMgr* manager = t.threadMgr;
    manager->AddRef();
    bool begin = t.reading == nullptr;
    if (begin)
        t.reading = new ReadingElement(t.nextElementId++);
    ReadingElement* element = t.reading;
    element->AddRef();
    // The vertical order is flagged only on the first show; text and error index are flagged every
    // time.
    element->Set(text, errorIndex, vertical,
                 SYS_TF_RIUIE_STRING | SYS_TF_RIUIE_ERRORINDEX | (begin ? SYS_TF_RIUIE_VERTICALORDER : 0));
    if (begin)
        t.readingOwnUi = manager->BeginElement(element->Id());
    if (t.reading == element)
        manager->UpdateElement(element->Id());
    element->Release();
    manager->Release();
    return true;
}

bool TsfEndReading() {
    Tsf& t = Eng().tsf;
    if (!t.reading)
        return false;
    ReadingElement* element = t.reading;
    t.reading = nullptr;
    t.readingOwnUi = false;
    if (t.threadMgr)
        t.threadMgr->EndElement(element->Id());
    element->Release();
    return true;
}

// The processor must be the active profile and switched on; KeyIsTaken() then decides by the key
// and by whether a composition or a candidate list is open.
bool TsfKeyIsTaken(uint32_t vk) {
    Tsf& t = Eng().tsf;
    if (!t.inputProcessor)
        return false;
    // The low ten bits of a language id are the primary language: 0x0412 & 0x3FF is 0x012, so
    // every Korean sublanguage matches.
    bool korean = (t.langId & 0x3FF) == 0x12;
    auto v = t.compartments.find(korean ? SYS_GUID_COMPARTMENT_KOREA_CONVERSIONMODE
                                        : SYS_GUID_COMPARTMENT_KEYBOARD_OPENCLOSE);
    // A value that is not set, or is of another type, counts as off. Korean looks only at bit 0 of
    // the conversion mode, so 2 is off there while it is on for other languages.
    bool open = v != t.compartments.end() && v->second.vt == SYS_VT_I4 &&
                (korean ? (v->second.lVal & 1) != 0 : v->second.lVal != 0);
    return open && KeyIsTaken(vk, TsfComposing() || t.candidates != nullptr);
}

// Either output may be null. Returns false, with the outputs untouched, when no list is shown.
bool TsfCandidatePages(std::vector<uint32_t>* pages, uint32_t* selection) {
    Tsf& t = Eng().tsf;
    if (!t.candidates)
        return false;
    if (pages)
        *pages = t.candidates->Pages();
    if (selection)
        *selection = t.candidates->Selection();
    return true;
}

}  // namespace ISysIme
