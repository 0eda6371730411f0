// What the mission client's tests share: the game context of the frame
// harness with the mission client's handler running, a scripted client core
// behind the client's services, the UI messages it broadcast, and the
// messages it sent.
#pragma once

#include "base/file/file.h"
#include "base/os/exe/exeapi.h"
#include "engine/event/event.h"
#include "engine/frame/frame_testing.h"
#include "game/account/accountcli.h"
#include "game/char/charcli.h"
#include "game/cinematic/cinematiccli.h"
#include "game/comm/commcli.h"
#include "game/guild/guildcli.h"
#include "game/item/itemcli.h"
#include "game/mission/missioncli.h"
#include "game/mission/missionconn.h"
#include "game/mission/missionmsgs.h"
#include "game/mission/missionservices.h"
#include "game/mission/missionui.h"
#include "game/party/partycli.h"
#include "game/trade/tradecli.h"
#include "net/cli/gcapi.h"
#include "net/cli/gcmsgdefs.h"
#include "net/cli/gctrans.h"
#include "net/msg/msgchannel.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace missiontest {

using Bytes = std::vector<uint8_t>;

struct Broadcast {
    uint32_t id;
    Bytes record;
};

// What the services and the neighbouring modules saw, in order.
inline std::vector<std::string> s_calls;
inline std::vector<Bytes> s_sent;   // records sent on the game connection
inline std::vector<Broadcast> s_broadcasts;
inline uint64_t s_wordA = 0, s_wordB = 0;
inline bool s_connection = true;     // a game connection exists
inline bool s_acceptMap = true;      // a frame takes the map
inline uint32_t s_guildValue = 0;

inline std::string Words(std::initializer_list<uint64_t> words) {
    std::string out;
    for (uint64_t w : words)
        out += (out.empty() ? "" : " ") + std::to_string(int64_t(w));
    return out;
}

inline const MissionCliServices kServices = {
    [](uint32_t gameType, uint32_t mission, uint32_t district, int32_t region, const char16_t*, const uint8_t* key,
       const uint8_t* identifier, int32_t language) {
        s_calls.push_back("play " + Words({gameType, mission, district, uint64_t(int64_t(region)), key[0],
                                          identifier[0], uint64_t(int64_t(language))}));
    },
    [] { s_calls.push_back("creation"); },
    [](uint32_t server, uint32_t mission, const uint8_t* address, uint32_t value, uint32_t guild, uint32_t creation) {
        s_calls.push_back("connect " + Words({server, mission, address[0], value, guild, creation}));
    },
    [] { s_calls.push_back("close"); },
    [](uint32_t kind) { s_calls.push_back("cancel " + std::to_string(kind)); },
    [](int32_t region) { s_calls.push_back("region " + std::to_string(region)); },
    [] { return s_wordA; },
    [] { return s_wordB; },
    [] { return int32_t(0); },
    [] { return int32_t(0); },
    []() -> const uint8_t* {
        static const uint8_t guid[16] = {0xA0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xAF};
        return guid;
    },
    [](uint32_t bytes, const void* record) {
        if (!s_connection)
            return false;
        s_sent.emplace_back(static_cast<const uint8_t*>(record), static_cast<const uint8_t*>(record) + bytes);
        return true;
    },
    [] { return uint32_t(3); },
    [] { return uint32_t(12); },
    [](uint32_t) { return true; },
    [](uint32_t) { return true; },
    [] { return false; },
};

inline const AccountCliFake kAccount = {[] { s_calls.push_back("account connected"); },
                                        [] { s_calls.push_back("account left"); }, nullptr};
inline const CinematicCliFake kCinematic = {[] { s_calls.push_back("cinematic left"); }};
inline const CommCliFake kComm = {.onGameLeft = [] { s_calls.push_back("comm left"); }};
inline const PartyCliFake kParty = {.reset = [] { s_calls.push_back("party reset"); }};
inline const CharCliFake kChar = {.onGameLeft = [] { s_calls.push_back("char left"); }};
inline const ItemCliFake kItem = {.onGameLeft = [] { s_calls.push_back("item left"); },
                                  .watchFiles = [] { s_calls.push_back("item watch"); }};
inline const GuildCliFake kGuild = {.clear = [] { s_calls.push_back("guild clear"); },
                                    .getConnectValue = [] { return s_guildValue; },
                                    .onGameConnected = [] { s_calls.push_back("guild connected"); },
                                    .onGameLeft = [] { s_calls.push_back("guild left"); }};
inline const TradeCliFake kTrade = {.reset = [] { s_calls.push_back("trade reset"); }};

inline const uint32_t kUiIds[] = {UI_MSG_MISSION_LOAD_MAP, UI_MSG_MISSION_DISCONNECTED, UI_MSG_MISSION_CONNECTING,
                                  UI_MSG_MISSION_CONNECT_RESULT};

inline size_t UiRecordBytes(uint32_t id) {
    switch (id) {
        case UI_MSG_MISSION_LOAD_MAP: return sizeof(UiMsgMissionLoadMap);
        case UI_MSG_MISSION_DISCONNECTED: return sizeof(UiMsgMissionDisconnected);
        case UI_MSG_MISSION_CONNECTING: return sizeof(UiMsgMissionConnecting);
        default: return sizeof(UiMsgMissionConnectResult);
    }
}

template <class T>
T As(const Bytes& bytes) {
    T out{};
    std::memcpy(&out, bytes.data(), std::min(sizeof out, bytes.size()));
    return out;
}

