// The framework's objects with a program's text store and sinks, while the
// fake plays a text input processor.
#include "sys/ime/tsf.h"

#include "sys/ime/ime_testing.h"
#include "sys/ime/ime_test_util.h"
#include "sys/ime/tsf_test_object.h"
#include "testing/zv_test.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// Plays a program that hosts the framework and checks what reaches it while the fake input method
// composes, shows candidates and changes state. The Tsf fixture creates the thread manager, gives
// a focused document a context over TestStore, and advises the sinks. A test then drives the fake,
// whose calls come back into the store and sinks; these log strings and extents that the test
// compares in order. TearDown gives up references in a fixed order and expects no live framework
// objects, so each test must release what it obtained.
bool Is(const SysGuid& a, const SysGuid& b) { return SysIsEqualGuid(a, b); }

// Gives a counted reference that the caller must release, or null when object is null or lacks the
// interface.
template <class T>
T* Ask(CSysUnknown* object, const SysGuid& iid) {
    void* p = nullptr;
    if (!object || SysFailed(object->QueryInterface(iid, &p)))
        return nullptr;
    // A cast from void* adjusts nothing, so QueryInterface must have stored a pointer to exactly
    // the interface asked for. The classes here cast to it before they answer.
    return static_cast<T*>(p);
}

template <class First, class... Rest>
using TestObject = SysTfTestObject<First, Rest...>;

// A start and a length, not a start and an end: {2, 3} covers positions 2 to 4.
struct Extent {
    int32_t start, length;
    bool operator==(const Extent& o) const { return start == o.start && length == o.length; }
};

// {-1, -1} marks a range that could not be read. It equals none of the expected extents, so a
// failed lookup shows up in the comparison.
Extent ExtentOf(CSysTfRange* range) {
    Extent e = {-1, -1};
    CSysTfRangeAcp* acp = Ask<CSysTfRangeAcp>(range, SYS_IID_TF_RANGEACP);
    if (acp) {
        acp->GetExtent(&e.start, &e.length);
        acp->Release();
    }
    return e;
}

// Reads the extent at the moment of the call. The view's length changes during an edit, so the
// sinks below store the numbers and not the view.
Extent ViewExtent(CSysTfCompositionView* view) {
    CSysTfRange* range = nullptr;
    if (SysFailed(view->GetRange(&range)))
        return {-1, -1};
    Extent e = ExtentOf(range);
    range->Release();
    return e;
}

// A text store with just what an input processor needs: locks, selection
// and text changes.
class TestStore final : public TestObject<CSysTextStoreAcp, CSysTfContextOwnerCompositionSink> {
public:
    // The caret between b and c is why the first composition in the tests starts at position 2.
    std::u16string text = u"abcd";
    int32_t selStart = 2, selEnd = 2;
    bool interim = false;
    // Flags of the lock held now, 0 for none. The methods that touch text or selection check it,
    // and a test can set it by hand to make the store look busy.
    uint32_t lock = 0;
    // The answer OnStartComposition gives; false makes the store refuse new compositions.
    bool allowStart = true;
    // This and the two interface pointers below are three counted references to one advised
    // object. They are set and cleared together.
    CSysUnknown* sink = nullptr;
    CSysTextStoreAcpSink* acpSink = nullptr;
    CSysTextStoreAcpServices* services = nullptr;
    // Calls in the order they arrive. Tests compare the whole list, so an extra or misplaced call
    // fails too.
    std::vector<std::string> events;
    std::vector<std::pair<Extent, Extent>> updates;   // old view range, new range
    std::vector<Extent> ends;

