// The Text Services Framework's objects and the text input processor the
// engine plays through them.
#include "sys/ime/ime_internal.h"

#include "core/error/error.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace ISysIme {

namespace {

constexpr uint32_t CLIENT_ID = 1;

// The display attributes of the engine's input processor, one per
// SYS_TF_ATTR_* value 0 to 5, then one for SYS_TF_ATTR_OTHER and one that
// the display-attribute manager does not know.
constexpr SysGuid ATTRIBUTE_IDS[6] = {
    {0x1DE000C1, 0xC4BF, 0x4881, {0xA9, 0xC3, 0x68, 0x8D, 0xD2, 0x47, 0x66, 0x1E}},
    {0x2345E9B4, 0xF18F, 0x4238, {0xA4, 0x29, 0x67, 0xB2, 0x5C, 0xAE, 0x8F, 0x05}},
    {0xC292A10A, 0xCD7E, 0x4B50, {0xAA, 0xBC, 0xE4, 0x62, 0x87, 0x21, 0x19, 0xD4}},
    {0x3D914C81, 0x1174, 0x4144, {0x97, 0x17, 0x20, 0x9C, 0x96, 0x1B, 0xFE, 0x31}},
    {0x844D01A8, 0x01F5, 0x472D, {0xA3, 0x0B, 0x80, 0x29, 0x9A, 0xBE, 0x93, 0xFE}},
    {0x9458198C, 0x9893, 0x46D5, {0xA4, 0x60, 0x4B, 0xDF, 0x4B, 0xAA, 0x58, 0x1F}},
};
constexpr SysGuid ATTRIBUTE_OTHER = {0x997D5D71, 0x00A7, 0x43F6, {0xA9, 0x42, 0xDB, 0xED, 0xEB, 0x4D, 0x5E, 0xCB}};
constexpr SysGuid ATTRIBUTE_UNKNOWN = {0xF91E72AE, 0xBA09, 0x4782, {0x9E, 0x81, 0x38, 0x26, 0x45, 0xCF, 0xB8, 0x50}};
constexpr SysGuid READING_ELEMENT_ID = {0x29CE5782, 0xFC87, 0x42AE, {0x94, 0xA7, 0xBA, 0x17, 0x88, 0x36, 0x13, 0x8E}};
constexpr SysGuid PROCESSOR_CLSID = {0x72097387, 0x8114, 0x4BC8, {0xBD, 0x57, 0x1E, 0x66, 0x37, 0x83, 0xD3, 0xC9}};

bool Is(const SysGuid& a, const SysGuid& b) { return SysIsEqualGuid(a, b); }

uint32_t AtomOf(const SysGuid& id) {
    std::vector<SysGuid>& atoms = Eng().tsf.atoms;
    for (size_t i = 0; i < atoms.size(); ++i)
        if (Is(atoms[i], id))
            return uint32_t(i + 1);
    atoms.push_back(id);
    return uint32_t(atoms.size());
}

// Reference counting and the interface answers every object shares.
template <class First, class... Rest>
class Object : public First, public Rest... {
public:
    Object() { ++Eng().tsf.liveObjects; }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() { --Eng().tsf.liveObjects; }

    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override {
        ASSERT(m_refs > 0);
        uint32_t n = --m_refs;
        if (n == 0)
            delete this;
        return n;
    }
    CSysUnknown* Unknown() { return static_cast<First*>(this); }

protected:
    template <class T>
    static SysHResult Give(T* p, void** out) {
        p->AddRef();
        *out = p;
        return SYS_S_OK;
    }
    static SysHResult NoInterface(void** out) {
        if (out)
            *out = nullptr;
        return out ? SYS_E_NOINTERFACE : SYS_E_POINTER;
    }
    // The plain getters' shape: a missing out pointer is the caller's error.
    // Calls that create or register something check first and stay spelled out.
    template <class T, class V>
    static SysHResult Put(T* out, const V& value) {
        if (!out)
            return SYS_E_INVALIDARG;
        *out = value;
        return SYS_S_OK;
    }

private:
    uint32_t m_refs = 1;
};

template <class T>
T* Ask(CSysUnknown* object, const SysGuid& iid) {
    void* p = nullptr;
    if (!object || SysFailed(object->QueryInterface(iid, &p)))
        return nullptr;
    return static_cast<T*>(p);
}

// Calls each sink of a list, holding a reference across the call (the sink
// may be unadvised from inside it).
template <class Sink, class F>
void ForEachSink(const std::vector<std::pair<uint32_t, Sink*>>& sinks, F call) {
    std::vector<Sink*> held;
    for (const auto& s : sinks) {
        s.second->AddRef();
        held.push_back(s.second);
    }
    for (Sink* s : held) {
        call(s);
        s->Release();
    }
}

template <class Sink>
SysHResult Advise(std::vector<std::pair<uint32_t, Sink*>>* sinks, CSysUnknown* sink, const SysGuid& iid,
                  uint32_t* cookie) {
    if (!cookie)
        return SYS_E_INVALIDARG;
    *cookie = SYS_TF_INVALID_COOKIE;
    Sink* s = Ask<Sink>(sink, iid);
    if (!s)
        return SYS_E_INVALIDARG;
    *cookie = Eng().tsf.nextCookie++;
    sinks->push_back({*cookie, s});
    return SYS_S_OK;
}

template <class Sink>
bool Unadvise(std::vector<std::pair<uint32_t, Sink*>>* sinks, uint32_t cookie) {
    for (auto i = sinks->begin(); i != sinks->end(); ++i) {
        if (i->first == cookie) {
            Sink* s = i->second;
            sinks->erase(i);
            s->Release();
            return true;
        }
    }
    return false;
}

template <class Sink>
void ReleaseAll(std::vector<std::pair<uint32_t, Sink*>>* sinks) {
    std::vector<std::pair<uint32_t, Sink*>> left;
    left.swap(*sinks);
    for (auto& s : left)
        s.second->Release();
}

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

bool RangeExtent(CSysTfRange* range, int32_t* start, int32_t* length) {
    CSysTfRangeAcp* acp = Ask<CSysTfRangeAcp>(range, SYS_IID_TF_RANGEACP);
    if (!acp)
        return false;
    bool ok = SysSucceeded(acp->GetExtent(start, length));
    acp->Release();
    return ok;
}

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
            std::function<void(uint32_t)> g = grant;
            g(flags);
        }
        return SYS_S_OK;
    }

    std::function<void(uint32_t)> grant;
};

}  // namespace

