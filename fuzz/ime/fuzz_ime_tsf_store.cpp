// The text store as a text input processor may drive it: any sequence of
// calls with any positions, counts, flags, composition ranges and edit
// ranges, locked or not, must leave the text terminated, the selection and
// the composition inside it, and never read or write past what it holds.
#include "base/os/ime/imetsf_internal.h"
#include "base/rtl/mem/mem.h"
#include "testing/fuzz_input.h"

#include <climits>
#include <cstdint>
#include <vector>

namespace {

// Kept an aggregate without constructors, so the entry point can fill the FuzzReader base with
// nested braces.
struct Reader : FuzzReader {
    // Small positions mostly, and the extremes now and then.
    int32_t Value() {
        // Bytes below 200 give -8 to 191, which covers slightly negative positions and ordinary
        // ones. The other 56 values cycle through the twelve extremes: 203 gives entry 3, which is
        // 256, and so does 215.
        const uint8_t b = Byte();
        if (b < 200)
            return int32_t(b) - 8;
        static const int32_t extremes[] = {-1, 254, 255, 256, 257, 300, 511, 1 << 16, INT32_MAX, INT32_MIN,
                                           INT32_MAX - 1, -100};
        return extremes[(b - 200) % (sizeof(extremes) / sizeof(extremes[0]))];
    }
};

// Reference counting shared by the fake COM objects below. One AddRef and one Release override
// those of all the listed interfaces, so an object with two interfaces still has a single count.
// Each concrete class adds its own QueryInterface and answers it through Answer.
template <class First, class... Rest>
class Object : public First, public Rest... {
public:
    // Release deletes through a pointer to this base, so the destructor must be virtual for
    // members such as the range vectors to be destroyed.
    virtual ~Object() = default;
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override {
        // The count is copied first because m_refs no longer exists once the object is deleted.
        const uint32_t n = --m_refs;
        if (n == 0)
            delete this;
        return n;
    }

protected:
    // Finishes a QueryInterface: a refusal nulls the result, a match adds the reference that the
    // caller must release. The pointer passes through void*, so callers have to cast to the wanted
    // interface beforehand; no adjustment happens here.
    SysHResult Answer(bool ok, void* p, void** out) {
        if (!ok) {
            *out = nullptr;
            return SYS_E_NOINTERFACE;
        }
        AddRef();
        *out = p;
        return SYS_S_OK;
    }

private:
    // Starts at one, the reference of whoever called new, so that a single Release destroys an
    // object nobody else kept.
    uint32_t m_refs = 1;
};

class Range final : public Object<CSysTfRangeAcp> {
public:
    // Start and length are stored unchecked; negative or huge extents are meant to reach the
    // store.
    Range(int32_t start, int32_t length) : start(start), length(length) {}
    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        return Answer(SysIsEqualGuid(iid, SYS_IID_UNKNOWN) || SysIsEqualGuid(iid, SYS_IID_TF_RANGE) ||
                          SysIsEqualGuid(iid, SYS_IID_TF_RANGEACP),
                      static_cast<CSysTfRangeAcp*>(this), out);
    }
    SysHResult GetExtent(int32_t* s, int32_t* n) override {
        *s = start;
        *n = length;
        return SYS_S_OK;
    }
    int32_t start, length;
};

class View final : public Object<CSysTfCompositionView> {
public:
    View(int32_t start, int32_t length) : start(start), length(length) {}
    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        return Answer(SysIsEqualGuid(iid, SYS_IID_UNKNOWN) || SysIsEqualGuid(iid, SYS_IID_TF_COMPOSITIONVIEW),
                      static_cast<CSysTfCompositionView*>(this), out);
    }
    // Makes a new Range on each call and hands its first reference to the caller.
    SysHResult GetRange(CSysTfRange** range) override {
        *range = new Range(start, length);
        return SYS_S_OK;
    }
    int32_t start, length;
};

// One edited stretch and its property value. Record hands out the extents, and Property finds the
// value again by extent.
struct EditRange {
    int32_t start, length;
    SysVariant value;
};

