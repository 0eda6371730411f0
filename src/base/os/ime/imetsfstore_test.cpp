// The text store and its data object, driven as the framework drives them:
// under the store's locks, with whatever an input processor may hand over.
#include "base/os/ime/imetsf_test_util.h"

#include <functional>

namespace {

// The framework's side of the store: grants run the test's body.
class LockSink final : public TsfTestObject<CSysTextStoreAcpSink, CSysTextStoreAcpServices> {
public:
    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        if (TsfIs(iid, SYS_IID_UNKNOWN) || TsfIs(iid, SYS_IID_TEXTSTOREACPSINK))
            return Give(static_cast<CSysTextStoreAcpSink*>(this), out);
        if (TsfIs(iid, SYS_IID_TEXTSTOREACPSERVICES))
            return Give(static_cast<CSysTextStoreAcpServices*>(this), out);
        return None(out);
    }
    SysHResult OnLayoutChange(uint32_t code, uint32_t view) override {
        EXPECT_EQ(code, SYS_TS_LC_CHANGE);
        EXPECT_EQ(view, 0u);
        ++layoutChanges;
        return SYS_S_OK;
    }
    // The flags are recorded before the body runs, so grants lists nested and queued locks in the
    // order they were given, also when no body is set.
    SysHResult OnLockGranted(uint32_t flags) override {
        grants.push_back(flags);
        if (!grant)
            return SYS_S_OK;
        // The body is run from a copy, so it may replace or clear grant without destroying the
        // function being run.
        auto body = grant;
        return body(flags);
    }

    std::function<SysHResult(uint32_t)> grant;
    std::vector<uint32_t> grants;
    int layoutChanges = 0;
};

// A store holding "hello" with the selection [2, 4) and the caret at 4,
// advised by a framework sink.
struct Store {
    // Both objects start with one reference, which this struct owns. The sink is advised before
    // the text goes in, and the counts passed include the closing zero, so "hello" is 6.
    explicit Store(SysHwnd window = nullptr) : store(new CImeTsfStore(window)), sink(new LockSink) {
        EXPECT_EQ(store->AdviseSink(SYS_IID_TEXTSTOREACPSINK, sink->Unknown(), SYS_TS_AS_ALL_SINKS), SYS_S_OK);
        store->SetControlText(u"hello", 6);
        store->SetControlSelection(4, 2, 4);
    }
    ~Store() {
        // The store gives back its references to the sink first. Each final Release must then
        // reach zero, so a reference leaked by a test body shows here as a failure.
        store->UnadviseSink(sink->Unknown());
        EXPECT_EQ(store->Release(), 0u);
        EXPECT_EQ(sink->Release(), 0u);
    }
    // Runs body under a lock of flags (0: without one); its result.
    SysHResult Run(uint32_t flags, const std::function<SysHResult()>& body) {
        // Calling the body directly is how the cases check that a method refuses to work without a
        // lock.
        if (!flags)
            return body();
        sink->grant = [&](uint32_t) { return body(); };
        // Starts as a code the store does not put in session itself, so a session that was not
        // written would stand out.
        SysHResult session = SYS_E_UNEXPECTED;
        EXPECT_EQ(store->RequestLock(flags, &session), SYS_S_OK);
        // The lambda refers to this call's body, so it must not stay in the sink after Run
        // returns: a later grant would call through a dead reference.
        sink->grant = nullptr;
        return session;
    }
    // units counts the closing zero, which the returned string leaves out.
    std::u16string Text() const { return std::u16string(store->Text()->text, store->Text()->units - 1); }

    CImeTsfStore* store;
    LockSink* sink;
};

// 0 is no lock flag to the store; Run reads it as a call outside a lock.
constexpr uint32_t NONE = 0;
constexpr uint32_t READ = SYS_TS_LF_READ;
constexpr uint32_t WRITE = SYS_TS_LF_READWRITE;

// One call on a fresh store, made under the given lock. The lambda checks the out values itself
// and returns the store's result, which the loop compares with result.
struct StoreCase {
    const char* name;
    uint32_t lock;
    SysHResult result;
    std::function<SysHResult(CImeTsfStore*)> call;   // checks what it got
};

class ImeTsfStore : public ::testing::Test {
protected:
    void SetUp() override {
        // The queue outlives a test, so it is emptied before the poster starts to fill it.
        TsfQueue().clear();
        ImeSetPoster(TsfCapture);
    }
    void TearDown() override {
        // Runs after the body's stores and objects are gone, so a count above zero means that
        // something was not released. The poster is removed last, after the leftover messages are
        // dropped.
        EXPECT_EQ(ImeTsfLiveObjects(), 0);
        EXPECT_EQ(ime.TsfLiveGlobals(), 0);
        TsfTake();
        ImeSetPoster(nullptr);
    }
    // The framework builds a new fixture for each test, so a switch set on this fake, such as
    // failing allocations, does not carry over to the next one.
    SysFakeInputMethod ime;
};