class Context final : public Object<CSysTfContext, CSysTfSource, CSysTfContextOwnerCompositionServices> {
public:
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
        if (m_advised)
            m_store->UnadviseSink(m_sink->Unknown());
        m_store->Release();
        m_storeUnknown->Release();
        if (m_owner)
            m_owner->Release();
        m_sink->Release();
    }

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
        EndComposition(nullptr);
        return SYS_S_OK;
    }

    bool Composing() const { return m_view != nullptr; }
    uint32_t AtomAt(int32_t start, int32_t length) const {
        for (const Run& r : m_runs)
            if (length > 0 && r.start <= start && start + length <= r.start + r.length)
                return r.atom;
        return 0;
    }

    // The input processor's edits, each in a read-write lock of the store.
    bool Compose(const std::u16string& text, const std::vector<int8_t>& attributes, int32_t cursor, bool interim) {
        bool ok = false;
        Edit([&] {
            if (!m_view && !StartComposition())
                return;
            int32_t s = m_view->start;
            int32_t n = int32_t(text.size());
            SysTsTextChange change = {};
            if (SysFailed(m_store->SetText(0, s, s + m_view->length, text.data(), uint32_t(n), &change)))
                return;
            Range* range = new Range(s, n);
            if (m_owner)
                m_owner->OnUpdateComposition(m_view, range);
            range->Release();
            m_view->length = n;
            int32_t caret = s + (cursor < 0 || cursor > n ? n : cursor);
            SysTsSelectionAcp selection = interim ? SysTsSelectionAcp{s, s + n, SYS_TS_AE_NONE, true}
                                                  : SysTsSelectionAcp{caret, caret, SYS_TS_AE_END, false};
            m_store->SetSelection(1, &selection);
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
            if (!m_view)
                return;
            int32_t s = m_view->start;
            int32_t n = m_view->length;
            if (text) {
                std::u16string t(text);
                SysTsTextChange change = {};
                if (SysSucceeded(m_store->SetText(0, s, s + n, t.data(), uint32_t(t.size()), &change)))
                    n = int32_t(t.size());
                m_view->length = n;
            }
            SysTsSelectionAcp selection = {s + n, s + n, SYS_TS_AE_END, false};
            m_store->SetSelection(1, &selection);
            m_runs.clear();
            CompositionView* view = m_view;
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
        if (m_inSession) {
            body();
            return true;
        }
        AddRef();
        bool ran = false;
        m_sink->grant = [&](uint32_t flags) {
            if ((flags & SYS_TS_LF_READWRITE) != SYS_TS_LF_READWRITE)
                return;
            ran = true;
            m_inSession = true;
            body();
            m_inSession = false;
        };
        SysHResult session = SYS_E_FAIL;
        SysHResult hr = m_store->RequestLock(SYS_TS_LF_READWRITE | SYS_TS_LF_SYNC, &session);
        m_sink->grant = nullptr;
        Release();
        return SysSucceeded(hr) && ran;
    }

    bool StartComposition() {
        SysTsSelectionAcp selection = {};
        uint32_t fetched = 0;
        int32_t start = 0, end = 0;
        if (SysSucceeded(m_store->GetSelection(SYS_TS_DEFAULT_SELECTION, 1, &selection, &fetched)) && fetched == 1) {
            start = selection.start;
            end = std::max(selection.end, selection.start);
        } else if (SysSucceeded(m_store->GetEndACP(&end))) {
            start = end;
        }
        m_view = new CompositionView(start, end - start);
        bool allow = true;
        if (m_owner)
            m_owner->OnStartComposition(m_view, &allow);
        if (!allow) {
            m_view->Release();
            m_view = nullptr;
        }
        return allow;
    }

    static std::vector<Run> Runs(int32_t start, int32_t length, const std::vector<int8_t>& attributes) {
        std::vector<Run> runs;
        auto valueAt = [&](int32_t i) { return size_t(i) < attributes.size() ? attributes[i] : int8_t(0); };
        for (int32_t i = 0; i < length;) {
            int8_t v = valueAt(i);
            int32_t j = i + 1;
            while (j < length && valueAt(j) == v)
                ++j;
            const SysGuid& id = v >= 0 && v <= 5 ? ATTRIBUTE_IDS[v] : v == SYS_TF_ATTR_OTHER ? ATTRIBUTE_OTHER
                                                                                              : ATTRIBUTE_UNKNOWN;
            runs.push_back({start + i, j - i, AtomOf(id)});
            i = j;
        }
        return runs;
    }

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
    CompositionView* m_view = nullptr;
    std::vector<Run> m_runs;
    bool m_inSession = false;
};

namespace {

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

class DocumentMgr final : public Object<CSysTfDocumentMgr> {
public:
    ~DocumentMgr() override { Pop(SYS_TF_POPF_ALL); }
    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        if (out && (Is(iid, SYS_IID_UNKNOWN) || Is(iid, SYS_IID_TF_DOCUMENTMGR)))
            return Give(static_cast<CSysTfDocumentMgr*>(this), out);
        return NoInterface(out);
    }
    SysHResult CreateContext(uint32_t, uint32_t, CSysUnknown* store, CSysTfContext** context,
                             uint32_t* editCookie) override {
        if (!store || !context || !editCookie)
            return SYS_E_INVALIDARG;
        *context = nullptr;
        CSysTextStoreAcp* acp = Ask<CSysTextStoreAcp>(store, SYS_IID_TEXTSTOREACP);
        if (!acp)
            return SYS_E_INVALIDARG;
        uint32_t cookie = Eng().tsf.nextCookie++;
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
    SysHResult Push(CSysTfContext* context) override {
        if (!context)
            return SYS_E_INVALIDARG;
        if (m_stack.size() >= 2)
            return SYS_E_FAIL;
        Context* c = dynamic_cast<Context*>(context);
        ASSERT(c != nullptr);
        c->AddRef();
        m_stack.push_back(c);
        return SYS_S_OK;
    }
    SysHResult Pop(uint32_t flags) override {
        if (m_stack.empty() || (!(flags & SYS_TF_POPF_ALL) && m_stack.size() < 2))
            return SYS_E_FAIL;
        do {
            Context* c = m_stack.back();
            m_stack.pop_back();
            c->Release();
        } while ((flags & SYS_TF_POPF_ALL) && !m_stack.empty());
        return SYS_S_OK;
    }
    Context* Top() const { return m_stack.empty() ? nullptr : m_stack.back(); }

private:
    std::vector<Context*> m_stack;
};

// ---------------------------------------------------------------------------
// Compartments

class Compartment final : public Object<CSysTfCompartment, CSysTfSource> {
public:
    explicit Compartment(const SysGuid& id) : m_id(id) { Eng().tsf.compartmentObjects.push_back(this); }
    ~Compartment() override {
        std::vector<Compartment*>& live = Eng().tsf.compartmentObjects;
        live.erase(std::find(live.begin(), live.end(), this));
        ReleaseAll(&m_sinks);
    }
    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        if (out && (Is(iid, SYS_IID_UNKNOWN) || Is(iid, SYS_IID_TF_COMPARTMENT)))
            return Give(static_cast<CSysTfCompartment*>(this), out);
        if (out && Is(iid, SYS_IID_TF_SOURCE))
            return Give(static_cast<CSysTfSource*>(this), out);
        return NoInterface(out);
    }
    SysHResult GetValue(SysVariant* value) override {
        if (!value)
            return SYS_E_INVALIDARG;
        const auto& values = Eng().tsf.compartments;
        auto v = values.find(m_id);
        *value = v != values.end() ? v->second : SysVariant{};
        return value->vt == SYS_VT_EMPTY ? SYS_S_FALSE : SYS_S_OK;
    }
    SysHResult AdviseSink(const SysGuid& iid, CSysUnknown* sink, uint32_t* cookie) override {
        if (!Is(iid, SYS_IID_TF_COMPARTMENTEVENTSINK)) {
            if (cookie)
                *cookie = SYS_TF_INVALID_COOKIE;
            return SYS_E_INVALIDARG;
        }
        return Advise(&m_sinks, sink, iid, cookie);
    }
    SysHResult UnadviseSink(uint32_t cookie) override {
        return Unadvise(&m_sinks, cookie) ? SYS_S_OK : SYS_CONNECT_E_NOCONNECTION;
    }

    const SysGuid& Id() const { return m_id; }
    void Changed() {
        AddRef();
        ForEachSink(m_sinks, [&](CSysTfCompartmentEventSink* s) { s->OnChange(m_id); });
        Release();
    }

private:
    SysGuid m_id;
    std::vector<std::pair<uint32_t, CSysTfCompartmentEventSink*>> m_sinks;
};

namespace {

class CompartmentMgr final : public Object<CSysTfCompartmentMgr> {
public:
    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        if (out && (Is(iid, SYS_IID_UNKNOWN) || Is(iid, SYS_IID_TF_COMPARTMENTMGR)))
            return Give(static_cast<CSysTfCompartmentMgr*>(this), out);
        return NoInterface(out);
    }
    SysHResult GetCompartment(const SysGuid& id, CSysTfCompartment** compartment) override {
        if (!compartment)
            return SYS_E_INVALIDARG;
        for (Compartment* c : Eng().tsf.compartmentObjects) {
            if (Is(c->Id(), id)) {
                c->AddRef();
                *compartment = c;
                return SYS_S_OK;
            }
        }
        *compartment = new Compartment(id);
        return SYS_S_OK;
    }
};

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
        if (index >= m_strings.size())
            return SYS_E_INVALIDARG;
        const std::u16string& s = m_strings[index];
        *text = new char16_t[s.size() + 1];
        std::copy(s.c_str(), s.c_str() + s.size() + 1, *text);
        return SYS_S_OK;
    }
    SysHResult GetPageIndex(uint32_t* index, uint32_t size, uint32_t* pageCount) override {
        if (!pageCount)
            return SYS_E_INVALIDARG;
        *pageCount = uint32_t(m_pages.size());
        if (index)
            std::copy(m_pages.begin(), m_pages.begin() + std::min<size_t>(size, m_pages.size()), index);
        return SYS_S_OK;
    }
    SysHResult SetPageIndex(const uint32_t* index, uint32_t pageCount) override {
        if (!index || pageCount == 0 || index[0] != 0)
            return SYS_E_INVALIDARG;
        for (uint32_t i = 1; i < pageCount; ++i)
            if (index[i] <= index[i - 1] || index[i] >= m_strings.size())
                return SYS_E_INVALIDARG;
        m_pages.assign(index, index + pageCount);
        return SYS_S_OK;
    }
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
    SysHResult Abort() override {
        if (Eng().tsf.candidates == this)
            TsfEndCandidates();
        return SYS_S_OK;
    }

    uint32_t Id() const { return m_id; }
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
    ThreadMgr() { Eng().tsf.threadMgr = this; }
    ~ThreadMgr() override {
        if (Eng().tsf.threadMgr == this)
            Eng().tsf.threadMgr = nullptr;
        if (m_focus)
            m_focus->Release();
        ReleaseAll(&m_uiSinks);
        ReleaseAll(&m_profileSinks);
    }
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
    SysHResult SetFocus(CSysTfDocumentMgr* documentMgr) override {
        DocumentMgr* d = nullptr;
        if (documentMgr) {
            d = dynamic_cast<DocumentMgr*>(documentMgr);
            ASSERT(d != nullptr);
            d->AddRef();
        }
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
        bool show = true;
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

namespace {

class CategoryMgr final : public Object<CSysTfCategoryMgr> {
public:
    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        if (out && (Is(iid, SYS_IID_UNKNOWN) || Is(iid, SYS_IID_TF_CATEGORYMGR)))
            return Give(static_cast<CSysTfCategoryMgr*>(this), out);
        return NoInterface(out);
    }
    SysHResult RegisterGUID(const SysGuid& id, uint32_t* atom) override {
        if (!atom)
            return SYS_E_INVALIDARG;
        *atom = AtomOf(id);
        return SYS_S_OK;
    }
    SysHResult GetGUID(uint32_t atom, SysGuid* id) override {
        if (!id)
            return SYS_E_INVALIDARG;
        const std::vector<SysGuid>& atoms = Eng().tsf.atoms;
        if (atom == 0 || atom > atoms.size()) {
            *id = SYS_GUID_NULL;
            return SYS_E_FAIL;
        }
        *id = atoms[atom - 1];
        return SYS_S_OK;
    }
};

class DisplayAttributeInfo final : public Object<CSysTfDisplayAttributeInfo> {
public:
    explicit DisplayAttributeInfo(int32_t attr) : m_attr(attr) {}
    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        if (out && (Is(iid, SYS_IID_UNKNOWN) || Is(iid, SYS_IID_TF_DISPLAYATTRIBUTEINFO)))
            return Give(static_cast<CSysTfDisplayAttributeInfo*>(this), out);
        return NoInterface(out);
    }
    SysHResult GetAttributeInfo(SysTfDisplayAttribute* attribute) override {
        if (!attribute)
            return SYS_E_INVALIDARG;
        attribute->attr = m_attr;
        return SYS_S_OK;
    }

private:
    int32_t m_attr;
};