class Enum final : public Object<CSysTfEnumRanges> {
public:
    // Holds a copy of the ranges, so the enumerator stays valid after the record that made it is
    // gone.
    explicit Enum(const std::vector<EditRange>& ranges) : ranges(ranges) {}
    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        return Answer(SysIsEqualGuid(iid, SYS_IID_UNKNOWN), static_cast<CSysTfEnumRanges*>(this), out);
    }
    // Hands out up to count ranges from the current position and reports a short batch with
    // S_FALSE. With three ranges and a count of 2, the first call gives two and S_OK, the second
    // gives one and S_FALSE. A count of 0 gives S_OK.
    SysHResult Next(uint32_t count, CSysTfRange** out, uint32_t* fetched) override {
        uint32_t n = 0;
        for (; n < count && next < ranges.size(); ++n, ++next)
            out[n] = new Range(ranges[next].start, ranges[next].length);
        *fetched = n;
        return n == count ? SYS_S_OK : SYS_S_FALSE;
    }
    std::vector<EditRange> ranges;
    size_t next = 0;
};

class Record final : public Object<CSysTfEditRecord> {
public:
    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        return Answer(SysIsEqualGuid(iid, SYS_IID_UNKNOWN), static_cast<CSysTfEditRecord*>(this), out);
    }
    // The property filter is ignored: whatever is asked for, the enumerator lists every range of
    // the record.
    SysHResult GetTextAndPropertyUpdates(uint32_t, const SysGuid* const*, uint32_t, CSysTfEnumRanges** out) override {
        *out = new Enum(ranges);
        return SYS_S_OK;
    }
    std::vector<EditRange> ranges;
};

class Property final : public Object<CSysTfProperty> {
public:
    explicit Property(const std::vector<EditRange>& ranges) : ranges(ranges) {}
    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        return Answer(SysIsEqualGuid(iid, SYS_IID_UNKNOWN), static_cast<CSysTfProperty*>(this), out);
    }
    SysHResult GetValue(uint32_t, CSysTfRange* range, SysVariant* value) override {
        // Static casts without a runtime check. They hold for ranges made by this harness, so
        // another class of range handed to the store would need a different lookup here.
        const auto* r = static_cast<Range*>(static_cast<CSysTfRangeAcp*>(range));
        // Matches start and length exactly, and the first match wins when two entries share an
        // extent. Without a match the call fails and leaves the value untouched.
        for (const EditRange& e : ranges) {
            if (e.start == r->start && e.length == r->length) {
                *value = e.value;
                return SYS_S_OK;
            }
        }
        return SYS_E_FAIL;
    }
    std::vector<EditRange> ranges;
};

class Context final : public Object<CSysTfContext> {
public:
    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        return Answer(SysIsEqualGuid(iid, SYS_IID_UNKNOWN), static_cast<CSysTfContext*>(this), out);
    }
    // Gives the same ranges for any property asked for, so the store's choice of identifier does
    // not change the answer.
    SysHResult GetProperty(const SysGuid&, CSysTfProperty** out) override {
        *out = new Property(ranges);
        return SYS_S_OK;
    }
    std::vector<EditRange> ranges;
};

// Receives the store's lock callback and drives further calls from inside it. OnLockGranted and
// Run call each other, which is why the former is declared here and defined after Run.
class Sink final : public Object<CSysTextStoreAcpSink, CSysTextStoreAcpServices> {
public:
    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        // The second interface sits at another address within the object, so it needs a cast of
        // its own; the first one's pointer would reach the wrong virtual table.
        if (SysIsEqualGuid(iid, SYS_IID_TEXTSTOREACPSERVICES))
            return Answer(true, static_cast<CSysTextStoreAcpServices*>(this), out);
        return Answer(SysIsEqualGuid(iid, SYS_IID_UNKNOWN) || SysIsEqualGuid(iid, SYS_IID_TEXTSTOREACPSINK),
                      static_cast<CSysTextStoreAcpSink*>(this), out);
    }
    SysHResult OnLayoutChange(uint32_t, uint32_t) override { return SYS_S_OK; }
    SysHResult OnLockGranted(uint32_t) override;

    // Both pointers are borrowed and must be set before the sink is advised, since a granted lock
    // uses them at once.
    Reader* reader = nullptr;
    CImeTsfStore* store = nullptr;
    // Nesting level that the next granted lock passes to Run; zero means outside any lock.
    int depth = 0;
};

// The state that must hold after each call. The units include the terminator, so empty text has
// units 1, and "abc" has units 4 with an end of at most 3. Zero units is tested first, because the
// next test indexes with units - 1.
void Check(const CImeTsfStore* store) {
    const ImeComp* t = store->Text();
    if (t->units == 0 || t->text[t->units - 1] != 0 || t->start > t->end || t->end > t->units - 1 ||
        store->CompositionLength() > TSF_MAX_COMPOSITION || t->clauseCount > IME_MAX_CLAUSES)
        __builtin_trap();
}

