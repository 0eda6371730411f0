// The text store: the focused edit control's text as the framework's text
// input processors read and edit it, under the store's locks.
#include "base/os/ime/imetsf_internal.h"

#include "base/os/ime/imelayer.h"
#include "base/rtl/mem/mem.h"

#include <algorithm>

namespace {

// Maps the two corners separately. With the client area's origin at (100, 50) on the screen, {10,
// 20, 12, 40} becomes {110, 70, 112, 90}.
SysRect ToScreen(SysHwnd window, const SysRect& client) {
    SysPoint topLeft = {client.left, client.top};
    SysPoint bottomRight = {client.right, client.bottom};
    SysClientToScreen(window, &topLeft);
    SysClientToScreen(window, &bottomRight);
    return {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

// Text the input processor may make, in units: enough for any edit
// control, and far from where positions overflow.
constexpr uint32_t MAX_TEXT = 1u << 24;

// Brings a position from the input processor into [0, length]: with length 5, -3 gives 0 and 99
// gives 5. The sign is tested first because the cast below would turn -3 into a huge unsigned
// value and give 5 instead of 0.
int32_t Clamp(int32_t position, uint32_t length) {
    if (position < 0)
        return 0;
    return uint32_t(position) > length ? int32_t(length) : position;
}

bool Is(const SysGuid& a, const SysGuid& b) { return SysIsEqualGuid(a, b); }

SysVariant I4(int32_t value) {
    SysVariant v = {};
    v.vt = SYS_VT_I4;
    v.lVal = value;
    return v;
}

SysVariant Bool(bool value) {
    SysVariant v = {};
    v.vt = SYS_VT_BOOL;
    v.boolVal = value;
    return v;
}

}  // namespace

CImeTsfStore::CImeTsfStore(SysHwnd window) : m_window(window), m_comp(ImeCompCreate()) {
    // No mode bias is the category manager's atom of the null id.
    uint32_t noBias = 0;
    // With no category manager, or when registering fails, the atom falls back to 0, so a store
    // can also be made before the framework is up.
    CSysTfCategoryMgr* categories = ImeTsfCategoryMgr();
    if (!categories || SysFailed(categories->RegisterGUID(SYS_GUID_NULL, &noBias)))
        noBias = 0;
    // The order of this table is the order RetrieveRequestedAttrs answers in. The third field, the
    // current value, starts empty and is filled from the fourth, the default, when a request comes
    // without the want-value flag.
    m_attributes[0] = {0, SYS_GUID_PROP_MODEBIAS, {}, I4(int32_t(noBias))};
    m_attributes[1] = {0, SYS_TSATTRID_TEXT_ORIENTATION, {}, I4(0)};
    m_attributes[2] = {0, SYS_TSATTRID_TEXT_VERTICALWRITING, {}, Bool(false)};
}

// The edit sink has this store as its callback argument, so it is detached first. Then go the
// references AdviseSink took, and the text last.
CImeTsfStore::~CImeTsfStore() {
    Disconnect();
    TsfRelease(&m_acpSink);
    TsfRelease(&m_services);
    TsfRelease(&m_sink);
    ImeCompDestroy(m_comp);
}

SysHResult CImeTsfStore::QueryInterface(const SysGuid& iid, void** out) {
    if (out && (Is(iid, SYS_IID_UNKNOWN) || Is(iid, SYS_IID_TEXTSTOREACP)))
        return Give(static_cast<CSysTextStoreAcp*>(this), out);
    if (out && Is(iid, SYS_IID_TF_CONTEXTOWNERCOMPOSITIONSINK))
        return Give(static_cast<CSysTfContextOwnerCompositionSink*>(this), out);
    return NoInterface(out);
}

// Creates a context with this store as its owner, pushes it onto the document and listens for
// edits on it. A store that already holds a context refuses. When a later step fails the context
// stays held until Disconnect or the destructor releases it.
bool CImeTsfStore::Connect(CSysTfDocumentMgr* document, uint32_t clientId) {
    if (!document || m_context)
        return false;
    m_clientId = clientId;
    CSysTfContext* context = nullptr;
    uint32_t cookie = 0;
    if (SysFailed(document->CreateContext(clientId, 0, Unknown(), &context, &cookie)) || !context)
        return false;
    m_context = context;
    m_editCookie = cookie;
    if (SysFailed(document->Push(m_context)))
        return false;
    m_editSink = new CImeTsfTextEditSink(OnEndEdit, this);
    return m_editSink->Advise(m_context);
}

// Undoes Connect, and may run when nothing is connected. The edit sink was advised on m_context,
// so it is withdrawn while that context is still held.
void CImeTsfStore::Disconnect() {
    if (m_editSink) {
        m_editSink->Unadvise();
        TsfRelease(&m_editSink);
    }
    TsfRelease(&m_context);
}

// ---------------------------------------------------------------------------
// The edit controls' side

void CImeTsfStore::SetControlText(const char16_t* text, uint32_t count) {
    // While the input processor holds the lock the control's text is dropped, not queued;
    // otherwise positions it has already read would shift under it.
    if (m_locked)
        return;
    Lock(SYS_TS_LF_READWRITE);
    // count takes in the closing zero: "hello" comes as 6 units, and Length() is then 5.
    ImeCompSetText(m_comp, text, count);
    // A shorter text pulls the selection in: [2, 4) over "hello" becomes [2, 2) once the text is
    // "ab". The cursor is left as it was.
    m_comp->start = std::min(m_comp->start, Length());
    m_comp->end = std::min(m_comp->end, Length());
    Unlock();
}

void CImeTsfStore::SetControlSelection(uint32_t caret, uint32_t a, uint32_t b) {
    if (m_locked)
        return;
    // The caret is kept as the control reports it, even past the text, while the selection is
    // ordered and clamped: caret 7 with 9 and 1 over "ab" leaves cursor 7 and the selection [1,
    // 2).
    m_comp->cursor = caret;
    Lock(SYS_TS_LF_READWRITE);
    // The framework is only ever shown a selection inside the text.
    const uint32_t length = Length();
    m_comp->start = std::min(std::min(a, b), length);
    m_comp->end = std::min(std::max(a, b), length);
    Unlock();
}

void CImeTsfStore::EndComposition() {
    // The flag drops before the framework is asked, so the store no longer counts as composing in
    // whatever runs during TerminateComposition. Without a context there are no services, and
    // clearing the flag is the whole effect.
    m_comp->composing = 0;
    auto* services = TsfAsk<CSysTfContextOwnerCompositionServices>(m_context,
                                                                   SYS_IID_TF_CONTEXTOWNERCOMPOSITIONSERVICES);
    if (services) {
        services->TerminateComposition(nullptr);
        services->Release();
    }
}

// ---------------------------------------------------------------------------
// Sink and locks

SysHResult CImeTsfStore::AdviseSink(const SysGuid& iid, CSysUnknown* sink, uint32_t mask) {
    // COM promises one fixed pointer per object for the unknown interface alone, so sinks are
    // compared through it. The reference taken here either moves into m_sink or is released on the
    // way out.
    CSysUnknown* unknown = TsfAsk<CSysUnknown>(sink, SYS_IID_UNKNOWN);
    if (!unknown)
        return SYS_E_INVALIDARG;
    // Advising the installed sink again just replaces the mask; the references it already has are
    // enough.
    if (unknown == m_sink) {
        m_mask = mask;
        unknown->Release();
        return SYS_S_OK;
    }
    if (m_sink) {
        unknown->Release();
        return SYS_CONNECT_E_ADVISELIMIT;
    }
    if (!Is(iid, SYS_IID_TEXTSTOREACPSINK)) {
        unknown->Release();
        return SYS_E_INVALIDARG;
    }
    m_acpSink = TsfAsk<CSysTextStoreAcpSink>(sink, SYS_IID_TEXTSTOREACPSINK);
    if (!m_acpSink) {
        unknown->Release();
        return SYS_E_INVALIDARG;
    }
    // The services are optional: m_services may stay null, while a sink without the store sink
    // interface is refused above.
    m_services = TsfAsk<CSysTextStoreAcpServices>(sink, SYS_IID_TEXTSTOREACPSERVICES);
    m_sink = unknown;
    m_mask = mask;
    return SYS_S_OK;
}

SysHResult CImeTsfStore::UnadviseSink(CSysUnknown* sink) {
    CSysUnknown* unknown = TsfAsk<CSysUnknown>(sink, SYS_IID_UNKNOWN);
    // The comparison is made before the release and kept as a bool, because the pointer must not
    // be used once its reference is gone.
    const bool installed = unknown && unknown == m_sink;
    if (unknown)
        unknown->Release();
    if (!installed)
        return SYS_CONNECT_E_NOCONNECTION;
    TsfRelease(&m_acpSink);
    TsfRelease(&m_services);
    TsfRelease(&m_sink);
    m_mask = 0;
    return SYS_S_OK;
}

// Keeps the read and write bits and drops the synchronous one, so that later tests compare plain
// lock modes.
void CImeTsfStore::Lock(uint32_t flags) {
    m_locked = true;
    m_lockFlags = flags & SYS_TS_LF_READWRITE;
}

void CImeTsfStore::Unlock() {
    // The store must count as free before the queued write is asked for, or RequestLock would find
    // it locked and refuse.
    m_locked = false;
    m_lockFlags = 0;
    if (m_pendingWrite) {
        // Cleared before the request, because the grant ends in an Unlock of its own, which would
        // otherwise ask again. That inner Unlock also reports the layout change, so an edit made
        // under the queued lock is reported once.
        m_pendingWrite = false;
        SysHResult session = SYS_E_FAIL;
        RequestLock(SYS_TS_LF_READWRITE, &session);
    }
    if (m_layoutChanged) {
        // Reported after the lock has ended, so the sink may ask for a new one from inside the
        // callback. Clearing the flag first keeps such a lock from reporting the same change
        // again.
        m_layoutChanged = false;
        if (m_acpSink)
            m_acpSink->OnLayoutChange(SYS_TS_LC_CHANGE, 0);
    }
}

SysHResult CImeTsfStore::RequestLock(uint32_t flags, SysHResult* session) {
    // The return value says whether the request was dealt with; session carries the outcome of the
    // lock itself, either the sink's own result or the reason there was no grant.
    if (!m_acpSink)
        return SYS_E_UNEXPECTED;
    if (!session)
        return SYS_E_INVALIDARG;
    *session = SYS_E_FAIL;
    if (!m_locked) {
        // The sink may unadvise or let the store go while it holds the lock.
        AddRef();
        // UnadviseSink clears m_acpSink, so the call runs through a local pointer with its own
        // reference.
        CSysTextStoreAcpSink* sink = m_acpSink;
        sink->AddRef();
        Lock(flags);
        *session = sink->OnLockGranted(flags);
        sink->Release();
        // Unlock still reads members and may call the sink, so the store's own reference is given
        // back after it.
        Unlock();
        Release();
        return SYS_S_OK;
    }
    // A synchronous caller cannot wait for the present lock to end, so it gets its answer in
    // session.
    if (flags & SYS_TS_LF_SYNC) {
        *session = SYS_TS_E_SYNCHRONOUS;
        return SYS_S_OK;
    }
    // The one request that waits is a write during a read lock. It is held as a single flag, so
    // several such requests end in one grant. Other requests during a lock fail.
    if ((flags & SYS_TS_LF_READWRITE) == SYS_TS_LF_READWRITE &&
        (m_lockFlags & SYS_TS_LF_READWRITE) == SYS_TS_LF_READ) {
        m_pendingWrite = true;
        *session = SYS_TS_S_ASYNC;
        return SYS_S_OK;
    }
    return SYS_E_FAIL;
}

SysHResult CImeTsfStore::GetStatus(SysTsStatus* status) {
    if (!status)
        return SYS_E_INVALIDARG;
    status->dynamicFlags = 0;
    status->staticFlags = SYS_TS_SS_REGIONS;
    return SYS_S_OK;
}

// ---------------------------------------------------------------------------
// Selection and text

SysHResult CImeTsfStore::QueryInsert(int32_t start, int32_t end, uint32_t, int32_t* resultStart,
                                     int32_t* resultEnd) {
    // The first two range tests leave end at zero or more before it is cast. Over "hello", 1 and 3
    // come back as they are, while 3 and 1, or 0 and 6, are refused.
    if (!resultStart || !resultEnd || start < 0 || end < start || uint32_t(end) > Length())
        return SYS_E_INVALIDARG;
    *resultStart = start;
    *resultEnd = end;
    return SYS_S_OK;
}

SysHResult CImeTsfStore::GetSelection(uint32_t index, uint32_t count, SysTsSelectionAcp* selections,
                                      uint32_t* fetched) {
    if (!selections || !fetched)
        return SYS_E_INVALIDARG;
    *fetched = 0;
    if (!HasLock(SYS_TS_LF_READ))
        return SYS_TS_E_NOLOCK;
    // Asking for no selections succeeds whatever the index, so this stands before the index test.
    if (count == 0)
        return SYS_S_OK;
    if (index != SYS_TS_DEFAULT_SELECTION && index != 0 && index != 1)
        return SYS_E_INVALIDARG;
    const bool interim = m_comp->interim != 0;
    // The active end is derived from the cursor: over [2, 4) a cursor at 2 gives the start and one
    // at 4 the end. An empty selection with the cursor on it gives the start, and an interim
    // character has none.
    int32_t activeEnd = SYS_TS_AE_END;
    if (interim)
        activeEnd = SYS_TS_AE_NONE;
    else if (m_comp->cursor == m_comp->start)
        activeEnd = SYS_TS_AE_START;
    selections[0] = {int32_t(m_comp->start), int32_t(m_comp->end), activeEnd, interim};
    *fetched = 1;
    return SYS_S_OK;
}

SysHResult CImeTsfStore::SetSelection(uint32_t count, const SysTsSelectionAcp* selections) {
    if (!selections || count != 1)
        return SYS_E_INVALIDARG;
    if (!HasLock(SYS_TS_LF_READWRITE))
        return SYS_TS_E_NOLOCK;
    // Ends outside the text or in reverse order are mended, not refused: 99 and -3 over "hello"
    // select [0, 5).
    const uint32_t length = Length();
    const int32_t a = Clamp(selections->start, length);
    const int32_t b = Clamp(selections->end, length);
    m_comp->start = uint32_t(std::min(a, b));
    m_comp->end = uint32_t(std::max(a, b));
    m_comp->interim = selections->interimChar ? 1 : 0;
    // For an interim character the requested active end is ignored and the cursor goes to the end.
    const bool atStart = !selections->interimChar && selections->activeEnd == SYS_TS_AE_START;
    m_comp->cursor = atStart ? m_comp->start : m_comp->end;
    if (!m_comp->composing && ImeTsfFocused() && !ImeTsfShuttingDown())
        ImeTsfPostInputRecord(IME_INPUT_SELECTION, int32_t(m_comp->cursor), m_comp->start, m_comp->end);
    return SYS_S_OK;
}

SysHResult CImeTsfStore::GetText(int32_t start, int32_t end, char16_t* text, uint32_t maxUnits, uint32_t* units,
                                 SysTsRunInfo* runs, uint32_t maxRuns, uint32_t* runCount, int32_t* next) {
    if (!HasLock(SYS_TS_LF_READ))
        return SYS_TS_E_NOLOCK;
    const uint32_t length = Length();
    // A start equal to the length is valid and reads nothing, which is how a caller reading in
    // pieces learns that it is done.
    if (start < 0 || uint32_t(start) > length)
        return SYS_TS_E_INVALIDPOS;
    if (units)
        *units = 0;
    if (runCount)
        *runCount = 0;
    if (next)
        *next = start;
    if (uint32_t(start) == length)
        return SYS_S_OK;
    // An end before the start (-1) means the end of the text; an end past
    // it is the end of the text too.
    const uint32_t stop = end < start ? length : std::min(uint32_t(end), length);
    // With maxUnits 0 the count is not capped and nothing is copied, so a caller can ask for the
    // length alone, as GetFormattedText does. Range 1 to 4 of "hello" with room for 2 gives "el"
    // and next 3.
    uint32_t n = stop - uint32_t(start);
    if (maxUnits > 0 && n > maxUnits)
        n = maxUnits;
    if (text && maxUnits > 0)
        MemCopy(text, m_comp->text + start, n * sizeof(char16_t));
    if (runs && maxRuns > 0) {
        runs[0] = {n, SYS_TS_RT_PLAIN};
        if (runCount)
            *runCount = 1;
    }
    if (units)
        *units = n;
    if (next)
        *next = start + int32_t(n);
    return SYS_S_OK;
}

SysHResult CImeTsfStore::SetText(uint32_t, int32_t start, int32_t end, const char16_t* text, uint32_t count,
                                 SysTsTextChange* change) {
    if (!text)
        return SYS_E_INVALIDARG;
    if (!HasLock(SYS_TS_LF_READWRITE))
        return SYS_TS_E_NOLOCK;
    const uint32_t length = Length();
    const int32_t a = Clamp(start, length);
    const int32_t b = Clamp(end, length);
    // The replaced range becomes the selection, and the insertion works on that. SetText over 1 to
    // 3 of "hello" with "XYZ" gives "hXYZlo".
    m_comp->start = uint32_t(std::min(a, b));
    m_comp->end = uint32_t(std::max(a, b));
    m_comp->interim = 0;
    return InsertTextAtSelection(SYS_TS_IAS_NOQUERY, text, count, nullptr, nullptr, change);
}

SysHResult CImeTsfStore::GetFormattedText(int32_t start, int32_t end, CSysDataObject** data) {
    if (!data)
        return SYS_E_INVALIDARG;
    *data = nullptr;
    if (!HasLock(SYS_TS_LF_READ))
        return SYS_TS_E_NOLOCK;
    uint32_t n = 0;
    // Used to check start and to count the units up to the end of the range, so the pointer below
    // is formed from a start inside the text.
    const SysHResult hr = GetText(start, end, nullptr, 0, &n, nullptr, 0, nullptr, nullptr);
    if (SysFailed(hr))
        return hr;
    return CImeTsfDataObject::Create(m_comp->text + start, n, data);
}

SysHResult CImeTsfStore::GetEmbedded(int32_t, const SysGuid&, const SysGuid&, CSysUnknown** object) {
    if (object)
        *object = nullptr;
    return SYS_E_NOTIMPL;
}

SysHResult CImeTsfStore::QueryInsertEmbedded(const SysGuid*, const SysFormatEtc*, bool* insertable) {
    if (!insertable)
        return SYS_E_INVALIDARG;
    *insertable = false;
    return SYS_S_OK;
}

SysHResult CImeTsfStore::InsertEmbedded(uint32_t, int32_t, int32_t, CSysDataObject*, SysTsTextChange*) {
    return SYS_E_NOTIMPL;
}

SysHResult CImeTsfStore::InsertTextAtSelection(uint32_t flags, const char16_t* text, uint32_t count,
                                               int32_t* start, int32_t* end, SysTsTextChange* change) {
    const uint32_t both = SYS_TS_IAS_NOQUERY | SYS_TS_IAS_QUERYONLY;
    // Skipping the query needs a text, and skipping it contradicts asking for it alone. With no
    // flags, a null text of count 0 is allowed and deletes the selection.
    if (((flags & SYS_TS_IAS_NOQUERY) && !text) || (flags & both) == both)
        return SYS_E_INVALIDARG;
    const bool queryOnly = (flags & SYS_TS_IAS_QUERYONLY) != 0;
    if (!HasLock(queryOnly ? SYS_TS_LF_READ : SYS_TS_LF_READWRITE))
        return SYS_TS_E_NOLOCK;
    if (queryOnly) {
        if (start)
            *start = int32_t(m_comp->start);
        if (end)
            *end = int32_t(m_comp->end);
        return SYS_S_OK;
    }
    // Units that are not there cannot be inserted, and the text stays
    // within what positions can count.
    const uint32_t length = Length();
    const uint32_t from = std::min(m_comp->start, length);
    const uint32_t to = std::min(std::max(m_comp->end, from), length);
    // count is limited on its own first, so a value like 0xFFFFFFFF cannot wrap the sum. The sum
    // is the new length: replacing 2 of 5 units by 3 gives 6.
    if ((!text && count) || count > MAX_TEXT || length - (to - from) + count > MAX_TEXT)
        return SYS_E_INVALIDARG;
    ImeCompReplace(m_comp, from, to, text, count);
    if (change)
        *change = {int32_t(from), int32_t(to), int32_t(from + count)};
    // The replacement has moved the selection onto the new text, so these ends are its range: "XY"
    // over [2, 4) of "hello" gives 2 and 4.
    if (!(flags & SYS_TS_IAS_NOQUERY)) {
        if (start)
            *start = int32_t(m_comp->start);
        if (end)
            *end = int32_t(m_comp->end);
    }
    // The sink is told by Unlock, not here, because the lock is still held.
    m_layoutChanged = true;
    return SYS_S_OK;
}

SysHResult CImeTsfStore::InsertEmbeddedAtSelection(uint32_t, CSysDataObject*, int32_t*, int32_t*,
                                                   SysTsTextChange*) {
    return SYS_E_NOTIMPL;
}

// ---------------------------------------------------------------------------
// Attributes

void CImeTsfStore::RequestAttributes(uint32_t count, const SysGuid* attrs, uint32_t flags) {
    // A new request replaces the old one, even if some of its answers were not fetched. Ids
    // outside the table are skipped silently.
    for (Attribute& a : m_attributes)
        a.request = 0;
    for (uint32_t i = 0; i < count; ++i) {
        for (Attribute& a : m_attributes) {
            if (!Is(attrs[i], a.id))
                continue;
            if (flags & SYS_TS_ATTR_FIND_WANT_VALUE) {
                // 5 is the plain request bit 1 with bit 4, which makes RetrieveRequestedAttrs
                // answer with the default.
                a.request = 5;
            } else {
                a.request = 1;
                a.value = a.defaultValue;
            }
        }
    }
}

SysHResult CImeTsfStore::RequestSupportedAttrs(uint32_t flags, uint32_t count, const SysGuid* attrs) {
    if (count && !attrs)
        return SYS_E_INVALIDARG;
    RequestAttributes(count, attrs, flags);
    return SYS_S_OK;
}

SysHResult CImeTsfStore::RequestAttrsAtPosition(int32_t position, uint32_t count, const SysGuid* attrs,
                                                uint32_t flags) {
    // The position is checked but does not choose the values, which are the same throughout the
    // text.
    if (position < 0 || uint32_t(position) > Length())
        return SYS_TS_E_INVALIDPOS;
    if (count && !attrs)
        return SYS_E_INVALIDARG;
    RequestAttributes(count, attrs, flags);
    return SYS_S_OK;
}

SysHResult CImeTsfStore::RequestAttrsTransitioningAtPosition(int32_t, uint32_t, const SysGuid*, uint32_t) {
    return SYS_E_NOTIMPL;
}

SysHResult CImeTsfStore::FindNextAttrTransition(int32_t, int32_t, uint32_t, const SysGuid*, uint32_t, int32_t*,
                                                bool*, int32_t*) {
    return SYS_E_NOTIMPL;
}

SysHResult CImeTsfStore::RetrieveRequestedAttrs(uint32_t count, SysTsAttrVal* values, uint32_t* fetched) {
    if (!fetched || (count && !values))
        return SYS_E_INVALIDARG;
    uint32_t n = 0;
    for (Attribute& a : m_attributes) {
        // Tested before an entry is taken, so attributes that do not fit stay requested for the
        // next call. Those handed over are cleared.
        if (n == count)
            break;
        if (!a.request)
            continue;
        values[n++] = {a.id, 0, (a.request & 4) ? a.defaultValue : a.value};
        a.request = 0;
    }
    *fetched = n;
    return SYS_S_OK;
}

// ---------------------------------------------------------------------------
// Views

SysHResult CImeTsfStore::GetEndACP(int32_t* end) {
    if (!end)
        return SYS_E_INVALIDARG;
    if (!HasLock(SYS_TS_LF_READ))
        return SYS_TS_E_NOLOCK;
    *end = int32_t(Length());
    return SYS_S_OK;
}

SysHResult CImeTsfStore::GetActiveView(uint32_t* view) {
    if (!view)
        return SYS_E_INVALIDARG;
    *view = 0;
    return SYS_S_OK;
}

SysHResult CImeTsfStore::GetACPFromPoint(uint32_t, int32_t, int32_t, uint32_t, int32_t*) { return SYS_E_NOTIMPL; }

// The window is tested before the lock, so a store without a window reports no layout even to a
// caller without a lock. Views other than 0 are refused.
SysHResult CImeTsfStore::GetTextExt(uint32_t view, int32_t, int32_t, SysRect* rect, bool* clipped) {
    if (!rect || !clipped || view != 0)
        return SYS_E_INVALIDARG;
    if (!m_window)
        return SYS_TS_E_NOLAYOUT;
    if (!HasLock(SYS_TS_LF_READ))
        return SYS_TS_E_NOLOCK;
    // Clipping is judged in client coordinates, before the caret goes to the screen. A caret
    // touching the right or bottom edge still counts as inside.
    SysRect client = {};
    if (!SysGetClientRect(m_window, &client))
        return SYS_TS_E_NOLAYOUT;
    // Whatever the range, the input processor places its windows by the
    // caret.
    const SysRect& c = m_caretRect;
    *clipped = !(c.left >= client.left && c.top >= client.top && c.right <= client.right && c.bottom <= client.bottom);
    *rect = ToScreen(m_window, c);
    return SYS_S_OK;
}

SysHResult CImeTsfStore::GetScreenExt(uint32_t view, SysRect* rect) {
    if (!rect)
        return SYS_E_INVALIDARG;
    *rect = {};
    if (view != 0)
        return SYS_E_INVALIDARG;
    SysRect client = {};
    if (!m_window || !SysGetClientRect(m_window, &client))
        return SYS_TS_E_NOLAYOUT;
    *rect = ToScreen(m_window, client);
    return SYS_S_OK;
}

SysHResult CImeTsfStore::GetWnd(uint32_t view, SysHwnd* window) {
    if (view != 0 || !window)
        return SYS_E_INVALIDARG;
    *window = m_window;
    return SYS_S_OK;
}
