// The engine's sinks with a framework played by the test: candidate lists
// and readings however wrong, failing calls, the rules on releasing sinks
// still advised, and compartment watching.
#include "base/os/ime/imetsf_test_util.h"

#include "base/os/ime/imelayer_internal.h"

#include <string>

namespace {

// Copies the terminator as well, so a text of 2 units takes an array of 3. The array is handed to
// the caller; the test keeps no pointer to it.
char16_t* NewString(const std::u16string& s) {
    auto* out = new char16_t[s.size() + 1];
    std::copy(s.c_str(), s.c_str() + s.size() + 1, out);
    return out;
}

// A candidate list whose every answer the test sets.
class List final : public TsfTestObject<CSysTfCandidateListUiElementBehavior> {
public:
    // One pointer answers for the list and for the interfaces it builds on, so an element got from
    // GetUIElement can also be asked for the list's commands.
    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        if (TsfIs(iid, SYS_IID_UNKNOWN) || TsfIs(iid, SYS_IID_TF_UIELEMENT) ||
            TsfIs(iid, SYS_IID_TF_CANDIDATELISTUIELEMENT) || TsfIs(iid, SYS_IID_TF_CANDIDATELISTUIELEMENTBEHAVIOR))
            return Give(static_cast<CSysTfCandidateListUiElementBehavior*>(this), out);
        return None(out);
    }
    SysHResult GetGUID(SysGuid* id) override {
        *id = TSF_TEST_ELEMENT;
        return SYS_S_OK;
    }
    // The value is written even when the call is set to fail, as in GetCount, GetSelection and
    // GetCurrentPage. A sink that used the output without looking at the result would be caught.
    SysHResult GetUpdatedFlags(uint32_t* f) override {
        *f = flags;
        return fail == "flags" ? SYS_E_FAIL : SYS_S_OK;
    }
    SysHResult GetCount(uint32_t* c) override {
        *c = count;
        return fail == "count" ? SYS_E_FAIL : SYS_S_OK;
    }
    SysHResult GetSelection(uint32_t* s) override {
        *s = selection;
        return fail == "selection" ? SYS_E_FAIL : SYS_S_OK;
    }
    // Requests are counted before they can fail, so the count covers those that give no text. The
    // text is the letter s and the last digit of the index: index 12 gives s2, two units for each
    // candidate.
    SysHResult GetString(uint32_t index, char16_t** text) override {
        *text = nullptr;
        ++stringsAsked;
        if (fail == "string" && index == failIndex)
            return SYS_E_FAIL;
        if (nullStrings)
            return SYS_S_OK;
        *text = NewString(u"s" + std::u16string(1, char16_t(u'0' + index % 10)));
        return SYS_S_OK;
    }
    // With claimedPages set, a list can claim 1000000000 pages while holding two. The copy stops
    // at the smaller of size and the pages really there, and a null index asks for the page count
    // alone.
    SysHResult GetPageIndex(uint32_t* index, uint32_t size, uint32_t* pageCount) override {
        ++pageIndexReads;
        if (fail == "pages")
            return SYS_E_FAIL;
        *pageCount = claimedPages ? claimedPages : uint32_t(pages.size());
        if (index)
            for (uint32_t i = 0; i < size && i < pages.size(); ++i)
                index[i] = pages[i];
        return SYS_S_OK;
    }
    // The new index also replaces pages, so later reads see what the sink wrote: once {0, 10} is
    // written over {0}, the list has two pages.
    SysHResult SetPageIndex(const uint32_t* index, uint32_t pageCount) override {
        written.assign(index, index + pageCount);
        pages = written;
        return SYS_S_OK;
    }
    SysHResult GetCurrentPage(uint32_t* p) override {
        *p = page;
        return fail == "page" ? SYS_E_FAIL : SYS_S_OK;
    }
    // Leaves selection as it is; the tests look at the recorded indexes.
    SysHResult SetSelection(uint32_t index) override {
        selected.push_back(index);
        return SYS_S_OK;
    }
    SysHResult Abort() override {
        ++aborts;
        return SYS_S_OK;
    }

    uint32_t flags = 0;
    uint32_t count = 0;
    uint32_t selection = 0;
    uint32_t page = 0;
    std::vector<uint32_t> pages;
    uint32_t claimedPages = 0;   // 0: as many as there are
    bool nullStrings = false;
    // The getters compare it with a short name of their own, so one kind of call fails at a time;
    // for strings, failIndex picks the candidate as well.
    std::string fail;            // the call that fails
    uint32_t failIndex = 0;
    std::vector<uint32_t> written;
    std::vector<uint32_t> selected;
    int aborts = 0;
    int stringsAsked = 0;
    int pageIndexReads = 0;
};

