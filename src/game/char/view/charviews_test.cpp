// The character client's messages make and tell the agent views: records
// leave a server's side of the message layer and reach the real character
// client, whose characters make, control, recolour and end real views.
#include "game/char/view/charviews.h"

#include "base/rtl/log/log_testing.h"
#include "engine/agent/msg/agentmsg.h"
#include "engine/agentview/avcharclient.h"
#include "engine/agentview/avinterface.h"
#include "engine/agentview/avview_fixture.h"
#include "game/char/character.h"
#include "game/char/charcli.h"
#include "game/char/charcontext.h"
#include "game/char/charmsg.h"
#include "game/char/charmsg_testing.h"
#include "game/char/charworldcli.h"
#include "game/char/view/charviewcalls.h"
#include "game/item/itemcontext.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgdecode.h"
#include "net/msg/msgdefs_testing.h"
#include "net/msg/msgencode.h"

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kViewsTeam = 0x51;
constexpr uint32_t kViewsOtherTeam = 0x52;
constexpr uint32_t kViewsServerKey = 0x6304;

class CharViewsTest : public AvViewFixture {
protected:
    void SetUp() override {
        AvViewFixture::SetUp();
        AgentRegisterDef(ZV_AGENTDEF_CHAR, CharClassFactory);
        s_viewsPlayerId = 3;
        CharCliSetServices(&s_viewsServices);
        AgentMsgRegister();
        CharMsgRegister();
        CharMsgTestingOpen(kViewsServerKey, true, &m_client, &m_server, &m_record);
        ASSERT_TRUE(m_client && m_server);
        CharViewsInstall();
        const CRect rect = m_field->Rect();
        m_x = (rect.x0 + rect.x1) / 2;
        m_y = (rect.y0 + rect.y1) / 2;
    }
    void TearDown() override {
        if (m_client)
            MsgChannelRelease(m_client);
        if (m_server)
            MsgChannelRelease(m_server);
        // The views end with the agent model's removals, through the table.
        AvViewFixture::TearDown();
        CharViewsUninstall();
        CharCliSetServices(nullptr);
    }

    template <class TRecord>
    void Deliver(const TRecord& record) {
        uint8_t wire[MSG_MAX_BUFFER_SIZE];
        const uint32_t n = MsgEncodeRecord(m_server, sizeof record, &record, wire);
        MsgDecoder decoder;
        MsgDecoderReset(&decoder);
        EXPECT_TRUE(MsgDecode(&decoder, m_client, m_record.data(), uint32_t(m_record.size()), wire, n, nullptr));
    }
    void TeamToken(uint32_t token) {
        CharRecvTeamToken m{};
        m.token = token;
        Deliver(m);
    }
    void PlayerSet(uint32_t player, uint32_t agent, const char16_t* name) {
        CharRecvPlayerSet m{};
        m.playerId = player;
        m.agent = agent;
        m.level = 20;
        std::char_traits<char16_t>::copy(m.name, name, std::char_traits<char16_t>::length(name) + 1);
        Deliver(m);
    }
    void MonsterClass(uint32_t index, uint32_t flags) {
        CharRecvMonsterClass m{};
        m.classIndex = index;
        m.flags = flags;
        m.level = 5;
        m.name[0] = 0x0101;
        Deliver(m);
    }
    void CreateAgent(uint32_t agent, uint32_t classId, float dx, uint32_t team) {
        AgentRecvCreate m{};
        m.agent = agent;
        m.defData = classId;
        m.agentDef = ZV_AGENTDEF_CHAR;
        m.flags = AGENT_FLAG_SOLID;
        m.position[0] = m_x + dx;
        m.position[1] = m_y;
        m.facingDir[0] = 1;
        m.facing = 1;
        m.maxSpeed = 300;
        m.moveSpeed = 1;
        m.boundingRadius = std::bit_cast<uint32_t>(20.0f);
        m.teamToken = team;
        m.targetPoint[0] = m.targetPoint[1] = AGENT_INVALID_COORD;
        m.segmentPoint[0] = m.segmentPoint[1] = AGENT_INVALID_COORD;
        Deliver(m);
    }
    void ServerEvent(uint32_t agent, uint32_t value) {
        AgentRecvEvent m{};
        m.agent = agent;
        m.value = value;
        Deliver(m);
    }
    void Team(uint32_t agent, uint32_t team) {
        AgentRecvTeam m{};
        m.agent = agent;
        m.teamToken = team;
        Deliver(m);
    }
    void DestroyAgent(uint32_t agent) {
        AgentRecvDestroy m{};
        m.agent = agent;
        Deliver(m);
    }

