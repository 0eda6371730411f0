// The framework engine played by the fake's text input processor: start and
// stop, sessions in Japanese, Korean and both Chinese, the status, the
// edit controls' commands and the message pump.
#include "base/os/ime/imetsf_test_util.h"

namespace {

std::vector<const char16_t*> Pointers(const std::vector<std::u16string>& strings) {
    std::vector<const char16_t*> out;
    for (const auto& s : strings)
        out.push_back(s.c_str());
    return out;
}

std::vector<std::u16string> NumberedWords(int n) {
    std::vector<std::u16string> v;
    for (int i = 0; i < n; ++i)
        v.push_back(u"w" + std::u16string(1, char16_t(u'A' + i)));
    return v;
}

std::vector<uint32_t> Head(uint32_t vertical, uint32_t count, uint32_t layoutFlag, uint32_t selection,
                           uint32_t pageStart, uint32_t pageSize, uint32_t strings, uint32_t bytes) {
    return {vertical, count, layoutFlag, selection, pageStart, pageSize, strings, bytes};
}

// ---------------------------------------------------------------------------
// Life

TEST(ImeTsf, StartAttachStopLeaveNothingBehind) {
    ImeSetPoster(TsfCapture);
    SysFakeInputMethod ime;
    ime.SetTsfAvailable(true);
    SysHwnd window = TsfTestWindow();
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(ImeTsfStart());
        EXPECT_TRUE(ImeTsfAvailable());
        EXPECT_GT(ime.TsfLiveObjects(), 0);
        ImeTsfAttach(window);
        ImeTsfEnable();
        ime.TsfActivateProfile(SYS_TF_PROFILETYPE_INPUTPROCESSOR, 0x0411, TSF_TEST_PROFILE, 0xE0010411);
        ime.SetOpen(true);
        EXPECT_TRUE(ime.TsfCompose(u"か"));   // a composition left going
        const char16_t* words[] = {u"可", u"下"};
        ime.TsfShowCandidates(words, 2, 0, 9, TSF_TEST_ELEMENT);
        EXPECT_FALSE(TsfTake().empty());

        ImeTsfStop();
        EXPECT_FALSE(ImeTsfAvailable());
        EXPECT_EQ(ime.TsfLiveObjects(), 0);
        EXPECT_EQ(ImeTsfLiveObjects(), 0);
        // Nothing is heard or posted afterwards.
        EXPECT_FALSE(ime.TsfCompose(u"x"));
        ime.SetOpen(false);
        ime.TsfEndCandidates();
        EXPECT_TRUE(TsfTake().empty());
        ImeTsfStop();   // twice is nothing
    }
    SysDestroyWindow(window);
    ImeSetPoster(nullptr);
    EXPECT_EQ(SysUserTestReset(), 0u);
}

TEST(ImeTsf, StartFailsWithoutTheFramework) {
    ImeSetPoster(TsfCapture);
    SysFakeInputMethod ime;
    EXPECT_FALSE(ImeTsfStart());
    EXPECT_FALSE(ImeTsfAvailable());
    EXPECT_EQ(ime.TsfLiveObjects(), 0);
    EXPECT_EQ(ImeTsfLiveObjects(), 0);
    // The layer would not call the engine now, but nothing breaks if it does.
    ImeTsfAttach(nullptr);
    ImeTsfEnable();
    ImeTsfFocusGained();
    ImeTsfSetText(u"ab", 3);
    ImeTsfSetSelection(1, 0, 1);
    ImeTsfEndComposition();
    ImeTsfAbortCandidates();
    ImeTsfSelectCandidate(1);
    SysMsg msg = {};
    uint32_t eaten = 7;
    EXPECT_FALSE(ImeTsfPeekMessage(&msg));
    EXPECT_EQ(ImeTsfGetMessage(&msg, &eaten), -1);
    EXPECT_EQ(eaten, 0u);
    ImeTsfStop();
    EXPECT_TRUE(TsfTake().empty());

    // Once it is there, it starts.
    ime.SetTsfAvailable(true);
    EXPECT_TRUE(ImeTsfStart());
    ImeTsfStop();
    EXPECT_EQ(ime.TsfLiveObjects(), 0);
    ImeSetPoster(nullptr);
}