// Plays a reading the way List plays a candidate list. It reports SYS_TF_RIUIE_STRING as the one
// thing updated, yet the tests expect the direction and the wrong character in the message too.
class Reading final : public TsfTestObject<CSysTfReadingInformationUiElement> {
public:
    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        if (TsfIs(iid, SYS_IID_UNKNOWN) || TsfIs(iid, SYS_IID_TF_UIELEMENT) ||
            TsfIs(iid, SYS_IID_TF_READINGINFORMATIONUIELEMENT))
            return Give(static_cast<CSysTfReadingInformationUiElement*>(this), out);
        return None(out);
    }
    SysHResult GetGUID(SysGuid* id) override {
        *id = TSF_TEST_ELEMENT;
        return SYS_S_OK;
    }
    SysHResult GetUpdatedFlags(uint32_t* f) override {
        *f = SYS_TF_RIUIE_STRING;
        return SYS_S_OK;
    }
    // Keeps two odd answers apart: a failing call, after which no message may come, and a success
    // with a null string, which counts as an empty reading.
    SysHResult GetString(char16_t** t) override {
        *t = nullptr;
        if (fail == "string")
            return SYS_E_FAIL;
        if (!nullString)
            *t = NewString(text);
        return SYS_S_OK;
    }
    SysHResult IsVerticalOrderPreferred(bool* v) override {
        *v = vertical;
        return fail == "vertical" ? SYS_E_FAIL : SYS_S_OK;
    }
    // errorIndex is written on failure too, so the expected -1 shows that the sink looked at the
    // result and not at the value.
    SysHResult GetErrorIndex(uint32_t* i) override {
        *i = errorIndex;
        return fail == "error" ? SYS_E_FAIL : SYS_S_OK;
    }

    std::u16string text = u"abc";
    bool nullString = false;
    bool vertical = false;
    uint32_t errorIndex = 1;
    std::string fail;
};

// A thread manager that shows one element, and whose source keeps no
// reference to the sinks it is given.
class Manager final : public TsfTestObject<CSysTfThreadMgr, CSysTfSource, CSysTfUiElementMgr> {
public:
    // The three interfaces are separate bases, so each id gets the pointer cast to its own base;
    // another base's pointer would lead to the wrong methods.
    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        if (TsfIs(iid, SYS_IID_UNKNOWN) || TsfIs(iid, SYS_IID_TF_THREADMGR))
            return Give(static_cast<CSysTfThreadMgr*>(this), out);
        if (TsfIs(iid, SYS_IID_TF_SOURCE))
            return Give(static_cast<CSysTfSource*>(this), out);
        if (TsfIs(iid, SYS_IID_TF_UIELEMENTMGR))
            return Give(static_cast<CSysTfUiElementMgr*>(this), out);
        return None(out);
    }
    SysHResult Deactivate() override { return SYS_S_OK; }
    SysHResult CreateDocumentMgr(CSysTfDocumentMgr**) override { return SYS_E_NOTIMPL; }
    SysHResult SetFocus(CSysTfDocumentMgr*) override { return SYS_E_NOTIMPL; }
    SysHResult GetGlobalCompartment(CSysTfCompartmentMgr**) override { return SYS_E_NOTIMPL; }
    // The sink pointer is ignored and gets no AddRef, so a sink's last Release returns 0 once the
    // test gives up its own reference. The id is recorded before a refusal, so refused advises are
    // in the list too.
    SysHResult AdviseSink(const SysGuid& iid, CSysUnknown*, uint32_t* cookie) override {
        advised.push_back(iid);
        if (failAdvise)
            return SYS_E_FAIL;
        *cookie = 7;
        return SYS_S_OK;
    }
    // Counts the call whatever the cookie is, but accepts just the 7 that AdviseSink gave.
    SysHResult UnadviseSink(uint32_t cookie) override {
        ++unadvised;
        return cookie == 7 ? SYS_S_OK : SYS_CONNECT_E_NOCONNECTION;
    }
    // The caller gets a reference of its own, and the manager keeps the one in element. Changing
    // elementId puts the shown element out of reach, which plays an element that has gone.
    SysHResult GetUIElement(uint32_t id, CSysTfUiElement** out) override {
        if (id != elementId || !element)
            return SYS_E_INVALIDARG;
        element->AddRef();
        *out = element;
        return SYS_S_OK;
    }

    bool failAdvise = false;
    std::vector<SysGuid> advised;
    int unadvised = 0;
    uint32_t elementId = 5;
    // An owned reference, released by Show and TearDown; the manager itself does not release it.
    CSysTfUiElement* element = nullptr;
};