// Cases can edit freely, because each starts again from "hello" with [2, 4) selected. Out values
// are often seeded with something the store would not give, such as 9 or -7, to tell a written
// value from an untouched one.
TEST_F(ImeTsfStore, Methods) {
    const std::vector<StoreCase> cases = {
        // Selection
        {"GetSelection without a lock", NONE, SYS_TS_E_NOLOCK,
         [](CImeTsfStore* s) {
             SysTsSelectionAcp sel = {};
             uint32_t fetched = 9;
             const SysHResult hr = s->GetSelection(SYS_TS_DEFAULT_SELECTION, 1, &sel, &fetched);
             // The seeded 9 must be gone although the call is refused: the count is zeroed before
             // the lock is tested.
             EXPECT_EQ(fetched, 0u);
             return hr;
         }},
        {"GetSelection", READ, SYS_S_OK,
         [](CImeTsfStore* s) {
             SysTsSelectionAcp sel = {};
             uint32_t fetched = 0;
             const SysHResult hr = s->GetSelection(SYS_TS_DEFAULT_SELECTION, 1, &sel, &fetched);
             EXPECT_EQ(fetched, 1u);
             EXPECT_EQ(sel.start, 2);
             EXPECT_EQ(sel.end, 4);
             // The caret at 4 equals the end of [2, 4) and not its start, so the active end is the
             // end.
             EXPECT_EQ(sel.activeEnd, SYS_TS_AE_END);
             EXPECT_FALSE(sel.interimChar);
             return hr;
         }},
        {"GetSelection index 1", READ, SYS_S_OK,
         [](CImeTsfStore* s) {
             SysTsSelectionAcp sel = {};
             uint32_t fetched = 0;
             // 1 is accepted like 0 and the default index; the store has one selection and answers
             // with it for all three.
             return s->GetSelection(1, 1, &sel, &fetched);
         }},
        {"GetSelection index 2", READ, SYS_E_INVALIDARG,
         [](CImeTsfStore* s) {
             SysTsSelectionAcp sel = {};
             uint32_t fetched = 0;
             return s->GetSelection(2, 1, &sel, &fetched);
         }},
        {"GetSelection of none", READ, SYS_S_OK,
         [](CImeTsfStore* s) {
             SysTsSelectionAcp sel = {};
             uint32_t fetched = 9;
             // Index 7 would be refused with a count of 1, but a count of 0 succeeds before the
             // index is looked at.
             const SysHResult hr = s->GetSelection(7, 0, &sel, &fetched);
             EXPECT_EQ(fetched, 0u);
             return hr;
         }},
        {"GetSelection into nothing", READ, SYS_E_INVALIDARG,
         [](CImeTsfStore* s) {
             uint32_t fetched = 0;
             return s->GetSelection(0, 1, nullptr, &fetched);
         }},
        {"SetSelection under a read lock", READ, SYS_TS_E_NOLOCK,
         [](CImeTsfStore* s) {
             const SysTsSelectionAcp sel = {1, 1, SYS_TS_AE_END, false};
             return s->SetSelection(1, &sel);
         }},
        {"SetSelection of none", WRITE, SYS_E_INVALIDARG,
         [](CImeTsfStore* s) {
             const SysTsSelectionAcp sel = {1, 1, SYS_TS_AE_END, false};
             // The array is good and the lock is held, so the refusal comes from the count alone:
             // the store takes exactly one selection.
             return s->SetSelection(0, &sel);
         }},
        {"SetSelection of two", WRITE, SYS_E_INVALIDARG,
         [](CImeTsfStore* s) {
             const SysTsSelectionAcp sel[2] = {{1, 1, SYS_TS_AE_END, false}, {2, 2, SYS_TS_AE_END, false}};
             return s->SetSelection(2, sel);
         }},
        {"SetSelection, caret at the start", WRITE, SYS_S_OK,
         [](CImeTsfStore* s) {
             const SysTsSelectionAcp sel = {1, 3, SYS_TS_AE_START, false};
             const SysHResult hr = s->SetSelection(1, &sel);
             EXPECT_EQ(s->Text()->start, 1u);
             EXPECT_EQ(s->Text()->end, 3u);
             EXPECT_EQ(s->Text()->cursor, 1u);
             SysTsSelectionAcp got = {};
             uint32_t fetched = 0;
             // Read back under the same lock, which shows that the active end is derived again
             // from the cursor at 1 and the start at 1.
             s->GetSelection(0, 1, &got, &fetched);
             EXPECT_EQ(got.activeEnd, SYS_TS_AE_START);
             return hr;
         }},
        {"SetSelection of an interim character", WRITE, SYS_S_OK,
         [](CImeTsfStore* s) {
             const SysTsSelectionAcp sel = {1, 2, SYS_TS_AE_START, true};
             const SysHResult hr = s->SetSelection(1, &sel);
             // The start was asked for as the active end, yet the cursor goes to 2, the end,
             // because an interim character overrides it. Reading it back then reports no active
             // end.
             EXPECT_EQ(s->Text()->cursor, 2u);
             EXPECT_EQ(s->Text()->interim, 1u);
             SysTsSelectionAcp got = {};
             uint32_t fetched = 0;
             s->GetSelection(0, 1, &got, &fetched);
             EXPECT_EQ(got.activeEnd, SYS_TS_AE_NONE);
             EXPECT_TRUE(got.interimChar);
             return hr;
         }},
        {"SetSelection outside the text", WRITE, SYS_S_OK,
         [](CImeTsfStore* s) {
             const SysTsSelectionAcp sel = {99, -3, SYS_TS_AE_END, false};
             // 99 is clamped to 5 and -3 to 0, and the two are then put in order, so the whole
             // text is selected.
             const SysHResult hr = s->SetSelection(1, &sel);
             EXPECT_EQ(s->Text()->start, 0u);
             EXPECT_EQ(s->Text()->end, 5u);
             return hr;
         }},
        // Text
        {"GetText without a lock", NONE, SYS_TS_E_NOLOCK,
         [](CImeTsfStore* s) {
             char16_t text[8] = {};
             uint32_t units = 0;
             return s->GetText(0, -1, text, 8, &units, nullptr, 0, nullptr, nullptr);
         }},
        {"GetText to the end", READ, SYS_S_OK,
         [](CImeTsfStore* s) {
             char16_t text[8] = {};
             uint32_t units = 0, runCount = 0;
             int32_t next = 0;
             SysTsRunInfo runs[2] = {};
             // An end of -1 lies before the start and so means the end of the text. The five units
             // come back as one plain run, and next points just past them.
             const SysHResult hr = s->GetText(0, -1, text, 8, &units, runs, 2, &runCount, &next);
             EXPECT_EQ(std::u16string(text, units), u"hello");
             EXPECT_EQ(next, 5);
             EXPECT_EQ(runCount, 1u);
             EXPECT_EQ(runs[0].count, 5u);
             EXPECT_EQ(runs[0].type, SYS_TS_RT_PLAIN);
             return hr;
         }},
        {"GetText of a range, at most 2", READ, SYS_S_OK,
         [](CImeTsfStore* s) {
             char16_t text[8] = {};
             uint32_t units = 0;
             int32_t next = 0;
             // The range holds "ell", but there is room for two units, so "el" is copied and next
             // is 3, where a caller would go on reading.
             const SysHResult hr = s->GetText(1, 4, text, 2, &units, nullptr, 0, nullptr, &next);
             EXPECT_EQ(std::u16string(text, units), u"el");
             EXPECT_EQ(next, 3);
             return hr;
         }},
        {"GetText past the end", READ, SYS_S_OK,
         [](CImeTsfStore* s) {
             char16_t text[8] = {};
             uint32_t units = 0;
             // 99 is cut to the length 5, which leaves the units at 3 and 4.
             const SysHResult hr = s->GetText(3, 99, text, 8, &units, nullptr, 0, nullptr, nullptr);
             EXPECT_EQ(std::u16string(text, units), u"lo");
             return hr;
         }},
        {"GetText with no room", READ, SYS_S_OK,
         [](CImeTsfStore* s) {
             char16_t text[1] = {u'#'};
             uint32_t units = 0, runCount = 9;
             SysTsRunInfo runs[1] = {};
             // With room for nothing the full count of 5 is still reported. The '#' shows that
             // nothing was copied, and the run count falls from 9 to 0 because no run was asked
             // for.
             const SysHResult hr = s->GetText(0, -1, text, 0, &units, runs, 0, &runCount, nullptr);
             EXPECT_EQ(text[0], u'#');
             EXPECT_EQ(units, 5u);
             EXPECT_EQ(runCount, 0u);
             return hr;
         }},
        {"GetText at the end", READ, SYS_S_OK,
         [](CImeTsfStore* s) {
             char16_t text[8] = {};
             uint32_t units = 9;
             int32_t next = 0;
             // A start equal to the length is a valid position with nothing after it: the count is
             // 0 and next stays at 5.
             const SysHResult hr = s->GetText(5, -1, text, 8, &units, nullptr, 0, nullptr, &next);
             EXPECT_EQ(units, 0u);
             EXPECT_EQ(next, 5);
             return hr;
         }},
        {"GetText before the start", READ, SYS_TS_E_INVALIDPOS,
         [](CImeTsfStore* s) { return s->GetText(-1, -1, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr); }},
        {"GetText beyond the end", READ, SYS_TS_E_INVALIDPOS,
         [](CImeTsfStore* s) { return s->GetText(6, -1, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr); }},
        {"SetText under a read lock", READ, SYS_TS_E_NOLOCK,
         [](CImeTsfStore* s) {
             SysTsTextChange change = {};
             return s->SetText(0, 1, 2, u"X", 1, &change);
         }},
        {"SetText", WRITE, SYS_S_OK,
         [](CImeTsfStore* s) {
             SysTsTextChange change = {};
             // Two units, at 1 and 2, are replaced by three, so the old end is 3 and the new end 1
             // + 3 = 4. The selection ends up around the new text.
             const SysHResult hr = s->SetText(0, 1, 3, u"XYZ", 3, &change);
             EXPECT_EQ(std::u16string(s->Text()->text), u"hXYZlo");
             EXPECT_EQ(change.start, 1);
             EXPECT_EQ(change.oldEnd, 3);
             EXPECT_EQ(change.newEnd, 4);
             EXPECT_EQ(s->Text()->start, 1u);
             EXPECT_EQ(s->Text()->end, 4u);
             return hr;
         }},
        {"SetText over a range outside the text", WRITE, SYS_S_OK,
         [](CImeTsfStore* s) {
             SysTsTextChange change = {};
             // 99 and -5 become 5 and 0 and then the range [0, 5), so the single unit replaces the
             // whole text.
             const SysHResult hr = s->SetText(0, 99, -5, u"Q", 1, &change);
             EXPECT_EQ(std::u16string(s->Text()->text), u"Q");
             return hr;
         }},
        {"SetText of nothing", WRITE, SYS_E_INVALIDARG,
         [](CImeTsfStore* s) { return s->SetText(0, 1, 2, nullptr, 0, nullptr); }},
        {"InsertTextAtSelection over [2, 4)", WRITE, SYS_S_OK,
         [](CImeTsfStore* s) {
             int32_t start = -7, end = -7;
             SysTsTextChange change = {};
             // Two units replace two, so the old and new ends are both 4, and the reported range
             // is that of the inserted text.
             const SysHResult hr = s->InsertTextAtSelection(0, u"XY", 2, &start, &end, &change);
             EXPECT_EQ(std::u16string(s->Text()->text), u"heXYo");
             EXPECT_EQ(start, 2);
             EXPECT_EQ(end, 4);
             EXPECT_EQ(change.start, 2);
             EXPECT_EQ(change.oldEnd, 4);
             EXPECT_EQ(change.newEnd, 4);
             return hr;
         }},
        {"InsertTextAtSelection without a query", WRITE, SYS_S_OK,
         [](CImeTsfStore* s) {
             int32_t start = -7, end = -7;
             // Without the query the out positions keep their -7. The edit is still made, and the
             // selection's end moves to 2 + 3 = 5.
             const SysHResult hr = s->InsertTextAtSelection(SYS_TS_IAS_NOQUERY, u"XYZ", 3, &start, &end, nullptr);
             EXPECT_EQ(std::u16string(s->Text()->text), u"heXYZo");
             EXPECT_EQ(start, -7);
             EXPECT_EQ(end, -7);
             EXPECT_EQ(s->Text()->end, 5u);
             return hr;
         }},
        {"InsertTextAtSelection, query only", READ, SYS_S_OK,
         [](CImeTsfStore* s) {
             int32_t start = -7, end = -7;
             // A read lock is enough here, because the text passed along is ignored and the
             // present selection is reported.
             const SysHResult hr = s->InsertTextAtSelection(SYS_TS_IAS_QUERYONLY, u"XY", 2, &start, &end, nullptr);
             EXPECT_EQ(std::u16string(s->Text()->text), u"hello");
             EXPECT_EQ(start, 2);
             EXPECT_EQ(end, 4);
             return hr;
         }},
        {"InsertTextAtSelection under a read lock", READ, SYS_TS_E_NOLOCK,
         [](CImeTsfStore* s) { return s->InsertTextAtSelection(0, u"XY", 2, nullptr, nullptr, nullptr); }},
        {"InsertTextAtSelection without a lock", NONE, SYS_TS_E_NOLOCK,
         [](CImeTsfStore* s) { return s->InsertTextAtSelection(0, u"XY", 2, nullptr, nullptr, nullptr); }},
        {"InsertTextAtSelection without text, no query", WRITE, SYS_E_INVALIDARG,
         [](CImeTsfStore* s) {
             // A null text is refused with this flag even for a count of 0, unlike the deleting
             // case below, which passes no flags.
             return s->InsertTextAtSelection(SYS_TS_IAS_NOQUERY, nullptr, 0, nullptr, nullptr, nullptr);
         }},
        {"InsertTextAtSelection, query only and no query", WRITE, SYS_E_INVALIDARG,
         [](CImeTsfStore* s) { return s->InsertTextAtSelection(3, u"XY", 2, nullptr, nullptr, nullptr); }},
        {"InsertTextAtSelection, units that are not there", WRITE, SYS_E_INVALIDARG,
         [](CImeTsfStore* s) { return s->InsertTextAtSelection(0, nullptr, 2, nullptr, nullptr, nullptr); }},
        {"InsertTextAtSelection of a count beyond any text", WRITE, SYS_E_INVALIDARG,
         [](CImeTsfStore* s) {
             // The count must be refused before it enters the length sum, where it could wrap to a
             // small number, and before anything is read from the two-unit text.
             const SysHResult hr = s->InsertTextAtSelection(0, u"XY", 0xFFFFFFFF, nullptr, nullptr, nullptr);
             EXPECT_EQ(std::u16string(s->Text()->text), u"hello");
             return hr;
         }},
        {"InsertTextAtSelection deleting", WRITE, SYS_S_OK,
         [](CImeTsfStore* s) {
             // Nothing in place of [2, 4) removes the two l's and leaves "heo".
             const SysHResult hr = s->InsertTextAtSelection(0, nullptr, 0, nullptr, nullptr, nullptr);
             EXPECT_EQ(std::u16string(s->Text()->text), u"heo");
             return hr;
         }},
        {"QueryInsert", NONE, SYS_S_OK,
         [](CImeTsfStore* s) {
             int32_t start = 0, end = 0;
             // The count of 5 plays no part in the answer; the range comes back as it was given.
             const SysHResult hr = s->QueryInsert(1, 3, 5, &start, &end);
             EXPECT_EQ(start, 1);
             EXPECT_EQ(end, 3);
             return hr;
         }},
        {"QueryInsert backwards", NONE, SYS_E_INVALIDARG,
         [](CImeTsfStore* s) {
             int32_t start = 0, end = 0;
             return s->QueryInsert(3, 1, 0, &start, &end);
         }},
        {"QueryInsert beyond the end", NONE, SYS_E_INVALIDARG,
         [](CImeTsfStore* s) {
             int32_t start = 0, end = 0;
             // The length is 5, so an end of 6 is the first one to be refused.
             return s->QueryInsert(0, 6, 0, &start, &end);
         }},
        {"QueryInsert before the start", NONE, SYS_E_INVALIDARG,
         [](CImeTsfStore* s) {
             int32_t start = 0, end = 0;
             return s->QueryInsert(-1, 2, 0, &start, &end);
         }},
        {"GetEndACP without a lock", NONE, SYS_TS_E_NOLOCK,
         [](CImeTsfStore* s) {
             int32_t end = 0;
             return s->GetEndACP(&end);
         }},
        {"GetEndACP", READ, SYS_S_OK,
         [](CImeTsfStore* s) {
             int32_t end = 0;
             const SysHResult hr = s->GetEndACP(&end);
             EXPECT_EQ(end, 5);
             return hr;
         }},
        {"GetStatus", NONE, SYS_S_OK,
         [](CImeTsfStore* s) {
             SysTsStatus status = {9, 9};
             const SysHResult hr = s->GetStatus(&status);
             EXPECT_EQ(status.dynamicFlags, 0u);
             EXPECT_EQ(status.staticFlags, SYS_TS_SS_REGIONS);
             return hr;
         }},
        {"GetActiveView", NONE, SYS_S_OK,
         [](CImeTsfStore* s) {
             uint32_t view = 9;
             const SysHResult hr = s->GetActiveView(&view);
             EXPECT_EQ(view, 0u);
             return hr;
         }},
        // Formatted text
        {"GetFormattedText without a lock", NONE, SYS_TS_E_NOLOCK,
         [](CImeTsfStore* s) {
             CSysDataObject* data = nullptr;
             return s->GetFormattedText(0, -1, &data);
         }},
        {"GetFormattedText into nothing", READ, SYS_E_INVALIDARG,
         [](CImeTsfStore* s) { return s->GetFormattedText(0, -1, nullptr); }},
        {"GetFormattedText beyond the end", READ, SYS_TS_E_INVALIDPOS,
         [](CImeTsfStore* s) {
             CSysDataObject* data = nullptr;
             // GetText inside the store refuses start 7, and the data pointer must be null on that
             // way out as well.
             const SysHResult hr = s->GetFormattedText(7, -1, &data);
             EXPECT_EQ(data, nullptr);
             return hr;
         }},
        // Not there
        {"GetEmbedded", READ, SYS_E_NOTIMPL,
         [](CImeTsfStore* s) {
             CSysUnknown* object = nullptr;
             return s->GetEmbedded(0, SYS_GUID_NULL, SYS_IID_UNKNOWN, &object);
         }},
        {"QueryInsertEmbedded", NONE, SYS_S_OK,
         [](CImeTsfStore* s) {
             bool insertable = true;
             // The call succeeds and the answer is no, which agrees with the two insert methods
             // for embedded objects refusing below.
             const SysHResult hr = s->QueryInsertEmbedded(nullptr, nullptr, &insertable);
             EXPECT_FALSE(insertable);
             return hr;
         }},
        {"InsertEmbedded", WRITE, SYS_E_NOTIMPL,
         [](CImeTsfStore* s) { return s->InsertEmbedded(0, 0, 0, nullptr, nullptr); }},
        {"InsertEmbeddedAtSelection", WRITE, SYS_E_NOTIMPL,
         [](CImeTsfStore* s) { return s->InsertEmbeddedAtSelection(0, nullptr, nullptr, nullptr, nullptr); }},
        {"RequestAttrsTransitioningAtPosition", READ, SYS_E_NOTIMPL,
         [](CImeTsfStore* s) { return s->RequestAttrsTransitioningAtPosition(0, 0, nullptr, 0); }},
        {"FindNextAttrTransition", READ, SYS_E_NOTIMPL,
         [](CImeTsfStore* s) {
             return s->FindNextAttrTransition(0, 0, 0, nullptr, 0, nullptr, nullptr, nullptr);
         }},
        {"GetACPFromPoint", READ, SYS_E_NOTIMPL,
         [](CImeTsfStore* s) { return s->GetACPFromPoint(0, 0, 0, 0, nullptr); }},
    };
    // A fresh store for each row keeps edits from leaking into the next. After the call the store
    // must be unlocked, whatever the result was.
    for (const StoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        Store s;
        EXPECT_EQ(s.Run(c.lock, [&] { return c.call(s.store); }), c.result);
        EXPECT_FALSE(s.store->Locked());
    }
}

