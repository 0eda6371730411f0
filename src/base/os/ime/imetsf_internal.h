// What the Text Services Framework engine's files share: the engine state
// its objects read (imetsf.cpp), and the objects themselves (the text store
// in imetsfstore.cpp and imetsfcomposition.cpp, its data object in
// imetsfdata.cpp, the sinks in imetsfui.cpp and imetsfsinks.cpp). Not part
// of the layer's interface; the engine's tests reach the objects here.
// Window thread only.
#pragma once

#include "base/os/ime/imerecord.h"
#include "core/error/error.h"
#include "sys/ime/tsf.h"

#include <cstdint>

// ---------------------------------------------------------------------------
// Engine state

bool ImeTsfShuttingDown();
bool ImeTsfFocused();
// The input processor draws its own candidate and reading windows.
bool ImeTsfOwnUi();
// Null before the start and after the stop.
CSysTfThreadMgr* ImeTsfThreadMgr();
CSysTfCategoryMgr* ImeTsfCategoryMgr();
CSysTfDisplayAttributeMgr* ImeTsfDisplayAttributeMgr();
CSysTfInputProcessorProfiles* ImeTsfProfiles();

// The language of the active profile; 0 when it cannot be read.
uint16_t ImeTsfCurrentLanguage();
// Posts the status of language langId (a status record) while focused.
void ImeTsfReportStatus(uint16_t langId);
// Watches both global compartments again (after a profile change).
void ImeTsfWatchCompartments();
// Posts a record of the layer's OS input record layout as program message
// 0x8004 (status, selection).
void ImeTsfPostInputRecord(uint32_t type, int32_t x, uint32_t code, uint32_t extra);

// Objects of this engine alive (for tests: none after the stop).
int ImeTsfLiveObjects();
void ImeTsfObjectMade();
void ImeTsfObjectGone();

constexpr uint16_t TSF_PRIMARY_KOREAN = 0x12;
constexpr uint16_t TSF_PRIMARY_JAPANESE = 0x11;
constexpr uint16_t TSF_PRIMARY_CHINESE = 0x04;
constexpr uint16_t TsfPrimaryLanguage(uint16_t langId) { return langId & 0x3FF; }

// ---------------------------------------------------------------------------
// Objects: reference counted from 1, answering QueryInterface for the
// unknown id and their own interfaces.

template <class T>
T* TsfAsk(CSysUnknown* object, const SysGuid& iid) {
    void* p = nullptr;
    if (!object || SysFailed(object->QueryInterface(iid, &p)))
        return nullptr;
    return static_cast<T*>(p);
}

template <class T>
void TsfRelease(T** object) {
    if (*object) {
        T* p = *object;
        *object = nullptr;
        p->Release();
    }
}

template <class First, class... Rest>
class TImeTsfObject : public First, public Rest... {
public:
    TImeTsfObject() { ImeTsfObjectMade(); }
    TImeTsfObject(const TImeTsfObject&) = delete;
    TImeTsfObject& operator=(const TImeTsfObject&) = delete;

    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override {
        ASSERT(m_refs > 0);
        if (m_refs == 1)
            LastRelease();
        const uint32_t n = --m_refs;
        if (n == 0)
            delete this;
        return n;
    }
    CSysUnknown* Unknown() { return static_cast<First*>(this); }

protected:
    virtual ~TImeTsfObject() { ImeTsfObjectGone(); }
    // Checks what must hold when the last reference goes.
    virtual void LastRelease() {}

    template <class T>
    static SysHResult Give(T* p, void** out) {
        p->AddRef();
        *out = p;
        return SYS_S_OK;
    }
    static SysHResult NoInterface(void** out) {
        if (!out)
            return SYS_E_POINTER;
        *out = nullptr;
        return SYS_E_NOINTERFACE;
    }

private:
    uint32_t m_refs = 1;
};

// ---------------------------------------------------------------------------
// Sinks

// Candidate-list and reading elements, for the game to draw in full screen.
class CImeTsfUiElementSink final : public TImeTsfObject<CSysTfUiElementSink> {
public:
    bool Advise(CSysTfThreadMgr* ptm);
    void Unadvise();
    bool CandidatesShown() const { return m_shown; }
    // The edit controls' commands on the shown list.
    void AbortCandidates();
    void SelectCandidate(uint32_t index);