// ---------------------------------------------------------------------------
// Sessions

class ImeTsfSession : public ImeTsfSessionTest {};

TEST_F(ImeTsfSession, JapaneseCompositionWithClauses) {
    Start(0x0411);
    const int8_t typed[] = {SYS_TF_ATTR_INPUT, SYS_TF_ATTR_INPUT, SYS_TF_ATTR_INPUT, SYS_TF_ATTR_INPUT};
    ASSERT_TRUE(ime->TsfCompose(u"にほんご", typed));
    auto comps = TsfTake(IME_MSG_COMPOSITION);
    ASSERT_EQ(comps.size(), 1u);
    EXPECT_EQ(comps[0].text, u"abにほんごcd");
    EXPECT_EQ(comps[0].head, (std::vector<uint32_t>{6, 6, 6, 1, 0, 1, 18, 12}));
    EXPECT_EQ(comps[0].clauses, (std::vector<uint32_t>{2, 6, 0}));
    EXPECT_EQ(ime->TsfLayoutChanges(), 1);

    // Converted: the first clause is the target, the caret after it.
    const int8_t converted[] = {SYS_TF_ATTR_TARGET_CONVERTED, SYS_TF_ATTR_TARGET_CONVERTED, SYS_TF_ATTR_CONVERTED};
    ASSERT_TRUE(ime->TsfCompose(u"日本語", converted, 2));
    comps = TsfTake(IME_MSG_COMPOSITION);
    ASSERT_EQ(comps.size(), 1u);
    EXPECT_EQ(comps[0].text, u"ab日本語cd");
    EXPECT_EQ(comps[0].head, (std::vector<uint32_t>{4, 4, 4, 1, 0, 2, 16, 24}));
    EXPECT_EQ(comps[0].clauses, (std::vector<uint32_t>{2, 4, 1, 4, 5, 2}));

    // Attributes the manager does not know take the one before them, or 6;
    // values outside 0..5 are 6.
    const int8_t odd[] = {SYS_FAKE_ATTR_UNKNOWN, SYS_FAKE_ATTR_OTHER, SYS_TF_ATTR_FIXEDCONVERTED,
                          SYS_FAKE_ATTR_UNKNOWN};
    ASSERT_TRUE(ime->TsfCompose(u"WXYZ", odd));
    comps = TsfTake(IME_MSG_COMPOSITION);
    ASSERT_EQ(comps.size(), 1u);
    EXPECT_EQ(comps[0].clauses, (std::vector<uint32_t>{2, 4, 6, 4, 6, 5}));

    // The result: the text stays, nothing composes, no clauses.
    ASSERT_TRUE(ime->TsfCommit(u"日本語"));
    comps = TsfTake(IME_MSG_COMPOSITION);
    ASSERT_EQ(comps.size(), 1u);
    EXPECT_EQ(comps[0].text, u"ab日本語cd");
    EXPECT_EQ(comps[0].head, (std::vector<uint32_t>{5, 5, 5, 0, 0, 0, 16, 0}));
}

TEST_F(ImeTsfSession, ACompositionFarIntoALongText) {
    const std::u16string text(300, u'.');
    Start(0x0411, text.c_str(), 300);
    const int8_t converted[] = {SYS_TF_ATTR_TARGET_CONVERTED, SYS_TF_ATTR_TARGET_CONVERTED, SYS_TF_ATTR_CONVERTED};
    ASSERT_TRUE(ime->TsfCompose(u"xyz", converted));
    auto comps = TsfTake(IME_MSG_COMPOSITION);
    ASSERT_EQ(comps.size(), 1u);
    EXPECT_EQ(comps[0].text, text + u"xyz");
    EXPECT_EQ(comps[0].clauses, (std::vector<uint32_t>{300, 302, 1, 302, 303, 2}));

    // A composition longer than the record keeps: its first 255 units have
    // clauses.
    const std::u16string longest(300, u'y');
    ASSERT_TRUE(ime->TsfCompose(longest.c_str()));
    comps = TsfTake(IME_MSG_COMPOSITION);
    ASSERT_EQ(comps.size(), 1u);
    EXPECT_EQ(comps[0].text, text + longest);
    EXPECT_EQ(comps[0].clauses, (std::vector<uint32_t>{300, 555, 0}));
}