// Drives RequestLock from inside a grant. Under a read lock a write is queued, a synchronous
// request is turned away through session and a further read fails. Under the write lock another
// write fails too.
TEST_F(ImeTsfStore, LocksAreQueuedOrRefused) {
    Store s;
    SysHResult inner = SYS_S_OK;
    std::vector<std::string> steps;
    // A read-write request during a read lock waits for it to end.
    s.sink->grant = [&](uint32_t flags) {
        if (flags == SYS_TS_LF_READ) {
            steps.push_back("read");
            // S_OK here means that the request was taken; inner tells that the grant comes later.
            EXPECT_EQ(s.store->RequestLock(SYS_TS_LF_READWRITE, &inner), SYS_S_OK);
            EXPECT_EQ(inner, SYS_TS_S_ASYNC);
            EXPECT_EQ(s.store->RequestLock(SYS_TS_LF_READ | SYS_TS_LF_SYNC, &inner), SYS_S_OK);
            EXPECT_EQ(inner, SYS_TS_E_SYNCHRONOUS);
            // A plain read is neither synchronous nor a step up to writing, so it is not queued,
            // although a read lock is already held.
            EXPECT_EQ(s.store->RequestLock(SYS_TS_LF_READ, &inner), SYS_E_FAIL);
            steps.push_back("read ends");
        } else {
            steps.push_back("write");
            EXPECT_TRUE(s.store->Locked());
            // Nothing more while writing.
            EXPECT_EQ(s.store->RequestLock(SYS_TS_LF_READWRITE, &inner), SYS_E_FAIL);
            // The selection is still [2, 4), so "!" replaces the two l's and the text becomes
            // "he!o".
            EXPECT_EQ(s.store->InsertTextAtSelection(0, u"!", 1, nullptr, nullptr, nullptr), SYS_S_OK);
        }
        return SYS_S_OK;
    };
    SysHResult session = SYS_E_UNEXPECTED;
    EXPECT_EQ(s.store->RequestLock(SYS_TS_LF_READ, &session), SYS_S_OK);
    EXPECT_EQ(session, SYS_S_OK);
    // "read ends" standing before "write" proves that the queued grant ran after the read grant
    // had returned and not inside the request.
    EXPECT_EQ(steps, (std::vector<std::string>{"read", "read ends", "write"}));
    // Both grants happen within the single outer RequestLock, the second one from Unlock.
    EXPECT_EQ(s.sink->grants, (std::vector<uint32_t>{SYS_TS_LF_READ, SYS_TS_LF_READWRITE}));
    EXPECT_EQ(s.Text(), u"he!o");
    EXPECT_EQ(s.sink->layoutChanges, 1);   // after the edit's lock
    EXPECT_FALSE(s.store->Locked());

    // The grant's result comes back as the session's.
    s.sink->grant = [](uint32_t) { return SYS_E_NOTIMPL; };
    EXPECT_EQ(s.store->RequestLock(SYS_TS_LF_READ, &session), SYS_S_OK);
    EXPECT_EQ(session, SYS_E_NOTIMPL);
    s.sink->grant = nullptr;
    // The sink is still advised here. Without one the call would fail earlier, with a different
    // code.
    EXPECT_EQ(s.store->RequestLock(SYS_TS_LF_READ, nullptr), SYS_E_INVALIDARG);
}

