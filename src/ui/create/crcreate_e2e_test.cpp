// Character creation end to end: the real client core, mission client and
// creation frame on the game context against testsrv on loopback
// (tools/testsrv/scenarios/create.scn). Create in character select asks
// for the creation map; the game server opens creation; the name is typed
// and Create pressed; message 145 reaches the server, which makes the
// character; the client plays it and enters its world on a game
// connection of its own, and once its summary is sent (as on leaving the
// world) the account's list, and with it character select, shows the new
// card.
#include "base/os/exe/exeapi.h"
#include "engine/controls/ctledit.h"
#include "game/char/charcli.h"
#include "game/mission/missioncli.h"
#include "game/mission/missioncli_testing.h"
#include "game/mission/missionconn.h"
#include "game/mission/missionservices.h"
#include "game/modules/gamemodules.h"
#include "net/cli/gcaccount.h"
#include "net/cli/gcapi.h"
#include "net/cli/gcgame.h"
#include "net/cli/gcloginflow.h"
#include "net/cli/gctrans.h"
#include "net/gcconn/gcconn.h"
#include "sys/portal/portal.h"
#include "testing/zv_peer.h"
#include "ui/create/crcreate_fixture.h"
#include "ui/pregame/uicharselect.h"
#include "ui/pregame/uicharselector.h"
#include "ui/widgets/uiwidgets.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace crtest {
namespace {

constexpr const char* CREATE_GAME_HOST = "127.0.0.2";


const char16_t* const kCreateGameAccounts[] = {u"Hero Account"};
const PortalScriptAccount kCreatePortal[] = {{u"one@example.com", u"secret one", kCreateGameAccounts, 1}};


// The Game frame's share: the creation frame made when the server opens
// creation, and what its notification 8 carries.
UiCharCreated s_made;
bool s_madeHeard;
int32_t GameStandInProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameSubscribeMsg(hdr->frameId, UI_MSG_MISSION_CREATION_READY);
        break;
    case UI_MSG_MISSION_CREATION_READY: {
        const UiCharCreateStart start{0, 0};
        FrameCreate(hdr->frameId, FRAME_STYLE_FILL_PARENT, UI_GAME_CHILD_CHAR_CREATE, CharCreateProc,
                    reinterpret_cast<uintptr_t>(&start), nullptr);
        return 0;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* notify = static_cast<const FrameNotifyMsg*>(msg);
        if (notify->childCode == UI_GAME_CHILD_CHAR_CREATE && notify->notifyId == CHAR_CREATE_NOTIFY_CREATED &&
            notify->param) {
            s_made = *reinterpret_cast<const UiCharCreated*>(notify->param);
            s_madeHeard = true;
        }
        return 0;
    }
    case FRAME_MSG_PAINT:
    case FRAME_MSG_PAINT_LAYERS:
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

class CrCreateRoad : public CrCreateFixture {
protected:
    void SetUp() override {
        // The harness's archive has started the file and socket layer.
        CrCreateFixture::SetUp();
        CharCreateSetServices(nullptr);
        CharCreateSetRequests(nullptr);
        s_made = {};
        s_madeHeard = false;
        m_script = PortalScript{kCreatePortal, 1, {}, {}};
        PortalSetScript(&m_script);
    }
    void TearDown() override {
        if (m_started)
            Do([] {
                MissionCliStopGameHandler();
                GcApiShutdown();
                GcClientEventSetContext(nullptr);
                MissionCliSetServices(nullptr);
                GcGameClearModules();
            });
        m_started = false;
        PortalSetScript(nullptr);
        IoDestroy(10000);
        GcCharacterListClear();
        CrCreateFixture::TearDown();
    }
    void StartClient(const ZvPeer& server) {
        const uint32_t port = server.Port();
        ASSERT_NE(port, 0u);
        Do([port] {
            GameModulesRegister();
            MissionCliSetServices(MissionCliTestingServices());
            GcClientEventSetContext(EventContextGetActive());
            MissionCliStartGameHandler();
            std::u16string address = u"127.0.0.1:";
            for (char c : std::to_string(port))
                address += char16_t(c);
            ASSERT_TRUE(GcSetAuthServer(address.c_str()));
            ASSERT_TRUE(GcPortalInit(port, u"", true));
        });
        m_started = true;
    }
    // Turns of the game context on the fake clock while the peer and the
    // sockets run in real time.
    bool Pump(const std::function<bool()>& done, int turns = 20000) {
        for (int i = 0; i < turns; ++i) {
            Do([] { GcFlushMessages(GC_FLUSH_INTERVAL_MS); }, 1);
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    PortalScript m_script{};
    bool m_started = false;
};

TEST_F(CrCreateRoad, ANamedCharacterIsCreatedOnTheServerAndListed) {
    ZvPeer server(ZV_TESTSRV_PATH,
                  {"--listen", "127.0.0.1:0", "--game-listen", CREATE_GAME_HOST, "--scenario", ZvAccountScenario(std::string(ZV_SCENARIOS) + "/create.scn")});
    StartClient(server);
    Do([] { GcLogin(u"one@example.com", u"secret one", nullptr, nullptr); });
    ASSERT_TRUE(Pump([] { return GcIsLoggedIn(); })) << server.Text();

    // Character select: one character, a bought third slot, so two free.
    FrameId select = 0;
    Do([&, this] { select = FrameCreate(m_host, FRAME_STYLE_FILL_PARENT, 1, UiCharSelectProc, 0, nullptr); });
    FrameId selector = FrameGetChild(select, UI_CHAR_SELECT_CHILD_SELECTOR);
    ASSERT_NE(selector, 0u);
    EXPECT_EQ(UiCharSelectorSlotCount(selector), 3u);
    const FrameId create = FrameGetChild(select, UI_CHAR_SELECT_CHILD_CREATE);
    ASSERT_TRUE(create && FrameIsEnabled(create));

    // What the Game frame does with Create: the creation map is asked for.
    FrameId game = 0;
    Do([&, this] {
        game = FrameCreate(m_host, FRAME_STYLE_FILL_PARENT, 2, GameStandInProc, 0, u"Game");
        MissionCliRequestCharacterCreation(nullptr);
    });
    ASSERT_TRUE(Pump([] { return CharCreateGetContext() != nullptr; })) << server.Text();
    EXPECT_EQ(server.Count({"\"dir\":\"in\"", "\"channel\":\"login\"", "\"id\":41,"}), 1u);

    // The name typed on the name page, then Create.
    Do([] { CharCreateGetContext()->SetState(CREATE_STATE_NAME); });
    const FrameId frame = FrameGetChild(game, UI_GAME_CHILD_CHAR_CREATE);
    const FrameId page = FrameGetChild(frame, CHAR_CREATE_CHILD_NAME);
    ASSERT_NE(page, 0u);
    const FrameId edit = FrameGetChild(FrameGetChild(page, 1), 1);
    ASSERT_NE(edit, 0u);
    Do([=] {
        CtlEditSetText(edit, u"Nova Reyes");
        FrameNotifyParent(edit, UI_NAME_CREATOR_NOTIFY_CHANGED, 0, nullptr);
    });
    // The chapter page asked for the chapter's profession (message 102);
    // the server answers with the creation character's professions (184),
    // the asked one first.
    ASSERT_TRUE(Pump([&] { return server.Count({"\"dir\":\"out\"", "\"channel\":\"game\"", "\"id\":184,"}) >= 1; }))
        << server.Text();
    const std::string asked = server.Lines({"\"dir\":\"in\"", "\"channel\":\"game\"", "\"id\":102,"}).at(0);
    const std::string answered = server.Lines({"\"dir\":\"out\"", "\"channel\":\"game\"", "\"id\":184,"}).at(0);
    EXPECT_NE(asked.find("\"fields\":[3,1]"), std::string::npos) << asked;   // chapter 3 (the last open), profession 1
    EXPECT_NE(answered.find("\"fields\":[7,1,0,0]"), std::string::npos) << answered;
    // The creation character is the player's (read in the game context).
    uint32_t controlled = 0;
    Do([&] { controlled = CharCliAgentGetControlled(); });
    EXPECT_EQ(controlled, 7u);
    // The character client reports the professions of the player's
    // character, which ends the request.
    ASSERT_TRUE(Pump([] { return !CharCreateGetContext()->IsRequestPending(); })) << server.Text();
    EXPECT_EQ(CharCreateGetContext()->GetProfession(), 1u);
    ASSERT_TRUE(Pump([] { return CharCreateGetContext()->CanCreate(); })) << server.Text();
    // A colour chosen for the chest: the server dyes the starter item (138)
    // and answers with it (353); Create waits for that answer, and only
    // for it.
    const auto dyed = [&] { return server.Count({"\"dir\":\"out\"", "\"channel\":\"game\"", "\"id\":353,"}); };
    const size_t dyedBefore = dyed();
    Do([] { CharCreateGetContext()->SetSlotColor(1, 4); });
    ASSERT_TRUE(Pump([&] { return dyed() > dyedBefore; })) << server.Text();
    const std::string dye = server.Lines({"\"dir\":\"in\"", "\"channel\":\"game\"", "\"id\":138,"}).back();
    EXPECT_NE(dye.find("\"fields\":[2,4]"), std::string::npos) << dye;
    ASSERT_TRUE(Pump([] { return CharCreateGetContext()->CanCreate(); })) << server.Text();
    const uint32_t appearance = CharCreateGetContext()->GetCurrentAppearance();
    Do([=] { FrameNotifyParent(FrameGetChild(frame, CHAR_CREATE_CHILD_CREATE), CHAR_CREATE_PAGE_NOTIFY_NEXT, 0,
                               nullptr); });

    // Message 145 at the server: the name and {appearance, 0}.
    ASSERT_TRUE(Pump([&] { return server.Count({"\"dir\":\"in\"", "\"channel\":\"game\"", "\"id\":145,"}) == 1; }))
        << server.Text();
    const std::string sent = server.Lines({"\"dir\":\"in\"", "\"channel\":\"game\"", "\"id\":145,"}).at(0);
    EXPECT_NE(sent.find("\"Nova Reyes\""), std::string::npos) << sent;
    char data[32];
    std::snprintf(data, sizeof data, "%02x%02x%02x%02x00000000", appearance & 0xFF, appearance >> 8 & 0xFF,
                  appearance >> 16 & 0xFF, appearance >> 24);
    EXPECT_NE(sent.find(data), std::string::npos) << sent << " " << data;

    // Made, played, handed on.
    ASSERT_TRUE(Pump([] { return s_madeHeard; })) << server.Text();
    EXPECT_EQ(std::u16string(s_made.character.name, s_made.character.name + 10), u"Nova Reyes");
    EXPECT_EQ(s_made.mission, 876u);
    EXPECT_EQ(s_made.character.summaryBytes, 2u);
    EXPECT_EQ(server.Count({"\"dir\":\"in\"", "\"channel\":\"login\"", "\"id\":10,"}), 1u);

    // It enters its world as the Game frame's play does (the default map,
    // map 80 on the same game server): creation's connection says goodbye,
    // and the new one is made once that one is gone, so the play ends well
    // and the new connection stays.
    const auto gameHellos = [&] { return server.Count({"\"kind\":\"header\"", "\"channel\":\"game\""}); };
    EXPECT_EQ(gameHellos(), 1u);
    Do([] { MissionCliRedirectMission(GAME_TYPE_DEFAULT_MAP, 0, -3, 0, -1); });
    ASSERT_TRUE(Pump([&] { return server.Count({"\"dir\":\"in\"", "\"channel\":\"game\"", "\"id\":9,"}) == 1; }))
        << server.Text();
    ASSERT_TRUE(Pump([&] { return gameHellos() == 2 && GcGetGameConnection() && !GcIsGameConnectPending(); }))
        << server.Text();
    EXPECT_EQ(GcGetGameError(), GC_GAME_ERROR_NONE);
    EXPECT_EQ(server.Count({"\"dir\":\"in\"", "\"channel\":\"login\"", "\"id\":41,"}), 2u);

    // The world is left: its summary goes to the login server as the
    // character's record (what the summary upload does), and back at
    // character select the new character has its card.
    Do([] {
        GcCreateCharacter(s_made.character.name, s_made.character.key, s_made.character.summaryBytes,
                          s_made.character.summary);
    });
    ASSERT_TRUE(Pump([] {
        GcCharacterInfo info{};
        return GcGetCharacter(u"Nova Reyes", &info);
    })) << server.Text();
    Do([&] { FrameDestroy(select); });
    Do([&, this] { select = FrameCreate(m_host, FRAME_STYLE_FILL_PARENT, 1, UiCharSelectProc, 0, nullptr); });
    selector = FrameGetChild(select, UI_CHAR_SELECT_CHILD_SELECTOR);
    ASSERT_NE(selector, 0u);
    bool listed = false;
    for (uint32_t slot = 0; slot < UiCharSelectorSlotCount(selector); ++slot) {
        const char16_t* name = UiCharSelectorSlotName(selector, slot);
        listed = listed || (name && std::u16string(name) == u"Nova Reyes");
    }
    EXPECT_TRUE(listed);
    Do([&] {
        FrameDestroy(select);
        FrameDestroy(game);
    });
}

}  // namespace
}  // namespace crtest