TEST_F(ImeTsfSession, JapaneseCandidatesArePaginatedInTens) {
    Start(0x0411);
    ASSERT_TRUE(ime->TsfCompose(u"き"));
    TsfTake();
    // Twelve in one page of the input processor's become pages of ten.
    const std::u16string longest(300, u'長');
    std::vector<std::u16string> words = NumberedWords(12);
    words[1] = u"ab cd";
    words[2] = longest;
    auto p = Pointers(words);
    ASSERT_TRUE(ime->TsfShowCandidates(p.data(), 12, 2, 12, TSF_TEST_ELEMENT));
    EXPECT_FALSE(ime->TsfCandidatesOwnUi());
    std::vector<uint32_t> pages;
    ASSERT_TRUE(ime->TsfCandidatePages(&pages, nullptr));
    EXPECT_EQ(pages, (std::vector<uint32_t>{0, 10}));
    auto posted = TsfTake();
    ASSERT_EQ(TsfMessages(posted), std::vector<uint32_t>{IME_MSG_CANDIDATES_CHANGE});
    const uint32_t bytes = 2 * (3 + 3 + 256 + 7 * 3);
    EXPECT_EQ(posted[0].head, Head(1, 12, 1, 2, 0, 10, 10, bytes));
    EXPECT_EQ(posted[0].strings[0], u"wA");
    EXPECT_EQ(posted[0].strings[1], u"ab");                            // cut at the space
    EXPECT_EQ(posted[0].strings[2], std::u16string(255, u'長'));      // and at 255 units
    EXPECT_EQ(posted[0].strings[9], u"wJ");

    // The selection on the second page: its two, the page size at least 9.
    ASSERT_TRUE(ime->TsfShowCandidates(p.data(), 12, 11, 12, TSF_TEST_ELEMENT));
    posted = TsfTake();
    ASSERT_EQ(TsfMessages(posted), std::vector<uint32_t>{IME_MSG_CANDIDATES_OPEN});
    EXPECT_EQ(posted[0].head, Head(1, 12, 1, 11, 10, 9, 2, 12));
    EXPECT_EQ(posted[0].strings, (std::vector<std::u16string>{u"wK", u"wL"}));

    // The edit control picks one, then closes the list.
    ImeTsfSelectCandidate(4);
    posted = TsfTake();
    ASSERT_EQ(TsfMessages(posted), std::vector<uint32_t>{IME_MSG_CANDIDATES_OPEN});
    EXPECT_EQ(posted[0].head[3], 4u);
    EXPECT_EQ(posted[0].head[4], 0u);
    ImeTsfAbortCandidates();
    EXPECT_EQ(TsfMessages(TsfTake()), std::vector<uint32_t>{IME_MSG_CANDIDATES_CLOSE});
    EXPECT_FALSE(ime->TsfCandidatePages(nullptr, nullptr));
    // No list shown: the commands do nothing.
    ImeTsfAbortCandidates();
    ImeTsfSelectCandidate(0);
    EXPECT_TRUE(TsfTake().empty());

    // A new list starts with 0x8006 again; one page of nine stays so.
    ASSERT_TRUE(ime->TsfShowCandidates(p.data(), 5, 0, 9, TSF_TEST_ELEMENT));
    posted = TsfTake();
    ASSERT_EQ(TsfMessages(posted), std::vector<uint32_t>{IME_MSG_CANDIDATES_CHANGE});
    EXPECT_EQ(posted[0].head[5], 9u);
    EXPECT_EQ(posted[0].head[6], 5u);
    ASSERT_TRUE(ime->TsfEndCandidates());
    EXPECT_EQ(TsfMessages(TsfTake()), std::vector<uint32_t>{IME_MSG_CANDIDATES_CLOSE});
}