    SysHResult QueryInterface(const SysGuid& iid, void** out) override;
    SysHResult BeginUIElement(uint32_t id, bool* show) override;
    SysHResult UpdateUIElement(uint32_t id) override;
    SysHResult EndUIElement(uint32_t id) override;

private:
    void LastRelease() override { ASSERT(m_ptm == NULL); }
    CSysTfUiElement* Element(uint32_t id);
    void UpdateCandidates(CSysTfCandidateListUiElement* list);
    void UpdateReading(CSysTfReadingInformationUiElement* reading);

    CSysTfThreadMgr* m_ptm = nullptr;
    uint32_t m_cookie = SYS_TF_INVALID_COOKIE;
    uint32_t m_currentId = SYS_TF_INVALID_UIELEMENTID;   // the candidate list's
    bool m_shown = false;
    uint32_t m_openCount = 0;
    uint32_t m_vertical = 0;
    bool m_readingShown = false;
    uint32_t m_readingId = SYS_TF_INVALID_UIELEMENTID;
};

class CImeTsfProfileSink final : public TImeTsfObject<CSysTfInputProcessorProfileActivationSink> {
public:
    bool Advise(CSysTfThreadMgr* ptm);
    void Unadvise();

    SysHResult QueryInterface(const SysGuid& iid, void** out) override;
    SysHResult OnActivated(uint32_t profileType, uint16_t langId, const SysGuid& clsid, const SysGuid& category,
                           const SysGuid& profile, SysHkl layout, uint32_t flags) override;

private:
    void LastRelease() override { ASSERT(m_ptm == NULL); }

    CSysTfThreadMgr* m_ptm = nullptr;
    uint32_t m_cookie = SYS_TF_INVALID_COOKIE;
};

using ImeTsfEditCallback = void (*)(void* argument, CSysTfContext* context, uint32_t readOnlyCookie,
                                    CSysTfEditRecord* record);
class CImeTsfTextEditSink final : public TImeTsfObject<CSysTfTextEditSink> {
public:
    CImeTsfTextEditSink(ImeTsfEditCallback callback, void* argument) : m_callback(callback), m_argument(argument) {}
    bool Advise(CSysTfContext* pic);
    void Unadvise();

    SysHResult QueryInterface(const SysGuid& iid, void** out) override;
    SysHResult OnEndEdit(CSysTfContext* context, uint32_t readOnlyCookie, CSysTfEditRecord* record) override;

private:
    void LastRelease() override { ASSERT(m_pic == NULL); }

    CSysTfContext* m_pic = nullptr;
    uint32_t m_cookie = SYS_TF_INVALID_COOKIE;
    ImeTsfEditCallback m_callback;
    void* m_argument;
};

using ImeTsfCompartmentCallback = void (*)(void* argument, const SysGuid& compartment);
class CImeTsfCompartmentSink final : public TImeTsfObject<CSysTfCompartmentEventSink> {
public:
    static constexpr uint32_t MAX_WATCHED = 4;

    CImeTsfCompartmentSink(ImeTsfCompartmentCallback callback, void* argument)
        : m_callback(callback), m_argument(argument) {}
    // Watches the thread manager's global compartment id: one watched
    // already is unadvised, fetched anew and advised again.
    bool Watch(CSysTfThreadMgr* ptm, const SysGuid& id);
    void UnwatchAll();

    SysHResult QueryInterface(const SysGuid& iid, void** out) override;
    SysHResult OnChange(const SysGuid& compartment) override;

private:
    struct Watched {
        SysGuid id;
        CSysTfCompartment* compartment;
        uint32_t cookie;
    };
    void Unwatch(Watched* watched);

    ImeTsfCompartmentCallback m_callback;
    void* m_argument;
    Watched m_watched[MAX_WATCHED] = {};
    uint32_t m_count = 0;
};

// ---------------------------------------------------------------------------
// The text store

constexpr uint32_t TSF_MAX_COMPOSITION = IME_MAX_STRING;   // units kept of a composition

// The text as one clipboard format, for formatted-text requests.
class CImeTsfDataObject final : public TImeTsfObject<CSysDataObject> {
public:
    // SYS_E_OUTOFMEMORY when the text cannot be kept.
    static SysHResult Create(const char16_t* text, uint32_t units, CSysDataObject** object);