    // The agents of the messages of one id, in order.
    std::vector<uint32_t> AgentsOf(uint32_t id) const {
        std::vector<uint32_t> out;
        for (const AvSentMsg& m : m_sent)
            if (m.id == id)
                out.push_back(uint32_t(m.value));
        return out;
    }
    // The world the server describes: the player's team, the player 3 on
    // agent 9, a monster class of the team's side and one without flags;
    // the player's character, a monster of the team and a stranger.
    void MakeWorld() {
        TeamToken(kViewsTeam);
        PlayerSet(3, 9, u"Ilse");
        MonsterClass(44, 0);
        CreateAgent(9, CHAR_CLASS_PLAYER_BASE + 3, 0, kViewsTeam);
        CreateAgent(10, CHAR_CLASS_MONSTER_BASE + 44, 100, kViewsTeam);
        CreateAgent(11, CHAR_CLASS_MONSTER_BASE + 44, 200, kViewsOtherTeam);
    }

    static inline uint32_t s_viewsPlayerId = 0;
    static inline const CharCliServices s_viewsServices = {
        .getPlayerId = [] { return s_viewsPlayerId; },
        .getMap = [] { return CHAR_MAP_GAME; },
    };
    MsgChannel* m_client = nullptr;
    MsgChannel* m_server = nullptr;
    std::vector<uint8_t> m_record;
    float m_x = 0, m_y = 0;
};

TEST_F(CharViewsTest, CharactersFromTheServerGetViewsWithTheClientsAllegianceAndPlayer) {
    MakeWorld();
    EXPECT_EQ(AgentsOf(UI_MSG_AGENT_VIEW_CREATED), (std::vector<uint32_t>{9, 10, 11}));
    for (AgentId agent : {9u, 10u, 11u}) {
        EXPECT_TRUE(AvValidate(agent)) << agent;
        EXPECT_EQ(AvGetType(agent), AV_TYPE_CHARACTER) << agent;
    }
    EXPECT_EQ(AvCharGetPlayerId(9), 3u);
    EXPECT_EQ(AvCharGetPlayerId(10), 0u);
    // The player's own character, a monster of its team, a stranger.
    EXPECT_EQ(AvCharGetAllegiance(9), 1u);
    EXPECT_EQ(AvCharGetAllegiance(10), 4u);
    EXPECT_EQ(AvCharGetAllegiance(11), 3u);
    // The views stand where the agents are.
    float at[3];
    AvGetPosition(at, 10);
    EXPECT_FLOAT_EQ(at[0], m_x + 100);
    EXPECT_FLOAT_EQ(at[1], m_y);
    // A class id without a kind makes no view.
    CreateAgent(12, 0x70000001, 300, kViewsTeam);
    EXPECT_FALSE(AvCharExists(12));
    EXPECT_EQ(ManagerViewCount(), 3u);
}

TEST_F(CharViewsTest, ControlTeamChangesAndRemovalsReachTheViews) {
    MakeWorld();
    // The server hands the player its character.
    ServerEvent(9, 1);
    EXPECT_EQ(AvGetControlledAgent(), 9u);
    EXPECT_EQ(AgentsOf(UI_MSG_CONTROLLED_AGENT_SET), std::vector<uint32_t>{9});
    // The stranger joins the team, then leaves it again.
    Team(11, kViewsTeam);
    EXPECT_EQ(AvCharGetAllegiance(11), 4u);
    Team(11, kViewsOtherTeam);
    EXPECT_EQ(AvCharGetAllegiance(11), 3u);
    // A player of another team and a monster leave; what was kept of them
    // waits for no later view.
    PlayerSet(5, 13, u"Odo");
    CreateAgent(13, CHAR_CLASS_PLAYER_BASE + 5, 400, kViewsOtherTeam);
    ASSERT_TRUE(AvCharExists(13));
    AvCharSetLevel(13, 7);
    AvCharSetLevel(10, 8);
    DestroyAgent(13);
    DestroyAgent(10);
    EXPECT_FALSE(AvCharExists(13));
    EXPECT_FALSE(AvCharExists(10));
    EXPECT_EQ(AgentsOf(UI_MSG_AGENT_VIEW_DESTROYED), (std::vector<uint32_t>{13, 10}));
    EXPECT_EQ(AvCharGetLevel(13), 255u);   // no level known
    EXPECT_EQ(AvCharGetLevel(10), 255u);
    EXPECT_TRUE(AvCharExists(9) && AvCharExists(11));
}

