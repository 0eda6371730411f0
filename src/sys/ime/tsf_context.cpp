// The document manager and its contexts: the engine's view of a program's
// text store, the composition it edits there through the store's locks, and
// the display-attribute property of what it wrote.
#include "sys/ime/tsf_internal.h"

#include "core/error/error.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace ISysIme {

namespace {

// ---------------------------------------------------------------------------
// Ranges and edit records

class Range final : public Object<CSysTfRangeAcp> {
public:
    Range(int32_t start, int32_t length) : m_start(start), m_length(length) {}
    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        if (out && (Is(iid, SYS_IID_UNKNOWN) || Is(iid, SYS_IID_TF_RANGE) || Is(iid, SYS_IID_TF_RANGEACP)))
            return Give(static_cast<CSysTfRangeAcp*>(this), out);
        return NoInterface(out);
    }
    SysHResult GetExtent(int32_t* start, int32_t* length) override {
        if (!start || !length)
            return SYS_E_INVALIDARG;
        *start = m_start;
        *length = m_length;
        return SYS_S_OK;
    }

private:
    int32_t m_start;
    int32_t m_length;
};

// Asks for the ACP interface instead of casting. A null range, or one without that interface,
// gives false.
bool RangeExtent(CSysTfRange* range, int32_t* start, int32_t* length) {
    CSysTfRangeAcp* acp = Ask<CSysTfRangeAcp>(range, SYS_IID_TF_RANGEACP);
    if (!acp)
        return false;
    bool ok = SysSucceeded(acp->GetExtent(start, length));
    acp->Release();
    return ok;
}

// One stretch of text with the same display attribute: store positions from start up to, not
// including, start + length, and the category manager's atom for the attribute.
struct Run {
    int32_t start;
    int32_t length;
    uint32_t atom;
};

class EnumRanges final : public Object<CSysTfEnumRanges> {
public:
    explicit EnumRanges(std::vector<std::pair<int32_t, int32_t>> ranges) : m_ranges(std::move(ranges)) {}
    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        if (out && (Is(iid, SYS_IID_UNKNOWN) || Is(iid, SYS_IID_ENUMTFRANGES)))
            return Give(static_cast<CSysTfEnumRanges*>(this), out);
        return NoInterface(out);
    }
    // Continues from where the last call stopped. With three ranges, Next(2) gives two and
    // SYS_S_OK, then Next(2) gives one and SYS_S_FALSE. The caller owns a reference to each range
    // returned.
    SysHResult Next(uint32_t count, CSysTfRange** ranges, uint32_t* fetched) override {
        if (!ranges)
            return SYS_E_INVALIDARG;
        uint32_t n = 0;
        for (; n < count && m_next < m_ranges.size(); ++n, ++m_next)
            ranges[n] = new Range(m_ranges[m_next].first, m_ranges[m_next].second);
        if (fetched)
            *fetched = n;
        return n == count ? SYS_S_OK : SYS_S_FALSE;
    }

private:
    std::vector<std::pair<int32_t, int32_t>> m_ranges;
    size_t m_next = 0;
};

class EditRecord final : public Object<CSysTfEditRecord> {
public:
    EditRecord(std::vector<Run> runs, int32_t start, int32_t length)
        : m_runs(std::move(runs)), m_start(start), m_length(length) {}
    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        if (out && (Is(iid, SYS_IID_UNKNOWN) || Is(iid, SYS_IID_TF_EDITRECORD)))
            return Give(static_cast<CSysTfEditRecord*>(this), out);
        return NoInterface(out);
    }
    // Asked about the attribute property, it gives one range per run, so none once a commit has
    // cleared the runs. Asked about anything else, it gives the whole edited extent as one range.
    SysHResult GetTextAndPropertyUpdates(uint32_t, const SysGuid* const* properties, uint32_t count,
                                         CSysTfEnumRanges** ranges) override {
        if (!ranges || (count && !properties))
            return SYS_E_INVALIDARG;
        bool attributes = false;
        for (uint32_t i = 0; i < count; ++i)
            attributes = attributes || (properties[i] && Is(*properties[i], SYS_GUID_PROP_ATTRIBUTE));
        std::vector<std::pair<int32_t, int32_t>> changed;
        if (attributes)
            for (const Run& r : m_runs)
                changed.push_back({r.start, r.length});
        else
            changed.push_back({m_start, m_length});
        *ranges = new EnumRanges(std::move(changed));
        return SYS_S_OK;
    }

private:
    std::vector<Run> m_runs;
    int32_t m_start;
    int32_t m_length;
};