// The control's calls inside a grant are ignored, and the same calls outside one take effect.
TEST_F(ImeTsfStore, TheEditControlsWaitForTheInputProcessor) {
    Store s;
    s.sink->grant = [&](uint32_t) {
        s.store->SetControlText(u"other", 6);
        s.store->SetControlSelection(0, 0, 0);
        return SYS_S_OK;
    };
    SysHResult session = SYS_E_FAIL;
    s.store->RequestLock(SYS_TS_LF_READWRITE, &session);
    EXPECT_EQ(s.Text(), u"hello");
    // The start would be 0 had the selection call inside the grant been taken.
    EXPECT_EQ(s.store->Text()->start, 2u);
    // Outside a lock they take, and the selection stays within the text.
    s.store->SetControlText(u"ab", 3);
    EXPECT_EQ(s.Text(), u"ab");
    // The selection was [2, 4) and "ab" has length 2, so both ends become 2.
    EXPECT_EQ(s.store->Text()->start, 2u);
    EXPECT_EQ(s.store->Text()->end, 2u);
    // 9 and 1 come in reverse and reach past the text: ordered they are [1, 9), clamped to length
    // 2 they are [1, 2). The caret of 7 is stored as it is.
    s.store->SetControlSelection(7, 9, 1);
    EXPECT_EQ(s.store->Text()->cursor, 7u);
    EXPECT_EQ(s.store->Text()->start, 1u);
    EXPECT_EQ(s.store->Text()->end, 2u);
}

