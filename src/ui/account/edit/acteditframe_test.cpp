// The account edit screen over a scripted account: the state each kind of
// account opens in, the choice buttons and Next (which only ever opens the
// account web page), and the links it follows.
#include "ui/account/edit/actedit.h"

#include "engine/controls/ctl_test_util.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/text/text_testing.h"
#include "ui/account/elements/actelements.h"
#include "ui/account/screens/actscreens.h"

#include <memory>
#include <vector>

namespace {

// Runs the account edit screen against fake services that read the account kind from one shared
// record and log there the URL ids the screen asks to open. SetUp resets the record and installs
// the services before a screen exists. A test then sets the kind, calls Open, presses children or
// sends notifications in their name, and checks child frames, logged ids or notes to the parent.
// Open, Press and Close each end with a Step, so checks run after the frames have had their turn.
struct EditAccount {
    uint32_t kind = 0;
    std::vector<uint32_t> urls;
};
EditAccount s_editAccount;

// The lambdas capture nothing and reach the record by its global name, so a test can reassign
// s_editAccount between cases without installing the services again.
ActEditServices EditScreenServices() {
    ActEditServices s{};
    s.homeRegion = [] { return 0u; };
    s.accessA = [] { return uint64_t(1); };
    s.accessB = [] { return uint64_t(1); };
    s.accountKind = [] { return s_editAccount.kind; };
    s.purchaseCount = [](uint32_t) { return 0u; };
    s.requestContent = [] {};
    s.openUrlById = [](uint32_t id) { s_editAccount.urls.push_back(id); };
    return s;
}

class ActEditScreenTest : public ctltest::CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        s_editAccount = EditAccount{};
        // Held in a member so that the pointer given to ActEditSetServices stays good until
        // TearDown passes null.
        m_services = EditScreenServices();
        ActEditSetServices(&m_services);
        // The banners draw untinted here: the graphics stand-in has no texture adjustment.
        const ActElementServices elements{nullptr, nullptr, [](HGrTexture, float, float, float, float, float) {}};
        // The null access members leave the elements on the client core's words. The local struct
        // may go out of scope because ActElementsSetServices copies it.
        ActElementsSetServices(&elements);
        m_strings = std::make_unique<CTextSourceFake>();
        m_strings->SetFallback(u"Text");
        // The frames decode their texts in the game context too.
        InTurn([this] {
            m_gameStrings = std::make_unique<CTextSourceFake>();
            m_gameStrings->SetFallback(u"Text");
        });
        Step();
    }
    // The screen goes first, while its services and texts still exist. The game context's text
    // source is released in that context, where it was made.
    void TearDown() override {
        Close();
        ActEditSetServices(nullptr);
        InTurn([this] { m_gameStrings.reset(); });
        Step();
        ActElementsSetServices(nullptr);
        m_strings.reset();
        CtlTest::TearDown();
    }
    void Open(uint32_t styles) {
        m_edit = FrameCreate(m_parent, styles, 2, ActEditProc, 0, u"ActEdit");
        FrameSetRect(m_edit, {0, 0}, {1024, 768});
        Step();
    }
    // Runs at the end of a case and again from TearDown. Zeroing m_edit makes the second call skip
    // the destroy.
    void Close() {
        if (m_edit && FrameIsValid(m_edit))
            FrameDestroy(m_edit);
        m_edit = 0;
        Step();
    }
    // A child that was not created and one that is hidden both give false, so a failed check does
    // not tell which it was.
    bool Shown(int32_t code) const {
        const FrameId child = FrameGetChild(m_edit, code);
        return child && FrameIsShown(child);
    }
    // A missing child also counts as disabled, so the check on Next holds even for states that
    // have no Next.
    bool Enabled(int32_t code) const {
        const FrameId child = FrameGetChild(m_edit, code);
        return child && FrameIsEnabled(child);
    }
    void Press(int32_t code) {
        CtlBtnClick(FrameGetChild(m_edit, code));
        Step();
    }
    // Keeps the order of arrival and drops notes sent by other children of the parent.
    std::vector<uint32_t> EditNotes() const {
        std::vector<uint32_t> ids;
        for (const ctltest::Note& note : m_notes)
            if (note.child == m_edit)
                ids.push_back(note.notifyId);
        return ids;
    }

    ActEditServices m_services{};
    std::unique_ptr<CTextSourceFake> m_strings;
    std::unique_ptr<CTextSourceFake> m_gameStrings;
    FrameId m_edit = 0;
};

