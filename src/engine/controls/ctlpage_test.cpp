// The page control: tabs and page switching, the single tab hidden, skin
// classes, the tab-width cap, rows of tabs and the measure with the fit
// styles.
#include "engine/controls/ctl_test_util.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlpage.h"

#include <map>
#include <vector>

namespace ctltest {
namespace {

// Recording classes: 2 the pages, 3 the control's skin (metrics), 4 and 5
// the tab skins, 6 and 7 the page skins.
constexpr uint32_t PAGE = 2;
constexpr uint32_t CONTROL_SKIN = 3;
// Of each pair, 4 and 6 are handed out while fewer than two tabs are shown, 5 and 7 otherwise, so
// a child's class tells which metrics were applied to it last.
constexpr uint32_t TAB_SKIN = 4;
constexpr uint32_t TAB_SKIN_ROW = 5;
constexpr uint32_t PAGE_SKIN = 6;
constexpr uint32_t PAGE_SKIN_ROW = 7;

// The handlers set up here answer the measure and metrics messages from m_tabWidths, m_pageSizes
// and m_metrics, so a test's expected layout follows from numbers it picks itself. They read those
// members at the time of the call, so a test fills them in before it adds the pages that depend on
// them.
class CtlPageTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        for (uint32_t n : {TAB_SKIN, TAB_SKIN_ROW})
            RecOn(n, FRAME_MSG_MEASURE, [this](const FrameMsgHdr* hdr, void* msg, void*) {
                // The button's margins add to the content: the whole tab
                // measures m_tabWidths.
                FrameRect margins{};
                FrameGetMargins(&margins, hdr->frameId);
                // A tab's code is the complement of its page's, so ~ turns it back: tab -3 looks
                // up page 2. The margins come off because the button adds them again: a tab meant
                // to be 50 wide with margins of 4 on either side has to answer 42. Looking up a
                // code without an entry puts a width of 0 into the map.
                float width = m_tabWidths[~FrameGetCode(hdr->frameId)] - margins.left - margins.right;
                *static_cast<FrameMsgMeasure*>(msg)->size = {width, 10};
                return 0;
            });
        RecOn(PAGE, FRAME_MSG_MEASURE, [this](const FrameMsgHdr* hdr, void* msg, void*) {
            *static_cast<FrameMsgMeasure*>(msg)->size = m_pageSizes[FrameGetCode(hdr->frameId)];
            return 0;
        });
        RecOn(CONTROL_SKIN, CTL_PAGE_MSG_GET_METRICS, [this](const FrameMsgHdr*, void* msg, void* out) {
            // The message word is a flag and not a pointer: nonzero means that fewer than two tabs
            // are shown.
            bool fewer = reinterpret_cast<uintptr_t>(msg) != 0;
            // The copy lets the classes differ from call to call. Both are overwritten, so the
            // null classes in the tests' metrics do not reach the control.
            CtlPageMetrics metrics = m_metrics;
            metrics.tabClass = RecClass(fewer ? TAB_SKIN : TAB_SKIN_ROW);
            metrics.pageClass = RecClass(fewer ? PAGE_SKIN : PAGE_SKIN_ROW);
            *static_cast<CtlPageMetrics*>(out) = metrics;
            return 0;
        });
    }

    // A control of width x 300 whose skin measures tab c as m_tabWidths[c].
    FrameId Control(uint32_t styles, float width = 400) {
        FrameId id = Make(m_parent, CtlPageProc, styles, {100, 100}, {width, 300});
        // The skin goes on before the control is handed to the test, so it is in place when the
        // first page is added.
        FrameAddClass(id, RecClass(CONTROL_SKIN), 0);
        return id;
    }
    // Returns the page's frame; the tab made along with it is found through Tab(). The tab gets a
    // null create parameter and the page no styles.
    FrameId AddPage(FrameId control, int32_t code) {
        CtlPageDesc desc{0, 0, code, RecClass(PAGE), 0};
        return CtlPageAddPage(control, &desc);
    }
    FrameId Tab(FrameId control, int32_t code) { return FrameGetChild(control, ~code); }
    FrameSize SizeOf(FrameId id) {
        FrameSize size{};
        FrameGetRects(id, nullptr, &size, nullptr, nullptr);
        return size;
    }
    FramePoint PosOf(FrameId id) {
        FramePoint pos{};
        FrameGetRects(id, &pos, nullptr, nullptr, nullptr);
        return pos;
    }
    int32_t Current(FrameId control) { return CtlSendGet<int32_t>(control, CTL_PAGE_MSG_GET_CURRENT); }