    SysHResult QueryInterface(const SysGuid& iid, void** out) override;
    SysHResult GetData(const SysFormatEtc* format, SysStgMedium* medium) override;
    SysHResult GetDataHere(const SysFormatEtc* format, SysStgMedium* medium) override;
    SysHResult QueryGetData(const SysFormatEtc* format) override;
    SysHResult GetCanonicalFormatEtc(const SysFormatEtc* in, SysFormatEtc* out) override;
    SysHResult SetData(const SysFormatEtc* format, SysStgMedium* medium, bool release) override;
    SysHResult EnumFormatEtc(uint32_t direction, CSysUnknown** formats) override;
    SysHResult DAdvise(const SysFormatEtc* format, uint32_t flags, CSysUnknown* sink, uint32_t* cookie) override;
    SysHResult DUnadvise(uint32_t cookie) override;
    SysHResult EnumDAdvise(CSysUnknown** advises) override;

private:
    CImeTsfDataObject() = default;
    ~CImeTsfDataObject() override;

    SysFormatEtc m_format = {SYS_CF_UNICODETEXT, nullptr, SYS_DVASPECT_CONTENT, -1, SYS_TYMED_HGLOBAL};
    SysHGlobal m_text = nullptr;   // fixed; none for an empty text
    uint32_t m_units = 0;          // without the terminator
};

class CImeTsfStore final : public TImeTsfObject<CSysTextStoreAcp, CSysTfContextOwnerCompositionSink> {
public:
    explicit CImeTsfStore(SysHwnd window);

    // Creates the store's context in the document, pushes it and watches
    // its edits; false at the first step that fails.
    bool Connect(CSysTfDocumentMgr* document, uint32_t clientId);
    void Disconnect();

    // The edit controls' side.
    bool Locked() const { return m_locked; }
    void SetControlText(const char16_t* text, uint32_t count);
    void SetControlSelection(uint32_t caret, uint32_t a, uint32_t b);
    void SetCaretRect(const SysRect& rect) { m_caretRect = rect; }
    void EndComposition();

    // What tests look at.
    const ImeComp* Text() const { return m_comp; }
    bool Composing() const { return m_comp->composing != 0; }
    uint32_t CompositionStart() const { return m_compStart; }
    uint32_t CompositionLength() const { return m_compLength; }
    const char16_t* CompositionString() const { return m_compString; }

    SysHResult QueryInterface(const SysGuid& iid, void** out) override;

    // Text store
    SysHResult AdviseSink(const SysGuid& iid, CSysUnknown* sink, uint32_t mask) override;
    SysHResult UnadviseSink(CSysUnknown* sink) override;
    SysHResult RequestLock(uint32_t flags, SysHResult* session) override;
    SysHResult GetStatus(SysTsStatus* status) override;
    SysHResult QueryInsert(int32_t start, int32_t end, uint32_t count, int32_t* resultStart,
                           int32_t* resultEnd) override;
    SysHResult GetSelection(uint32_t index, uint32_t count, SysTsSelectionAcp* selections,
                            uint32_t* fetched) override;
    SysHResult SetSelection(uint32_t count, const SysTsSelectionAcp* selections) override;
    SysHResult GetText(int32_t start, int32_t end, char16_t* text, uint32_t maxUnits, uint32_t* units,
                       SysTsRunInfo* runs, uint32_t maxRuns, uint32_t* runCount, int32_t* next) override;
    SysHResult SetText(uint32_t flags, int32_t start, int32_t end, const char16_t* text, uint32_t count,
                       SysTsTextChange* change) override;
    SysHResult GetFormattedText(int32_t start, int32_t end, CSysDataObject** data) override;
    SysHResult GetEmbedded(int32_t position, const SysGuid& service, const SysGuid& iid,
                           CSysUnknown** object) override;
    SysHResult QueryInsertEmbedded(const SysGuid* service, const SysFormatEtc* format, bool* insertable) override;
    SysHResult InsertEmbedded(uint32_t flags, int32_t start, int32_t end, CSysDataObject* data,
                              SysTsTextChange* change) override;
    SysHResult InsertTextAtSelection(uint32_t flags, const char16_t* text, uint32_t count, int32_t* start,
                                     int32_t* end, SysTsTextChange* change) override;
    SysHResult InsertEmbeddedAtSelection(uint32_t flags, CSysDataObject* data, int32_t* start, int32_t* end,
                                         SysTsTextChange* change) override;
    SysHResult RequestSupportedAttrs(uint32_t flags, uint32_t count, const SysGuid* attrs) override;
    SysHResult RequestAttrsAtPosition(int32_t position, uint32_t count, const SysGuid* attrs,
                                      uint32_t flags) override;
    SysHResult RequestAttrsTransitioningAtPosition(int32_t position, uint32_t count, const SysGuid* attrs,
                                                   uint32_t flags) override;
    SysHResult FindNextAttrTransition(int32_t start, int32_t halt, uint32_t count, const SysGuid* attrs,
                                      uint32_t flags, int32_t* next, bool* found, int32_t* foundOffset) override;
    SysHResult RetrieveRequestedAttrs(uint32_t count, SysTsAttrVal* values, uint32_t* fetched) override;
    SysHResult GetEndACP(int32_t* end) override;
    SysHResult GetActiveView(uint32_t* view) override;
    SysHResult GetACPFromPoint(uint32_t view, int32_t x, int32_t y, uint32_t flags, int32_t* position) override;
    SysHResult GetTextExt(uint32_t view, int32_t start, int32_t end, SysRect* rect, bool* clipped) override;
    SysHResult GetScreenExt(uint32_t view, SysRect* rect) override;
    SysHResult GetWnd(uint32_t view, SysHwnd* window) override;

