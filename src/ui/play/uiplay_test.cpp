// Play requests: the three roads a request takes (the game server for the
// party, the game server for the player alone, the login server) for each
// kind of request, the choice a world entry makes, and the summary upload.
// The mission client is the real one over a scripted client core; the
// party client's sends and the summary's sender are recorded.
#include "ui/play/uiplay.h"

#include "client/param/param_testing.h"
#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"
#include "game/const/mission.h"
#include "game/friend/friendcli.h"
#include "game/mission/mission_test_util.h"
#include "game/mission/missioncli_testing.h"
#include "ui/shell/uigame.h"
#include "ui/uimsg.h"

#include <string>
#include <vector>

using namespace missiontest;

namespace {

std::vector<std::string> s_playCalls;
std::vector<uint8_t> s_uploaded;
std::u16string s_uploadName;
uint32_t s_friendStatus = 99;

const PartyCliFake kPlayParty = {
    .reset = [] { s_calls.push_back("party reset"); },
    .send183 = [](const uint8_t* id, uint32_t via) { s_playCalls.push_back(Words({183, id[0], via})); },
    .send184 = [](uint32_t mission, int32_t region, uint32_t district, int32_t language, uint32_t via) {
        s_playCalls.push_back(Words({184, mission, uint64_t(int64_t(region)), district, uint64_t(int64_t(language)), via}));
    },
    .send185 = [](uint32_t via) { s_playCalls.push_back(Words({185, via})); },
};

const FriendCliFake kPlayFriend = {.setPlayerStatus = [](uint32_t status) { s_friendStatus = status; }};

UiPlayLooks s_looks{};
bool s_haveLooks = true;
bool s_guildKey = false;

const UiPlaySummaryServices kSummary = {
    [](UiPlayLooks* looks) {
        *looks = s_looks;
        return s_haveLooks;
    },
    [](uint32_t* secondary, uint32_t* level) {
        *secondary = 3;
        *level = 17;
    },
    [] { return uint32_t(1); },
    [] { return uint32_t(2); },
    [] { return uint32_t(0); },
    [](uint32_t* key) {
        key[0] = 0x6A11;
        key[1] = key[2] = key[3] = 7;
        return s_guildKey;
    },
    [](const char16_t* name, const uint8_t*, uint32_t bytes, const void* data) {
        s_uploadName = name;
        s_uploaded.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
    },
};

// A mission of the tables (map type 0: game type 5 off a town).
constexpr uint32_t MISSION = 12;

std::vector<uint8_t> SummaryBytes(uint32_t mapId, const uint32_t key[4] = nullptr) {
    MissionFlatSummary flat{};
    flat.chapter = 1;
    flat.mapId = mapId;
    flat.locationDetail = 9;
    if (key)
        std::memcpy(flat.locationKey, key, sizeof flat.locationKey);
    TArray<uint8_t> bytes;
    MissionCliEncodeSummary(flat, &bytes);
    return std::vector<uint8_t>(bytes.Ptr(), bytes.Ptr() + bytes.Count());
}

// The process's summary back at a fresh character's.
void ResetSummary() {
    const std::vector<uint8_t> bytes = SummaryBytes(0);
    bool converted = false;
    UiPlayGetSummary().Decode(uint32_t(bytes.size()), bytes.data(), &converted);
}

class UiPlay : public MissionTest {
protected:
    void SetUp() override {
        // The preferences at their defaults, none read from the machine.
        ParamTestingParse(u"zv -prefresetlocal");
        PrefTestingReset();
        PrefLoad();
        ParamTestingReset();
        MissionTest::SetUp();
        s_playCalls.clear();
        s_uploaded.clear();
        s_uploadName.clear();
        s_friendStatus = 99;
        s_looks = {};
        s_looks.appearance = 0x1234;
        s_looks.partCount = 2;
        s_looks.partIds[0] = 40;
        s_looks.partIds[1] = 41;
        s_looks.partColors[1] = 5;
        s_haveLooks = true;
        s_guildKey = false;
        PartyCliSetFake(&kPlayParty);
        FriendCliSetFake(&kPlayFriend);
        UiPlaySetSummaryServices(&kSummary);
        Now([this] {
            m_game = frametest::MakeFrame(0, 1);
            ResetSummary();
        });
    }
    void TearDown() override {
        UiPlaySetSummaryServices(nullptr);
        FriendCliSetFake(nullptr);
        MissionTest::TearDown();
        PrefTestingReset();
    }
    // Puts the player on a game server (or not) with the given flags.
    void Place(bool connected, uint32_t extraPlayerFlags = 0, uint32_t stateFlags = 0) {
        Now([=] {
            MissionCliTestPlace place;
            place.mission = 5;
            place.playerFlags = (connected ? PLAYER_FLAG_CONNECTED : 0) | extraPlayerFlags;
            place.stateFlags = stateFlags;
            MissionCliTestSetPlace(place);
        });
    }
    // What the request reached: the party client's message, else the
    // client core's play request, and whether the network wait opened.
    std::string Send(const UiPlayRequest& request, uint32_t viaParty) {
        s_playCalls.clear();
        s_calls.clear();
        Now([&] { UiGameSendPlayRequest(m_game, request, viaParty); });
        std::string out;
        for (const std::string& call : s_playCalls)
            out += call;
        for (const std::string& call : s_calls)
            out += call;
        if (FrameGetChild(m_game, UI_GAME_CHILD_PLAY_WAIT))
            out += " +wait";
        Now([this] {
            if (FrameId wait = FrameGetChild(m_game, UI_GAME_CHILD_PLAY_WAIT))
                FrameDestroy(wait);
        });
        return out;
    }
    std::string Enter(uint32_t mission, const uint32_t identifier[4], uint32_t friendStatus,
                      const std::vector<uint8_t>& summary) {
        s_playCalls.clear();
        s_calls.clear();
        Now([&] {
            UiGameEnterWorld(m_game, mission, identifier, friendStatus, uint32_t(summary.size()), summary.data());
        });
        return s_calls.empty() ? std::string() : s_calls.back();
    }