TEST_F(ImeTsfSession, KoreanInterimCharactersAndConversionMode) {
    Start(0x0412);
    ImeTsfEnable();
    auto status = TsfTake(IME_MSG_RECORD);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].record.type, IME_INPUT_STATUS);
    EXPECT_EQ(status[0].record.x, 1);
    EXPECT_EQ(status[0].record.code, 1u);
    EXPECT_EQ(status[0].record.extra, uint32_t(IME_LANG_KOR));

    // Only the conversion mode counts for Korean; full shape keeps the
    // native bit.
    ime->SetOpen(false);
    EXPECT_TRUE(TsfTake().empty());
    const struct {
        int32_t mode;
        uint32_t code;
    } modes[] = {{0, 0}, {1, 1}, {8, 0}, {9, 1}};
    for (const auto& m : modes) {
        ime->TsfSetCompartment(SYS_GUID_COMPARTMENT_KOREA_CONVERSIONMODE, m.mode);
        status = TsfTake(IME_MSG_RECORD);
        ASSERT_EQ(status.size(), 1u) << m.mode;
        EXPECT_EQ(status[0].record.code, m.code) << m.mode;
    }

    ASSERT_TRUE(ime->TsfCompose(u"ㅎ", nullptr, -1, true));
    ASSERT_TRUE(ime->TsfCompose(u"한", nullptr, -1, true));
    auto comps = TsfTake(IME_MSG_COMPOSITION);
    ASSERT_EQ(comps.size(), 2u);
    EXPECT_EQ(comps[1].text, u"ab한cd");
    EXPECT_EQ(comps[1].head, (std::vector<uint32_t>{2, 3, 3, 1, 1, 1, 12, 12}));
    ASSERT_TRUE(ime->TsfCommit());
    ASSERT_TRUE(ime->TsfCompose(u"ㄱ", nullptr, -1, true));
    comps = TsfTake(IME_MSG_COMPOSITION);
    ASSERT_EQ(comps.size(), 2u);
    EXPECT_EQ(comps[0].head, (std::vector<uint32_t>{3, 3, 3, 0, 0, 0, 12, 0}));
    EXPECT_EQ(comps[1].text, u"ab한ㄱcd");
    EXPECT_EQ(comps[1].head[0], 3u);
    EXPECT_EQ(comps[1].head[1], 4u);
    EXPECT_EQ(comps[1].head[4], 1u);

    // Korean lists run across.
    const char16_t* words[] = {u"韓", u"漢", u"寒"};
    ASSERT_TRUE(ime->TsfShowCandidates(words, 3, 0, 9, TSF_TEST_ELEMENT));
    auto lists = TsfTake(IME_MSG_CANDIDATES_CHANGE);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].head[0], 0u);
}

