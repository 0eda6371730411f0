// The name page and the state bar: the typed name judged by the name entry
// and its verdict deciding the Create button, the create request that
// follows (message 145 with the name and {appearance, 0}), and the state
// bar's jumps and camera modes.
#include "client/pref/prconst.h"
#include "engine/controls/ctledit.h"
#include "ui/create/crcreate_fixture.h"
#include "ui/widgets/uiwidgets.h"

#include <string>

namespace crtest {
namespace {

class CrNameTest : public CrFrameFixture {
protected:
    void ToNamePage() {
        Open();
        Do([this] { Context().SetState(CREATE_STATE_NAME); });
        m_page = Child(CHAR_CREATE_CHILD_NAME);
        ASSERT_NE(m_page, 0u);
        m_entry = FrameGetChild(m_page, 1);
        ASSERT_NE(m_entry, 0u);
        m_edit = FrameGetChild(m_entry, 1);
        ASSERT_NE(m_edit, 0u);
    }
    // The player's typing as the edit box reports it.
    void Type(const char16_t* name) {
        Do([=, this] {
            CtlEditSetText(m_edit, name);
            FrameNotifyParent(m_edit, UI_NAME_CREATOR_NOTIFY_CHANGED, 0, nullptr);
        });
    }
    bool EntryValid() {
        uint32_t valid = 7;
        Do([&, this] { FrameSendMsg(m_entry, UI_NAME_CREATOR_MSG_IS_VALID, nullptr, &valid); });
        return valid == 1;
    }

    // A real click at the middle of a frame.
    void ClickFrame(FrameId frame, bool right = false) {
        FramePoint pos{}, middle{};
        FrameSize size{}, parent{};
        uint32_t anchors = 0;
        FrameGetRects(frame, &pos, &size, &parent, &anchors);
        FrameMapPoint(&middle, frame, {size.width / 2, size.height / 2}, 0);
        FrameSize screen{};
        FrameGetScreenSize(&screen);
        MouseTo(middle.x / screen.width * 2 - 1, middle.y / screen.height * 2 - 1);
        const uint32_t button = right ? SYS_USER_BUTTON_RIGHT : SYS_USER_BUTTON_LEFT;
        SysUserOsMouseButton(button, true);
        Step();
        SysUserOsMouseButton(button, false);
        Step();
    }