    ~TestStore() override { EXPECT_EQ(sink, nullptr) << "the context did not unadvise"; }

    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        if (Is(iid, SYS_IID_UNKNOWN) || Is(iid, SYS_IID_TEXTSTOREACP))
            return Give(static_cast<CSysTextStoreAcp*>(this), out);
        if (Is(iid, SYS_IID_TF_CONTEXTOWNERCOMPOSITIONSINK))
            return Give(static_cast<CSysTfContextOwnerCompositionSink*>(this), out);
        return None(out);
    }

    SysHResult AdviseSink(const SysGuid& iid, CSysUnknown* s, uint32_t) override {
        // Advising the same sink again succeeds without another reference or log entry, so a
        // single unadvise still undoes it.
        if (s == sink)
            return SYS_S_OK;
        if (sink)
            return SYS_CONNECT_E_ADVISELIMIT;
        if (!Is(iid, SYS_IID_TEXTSTOREACPSINK))
            return SYS_E_INVALIDARG;
        // Both interfaces are needed: the sink one to grant locks, the services one because an
        // input processor's framework must offer it.
        acpSink = Ask<CSysTextStoreAcpSink>(s, SYS_IID_TEXTSTOREACPSINK);
        services = Ask<CSysTextStoreAcpServices>(s, SYS_IID_TEXTSTOREACPSERVICES);
        if (!acpSink || !services)
            return SYS_E_INVALIDARG;
        // Kept as the pointer that was passed in, because UnadviseSink recognises the sink by
        // comparing pointers.
        s->AddRef();
        sink = s;
        events.push_back("advise");
        return SYS_S_OK;
    }
    SysHResult UnadviseSink(CSysUnknown* s) override {
        if (!sink || s != sink)
            return SYS_CONNECT_E_NOCONNECTION;
        // Drops all three references, then clears the pointers, which the destructor and a later
        // AdviseSink look at.
        acpSink->Release();
        services->Release();
        sink->Release();
        sink = nullptr;
        acpSink = nullptr;
        services = nullptr;
        events.push_back("unadvise");
        return SYS_S_OK;
    }
    SysHResult RequestLock(uint32_t flags, SysHResult* session) override {
        // With no sink there is nobody to grant the lock to.
        if (!acpSink)
            return SYS_E_UNEXPECTED;
        if (lock) {
            // The call itself succeeds and the refusal goes into session. A caller that looks just
            // at the returned result would take this for a granted lock.
            if (flags & SYS_TS_LF_SYNC) {
                *session = SYS_TS_E_SYNCHRONOUS;
                return SYS_S_OK;
            }
            return SYS_E_FAIL;
        }
        // Set before OnLockGranted, because the edit runs inside that call and SetText,
        // GetSelection and SetSelection check it.
        lock = flags;
        events.push_back((flags & SYS_TS_LF_READWRITE) == SYS_TS_LF_READWRITE ? "lock rw" : "lock r");
        *session = acpSink->OnLockGranted(flags);
        // The lock is gone before the layout change is reported, so a request made from that call
        // would be granted.
        lock = 0;
        acpSink->OnLayoutChange(SYS_TS_LC_CHANGE, 0);
        return SYS_S_OK;
    }
    SysHResult GetStatus(SysTsStatus*) override { return SYS_E_NOTIMPL; }
    SysHResult QueryInsert(int32_t, int32_t, uint32_t, int32_t*, int32_t*) override { return SYS_E_NOTIMPL; }
    SysHResult GetSelection(uint32_t, uint32_t count, SysTsSelectionAcp* selections, uint32_t* fetched) override {
        *fetched = 0;
        // The selection can be read with a read lock or a read-write lock; without either, nothing
        // is fetched.
        if (!(lock & SYS_TS_LF_READ))
            return SYS_TS_E_NOLOCK;
        if (count) {
            selections[0] = {selStart, selEnd, SYS_TS_AE_END, interim};
            *fetched = 1;
        }
        return SYS_S_OK;
    }
    SysHResult SetSelection(uint32_t count, const SysTsSelectionAcp* selections) override {
        if (count != 1)
            return SYS_E_INVALIDARG;
        if (!(lock & SYS_TS_LF_READ))
            return SYS_TS_E_NOLOCK;
        // Both ends are cut to the text length, so a selection past the end lands on the end.
        selStart = std::min<int32_t>(selections->start, int32_t(text.size()));
        selEnd = std::min<int32_t>(selections->end, int32_t(text.size()));
        interim = selections->interimChar;
        events.push_back("select " + std::to_string(selStart) + "-" + std::to_string(selEnd) +
                         (interim ? " interim" : ""));
        return SYS_S_OK;
    }
    SysHResult GetText(int32_t, int32_t, char16_t*, uint32_t, uint32_t*, SysTsRunInfo*, uint32_t, uint32_t*,
                       int32_t*) override {
        return SYS_E_NOTIMPL;
    }
    SysHResult SetText(uint32_t, int32_t start, int32_t end, const char16_t* t, uint32_t count,
                       SysTsTextChange* change) override {
        // Compares the whole mask, so a read lock is not enough to write.
        if ((lock & SYS_TS_LF_READWRITE) != SYS_TS_LF_READWRITE)
            return SYS_TS_E_NOLOCK;
        int32_t length = int32_t(text.size());
        start = std::min(start, length);
        // Keeps end between start and the text length. In "abcd", 2 to 9 becomes 2 to 4, and 3 to
        // 1 becomes 3 to 3, which replaces nothing.
        end = std::min(std::max(end, start), length);
        text.replace(size_t(start), size_t(end - start), t, count);
        // The new text is left selected, so a caret seen after an edit comes from the separate
        // SetSelection call.
        selStart = start;
        selEnd = start + int32_t(count);
        *change = {start, end, start + int32_t(count)};
        // Logs the positions replaced, after clamping, and not those of the new text.
        events.push_back("set " + std::to_string(start) + "-" + std::to_string(end));
        return SYS_S_OK;
    }
    SysHResult GetFormattedText(int32_t, int32_t, CSysDataObject**) override { return SYS_E_NOTIMPL; }
    SysHResult GetEmbedded(int32_t, const SysGuid&, const SysGuid&, CSysUnknown**) override { return SYS_E_NOTIMPL; }
    SysHResult QueryInsertEmbedded(const SysGuid*, const SysFormatEtc*, bool* insertable) override {
        *insertable = false;
        return SYS_S_OK;
    }
    SysHResult InsertEmbedded(uint32_t, int32_t, int32_t, CSysDataObject*, SysTsTextChange*) override {
        return SYS_E_NOTIMPL;
    }
    SysHResult InsertTextAtSelection(uint32_t, const char16_t*, uint32_t, int32_t*, int32_t*,
                                     SysTsTextChange*) override {
        return SYS_E_NOTIMPL;
    }
    SysHResult InsertEmbeddedAtSelection(uint32_t, CSysDataObject*, int32_t*, int32_t*, SysTsTextChange*) override {
        return SYS_E_NOTIMPL;
    }
    SysHResult RequestSupportedAttrs(uint32_t, uint32_t, const SysGuid*) override { return SYS_E_NOTIMPL; }
    SysHResult RequestAttrsAtPosition(int32_t, uint32_t, const SysGuid*, uint32_t) override { return SYS_E_NOTIMPL; }
    SysHResult RequestAttrsTransitioningAtPosition(int32_t, uint32_t, const SysGuid*, uint32_t) override {
        return SYS_E_NOTIMPL;
    }
    SysHResult FindNextAttrTransition(int32_t, int32_t, uint32_t, const SysGuid*, uint32_t, int32_t*, bool*,
                                      int32_t*) override {
        return SYS_E_NOTIMPL;
    }
    SysHResult RetrieveRequestedAttrs(uint32_t, SysTsAttrVal*, uint32_t*) override { return SYS_E_NOTIMPL; }
    SysHResult GetEndACP(int32_t* end) override {
        // The length is text too, so it needs at least a read lock.
        if (!(lock & SYS_TS_LF_READ))
            return SYS_TS_E_NOLOCK;
        *end = int32_t(text.size());
        return SYS_S_OK;
    }
    SysHResult GetActiveView(uint32_t* view) override {
        *view = 0;
        return SYS_S_OK;
    }
    SysHResult GetACPFromPoint(uint32_t, int32_t, int32_t, uint32_t, int32_t*) override { return SYS_E_NOTIMPL; }
    SysHResult GetTextExt(uint32_t, int32_t, int32_t, SysRect*, bool*) override { return SYS_E_NOTIMPL; }
    SysHResult GetScreenExt(uint32_t, SysRect*) override { return SYS_E_NOTIMPL; }
    SysHResult GetWnd(uint32_t, SysHwnd* window) override {
        *window = nullptr;
        return SYS_S_OK;
    }

    SysHResult OnStartComposition(CSysTfCompositionView* view, bool* ok) override {
        // The view already covers the place chosen for the composition, so the log shows where it
        // would go even when the store refuses it.
        Extent e = ViewExtent(view);
        events.push_back("start " + std::to_string(e.start) + "+" + std::to_string(e.length));
        *ok = allowStart;
        return SYS_S_OK;
    }
    SysHResult OnUpdateComposition(CSysTfCompositionView* view, CSysTfRange* range) override {
        // Both extents are read during the call, which shows whether the view still had its old
        // range when the update arrived.
        updates.push_back({ViewExtent(view), range ? ExtentOf(range) : Extent{-1, -1}});
        return SYS_S_OK;
    }
    SysHResult OnEndComposition(CSysTfCompositionView* view) override {
        // Read inside the call, since the context gives up its view right afterwards.
        ends.push_back(ViewExtent(view));
        events.push_back("end");
        return SYS_S_OK;
    }
};

// One attribute range as the edit sink saw it, comparable so that a test can write out the
// expected list.
struct AttributeRun {
    Extent extent;
    int32_t attr;   // -100: the lookup failed
    bool operator==(const AttributeRun& o) const { return extent == o.extent && attr == o.attr; }
};