TEST_F(ImeTsfSession, ChineseReadingsAndLayoutFlag) {
    // Simplified, with the profile whose lists carry layout flag 0.
    Start(0x0804, u"abcd", 2, TSF_TEST_PROFILE_NO_LAYOUT_FLAG);
    ASSERT_TRUE(ime->TsfShowReading(u"zhong", -1, false));
    auto posted = TsfTake();
    ASSERT_EQ(TsfMessages(posted), std::vector<uint32_t>{IME_MSG_READING_OPEN});
    EXPECT_EQ(posted[0].head, (std::vector<uint32_t>{1, 5, uint32_t(-1), 20}));
    EXPECT_EQ(posted[0].text, u"zhong");
    ASSERT_TRUE(ime->TsfCompose(u"中"));
    const char16_t* words[] = {u"中", u"种", u"重"};
    ASSERT_TRUE(ime->TsfShowCandidates(words, 3, 0, 9, TSF_TEST_ELEMENT));
    ASSERT_TRUE(ime->TsfEndReading());
    posted = TsfTake();
    ASSERT_EQ(TsfMessages(posted),
              (std::vector<uint32_t>{IME_MSG_COMPOSITION, IME_MSG_CANDIDATES_CHANGE, IME_MSG_READING_CLOSE}));
    EXPECT_EQ(posted[1].head, Head(1, 3, 0, 0, 0, 9, 3, 12));
    ASSERT_TRUE(ime->TsfEndCandidates());
    EXPECT_EQ(TsfMessages(TsfTake()), std::vector<uint32_t>{IME_MSG_CANDIDATES_CLOSE});

    // Traditional, another profile: layout flag 1; a vertical reading with
    // a wrong character.
    ASSERT_TRUE(ime->TsfActivateProfile(SYS_TF_PROFILETYPE_INPUTPROCESSOR, 0x0404, TSF_TEST_PROFILE, 0xE0080404));
    TsfTake();
    ASSERT_TRUE(ime->TsfShowReading(u"ㄓㄨㄥ", 1, true));
    posted = TsfTake();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].head, (std::vector<uint32_t>{0, 3, 1, 12}));
    EXPECT_EQ(posted[0].text, u"ㄓㄨㄥ");
    ASSERT_TRUE(ime->TsfShowCandidates(words, 3, 1, 9, TSF_TEST_ELEMENT));
    posted = TsfTake();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].head, Head(1, 3, 1, 1, 0, 9, 3, 12));
    ime->TsfEndCandidates();
    ime->TsfEndReading();
    EXPECT_EQ(TsfMessages(TsfTake()), (std::vector<uint32_t>{IME_MSG_CANDIDATES_CLOSE, IME_MSG_READING_CLOSE}));
}

TEST_F(ImeTsfSession, VerticalFlagByLanguage) {
    const struct {
        uint16_t langId;
        const SysGuid* element;
        uint32_t vertical;
    } cases[] = {
        {0x0411, &TSF_TEST_ELEMENT, 1},
        {0x0412, &TSF_TEST_ELEMENT, 0},
        {0x0404, &TSF_TEST_ELEMENT, 1},
        {0x0C04, &TSF_TEST_ELEMENT, 1},   // Hong Kong
        {0x0404, &TSF_TEST_ELEMENT_HORIZONTAL, 1},
        {0x0804, &TSF_TEST_ELEMENT, 1},
        {0x0804, &TSF_TEST_ELEMENT_HORIZONTAL, 0},
        {0x0409, &TSF_TEST_ELEMENT, 0},
    };
    const char16_t* words[] = {u"x", u"y"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.langId);
        ASSERT_TRUE(ime->TsfActivateProfile(SYS_TF_PROFILETYPE_INPUTPROCESSOR, c.langId, TSF_TEST_PROFILE,
                                            SysHkl(0xE0010000u | c.langId)));
        ASSERT_TRUE(ime->TsfShowCandidates(words, 2, 0, 9, *c.element));
        ASSERT_TRUE(ime->TsfEndCandidates());
        auto lists = TsfTake(IME_MSG_CANDIDATES_CHANGE);
        ASSERT_EQ(lists.size(), 1u);
        EXPECT_EQ(lists[0].head[0], c.vertical);
    }
}