    std::map<int32_t, float> m_tabWidths;
    std::map<int32_t, FrameSize> m_pageSizes;
    // Apart from the two classes: no inset, 1 between tabs, nothing between the row and the pages,
    // tabs 20 high and no minimum width.
    CtlPageMetrics m_metrics{nullptr, nullptr, 0, 1, 0, 20, 0};
};

TEST_F(CtlPageTest, TabsSwitchPages) {
    FrameId control = Make(m_parent, CtlPageProc, 0, {100, 100}, {400, 300});
    // Page codes start at 0, so -1 cannot be mistaken for a page.
    EXPECT_EQ(Current(control), -1);
    FrameId first = AddPage(control, 0);
    FrameId second = AddPage(control, 1);
    Step();
    // The first page became current without a notification.
    EXPECT_EQ(Current(control), 0);
    EXPECT_TRUE(m_notes.empty());
    EXPECT_TRUE(FrameIsShown(first));
    EXPECT_FALSE(FrameIsShown(second));
    EXPECT_TRUE(CtlBtnIsChecked(Tab(control, 0)));

    // A click on a tab is the path that notifies: one note carrying the page code, while the shown
    // page and the checked tab change together.
    Click(Tab(control, 1));
    EXPECT_EQ(m_notes, (std::vector<Note>{{control, CTL_PAGE_NOTIFY_SELECTED, 1}}));
    EXPECT_EQ(Current(control), 1);
    EXPECT_FALSE(FrameIsShown(first));
    EXPECT_TRUE(FrameIsShown(second));
    EXPECT_FALSE(CtlBtnIsChecked(Tab(control, 0)));
    EXPECT_TRUE(CtlBtnIsChecked(Tab(control, 1)));

    // The current page's tab again: nothing.
    m_notes.clear();
    Click(Tab(control, 1));
    EXPECT_TRUE(m_notes.empty());

    // Selecting by message does not notify.
    CtlSendValue(control, CTL_PAGE_MSG_SELECT, 0);
    Step();
    EXPECT_TRUE(m_notes.empty());
    EXPECT_EQ(Current(control), 0);
    EXPECT_TRUE(FrameIsShown(first));
    EXPECT_FALSE(FrameIsShown(second));

    FrameId frame = 0;
    FrameSendMsg(control, CTL_PAGE_MSG_GET_PAGE_FRAME, CtlWord(1), &frame);
    EXPECT_EQ(frame, second);
    int32_t pageCode = 0;
    // ~7 is -8. Going through intptr_t keeps the sign when the int is widened to the message word.
    // Page 7 was not added, so the answer has to come from the code alone, without looking for a
    // frame.
    FrameSendMsg(control, CTL_PAGE_MSG_GET_PAGE_CODE, CtlWord(uintptr_t(intptr_t(~7))), &pageCode);
    EXPECT_EQ(pageCode, 7);
}

TEST_F(CtlPageTest, DisabledTabDoesNotSelect) {
    FrameId control = Make(m_parent, CtlPageProc, 0, {100, 100}, {400, 300});
    AddPage(control, 0);
    AddPage(control, 1);
    // Page 1 is disabled while page 0 is current, so the click below must leave page 0 in place
    // and raise no note.
    CtlSendValue(control, CTL_PAGE_MSG_DISABLE_PAGE, 1);
    Step();
    // Starts at 1 so that the 0 expected next proves the control wrote an answer; that 0 in turn
    // is what the later check for 1 starts from.
    uint32_t enabled = 1;
    FrameSendMsg(control, CTL_PAGE_MSG_IS_PAGE_ENABLED, CtlWord(1), &enabled);
    EXPECT_EQ(enabled, 0u);
    Click(Tab(control, 1));
    EXPECT_EQ(Current(control), 0);
    EXPECT_TRUE(m_notes.empty());

    CtlSendValue(control, CTL_PAGE_MSG_ENABLE_PAGE, 1);
    FrameSendMsg(control, CTL_PAGE_MSG_IS_PAGE_ENABLED, CtlWord(1), &enabled);
    EXPECT_EQ(enabled, 1u);
    Step();
    Click(Tab(control, 1));
    EXPECT_EQ(Current(control), 1);
}