// Follows the sinks' reference counts through good and refused calls. Both start at 1, the test's
// own reference, and must come back to 1.
TEST_F(ImeTsfStore, Sinks) {
    CImeTsfStore* store = new CImeTsfStore(nullptr);
    LockSink* a = new LockSink;
    LockSink* b = new LockSink;
    SysHResult session = SYS_S_OK;
    EXPECT_EQ(store->RequestLock(SYS_TS_LF_READ, &session), SYS_E_UNEXPECTED);
    // The object is a proper sink, so it is the interface id that is refused. The count of 4 after
    // the good call below also shows that this attempt kept no reference.
    EXPECT_EQ(store->AdviseSink(SYS_IID_TF_TEXTEDITSINK, a->Unknown(), 1), SYS_E_INVALIDARG);
    EXPECT_EQ(store->AdviseSink(SYS_IID_TEXTSTOREACPSINK, nullptr, 1), SYS_E_INVALIDARG);
    EXPECT_EQ(store->AdviseSink(SYS_IID_TEXTSTOREACPSINK, a->Unknown(), 1), SYS_S_OK);
    EXPECT_EQ(a->refs, 4u);   // the sink and its two interfaces
    // The same sink with another mask succeeds without taking further references.
    EXPECT_EQ(store->AdviseSink(SYS_IID_TEXTSTOREACPSINK, a->Unknown(), SYS_TS_AS_ALL_SINKS), SYS_S_OK);
    EXPECT_EQ(a->refs, 4u);
    // A second sink is turned away while the first is installed, and it cannot unadvise the first
    // one either.
    EXPECT_EQ(store->AdviseSink(SYS_IID_TEXTSTOREACPSINK, b->Unknown(), 1), SYS_CONNECT_E_ADVISELIMIT);
    EXPECT_EQ(store->UnadviseSink(b->Unknown()), SYS_CONNECT_E_NOCONNECTION);
    EXPECT_EQ(store->UnadviseSink(nullptr), SYS_CONNECT_E_NOCONNECTION);
    EXPECT_EQ(store->UnadviseSink(a->Unknown()), SYS_S_OK);
    EXPECT_EQ(a->refs, 1u);
    EXPECT_EQ(store->UnadviseSink(a->Unknown()), SYS_CONNECT_E_NOCONNECTION);
    // Works now because the first sink was unadvised, which frees the single place.
    EXPECT_EQ(store->AdviseSink(SYS_IID_TEXTSTOREACPSINK, b->Unknown(), 1), SYS_S_OK);
    // A store let go with its sink still there lets the sink go too.
    EXPECT_EQ(store->Release(), 0u);
    // The store's destructor gave back its three references, which leaves the test's own.
    EXPECT_EQ(b->refs, 1u);
    a->Release();
    b->Release();

    // The interfaces it answers for.
    store = new CImeTsfStore(nullptr);
    void* p = nullptr;
    EXPECT_EQ(store->QueryInterface(SYS_IID_TEXTSTOREACP, &p), SYS_S_OK);
    // A void pointer carries no type to adjust by, so the store must have returned the address of
    // exactly this base. Comparing with store converts it to the same base.
    EXPECT_EQ(static_cast<CSysTextStoreAcp*>(p), store);
    static_cast<CSysUnknown*>(p)->Release();
    EXPECT_EQ(store->QueryInterface(SYS_IID_TF_CONTEXTOWNERCOMPOSITIONSINK, &p), SYS_S_OK);
    EXPECT_EQ(static_cast<CSysTfContextOwnerCompositionSink*>(p), store);
    static_cast<CSysUnknown*>(p)->Release();
    // A pointer that is not null, to show that a refused query clears it.
    p = &p;
    EXPECT_EQ(store->QueryInterface(SYS_IID_DATAOBJECT, &p), SYS_E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    // A null out pointer has its own code, even for an interface the store does have.
    EXPECT_EQ(store->QueryInterface(SYS_IID_UNKNOWN, nullptr), SYS_E_POINTER);
    EXPECT_EQ(store->Release(), 0u);
}

// Requests are remembered in the store and fetched separately. The steps check what a request
// leaves behind, what a fetch clears and in which order the answers come.
TEST_F(ImeTsfStore, Attributes) {
    Store s;
    // Lists vertical writing ahead of the mode bias, with an id between them that the store does
    // not have. The answers must skip that one and follow the store's table, so the mode bias
    // comes first.
    const SysGuid wanted[] = {SYS_TSATTRID_TEXT_VERTICALWRITING, SYS_GUID_PROP_ATTRIBUTE, SYS_GUID_PROP_MODEBIAS};
    SysTsAttrVal values[3] = {};
    uint32_t fetched = 9;
    // Nothing was requested yet, so the seeded 9 must become 0.
    EXPECT_EQ(s.store->RetrieveRequestedAttrs(3, values, &fetched), SYS_S_OK);
    EXPECT_EQ(fetched, 0u);

    ASSERT_EQ(s.store->RequestSupportedAttrs(0, 3, wanted), SYS_S_OK);
    EXPECT_EQ(s.store->RetrieveRequestedAttrs(3, values, &fetched), SYS_S_OK);
    ASSERT_EQ(fetched, 2u);   // the ones the store has, in its order
    EXPECT_TRUE(TsfIs(values[0].attr, SYS_GUID_PROP_MODEBIAS));
    EXPECT_EQ(values[0].overlapId, 0u);
    EXPECT_EQ(values[0].value.vt, SYS_VT_I4);
    EXPECT_EQ(values[0].value.lVal, 0);   // no category manager: no atom
    EXPECT_TRUE(TsfIs(values[1].attr, SYS_TSATTRID_TEXT_VERTICALWRITING));
    EXPECT_EQ(values[1].value.vt, SYS_VT_BOOL);
    EXPECT_FALSE(values[1].value.boolVal);
    EXPECT_EQ(s.store->RetrieveRequestedAttrs(3, values, &fetched), SYS_S_OK);
    EXPECT_EQ(fetched, 0u);   // retrieved ones are cleared

    // One at a time; a new request clears the old.
    const SysGuid orientation[] = {SYS_TSATTRID_TEXT_ORIENTATION, SYS_TSATTRID_TEXT_VERTICALWRITING};
    // 5 is the end of "hello" and still a valid position. The want-value flag takes the other
    // path, where the answer is read from the default.
    ASSERT_EQ(s.store->RequestAttrsAtPosition(5, 2, orientation, SYS_TS_ATTR_FIND_WANT_VALUE), SYS_S_OK);
    // Room for one value takes the orientation, the earlier entry in the table, and leaves
    // vertical writing requested.
    EXPECT_EQ(s.store->RetrieveRequestedAttrs(1, values, &fetched), SYS_S_OK);
    ASSERT_EQ(fetched, 1u);
    EXPECT_TRUE(TsfIs(values[0].attr, SYS_TSATTRID_TEXT_ORIENTATION));
    EXPECT_EQ(values[0].value.vt, SYS_VT_I4);
    EXPECT_EQ(values[0].value.lVal, 0);
    ASSERT_EQ(s.store->RequestAttrsAtPosition(0, 1, wanted, 0), SYS_S_OK);
    EXPECT_EQ(s.store->RetrieveRequestedAttrs(3, values, &fetched), SYS_S_OK);
    ASSERT_EQ(fetched, 1u);
    EXPECT_TRUE(TsfIs(values[0].attr, SYS_TSATTRID_TEXT_VERTICALWRITING));

    // The length is 5, so 6 is just past the last valid position. The position is tested before
    // the list of attributes.
    EXPECT_EQ(s.store->RequestAttrsAtPosition(6, 1, wanted, 0), SYS_TS_E_INVALIDPOS);
    EXPECT_EQ(s.store->RequestAttrsAtPosition(-1, 1, wanted, 0), SYS_TS_E_INVALIDPOS);
    // A count above 0 needs a list here, just as it needs room for values in the call below.
    EXPECT_EQ(s.store->RequestSupportedAttrs(0, 2, nullptr), SYS_E_INVALIDARG);
    EXPECT_EQ(s.store->RetrieveRequestedAttrs(1, nullptr, &fetched), SYS_E_INVALIDARG);
}

// The store reads the atom when it is built, so the framework has to be started before the store
// is made.
TEST_F(ImeTsfStore, TheModeBiasDefaultIsTheNullAtom) {
    ime.SetTsfAvailable(true);
    ASSERT_TRUE(ImeTsfStart());
    uint32_t atom = 0;
    // The test relies on registering one id twice giving the same atom, here and in the store's
    // constructor.
    ASSERT_EQ(ImeTsfCategoryMgr()->RegisterGUID(SYS_GUID_NULL, &atom), SYS_S_OK);
    {
        // The inner scope ends the store before ImeTsfStop, so it does not outlive the managers it
        // was built with.
        Store s;
        ASSERT_EQ(s.store->RequestSupportedAttrs(0, 1, &SYS_GUID_PROP_MODEBIAS), SYS_S_OK);
        SysTsAttrVal value = {};
        uint32_t fetched = 0;
        ASSERT_EQ(s.store->RetrieveRequestedAttrs(1, &value, &fetched), SYS_S_OK);
        ASSERT_EQ(fetched, 1u);
        EXPECT_EQ(value.value.lVal, int32_t(atom));
        // 0 is also what a store falls back to without a manager, so the comparison above proves
        // something only if the atom is not 0.
        EXPECT_NE(atom, 0u);
    }
    ImeTsfStop();
}

// Compares what the store reports with the window's own client rectangle, moved by the screen
// position of its origin.
TEST_F(ImeTsfStore, Extents) {
    SysHwnd window = TsfTestWindow();
    SysRect client = {};
    ASSERT_TRUE(SysGetClientRect(window, &client));
    // The client area's origin on the screen, to be added to client coordinates: a caret left edge
    // of 10 is expected at origin.x + 10.
    SysPoint origin = {0, 0};
    ASSERT_TRUE(SysClientToScreen(window, &origin));
    {
        Store s(window);
        SysRect rect = {1, 1, 1, 1};
        bool clipped = true;
        s.store->SetCaretRect({10, 20, 12, 40});
        // The arguments and the window are good, so the missing lock is what refuses the call.
        EXPECT_EQ(s.store->GetTextExt(0, 0, 1, &rect, &clipped), SYS_TS_E_NOLOCK);
        EXPECT_EQ(s.Run(READ, [&] { return s.store->GetTextExt(0, 0, 5, &rect, &clipped); }), SYS_S_OK);
        EXPECT_EQ(rect.left, origin.x + 10);
        EXPECT_EQ(rect.top, origin.y + 20);
        EXPECT_EQ(rect.right, origin.x + 12);
        EXPECT_EQ(rect.bottom, origin.y + 40);
        EXPECT_FALSE(clipped);
        // The caret reaches two units past the right edge of the client area, which is enough to
        // count as clipped. It is reported all the same.
        s.store->SetCaretRect({client.right - 2, 20, client.right + 2, 40});
        EXPECT_EQ(s.Run(READ, [&] { return s.store->GetTextExt(0, 3, 3, &rect, &clipped); }), SYS_S_OK);
        EXPECT_TRUE(clipped);
        // View 1 does not exist; 0 is the one view that GetActiveView names.
        EXPECT_EQ(s.Run(READ, [&] { return s.store->GetTextExt(1, 0, 1, &rect, &clipped); }), SYS_E_INVALIDARG);
        EXPECT_EQ(s.Run(READ, [&] { return s.store->GetTextExt(0, 0, 1, nullptr, &clipped); }), SYS_E_INVALIDARG);

        // Needs no lock, because it reports the window and not the text.
        EXPECT_EQ(s.store->GetScreenExt(0, &rect), SYS_S_OK);
        EXPECT_EQ(rect.left, origin.x);
        EXPECT_EQ(rect.top, origin.y);
        EXPECT_EQ(rect.right, origin.x + client.right);
        EXPECT_EQ(rect.bottom, origin.y + client.bottom);
        EXPECT_EQ(s.store->GetScreenExt(1, &rect), SYS_E_INVALIDARG);
        EXPECT_EQ(rect.right, 0);   // zeroed first
        EXPECT_EQ(s.store->GetScreenExt(0, nullptr), SYS_E_INVALIDARG);

        SysHwnd got = nullptr;
        EXPECT_EQ(s.store->GetWnd(0, &got), SYS_S_OK);
        EXPECT_EQ(got, window);
        EXPECT_EQ(s.store->GetWnd(1, &got), SYS_E_INVALIDARG);
    }
    {
        Store s;   // no window: no layout
        SysRect rect = {};
        bool clipped = false;
        // The lock is held and the arguments are good, so the missing window alone gives this
        // code.
        EXPECT_EQ(s.Run(READ, [&] { return s.store->GetTextExt(0, 0, 1, &rect, &clipped); }), SYS_TS_E_NOLAYOUT);
        EXPECT_EQ(s.store->GetScreenExt(0, &rect), SYS_TS_E_NOLAYOUT);
        // Seeded with a real window to show that GetWnd succeeds and writes null over it.
        SysHwnd got = window;
        EXPECT_EQ(s.store->GetWnd(0, &got), SYS_S_OK);
        EXPECT_EQ(got, nullptr);
    }
    SysDestroyWindow(window);
    EXPECT_EQ(SysUserTestReset(), 0u);
}

// ---------------------------------------------------------------------------
// The data object

std::u16string MediumText(const SysStgMedium& medium) {
    const auto* p = static_cast<const char16_t*>(SysGlobalLock(medium.global));
    std::u16string text = p ? p : u"<none>";
    EXPECT_EQ(SysGlobalSize(medium.global), (text.size() + 1) * 2);
    SysGlobalUnlock(medium.global);
    return text;
}

// Each range over "hello" is fetched as a data object and read after the lock has ended, so the
// object must work without it.
TEST_F(ImeTsfStore, FormattedTextAsADataObject) {
    Store s;
    // An end of -1, or any end before the start, means the end of the text: 4 with 2 gives "o". 99
    // is cut to the length, and a start of 5 gives an empty text instead of an error.
    const struct {
        int32_t start, end;
        const char16_t* text;
    } ranges[] = {{1, -1, u"ello"}, {1, 3, u"el"}, {1, 99, u"ello"}, {4, 2, u"o"}, {5, -1, u""}};
    for (const auto& r : ranges) {
        SCOPED_TRACE(r.start);
        CSysDataObject* data = nullptr;
        ASSERT_EQ(s.Run(READ, [&] { return s.store->GetFormattedText(r.start, r.end, &data); }), SYS_S_OK);
        ASSERT_NE(data, nullptr);
        SysFormatEtc format = {SYS_CF_UNICODETEXT, nullptr, SYS_DVASPECT_CONTENT, -1, SYS_TYMED_HGLOBAL};
        SysStgMedium medium = {};
        ASSERT_EQ(data->GetData(&format, &medium), SYS_S_OK);
        EXPECT_EQ(medium.tymed, SYS_TYMED_HGLOBAL);
        // No releaser means that the block belongs to the receiver, so the test frees it through
        // SysReleaseStgMedium.
        EXPECT_EQ(medium.releaser, nullptr);
        EXPECT_EQ(MediumText(medium), r.text);
        SysReleaseStgMedium(&medium);
        // The test's reference must be the last one; neither the store nor the medium keeps the
        // object.
        EXPECT_EQ(data->Release(), 0u);
    }
}

// Checks the result codes of the data object's methods, then its behaviour when global memory runs
// out. The codes differ between methods for the same bad format, so each is checked on its own.
TEST_F(ImeTsfStore, DataObjectCodes) {
    CSysDataObject* data = nullptr;
    ASSERT_EQ(CImeTsfDataObject::Create(u"abc", 3, &data), SYS_S_OK);
    // The format that is offered. The three after it change one field each, the clipboard format,
    // the aspect and the medium, so that a refusal can be traced to that field.
    const SysFormatEtc text = {SYS_CF_UNICODETEXT, nullptr, SYS_DVASPECT_CONTENT, -1, SYS_TYMED_HGLOBAL};
    const SysFormatEtc bitmap = {2, nullptr, SYS_DVASPECT_CONTENT, -1, SYS_TYMED_HGLOBAL};
    const SysFormatEtc noAspect = {SYS_CF_UNICODETEXT, nullptr, 4, -1, SYS_TYMED_HGLOBAL};
    const SysFormatEtc file = {SYS_CF_UNICODETEXT, nullptr, SYS_DVASPECT_CONTENT, -1, 2};

    SysStgMedium medium = {};
    EXPECT_EQ(data->GetData(&bitmap, &medium), SYS_E_INVALIDARG);
    EXPECT_EQ(data->GetData(nullptr, &medium), SYS_E_INVALIDARG);

    // Into the caller's block.
    struct HereCase {
        // The text "abc" with its closing zero needs 8 bytes. The rows try exactly 8, then 20, and
        // 7, one byte short. A block of 0 bytes cannot be locked, and a medium type of 4 alone
        // lacks the global memory bit that the "roomy" row has.
        const char* name;
        const SysFormatEtc* format;
        uint32_t tymed;
        uint32_t flags;
        size_t bytes;
        SysHResult result;
    } here[] = {
        {"fits", &text, SYS_TYMED_HGLOBAL, SYS_GMEM_MOVEABLE, 8, SYS_S_OK},
        {"roomy", &text, SYS_TYMED_HGLOBAL | 4, SYS_GMEM_FIXED, 20, SYS_S_OK},
        {"another format", &bitmap, SYS_TYMED_HGLOBAL, SYS_GMEM_MOVEABLE, 8, SYS_DV_E_CLIPFORMAT},
        {"not global memory", &text, 4, SYS_GMEM_MOVEABLE, 8, SYS_DV_E_TYMED},
        {"cannot be locked", &text, SYS_TYMED_HGLOBAL, SYS_GMEM_MOVEABLE, 0, SYS_E_FAIL},
        {"too small", &text, SYS_TYMED_HGLOBAL, SYS_GMEM_MOVEABLE, 7, SYS_STG_E_MEDIUMFULL},
    };
    for (const HereCase& c : here) {
        SCOPED_TRACE(c.name);
        // The test owns this block throughout: GetDataHere fills it but does not replace it, so it
        // is freed below whatever the result was.
        SysStgMedium m = {c.tymed, SysGlobalAlloc(c.flags, c.bytes), nullptr};
        EXPECT_EQ(data->GetDataHere(c.format, &m), c.result);
        if (c.result == SYS_S_OK) {
            const auto* p = static_cast<const char16_t*>(SysGlobalLock(m.global));
            // Read up to the first zero, so this also checks that the closing zero was written,
            // even in the block with room to spare.
            EXPECT_EQ(std::u16string(p), u"abc");
            SysGlobalUnlock(m.global);
        }
        SysGlobalFree(m.global);
    }
    // The right medium type without a block gives the same code as a block that cannot be locked.
    SysStgMedium none = {SYS_TYMED_HGLOBAL, nullptr, nullptr};
    EXPECT_EQ(data->GetDataHere(&text, &none), SYS_E_FAIL);

    EXPECT_EQ(data->QueryGetData(&text), SYS_S_OK);
    EXPECT_EQ(data->QueryGetData(&noAspect), SYS_DV_E_DVASPECT);
    // The same format gets the clipboard format code from GetDataHere above but the medium code
    // here.
    EXPECT_EQ(data->QueryGetData(&bitmap), SYS_DV_E_TYMED);
    EXPECT_EQ(data->QueryGetData(&file), SYS_DV_E_TYMED);

    SysFormatEtc out = {};
    SysFormatEtc withDevice = text;
    // The device pointer just has to be other than null, to show that the canonical format drops
    // it and keeps the rest.
    withDevice.targetDevice = &out;
    EXPECT_EQ(data->GetCanonicalFormatEtc(&withDevice, &out), SYS_DATA_S_SAMEFORMATETC);
    EXPECT_EQ(out.targetDevice, nullptr);
    EXPECT_EQ(out.format, SYS_CF_UNICODETEXT);
    EXPECT_EQ(data->GetCanonicalFormatEtc(&text, nullptr), SYS_E_INVALIDARG);

    CSysUnknown* object = nullptr;
    uint32_t cookie = 0;
    // These are refused as not implemented, so medium, which still holds no block, is not expected
    // to change.
    EXPECT_EQ(data->SetData(&text, &medium, false), SYS_E_NOTIMPL);
    EXPECT_EQ(data->EnumFormatEtc(1, &object), SYS_E_NOTIMPL);
    EXPECT_EQ(data->DAdvise(&text, 0, nullptr, &cookie), SYS_E_NOTIMPL);
    EXPECT_EQ(data->DUnadvise(cookie), SYS_E_NOTIMPL);
    EXPECT_EQ(data->EnumDAdvise(&object), SYS_E_NOTIMPL);

    void* p = nullptr;
    EXPECT_EQ(data->QueryInterface(SYS_IID_DATAOBJECT, &p), SYS_S_OK);
    static_cast<CSysUnknown*>(p)->Release();
    EXPECT_EQ(data->QueryInterface(SYS_IID_TEXTSTOREACP, &p), SYS_E_NOINTERFACE);
    EXPECT_EQ(data->Release(), 0u);

    // Out of memory, for the text and for the medium.
    ime.TsfFailGlobalAlloc(true);
    EXPECT_EQ(CImeTsfDataObject::Create(u"abc", 3, &data), SYS_E_OUTOFMEMORY);
    // data still held the address of the released object, so null shows that a failed Create
    // clears it.
    EXPECT_EQ(data, nullptr);
    ime.TsfFailGlobalAlloc(false);
    ASSERT_EQ(CImeTsfDataObject::Create(u"", 0, &data), SYS_S_OK);
    EXPECT_EQ(ime.TsfLiveGlobals(), 0);   // an empty text holds no block
    ime.TsfFailGlobalAlloc(true);
    // An empty text needs no block in the object, but the medium needs one for the closing zero,
    // so it is this call that runs out of memory.
    EXPECT_EQ(data->GetData(&text, &medium), SYS_E_OUTOFMEMORY);
    ime.TsfFailGlobalAlloc(false);
    ASSERT_EQ(data->GetData(&text, &medium), SYS_S_OK);
    EXPECT_EQ(MediumText(medium), u"");
    SysReleaseStgMedium(&medium);
    EXPECT_EQ(data->Release(), 0u);

    Store s;
    ime.TsfFailGlobalAlloc(true);
    // The failure inside Create must come back as the session's result, with the data pointer
    // cleared by the store.
    EXPECT_EQ(s.Run(READ, [&] { return s.store->GetFormattedText(0, -1, &data); }), SYS_E_OUTOFMEMORY);
    EXPECT_EQ(data, nullptr);
    ime.TsfFailGlobalAlloc(false);
}

// ---------------------------------------------------------------------------
// Compositions: what the input processor hands the composition owner and
// the edit sink, however wrong

class Range final : public TsfTestObject<CSysTfRangeAcp> {
public:
    // Takes whatever extents a test gives, negative or past the text included, because the store
    // must cope with them.
    Range(int32_t start, int32_t length, bool fail = false) : start(start), length(length), fail(fail) {}
    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        // One pointer can answer for both range ids, because the position-based range derives from
        // the plain one.
        if (TsfIs(iid, SYS_IID_UNKNOWN) || TsfIs(iid, SYS_IID_TF_RANGE) || TsfIs(iid, SYS_IID_TF_RANGEACP))
            return Give(static_cast<CSysTfRangeAcp*>(this), out);
        return None(out);
    }
    SysHResult GetExtent(int32_t* s, int32_t* n) override {
        // Returns before writing, so the caller's variables keep what they held and must not be
        // used.
        if (fail)
            return SYS_E_FAIL;
        *s = start;
        *n = length;
        return SYS_S_OK;
    }
    int32_t start, length;
    bool fail;
};