// The range of the running composition. Context changes length as the text changes, while ranges
// given out by GetRange are copies that keep the extent of their moment.
class CompositionView final : public Object<CSysTfCompositionView> {
public:
    CompositionView(int32_t start, int32_t length) : start(start), length(length) {}
    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        if (out && (Is(iid, SYS_IID_UNKNOWN) || Is(iid, SYS_IID_TF_COMPOSITIONVIEW)))
            return Give(static_cast<CSysTfCompositionView*>(this), out);
        return NoInterface(out);
    }
    SysHResult GetRange(CSysTfRange** range) override {
        if (!range)
            return SYS_E_INVALIDARG;
        *range = new Range(start, length);
        return SYS_S_OK;
    }

    int32_t start;
    int32_t length;
};

// ---------------------------------------------------------------------------
// Contexts: the engine's view of a program's text store

class StoreSink final : public Object<CSysTextStoreAcpSink, CSysTextStoreAcpServices> {
public:
    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        if (out && (Is(iid, SYS_IID_UNKNOWN) || Is(iid, SYS_IID_TEXTSTOREACPSINK)))
            return Give(static_cast<CSysTextStoreAcpSink*>(this), out);
        if (out && Is(iid, SYS_IID_TEXTSTOREACPSERVICES))
            return Give(static_cast<CSysTextStoreAcpServices*>(this), out);
        return NoInterface(out);
    }
    SysHResult OnLayoutChange(uint32_t, uint32_t) override {
        ++Eng().tsf.layoutChanges;
        return SYS_S_OK;
    }
    SysHResult OnLockGranted(uint32_t flags) override {
        if (grant) {
            // Runs a copy, so that clearing or replacing grant during the call cannot destroy the
            // function being run.
            std::function<void(uint32_t)> g = grant;
            g(flags);
        }
        return SYS_S_OK;
    }

    // Set by Context::Edit just for the length of one lock request. A lock granted at another time
    // finds it empty and does nothing.
    std::function<void(uint32_t)> grant;
};

}  // namespace

class Context final : public Object<CSysTfContext, CSysTfSource, CSysTfContextOwnerCompositionServices> {
public:
    // Takes over the caller's reference to acp but adds its own to store. A store without the
    // composition sink interface leaves m_owner null, and compositions then go on without telling
    // an owner.
    Context(CSysUnknown* store, CSysTextStoreAcp* acp, uint32_t editCookie)
        : m_storeUnknown(store), m_store(acp), m_editCookie(editCookie) {
        m_storeUnknown->AddRef();
        m_owner = Ask<CSysTfContextOwnerCompositionSink>(store, SYS_IID_TF_CONTEXTOWNERCOMPOSITIONSINK);
        m_sink = new StoreSink;
    }
    ~Context() override {
        ReleaseAll(&m_editSinks);
        if (m_view)
            m_view->Release();
        // The store holds the StoreSink and not the context, so its reference does not keep the
        // context alive. It has to be undone here, while m_store is still held.
        if (m_advised)
            m_store->UnadviseSink(m_sink->Unknown());
        m_store->Release();
        m_storeUnknown->Release();
        if (m_owner)
            m_owner->Release();
        m_sink->Release();
    }