TEST_F(CtlPageTest, PageNotificationsReachTheParent) {
    std::vector<CtlPageNotify> seen;
    // The struct is copied inside the handler because the checks run after the notification has
    // returned. The message then goes on to the base procedure, so the normal handling still takes
    // place.
    RecOn(0, FRAME_MSG_CHILD_NOTIFY, [&seen](const FrameMsgHdr* hdr, void* msg, void* out) {
        const FrameNotifyMsg* note = static_cast<const FrameNotifyMsg*>(msg);
        if (note->notifyId == CTL_PAGE_NOTIFY_PAGE)
            seen.push_back(*reinterpret_cast<const CtlPageNotify*>(note->param));
        return FrameCallBaseProc(hdr, msg, out);
    });
    FrameId control = Make(m_parent, CtlPageProc, 0, {100, 100}, {400, 300});
    FrameId page = AddPage(control, 4);
    // The page notifies its parent, the control, which wraps the note for its own parent. 9 is
    // neither of the control's own ids, so finding it inside a CTL_PAGE_NOTIFY_PAGE shows the
    // wrapping. No Step() comes between, so the note has to be passed on within the call.
    FrameNotifyParent(page, 9, 123, nullptr);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].pageCode, 4);
    EXPECT_EQ(seen[0].notifyId, 9u);
    EXPECT_EQ(seen[0].value, 123u);
}

// The second argument is the text of the expected assertion, so rewording a checked expression in
// the control means changing it here too.
TEST_F(CtlPageTest, MisusesAreAssertions) {
    FrameId control = Make(m_parent, CtlPageProc, 0, {100, 100}, {400, 300});
    // -2 is the tab code of page 1; a page with that code would collide with a tab.
    CtlPageDesc tabCode{0, 0, -2, RecClass(PAGE), 0};
    EXPECT_ASSERT(CtlPageAddPage(control, &tabCode), "!IsBtnCode(pageCode)");
    AddPage(control, 0);
    EXPECT_ASSERT(FrameSendMsg(control, CTL_PAGE_MSG_GET_CURRENT, nullptr, nullptr), "code");
    EXPECT_ASSERT(FrameSendMsg(control, CTL_PAGE_MSG_GET_PAGE_FRAME, CtlWord(0), nullptr), "itemFrame");
    int32_t code = 0;
    // 0 is a page code, while this message takes the negative code of a tab. The out pointer is
    // valid, which leaves the code as the only misuse.
    EXPECT_ASSERT(FrameSendMsg(control, CTL_PAGE_MSG_GET_PAGE_CODE, CtlWord(0), &code), "IsBtnCode(btnCode)");
    EXPECT_ASSERT(FrameSendMsg(control, CTL_PAGE_MSG_IS_PAGE_ENABLED, CtlWord(0), nullptr), "isEnabled");
    // Page 5 was not added, so it has no tab to enable.
    EXPECT_ASSERT(CtlSendValue(control, CTL_PAGE_MSG_ENABLE_PAGE, 5), "btnFrame");
}

TEST_F(CtlPageTest, SingleTabHiddenUntilTheSecondPage) {
    FrameId control = Control(CTL_PAGE_STYLE_HIDE_SINGLE_TAB);
    FrameId first = AddPage(control, 0);
    Step();
    EXPECT_FALSE(FrameIsShown(Tab(control, 0)));
    // A hidden tab row takes no room, so the page has all 300 of the height. Once the second page
    // brings the row back, both pages are left with 300 - 20 = 280.
    EXPECT_EQ(SizeOf(first).height, 300);
    // With one tab the skins of the single-tab metrics.
    EXPECT_TRUE(FrameHasClass(Tab(control, 0), RecClass(TAB_SKIN)));
    EXPECT_TRUE(FrameHasClass(first, RecClass(PAGE_SKIN)));

    FrameId second = AddPage(control, 1);
    Step();
    EXPECT_TRUE(FrameIsShown(Tab(control, 0)));
    EXPECT_TRUE(FrameIsShown(Tab(control, 1)));
    EXPECT_EQ(SizeOf(first).height, 280);
    EXPECT_EQ(SizeOf(second).height, 280);
    // Every child took the skin of a full row in place of the old one.
    for (FrameId child : {Tab(control, 0), Tab(control, 1)}) {
        EXPECT_TRUE(FrameHasClass(child, RecClass(TAB_SKIN_ROW)));
        EXPECT_FALSE(FrameHasClass(child, RecClass(TAB_SKIN)));
    }
    for (FrameId child : {first, second}) {
        EXPECT_TRUE(FrameHasClass(child, RecClass(PAGE_SKIN_ROW)));
        EXPECT_FALSE(FrameHasClass(child, RecClass(PAGE_SKIN)));
    }
}