    FrameId m_game = 0;
};

TEST_F(UiPlay, EachRoadGetsTheRequestOfItsKind) {
    const uint32_t id[4] = {0x51, 0, 0, 9};
    UiPlayRequest byDefault = UiPlayRequestInitNone();
    byDefault.kind = UI_PLAY_DEFAULT;
    const UiPlayRequest district = UiPlayRequestInitDistrict(MISSION, 2, 4, 1);

    enum Road { LEADER, MEMBER, LOGIN, OBSERVER, CREATION };
    struct Row {
        Road road;
        UiPlayRequest request;
        std::string expected;
    } rows[] = {
        // On a game server the party client takes it; the party goes along
        // when asked to.
        {LEADER, UiPlayRequestInitById(id), "183 81 1"},
        {LEADER, district, "184 12 1 2 4 1"},
        {LEADER, UiPlayRequestInitMission(MISSION), "184 12 -3 0 -1 1"},
        {LEADER, byDefault, "185 1"},
        {LEADER, UiPlayRequestInitNone(), ""},
        {MEMBER, UiPlayRequestInitById(id), "183 81 0"},
        {MEMBER, district, "184 12 1 2 4 0"},
        {MEMBER, byDefault, "185 0"},
        // Otherwise the login server is asked (game type, mission, district,
        // region, key, identifier, language), with the network wait.
        {LOGIN, UiPlayRequestInitById(id), "play 2 0 0 -3 0 81 -1 +wait"},
        {LOGIN, district, "play 5 12 2 1 0 0 4 +wait"},
        {LOGIN, UiPlayRequestInitMission(MISSION), "play 5 12 0 -3 0 0 -1 +wait"},
        {LOGIN, byDefault, "play 1 0 0 -3 0 0 -1 +wait"},
        {LOGIN, UiPlayRequestInitNone(), ""},
        // A mission past the tables has no game type: dropped, where the
        // mission client would have stopped the program.
        {LOGIN, UiPlayRequestInitMission(MISSIONS + 3), ""},
        // An observer and a character in creation go through the login
        // server even while connected.
        {OBSERVER, district, "play 5 12 2 1 0 0 4 +wait"},
        {CREATION, byDefault, "play 1 0 0 -3 0 0 -1 +wait"},
    };
    for (const Row& row : rows) {
        switch (row.road) {
        case LEADER:
        case MEMBER: Place(true); break;
        case LOGIN: Place(false); break;
        case OBSERVER: Place(true, PLAYER_FLAG_OBSERVER); break;
        case CREATION: Place(true, 0, MISSION_STATE_CREATION); break;
        }
        const uint32_t via = row.road == LEADER ? 1 : 0;
        EXPECT_EQ(Send(row.request, via), row.expected) << "road " << row.road << " kind " << row.request.kind;
        EXPECT_EQ(std::memcmp(&UiPlayGetLastRequest(), &row.request, sizeof row.request), 0);
    }
}

TEST_F(UiPlay, TheTravelMessagesBuildTheirRequests) {
    Place(true);
    auto travel = [this](uint32_t msgId, void* record) {
        s_playCalls.clear();
        Now([&] { UiPlayOnMessage(m_game, msgId, record); });
        return s_playCalls.empty() ? std::string() : s_playCalls.back();
    };
    uint32_t id[4] = {0x77, 1, 2, 3};
    UiMsgPlayTravelDistrict district{12, 2, 3, 1};
    EXPECT_EQ(travel(UI_MSG_PLAY_TRAVEL_HALL, nullptr), "184 549 -3 0 -1 1");
    EXPECT_EQ(travel(UI_MSG_PLAY_TRAVEL_PLACE, id), "183 119 1");
    EXPECT_EQ(travel(UI_MSG_PLAY_TRAVEL_DEFAULT, nullptr), "185 1");
    EXPECT_EQ(travel(UI_MSG_PLAY_TRAVEL_DISTRICT, &district), "184 12 2 1 3 1");
    // The player's own mission (5 here) is travelled to alone.
    EXPECT_EQ(travel(UI_MSG_PLAY_TRAVEL_OWN, nullptr), "184 5 -3 0 -1 0");
    Place(true);
    Now([] {
        MissionCliTestPlace none;
        none.playerFlags = PLAYER_FLAG_CONNECTED;
        MissionCliTestSetPlace(none);
    });
    EXPECT_EQ(travel(UI_MSG_PLAY_TRAVEL_OWN, nullptr), "");
}

TEST_F(UiPlay, AWorldEntryChoosesWhereToGo) {
    Place(false);
    const uint32_t none[4] = {};
    const uint32_t party[4] = {0x42, 0, 0, 0};
    const uint32_t hall[4] = {0x63, 1, 1, 1};
    // A mission named by the caller wins, then an identifier.
    EXPECT_EQ(Enter(MISSION, party, 2, SummaryBytes(3)), "play 5 12 0 -3 0 0 -1");
    EXPECT_EQ(Enter(MISSIONS, party, 2, SummaryBytes(3)), "play 2 0 0 -3 0 66 -1");
    // Without a summary the server's default map (mission 0).
    EXPECT_EQ(Enter(MISSIONS, none, 2, {}), "play 5 0 0 -3 0 0 -1");
    // A summary's location key goes by identifier, not by district.
    EXPECT_EQ(Enter(MISSIONS, none, 2, SummaryBytes(MISSION, hall)), "play 2 0 0 -3 0 99 -1");
    // A summary's map: the preferred district where the home reaches it,
    // else the map alone.
    const std::string byMap = Enter(MISSIONS, none, 2, SummaryBytes(MISSION));
    EXPECT_EQ(byMap.rfind("play 5 12 0 ", 0), 0u) << byMap;
    // A map past the tables sends mission 0.
    EXPECT_EQ(Enter(MISSIONS, none, 2, SummaryBytes(900)), "play 5 0 0 -3 0 0 -1");
    EXPECT_EQ(s_friendStatus, 2u);
    Enter(MISSIONS, none, UI_PLAY_FRIEND_STATUS_NEW, {});
    EXPECT_EQ(s_friendStatus, 1u) << "a new character shows as online";
}

TEST_F(UiPlay, ResetMapSendsMissionZeroWhateverTheSummarySays) {
    Place(false);
    const uint32_t none[4] = {};
    ParamTestingParse(u"zv -resetmap");
    const std::string call = Enter(MISSIONS, none, 0, SummaryBytes(MISSION));
    ParamTestingReset();
    EXPECT_EQ(call, "play 5 0 0 -3 0 0 -1");
}

TEST_F(UiPlay, LeavingAWorldUploadsTheEncodersBytes) {
    Now([=] {
        MissionCliTestPlace place;
        place.mapKind = MISSION_MAP_OUTPOST;
        place.mission = MISSION;
        MissionCliTestSetPlace(place);
        MissionCliSetCharacterName(u"Arel Vantis");
        UiGameUploadSummary(MISSIONS, 0, 0);
    });
    MissionFlatSummary flat{};
    flat.appearance = 0x1234;
    flat.chapter = 2;
    flat.partCount = 2;
    flat.partIds[0] = 40;
    flat.partIds[1] = 41;
    flat.partColors[1] = 5;
    flat.level = 17;
    // A map of type 0 is no place to come back to: the summary keeps the
    // location it had.
    flat.mapId = 0;
    flat.locationDetail = 9;
    flat.secondaryProfession = 3;
    flat.showWeapons = 1;
    TArray<uint8_t> expected;
    MissionCliEncodeSummary(flat, &expected);
    ASSERT_EQ(s_uploaded.size(), expected.Count());
    EXPECT_EQ(std::memcmp(s_uploaded.data(), expected.Ptr(), expected.Count()), 0);
    EXPECT_EQ(s_uploadName, u"Arel Vantis");
    // Nothing changed: nothing goes up again.
    s_uploaded.clear();
    Now([] { UiGameUploadSummary(MISSIONS, 0, 0); });
    EXPECT_TRUE(s_uploaded.empty());
}

TEST_F(UiPlay, NothingGoesUpWithoutAPlaceLooksOrRoom) {
    struct Case {
        const char* what;
        uint32_t mission;   // the mission client's
        bool looks;
        uint32_t parts;
        uint32_t appearance;
    } cases[] = {
        {"the world left is none", MISSIONS, true, 2, 0x1234},
        {"no controlled player", 5, false, 2, 0x1234},
        {"more parts than a summary holds", 5, true, SUMMARY_PARTS + 1, 0x1234},
        {"a profession past the table", 5, true, 2, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        s_uploaded.clear();
        s_haveLooks = c.looks;
        s_looks.partCount = c.parts;
        s_looks.appearance = c.appearance;
        Now([&] {
            ResetSummary();
            MissionCliTestPlace place;
            place.mission = c.mission;
            place.mapKind = MISSION_MAP_OUTPOST;
            MissionCliTestSetPlace(place);
            UiGameUploadSummary(MISSIONS, 0, 0);
        });
        EXPECT_TRUE(s_uploaded.empty()) << c.what;
    }
}

TEST_F(UiPlay, TheGameServersRequestNamesItsOwnPlace) {
    Now([this] {
        MissionCliTestPlace place;
        place.mission = MISSIONS;
        MissionCliTestSetPlace(place);
        UiMsgMissionSummaryRequest request{MISSION, 0, 0x77};
        UiPlayOnMessage(m_game, UI_MSG_MISSION_SUMMARY_REQUEST, &request);
    });
    MissionFlatSummary flat{};
    bool converted = false;
    ASSERT_TRUE(MissionCliDecodeSummary(uint32_t(s_uploaded.size()), s_uploaded.data(), &flat, &converted));
    EXPECT_EQ(flat.mapId, MISSION);
    EXPECT_EQ(flat.locationDetail, 0x77u);
}

}  // namespace