class MissionTest : public frametest::FrameTest {
protected:
    void SetUp() override {
        static std::once_flag s_io;
        std::call_once(s_io, [] { IoApiInit(); });
        static int s_archives = 0;
        std::u16string path;
        for (char c : ZvTestTempDir() + "/mission" + std::to_string(++s_archives) + ".dat")
            path += c == '/' ? u'\\' : char16_t(c);
        m_archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ASSERT_TRUE(m_archive);
        ArchiveSetDefault(m_archive);
        s_calls.clear();
        s_sent.clear();
        s_broadcasts.clear();
        s_wordA = s_wordB = 0;
        s_connection = true;
        s_acceptMap = true;
        s_guildValue = 0;
        AccountCliSetFake(&kAccount);
        CinematicCliSetFake(&kCinematic);
        CommCliSetFake(&kComm);
        PartyCliSetFake(&kParty);
        CharCliSetFake(&kChar);
        ItemCliSetFake(&kItem);
        GuildCliSetFake(&kGuild);
        TradeCliSetFake(&kTrade);
        FrameTest::SetUp();
        for (uint32_t id : kUiIds) {
            frametest::RecOn(0, id, [id](const FrameMsgHdr*, void* msg, void*) {
                const auto* p = static_cast<const uint8_t*>(msg);
                s_broadcasts.push_back({id, Bytes(p, p + UiRecordBytes(id))});
                if (id == UI_MSG_MISSION_LOAD_MAP && s_acceptMap)
                    *static_cast<UiMsgMissionLoadMap*>(msg)->accepted = 1;
                return 1;
            });
        }
        InTurn([this] {
            m_listener = frametest::MakeFrame(0, 0);
            for (uint32_t id : kUiIds)
                FrameSubscribeMsg(m_listener, id);
            MissionCliSetServices(&kServices);
            GcClientEventSetContext(EventContextGetActive());
            MissionCliStartGameHandler();
        });
        Step();
        s_calls.clear();
    }
    void TearDown() override {
        InTurn([] {
            MissionCliStopGameHandler();
            GcClientEventSetContext(nullptr);
            MissionCliSetServices(nullptr);
        });
        Step();
        FrameTest::TearDown();
        for (auto* reset : {+[] { AccountCliSetFake(nullptr); }, +[] { CinematicCliSetFake(nullptr); },
                            +[] { CommCliSetFake(nullptr); }, +[] { PartyCliSetFake(nullptr); },
                            +[] { CharCliSetFake(nullptr); }, +[] { ItemCliSetFake(nullptr); },
                            +[] { GuildCliSetFake(nullptr); }, +[] { TradeCliSetFake(nullptr); }})
            reset();
        // The archive stays the default until the next test opens its own.
    }

    // Runs fn on the game context now.
    void Now(std::function<void()> fn) {
        InTurn(std::move(fn));
        Step();
    }
    // A client event of the client core, delivered at the next turn.
    template <class T>
    void Post(uint32_t event, const T& record) {
        Now([=] { GcClientEventPost(event, &record, uint32_t(sizeof record)); });
        Step();
    }
    // A game server message through the handler the channel holds for it.
    template <class T>
    int Deliver(const T& record) {
        int handled = -1;
        Now([&] {
            uint32_t maxBytes;
            MsgChannel* channel = MsgChannelAcquire(GC_GAME_CHANNEL, 0, &maxBytes);
            ASSERT_NE(channel, nullptr);
            const MsgRecvRow* row = MsgChannelGetRecvRow(channel, record.id);
            ASSERT_NE(row, nullptr) << record.id;
            handled = row->dispatch(&record, nullptr);
            MsgChannelRelease(channel);
        });
        return handled;
    }
    std::vector<Broadcast> BroadcastsOf(uint32_t id) const {
        std::vector<Broadcast> out;
        for (const Broadcast& b : s_broadcasts)
            if (b.id == id)
                out.push_back(b);
        return out;
    }
    std::vector<uint32_t> SentIds() const {
        std::vector<uint32_t> out;
        for (const Bytes& b : s_sent)
            out.push_back(As<uint32_t>(b));
        return out;
    }
    // The value of a getter on the game context.
    template <class F>
    auto Get(F fn) {
        decltype(fn()) out{};
        Now([&] { out = fn(); });
        return out;
    }

    HArchive m_archive = nullptr;
    FrameId m_listener = 0;
};

// A play answer (client event 29): code, granted mission, server word,
// address (first byte), extra word.
inline GcMapTransferRecord PlayAnswer(uint32_t code, uint32_t mission, uint32_t server, uint8_t address, uint32_t extra) {
    GcMapTransferRecord r{};
    r.result = code;
    r.a = mission;
    r.b = server;
    r.address[0] = address;
    r.z = extra;
    return r;
}

inline GcPlayRecord ConnectAnswer(uint32_t code, uint8_t address = 0) {
    GcPlayRecord r{};
    r.result = code;
    r.address[0] = address;
    return r;
}

inline MissionRecvMapAndPlayer MapAndPlayer(uint32_t playerId, uint32_t mission, uint32_t mapKind, uint32_t observing = 0) {
    MissionRecvMapAndPlayer m{};
    m.playerId = playerId;
    m.mission = mission;
    m.mapKind = mapKind;
    m.region = 2;
    m.language = 3;
    m.observing = observing;
    return m;
}

}  // namespace missiontest
