// The character action button as a player uses it: the menu its mask
// offers, a click on an item, a press dragged onto an item, and the
// button coming out again when the menu goes.
#include "ui/game/gmcharaction.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frame_testing.h"
#include "engine/text/text_testing.h"
#include "ui/game/uigame_testing.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t REC_OWNER = 1;

// Puts the button inside a recorded owner frame, which plays the button's parent and collects the
// chosen actions in m_chosen. The helpers look up the menu and its items afresh on each call, so
// they follow whichever menu is open at the time.
class GmCharActionTest : public uigametest::UiGameTest {
protected:
    void SetUp() override {
        UiGameTest::SetUp();
        m_strings = std::make_unique<CTextSourceFake>();
        m_strings->SetFallback(u"text");
        frametest::RecReset();
        frametest::RecOn(REC_OWNER, FRAME_MSG_CHILD_NOTIFY, [this](const FrameMsgHdr*, void* msg, void*) {
            const auto* notify = static_cast<const FrameNotifyMsg*>(msg);
            // Other notices from the button are ignored, so m_chosen grows by choices alone.
            if (notify->notifyId == GM_CHAR_ACTION_NOTIFY_CHOSEN)
                m_chosen.push_back(uint32_t(notify->param));
            return 0;
        });
        m_owner = frametest::MakeFrame(0, REC_OWNER);
        FrameSetRect(m_owner, {0, 0}, {1024, 768});
    }
    void TearDown() override {
        if (m_owner && FrameIsValid(m_owner))
            FrameDestroy(m_owner);
        Step();
        UiGameTest::TearDown();
        // The strings go last, after the frames that show texts have been destroyed.
        m_strings.reset();
    }

    // The step lets layout run before a test aims the mouse at the button. m_button is
    // overwritten, so a test that makes several buttons has to destroy the earlier one itself.
    FrameId Make(uint32_t mask, const char16_t* name = u"Ann") {
        const GmCharActionCreate create{mask, name};
        m_button = FrameCreate(m_owner, 0, 0, GmCharActionProc, reinterpret_cast<uintptr_t>(&create), nullptr);
        // Room inside the base button's margins for a press.
        FrameSetRect(m_button, {200, 400}, {80, 40});
        Step();
        return m_button;
    }
    FrameId Menu() const { return FrameGetChild(m_button, CHAR_ACTION_CHILD_MENU); }
    // The actions the open menu lists, top to bottom.
    std::vector<uint32_t> Listed() const {
        std::vector<std::pair<float, uint32_t>> items;
        for (uint32_t action = 0; action < CHAR_ACTIONS; ++action)
            if (const FrameId item = Menu() ? FrameGetChild(Menu(), int32_t(action)) : 0) {
                FramePoint at{};
                FrameMapPoint(&at, item, {0, 0}, 0);
                // y grows upwards, so the negated value sorts the topmost item first.
                items.push_back({-at.y, action});
            }
        std::sort(items.begin(), items.end());
        std::vector<uint32_t> actions;
        for (const auto& item : items)
            actions.push_back(item.second);
        return actions;
    }
    // Goes from the menu to the item to its text child, so the menu must be open and offer the
    // action.
    std::u16string ItemText(uint32_t action) const {
        TArray<char16_t> coded;
        CtlTextGetCodedText(FrameGetChild(FrameGetChild(Menu(), int32_t(action)), 0), &coded);
        return uigametest::UiGameTextOf(coded.Ptr());
    }
    uint32_t ItemColor(uint32_t action) const {
        return CtlTextGetColor(FrameGetChild(FrameGetChild(Menu(), int32_t(action)), 0));
    }
    // The mouse onto a point of a frame (its own coordinates, y up).
    void MouseOn(FrameId frame, FramePoint point) {
        FramePoint at{};
        FrameMapPoint(&at, frame, point, 0);
        FrameSize screen{};
        FrameGetScreenSize(&screen);
        // Frame points count y from the bottom, the mouse from the top: on a screen 768 high, y
        // 420 becomes 348.
        Mouse(int32_t(at.x), int32_t(screen.height - at.y));
        Step();
    }
    // Half the client size, which is the middle in the frame's own coordinates, as MouseOn expects
    // them.
    FramePoint Middle(FrameId frame) const {
        FrameRect client{};
        FrameGetClientRect(&client, frame);
        return {(client.right - client.left) / 2, (client.top - client.bottom) / 2};
    }
    // The step after the press lets its effect, such as a menu opening, settle before the release.
    // The pointer does not move in between, so no drag begins.
    void ClickOn(FrameId frame) {
        MouseOn(frame, Middle(frame));
        Press();
        Step();
        Release();
        Step();
    }
    bool Checked() const { return CtlBtnIsChecked(m_button) != 0; }

    std::unique_ptr<CTextSourceFake> m_strings;
    FrameId m_owner = 0;
    FrameId m_button = 0;
    std::vector<uint32_t> m_chosen;
};

struct MaskCase {
    const char* name;
    uint32_t mask;
    std::vector<uint32_t> listed;
};

TEST_F(GmCharActionTest, APressOpensTheActionsTheMaskOffersInActionOrder) {
    // 0xC0 has only bits 6 and 7, so nothing is offered; 0x2C is 4 + 8 + 32, which are bits 2, 3
    // and 5.
    const MaskCase cases[] = {
        {"no action", 0, {}},
        {"only bits above the six actions", 0xC0, {}},
        {"the first and the last", 0x21, {0, 5}},
        {"all six", 0x3F, {0, 1, 2, 3, 4, 5}},
        {"a friend's offline group", 0x2C, {2, 3, 5}},
    };
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.name);
        Make(c.mask);
        ClickOn(m_button);
        EXPECT_EQ(Menu() != 0, !c.listed.empty());
        EXPECT_EQ(Listed(), c.listed);
        EXPECT_TRUE(m_chosen.empty()) << "a press and release without moving chooses nothing";
        // Takes any open menu with it, so the next case starts with a closed one.
        FrameDestroy(m_button);
        Step();
    }
}