    // Kept apart from the constructor so that a refusal can be returned. m_advised records whether
    // the destructor has an advise to undo.
    SysHResult AdviseStore() {
        SysHResult hr = m_store->AdviseSink(SYS_IID_TEXTSTOREACPSINK, m_sink->Unknown(), SYS_TS_AS_ALL_SINKS);
        m_advised = SysSucceeded(hr);
        return hr;
    }

    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        if (out && (Is(iid, SYS_IID_UNKNOWN) || Is(iid, SYS_IID_TF_CONTEXT)))
            return Give(static_cast<CSysTfContext*>(this), out);
        if (out && Is(iid, SYS_IID_TF_SOURCE))
            return Give(static_cast<CSysTfSource*>(this), out);
        if (out && Is(iid, SYS_IID_TF_CONTEXTOWNERCOMPOSITIONSERVICES))
            return Give(static_cast<CSysTfContextOwnerCompositionServices*>(this), out);
        return NoInterface(out);
    }
    SysHResult GetProperty(const SysGuid& property, CSysTfProperty** object) override;
    SysHResult AdviseSink(const SysGuid& iid, CSysUnknown* sink, uint32_t* cookie) override {
        if (!Is(iid, SYS_IID_TF_TEXTEDITSINK)) {
            if (cookie)
                *cookie = SYS_TF_INVALID_COOKIE;
            return SYS_E_INVALIDARG;
        }
        return Advise(&m_editSinks, sink, iid, cookie);
    }
    SysHResult UnadviseSink(uint32_t cookie) override {
        return Unadvise(&m_editSinks, cookie) ? SYS_S_OK : SYS_CONNECT_E_NOCONNECTION;
    }
    SysHResult TerminateComposition(CSysTfCompositionView*) override {
        // Null text ends the composition with its present text kept. The result is dropped, so
        // with nothing composing the program still gets SYS_S_OK.
        EndComposition(nullptr);
        return SYS_S_OK;
    }

    bool Composing() const { return m_view != nullptr; }
    // The range must lie inside a single run. With runs 2+1 and 3+2, the range 3+2 gets the second
    // run's atom, while 2+2 crosses both and gets 0, meaning no attribute.
    uint32_t AtomAt(int32_t start, int32_t length) const {
        for (const Run& r : m_runs)
            if (length > 0 && r.start <= start && start + length <= r.start + r.length)
                return r.atom;
        return 0;
    }

    // The input processor's edits, each in a read-write lock of the store.
    bool Compose(const std::u16string& text, const std::vector<int8_t>& attributes, int32_t cursor, bool interim) {
        // Set at the very end of the body, so a refused lock, a refused start and a failed SetText
        // all return false.
        bool ok = false;
        Edit([&] {
            if (!m_view && !StartComposition())
                return;
            int32_t s = m_view->start;
            int32_t n = int32_t(text.size());
            SysTsTextChange change = {};
            // Replaces the whole previous composition text. On the first call the view covers the
            // program's selection, so typing replaces what was selected.
            if (SysFailed(m_store->SetText(0, s, s + m_view->length, text.data(), uint32_t(n), &change)))
                return;
            // The owner is told while the view still has the old extent, so it can compare that
            // with the new range. The view's length must therefore change after this call.
            Range* range = new Range(s, n);
            if (m_owner)
                m_owner->OnUpdateComposition(m_view, range);
            range->Release();
            m_view->length = n;
            // A cursor outside the text means its end. With s = 2 and n = 3, cursor 1 puts the
            // caret at 3, and -1 or 4 puts it at 5.
            int32_t caret = s + (cursor < 0 || cursor > n ? n : cursor);
            SysTsSelectionAcp selection = interim ? SysTsSelectionAcp{s, s + n, SYS_TS_AE_NONE, true}
                                                  : SysTsSelectionAcp{caret, caret, SYS_TS_AE_END, false};
            m_store->SetSelection(1, &selection);
            // Must come before EndEdit: the edit record copies m_runs, and a sink that asks for
            // the attribute property reads them through AtomAt.
            m_runs = Runs(s, n, attributes);
            EndEdit(s, n);
            ok = true;
        });
        return ok;
    }

    bool EndComposition(const char16_t* text) {
        if (!m_view)
            return false;
        bool ok = false;
        Edit([&] {
            // Checked again because the request for the lock runs the store's code, which may have
            // ended the composition meanwhile.
            if (!m_view)
                return;
            int32_t s = m_view->start;
            int32_t n = m_view->length;
            if (text) {
                std::u16string t(text);
                SysTsTextChange change = {};
                // When the store refuses the text, n stays at the old length, so the caret and the
                // reported extent still match what the store holds.
                if (SysSucceeded(m_store->SetText(0, s, s + n, t.data(), uint32_t(t.size()), &change)))
                    n = int32_t(t.size());
                m_view->length = n;
            }
            SysTsSelectionAcp selection = {s + n, s + n, SYS_TS_AE_END, false};
            m_store->SetSelection(1, &selection);
            m_runs.clear();
            CompositionView* view = m_view;
            // Cleared before the owner is called, so that Composing is already false and a
            // TerminateComposition from inside the call returns at once. The local pointer carries
            // the reference until the Release below.
            m_view = nullptr;
            if (m_owner)
                m_owner->OnEndComposition(view);
            view->Release();
            EndEdit(s, n);
            ok = true;
        });
        return ok;
    }

