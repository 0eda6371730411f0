// Character select end to end: the real client core on the game context
// against testsrv on loopback (tools/testsrv/scenarios/select.scn). The
// account's two characters are listed; one is deleted (the request reaches
// the server, its card goes), the other gets a paid rename, and Play sends
// the renamed character's play request and then plays it.
#include "base/os/exe/exeapi.h"
#include "client/param/param_testing.h"
#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/dialog/dlgmsg.h"
#include "net/cli/gcaccount.h"
#include "net/cli/gcapi.h"
#include "net/cli/gcloginflow.h"
#include "net/cli/gctrans.h"
#include "net/gcconn/gcconn.h"
#include "sys/portal/portal.h"
#include "testing/zv_peer.h"
#include "ui/pregame/pgscene.h"
#include "ui/pregame/uicard_fixture.h"
#include "ui/pregame/uicharnamedlg.h"
#include "ui/pregame/uicharselect.h"
#include "ui/pregame/uicharselector.h"
#include "ui/shell/uigame.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace uicardtest {
namespace {

// The test's login has to give the same address and password as this entry, because the scripted
// portal answers from this table; the game account list holds a single name.
const char16_t* const kRoadGameAccounts[] = {u"Hero Account"};
const PortalScriptAccount kRoadPortal[] = {{u"one@example.com", u"secret one", kRoadGameAccounts, 1}};

// The pregame frame's share: what character select tells it.
std::vector<uint32_t> s_roadHeard;
// Runs parallel to s_roadHeard: one entry for each notification kept, empty when the notification
// is neither a play nor a delete. The last entry therefore belongs to the last notification heard.
std::vector<std::u16string> s_roadNames;
// Stands in for the pregame frame. It keeps notifications from child code 1, the code the test
// creates the screen under, with ids from 6 up, where the screen's own ids begin; other child
// notifications are dropped without a record. Names are copied out during the call, so the test
// does not depend on how long the sender keeps them.
int32_t RoadPregameProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
        const auto* notify = static_cast<const FrameNotifyMsg*>(msg);
        if (notify->childCode != 1 || notify->notifyId < 6)
            return 0;
        s_roadHeard.push_back(notify->notifyId);
        std::u16string name;
        if (notify->notifyId == UI_CHAR_SELECT_NOTIFY_PLAY) {
            const auto* play = reinterpret_cast<const UiPlayCharacter*>(notify->param);
            // The name is a fixed array, so the loop stops at its size as well as at a terminator;
            // a name that fills the array would otherwise be read past its end.
            for (uint32_t i = 0; i < UI_PLAY_CHARACTER_NAME_CHARS && play->name[i]; ++i)
                name += play->name[i];
        } else if (notify->notifyId == UI_CHAR_SELECT_NOTIFY_DELETED) {
            for (auto* p = reinterpret_cast<const char16_t*>(notify->param); p && *p; ++p)
                name += *p;
        }
        s_roadNames.push_back(name);
        return 0;
    }
    // Paint messages are answered here and kept from the default procedure, since this frame
    // exists to listen and has nothing to draw.
    if (hdr->msgId == FRAME_MSG_PAINT || hdr->msgId == FRAME_MSG_PAINT_LAYERS)
        return 0;
    return FrameDefProc(hdr, msg, out);
}

