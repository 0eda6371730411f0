// The candidate window, fed as the edit control feeds it: the input-method
// layer's candidate records arrive as the focus frame's input-method
// messages and become the window's pages. A Japanese list and a Chinese
// row, paging by the injected page keys and by the scroll bar, and the
// picked candidate told to the input method.
#include "engine/controls/ctl_test_util.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimecand.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextselectable.h"

#include "base/os/ime/imerecord.h"
#include "base/rtl/mem/array.h"
#include "base/rtl/mem/mem.h"
#include "engine/event/event.h"
#include "engine/event/osinput.h"

#include <string>

namespace ctltest {
namespace {

// Recording class 2 stands in for the edit control: it holds the focus and
// hands the input method's candidate records to the window.
constexpr uint32_t EDIT = 2;

const char16_t* const JAPANESE_CANDIDATES[] = {u"漢字", u"感じ", u"幹事", u"監事", u"完治", u"莞爾", u"換字",
                                    u"漢地", u"寛治", u"間氏", u"官治", u"環視"};
const char16_t* const CHINESE[] = {u"中国", u"中过", u"忠国", u"终过", u"钟国", u"中锅", u"种果"};

class CtlImeCandTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        auto toPage = [this](const FrameMsgHdr*, void* msg, void*) {
            FrameSendMsg(m_window, CTL_IME_CAND_MSG_SET_CANDIDATES, msg, nullptr);
            return 0;
        };
        RecOn(EDIT, FRAME_MSG_IME_CANDIDATES, toPage);
        RecOn(EDIT, FRAME_MSG_IME_CANDIDATES_CHANGE, toPage);
        RecOn(EDIT, FRAME_MSG_KEY_DOWN, [this](const FrameMsgHdr* hdr, void* msg, void* out) {
            m_keys.push_back(static_cast<const FrameMsgKey*>(msg)->key);
            return FrameCallBaseProc(hdr, msg, out);
        });
        m_edit = Make(m_parent, frametest::RecClass(EDIT), 0, {100, 500}, {300, 30});
        FrameSetFocus(m_edit);
        m_window = Make(m_parent, CtlImeCandProc, 0, {100, 100}, {400, 300});
        Step();
    }

    // The input method opens (or changes) its list: the layer's record for
    // the page's strings.
    void Candidates(bool open, bool vertical, const char16_t* const* all, uint32_t total, int32_t selection,
                    uint32_t pageStart, uint32_t pageSize) {
        ImeCandidateHeader header{vertical, total, 0, uint32_t(selection), pageStart, pageSize};
        uint32_t count = std::min(pageSize, total - pageStart);
        uint32_t* block = ImeBuildCandidateRecordFromStrings(header, all + pageStart, count);
        PostEvent(open ? EVENT_IME_CANDIDATES_OPEN : EVENT_IME_CANDIDATES_CHANGE, block,
                  8 * sizeof(uint32_t) + block[7]);
        MemFree(block);
        Step();
        Step();
    }

    FrameId Child(int32_t code) const { return FrameGetChild(m_window, code); }
    FrameId Candidate(uint32_t place) const {
        return Child(CTL_IME_CAND_CHILD_CANDIDATE_FIRST + int32_t(place));
    }
    static std::u16string TextOf(FrameId item) {
        TArray<char16_t> text;
        CtlTextSelectableGetText(item, &text);
        return text.Ptr();
    }
    static int32_t NumberOf(FrameId item) {
        CtlTextSelectableNumber number{};
        FrameSendMsg(item, CTL_TEXT_SELECTABLE_MSG_GET_NUMBER, nullptr, &number);
        return number.number;
    }
    std::u16string Indicator() const {
        TArray<char16_t> text;
        CtlTextGetText(Child(CTL_IME_CAND_CHILD_PAGE_INDICATOR), &text);
        return text.Ptr();
    }
    static bool Selected(FrameId item) { return CtlSendGet<uint32_t>(item, CTL_TEXT_SELECTABLE_MSG_IS_SELECTED); }
    static bool Selectable(FrameId item) {
        return CtlSendGet<uint32_t>(item, CTL_TEXT_SELECTABLE_MSG_IS_SELECTABLE);
    }
    std::vector<std::vector<uint32_t>> Commands() const {
        std::vector<std::vector<uint32_t>> commands;
        for (const GrTestImeCommand& c : GrTestImeCommands())
            commands.push_back({c.command, c.arg1});
        return commands;
    }