private:
    // Runs body inside a read-write lock the store grants at once; inside a
    // lock already held, at once.
    bool Edit(const std::function<void()>& body) {
        // Sinks called during an edit may call back into the context, for example to terminate the
        // composition. Their edit joins the lock already held instead of requesting a second one.
        if (m_inSession) {
            body();
            return true;
        }
        // The lock request runs the program's code, which may drop its last reference to this
        // context. This one keeps the members valid until the end.
        AddRef();
        bool ran = false;
        m_sink->grant = [&](uint32_t flags) {
            // The mask has more than one bit, so the whole of it is compared: a read lock alone
            // must not let the body write.
            if ((flags & SYS_TS_LF_READWRITE) != SYS_TS_LF_READWRITE)
                return;
            ran = true;
            m_inSession = true;
            body();
            m_inSession = false;
        };
        SysHResult session = SYS_E_FAIL;
        // A store that is busy can return success here and put its refusal in session. That is why
        // the result also depends on ran, which shows that the body was entered.
        SysHResult hr = m_store->RequestLock(SYS_TS_LF_READWRITE | SYS_TS_LF_SYNC, &session);
        // The function refers to locals of this call, so it must not stay behind for a later
        // grant.
        m_sink->grant = nullptr;
        Release();
        return SysSucceeded(hr) && ran;
    }

    // Picks the place for a new composition: the selection if the store gives one, else the end of
    // the text, else position 0. The owner can still refuse, which leaves m_view null again.
    bool StartComposition() {
        SysTsSelectionAcp selection = {};
        uint32_t fetched = 0;
        int32_t start = 0, end = 0;
        if (SysSucceeded(m_store->GetSelection(SYS_TS_DEFAULT_SELECTION, 1, &selection, &fetched)) && fetched == 1) {
            start = selection.start;
            // A selection whose end lies before its start becomes empty, so that the view's length
            // cannot be negative.
            end = std::max(selection.end, selection.start);
        } else if (SysSucceeded(m_store->GetEndACP(&end))) {
            start = end;
        }
        m_view = new CompositionView(start, end - start);
        // Starts as true, so a store without an owner sink, or a sink that leaves the flag alone,
        // allows the composition.
        bool allow = true;
        if (m_owner)
            m_owner->OnStartComposition(m_view, &allow);
        if (!allow) {
            m_view->Release();
            m_view = nullptr;
        }
        return allow;
    }

    // Joins neighbours of equal value. With start 2 and values A, B, B the runs are 2+1 and 3+2.
    // Characters past the end of attributes count as value 0.
    static std::vector<Run> Runs(int32_t start, int32_t length, const std::vector<int8_t>& attributes) {
        std::vector<Run> runs;
        auto valueAt = [&](int32_t i) { return size_t(i) < attributes.size() ? attributes[i] : int8_t(0); };
        for (int32_t i = 0; i < length;) {
            int8_t v = valueAt(i);
            int32_t j = i + 1;
            while (j < length && valueAt(j) == v)
                ++j;
            // The range check guards the index into ATTRIBUTE_IDS. Values that are neither 0 to 5
            // nor SYS_TF_ATTR_OTHER get the id the display-attribute manager does not know.
            const SysGuid& id = v >= 0 && v <= 5 ? ATTRIBUTE_IDS[v] : v == SYS_TF_ATTR_OTHER ? ATTRIBUTE_OTHER
                                                                                              : ATTRIBUTE_UNKNOWN;
            runs.push_back({start + i, j - i, AtomOf(id)});
            i = j;
        }
        return runs;
    }

    // Gives one record to all the text edit sinks, then drops the reference from its creation. A
    // sink that keeps the record needs its own.
    void EndEdit(int32_t start, int32_t length) {
        EditRecord* record = new EditRecord(m_runs, start, length);
        ForEachSink(m_editSinks, [&](CSysTfTextEditSink* s) {
            s->OnEndEdit(static_cast<CSysTfContext*>(this), m_editCookie, record);
        });
        record->Release();
    }

    CSysUnknown* m_storeUnknown;
    CSysTextStoreAcp* m_store;
    CSysTfContextOwnerCompositionSink* m_owner = nullptr;
    StoreSink* m_sink = nullptr;
    bool m_advised = false;
    uint32_t m_editCookie;
    std::vector<std::pair<uint32_t, CSysTfTextEditSink*>> m_editSinks;
    // An owned reference, non-null exactly while a composition is open.
    CompositionView* m_view = nullptr;
    std::vector<Run> m_runs;
    bool m_inSession = false;
};

namespace {

// A view of the context's present runs, not a copy: a later edit changes what GetValue answers. It
// holds a reference to the context, which does not hold one back, so there is no cycle.
class Property final : public Object<CSysTfProperty> {
public:
    explicit Property(Context* context) : m_context(context) { m_context->AddRef(); }
    ~Property() override { m_context->Release(); }
    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        if (out && (Is(iid, SYS_IID_UNKNOWN) || Is(iid, SYS_IID_TF_PROPERTY)))
            return Give(static_cast<CSysTfProperty*>(this), out);
        return NoInterface(out);
    }
    SysHResult GetValue(uint32_t, CSysTfRange* range, SysVariant* value) override {
        if (!value || !range)
            return SYS_E_INVALIDARG;
        *value = SysVariant{};
        int32_t start = 0, length = 0;
        if (!RangeExtent(range, &start, &length))
            return SYS_E_INVALIDARG;
        // Without an atom the value stays empty and the call still succeeds.
        if (uint32_t atom = m_context->AtomAt(start, length)) {
            value->vt = SYS_VT_I4;
            value->lVal = int32_t(atom);
        }
        return SYS_S_OK;
    }

private:
    Context* m_context;
};

}  // namespace