class CharSelectRoad : public UiCardFixture {
protected:
    void SetUp() override {
        ParamTestingParse(u"zv -prefresetlocal");
        PrefTestingReset();
        PrefLoad();
        UiCardFixture::SetUp();
        s_roadHeard.clear();
        s_roadNames.clear();
        // The portal is handed the address of this member, so the script has to live as long as
        // the client may log in; TearDown takes the pointer back before the fixture goes.
        m_script = PortalScript{kRoadPortal, 1, {}, {}};
        PortalSetScript(&m_script);
    }
    // Undoes the setup from the network inwards: the client is shut down on the game context, then
    // the portal script and the IO layer go, then the fixture with its frames. The client part is
    // skipped when StartClient did not get as far as starting it.
    void TearDown() override {
        if (m_started)
            Do([] {
                GcApiShutdown();
                GcClientEventSetContext(nullptr);
            });
        m_started = false;
        PortalSetScript(nullptr);
        IoDestroy(10000);
        GcCharacterListClear();
        UiCardFixture::TearDown();
        PrefTestingReset();
        ParamTestingReset();
    }
    // Points the client at the test server's port. The asserts leave just this function or the
    // lambda they stand in, not the test, so a failed start shows up again in the test's first
    // Pump.
    void StartClient(const ZvPeer& server) {
        const uint32_t port = server.Port();
        ASSERT_NE(port, 0u);
        Do([port] {
            // The active context is the game context here because the lambda runs inside Do. It is
            // set before the portal starts, so that client events have somewhere to go from the
            // beginning.
            GcClientEventSetContext(EventContextGetActive());
            std::u16string address = u"127.0.0.1:";
            for (char c : std::to_string(port))
                address += char16_t(c);
            ASSERT_TRUE(GcSetAuthServer(address.c_str()));
            ASSERT_TRUE(GcPortalInit(port, u"", true));
        });
        // Set even when an assert inside the lambda failed, so TearDown also shuts down a client
        // that started halfway.
        m_started = true;
    }
    // Lets the client work through its network messages until done holds. Each turn flushes once
    // on the game context, checks, then sleeps a millisecond, so the default 20000 turns wait at
    // least 20 seconds before giving up. The last check catches something that came true during
    // the final sleep.
    bool Pump(const std::function<bool()>& done, int turns = 20000) {
        for (int i = 0; i < turns; ++i) {
            Do([] { GcFlushMessages(GC_FLUSH_INTERVAL_MS); }, 1);
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    FrameId Child(int32_t code) const { return FrameGetChild(m_screen, code); }
    // The click is sent to the parent directly, without mouse input, so the enabled state a user
    // would be held to is checked here first.
    void Click(FrameId button) {
        ASSERT_NE(button, 0u);
        ASSERT_TRUE(FrameIsEnabled(button));
        Do([=] { FrameNotifyParent(button, CTL_BTN_NOTIFY_CLICKED, 0, nullptr); });
    }
    // Sets the whole text and then sends the change notification itself, so the dialog checks the
    // new name and updates its buttons.
    void Type(FrameId edit, const char16_t* text) {
        ASSERT_NE(edit, 0u);
        Do([=] {
            CtlEditSetText(edit, text);
            FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, nullptr);
        });
    }
    // Names in slot order with "-" for an empty slot, so a gap can be told from a shorter list.
    // Without a selector the result is empty.
    std::vector<std::u16string> Cards() const {
        std::vector<std::u16string> names;
        const FrameId selector = Child(UI_CHAR_SELECT_CHILD_SELECTOR);
        for (uint32_t slot = 0; selector && slot < UiCharSelectorSlotCount(selector); ++slot) {
            const char16_t* name = UiCharSelectorSlotName(selector, slot);
            names.push_back(name ? std::u16string(name) : u"-");
        }
        return names;
    }
    // Searches everything heard since SetUp. Waiting for an id that came earlier would succeed at
    // once, which is why this test waits for a given id a single time.
    bool HeardOf(uint32_t id) const { return std::find(s_roadHeard.begin(), s_roadHeard.end(), id) != s_roadHeard.end(); }

    PortalScript m_script{};
    bool m_started = false;
    FrameId m_screen = 0;
};

TEST_F(CharSelectRoad, TwoCharactersListedOneDeletedOneRenamedAndPlayed) {
    // Port 0 lets the system pick a free port, so parallel runs do not collide; StartClient asks
    // the server which one it got.
    ZvPeer server(ZV_TESTSRV_PATH, {"--listen", "127.0.0.1:0", "--scenario", ZvAccountScenario(std::string(ZV_SCENARIOS) + "/select.scn")});
    StartClient(server);
    Do([] { GcLogin(u"one@example.com", u"secret one", nullptr, nullptr); });
    ASSERT_TRUE(Pump([] { return GcIsLoggedIn(); })) << server.Text();

    Do([this] {
        // The screen is created after the login has finished, because its cards are compared
        // straight afterwards with no pumping in between.
        const FrameId pregame = FrameCreate(m_host, FRAME_STYLE_FILL_PARENT, 0, RoadPregameProc, 0, u"Pregame");
        m_screen = FrameCreate(pregame, FRAME_STYLE_FILL_PARENT, 1, UiCharSelectProc, 0, nullptr);
    });
    EXPECT_EQ(Cards(), (std::vector<std::u16string>{u"Aria Vell", u"Bram Tor", u"-"}));
    // The store-offer question is answered before anything else is asked.
    ASSERT_TRUE(Pump([&] { return server.Count({"\"dir\":\"in\"", "\"channel\":\"login\"", "\"id\":53,"}) == 1; }))
        << server.Text();

    // Bram Tor goes: chosen, its name typed, Delete.
    Do([this] { FrameSendMsg(m_screen, UI_CHAR_SELECT_MSG_SELECT, const_cast<char16_t*>(u"Bram Tor"), nullptr); });
    Click(Child(UI_CHAR_SELECT_CHILD_DELETE));
    const FrameId remove = Child(UI_CHAR_SELECT_CHILD_DELETE_DLG);
    ASSERT_NE(remove, 0u);
    // Lower case and a doubled space still confirm the name, since both sides are normalised; the
    // request checked below carries the stored spelling.
    Type(FrameGetChild(remove, UI_CHAR_DELETE_CHILD_EDIT), u"bram  tor");
    Click(FrameGetChild(remove, UI_CHAR_DELETE_CHILD_DELETE));
    ASSERT_TRUE(Pump([this] { return HeardOf(UI_CHAR_SELECT_NOTIFY_DELETED); })) << server.Text();
    // Picks the delete requests out of the server's own log, which proves the request crossed the
    // connection and went out once.
    const std::vector<std::string> deletes = server.Lines({"\"dir\":\"in\"", "\"channel\":\"login\"", "\"id\":7,"});
    ASSERT_EQ(deletes.size(), 1u) << server.Text();
    EXPECT_NE(deletes[0].find("\"Bram Tor\""), std::string::npos) << deletes[0];
    EXPECT_EQ(Cards(), (std::vector<std::u16string>{u"Aria Vell", u"-", u"-"}));
    EXPECT_TRUE(FrameIsEnabled(m_screen));

    // Aria Vell takes a bought rename.
    Do([this] { FrameSendMsg(m_screen, UI_CHAR_SELECT_MSG_SELECT, const_cast<char16_t*>(u"Aria Vell"), nullptr); });
    Click(Child(UI_CHAR_SELECT_CHILD_RENAME));
    const FrameId rename = Child(UI_CHAR_SELECT_CHILD_RENAME_PAID_DLG);
    ASSERT_NE(rename, 0u);
    Type(FrameGetChild(rename, UI_CHAR_PAID_CHILD_CONFIRM), u"aria vell");
    // The name entry is a frame of its own, and its edit box is child 1 inside it.
    Type(FrameGetChild(FrameGetChild(rename, UI_CHAR_PAID_CHILD_NAME), 1), u"Nova Reyes");
    Click(FrameGetChild(rename, UI_CHAR_PAID_CHILD_RENAME));
    const FrameId question = FrameGetChild(rename, UI_CHAR_PAID_CHILD_QUESTION);
    ASSERT_NE(question, 0u);
    // Button 6 is the answer that confirms; the paid rename request leaves the dialog at this
    // point and not when Rename is clicked.
    Do([=] { FrameNotifyParent(question, DLG_MSG_NOTIFY_BTN6, 0, nullptr); });
    ASSERT_TRUE(Pump([this] { return HeardOf(UI_CHAR_SELECT_NOTIFY_RENAMED); })) << server.Text();
    const std::vector<std::string> renames = server.Lines({"\"dir\":\"in\"", "\"channel\":\"login\"", "\"id\":55,"});
    ASSERT_EQ(renames.size(), 1u) << server.Text();
    EXPECT_NE(renames[0].find("\"Nova Reyes\""), std::string::npos) << renames[0];
    EXPECT_NE(renames[0].find("\"Aria Vell\""), std::string::npos) << renames[0];
    EXPECT_EQ(Cards()[0], u"Nova Reyes");
    EXPECT_EQ(GcGetPaidRenamesUsed(), 2u);

    // Play: the renamed character is not the current one, so the server is asked first.
    Click(Child(UI_CHAR_SELECT_CHILD_PLAY));
    ASSERT_TRUE(Pump([this] { return HeardOf(UI_CHAR_SELECT_NOTIFY_PLAY); })) << server.Text();
    const std::vector<std::string> plays = server.Lines({"\"dir\":\"in\"", "\"channel\":\"login\"", "\"id\":10,"});
    ASSERT_EQ(plays.size(), 1u) << server.Text();
    EXPECT_NE(plays[0].find("\"Nova Reyes\""), std::string::npos) << plays[0];
    // Holds because the play notification is the last one heard; a later notification without a
    // name would have put an empty entry at the end.
    EXPECT_EQ(s_roadNames.back(), u"Nova Reyes");
}

}  // namespace
}  // namespace uicardtest