// Reads the display attributes of each edit as a program would.
class TestEditSink final : public TestObject<CSysTfTextEditSink> {
public:
    // Borrowed from the fixture without a reference. The fixture unadvises this sink before it
    // releases them.
    CSysTfCategoryMgr* categories = nullptr;
    CSysTfDisplayAttributeMgr* attributes = nullptr;
    std::vector<std::vector<AttributeRun>> edits;

    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        if (Is(iid, SYS_IID_UNKNOWN) || Is(iid, SYS_IID_TF_TEXTEDITSINK))
            return Give(static_cast<CSysTfTextEditSink*>(this), out);
        return None(out);
    }
    // Follows a program's path from an edit to its look: changed ranges from the record, an atom
    // for each from the property, a GUID from the category manager, and from that the display
    // attribute.
    SysHResult OnEndEdit(CSysTfContext* context, uint32_t cookie, CSysTfEditRecord* record) override {
        std::vector<AttributeRun> runs;
        const SysGuid* wanted[] = {&SYS_GUID_PROP_ATTRIBUTE};
        CSysTfEnumRanges* ranges = nullptr;
        CSysTfProperty* property = nullptr;
        EXPECT_EQ(record->GetTextAndPropertyUpdates(0, wanted, 1, &ranges), SYS_S_OK);
        EXPECT_EQ(context->GetProperty(SYS_GUID_PROP_ATTRIBUTE, &property), SYS_S_OK);
        CSysTfRange* range = nullptr;
        uint32_t fetched = 0;
        // Fetches one range at a time. Past the last one Next returns SYS_S_FALSE, which ends the
        // loop with no range left to release.
        while (ranges->Next(1, &range, &fetched) == SYS_S_OK && fetched == 1) {
            SysVariant value = {};
            property->GetValue(cookie, range, &value);
            // Starts as failed and is overwritten when all the lookups below succeed.
            AttributeRun run = {ExtentOf(range), -100};
            SysGuid id = {};
            CSysTfDisplayAttributeInfo* info = nullptr;
            // The order matters: lVal means something just when the type is SYS_VT_I4, and id is
            // filled in by GetGUID before the next call uses it.
            if (value.vt == SYS_VT_I4 && SysSucceeded(categories->GetGUID(uint32_t(value.lVal), &id)) &&
                SysSucceeded(attributes->GetDisplayAttributeInfo(id, &info, nullptr))) {
                SysTfDisplayAttribute a = {};
                info->GetAttributeInfo(&a);
                run.attr = a.attr;
                info->Release();
            }
            runs.push_back(run);
            range->Release();
        }
        property->Release();
        ranges->Release();
        // Added even when empty, so the size of edits counts the edits, and a commit shows as an
        // empty list.
        edits.push_back(runs);
        return SYS_S_OK;
    }
};

class TestUiSink final : public TestObject<CSysTfUiElementSink> {
public:
    // The answer to whether the input processor should show its own window. False means that the
    // program draws the element.
    bool drawItself = false;
    // Run inside UpdateUIElement, so a test can read the element at the moment a program would.
    std::function<void(uint32_t)> onUpdate;
    std::vector<std::string> events;

    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        if (Is(iid, SYS_IID_UNKNOWN) || Is(iid, SYS_IID_TF_UIELEMENTSINK))
            return Give(static_cast<CSysTfUiElementSink*>(this), out);
        return None(out);
    }
    SysHResult BeginUIElement(uint32_t id, bool* show) override {
        events.push_back("begin " + std::to_string(id));
        *show = drawItself;
        return SYS_S_OK;
    }
    SysHResult UpdateUIElement(uint32_t id) override {
        events.push_back("update " + std::to_string(id));
        if (onUpdate)
            onUpdate(id);
        return SYS_S_OK;
    }
    SysHResult EndUIElement(uint32_t id) override {
        events.push_back("end " + std::to_string(id));
        return SYS_S_OK;
    }
};

// The arguments of one OnActivated call, kept for the test to check afterwards.
struct Activation {
    uint32_t type;
    uint16_t langId;
    SysGuid clsid, category, profile;
    SysHkl layout;
    uint32_t flags;
};

class TestProfileSink final : public TestObject<CSysTfInputProcessorProfileActivationSink> {
public:
    std::vector<Activation> activations;
    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        if (Is(iid, SYS_IID_UNKNOWN) || Is(iid, SYS_IID_TF_INPUTPROCESSORPROFILEACTIVATIONSINK))
            return Give(static_cast<CSysTfInputProcessorProfileActivationSink*>(this), out);
        return None(out);
    }
    SysHResult OnActivated(uint32_t type, uint16_t langId, const SysGuid& clsid, const SysGuid& category,
                           const SysGuid& profile, SysHkl layout, uint32_t flags) override {
        activations.push_back({type, langId, clsid, category, profile, layout, flags});
        return SYS_S_OK;
    }
};

// Records the ids in the order of the changes, so one sink can watch several compartments and
// still tell them apart.
class TestCompartmentSink final : public TestObject<CSysTfCompartmentEventSink> {
public:
    std::vector<SysGuid> changes;
    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        if (Is(iid, SYS_IID_UNKNOWN) || Is(iid, SYS_IID_TF_COMPARTMENTEVENTSINK))
            return Give(static_cast<CSysTfCompartmentEventSink*>(this), out);
        return None(out);
    }
    SysHResult OnChange(const SysGuid& id) override {
        changes.push_back(id);
        return SYS_S_OK;
    }
};

// Ids of the tests' own: the first is passed in as a profile and expected back by the sink, the
// second is expected from the candidate element's GetGUID.
constexpr SysGuid PROFILE = {0x037B2C25, 0x480C, 0x4D7F, {0xB0, 0x27, 0xD6, 0xCA, 0x6B, 0x69, 0x78, 0x8A}};
constexpr SysGuid CANDIDATE_ELEMENT = {0x414AC301, 0x8D95, 0x43C8, {0x99, 0xD0, 0x3F, 0x25, 0xE4, 0x07, 0x69, 0x45}};