SysHResult Context::GetProperty(const SysGuid& property, CSysTfProperty** object) {
    if (!object)
        return SYS_E_INVALIDARG;
    *object = nullptr;
    if (!Is(property, SYS_GUID_PROP_ATTRIBUTE))
        return SYS_E_INVALIDARG;
    *object = new Property(this);
    return SYS_S_OK;
}

// ---------------------------------------------------------------------------
// The document manager

DocumentMgr::~DocumentMgr() { Pop(SYS_TF_POPF_ALL); }

SysHResult DocumentMgr::QueryInterface(const SysGuid& iid, void** out) {
    if (out && (Is(iid, SYS_IID_UNKNOWN) || Is(iid, SYS_IID_TF_DOCUMENTMGR)))
        return Give(static_cast<CSysTfDocumentMgr*>(this), out);
    return NoInterface(out);
}

SysHResult DocumentMgr::CreateContext(uint32_t, uint32_t, CSysUnknown* store, CSysTfContext** context,
                                      uint32_t* editCookie) {
    if (!store || !context || !editCookie)
        return SYS_E_INVALIDARG;
    *context = nullptr;
    CSysTextStoreAcp* acp = Ask<CSysTextStoreAcp>(store, SYS_IID_TEXTSTOREACP);
    if (!acp)
        return SYS_E_INVALIDARG;
    uint32_t cookie = Eng().tsf.nextCookie++;
    // The context now owns the acp reference, so the failure path below releases just the context.
    // Its destructor then skips UnadviseSink, because m_advised is false.
    Context* c = new Context(store, acp, cookie);
    SysHResult hr = c->AdviseStore();
    if (SysFailed(hr)) {
        c->Release();
        return hr;
    }
    *context = c;
    *editCookie = cookie;
    return SYS_S_OK;
}

// Holds at most two contexts, each with the stack's own reference. The same context may be pushed
// twice.
SysHResult DocumentMgr::Push(CSysTfContext* context) {
    if (!context)
        return SYS_E_INVALIDARG;
    if (m_stack.size() >= 2)
        return SYS_E_FAIL;
    // The stack works with Context itself, so it accepts just the contexts made by CreateContext.
    Context* c = dynamic_cast<Context*>(context);
    ASSERT(c != nullptr);
    c->AddRef();
    m_stack.push_back(c);
    return SYS_S_OK;
}

// Without SYS_TF_POPF_ALL the bottom context stays, so a stack of one fails. An empty stack fails
// with either form, which the destructor ignores.
SysHResult DocumentMgr::Pop(uint32_t flags) {
    if (m_stack.empty() || (!(flags & SYS_TF_POPF_ALL) && m_stack.size() < 2))
        return SYS_E_FAIL;
    do {
        Context* c = m_stack.back();
        // Taken off the stack before Release, since dropping the last reference calls the store's
        // UnadviseSink and so runs the program's code.
        m_stack.pop_back();
        c->Release();
    } while ((flags & SYS_TF_POPF_ALL) && !m_stack.empty());
    return SYS_S_OK;
}

// ---------------------------------------------------------------------------
// The input processor's composition in the focused context

bool TsfCompose(const char16_t* text, const int8_t* attributes, int32_t cursor, bool interim) {
    Context* c = FocusedContext();
    if (!c || !text)
        return false;
    std::u16string t(text);
    std::vector<int8_t> a;
    // The count comes from the text, so attributes must hold a value for each UTF-16 unit of it. A
    // null pointer leaves the list empty, and Runs then takes 0 throughout.
    if (attributes)
        a.assign(attributes, attributes + t.size());
    return c->Compose(t, a, cursor, interim);
}

// Null text commits what is already in the store. Returns false without a focused context, with
// nothing composing, or when the lock is refused.
bool TsfCommit(const char16_t* text) {
    Context* c = FocusedContext();
    return c && c->EndComposition(text);
}

bool TsfComposing() {
    Context* c = FocusedContext();
    return c && c->Composing();
}

}  // namespace ISysIme