TEST_F(ImeTsfSession, StatusFromProfilesAndCompartments) {
    // The open state of an input processor's language.
    ASSERT_TRUE(ime->TsfActivateProfile(SYS_TF_PROFILETYPE_INPUTPROCESSOR, 0x0411, TSF_TEST_PROFILE, 0xE0010411));
    auto status = TsfTake(IME_MSG_RECORD);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].record.type, IME_INPUT_STATUS);
    EXPECT_EQ(status[0].record.code, 0u);   // nobody set the compartment: closed
    EXPECT_EQ(status[0].record.extra, uint32_t(IME_LANG_JPN));
    EXPECT_EQ(status[0].record.data, 0u);
    ime->SetOpen(true);
    status = TsfTake(IME_MSG_RECORD);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].record.code, 1u);
    // Another compartment changing reports the same state again.
    ime->TsfSetCompartment(SYS_GUID_COMPARTMENT_KOREA_CONVERSIONMODE, 0);
    status = TsfTake(IME_MSG_RECORD);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].record.code, 1u);

    // A plain keyboard layout: language 0.
    ASSERT_TRUE(ime->TsfActivateProfile(SYS_TF_PROFILETYPE_KEYBOARDLAYOUT, 0x0409, SYS_GUID_NULL, SYS_HKL_US));
    status = TsfTake(IME_MSG_RECORD);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].record.extra, uint32_t(IME_LANG_NONE));

    // Without the focus on an edit control no status goes out.
    ImeTsfDisable();
    ime->SetOpen(false);
    ASSERT_TRUE(ime->TsfActivateProfile(SYS_TF_PROFILETYPE_INPUTPROCESSOR, 0x0804, TSF_TEST_PROFILE, 0xE0010804));
    EXPECT_TRUE(TsfTake().empty());
    ImeTsfEnable();
    status = TsfTake(IME_MSG_RECORD);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].record.code, 0u);
    EXPECT_EQ(status[0].record.extra, uint32_t(IME_LANG_CHS));

    // The profile change watched the compartments anew: still one report
    // per change.
    ime->SetOpen(true);
    EXPECT_EQ(TsfTake(IME_MSG_RECORD).size(), 1u);
}

TEST_F(ImeTsfSession, FocusDocuments) {
    Start(0x0411);
    ImeTsfDisable();
    EXPECT_FALSE(ime->TsfCompose(u"x"));   // the empty document has no context
    ImeTsfFocusGained();
    EXPECT_FALSE(ime->TsfCompose(u"x"));
    ImeTsfEnable();
    TsfTake();
    EXPECT_TRUE(ime->TsfCompose(u"x"));
    ImeTsfFocusGained();
    EXPECT_TRUE(ime->TsfCompose(u"xy"));
    EXPECT_EQ(TsfTake(IME_MSG_COMPOSITION).size(), 2u);
}

TEST_F(ImeTsfSession, InAWindowTheInputProcessorDrawsItsOwnWindows) {
    Start(0x0411);
    ImeTsfSetFullscreen(false);
    const char16_t* words[] = {u"一", u"二"};
    ASSERT_TRUE(ime->TsfShowCandidates(words, 2, 0, 9, TSF_TEST_ELEMENT));
    ASSERT_TRUE(ime->TsfShowReading(u"いち", -1, false));
    EXPECT_TRUE(ime->TsfCandidatesOwnUi());
    EXPECT_TRUE(ime->TsfReadingOwnUi());
    ImeTsfSelectCandidate(1);
    ASSERT_TRUE(ime->TsfCompose(u"いち"));
    ASSERT_TRUE(ime->TsfEndCandidates());
    ASSERT_TRUE(ime->TsfEndReading());
    EXPECT_EQ(TsfMessages(TsfTake()), std::vector<uint32_t>{IME_MSG_COMPOSITION});

    // Back to full screen: the game draws them again. Switching ends the
    // composition each time.
    ImeTsfSetFullscreen(true);
    auto comps = TsfTake(IME_MSG_COMPOSITION);
    ASSERT_EQ(comps.size(), 1u);
    EXPECT_EQ(comps[0].head[3], 0u);
    ImeTsfSetFullscreen(true);   // no change: nothing
    ASSERT_TRUE(ime->TsfShowCandidates(words, 2, 0, 9, TSF_TEST_ELEMENT));
    EXPECT_FALSE(ime->TsfCandidatesOwnUi());
    EXPECT_EQ(TsfMessages(TsfTake()), std::vector<uint32_t>{IME_MSG_CANDIDATES_CHANGE});

    // A list the game drew is closed when it ends, though the window left
    // full screen meanwhile.
    ImeTsfSetFullscreen(false);
    ASSERT_TRUE(ime->TsfEndCandidates());
    EXPECT_EQ(TsfMessages(TsfTake()), std::vector<uint32_t>{IME_MSG_CANDIDATES_CLOSE});
}