class View final : public TsfTestObject<CSysTfCompositionView> {
public:
    View(int32_t start, int32_t length, bool fail = false) : start(start), length(length), fail(fail) {}
    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        if (TsfIs(iid, SYS_IID_UNKNOWN) || TsfIs(iid, SYS_IID_TF_COMPOSITIONVIEW))
            return Give(static_cast<CSysTfCompositionView*>(this), out);
        return None(out);
    }
    // Makes a new range for the caller on each call, who then has to release it.
    SysHResult GetRange(CSysTfRange** range) override {
        if (fail)
            return SYS_E_FAIL;
        *range = new Range(start, length);
        return SYS_S_OK;
    }
    int32_t start, length;
    bool fail;
};

// Updates the composition from old to new extents.
void Update(CImeTsfStore* store, int32_t oldStart, int32_t oldLength, int32_t start, int32_t length) {
    // The view stands for the extents before the update and the range for those after it, as the
    // composition owner is told of them. The references released below are the ones this helper
    // made.
    View* view = new View(oldStart, oldLength);
    Range* range = new Range(start, length);
    EXPECT_EQ(store->OnUpdateComposition(view, range), SYS_S_OK);
    view->Release();
    range->Release();
}

// Follows one composition from start to end, with extents that do not fit the text, calls that
// fail and views that cannot be read.
TEST_F(ImeTsfStore, CompositionOwner) {
    Store s;
    // A composition that starts empty at 2.
    View* view = new View(2, 0);
    bool ok = false;
    EXPECT_EQ(s.store->OnStartComposition(view, &ok), SYS_S_OK);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(s.store->Composing());
    // Without a place for its answer the start is refused, and the composition begun above goes
    // on.
    EXPECT_EQ(s.store->OnStartComposition(view, nullptr), SYS_E_INVALIDARG);
    EXPECT_EQ(s.store->OnUpdateComposition(view, nullptr), SYS_S_OK);   // no range: nothing
    EXPECT_EQ(s.store->CompositionLength(), 0u);
    view->Release();

    // Old and new extents are given as start and length. The first row takes 1 with length 3,
    // "ell". -5 with length 6 ends at 1, so it is cut to "h". A length of -2 leaves nothing at 4,
    // and INT32_MAX from 0 covers the whole text.
    const struct {
        const char* name;
        int32_t oldStart, oldLength, start, length;
        uint32_t caret;   // before: 4
        uint32_t compStart;
        const char16_t* string;
    } updates[] = {
        {"inside", 2, 0, 1, 3, 4, 1, u"ell"},
        {"the front converted", 1, 3, 3, 1, 4, 3, u"l"},
        {"past the end", 2, 0, 3, 100, 4, 3, u"lo"},
        {"before the start", 2, 0, -5, 6, 4, 0, u"h"},
        {"backwards", 2, 0, 4, -2, 4, 4, u""},
        {"all of it", 2, 0, 0, INT32_MAX, 4, 0, u"hello"},
        {"the caret follows what is left", 0, 5, 5, 0, 5, 5, u""},
    };
    for (const auto& u : updates) {
        SCOPED_TRACE(u.name);
        // Puts the caret back to 4 for each row, because the last one is expected to move it to 5.
        s.store->SetControlSelection(4, 2, 4);
        Update(s.store, u.oldStart, u.oldLength, u.start, u.length);
        EXPECT_EQ(s.store->Text()->cursor, u.caret);
        EXPECT_EQ(s.store->CompositionStart(), u.compStart);
        EXPECT_EQ(std::u16string(s.store->CompositionString()), u.string);
    }

    // A composition longer than the kept string.
    const std::u16string longText(300, u'a');
    // 300 letters and the closing zero make 301.
    s.store->SetControlText(longText.c_str(), 301);
    Update(s.store, 0, 0, 10, 290);
    // Of 290 units, 255 are kept. The length reported is that of the kept string, not of the
    // range.
    EXPECT_EQ(s.store->CompositionLength(), 255u);
    EXPECT_EQ(std::u16string(s.store->CompositionString()), std::u16string(255, u'a'));
    // Failing calls change nothing.
    View* broken = new View(0, 0, true);
    Range* range = new Range(0, 3);
    EXPECT_EQ(s.store->OnUpdateComposition(broken, range), SYS_S_OK);
    // The view can be read now and the range cannot, the other way round from the call above.
    range->fail = true;
    view = new View(0, 0);
    EXPECT_EQ(s.store->OnUpdateComposition(view, range), SYS_S_OK);
    // Still the values of the long update, so neither failure got half way.
    EXPECT_EQ(s.store->CompositionStart(), 10u);
    EXPECT_EQ(s.store->CompositionLength(), 255u);
    range->Release();
    view->Release();

    // The end: the caret to the selection's end, the composition gone.
    s.store->SetControlSelection(0, 12, 14);
    view = new View(10, 4);
    EXPECT_EQ(s.store->OnEndComposition(view), SYS_S_OK);
    view->Release();
    EXPECT_FALSE(s.store->Composing());
    // The caret was 0 and the selection [12, 14), so 14 shows that it moved. The composition's
    // start follows it and its length is 0.
    EXPECT_EQ(s.store->Text()->cursor, 14u);
    EXPECT_EQ(s.store->CompositionStart(), 14u);
    EXPECT_EQ(s.store->CompositionLength(), 0u);
    EXPECT_EQ(std::u16string(s.store->CompositionString()), u"");
    // An end whose range cannot be read still ends it.
    ok = false;
    // Begins a composition again so that there is one to end; the view's range fails in both
    // calls.
    s.store->OnStartComposition(broken, &ok);
    EXPECT_EQ(s.store->OnEndComposition(broken), SYS_S_OK);
    EXPECT_FALSE(s.store->Composing());
    // Ending with no view at all is accepted too, even when nothing is being composed.
    EXPECT_EQ(s.store->OnEndComposition(nullptr), SYS_S_OK);
    broken->Release();
}