// Four entries, matching the largest count that the attribute request below can draw.
const SysGuid kAttributes[] = {SYS_GUID_PROP_MODEBIAS, SYS_TSATTRID_TEXT_ORIENTATION,
                               SYS_TSATTRID_TEXT_VERTICALWRITING, SYS_GUID_PROP_ATTRIBUTE};

// Runs calls until the input ends or, inside a lock, an unlock.
void Run(Reader& r, CImeTsfStore* store, Sink* sink, int depth) {
    // Forty units without a terminator, so the counts drawn for this buffer stop at 40 and the
    // store has to go by the count.
    char16_t units[40];
    for (int i = 0; i < 40; ++i)
        units[i] = char16_t(u'a' + i % 26);
    while (r.More()) {
        // The modulus equals the number of cases; a new case needs it raised, or it is not
        // reached.
        const uint8_t op = r.Byte() % 18;
        switch (op) {
        case 0: {   // the edit controls
            const uint32_t count = r.Byte() % 41;
            store->SetControlText(units, count);
            break;
        }
        case 1:
            // The casts turn negative positions into huge unsigned ones: -1 arrives as 4294967295.
            store->SetControlSelection(uint32_t(r.Value()), uint32_t(r.Value()), uint32_t(r.Value()));
            break;
        case 2: {   // a lock, with the calls up to the unlock inside
            const uint32_t flags = r.Byte() & 7;
            // Stops at three nested locks, which bounds the recursion through OnLockGranted. The
            // flag byte is already consumed by then.
            if (depth >= 3)
                break;
            // Set before the request because the callback may run inside it, and put back
            // afterwards so that later requests at this level count from the right depth. If the
            // store grants nothing at once, the loop simply goes on here.
            sink->depth = depth + 1;
            SysHResult session = 0;
            store->RequestLock(flags, &session);
            sink->depth = depth;
            break;
        }
        // Returning from the inner Run ends the callback and thereby the lock; outside a lock the
        // operation does nothing. The return skips the check below, but the outer loop makes it
        // once RequestLock is back.
        case 3:
            if (depth > 0)
                return;
            break;
        case 4: {
            char16_t text[64];
            SysTsRunInfo runs[2];
            uint32_t got = 0, runCount = 0;
            int32_t next = 0;
            const int32_t start = r.Value(), end = r.Value();
            const uint32_t max = r.Byte() % 65;
            const uint32_t maxRuns = r.Byte() % 3;
            // An odd max passes the buffer, an even one passes null while still claiming max
            // units. The largest is 64, the size of the buffer.
            store->GetText(start, end, (max & 1) ? text : nullptr, max, &got, runs, maxRuns, &runCount, &next);
            // A max of 0 is left out of the test, so a count reported without any room does not
            // trap.
            if (max && got > max)
                __builtin_trap();
            break;
        }
        case 5: {
            SysTsTextChange change;
            const int32_t start = r.Value(), end = r.Value();
            const uint32_t count = r.Byte() % 41;
            // An even count other than 0 comes with a null pointer, so a length without text
            // behind it is tried too.
            store->SetText(0, start, end, (count & 1) || count == 0 ? units : nullptr, count, &change);
            break;
        }
        case 6: {
            int32_t start = 0, end = 0;
            SysTsTextChange change;
            const uint32_t flags = r.Byte() & 3;
            const uint32_t count = r.Byte() % 41;
            const bool text = (r.Byte() & 3) != 0;
            // Without text the count may be any value, extremes included: -8 arrives as 4294967288
            // beside a null pointer.
            store->InsertTextAtSelection(flags, text ? units : nullptr, text ? count : uint32_t(r.Value()), &start,
                                         &end, &change);
            break;
        }
        case 7: {
            // Both entries are filled whatever the count, so a count of 2 does not read an
            // uninitialised one.
            SysTsSelectionAcp sel[2];
            for (auto& s : sel)
                s = {r.Value(), r.Value(), int32_t(r.Byte() % 3), (r.Byte() & 1) != 0};
            store->SetSelection(r.Byte() % 3, sel);
            break;
        }
        case 8: {
            SysTsSelectionAcp sel[2];
            uint32_t fetched = 0;
            store->GetSelection(uint32_t(r.Value()), r.Byte() % 3, sel, &fetched);
            break;
        }
        case 9: {
            CSysDataObject* data = nullptr;
            const int32_t start = r.Value(), end = r.Value();
            // The data object is released only after a successful call that set it, and the medium
            // only when GetData filled it.
            if (SysSucceeded(store->GetFormattedText(start, end, &data)) && data) {
                SysFormatEtc format = {SYS_CF_UNICODETEXT, nullptr, SYS_DVASPECT_CONTENT, -1, SYS_TYMED_HGLOBAL};
                SysStgMedium medium = {};
                if (SysSucceeded(data->GetData(&format, &medium)))
                    SysReleaseStgMedium(&medium);
                data->Release();
            }
            break;
        }
        case 10: {
            const uint32_t count = r.Byte() % 5;
            store->RequestAttrsAtPosition(r.Value(), count, kAttributes, r.Byte());
            SysTsAttrVal values[3];
            uint32_t fetched = 0;
            // At most 3 values are asked for, the size of the array; a larger reported count means
            // the store went beyond its room.
            store->RetrieveRequestedAttrs(r.Byte() % 4, values, &fetched);
            if (fetched > 3)
                __builtin_trap();
            break;
        }
        case 11: {
            int32_t start = 0, end = 0;
            store->QueryInsert(r.Value(), r.Value(), r.Byte(), &start, &end);
            break;
        }
        case 12: {
            bool ok = false;
            store->OnStartComposition(nullptr, &ok);
            break;
        }
        case 13: {
            View* view = new View(r.Value(), r.Value());
            // Null for one byte value in eight, since the range may be missing in an update.
            Range* range = (r.Byte() & 7) ? new Range(r.Value(), r.Value()) : nullptr;
            store->OnUpdateComposition(view, range);
            // Drops the harness's own reference; if the store took one during the call, the view
            // lives on until the store lets go.
            view->Release();
            if (range)
                range->Release();
            break;
        }
        case 14: {
            View* view = new View(r.Value(), r.Value());
            store->OnEndComposition(view);
            view->Release();
            break;
        }
        case 15: {
            Record* record = new Record;
            Context* context = new Context;
            const uint32_t count = r.Byte() % 6;
            for (uint32_t i = 0; i < count; ++i) {
                EditRange e = {r.Value(), r.Value(), {}};
                // A quarter of the byte values leave the variant empty though lVal is still set,
                // so the type and the value can disagree.
                e.value.vt = (r.Byte() & 3) ? SYS_VT_I4 : SYS_VT_EMPTY;
                e.value.lVal = r.Value();
                record->ranges.push_back(e);
            }
            // The context gets the record's ranges so that a property lookup finds the extents the
            // enumerator lists; with differing lists GetValue would mostly fail.
            context->ranges = record->ranges;
            CImeTsfStore::OnEndEdit(store, context, 0, record);
            record->Release();
            context->Release();
            break;
        }
        case 16: {
            int32_t end = 0;
            SysRect rect;
            bool clipped = false;
            store->GetEndACP(&end);
            store->GetTextExt(r.Byte() % 2, r.Value(), r.Value(), &rect, &clipped);
            store->GetScreenExt(0, &rect);
            break;
        }
        case 17:
            store->EndComposition();
            break;
        }
        // Runs after each operation at each lock depth, so a broken state is caught at the call
        // that caused it.
        Check(store);
    }
}

SysHResult Sink::OnLockGranted(uint32_t) {
    // Continues with the same reader, so the bytes after the lock request become the calls made
    // inside the lock. The granted flags are ignored, which lets writes be tried under a read
    // lock.
    Run(*reader, store, this, depth);
    return SYS_S_OK;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader reader{{data, size}};
    auto* store = new CImeTsfStore(nullptr);
    auto* sink = new Sink;
    sink->reader = &reader;
    sink->store = store;
    // Advised before the first Run, so that lock requests have a sink to call back.
    store->AdviseSink(SYS_IID_TEXTSTOREACPSINK, static_cast<CSysTextStoreAcpSink*>(sink), SYS_TS_AS_ALL_SINKS);
    Run(reader, store, sink, 0);
    // The sink is detached before either object is released: it holds a bare store pointer and a
    // pointer to the reader on this stack frame.
    store->UnadviseSink(static_cast<CSysTextStoreAcpSink*>(sink));
    store->Release();
    sink->Release();
    return 0;
}