TEST_F(ImeTsfSession, EndingTheCompositionFromTheControl) {
    Start(0x0411);
    ASSERT_TRUE(ime->TsfCompose(u"かな"));
    TsfTake();
    // Commands 5 and 6: the composition ends where it is; the selection now
    // goes out since nothing composes.
    ImeTsfEndComposition();
    auto posted = TsfTake();
    ASSERT_EQ(TsfMessages(posted), (std::vector<uint32_t>{IME_MSG_RECORD, IME_MSG_COMPOSITION}));
    EXPECT_EQ(posted[0].record.type, 11u);
    EXPECT_EQ(posted[0].record.x, 4);
    EXPECT_EQ(posted[0].record.code, 4u);
    EXPECT_EQ(posted[0].record.extra, 4u);
    EXPECT_EQ(posted[1].text, u"abかなcd");
    EXPECT_EQ(posted[1].head, (std::vector<uint32_t>{4, 4, 4, 0, 0, 0, 14, 0}));
    ImeTsfEndComposition();   // none going on
    EXPECT_TRUE(TsfTake().empty());
}

TEST_F(ImeTsfSession, TheControlsTextAndSelection) {
    Start(0x0411, u"hello", 1);
    // A selection given backwards, and one beyond the text.
    ImeTsfSetSelection(4, 4, 1);
    ASSERT_TRUE(ime->TsfCompose(u"X"));
    auto comps = TsfTake(IME_MSG_COMPOSITION);
    ASSERT_EQ(comps.size(), 1u);
    EXPECT_EQ(comps[0].text, u"hXo");
    ime->TsfCommit();
    const std::u16string text = u"xyz";
    ImeTsfSetText(text.c_str(), 4);
    ImeTsfSetSelection(3, 10, 20);
    TsfTake();
    ASSERT_TRUE(ime->TsfCompose(u"Q"));
    comps = TsfTake(IME_MSG_COMPOSITION);
    ASSERT_EQ(comps.size(), 1u);
    EXPECT_EQ(comps[0].text, u"xyzQ");
    ImeTsfSetCaretRect(1, 2, 3, 4);   // kept for the input processor's windows
}

// ---------------------------------------------------------------------------
// Message pump

TEST_F(ImeTsfSession, KeysTheInputProcessorEats) {
    Start(0x0411);
    SysMsg msg = {};
    // What the new window has waiting (its first paint) goes first.
    while (SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_REMOVE))
        SysDispatchMessage(&msg);
    uint32_t eaten = 9;
    EXPECT_FALSE(ImeTsfPeekMessage(&msg));
    const struct {
        uint32_t message;
        uintptr_t key;
        bool open;
        uint32_t eaten;
    } cases[] = {
        {SYS_WM_KEYDOWN, 'A', true, 1},
        {SYS_WM_KEYUP, 'A', true, 1},
        {SYS_WM_KEYDOWN, 0x10, true, 0},   // Shift alone
        {SYS_WM_KEYDOWN, 'A', false, 0},
        {SYS_WM_KEYUP, 'A', false, 0},
        {SYS_WM_CHAR, 'A', true, 0},       // not a key: not asked
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.message << " " << c.key << " " << c.open);
        ime->SetOpen(c.open);
        ASSERT_TRUE(SysPostMessage(nullptr, c.message, c.key, 1));
        ASSERT_TRUE(ImeTsfPeekMessage(&msg));
        EXPECT_EQ(msg.message, c.message);
        ASSERT_TRUE(ImeTsfPeekMessage(&msg));   // still there
        EXPECT_EQ(ImeTsfGetMessage(&msg, &eaten), 1);
        EXPECT_EQ(msg.message, c.message);
        EXPECT_EQ(msg.wParam, c.key);
        EXPECT_EQ(eaten, c.eaten);
    }
    EXPECT_FALSE(ImeTsfPeekMessage(&msg));
    SysPostQuitMessage(3);
    EXPECT_EQ(ImeTsfGetMessage(&msg, &eaten), 0);
    EXPECT_EQ(eaten, 0u);
    TsfTake();
}

}  // namespace