// An edit's changed ranges, each with the atom its attribute property has.
struct EditRange {
    // The extents also serve as the key by which Property finds the value, so two ranges of one
    // case with equal extents would share the first one's value.
    int32_t start, length;
    uint16_t vt;
    int32_t atom;
    bool fail;   // the property's value cannot be read
};

class Enum final : public TsfTestObject<CSysTfEnumRanges> {
public:
    // failAt is the index of the Next call that fails. -1 matches no index, so the whole list is
    // given out.
    Enum(std::vector<EditRange> ranges, int failAt) : ranges(std::move(ranges)), failAt(failAt) {}
    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        if (TsfIs(iid, SYS_IID_UNKNOWN) || TsfIs(iid, SYS_IID_ENUMTFRANGES))
            return Give(static_cast<CSysTfEnumRanges*>(this), out);
        return None(out);
    }
    SysHResult Next(uint32_t count, CSysTfRange** out, uint32_t* fetched) override {
        EXPECT_EQ(count, 1u);
        // Tested before the end of the list, so with one range and failAt 1 the first call
        // succeeds and the second fails where the end would have been reported.
        if (int(next) == failAt)
            return SYS_E_FAIL;
        // The end is a success code with a count of 0, so a reader has to look for it apart from a
        // failure.
        if (next == ranges.size()) {
            *fetched = 0;
            return SYS_S_FALSE;
        }
        const EditRange& r = ranges[next++];
        *out = new Range(r.start, r.length);
        *fetched = 1;
        return SYS_S_OK;
    }
    std::vector<EditRange> ranges;
    int failAt;
    size_t next = 0;
};

class EditRecord final : public TsfTestObject<CSysTfEditRecord> {
public:
    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        if (TsfIs(iid, SYS_IID_UNKNOWN) || TsfIs(iid, SYS_IID_TF_EDITRECORD))
            return Give(static_cast<CSysTfEditRecord*>(this), out);
        return None(out);
    }
    SysHResult GetTextAndPropertyUpdates(uint32_t, const SysGuid* const* properties, uint32_t count,
                                         CSysTfEnumRanges** out) override {
        // The store is expected to ask for exactly one property, the display attribute.
        EXPECT_EQ(count, 1u);
        EXPECT_TRUE(TsfIs(*properties[0], SYS_GUID_PROP_ATTRIBUTE));
        if (fail)
            return SYS_E_FAIL;
        *out = new Enum(ranges, failAt);
        return SYS_S_OK;
    }
    // These are copied into each new enumeration. The context needs the same list, or Property
    // would not find the ranges given out here.
    std::vector<EditRange> ranges;
    int failAt = -1;
    bool fail = false;
};

class Property final : public TsfTestObject<CSysTfProperty> {
public:
    explicit Property(const std::vector<EditRange>& ranges) : ranges(ranges) {}
    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        if (TsfIs(iid, SYS_IID_UNKNOWN) || TsfIs(iid, SYS_IID_TF_PROPERTY))
            return Give(static_cast<CSysTfProperty*>(this), out);
        return None(out);
    }
    SysHResult GetValue(uint32_t, CSysTfRange* range, SysVariant* value) override {
        // The casts hold because the ranges that come here were made by Enum and are therefore
        // this file's own Range objects.
        const auto* r = static_cast<Range*>(static_cast<CSysTfRangeAcp*>(range));
        for (const EditRange& e : ranges) {
            if (e.start == r->start && e.length == r->length) {
                if (e.fail)
                    return SYS_E_FAIL;
                *value = {};
                value->vt = e.vt;
                // Filled in whatever the type says, so an empty value still has a number behind it
                // that the store has to ignore.
                value->lVal = e.atom;
                return SYS_S_OK;
            }
        }
        return SYS_E_INVALIDARG;
    }
    std::vector<EditRange> ranges;
};