class DisplayAttributeMgr final : public Object<CSysTfDisplayAttributeMgr> {
public:
    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        if (out && (Is(iid, SYS_IID_UNKNOWN) || Is(iid, SYS_IID_TF_DISPLAYATTRIBUTEMGR)))
            return Give(static_cast<CSysTfDisplayAttributeMgr*>(this), out);
        return NoInterface(out);
    }
    SysHResult GetDisplayAttributeInfo(const SysGuid& id, CSysTfDisplayAttributeInfo** info,
                                       SysGuid* clsid) override {
        if (!info)
            return SYS_E_INVALIDARG;
        *info = nullptr;
        int32_t attr = 0;
        if (Is(id, ATTRIBUTE_OTHER)) {
            attr = SYS_TF_ATTR_OTHER;
        } else {
            attr = -2;
            for (int32_t i = 0; i < 6; ++i)
                if (Is(id, ATTRIBUTE_IDS[i]))
                    attr = i;
            if (attr == -2)
                return SYS_E_INVALIDARG;
        }
        if (clsid)
            *clsid = PROCESSOR_CLSID;
        *info = new DisplayAttributeInfo(attr);
        return SYS_S_OK;
    }
};

class Profiles final : public Object<CSysTfInputProcessorProfiles> {
public:
    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        if (out && (Is(iid, SYS_IID_UNKNOWN) || Is(iid, SYS_IID_TF_INPUTPROCESSORPROFILES)))
            return Give(static_cast<CSysTfInputProcessorProfiles*>(this), out);
        return NoInterface(out);
    }
    SysHResult GetCurrentLanguage(uint16_t* langId) override {
        if (!langId)
            return SYS_E_INVALIDARG;
        *langId = Eng().tsf.langId;
        return *langId ? SYS_S_OK : SYS_E_FAIL;
    }
};