    FrameId m_page = 0, m_entry = 0, m_edit = 0;
};

// The figure stands in the middle of the screen in the full view: the name
// page keeps to the left of it, clear of the legs.
TEST_F(CrNameTest, ThePageStandsLeftOfTheFigure) {
    ToNamePage();
    FramePoint corner{};
    FrameSize size{}, screen{};
    FrameGetRects(m_page, nullptr, &size, nullptr, nullptr);
    FrameMapPoint(&corner, m_page, {size.width, 0}, 0);
    FrameGetScreenSize(&screen);
    ASSERT_GT(size.width, 0.0f);
    EXPECT_LT(corner.x, 0.45f * screen.width);
}

TEST_F(CrNameTest, TheEntrysVerdictDecidesTheCreateButton) {
    ToNamePage();
    const FrameId create = Child(CHAR_CREATE_CHILD_CREATE);
    ASSERT_NE(create, 0u);
    struct Case {
        const char16_t* name;
        bool valid;
    };
    const Case cases[] = {
        {u"Tarsa Velle", true},
        {u"", false},
        {u"Ta", false},                    // too short
        {u"Tarsa Velle9", false},          // a digit
        {u"Tarsa", false},                 // one word where two are asked
        {u"Tarsa Velle Tarsa Vel", false}, // too long
        {u"Ormund Kade", true},
    };
    for (const Case& c : cases) {
        Type(c.name);
        EXPECT_EQ(EntryValid(), c.valid) << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
        EXPECT_EQ(FrameIsEnabled(create) != 0, c.valid)
            << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
    }
}

TEST_F(CrNameTest, CreateSendsTheTypedNameAndTheAppearanceWord) {
    ToNamePage();
    Type(u"Tarsa Velle");
    s_creationSlot = 2;
    Do([] { PrefSetString(PREF_STRING_SLOT_ORDER, u"\x01"); });
    const uint32_t appearance = Context().GetCurrentAppearance();
    Press(CHAR_CREATE_CHILD_CREATE);
    ASSERT_EQ(s_creates.size(), 1u);
    EXPECT_EQ(s_creates[0].name, u"Tarsa Velle");
    uint32_t words[2] = {1, 1};
    std::memcpy(words, s_creates[0].data, sizeof words);
    EXPECT_EQ(words[0], appearance);
    EXPECT_EQ(words[1], 0u);
    // While the server works every page is disabled.
    EXPECT_FALSE(FrameIsEnabled(Child(CHAR_CREATE_CHILD_PREV)));
    EXPECT_FALSE(FrameIsEnabled(Child(CHAR_CREATE_CHILD_CREATE)));
    // A failure gives the pages back with the error box; its second button
    // sends the same request again.
    Do([] {
        UiMsgMissionValue failed{29};
        FrameBroadcastMsg(UI_MSG_MISSION_CHAR_CREATE_FAILED, &failed, nullptr);
    });
    const FrameId box = Child(CHAR_CREATE_CHILD_CREATE_ERROR);
    ASSERT_NE(box, 0u);
    EXPECT_TRUE(FrameIsEnabled(Child(CHAR_CREATE_CHILD_PREV)));
    Do([=] { FrameNotifyParent(box, 7, 0, nullptr); });
    ASSERT_EQ(s_creates.size(), 2u);
    EXPECT_EQ(s_creates[1].name, u"Tarsa Velle");
}

TEST_F(CrNameTest, WithoutANameNothingIsSent) {
    ToNamePage();
    Do([this] { Context().SetNameValid(true); });   // however it came to be
    Press(CHAR_CREATE_CHILD_CREATE);
    EXPECT_TRUE(s_creates.empty());
}

TEST_F(CrNameTest, TheStateBarJumpsAndFramesTheCameraForEachState) {
    Open();
    const FrameId bar = Child(CHAR_CREATE_CHILD_STATE);
    ASSERT_NE(bar, 0u);
    EXPECT_EQ(s_cameraModes.back(), uint32_t(PG_CAMERA_MODE_IDLE));
    struct Click {
        uint32_t button;   // the mouse button
        uint32_t state;    // the state button clicked
        uint32_t after;    // the creation's state afterwards
        uint32_t mode;     // the camera mode last sent
    };
    const Click clicks[] = {
        {FRAME_MOUSE_BUTTON_LEFT, 5, 5, PG_CAMERA_MODE_FULL},   // straight to the name
        {FRAME_MOUSE_BUTTON_RIGHT, 0, 5, PG_CAMERA_MODE_FULL},  // a right click changes nothing
        {FRAME_MOUSE_BUTTON_LEFT, 3, 3, PG_CAMERA_MODE_FACE},
        {FRAME_MOUSE_BUTTON_LEFT, 4, 4, PG_CAMERA_MODE_BODY},
        {FRAME_MOUSE_BUTTON_LEFT, 1, 1, PG_CAMERA_MODE_FULL},   // the full view once looks were reached
        {FRAME_MOUSE_BUTTON_LEFT, 0, 0, PG_CAMERA_MODE_FULL},
    };
    Settle(4);
    for (const Click& click : clicks) {
        ClickFrame(FrameGetChild(bar, int32_t(click.state)), click.button == FRAME_MOUSE_BUTTON_RIGHT);
        EXPECT_EQ(Context().GetState(), click.after) << click.state;
        EXPECT_EQ(s_cameraModes.back(), click.mode) << click.state;
    }
    // The jump to the name leaves Create waiting for a valid name.
    ClickFrame(FrameGetChild(bar, 5));
    EXPECT_FALSE(FrameIsEnabled(Child(CHAR_CREATE_CHILD_CREATE)));
}

}  // namespace
}  // namespace crtest