// The engine started (so that the sinks are not silenced) and focused.
class ImeTsfSinks : public ::testing::Test {
protected:
    // The poster is set before the engine starts, so messages of the start reach the test's queue,
    // and TsfTake then throws them away so that each test begins with none. Activating the profile
    // leaves the layout flag at 1, which OnlyActiveKeyboardProfilesCount relies on.
    void SetUp() override {
        TsfQueue().clear();
        ImeSetPoster(TsfCapture);
        ime.SetTsfAvailable(true);
        ASSERT_TRUE(ImeTsfStart());
        ImeTsfEnable();
        ime.TsfActivateProfile(SYS_TF_PROFILETYPE_INPUTPROCESSOR, 0x0411, TSF_TEST_PROFILE, 0xE0010411);
        TsfTake();
        manager = new Manager;
        sink = new CImeTsfUiElementSink;
        ASSERT_TRUE(sink->Advise(manager));
    }
    // Unadvise comes first, as releasing a sink still advised asserts. The zeros then show that
    // nobody else holds the sink or the manager. Live objects are counted after ImeTsfStop, when
    // nothing of the engine may be left.
    void TearDown() override {
        sink->Unadvise();
        EXPECT_EQ(sink->Release(), 0u);
        if (manager->element)
            manager->element->Release();
        EXPECT_EQ(manager->Release(), 0u);
        ImeTsfStop();
        EXPECT_EQ(ImeTsfLiveObjects(), 0);
        EXPECT_EQ(ime.TsfLiveObjects(), 0);
        TsfTake();
        ImeSetPoster(nullptr);
    }

    // Shows the element: begin (the game draws it) and one update.
    bool Show(CSysTfUiElement* element) {
        // Show takes over the caller's reference and gives back the one to the element before, so
        // a loop can show one list after another without releasing them.
        if (manager->element)
            manager->element->Release();
        manager->element = element;
        // Starts as true, so the false that the tests expect has to come from the sink.
        bool show = true;
        EXPECT_EQ(sink->BeginUIElement(manager->elementId, &show), SYS_S_OK);
        EXPECT_EQ(sink->UpdateUIElement(manager->elementId), SYS_S_OK);
        return show;
    }

    SysFakeInputMethod ime;
    Manager* manager = nullptr;
    CImeTsfUiElementSink* sink = nullptr;
};