TEST_F(GmCharActionTest, TheMenuHangsBelowTheButtonAndNamesTheCharacter) {
    // The twentieth character is the q of Esq: 4 + 1 + 11 + 1 + 3, spaces included.
    Make(0x21, u"Vell Thornbranch Esq the Third");
    ClickOn(m_button);
    ASSERT_NE(Menu(), 0u);
    EXPECT_EQ(ItemText(0), u"#443(\"Vell Thornbranch Esq\")") << "the name is cut to twenty characters";
    EXPECT_EQ(ItemText(5), u"#445(\"Vell Thornbranch Esq\")");
    FrameRect button{}, menu{};
    FrameGetClientRect(&button, m_button);
    FrameGetOuterRect(&menu, Menu());
    EXPECT_FLOAT_EQ(menu.left, button.left) << "left edges aligned";
    EXPECT_FLOAT_EQ(menu.top, button.bottom) << "its top at the button's bottom";
    EXPECT_GT(menu.top - menu.bottom, 0);
    EXPECT_TRUE(Checked()) << "the button stays in while the menu is open";
    EXPECT_EQ(ItemColor(0), GM_CHAR_ACTION_ITEM_ARGB);
}

TEST_F(GmCharActionTest, AClickOnAnItemChoosesItAndClosesTheMenu) {
    Make(0x2C);
    ClickOn(m_button);
    ASSERT_NE(Menu(), 0u);
    // The item reports to the list and the list to the button, which tells the owner first and
    // then destroys the menu.
    ClickOn(FrameGetChild(Menu(), 3));
    EXPECT_EQ(m_chosen, std::vector<uint32_t>{3});
    EXPECT_EQ(Menu(), 0u);
    EXPECT_FALSE(Checked()) << "the button comes out with the menu";
}

TEST_F(GmCharActionTest, PressingAgainClosesTheMenuWithoutAChoice) {
    Make(0x3F);
    ClickOn(m_button);
    ASSERT_NE(Menu(), 0u);
    // OnMouseDown finds the menu open and destroys it; the release that follows has no drag behind
    // it, so nothing is chosen.
    ClickOn(m_button);
    EXPECT_EQ(Menu(), 0u);
    EXPECT_FALSE(Checked());
    EXPECT_TRUE(m_chosen.empty());
    ClickOn(m_button);
    EXPECT_NE(Menu(), 0u) << "and a third press opens it again";
}

TEST_F(GmCharActionTest, APressDraggedOntoAnItemHighlightsItAndReleasingChoosesIt) {
    // 0x06 offers actions 1 and 2, so item 1 can show that only the item under the pointer is lit.
    Make(0x06);
    const FramePoint press = Middle(m_button);
    MouseOn(m_button, press);
    Press();
    Step();
    ASSERT_NE(Menu(), 0u);
    const FrameId second = FrameGetChild(Menu(), 2);
    ASSERT_NE(second, 0u);

    // One unit each way gives 1 + 1 = 2, below the 16 that start a drag.
    MouseOn(m_button, {press.x + 1, press.y - 1});
    EXPECT_EQ(ItemColor(1), GM_CHAR_ACTION_ITEM_ARGB) << "less than four units is no drag";
    EXPECT_EQ(ItemColor(2), GM_CHAR_ACTION_ITEM_ARGB);

    MouseOn(second, Middle(second));
    EXPECT_EQ(ItemColor(2), GM_CHAR_ACTION_ITEM_HIGHLIGHT_ARGB);
    EXPECT_EQ(ItemColor(1), GM_CHAR_ACTION_ITEM_ARGB);

    // The hit test gives CHAR_ACTION_NONE here, which puts item 2 out and lights nothing; the drag
    // itself goes on.
    MouseOn(m_button, {press.x + 300, press.y + 300});
    EXPECT_EQ(ItemColor(2), GM_CHAR_ACTION_ITEM_ARGB) << "off every item, nothing stays lit";

    MouseOn(second, Middle(second));
    // The button handles this release, not the item: an item's own notice would go through
    // OnMenuNotify and close the menu.
    Release();
    Step();
    EXPECT_EQ(m_chosen, std::vector<uint32_t>{2});
    EXPECT_NE(Menu(), 0u) << "letting go over an item leaves the menu open";
}

TEST_F(GmCharActionTest, HitTestFindsTheItemUnderAPointOfTheMenu) {
    Make(0x21);
    EXPECT_EQ(GmCharActionHitTest(m_button, {1, 1}), CHAR_ACTION_NONE) << "no menu";
    ClickOn(m_button);
    ASSERT_NE(Menu(), 0u);
    // Actions 1 to 4 have no item under this mask, so finding 5 shows that the search passes over
    // the gaps.
    for (uint32_t action : {0u, 5u}) {
        const FrameId item = FrameGetChild(Menu(), int32_t(action));
        FramePoint pos{};
        FrameSize size{};
        FrameGetRects(item, &pos, &size, nullptr, nullptr);
        EXPECT_EQ(GmCharActionHitTest(m_button, {pos.x + 1, pos.y + 1}), action);
        EXPECT_EQ(GmCharActionHitTest(m_button, {pos.x + size.width, pos.y + 1}), CHAR_ACTION_NONE)
            << "the right edge is outside";
    }
    EXPECT_EQ(GmCharActionHitTest(m_button, {-5, -5}), CHAR_ACTION_NONE);
}

}  // namespace