// An observer's view follows a map marker the server names: the views lose
// the controlled agent, look at the marker's point and say so with the
// marker's words; a marker the client does not hold changes nothing.
TEST_F(CharViewsTest, AnObservedMarkerIsFollowedAndAnUnknownOneIsLeft) {
    CharViewCallsInstall();
    MakeWorld();
    ServerEvent(9, 1);
    ASSERT_EQ(AvGetControlledAgent(), 9u);
    const uint32_t words[4] = {std::bit_cast<uint32_t>(m_x + 250), std::bit_cast<uint32_t>(m_y - 40), 0, 0};
    ASSERT_TRUE(CharCliMarkerSet(4, words, 1, 2, 3, u"gate"));

    CharRecvObserveMarker follow{};
    follow.marker = 4;
    Deliver(follow);
    EXPECT_EQ(AvGetObserveMarker(), 4u);
    EXPECT_EQ(AvGetControlledAgent(), 0u);
    EXPECT_FLOAT_EQ(ManagerGetFocusPoint().x, m_x + 250);
    EXPECT_FLOAT_EQ(ManagerGetFocusPoint().y, m_y - 40);
    std::vector<std::vector<uint32_t>> reported;
    for (const AvSentMsg& m : m_sent)
        if (m.id == UI_MSG_AGENT_INIT_REPORTING)
            reported.push_back(m.words);
    EXPECT_EQ(reported, (std::vector<std::vector<uint32_t>>{{4, words[0], words[1], 0, 0}}));

    {
        LogCapture log;
        follow.marker = 7;
        Deliver(follow);
        EXPECT_TRUE(log.Saw(u"AvSetObserveMarker: no marker 7"));
    }
    EXPECT_EQ(AvGetObserveMarker(), 4u);
    // Following the player's character again leaves marker mode.
    AvSetControlledAgent(9);
    EXPECT_EQ(AvGetObserveMarker(), 0u);
    CharViewCallsRemove();
}

// The models the program names: each character's view asks for its model
// (the own player's marked), and the agent's model is let go after its view.
std::vector<uint32_t> s_viewsModelAsked, s_viewsModelReleased;
std::vector<bool> s_viewsModelOwn;
HModel ViewsRecordModel(uint32_t agent, uint32_t, uint32_t, bool ownPlayer, float* scale) {
    s_viewsModelAsked.push_back(agent);
    s_viewsModelOwn.push_back(ownPlayer);
    *scale = 1;
    return nullptr;
}

TEST_F(CharViewsTest, TheModelsTheProgramNamesAreAskedForAndLetGo) {
    s_viewsModelAsked.clear();
    s_viewsModelReleased.clear();
    s_viewsModelOwn.clear();
    const CharViewModels models{ViewsRecordModel, [](uint32_t agent) { s_viewsModelReleased.push_back(agent); }};
    CharViewsSetModels(&models);
    MakeWorld();
    EXPECT_EQ(s_viewsModelAsked, (std::vector<uint32_t>{9, 10, 11}));
    EXPECT_EQ(s_viewsModelOwn, (std::vector<bool>{true, false, false}));
    DestroyAgent(10);
    EXPECT_EQ(s_viewsModelReleased, std::vector<uint32_t>{10});
    CharViewsSetModels(nullptr);
}

TEST_F(CharViewsTest, WithoutTheTableTheCharacterClientRunsWithoutViews) {
    CharViewsUninstall();
    MakeWorld();
    EXPECT_NE(CharCliFindCharacter(9), nullptr);
    EXPECT_EQ(ManagerViewCount(), 0u);
    EXPECT_TRUE(AgentsOf(UI_MSG_AGENT_VIEW_CREATED).empty());
    ServerEvent(9, 1);
    EXPECT_EQ(AvGetControlledAgent(), 0u);
    CharViewsInstall();
}

// The weapon animations ask the item client for a held item's carry style
// and damage type; an item without details, or none, gives the defaults.
TEST_F(CharViewsTest, WeaponAnimationsReadTheItemsCarryStyleAndDamageType) {
    ItemClient::ItemCliContext* context = ItemCliGetContext();
    ASSERT_NE(context, nullptr);
    bool existed = false;
    const char16_t name[] = {0x100, 0};
    const uint32_t bundleCode[] = {(598u << 20) | 1};
    const uint32_t weaponCode[] = {(587u << 20) | (3u << 8)};
    ASSERT_TRUE(context->itemTable.SetGeneral(7, 0, 6, 0, 0, 0, 0, 0, 0, &existed));
    ASSERT_TRUE(context->itemTable.SetDetails(7, 0, 1, name, 1, bundleCode));
    ASSERT_TRUE(context->itemTable.SetGeneral(8, 0, 22, 0, 0, 0, 0, 0, 0, &existed));
    ASSERT_TRUE(context->itemTable.SetDetails(8, 0, 1, name, 1, weaponCode));
    ASSERT_TRUE(context->itemTable.SetGeneral(9, 0, 22, 0, 0, 0, 0, 0, 0, &existed));
    const AvCharClient& client = AvGetCharClient();
    ASSERT_TRUE(client.itemCarryStyle && client.itemDamageType);
    struct Row {
        uint32_t item, carryStyle, damageType;
    };
    const Row rows[] = {{7, 1, 14}, {8, 0, 3}, {9, 0, 14}, {77, 0, 14}, {0, 0, 14}};
    for (const Row& row : rows) {
        EXPECT_EQ(client.itemCarryStyle(row.item), row.carryStyle) << row.item;
        EXPECT_EQ(client.itemDamageType(row.item), row.damageType) << row.item;
    }
    context->itemTable.Clear();
}

}  // namespace