// measured[i] is the width the tab of page i asks for; pos[i] and size[i] are what it should get.
// The control is 300 high and y counts from the bottom, so the first row of tabs 20 high sits at
// 280 and a second one at 260.
struct TabRowCase {
    const char* name;
    uint32_t styles;
    float width;
    CtlPageMetrics metrics;
    std::vector<float> measured;
    std::vector<FramePoint> pos;
    std::vector<FrameSize> size;
    float pageHeight;
};

TEST_F(CtlPageTest, TabRowTable) {
    const CtlPageMetrics plain{nullptr, nullptr, 0, 1, 0, 20, 0};
    // With this inset of 10, a tab asking for 20 is raised to the minimum of 30 and starts at 10,
    // and the next starts at 10 + 30 + 2 = 42. The pages keep 300 - 20 - 5 = 275.
    const CtlPageMetrics inset{nullptr, nullptr, 10, 2, 5, 20, 30};
    // For the cap of 80: three gaps leave 297 of 300; capped at 100 the tabs need 320, capped at
    // 80 only 280. The even share gives two tabs 149 / 2, cut to 74. With wide gaps, 242 - 8 - 5 *
    // 2 = 224 for six tabs gives 37 each. In the rows case 120 + 1 + 100 fits, but another 1 + 80
    // makes 302, so the third tab starts a new row.
    const std::vector<TabRowCase> cases = {
        {"all fit", 0, 400, plain, {50, 60}, {{0, 280}, {51, 280}}, {{50, 20}, {60, 20}}, 280},
        {"cap falls to 80",
         0,
         300,
         plain,
         {120, 100, 80, 40},
         {{0, 280}, {81, 280}, {162, 280}, {243, 280}},
         {{80, 20}, {80, 20}, {80, 20}, {40, 20}},
         280},
        // The share leaves the gaps room: the row ends inside the control.
        {"even share", 0, 150, plain, {120, 100}, {{0, 280}, {75, 280}}, {{74, 20}, {74, 20}}, 280},
        {"even share with wide gaps",
         0,
         242,
         CtlPageMetrics{nullptr, nullptr, 8, 2, 0, 20, 0},
         {50, 50, 50, 50, 50, 50},
         {{8, 280}, {47, 280}, {86, 280}, {125, 280}, {164, 280}, {203, 280}},
         {{37, 20}, {37, 20}, {37, 20}, {37, 20}, {37, 20}, {37, 20}},
         280},
        {"inset, gap and minimum width", 0, 400, inset, {20, 50}, {{10, 280}, {42, 280}}, {{30, 20}, {50, 20}}, 275},
        // Narrower than the gaps alone: the cap falls to nothing and the
        // minimum width holds (the cap once searched without end for a
        // width that fits).
        {"narrower than its gaps",
         0,
         3,
         CtlPageMetrics{nullptr, nullptr, 0, 2, 0, 20, 1},
         {50, 40},
         {{0, 280}, {3, 280}},
         {{1, 20}, {1, 20}},
         280},
        {"multi-row wraps",
         CTL_PAGE_STYLE_MULTI_ROW,
         300,
         plain,
         {120, 100, 80, 40},
         {{0, 280}, {121, 280}, {0, 260}, {81, 260}},
         {{120, 20}, {100, 20}, {80, 20}, {40, 20}},
         260},
    };
    for (const TabRowCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to be set before the control gets its pages, since the metrics handler copies
        // m_metrics whenever it is asked.
        m_metrics = c.metrics;
        FrameId control = Control(c.styles, c.width);
        for (size_t i = 0; i < c.measured.size(); ++i) {
            // Widths left over from a longer earlier case do no harm: they are looked up by code,
            // and this control has no tabs with those codes.
            m_tabWidths[int32_t(i)] = c.measured[i];
            AddPage(control, int32_t(i));
        }
        Step();
        for (size_t i = 0; i < c.measured.size(); ++i) {
            FramePoint pos = PosOf(Tab(control, int32_t(i)));
            FrameSize size = SizeOf(Tab(control, int32_t(i)));
            EXPECT_FLOAT_EQ(pos.x, c.pos[i].x) << i;
            EXPECT_FLOAT_EQ(pos.y, c.pos[i].y) << i;
            EXPECT_FLOAT_EQ(size.width, c.size[i].width) << i;
            EXPECT_FLOAT_EQ(size.height, c.size[i].height) << i;
        }
        // Code 0 names the page itself and not its tab. It was added first, so it is the current
        // page, and it takes the full width however narrow the tabs become.
        FrameId page = FrameGetChild(control, 0);
        EXPECT_FLOAT_EQ(SizeOf(page).height, c.pageHeight);
        EXPECT_FLOAT_EQ(SizeOf(page).width, c.width);
        FrameDestroy(control);
        Step();
    }
}