// The framework set up as a program would: thread manager activated, two
// documents (the game's holding the store's context), the sinks advised.
class Tsf : public ::testing::Test {
protected:
    void SetUp() override {
        ime.SetTsfAvailable(true);
        ASSERT_EQ(SysCoInitialize(), SYS_S_OK);
        ASSERT_EQ(Create(SYS_CLSID_TF_THREADMGR, SYS_IID_TF_THREADMGR, &threadMgr), SYS_S_OK);
        ASSERT_EQ(Create(SYS_CLSID_TF_CATEGORYMGR, SYS_IID_TF_CATEGORYMGR, &categories), SYS_S_OK);
        ASSERT_EQ(Create(SYS_CLSID_TF_DISPLAYATTRIBUTEMGR, SYS_IID_TF_DISPLAYATTRIBUTEMGR, &attributes), SYS_S_OK);
        ASSERT_EQ(Create(SYS_CLSID_TF_INPUTPROCESSORPROFILES, SYS_IID_TF_INPUTPROCESSORPROFILES, &profiles),
                  SYS_S_OK);
        // ActivateEx is on the extended interface, so that is asked for, used once and released.
        CSysTfThreadMgrEx* ex = Ask<CSysTfThreadMgrEx>(threadMgr, SYS_IID_TF_THREADMGREX);
        ASSERT_NE(ex, nullptr);
        ASSERT_EQ(ex->ActivateEx(&clientId, SYS_TF_TMAE_UIELEMENTENABLEDONLY), SYS_S_OK);
        ex->Release();
        // This document gets no context, so focusing it leaves the input processor without a place
        // to write.
        ASSERT_EQ(threadMgr->CreateDocumentMgr(&empty), SYS_S_OK);
        ASSERT_EQ(threadMgr->CreateDocumentMgr(&game), SYS_S_OK);
        store = new TestStore;
        // TestStore derives from two interfaces, so the cast picks the one through which it is
        // passed as a CSysUnknown.
        ASSERT_EQ(game->CreateContext(clientId, 0, static_cast<CSysTextStoreAcp*>(store), &context, &editCookie), SYS_S_OK);
        // The document takes its own reference to the context. Both the push and the focus are
        // needed before the fake's text reaches the store.
        ASSERT_EQ(game->Push(context), SYS_S_OK);
        ASSERT_EQ(threadMgr->SetFocus(game), SYS_S_OK);

        editSink = new TestEditSink;
        editSink->categories = categories;
        editSink->attributes = attributes;
        // The source is needed just for the advise; the cookie is enough to undo it in TearDown.
        CSysTfSource* source = Ask<CSysTfSource>(context, SYS_IID_TF_SOURCE);
        ASSERT_EQ(source->AdviseSink(SYS_IID_TF_TEXTEDITSINK, editSink, &editCookieSink), SYS_S_OK);
        source->Release();
        uiSink = new TestUiSink;
        profileSink = new TestProfileSink;
        threadSource = Ask<CSysTfSource>(threadMgr, SYS_IID_TF_SOURCE);
        ASSERT_EQ(threadSource->AdviseSink(SYS_IID_TF_UIELEMENTSINK, uiSink, &uiCookie), SYS_S_OK);
        ASSERT_EQ(threadSource->AdviseSink(SYS_IID_TF_INPUTPROCESSORPROFILEACTIVATIONSINK, profileSink,
                                           &profileCookie),
                  SYS_S_OK);
    }

    // Unadvises first, while the objects that hold the sinks are alive, then gives up the
    // fixture's references, and checks the sinks and the object count last.
    void TearDown() override {
        CSysTfSource* source = Ask<CSysTfSource>(context, SYS_IID_TF_SOURCE);
        EXPECT_EQ(source->UnadviseSink(editCookieSink), SYS_S_OK);
        source->Release();
        EXPECT_EQ(threadSource->UnadviseSink(uiCookie), SYS_S_OK);
        EXPECT_EQ(threadSource->UnadviseSink(profileCookie), SYS_S_OK);
        threadSource->Release();
        context->Release();
        // The context still holds the store through its own references, so this does not destroy
        // it yet.
        store->Release();
        empty->Release();
        // Drops the document's references to the context. If they are the last, the context
        // unadvises and releases the store, whose destructor checks exactly that.
        game->Pop(SYS_TF_POPF_ALL);
        game->Release();
        profiles->Release();
        attributes->Release();
        categories->Release();
        threadMgr->Deactivate();
        threadMgr->Release();
        SysCoUninitialize();
        // Zero means the fixture held the last reference, so the framework kept none of its own.
        EXPECT_EQ(editSink->Release(), 0u);
        EXPECT_EQ(uiSink->Release(), 0u);
        EXPECT_EQ(profileSink->Release(), 0u);
        // Catches an object that a test or the framework failed to release.
        EXPECT_EQ(ime.TsfLiveObjects(), 0);
    }

    template <class T>
    SysHResult Create(const SysGuid& clsid, const SysGuid& iid, T** out) {
        // COM-style creation returns an untyped pointer, so iid must name the interface T; the
        // compiler cannot check that the two agree.
        void* p = nullptr;
        SysHResult hr = SysCoCreateInstance(clsid, iid, &p);
        *out = static_cast<T*>(p);
        return hr;
    }

    SysFakeInputMethod ime;
    CSysTfThreadMgr* threadMgr = nullptr;
    CSysTfCategoryMgr* categories = nullptr;
    CSysTfDisplayAttributeMgr* attributes = nullptr;
    CSysTfInputProcessorProfiles* profiles = nullptr;
    CSysTfDocumentMgr* empty = nullptr;
    CSysTfDocumentMgr* game = nullptr;
    CSysTfContext* context = nullptr;
    CSysTfSource* threadSource = nullptr;
    TestStore* store = nullptr;
    TestEditSink* editSink = nullptr;
    TestUiSink* uiSink = nullptr;
    TestProfileSink* profileSink = nullptr;
    uint32_t clientId = 0, editCookie = 0, editCookieSink = 0, uiCookie = 0, profileCookie = 0;
};