class StoreContext final : public TsfTestObject<CSysTfContext> {
public:
    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        if (TsfIs(iid, SYS_IID_UNKNOWN) || TsfIs(iid, SYS_IID_TF_CONTEXT))
            return Give(static_cast<CSysTfContext*>(this), out);
        return None(out);
    }
    SysHResult GetProperty(const SysGuid& id, CSysTfProperty** out) override {
        EXPECT_TRUE(TsfIs(id, SYS_GUID_PROP_ATTRIBUTE));
        // Fails before a property is made, which tests an edit whose record is good but whose
        // attributes cannot be reached.
        if (fail)
            return SYS_E_FAIL;
        *out = new Property(ranges);
        return SYS_S_OK;
    }
    std::vector<EditRange> ranges;
    bool fail = false;
};

// Feeds OnEndEdit made-up edit records and checks the composition message it posts. The first part
// collects real atoms, and the table then mixes them with unknown ones, odd ranges and failures.
TEST_F(ImeTsfStore, EditsWithWhateverTheInputProcessorSays) {
    // The fake's input processor registers the atoms of its display
    // attributes as it composes; find them through the managers.
    ime.SetTsfAvailable(true);
    ASSERT_TRUE(ImeTsfStart());
    SysHwnd window = TsfTestWindow();
    ImeTsfAttach(window);
    ImeTsfEnable();
    ime.TsfActivateProfile(SYS_TF_PROFILETYPE_INPUTPROCESSOR, 0x0411, TSF_TEST_PROFILE, 0xE0010411);
    // One unit of each kind, so that all three display attributes get an atom.
    const int8_t kinds[] = {SYS_TF_ATTR_INPUT, SYS_TF_ATTR_TARGET_CONVERTED, SYS_TF_ATTR_CONVERTED};
    ASSERT_TRUE(ime.TsfCompose(u"abc", kinds));
    ime.TsfCommit();
    // Messages from this first composition would otherwise be counted with those of the cases.
    TsfTake();
    uint32_t unknownAtom = 0;   // an id the display-attribute manager does not know
    // The atom can be turned back into an id, but that id is a profile and not a display
    // attribute, so the lookup fails in its second step. The 9999 used below stands for an atom
    // that was not registered here.
    ASSERT_EQ(ImeTsfCategoryMgr()->RegisterGUID(TSF_TEST_PROFILE, &unknownAtom), SYS_S_OK);
    uint32_t atoms[3] = {};
    // Tries the low atoms one by one and keeps those that lead to a display attribute; the others
    // are skipped. The result is indexed by attribute kind, and the checks below make sure that
    // none was missed.
    for (uint32_t atom = 1; atom < 20; ++atom) {
        SysGuid id = {};
        CSysTfDisplayAttributeInfo* info = nullptr;
        if (SysFailed(ImeTsfCategoryMgr()->GetGUID(atom, &id)) ||
            SysFailed(ImeTsfDisplayAttributeMgr()->GetDisplayAttributeInfo(id, &info, nullptr)))
            continue;
        SysTfDisplayAttribute a = {};
        info->GetAttributeInfo(&a);
        info->Release();
        // The kind is used as an index, so values outside the three entries are left out.
        if (a.attr >= 0 && a.attr < 3)
            atoms[a.attr] = atom;
    }
    ASSERT_NE(atoms[0], 0u);
    ASSERT_NE(atoms[1], 0u);
    ASSERT_NE(atoms[2], 0u);

    const struct {
        const char* name;
        std::vector<EditRange> ranges;
        // The first range is read and the second call fails, so an edit that was partly read must
        // post nothing.
        int failAt;
        bool recordFails, propertyFails;
        bool posted;
        // Groups of three: start, end and attribute, in text positions, with neighbours of equal
        // attribute joined. In the first case 300 to 302 has 1 and 302 to 305 has 2. In the second
        // the unknown atom takes on the 2 before it, so one group covers 300 to 305.
        std::vector<uint32_t> clauses;
    } cases[] = {
        {"attributes", {{300, 2, SYS_VT_I4, int32_t(atoms[1]), false}, {302, 3, SYS_VT_I4, int32_t(atoms[2]), false}},
         -1, false, false, true, {300, 302, 1, 302, 305, 2}},
        {"an unknown atom takes the one before",
         {{300, 2, SYS_VT_I4, int32_t(atoms[2]), false}, {302, 3, SYS_VT_I4, int32_t(unknownAtom), false}},
         -1, false, false, true, {300, 305, 2}},
        {"an unknown atom first is 6, a missing one nothing",
         {{300, 1, SYS_VT_I4, 9999, false}, {301, 4, SYS_VT_I4, int32_t(atoms[0]), false}},
         -1, false, false, true, {300, 301, 6, 301, 305, 0}},
        {"ranges outside the composition",
         {{-5, 2, SYS_VT_I4, int32_t(atoms[1]), false}, {299, 3, SYS_VT_I4, int32_t(atoms[1]), false},
          {INT32_MAX, INT32_MAX, SYS_VT_I4, int32_t(atoms[1]), false}, {304, 99, SYS_VT_I4, int32_t(atoms[1]), false},
          {303, 2, SYS_VT_EMPTY, 0, false}, {300, 0, SYS_VT_I4, int32_t(atoms[2]), false},
          {300, 1, SYS_VT_I4, int32_t(atoms[2]), true}},
         -1, false, false, true, {300, 302, 1, 302, 304, 0, 304, 305, 1}},
        {"no attribute values: the clauses as they were", {{300, 5, SYS_VT_EMPTY, 0, false}}, -1, false, false,
         true, {300, 305, 0}},
        {"the record fails", {{300, 5, SYS_VT_I4, int32_t(atoms[1]), false}}, -1, true, false, false, {}},
        {"the property fails", {{300, 5, SYS_VT_I4, int32_t(atoms[1]), false}}, -1, false, true, false, {}},
        {"the ranges fail", {{300, 5, SYS_VT_I4, int32_t(atoms[1]), false}}, 1, false, false, false, {}},
    };
    // In the case with ranges outside the composition, 299 with length 3 marks 300 and 301, and
    // 304 with length 99 marks 304. The empty, unreadable and far-off ranges change nothing, so
    // 302 and 303 keep the 0 they started with.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A composition of five at 300, past where a table of one attribute
        // per text position would end.
        Store s;
        // 400 units and the closing zero make 401, so the composition from 300 to 305 lies well
        // inside the text.
        std::u16string text(400, u'.');
        s.store->SetControlText(text.c_str(), 401);
        s.store->SetControlSelection(305, 305, 305);
        bool ok = false;
        View* view = new View(300, 0);
        s.store->OnStartComposition(view, &ok);
        Update(s.store, 300, 0, 300, 5);
        view->Release();
        // Every attribute starts as input, so that what an edit leaves out
        // shows.
        EditRecord* clear = new EditRecord;
        clear->ranges = {{300, 5, SYS_VT_I4, int32_t(atoms[0]), false}};
        StoreContext* context = new StoreContext;
        context->ranges = clear->ranges;
        // Called directly, as the edit sink would call it, with the store as its first argument.
        // The message it posts is dropped before the edit that is being tested.
        CImeTsfStore::OnEndEdit(s.store, context, 1, clear);
        clear->Release();
        TsfTake();

        EditRecord* record = new EditRecord;
        record->ranges = c.ranges;
        record->failAt = c.failAt;
        record->fail = c.recordFails;
        // The context is used again with the new case's list, while the store keeps the attributes
        // of the first edit.
        context->ranges = c.ranges;
        context->fail = c.propertyFails;
        CImeTsfStore::OnEndEdit(s.store, context, 1, record);
        record->Release();
        context->Release();
        auto posted = TsfTake();
        // Stops the test here if the number is wrong, because the checks below read the first
        // message.
        ASSERT_EQ(posted.size(), c.posted ? 1u : 0u);
        if (c.posted) {
            EXPECT_EQ(posted[0].message, IME_MSG_COMPOSITION);
            EXPECT_EQ(posted[0].clauses, c.clauses);
            // The caret was placed at 305, the end of the composition, and is expected in the
            // message's head.
            EXPECT_EQ(posted[0].head[0], 305u);
            EXPECT_EQ(posted[0].head[3], 1u);
        }
    }
    // Nothing to read: nothing posted.
    CImeTsfStore* store = new CImeTsfStore(nullptr);
    // A context and a record that are both null must be accepted quietly.
    CImeTsfStore::OnEndEdit(store, nullptr, 0, nullptr);
    EXPECT_TRUE(TsfTake().empty());
    store->Release();
    // The stores of the loop and the one above are gone by now, so the framework's side can stop
    // before its window is destroyed.
    ImeTsfStop();
    SysDestroyWindow(window);
    EXPECT_EQ(SysUserTestReset(), 0u);
}

}  // namespace