    FrameId m_edit = 0;
    FrameId m_window = 0;
    std::vector<uint32_t> m_keys;
};

TEST_F(CtlImeCandTest, AJapaneseListPagesWithItsScrollBar) {
    Candidates(true, true, JAPANESE_CANDIDATES, 12, 0, 0, 9);
    for (uint32_t i = 0; i < 9; ++i) {
        EXPECT_TRUE(FrameIsShown(Candidate(i)));
        EXPECT_EQ(TextOf(Candidate(i)), JAPANESE_CANDIDATES[i]);
        EXPECT_EQ(NumberOf(Candidate(i)), int32_t(i + 1));
    }
    EXPECT_FALSE(FrameIsShown(Candidate(9)));
    EXPECT_TRUE(Selected(Candidate(0)));
    // A list: the scroll bar, no page buttons, no indicator.
    FrameId bar = Child(CTL_IME_CAND_CHILD_SCROLL);
    EXPECT_TRUE(FrameIsShown(bar));
    EXPECT_FALSE(FrameIsShown(Child(CTL_IME_CAND_CHILD_NEXT_PAGE)));
    EXPECT_FALSE(FrameIsShown(Child(CTL_IME_CAND_CHILD_PAGE_INDICATOR)));
    CtlScrollRange range{};
    CtlScrollGetRange(bar, &range);
    EXPECT_EQ(range.max, 11u);
    EXPECT_EQ(CtlScrollGetSize(bar), 9u);
    // Stacked from the top, the bar at the right edge.
    FramePoint pos{};
    FrameSize size{};
    FrameGetRects(Candidate(0), &pos, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(pos.y + size.height, 300);
    FrameGetRects(bar, &pos, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(pos.x + size.width, 400);

    // The bar's end arrow: one further, and the input method is told.
    MouseTo(bar, size.width / 2, 2);
    Press(0);
    Step();
    Release(0);
    Step();
    ASSERT_FALSE(GrTestImeCommands().empty());
    EXPECT_EQ(Commands().back(), (std::vector<uint32_t>{CTL_IME_COMMAND_SELECT_AND_PAGE, 1}));

    // It pages: the second page, the selection on it.
    Candidates(false, true, JAPANESE_CANDIDATES, 12, 9, 9, 9);
    EXPECT_EQ(TextOf(Candidate(0)), JAPANESE_CANDIDATES[9]);
    EXPECT_EQ(TextOf(Candidate(2)), JAPANESE_CANDIDATES[11]);
    EXPECT_EQ(TextOf(Candidate(3)), u"");
    EXPECT_TRUE(FrameIsEnabled(Candidate(2)));
    EXPECT_FALSE(FrameIsEnabled(Candidate(3)));
    EXPECT_TRUE(Selected(Candidate(0)));
    EXPECT_EQ(CtlScrollGetPos(bar), 3u) << "page start 9, held where the page still fits";
}

TEST_F(CtlImeCandTest, AChineseRowPagesByTheInjectedPageKeys) {
    Candidates(true, false, CHINESE, 7, 1, 0, 5);
    EXPECT_TRUE(FrameIsShown(Child(CTL_IME_CAND_CHILD_NEXT_PAGE)));
    EXPECT_TRUE(FrameIsShown(Child(CTL_IME_CAND_CHILD_PREV_PAGE)));
    EXPECT_FALSE(FrameIsShown(Child(CTL_IME_CAND_CHILD_SCROLL)));
    EXPECT_TRUE(FrameIsEnabled(Child(CTL_IME_CAND_CHILD_NEXT_PAGE)));
    EXPECT_FALSE(FrameIsEnabled(Child(CTL_IME_CAND_CHILD_PREV_PAGE))) << "the first page";
    EXPECT_EQ(Indicator(), u"2/7") << "the selection of all";
    EXPECT_TRUE(Selected(Candidate(1)));
    EXPECT_FALSE(Selected(Candidate(0)));
    // Left to right, the indicator at the right edge.
    FramePoint a{}, b{};
    FrameGetRects(Candidate(0), &a, nullptr, nullptr, nullptr);
    FrameGetRects(Candidate(1), &b, nullptr, nullptr, nullptr);
    EXPECT_LT(a.x, b.x);

    // Next page: Page Down goes to the keyboard, and the input method pages.
    Click(Child(CTL_IME_CAND_CHILD_NEXT_PAGE));
    Step();
    EXPECT_NE(std::find(m_keys.begin(), m_keys.end(), OS_KEY_PAGE_DOWN), m_keys.end());
    Candidates(false, false, CHINESE, 7, 5, 5, 5);
    EXPECT_EQ(TextOf(Candidate(0)), CHINESE[5]);
    EXPECT_EQ(TextOf(Candidate(1)), CHINESE[6]);
    EXPECT_FALSE(FrameIsEnabled(Candidate(2)));
    EXPECT_FALSE(FrameIsEnabled(Child(CTL_IME_CAND_CHILD_NEXT_PAGE))) << "the last page";
    EXPECT_TRUE(FrameIsEnabled(Child(CTL_IME_CAND_CHILD_PREV_PAGE)));
    EXPECT_TRUE(Selected(Candidate(0)));
    EXPECT_FALSE(Selected(Candidate(1)));
    EXPECT_EQ(Indicator(), u"6/7");
    m_keys.clear();
    Click(Child(CTL_IME_CAND_CHILD_PREV_PAGE));
    Step();
    EXPECT_NE(std::find(m_keys.begin(), m_keys.end(), OS_KEY_PAGE_UP), m_keys.end());

    // Picking a candidate: select it by its index, then close the list.
    GrReadbackReset();
    Click(Candidate(1));
    EXPECT_EQ(Commands(), (std::vector<std::vector<uint32_t>>{{CTL_IME_COMMAND_SELECT, 6},
                                                              {CTL_IME_COMMAND_CLOSE_CANDIDATES, 0}}));
}

TEST_F(CtlImeCandTest, ShortPagesAndNoSelection) {
    // A page of 3 with page size 9: 9 numbered rows, the last 6 disabled and empty.
    Candidates(true, true, JAPANESE_CANDIDATES, 3, 0, 0, 9);
    for (uint32_t i = 0; i < 9; ++i) {
        EXPECT_TRUE(FrameIsShown(Candidate(i)));
        EXPECT_EQ(NumberOf(Candidate(i)), int32_t(i + 1));
        EXPECT_EQ(FrameIsEnabled(Candidate(i)) != 0, i < 3);
        if (i >= 3) {
            EXPECT_EQ(TextOf(Candidate(i)), u"");
        }
    }
    // Without a selection a row is not selectable and counts pages.
    Candidates(false, false, CHINESE, 7, -1, 5, 5);
    EXPECT_FALSE(Selectable(Candidate(0)));
    EXPECT_FALSE(FrameIsShown(Child(CTL_IME_CAND_CHILD_NEXT_PAGE)));
    EXPECT_EQ(Indicator(), u"2/2");
    // A tenth candidate is numbered 0.
    Candidates(false, false, JAPANESE_CANDIDATES, 12, -1, 0, 10);
    EXPECT_EQ(NumberOf(Candidate(9)), 0);
    EXPECT_EQ(Indicator(), u"1/2");
}

TEST_F(CtlImeCandTest, StringsAreReadOnlyAsFarAsTheRecordSays) {
    // Three candidates announced, but the bytes hold one and a half.
    const char16_t strings[] = u"abc\0de";
    FrameMsgImeCandidates record{{0, 3, 0, 0, 0, 3, 3, uint32_t(6 * sizeof(char16_t))}, strings};
    CtlSendPointer(m_window, CTL_IME_CAND_MSG_SET_CANDIDATES, &record);
    EXPECT_EQ(TextOf(Candidate(0)), u"abc");
    EXPECT_EQ(TextOf(Candidate(1)), u"de");
    EXPECT_EQ(TextOf(Candidate(2)), u"");
    // More candidates counted than the page holds, the selection on a
    // hidden one: nothing is selected.
    FrameMsgImeCandidates hidden{{0, 8, 0, 5, 0, 3, 8, 0}, nullptr};
    CtlSendPointer(m_window, CTL_IME_CAND_MSG_SET_CANDIDATES, &hidden);
    for (uint32_t i = 0; i < CTL_IME_CAND_PAGE_MAX; ++i)
        EXPECT_FALSE(Selected(Candidate(i))) << i;
    EXPECT_FALSE(FrameIsShown(Candidate(5)));
    EXPECT_ASSERT(([&] {
                      FrameMsgImeCandidates tooMany{{0, 30, 0, 0, 0, 11, 0, 0}, nullptr};
                      CtlSendPointer(m_window, CTL_IME_CAND_MSG_SET_CANDIDATES, &tooMany);
                  }()),
                  "pageSize");
}

}  // namespace
}  // namespace ctltest