Context* FocusedContext() {
    ThreadMgr* t = Eng().tsf.threadMgr;
    return t ? t->FocusContext() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// The engine's input processor

void TsfReset() {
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

void TsfSetCompartment(const SysGuid& id, int32_t value) {
    Tsf& t = Eng().tsf;
    SysVariant v = {};
    v.vt = SYS_VT_I4;
    v.lVal = value;
    t.compartments[id] = v;
    std::vector<Compartment*> watching;
    for (Compartment* c : t.compartmentObjects) {
        if (Is(c->Id(), id)) {
            c->AddRef();
            watching.push_back(c);
        }
    }
    for (Compartment* c : watching) {
        c->Changed();
        c->Release();
    }
}

bool TsfActivateProfile(uint32_t type, uint16_t langId, const SysGuid& profile, SysHkl layout) {
    Tsf& t = Eng().tsf;
    if (!t.available)
        return false;
    t.inputProcessor = type == SYS_TF_PROFILETYPE_INPUTPROCESSOR;
    t.langId = langId;
    if (t.threadMgr)
        t.threadMgr->Activated(type, langId, profile, layout);
    return true;
}

bool TsfCompose(const char16_t* text, const int8_t* attributes, int32_t cursor, bool interim) {
    Context* c = FocusedContext();
    if (!c || !text)
        return false;
    std::u16string t(text);
    std::vector<int8_t> a;
    if (attributes)
        a.assign(attributes, attributes + t.size());
    return c->Compose(t, a, cursor, interim);
}

bool TsfCommit(const char16_t* text) {
    Context* c = FocusedContext();
    return c && c->EndComposition(text);
}

bool TsfComposing() {
    Context* c = FocusedContext();
    return c && c->Composing();
}

bool TsfShowCandidates(const std::vector<std::u16string>& strings, uint32_t selection, uint32_t pageSize,
                       const SysGuid& id, uint32_t updatedFlags) {
    Tsf& t = Eng().tsf;
    if (!t.threadMgr)
        return false;
    ThreadMgr* manager = t.threadMgr;
    manager->AddRef();
    bool begin = t.candidates == nullptr;
    if (begin)
        t.candidates = new CandidateElement(t.nextElementId++);
    CandidateElement* element = t.candidates;
    element->AddRef();
    element->Set(strings, selection, pageSize, id, begin ? 0x3F : updatedFlags);
    if (begin)
        t.candidatesOwnUi = manager->BeginElement(element->Id());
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
    CandidateElement* element = t.candidates;
    t.candidates = nullptr;
    t.candidatesOwnUi = false;
    if (t.threadMgr)
        t.threadMgr->EndElement(element->Id());
    element->Release();
    return true;
}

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

bool TsfKeyIsTaken(uint32_t vk) {
    Tsf& t = Eng().tsf;
    if (!t.inputProcessor)
        return false;
    bool korean = (t.langId & 0x3FF) == 0x12;
    auto v = t.compartments.find(korean ? SYS_GUID_COMPARTMENT_KOREA_CONVERSIONMODE
                                        : SYS_GUID_COMPARTMENT_KEYBOARD_OPENCLOSE);
    bool open = v != t.compartments.end() && v->second.vt == SYS_VT_I4 &&
                (korean ? (v->second.lVal & 1) != 0 : v->second.lVal != 0);
    return open && KeyIsTaken(vk, TsfComposing() || t.candidates != nullptr);
}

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

using namespace ISysIme;

void SysTfFreeString(char16_t* text) { delete[] text; }

SysHResult SysCoInitialize() { return Eng().tsf.coInit++ == 0 ? SYS_S_OK : SYS_S_FALSE; }

void SysCoUninitialize() {
    Tsf& t = Eng().tsf;
    if (NEVER(t.coInit <= 0))
        return;
    --t.coInit;
}

SysHResult SysCoCreateInstance(const SysGuid& clsid, const SysGuid& iid, void** object) {
    if (!object)
        return SYS_E_POINTER;
    *object = nullptr;
    Tsf& t = Eng().tsf;
    if (t.coInit <= 0)
        return SYS_CO_E_NOTINITIALIZED;
    if (!t.available)
        return SYS_REGDB_E_CLASSNOTREG;
    CSysUnknown* made = nullptr;
    if (Is(clsid, SYS_CLSID_TF_THREADMGR)) {
        // One per thread: every caller gets the same manager.
        if (t.threadMgr) {
            t.threadMgr->AddRef();
            made = t.threadMgr->Unknown();
        } else {
            made = (new ThreadMgr)->Unknown();
        }
    } else if (Is(clsid, SYS_CLSID_TF_CATEGORYMGR)) {
        made = (new CategoryMgr)->Unknown();
    } else if (Is(clsid, SYS_CLSID_TF_DISPLAYATTRIBUTEMGR)) {
        made = (new DisplayAttributeMgr)->Unknown();
    } else if (Is(clsid, SYS_CLSID_TF_INPUTPROCESSORPROFILES)) {
        made = (new Profiles)->Unknown();
    } else {
        return SYS_REGDB_E_CLASSNOTREG;
    }
    SysHResult hr = made->QueryInterface(iid, object);
    made->Release();
    return hr;
}