// Each row sets up one list, shows it and checks the message. In head the second number is the
// count, the fourth the selection, the fifth the start of the current page and the seventh the
// number of strings. The last is their size in bytes: ten strings of two units and a terminator
// give 10 * 3 * 2 = 60, and three null strings, a terminator each, give 3 * 2 = 6.
TEST_F(ImeTsfSinks, CandidateListsHoweverWrong) {
    const struct {
        const char* name;
        uint32_t flags, count, selection, page;
        // The start of each page, with page picking the entry. In {0, 40, 3}, page 1 starts at 40,
        // past the 20 candidates, and gives no strings, while page 2 starts at 3 and gives ten.
        std::vector<uint32_t> pages;
        uint32_t claimedPages;
        bool nullStrings;
        const char* fail;
        uint32_t failIndex;
        bool posted;
        // The sixth number is 9 unless ten strings follow: the rows with 0, 2 or 3 strings expect
        // 9, those with ten expect 10.
        std::vector<uint32_t> head;
        // Empty where no write is expected, which includes every row without SYS_TF_CLUIE_STRING.
        // 12 candidates in one page become {0, 10}, while 20 in pages of nine keep {0, 9, 18}.
        std::vector<uint32_t> written;   // a new page index
    } cases[] = {
        {"twelve in one page", SYS_TF_CLUIE_STRING, 12, 2, 0, {0}, 0, false, "", 0, true,
         {1, 12, 1, 2, 0, 10, 10, 60}, {0, 10}},
        {"pages of nine stay so", SYS_TF_CLUIE_STRING, 20, 19, 2, {0, 9, 18}, 0, false, "", 0, true,
         {1, 20, 1, 19, 18, 9, 2, 12}, {0, 9, 18}},
        {"one page of ten", SYS_TF_CLUIE_STRING, 12, 0, 1, {0, 10}, 0, false, "", 0, true,
         {1, 12, 1, 0, 10, 9, 2, 12}, {0, 10}},
        {"no candidates", SYS_TF_CLUIE_STRING, 0, 0, 0, {0}, 0, false, "", 0, true, {1, 0, 1, 0, 0, 9, 0, 0},
         {0}},
        {"no pages", 0, 3, 1, 0, {}, 0, false, "", 0, true, {1, 3, 1, 1, 0, 9, 3, 18}, {}},
        {"a huge count", SYS_TF_CLUIE_STRING, 0xFFFFFFFF, 5, 0, {0}, 0, false, "", 0, true,
         {1, 0xFFFFFFFF, 1, 5, 0, 10, 10, 60}, {}},
        {"more pages than candidates", SYS_TF_CLUIE_STRING, 50, 0, 0, {0, 10}, 1000000000, false, "", 0, false,
         {}, {}},
        {"a page past the last", 0, 18, 0, 5, {0, 9}, 0, false, "", 0, false, {}, {}},
        {"a page starting past the list", 0, 20, 0, 1, {0, 40, 3}, 0, false, "", 0, true,
         {1, 20, 1, 0, 40, 9, 0, 0}, {}},
        {"pages backwards", 0, 20, 0, 2, {0, 40, 3}, 0, false, "", 0, true, {1, 20, 1, 0, 3, 10, 10, 60}, {}},
        {"null strings", 0, 3, 0, 0, {0}, 0, true, "", 0, true, {1, 3, 1, 0, 0, 9, 3, 6}, {}},
        {"no selection", 0, 3, 0, 0, {0}, 0, false, "selection", 0, true, {1, 3, 1, uint32_t(-1), 0, 9, 3, 18},
         {}},
        {"flags fail", SYS_TF_CLUIE_STRING, 3, 0, 0, {0}, 0, false, "flags", 0, false, {}, {}},
        {"count fails", 0, 3, 0, 0, {0}, 0, false, "count", 0, false, {}, {}},
        {"page fails", 0, 3, 0, 0, {0}, 0, false, "page", 0, false, {}, {}},
        {"page index fails", SYS_TF_CLUIE_STRING, 3, 0, 0, {0}, 0, false, "pages", 0, false, {}, {}},
        {"a string fails", 0, 12, 0, 0, {0}, 0, false, "string", 3, false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        List* list = new List;
        list->flags = c.flags;
        list->count = c.count;
        list->selection = c.selection;
        list->page = c.page;
        list->pages = c.pages;
        list->claimedPages = c.claimedPages;
        list->nullStrings = c.nullStrings;
        list->fail = c.fail;
        list->failIndex = c.failIndex;
        // The sink claims the drawing even for a list whose data it then cannot post.
        EXPECT_FALSE(Show(list));
        EXPECT_EQ(list->written, c.written);
        auto posted = TsfTake();
        // Has to stop the test on a mismatch, because posted[0] below would read from an empty
        // vector.
        ASSERT_EQ(posted.size(), c.posted ? 1u : 0u);
        if (c.posted) {
            EXPECT_EQ(posted[0].message, IME_MSG_CANDIDATES_CHANGE);
            EXPECT_EQ(posted[0].head, c.head);
        }
        // At most one page of ten is read, so even a count of 0xFFFFFFFF costs no more than ten
        // requests.
        EXPECT_LE(list->stringsAsked, 10);
        // The close comes for rows that posted nothing as well. Every row uses the same element
        // id, so one list has to end before the next begins.
        EXPECT_EQ(sink->EndUIElement(manager->elementId), SYS_S_OK);
        EXPECT_EQ(TsfMessages(TsfTake()), std::vector<uint32_t>{IME_MSG_CANDIDATES_CLOSE});
    }
}

TEST_F(ImeTsfSinks, ListCommandsAndEnds) {
    List* list = new List;
    list->count = 3;
    list->pages = {0};
    EXPECT_FALSE(Show(list));
    EXPECT_EQ(TsfMessages(TsfTake()), std::vector<uint32_t>{IME_MSG_CANDIDATES_CHANGE});
    // The first update after the begin posted IME_MSG_CANDIDATES_CHANGE; a further one for the
    // same list posts IME_MSG_CANDIDATES_OPEN.
    EXPECT_EQ(sink->UpdateUIElement(manager->elementId), SYS_S_OK);
    EXPECT_EQ(TsfMessages(TsfTake()), std::vector<uint32_t>{IME_MSG_CANDIDATES_OPEN});
    // The commands name no element: the sink has to find the shown list through the manager, under
    // the id it was begun with.
    sink->SelectCandidate(2);
    sink->AbortCandidates();
    EXPECT_EQ(list->selected, std::vector<uint32_t>{2});
    EXPECT_EQ(list->aborts, 1);

    // Elements this sink does not know: no record.
    bool show = false;
    // show starts as false here, so the true has to be written by the sink: an element it cannot
    // get is left to the input processor to draw.
    EXPECT_EQ(sink->BeginUIElement(99, &show), SYS_S_OK);
    EXPECT_TRUE(show);
    EXPECT_EQ(sink->BeginUIElement(99, nullptr), SYS_E_INVALIDARG);
    EXPECT_EQ(sink->UpdateUIElement(99), SYS_S_OK);
    EXPECT_EQ(sink->EndUIElement(99), SYS_S_OK);
    // Covers the two commands above as well: the queue was last emptied before them, so they may
    // not post anything either.
    EXPECT_TRUE(TsfTake().empty());

    // The list ends once; later ends are nothing, and so are the commands.
    EXPECT_EQ(sink->EndUIElement(manager->elementId), SYS_S_OK);
    // The second end also returns SYS_S_OK but adds no message, so the queue holds one close for
    // both calls.
    EXPECT_EQ(sink->EndUIElement(manager->elementId), SYS_S_OK);
    EXPECT_EQ(TsfMessages(TsfTake()), std::vector<uint32_t>{IME_MSG_CANDIDATES_CLOSE});
    EXPECT_FALSE(sink->CandidatesShown());
    // The manager still holds the list after its end, so the list's own records can show that no
    // command reached it.
    sink->SelectCandidate(1);
    sink->AbortCandidates();
    EXPECT_EQ(list->selected.size(), 1u);
    EXPECT_EQ(list->aborts, 1);

    // An element the input processor no longer gives: the commands find
    // nothing.
    EXPECT_FALSE(Show(list = new List));
    TsfTake();
    // The manager now refuses 5, the id under which the sink knows the list, so AbortCandidates
    // gets no element to abort.
    manager->elementId = 6;
    sink->AbortCandidates();
    EXPECT_EQ(list->aborts, 0);
}

// In head the first number is 1 for across and 0 for down; then come the length, the index of the
// wrong character and four times the length, so 3 characters give 12. The length is cut at 255:
// 300 characters give 255 and 4 * 255 = 1020.
TEST_F(ImeTsfSinks, ReadingsHoweverWrong) {
    const struct {
        const char* name;
        std::u16string text;
        bool nullString, vertical;
        const char* fail;
        bool posted;
        std::vector<uint32_t> head;
    } cases[] = {
        {"across", u"abc", false, false, "", true, {1, 3, 1, 12}},
        {"down", u"abc", false, true, "", true, {0, 3, 1, 12}},
        {"no wrong character", u"ab", false, false, "error", true, {1, 2, uint32_t(-1), 8}},
        {"a long one", std::u16string(300, u'x'), false, false, "", true, {1, 255, 1, 1020}},
        {"a null string", u"", true, false, "", true, {1, 0, 1, 0}},
        {"the string fails", u"abc", false, false, "string", false, {}},
        {"the direction fails", u"abc", false, false, "vertical", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reading* reading = new Reading;
        reading->text = c.text;
        reading->nullString = c.nullString;
        reading->vertical = c.vertical;
        reading->fail = c.fail;
        EXPECT_FALSE(Show(reading));
        auto posted = TsfTake();
        ASSERT_EQ(posted.size(), c.posted ? 1u : 0u);
        if (c.posted) {
            EXPECT_EQ(posted[0].message, IME_MSG_READING_OPEN);
            EXPECT_EQ(posted[0].head, c.head);
        }
        // A reading whose update failed and posted nothing still gets its close, and a second end
        // adds none.
        EXPECT_EQ(sink->EndUIElement(manager->elementId), SYS_S_OK);
        EXPECT_EQ(TsfMessages(TsfTake()), std::vector<uint32_t>{IME_MSG_READING_CLOSE});
        EXPECT_EQ(sink->EndUIElement(manager->elementId), SYS_S_OK);
        EXPECT_TRUE(TsfTake().empty());
    }
}

// ---------------------------------------------------------------------------
// Releasing sinks still advised

class Context final : public TsfTestObject<CSysTfContext, CSysTfSource> {
public:
    SysHResult QueryInterface(const SysGuid& iid, void** out) override {
        if (TsfIs(iid, SYS_IID_UNKNOWN) || TsfIs(iid, SYS_IID_TF_CONTEXT))
            return Give(static_cast<CSysTfContext*>(this), out);
        if (TsfIs(iid, SYS_IID_TF_SOURCE))
            return Give(static_cast<CSysTfSource*>(this), out);
        return None(out);
    }
    SysHResult GetProperty(const SysGuid&, CSysTfProperty**) override { return SYS_E_NOTIMPL; }
    // Takes no reference to the sink, like Manager, so the sink's last Release in the test below
    // can return 0.
    SysHResult AdviseSink(const SysGuid& iid, CSysUnknown*, uint32_t* cookie) override {
        EXPECT_TRUE(TsfIs(iid, SYS_IID_TF_TEXTEDITSINK));
        *cookie = 3;
        return SYS_S_OK;
    }
    // Any cookie but the 3 given out fails the test, which shows that the sink kept the one from
    // its own advise.
    SysHResult UnadviseSink(uint32_t cookie) override {
        EXPECT_EQ(cookie, 3u);
        ++unadvised;
        return SYS_S_OK;
    }
    int unadvised = 0;
};

TEST(ImeTsfSinkRules, ReleasingAnAdvisedSinkAsserts) {
    Manager* manager = new Manager;
    {
        auto* sink = new CImeTsfUiElementSink;
        ASSERT_TRUE(sink->Advise(manager));
        // The refused call must leave the first advise alone: the Unadvise below still reaches the
        // manager, once.
        EXPECT_FALSE(sink->Advise(manager));   // once
        // The asserting Release does not end the sink: it is used again below, and its last
        // Release still returns 0.
        EXPECT_ASSERT(sink->Release(), "m_ptm == NULL");
        sink->Unadvise();
        EXPECT_EQ(manager->unadvised, 1);
        EXPECT_EQ(sink->Release(), 0u);
    }
    {
        auto* sink = new CImeTsfProfileSink;
        ASSERT_TRUE(sink->Advise(manager));
        EXPECT_TRUE(TsfIs(manager->advised.back(), SYS_IID_TF_INPUTPROCESSORPROFILEACTIVATIONSINK));
        EXPECT_ASSERT(sink->Release(), "m_ptm == NULL");
        sink->Unadvise();
        // The manager is the one from the block before, so its count runs on from 1.
        EXPECT_EQ(manager->unadvised, 2);
        EXPECT_EQ(sink->Release(), 0u);
    }
    {
        Context* context = new Context;
        auto* sink = new CImeTsfTextEditSink(nullptr, nullptr);
        ASSERT_TRUE(sink->Advise(context));
        // This sink asserts where the other two return false.
        EXPECT_ASSERT(sink->Advise(context), "!m_pic");
        EXPECT_ASSERT(sink->Release(), "m_pic == NULL");
        EXPECT_EQ(sink->OnEndEdit(context, 0, nullptr), SYS_S_OK);   // no callback: nothing
        sink->Unadvise();
        // The first call set m_pic to null, so the second returns at once and the context counts
        // one call.
        sink->Unadvise();
        EXPECT_EQ(context->unadvised, 1);
        EXPECT_EQ(sink->Release(), 0u);
        // The 0 shows that Unadvise gave back the reference that Advise took on the context.
        EXPECT_EQ(context->Release(), 0u);
    }
    // A source that refuses: nothing is held.
    manager->failAdvise = true;
    // These two sinks are released below without Unadvise, which would assert if a refused Advise
    // had kept the manager.
    auto* ui = new CImeTsfUiElementSink;
    EXPECT_FALSE(ui->Advise(manager));
    EXPECT_FALSE(ui->Advise(nullptr));
    auto* profile = new CImeTsfProfileSink;
    EXPECT_FALSE(profile->Advise(manager));
    EXPECT_EQ(ui->Release(), 0u);
    EXPECT_EQ(profile->Release(), 0u);
    EXPECT_EQ(manager->Release(), 0u);
    EXPECT_EQ(ImeTsfLiveObjects(), 0);
}

TEST(ImeTsfSinkRules, InterfacesAnswered) {
    auto* ui = new CImeTsfUiElementSink;
    auto* profile = new CImeTsfProfileSink;
    auto* edit = new CImeTsfTextEditSink(nullptr, nullptr);
    auto* compartments = new CImeTsfCompartmentSink(nullptr, nullptr);
    // own is the one interface that a sink answers besides SYS_IID_UNKNOWN.
    const struct {
        CSysUnknown* object;
        const SysGuid* own;
    } objects[] = {
        {ui->Unknown(), &SYS_IID_TF_UIELEMENTSINK},
        {profile->Unknown(), &SYS_IID_TF_INPUTPROCESSORPROFILEACTIVATIONSINK},
        {edit->Unknown(), &SYS_IID_TF_TEXTEDITSINK},
        {compartments->Unknown(), &SYS_IID_TF_COMPARTMENTEVENTSINK},
    };
    for (const auto& o : objects) {
        void* p = nullptr;
        EXPECT_EQ(o.object->QueryInterface(SYS_IID_UNKNOWN, &p), SYS_S_OK);
        // The identity rule of COM: asking for SYS_IID_UNKNOWN gives the same pointer each time,
        // here the one from Unknown().
        EXPECT_EQ(p, o.object);
        static_cast<CSysUnknown*>(p)->Release();
        EXPECT_EQ(o.object->QueryInterface(*o.own, &p), SYS_S_OK);
        // A query that succeeds adds a reference; if it were not given back, the last Release
        // would not return 0.
        static_cast<CSysUnknown*>(p)->Release();
        // Any non-null value would do. It makes sure that the null found after the refused query
        // was written by that query.
        p = &p;
        EXPECT_EQ(o.object->QueryInterface(SYS_IID_TEXTSTOREACP, &p), SYS_E_NOINTERFACE);
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(o.object->QueryInterface(SYS_IID_UNKNOWN, nullptr), SYS_E_POINTER);
        EXPECT_EQ(o.object->Release(), 0u);
    }
    EXPECT_EQ(ImeTsfLiveObjects(), 0);
}

// ---------------------------------------------------------------------------
// Compartments and profiles

std::vector<SysGuid> s_changes;
// Fails the test if the sink does not pass on the argument it was made with.
void Changed(void* argument, const SysGuid& id) {
    EXPECT_EQ(argument, &s_changes);
    s_changes.push_back(id);
}

TEST_F(ImeTsfSinks, CompartmentsAreWatchedOnce) {
    s_changes.clear();
    auto* compartments = new CImeTsfCompartmentSink(Changed, &s_changes);
    CSysTfThreadMgr* ptm = ImeTsfThreadMgr();
    ASSERT_TRUE(compartments->Watch(ptm, SYS_GUID_COMPARTMENT_KEYBOARD_OPENCLOSE));
    ASSERT_TRUE(compartments->Watch(ptm, SYS_GUID_COMPARTMENT_KOREA_CONVERSIONMODE));
    // The id already has a slot, so its old advise is dropped before the new one is made. If both
    // stayed, SetOpen would be reported twice and s_changes would hold 3 entries instead of 2.
    ASSERT_TRUE(compartments->Watch(ptm, SYS_GUID_COMPARTMENT_KEYBOARD_OPENCLOSE));   // again: anew
    ime.SetOpen(true);
    ime.TsfSetCompartment(SYS_GUID_COMPARTMENT_KOREA_CONVERSIONMODE, 1);
    ASSERT_EQ(s_changes.size(), 2u);
    EXPECT_TRUE(TsfIs(s_changes[0], SYS_GUID_COMPARTMENT_KEYBOARD_OPENCLOSE));
    EXPECT_TRUE(TsfIs(s_changes[1], SYS_GUID_COMPARTMENT_KOREA_CONVERSIONMODE));

    // Room for a few; a thread manager without compartments watches none.
    ASSERT_TRUE(compartments->Watch(ptm, TSF_TEST_PROFILE));
    // This takes the fourth slot; the repeated id above took none.
    ASSERT_TRUE(compartments->Watch(ptm, TSF_TEST_ELEMENT));
    {
        ZvExpectUnexpected unexpected;
        // A fifth id finds the table full: Watch returns false, and its ALWAYS counts as the one
        // unexpected condition.
        EXPECT_FALSE(compartments->Watch(ptm, TSF_TEST_ELEMENT_HORIZONTAL));
        EXPECT_EQ(unexpected.Count(), 1);
    }
    // Sets the count back to 0, so the calls below fail for want of a compartment and not of a
    // slot.
    compartments->UnwatchAll();
    Manager* none = new Manager;
    // Manager answers GetGlobalCompartment with SYS_E_NOTIMPL. By then the id has its slot, which
    // stays without a compartment, and the call with a null manager finds it again.
    EXPECT_FALSE(compartments->Watch(none, SYS_GUID_COMPARTMENT_KEYBOARD_OPENCLOSE));
    EXPECT_FALSE(compartments->Watch(nullptr, SYS_GUID_COMPARTMENT_KEYBOARD_OPENCLOSE));
    compartments->UnwatchAll();
    none->Release();
    // The compartment changes once more with this sink no longer advised, so s_changes must stay
    // at 2 entries.
    ime.SetOpen(false);
    EXPECT_EQ(s_changes.size(), 2u);
    EXPECT_EQ(compartments->Release(), 0u);
}

// The sink is called directly and never advised, so it can be released without Unadvise.
TEST_F(ImeTsfSinks, OnlyActiveKeyboardProfilesCount) {
    auto* profile = new CImeTsfProfileSink;
    const SysGuid other = TSF_TEST_ELEMENT;
    // Flags of 0 lack SYS_TF_IPSINK_FLAG_ACTIVE, and the next call is active but of another
    // category. Both name the profile without the layout flag, so the flag would drop to 0 if
    // either got past the first test in OnActivated.
    EXPECT_EQ(profile->OnActivated(SYS_TF_PROFILETYPE_INPUTPROCESSOR, 0x0412, SYS_GUID_NULL,
                                   SYS_GUID_TFCAT_TIP_KEYBOARD, TSF_TEST_PROFILE_NO_LAYOUT_FLAG, 0, 0),
              SYS_S_OK);
    EXPECT_EQ(profile->OnActivated(SYS_TF_PROFILETYPE_INPUTPROCESSOR, 0x0412, SYS_GUID_NULL, other,
                                   TSF_TEST_PROFILE_NO_LAYOUT_FLAG, 0, SYS_TF_IPSINK_FLAG_ACTIVE),
              SYS_S_OK);
    EXPECT_TRUE(TsfTake().empty());
    // The 1 comes from the profile that SetUp activated.
    EXPECT_EQ(ImeGetLayoutFlag(), 1u);
    // Active and of the keyboard category, so it goes all the way: 0x0412 is reported as
    // IME_LANG_KOR and the layout flag becomes 0.
    profile->OnActivated(SYS_TF_PROFILETYPE_INPUTPROCESSOR, 0x0412, SYS_GUID_NULL, SYS_GUID_TFCAT_TIP_KEYBOARD,
                         TSF_TEST_PROFILE_NO_LAYOUT_FLAG, 0, SYS_TF_IPSINK_FLAG_ACTIVE);
    auto status = TsfTake(IME_MSG_RECORD);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].record.extra, uint32_t(IME_LANG_KOR));
    EXPECT_EQ(ImeGetLayoutFlag(), 0u);
    // A plain layout leaves the layout flag.
    profile->OnActivated(SYS_TF_PROFILETYPE_KEYBOARDLAYOUT, 0x0412, SYS_GUID_NULL, SYS_GUID_TFCAT_TIP_KEYBOARD,
                         SYS_GUID_NULL, 0, SYS_TF_IPSINK_FLAG_ACTIVE);
    status = TsfTake(IME_MSG_RECORD);
    ASSERT_EQ(status.size(), 1u);
    // The call passed 0x0412 again, but for a plain layout OnActivated reports 0 in its place.
    EXPECT_EQ(status[0].record.extra, uint32_t(IME_LANG_NONE));
    // SYS_GUID_NULL is not the profile without the flag, so a sink that set the flag for plain
    // layouts too would give 1 here.
    EXPECT_EQ(ImeGetLayoutFlag(), 0u);
    profile->OnActivated(SYS_TF_PROFILETYPE_INPUTPROCESSOR, 0x0411, SYS_GUID_NULL, SYS_GUID_TFCAT_TIP_KEYBOARD,
                         TSF_TEST_PROFILE, 0, SYS_TF_IPSINK_FLAG_ACTIVE);
    // An input processor with any other profile sets the flag to 1 again, so the 0 was not final.
    EXPECT_EQ(ImeGetLayoutFlag(), 1u);
    EXPECT_EQ(profile->Release(), 0u);
}

}  // namespace