TEST_F(Tsf, OneThreadManagerAndTheInterfacesItHas) {
    EXPECT_EQ(clientId, 1u);
    CSysTfThreadMgr* again = nullptr;
    ASSERT_EQ(Create(SYS_CLSID_TF_THREADMGR, SYS_IID_TF_THREADMGR, &again), SYS_S_OK);
    // The same pointer, not just an equal object: a second creation gives another reference to the
    // thread's one manager.
    EXPECT_EQ(again, threadMgr);
    again->Release();

    const SysGuid* has[] = {&SYS_IID_UNKNOWN, &SYS_IID_TF_THREADMGR, &SYS_IID_TF_THREADMGREX, &SYS_IID_TF_SOURCE,
                            &SYS_IID_TF_KEYSTROKEMGR, &SYS_IID_TF_MESSAGEPUMP, &SYS_IID_TF_UIELEMENTMGR};
    for (const SysGuid* iid : has) {
        void* p = nullptr;
        EXPECT_EQ(threadMgr->QueryInterface(*iid, &p), SYS_S_OK);
        ASSERT_NE(p, nullptr);
        // Each successful query added a reference. Keeping one would leave the thread manager
        // alive and fail the count in TearDown.
        static_cast<CSysUnknown*>(p)->Release();
    }
    // Starts non-null, so that null afterwards shows the failed query cleared it.
    void* p = &p;
    EXPECT_EQ(threadMgr->QueryInterface(SYS_IID_TEXTSTOREACP, &p), SYS_E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    // This GUID names a property and not a class, so there is nothing to create.
    EXPECT_EQ(Create(SYS_GUID_PROP_ATTRIBUTE, SYS_IID_UNKNOWN, &again), SYS_REGDB_E_CLASSNOTREG);

    // A sink without the interface asked for, and a cookie nobody has.
    uint32_t cookie = 0;
    // The thread manager does take this kind of sink, but profileSink does not answer for the
    // interface, and the cookie must come back invalid.
    EXPECT_EQ(threadSource->AdviseSink(SYS_IID_TF_UIELEMENTSINK, profileSink, &cookie), SYS_E_INVALIDARG);
    EXPECT_EQ(cookie, SYS_TF_INVALID_COOKIE);
    EXPECT_EQ(threadSource->UnadviseSink(12345), SYS_CONNECT_E_NOCONNECTION);
    // Setting up and advising have not locked or changed the program's text.
    EXPECT_EQ(store->events, std::vector<std::string>({"advise"}));
}

TEST_F(Tsf, CategoryAtomsAndProfiles) {
    uint32_t atom = 0, same = 0;
    // The null GUID is registered like another one, and registering it again must give the same
    // atom.
    ASSERT_EQ(categories->RegisterGUID(SYS_GUID_NULL, &atom), SYS_S_OK);
    ASSERT_EQ(categories->RegisterGUID(SYS_GUID_NULL, &same), SYS_S_OK);
    // Atom 0 has to stay unused, because the context answers 0 for a range without an attribute.
    EXPECT_NE(atom, 0u);
    EXPECT_EQ(same, atom);
    // Starts with a different id, so that the check below proves GetGUID wrote to it.
    SysGuid id = PROFILE;
    EXPECT_EQ(categories->GetGUID(atom, &id), SYS_S_OK);
    EXPECT_TRUE(Is(id, SYS_GUID_NULL));
    EXPECT_EQ(categories->GetGUID(999, &id), SYS_E_FAIL);

    uint16_t lang = 0;
    EXPECT_EQ(profiles->GetCurrentLanguage(&lang), SYS_E_FAIL);   // no profile yet
    ASSERT_TRUE(ime.TsfActivateProfile(SYS_TF_PROFILETYPE_INPUTPROCESSOR, 0x0804, PROFILE, 0x08040804));
    ASSERT_EQ(profiles->GetCurrentLanguage(&lang), SYS_S_OK);
    EXPECT_EQ(lang, 0x0804);
    ASSERT_TRUE(ime.TsfActivateProfile(SYS_TF_PROFILETYPE_KEYBOARDLAYOUT, 0x0409, SYS_GUID_NULL, SYS_HKL_US));
    ASSERT_EQ(profileSink->activations.size(), 2u);
    const Activation& a = profileSink->activations[0];
    EXPECT_EQ(a.type, SYS_TF_PROFILETYPE_INPUTPROCESSOR);
    EXPECT_EQ(a.langId, 0x0804);
    // The test passes no class id. The framework supplies its own for an input processor and the
    // null one for a plain keyboard layout.
    EXPECT_FALSE(Is(a.clsid, SYS_GUID_NULL));
    EXPECT_TRUE(Is(a.category, SYS_GUID_TFCAT_TIP_KEYBOARD));
    EXPECT_TRUE(Is(a.profile, PROFILE));
    EXPECT_EQ(a.layout, 0x08040804u);
    EXPECT_EQ(a.flags, SYS_TF_IPSINK_FLAG_ACTIVE);
    EXPECT_EQ(profileSink->activations[1].type, SYS_TF_PROFILETYPE_KEYBOARDLAYOUT);
    EXPECT_TRUE(Is(profileSink->activations[1].clsid, SYS_GUID_NULL));
}

TEST_F(Tsf, ACompositionEditsTheStoreInsideItsLocks) {
    const int8_t typed[] = {SYS_TF_ATTR_INPUT, SYS_TF_ATTR_INPUT};
    ASSERT_TRUE(ime.TsfCompose(u"にほ", typed));
    EXPECT_EQ(store->text, u"abにほcd");
    // With the caret at 2 the composition starts as 2+0, so the set replaces nothing, and two
    // characters put the caret at 4. One lock covers all of it.
    EXPECT_EQ(store->events, std::vector<std::string>({"advise", "lock rw", "start 2+0", "set 2-2", "select 4-4"}));
    ASSERT_EQ(store->updates.size(), 1u);
    EXPECT_EQ(store->updates[0].first, (Extent{2, 0}));    // the view still has the old range
    EXPECT_EQ(store->updates[0].second, (Extent{2, 2}));
    ASSERT_EQ(editSink->edits.size(), 1u);
    // Two characters with the same attribute come back as a single run.
    EXPECT_EQ(editSink->edits[0], std::vector<AttributeRun>({{{2, 2}, SYS_TF_ATTR_INPUT}}));
    // The store reports a layout change after each lock it grants, so one composition step gives
    // one.
    EXPECT_EQ(ime.TsfLayoutChanges(), 1);

    const int8_t converted[] = {SYS_TF_ATTR_TARGET_CONVERTED, SYS_TF_ATTR_CONVERTED, SYS_TF_ATTR_CONVERTED};
    store->events.clear();
    ASSERT_TRUE(ime.TsfCompose(u"日本語", converted, 1));
    EXPECT_EQ(store->text, u"ab日本語cd");
    // The set covers the two characters typed before, 2 to 4. Cursor 1 counts from the start of
    // the composition, so the caret is at 2 + 1 = 3.
    EXPECT_EQ(store->events, std::vector<std::string>({"lock rw", "set 2-4", "select 3-3"}));
    EXPECT_EQ(store->updates[1].first, (Extent{2, 2}));
    EXPECT_EQ(store->updates[1].second, (Extent{2, 3}));
    // Three characters give two runs, because the last two share a value.
    EXPECT_EQ(editSink->edits[1], std::vector<AttributeRun>({{{2, 1}, SYS_TF_ATTR_TARGET_CONVERTED},
                                                             {{3, 2}, SYS_TF_ATTR_CONVERTED}}));

    store->events.clear();
    ASSERT_TRUE(ime.TsfCommit(u"日本語で"));
    EXPECT_EQ(store->text, u"ab日本語でcd");
    // The commit replaces the three characters from 2 to 5 with four, which puts the caret at 6.
    // The owner hears of the end after the text and the selection are in place.
    EXPECT_EQ(store->events, std::vector<std::string>({"lock rw", "set 2-5", "select 6-6", "end"}));
    // The view took on the committed length before the end was reported: 2+4, not the 2+3 it had
    // while composing.
    EXPECT_EQ(store->ends, std::vector<Extent>({{2, 4}}));
    EXPECT_TRUE(editSink->edits.back().empty());   // no attributes left
    EXPECT_FALSE(ime.TsfCommit());                 // nothing composing
}

TEST_F(Tsf, AttributesTheManagerDoesNotKnow) {
    const int8_t odd[] = {SYS_FAKE_ATTR_OTHER, SYS_FAKE_ATTR_UNKNOWN, SYS_TF_ATTR_FIXEDCONVERTED};
    ASSERT_TRUE(ime.TsfCompose(u"xyz", odd));
    // One run per character. The middle one has an atom and a GUID, but the display-attribute
    // manager has no entry for it, so the sink's lookup fails.
    EXPECT_EQ(editSink->edits.back(), std::vector<AttributeRun>({{{2, 1}, SYS_TF_ATTR_OTHER},
                                                                 {{3, 1}, -100},
                                                                 {{4, 1}, SYS_TF_ATTR_FIXEDCONVERTED}}));
}

TEST_F(Tsf, TheProgramEndsTheCompositionOrRefusesIt) {
    ASSERT_TRUE(ime.TsfCompose(u"한", nullptr, -1, true));
    // An interim character is shown by selecting it whole, here 2 to 3, where an ordinary
    // composition has a caret.
    EXPECT_EQ(store->events.back(), "select 2-3 interim");
    CSysTfContextOwnerCompositionServices* services =
        Ask<CSysTfContextOwnerCompositionServices>(context, SYS_IID_TF_CONTEXTOWNERCOMPOSITIONSERVICES);
    ASSERT_NE(services, nullptr);
    // Null stands for whatever composition is running. The text stays in the store, as the check
    // of store->text shows.
    EXPECT_EQ(services->TerminateComposition(nullptr), SYS_S_OK);
    EXPECT_EQ(store->ends, std::vector<Extent>({{2, 1}}));
    EXPECT_EQ(store->text, u"ab한cd");
    EXPECT_EQ(services->TerminateComposition(nullptr), SYS_S_OK);   // none left: nothing happens
    EXPECT_EQ(store->ends.size(), 1u);
    services->Release();

    store->allowStart = false;
    store->events.clear();
    EXPECT_FALSE(ime.TsfCompose(u"x"));
    // The store was asked and refused, so no text was set and nothing selected. The position is 3
    // because ending the last composition left the caret after its one character.
    EXPECT_EQ(store->events, std::vector<std::string>({"lock rw", "start 3+0"}));
    EXPECT_EQ(store->text, u"ab한cd");

    // A store that cannot lock now gets no edit.
    store->allowStart = true;
    // Acts as if the program were in the middle of its own reading. RequestLock then returns
    // success with a refusal in session, and the compose must still report failure.
    store->lock = SYS_TS_LF_READ;
    EXPECT_FALSE(ime.TsfCompose(u"x"));
    store->lock = 0;
}

TEST_F(Tsf, NoFocusedDocumentNoInput) {
    // Covers both ways of having no context: a focused document with an empty stack, and no
    // focused document.
    ASSERT_EQ(threadMgr->SetFocus(empty), SYS_S_OK);
    EXPECT_FALSE(ime.TsfCompose(u"x"));
    ASSERT_EQ(threadMgr->SetFocus(nullptr), SYS_S_OK);
    EXPECT_FALSE(ime.TsfCompose(u"x"));
    ASSERT_EQ(threadMgr->SetFocus(game), SYS_S_OK);
    EXPECT_TRUE(ime.TsfCompose(u"x"));

    // The fixture pushed the context once, so this makes two. Pushing the same context again is
    // allowed.
    EXPECT_EQ(game->Push(context), SYS_S_OK);
    EXPECT_EQ(game->Push(context), SYS_E_FAIL);   // two at most
    EXPECT_EQ(game->Pop(0), SYS_S_OK);
    EXPECT_EQ(game->Pop(0), SYS_E_FAIL);          // the last one goes only with all
}

TEST_F(Tsf, CompartmentsTellTheirWatchers) {
    CSysTfCompartmentMgr* global = nullptr;
    ASSERT_EQ(threadMgr->GetGlobalCompartment(&global), SYS_S_OK);
    CSysTfCompartment* open = nullptr;
    CSysTfCompartment* korean = nullptr;
    ASSERT_EQ(global->GetCompartment(SYS_GUID_COMPARTMENT_KEYBOARD_OPENCLOSE, &open), SYS_S_OK);
    ASSERT_EQ(global->GetCompartment(SYS_GUID_COMPARTMENT_KOREA_CONVERSIONMODE, &korean), SYS_S_OK);
    CSysTfCompartment* same = nullptr;
    ASSERT_EQ(global->GetCompartment(SYS_GUID_COMPARTMENT_KEYBOARD_OPENCLOSE, &same), SYS_S_OK);
    // Asking twice for one GUID gives the same object, so sinks advised through either pointer are
    // in one list.
    EXPECT_EQ(same, open);
    same->Release();
    SysVariant value = {};
    // SYS_S_FALSE with an empty value means that nothing has been set, which differs from a value
    // of 0.
    EXPECT_EQ(open->GetValue(&value), SYS_S_FALSE);
    EXPECT_EQ(value.vt, SYS_VT_EMPTY);

    // One sink watches both compartments, so its list also shows the order between them.
    TestCompartmentSink* sink = new TestCompartmentSink;
    uint32_t openCookie = 0, koreanCookie = 0;
    CSysTfSource* openSource = Ask<CSysTfSource>(open, SYS_IID_TF_SOURCE);
    CSysTfSource* koreanSource = Ask<CSysTfSource>(korean, SYS_IID_TF_SOURCE);
    // A compartment takes just its own kind of sink, whatever the object passed in. The cookie is
    // invalid here and is overwritten by the next call.
    EXPECT_EQ(openSource->AdviseSink(SYS_IID_TF_TEXTEDITSINK, sink, &openCookie), SYS_E_INVALIDARG);
    ASSERT_EQ(openSource->AdviseSink(SYS_IID_TF_COMPARTMENTEVENTSINK, sink, &openCookie), SYS_S_OK);
    ASSERT_EQ(koreanSource->AdviseSink(SYS_IID_TF_COMPARTMENTEVENTSINK, sink, &koreanCookie), SYS_S_OK);

    ASSERT_TRUE(ime.SetOpen(true));
    ASSERT_TRUE(ime.SetConversion(SYS_IME_CMODE_NATIVE));
    // One notice per change: each reached the sink through its own compartment, not through both.
    ASSERT_EQ(sink->changes.size(), 2u);
    EXPECT_TRUE(Is(sink->changes[0], SYS_GUID_COMPARTMENT_KEYBOARD_OPENCLOSE));
    EXPECT_TRUE(Is(sink->changes[1], SYS_GUID_COMPARTMENT_KOREA_CONVERSIONMODE));
    EXPECT_EQ(open->GetValue(&value), SYS_S_OK);
    EXPECT_EQ(value.vt, SYS_VT_I4);
    EXPECT_EQ(value.lVal, 1);

    EXPECT_EQ(openSource->UnadviseSink(openCookie), SYS_S_OK);
    // The first call removed the entry, so the cookie no longer matches anything.
    EXPECT_EQ(openSource->UnadviseSink(openCookie), SYS_CONNECT_E_NOCONNECTION);
    ime.SetOpen(false);
    // The open state changed again, but its watcher was gone, so the count stays at two.
    EXPECT_EQ(sink->changes.size(), 2u);
    EXPECT_EQ(koreanSource->UnadviseSink(koreanCookie), SYS_S_OK);
    openSource->Release();
    koreanSource->Release();
    open->Release();
    korean->Release();
    global->Release();
    // Both compartments must have dropped their references when the sink was unadvised.
    EXPECT_EQ(sink->Release(), 0u);
}

TEST_F(Tsf, CandidateElementsArePaginatedAndSelectedByTheProgram) {
    std::vector<std::u16string> seen;
    // 99 is not a valid page or selection for twelve candidates, so the checks below fail if the
    // update hook does not run.
    uint32_t currentPage = 99, count = 0, selection = 99;
    // The hook writes to the locals above, which the test reads after each call. That works
    // because the updates arrive before the call returns.
    uiSink->onUpdate = [&](uint32_t id) {
        CSysTfUiElementMgr* elements = Ask<CSysTfUiElementMgr>(threadMgr, SYS_IID_TF_UIELEMENTMGR);
        CSysTfUiElement* element = nullptr;
        ASSERT_EQ(elements->GetUIElement(id, &element), SYS_S_OK);
        elements->Release();
        auto* list = Ask<CSysTfCandidateListUiElement>(element, SYS_IID_TF_CANDIDATELISTUIELEMENT);
        element->Release();
        ASSERT_NE(list, nullptr);
        uint32_t flags = 0;
        list->GetUpdatedFlags(&flags);
        // New pages are set just when the strings have changed. A moved selection also causes an
        // update but keeps the pages.
        if (flags & SYS_TF_CLUIE_STRING) {
            // Pages of ten when any page holds ten or more, else nine.
            uint32_t pages = 0;
            // The first call has no buffer and asks how many pages there are; the second fills a
            // vector of that size.
            list->GetPageIndex(nullptr, 0, &pages);
            std::vector<uint32_t> index(pages);
            list->GetPageIndex(index.data(), pages, &pages);
            list->GetCount(&count);
            uint32_t size = 9;
            // A page runs to the start of the next one, or to count for the last. One page of
            // twelve gives 12 - 0 = 12, so the size becomes 10; pages starting at 0 and 9 give 9
            // and 3, so it stays 9.
            for (uint32_t i = 0; i < pages; ++i)
                if ((i + 1 < pages ? index[i + 1] : count) - index[i] >= 10)
                    size = 10;
            // The first index of each page: twelve candidates in tens give 0 and 10.
            std::vector<uint32_t> fresh;
            for (uint32_t start = 0; start < count; start += size)
                fresh.push_back(start);
            EXPECT_EQ(list->SetPageIndex(fresh.data(), uint32_t(fresh.size())), SYS_S_OK);
        }
        // Read after SetPageIndex, because the page that the selection falls on depends on the new
        // pages.
        list->GetCount(&count);
        list->GetSelection(&selection);
        list->GetCurrentPage(&currentPage);
        seen.clear();
        for (uint32_t i = 0; i < count; ++i) {
            char16_t* text = nullptr;
            ASSERT_EQ(list->GetString(i, &text), SYS_S_OK);
            seen.push_back(text);
            // GetString hands over a string the caller must free. seen has its own copy by then.
            SysTfFreeString(text);
        }
        char16_t* none = nullptr;
        // Indices run from 0 to count - 1, so count is the first one refused.
        EXPECT_EQ(list->GetString(count, &none), SYS_E_INVALIDARG);
        SysGuid guid = {};
        list->GetGUID(&guid);
        EXPECT_TRUE(Is(guid, CANDIDATE_ELEMENT));
        list->Release();
    };

    const char16_t* words[] = {u"一", u"二", u"三", u"四", u"五", u"六", u"七", u"八", u"九", u"十", u"十一", u"十二"};
    ASSERT_TRUE(ime.TsfShowCandidates(words, 12, 2, 12, CANDIDATE_ELEMENT));
    EXPECT_EQ(uiSink->events, std::vector<std::string>({"begin 1", "update 1"}));
    EXPECT_FALSE(ime.TsfCandidatesOwnUi());
    std::vector<uint32_t> pages;
    uint32_t selected = 0;
    ASSERT_TRUE(ime.TsfCandidatePages(&pages, &selected));
    // These are the pages the hook set, read back from the input processor's side.
    EXPECT_EQ(pages, std::vector<uint32_t>({0, 10}));
    EXPECT_EQ(seen.size(), 12u);
    EXPECT_EQ(seen[11], u"十二");
    // Selection 2 is on the first page, which holds 0 to 9.
    EXPECT_EQ(selection, 2u);
    EXPECT_EQ(currentPage, 0u);

    // The program selects, then aborts the list.
    CSysTfUiElementMgr* elements = Ask<CSysTfUiElementMgr>(threadMgr, SYS_IID_TF_UIELEMENTMGR);
    CSysTfUiElement* element = nullptr;
    ASSERT_EQ(elements->GetUIElement(1, &element), SYS_S_OK);
    auto* behavior =
        Ask<CSysTfCandidateListUiElementBehavior>(element, SYS_IID_TF_CANDIDATELISTUIELEMENTBEHAVIOR);
    element->Release();
    ASSERT_NE(behavior, nullptr);
    // Candidate 11 is on the second page, which starts at 10. The call sends an update, so the
    // hook has already refreshed selection and currentPage.
    EXPECT_EQ(behavior->SetSelection(11), SYS_S_OK);
    EXPECT_EQ(selection, 11u);
    EXPECT_EQ(currentPage, 1u);
    EXPECT_EQ(behavior->SetSelection(12), SYS_E_INVALIDARG);
    EXPECT_EQ(behavior->Abort(), SYS_S_OK);
    behavior->Release();
    // The refused selection of 12 caused no update, and Abort ended the element once.
    EXPECT_EQ(uiSink->events, std::vector<std::string>({"begin 1", "update 1", "update 1", "end 1"}));
    // After the abort the id leads to no element, and the input processor has nothing left to end.
    EXPECT_EQ(elements->GetUIElement(1, &element), SYS_E_INVALIDARG);
    elements->Release();
    EXPECT_FALSE(ime.TsfEndCandidates());

    // A program that lets the input processor draw (a window, not full
    // screen).
    uiSink->onUpdate = nullptr;
    uiSink->drawItself = true;
    ASSERT_TRUE(ime.TsfShowCandidates(words, 3, 0, 9, CANDIDATE_ELEMENT));
    EXPECT_TRUE(ime.TsfCandidatesOwnUi());
    ASSERT_TRUE(ime.TsfEndCandidates());
    EXPECT_FALSE(ime.TsfCandidatesOwnUi());
}

TEST_F(Tsf, ReadingElements) {
    std::u16string text;
    bool vertical = false;
    SysHResult errorResult = SYS_S_OK;
    uint32_t errorIndex = 0;
    uiSink->onUpdate = [&](uint32_t id) {
        CSysTfUiElementMgr* elements = Ask<CSysTfUiElementMgr>(threadMgr, SYS_IID_TF_UIELEMENTMGR);
        CSysTfUiElement* element = nullptr;
        ASSERT_EQ(elements->GetUIElement(id, &element), SYS_S_OK);
        elements->Release();
        // A reading element must not pass for a candidate list, since a program tells the two
        // apart by the interfaces they answer.
        EXPECT_EQ(Ask<CSysTfCandidateListUiElement>(element, SYS_IID_TF_CANDIDATELISTUIELEMENT), nullptr);
        auto* reading = Ask<CSysTfReadingInformationUiElement>(element, SYS_IID_TF_READINGINFORMATIONUIELEMENT);
        element->Release();
        ASSERT_NE(reading, nullptr);
        char16_t* s = nullptr;
        reading->GetString(&s);
        text = s;
        // text was assigned a copy first, so the framework's string can go.
        SysTfFreeString(s);
        reading->IsVerticalOrderPreferred(&vertical);
        errorResult = reading->GetErrorIndex(&errorIndex);
        reading->Release();
    };
    ASSERT_TRUE(ime.TsfShowReading(u"ㄓㄨ", 1, true));
    EXPECT_EQ(text, u"ㄓㄨ");
    EXPECT_TRUE(vertical);
    EXPECT_EQ(errorResult, SYS_S_OK);
    EXPECT_EQ(errorIndex, 1u);
    // The element is already shown, so this changes it in place: the events below have a second
    // update for id 1 and no second begin.
    ASSERT_TRUE(ime.TsfShowReading(u"ㄓㄨㄥ", -1, false));
    EXPECT_EQ(text, u"ㄓㄨㄥ");
    EXPECT_EQ(errorResult, SYS_E_FAIL);   // no wrong character to point at
    ASSERT_TRUE(ime.TsfEndReading());
    EXPECT_EQ(uiSink->events, std::vector<std::string>({"begin 1", "update 1", "update 1", "end 1"}));
    EXPECT_FALSE(ime.TsfReadingOwnUi());
}

TEST_F(Tsf, DeactivatingEndsWhatTheInputProcessorShows) {
    const char16_t* words[] = {u"一", u"二"};
    ASSERT_TRUE(ime.TsfShowCandidates(words, 2, 0, 9, CANDIDATE_ELEMENT));
    ASSERT_TRUE(ime.TsfShowReading(u"いち", -1, false));
    EXPECT_EQ(threadMgr->Deactivate(), SYS_S_OK);
    // The two elements have ids of their own, and deactivating ends them in the order they were
    // shown.
    EXPECT_EQ(uiSink->events,
              std::vector<std::string>({"begin 1", "update 1", "begin 2", "update 2", "end 1", "end 2"}));
    // Both out pointers may be null when just the answer matters. There is no list any more, so it
    // is false.
    EXPECT_FALSE(ime.TsfCandidatePages(nullptr, nullptr));
    EXPECT_FALSE(ime.TsfEndReading());
    EXPECT_EQ(threadMgr->Deactivate(), SYS_S_OK);   // not active: nothing
    EXPECT_EQ(uiSink->events.size(), 6u);
}

TEST_F(Tsf, KeysTheInputProcessorTakes) {
    CSysTfKeystrokeMgr* keys = Ask<CSysTfKeystrokeMgr>(threadMgr, SYS_IID_TF_KEYSTROKEMGR);
    ASSERT_NE(keys, nullptr);
    // Sends one key through test, down and up, and requires the test to predict what the real key
    // press does.
    auto taken = [&](uint32_t vk) {
        bool test = false, down = false, up = false;
        EXPECT_EQ(keys->TestKeyDown(vk, 0, &test), SYS_S_OK);
        EXPECT_EQ(keys->KeyDown(vk, 0, &down), SYS_S_OK);
        EXPECT_EQ(keys->KeyUp(vk, 0, &up), SYS_S_OK);
        EXPECT_EQ(test, down);
        return down;
    };
    EXPECT_FALSE(taken('A'));   // no input processor
    ime.TsfActivateProfile(SYS_TF_PROFILETYPE_INPUTPROCESSOR, 0x0411, PROFILE, 0x04110411);
    // A profile alone is not enough: the input method must also be open before it takes letters.
    EXPECT_FALSE(taken('A'));   // closed
    ime.SetOpen(true);
    EXPECT_TRUE(taken('A'));
    EXPECT_FALSE(taken(0x10));
    // The same key is taken a few lines further down, where the sole difference is that a
    // composition is running.
    EXPECT_FALSE(taken(0x0D));
    ime.TsfCompose(u"あ");
    EXPECT_TRUE(taken(0x0D));   // composing: Return converts

    // Korean follows its conversion mode, not the open state.
    ime.TsfCommit();
    ime.TsfActivateProfile(SYS_TF_PROFILETYPE_INPUTPROCESSOR, 0x0412, PROFILE, 0x04120412);
    ime.SetConversion(0);
    // The input method is still open from above, so this refusal can come just from the conversion
    // mode.
    EXPECT_FALSE(taken('A'));
    ime.SetConversion(SYS_IME_CMODE_NATIVE);
    EXPECT_TRUE(taken('A'));
    bool eaten = false;
    // A missing out pointer is an error, even for a key release.
    EXPECT_EQ(keys->TestKeyUp('A', 0, nullptr), SYS_E_INVALIDARG);
    EXPECT_EQ(keys->TestKeyUp('A', 0, &eaten), SYS_S_OK);
    keys->Release();
}

TEST_F(Tsf, TheMessagePumpUsesTheWindowSystemsCalls) {
    ImeMessageLog log;
    SysHwnd window = log.Window();
    CSysTfMessagePump* pump = Ask<CSysTfMessagePump>(threadMgr, SYS_IID_TF_MESSAGEPUMP);
    ASSERT_NE(pump, nullptr);
    constexpr uint32_t PROGRAM = SYS_WM_APP + 2;
    SysMsg msg = {};
    // Starts true, so that false shows the peek wrote its answer. The filter names one message at
    // both ends, so others in the queue do not count.
    bool peeked = true;
    EXPECT_EQ(pump->PeekMessageA(&msg, nullptr, PROGRAM, PROGRAM, SYS_PM_REMOVE, &peeked), SYS_S_OK);
    EXPECT_FALSE(peeked);
    ASSERT_TRUE(SysPostMessage(window, PROGRAM, 5, 6));
    // SYS_PM_NOREMOVE leaves the message in the queue, so the GetMessageA below finds it and does
    // not have to wait.
    EXPECT_EQ(pump->PeekMessageA(&msg, nullptr, PROGRAM, PROGRAM, SYS_PM_NOREMOVE, &peeked), SYS_S_OK);
    EXPECT_TRUE(peeked);
    EXPECT_EQ(msg.hwnd, window);
    EXPECT_EQ(msg.wParam, 5u);
    int32_t got = 0;
    EXPECT_EQ(pump->GetMessageA(&msg, nullptr, PROGRAM, PROGRAM, &got), SYS_S_OK);
    // Passes on the window system's own answer, which is positive for a message other than quit.
    EXPECT_EQ(got, 1);
    EXPECT_EQ(msg.lParam, 6);
    EXPECT_EQ(pump->PeekMessageA(&msg, nullptr, PROGRAM, PROGRAM, SYS_PM_REMOVE, &peeked), SYS_S_OK);
    EXPECT_FALSE(peeked);   // taken by the get
    // A missing message buffer is refused before any wait on the queue, or the test would hang
    // here.
    EXPECT_EQ(pump->GetMessageA(nullptr, nullptr, 0, 0, &got), SYS_E_INVALIDARG);
    pump->Release();
}

}  // namespace