// current is the page selected before measuring; expected is the size of the whole control, tab
// rows included.
struct PageMeasureCase {
    const char* name;
    uint32_t styles;
    int32_t current;
    FrameSize expected;
};

TEST_F(CtlPageTest, MeasureTable) {
    // The largest width, 100, is page 0's and the largest height, 90, is page 1's, so with a tab
    // row of 20 the control measures 100 by 110. Fitting the height to page 2 gives 70 + 20 = 90
    // and leaves the width at 100; fitting the width to page 1 gives 60 and leaves the height at
    // 110.
    m_pageSizes = {{0, {100, 50}}, {1, {60, 90}}, {2, {80, 70}}};
    const std::vector<PageMeasureCase> cases = {
        {"largest page plus the tab row", 0, 0, {100, 110}},
        {"current height", CTL_PAGE_STYLE_FIT_CURRENT_HEIGHT, 2, {100, 90}},
        {"current width", CTL_PAGE_STYLE_FIT_CURRENT_WIDTH, 1, {60, 110}},
        {"both", CTL_PAGE_STYLE_FIT_CURRENT_HEIGHT | CTL_PAGE_STYLE_FIT_CURRENT_WIDTH, 0, {100, 70}},
        // Three tabs of 120 in 300: two rows, one tab height more.
        {"two rows", CTL_PAGE_STYLE_MULTI_ROW, 0, {100, 130}},
    };
    // Three such tabs and their gaps need 362, more than the 300 on offer, yet the expected widths
    // are those of the pages: the tabs do not widen the measure.
    for (int32_t code : {0, 1, 2})
        m_tabWidths[code] = 120;
    for (const PageMeasureCase& c : cases) {
        SCOPED_TRACE(c.name);
        FrameId control = Control(c.styles, 300);
        for (int32_t code : {0, 1, 2})
            AddPage(control, code);
        CtlSendValue(control, CTL_PAGE_MSG_SELECT, uintptr_t(c.current));
        Step();
        FrameSize size{};
        FrameMeasure(&size, control, {300, 300});
        EXPECT_FLOAT_EQ(size.width, c.expected.width);
        EXPECT_FLOAT_EQ(size.height, c.expected.height);
        FrameDestroy(control);
        Step();
    }

    // A single page with its tab hidden: the page alone.
    FrameId control = Control(CTL_PAGE_STYLE_HIDE_SINGLE_TAB, 300);
    // The only page has code 1, so becoming current cannot depend on code 0. Its 60 by 90 comes
    // back without the 20 of a tab row.
    AddPage(control, 1);
    Step();
    FrameSize size{};
    FrameMeasure(&size, control, {300, 300});
    EXPECT_FLOAT_EQ(size.width, 60);
    EXPECT_FLOAT_EQ(size.height, 90);
}

}  // namespace
}  // namespace ctltest