TEST_F(ActEditScreenTest, EachKindOfAccountOpensInItsState) {
    struct Case {
        const char* name;
        uint32_t styles, kind;
        bool accountName, password, content, next;
    };
    // Kind 10, for example, expects the content element and Next but none of the choice buttons,
    // while kind 9 expects the password choice without Next. The last row has kind 0 like the
    // first, so the difference between them comes from the style bit alone.
    const Case cases[] = {
        {"any other kind", 0, 0, true, true, false, true},
        {"coin with next", 0, 4, false, true, false, true},
        {"coin with next too", 0, 13, false, true, false, true},
        {"service", 0, 8, false, true, false, true},
        {"coin", 0, 9, false, true, false, false},
        {"billed", 0, 10, false, false, true, true},
        {"billed too", 0, 12, false, false, true, true},
        {"after a login without an address", ACT_EDIT_STYLE_CONTENT, 0, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_editAccount.kind = c.kind;
        Open(c.styles);
        EXPECT_TRUE(Shown(ACT_EDIT_CHILD_BOTTOM_BAR));
        EXPECT_TRUE(Shown(ACT_EDIT_CHILD_TITLE));
        EXPECT_EQ(Shown(ACT_EDIT_CHILD_ACCOUNT_NAME), c.accountName);
        // Password, address and explanation share one column because they come and go together;
        // the account name has its own, since kinds 4, 8, 9 and 13 show the others without it.
        EXPECT_EQ(Shown(ACT_EDIT_CHILD_PASSWORD), c.password);
        EXPECT_EQ(Shown(ACT_EDIT_CHILD_ADDRESS), c.password);
        EXPECT_EQ(Shown(ACT_EDIT_CHILD_EXPLAIN), c.password);
        EXPECT_EQ(Shown(ACT_EDIT_CHILD_CONTENT), c.content);
        EXPECT_EQ(Shown(ACT_EDIT_CHILD_NEXT), c.next);
        EXPECT_FALSE(Enabled(ACT_EDIT_CHILD_NEXT)) << "no next link before a choice";
        Close();
    }
}

TEST_F(ActEditScreenTest, AChoiceEnablesNextWhichOpensTheWebPage) {
    struct Case {
        const char* name;
        uint32_t kind;
        int32_t button;
    };
    const Case cases[] = {
        {"account name", 0, ACT_EDIT_CHILD_ACCOUNT_NAME},
        {"password", 0, ACT_EDIT_CHILD_PASSWORD},
        {"address", 0, ACT_EDIT_CHILD_ADDRESS},
        {"coin password", 4, ACT_EDIT_CHILD_PASSWORD},
        {"service address", 8, ACT_EDIT_CHILD_ADDRESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the URL log as well: the check below compares the whole list, so a second case
        // would otherwise see {17, 17}.
        s_editAccount = EditAccount{};
        s_editAccount.kind = c.kind;
        Open(0);
        Press(c.button);
        EXPECT_TRUE(Enabled(ACT_EDIT_CHILD_NEXT));
        Press(ACT_EDIT_CHILD_NEXT);
        // One entry means that the choice itself opened nothing and that Next opened the page
        // once. The id is 17 whichever button was chosen.
        EXPECT_EQ(s_editAccount.urls, (std::vector<uint32_t>{17}));
        EXPECT_TRUE(Shown(c.button)) << "the state stays";
        Close();
    }
}

TEST_F(ActEditScreenTest, TheLinksGoWhereTheySay) {
    Open(0);
    // Link 2 is sent before link 1, so an id logged for it would stand in front of 34 and fail the
    // comparison.
    FrameNotifyParent(FrameGetChild(m_edit, ACT_EDIT_CHILD_SERVICE), CTL_TEXTML_NOTIFY_LINK_CLICK, 2, nullptr);
    FrameNotifyParent(FrameGetChild(m_edit, ACT_EDIT_CHILD_SERVICE), CTL_TEXTML_NOTIFY_LINK_CLICK, 1, nullptr);
    Step();
    EXPECT_EQ(s_editAccount.urls, (std::vector<uint32_t>{34})) << "only link 1 opens the service page";
    Close();

    // The kind changes while no screen is open, and the next Open picks it up. The URL log is left
    // as it is because the rest of the test looks at notes.
    s_editAccount.kind = 10;
    Open(0);
    const FrameId content = FrameGetChild(m_edit, ACT_EDIT_CHILD_CONTENT);
    // Stops here if the content element is missing, rather than sending a notification from frame
    // 0.
    ASSERT_NE(content, 0u);
    FrameNotifyParent(content, ACT_CONTENT_NOTIFY_STORE, 0, nullptr);
    Step();
    // The content element's store note has to come out once, as the edit screen's own store note
    // to its parent.
    EXPECT_EQ(EditNotes(), (std::vector<uint32_t>{ACT_EDIT_NOTIFY_STORE}));
}

}  // namespace