    // Composition owner
    SysHResult OnStartComposition(CSysTfCompositionView* composition, bool* ok) override;
    SysHResult OnUpdateComposition(CSysTfCompositionView* composition, CSysTfRange* newRange) override;
    SysHResult OnEndComposition(CSysTfCompositionView* composition) override;

    // After each edit: the display attributes of the changed ranges, then
    // the composition record.
    static void OnEndEdit(void* store, CSysTfContext* context, uint32_t readOnlyCookie, CSysTfEditRecord* record);

private:
    struct Attribute {
        uint32_t request;   // 0, or 1 and 4 (the default wanted)
        SysGuid id;
        SysVariant value;
        SysVariant defaultValue;
    };
    static constexpr uint32_t ATTRIBUTES = 3;

    ~CImeTsfStore() override;
    bool HasLock(uint32_t flags) const { return m_locked && (m_lockFlags & flags) == flags; }
    uint32_t Length() const { return m_comp->units - 1; }
    void Lock(uint32_t flags);
    void Unlock();
    void RequestAttributes(uint32_t count, const SysGuid* attrs, uint32_t flags);
    void Edited(CSysTfContext* context, uint32_t readOnlyCookie, CSysTfEditRecord* record);
    void PostComposition();

    SysHwnd m_window;
    CSysUnknown* m_sink = nullptr;
    CSysTextStoreAcpSink* m_acpSink = nullptr;
    CSysTextStoreAcpServices* m_services = nullptr;
    uint32_t m_mask = 0;

    bool m_locked = false;
    uint32_t m_lockFlags = 0;
    bool m_pendingWrite = false;
    bool m_layoutChanged = false;

    Attribute m_attributes[ATTRIBUTES];

    CSysTfContext* m_context = nullptr;
    uint32_t m_clientId = SYS_TF_CLIENTID_NULL;
    uint32_t m_editCookie = 0;
    CImeTsfTextEditSink* m_editSink = nullptr;

    char16_t m_compString[TSF_MAX_COMPOSITION + 1] = {};
    uint32_t m_compLength = 0;
    uint32_t m_compStart = 0;
    uint32_t m_compEnd = 0;
    bool m_attrsValid = false;
    // One per unit of the composition, from its start: 0 to 5 as the input
    // processor shows them, IME_ATTR_OTHER for anything else.
    uint8_t m_attrs[TSF_MAX_COMPOSITION + 1] = {};

    // The text with a terminator, the selection (start, end), the caret
    // (cursor), the composing and interim flags and the clauses: the
    // composition record's fields.
    ImeComp* m_comp;

    SysRect m_caretRect = {};
};
