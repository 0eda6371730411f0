// What the mission client's tests share: the game context of the frame
// harness with the mission client's handler running, a scripted client core
// behind the client's services, the UI messages it broadcast, and the
// messages it sent.
#pragma once

#include "base/file/file.h"
#include "base/rtl/context/clienttime.h"
#include "base/os/exe/exeapi.h"
#include "engine/event/event.h"
#include "engine/frame/frame_testing.h"
#include "engine/gr/textures/grfilelayer_testing.h"
#include "game/account/accountcli.h"
#include "game/char/charcli.h"
#include "game/cinematic/cinematiccli.h"
#include "game/comm/commcli.h"
#include "game/guild/guildcli.h"
#include "game/item/itemcli.h"
#include "game/mission/missioncli.h"
#include "game/mission/missioncli_testing.h"
#include "game/mission/missioncontext.h"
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

#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace missiontest {

using Bytes = std::vector<uint8_t>;

// The copy of one UI message that outlives its broadcast, so a test can look at it turns later.
// Pointers inside the copied record are not kept alive by it; read the texts and the appended
// bytes instead.
struct Broadcast {
    uint32_t id;
    // Empty when the message has no record or came with a null pointer. For three messages Capture
    // appends what the record points at, so the vector can be longer than the record struct.
    Bytes record;
    // The texts the record points at, in record order (null: "<null>").
    std::vector<std::u16string> texts;
    // The message's own word, for the messages without a record.
    uintptr_t word;
};

// What the services and the neighbouring modules saw, in order.
inline std::vector<std::string> s_calls;
// Grows only while s_connection is true. Each entry is a whole record as handed to the send
// service, and SentIds takes its first 32-bit word as the message id.
inline std::vector<Bytes> s_sent;   // records sent on the game connection
inline std::vector<Broadcast> s_broadcasts;
// Two of the services return these at the moment of the call, so a test can change them between
// turns without installing new services.
inline uint64_t s_wordA = 0, s_wordB = 0;
inline bool s_connection = true;     // a game connection exists
// When false, the load-map handler still records the broadcast but leaves the record's accepted
// flag as the sender set it.
inline bool s_acceptMap = true;      // a frame takes the map
inline uint32_t s_guildValue = 0;
inline bool s_pathsMatch = true;
inline bool s_loadingScreen = false;
// Only kept here, not run by the fake: a test plays the arrival of the content by calling it on
// the game context. There is one slot, so a later registration replaces an earlier one.
inline bool (*s_doneCallback)() = nullptr;   // the download layer's completion callback
inline std::vector<uint32_t> s_compositeFiles;   // the composite service's files in use

// Commas without spaces: {1000, 1001, 1255} gives "1000,1001,1255", and a count of 0 gives an
// empty string without touching ids.
inline std::string IdList(uint32_t count, const uint32_t* ids) {
    std::string out;
    for (uint32_t k = 0; k < count; ++k)
        out += (k ? "," : "") + std::to_string(ids[k]);
    return out;
}

// Values print as signed 64-bit numbers. A signed argument has to be widened with its sign to
// print as negative: an int32_t of -1 gives "-1", while a uint32_t of 0xFFFFFFFF gives
// "4294967295".
inline std::string Words(std::initializer_list<uint64_t> words) {
    std::string out;
    for (uint64_t w : words)
        out += (out.empty() ? "" : " ") + std::to_string(int64_t(w));
    return out;
}

// The initialisers are positional, so their order must follow the fields of MissionCliServices.
// Services with an effect log one line that starts with a verb, which lets a test compare whole
// sequences in s_calls; most getters answer without a line, so reading a value does not disturb
// such a comparison.
inline const MissionCliServices kServices = {
    [](uint32_t gameType, uint32_t mission, uint32_t district, int32_t region, const char16_t*, const uint8_t* key,
       const uint8_t* identifier, int32_t language) {
        // Of the key and the identifier only the first byte is logged, so neither may be null here
        // and a test needs to set just that byte to tell them apart.
        s_calls.push_back("play " + Words({gameType, mission, district, uint64_t(int64_t(region)), key[0],
                                          identifier[0], uint64_t(int64_t(language))}));
    },
    [] { s_calls.push_back("creation"); },
    [](uint32_t server, uint32_t mission, const uint8_t* address, uint32_t value, uint32_t guild, uint32_t creation) {
        // The address appears as its first byte in decimal: 0xC1 is logged as 193.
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
        // Static, because the caller gets a pointer to it that must stay valid after the service
        // returns.
        static const uint8_t guid[16] = {0xA0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xAF};
        return guid;
    },
    [](uint32_t bytes, const void* record) {
        // Without a connection the send fails before anything is recorded, so s_sent holds no
        // refused messages.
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
    [] { return s_pathsMatch; },
    [] { s_calls.push_back("paths differ"); },
    [](uint32_t a, uint32_t b, float seconds) {
        // std::to_string prints a float with six decimals, so half a second is logged as
        // "0.500000".
        s_calls.push_back("fade " + Words({a, b}) + " " + std::to_string(seconds));
    },
    [](const uint32_t* files, uint32_t mode) {
        // A null pointer is logged as "none"; any other must point at six ids, since that many are
        // read whatever the mode.
        s_calls.push_back("override " + (files ? IdList(6, files) : std::string("none")) + " " + std::to_string(mode));
    },
    [](uint32_t theme) { s_calls.push_back("music " + std::to_string(theme)); },
    [](uint32_t count, const uint32_t* ids, uint32_t flags) {
        s_calls.push_back("download " + IdList(count, ids) + " flags " + std::to_string(flags));
    },
    [](bool (*callback)(), bool whenWritten) {
        // The flag becomes the last word of the line: "when done written" for true, "when done
        // arrived" for false.
        s_calls.push_back(std::string("when done ") + (whenWritten ? "written" : "arrived"));
        s_doneCallback = callback;
        return false;
    },
    [](bool (*callback)()) {
        s_calls.push_back("cancel callback");
        // Cancelling some other callback is logged but leaves the held one in place.
        if (s_doneCallback == callback)
            s_doneCallback = nullptr;
    },
    [] { s_calls.push_back("cancel downloads"); },
    [] { return s_loadingScreen; },
    [](std::vector<uint32_t>* ids) { ids->insert(ids->end(), s_compositeFiles.begin(), s_compositeFiles.end()); },
    [](const uint32_t* composites, uint32_t count, std::vector<uint32_t>* ids) {
        // Composite c needs file c + 1000000.
        for (uint32_t k = 0; k < count; ++k)
            ids->push_back(composites[k] + 1000000);
    },
};

// The fakes of the neighbouring modules write to the same s_calls as the services, so the order
// between, say, closing the connection and a module being told of it can be checked.
inline const AccountCliFake kAccount = {[] { s_calls.push_back("account connected"); },
                                        [] { s_calls.push_back("account left"); }, nullptr};
inline const CinematicCliFake kCinematic = {[] { s_calls.push_back("cinematic left"); }};
inline const CommCliFake kComm = {.onGameLeft = [] { s_calls.push_back("comm left"); }};
inline uint32_t s_ownParty = 0;
inline bool s_partyBusy = false, s_partyState = false, s_partyFlag7 = false;
// The getters read the variables above when called, so a test sets s_ownParty or a flag directly
// and the installed fake answers with it.
inline const PartyCliFake kParty = {.reset = [] { s_calls.push_back("party reset"); },
                                    .getPlayerPartyId = [] { return s_ownParty; },
                                    .isBusy = [] { return s_partyBusy; },
                                    .getPartyState = [] { return s_partyState; },
                                    .testFlag7 = [] { return s_partyFlag7; }};
inline const CharCliFake kChar = {.onGameLeft = [] { s_calls.push_back("char left"); }};
inline const ItemCliFake kItem = {.onGameLeft = [] { s_calls.push_back("item left"); },
                                  .watchFiles = [] { s_calls.push_back("item watch"); }};
inline const GuildCliFake kGuild = {.clear = [] { s_calls.push_back("guild clear"); },
                                    .getConnectValue = [] { return s_guildValue; },
                                    .onGameConnected = [] { s_calls.push_back("guild connected"); },
                                    .onGameLeft = [] { s_calls.push_back("guild left"); }};
inline const TradeCliFake kTrade = {.reset = [] { s_calls.push_back("trade reset"); }};

// Every UI message of the mission client: its record's size and the offsets
// of the texts it points at (SIZE_NONE: the message passes a word or nothing).
constexpr size_t SIZE_NONE = 0;
// bytes must be the true size of the record, because Capture reads that many bytes from the
// message. Each text offset must name a char16_t pointer inside the record.
struct UiRow {
    uint32_t id;
    size_t bytes;
    // The order here is the order of Broadcast::texts.
    std::vector<size_t> textOffsets;
};
// SetUp walks this table twice, to install a recording handler for each id and to subscribe the
// listener frame to it. A message without a row therefore never reaches s_broadcasts.
inline const UiRow kUiRows[] = {
    {UI_MSG_MISSION_LOAD_MAP, sizeof(UiMsgMissionLoadMap), {}},
    {UI_MSG_MISSION_DISCONNECTED, sizeof(UiMsgMissionDisconnected), {}},
    {UI_MSG_MISSION_CONNECTING, sizeof(UiMsgMissionConnecting), {}},
    {UI_MSG_MISSION_CONNECT_RESULT, sizeof(UiMsgMissionConnectResult), {}},
    {UI_MSG_SHOW_MESSAGE, sizeof(UiMsgShowMessage), {offsetof(UiMsgShowMessage, text), offsetof(UiMsgShowMessage, text2)}},
    {UI_MSG_MISSION_ACCESS_CHANGED, SIZE_NONE, {}},
    {UI_MSG_MISSION_PLAYER_FLAGS, SIZE_NONE, {}},
    {UI_MSG_MISSION_FEATS_READY, sizeof(UiMsgMissionFeatsReady), {}},
    {UI_MSG_MISSION_COUNTDOWN_CLEAR, SIZE_NONE, {}},
    {UI_MSG_MISSION_COUNTDOWN_START, sizeof(UiMsgMissionCountdownStart), {offsetof(UiMsgMissionCountdownStart, text)}},
    {UI_MSG_MISSION_CREATION_READY, SIZE_NONE, {}},
    {UI_MSG_MISSION_CHAR_CREATED, sizeof(UiMsgMissionCharCreated), {offsetof(UiMsgMissionCharCreated, name)}},
    {UI_MSG_MISSION_CHAR_CREATE_FAILED, sizeof(UiMsgMissionValue), {}},
    {UI_MSG_MISSION_VALUE_401, sizeof(UiMsgMissionValue), {}},
    {UI_MSG_MISSION_MODE, sizeof(UiMsgMissionMode), {}},
    {UI_MSG_MISSION_SUMMARY_REQUEST, sizeof(UiMsgMissionSummaryRequest), {}},
    {UI_MSG_MISSION_TEXT, sizeof(UiMsgMissionText), {0}},
    {UI_MSG_MISSION_NOTICE, SIZE_NONE, {}},
    {UI_MSG_MISSION_PROGRESS_ADDED, sizeof(UiMsgMissionProgress), {}},
    {UI_MSG_MISSION_PROGRESS_REMOVED, sizeof(UiMsgMissionProgress), {}},
    {UI_MSG_MISSION_PROGRESS_CHANGED, sizeof(UiMsgMissionProgress), {}},
    {UI_MSG_MISSION_SCORE_SET, sizeof(UiMsgMissionScoreSet), {}},
    {UI_MSG_MISSION_SCORE_REMOVED, sizeof(UiMsgMissionScoreRemoved), {}},
    {UI_MSG_MISSION_REGION_CHANGED, SIZE_NONE, {}},
    {UI_MSG_MISSION_OBSERVE_LIST, SIZE_NONE, {}},
    {UI_MSG_MISSION_CONTENT_READY, sizeof(UiMsgMissionContentReady), {}},
    {UI_MSG_TOURNAMENTS_CHANGED, SIZE_NONE, {}},
    {UI_MSG_TOURNAMENT_NOTICE, sizeof(UiMsgTournamentNotice), {offsetof(UiMsgTournamentNotice, text)}},
    {UI_MSG_TOURNAMENTS_SHOWN, SIZE_NONE, {}},
    {UI_MSG_TOURNAMENT_ROUND, sizeof(UiMsgTournamentRound), {}},
};

// Keeps a null pointer apart from an empty text: null gives "<null>", u"" gives an empty string.
inline std::u16string TextOrNull(const char16_t* text) { return text ? std::u16string(text) : u"<null>"; }

// What a broadcast carried, copied while it is valid.
inline Broadcast Capture(const UiRow& row, void* msg) {
    // The word is filled for every message, but where the message has a record it is only the
    // address that record had.
    Broadcast b{row.id, {}, {}, reinterpret_cast<uintptr_t>(msg)};
    const auto* p = static_cast<const uint8_t*>(msg);
    // Here the message pointer is itself the text. The case has to come before the size check,
    // since the row says SIZE_NONE and would return without the text.
    if (row.id == UI_MSG_MISSION_NOTICE) {
        b.texts.push_back(TextOrNull(static_cast<const char16_t*>(msg)));
        return b;
    }
    if (row.bytes == SIZE_NONE || !p)
        return b;
    b.record.assign(p, p + row.bytes);
    for (size_t offset : row.textOffsets) {
        const char16_t* text;
        // The offset is into raw bytes, so the pointer stored there is copied out rather than read
        // through a cast.
        std::memcpy(&text, p + offset, sizeof text);
        b.texts.push_back(TextOrNull(text));
    }
    // The values lie behind a pointer, so their two texts go to texts[0] and texts[1] and their
    // bytes follow the record, starting at offset sizeof(UiMsgMissionScoreSet).
    if (row.id == UI_MSG_MISSION_SCORE_SET) {
        const auto* set = static_cast<const UiMsgMissionScoreSet*>(msg);
        b.texts.push_back(TextOrNull(set->values->text1));
        b.texts.push_back(TextOrNull(set->values->text2));
        const auto* v = reinterpret_cast<const uint8_t*>(set->values);
        b.record.insert(b.record.end(), v, v + sizeof *set->values);
    }
    // The summary has its own length, so the copy is sizeof(UiMsgMissionCharCreated) +
    // summaryBytes long.
    if (row.id == UI_MSG_MISSION_CHAR_CREATED) {
        const auto* created = static_cast<const UiMsgMissionCharCreated*>(msg);
        b.record.insert(b.record.end(), created->summary, created->summary + created->summaryBytes);
    }
    // Four bytes for each id follow the record: with a count of 3 the copy grows by 12.
    if (row.id == UI_MSG_MISSION_CONTENT_READY) {
        const auto* ready = static_cast<const UiMsgMissionContentReady*>(msg);
        const auto* ids = reinterpret_cast<const uint8_t*>(ready->fileIds);
        b.record.insert(b.record.end(), ids, ids + 4 * ready->count);
    }
    return b;
}

// A server string field from text (cut to the field, terminated).
template <size_t N>
void PutText(char16_t (&field)[N], const std::u16string& text) {
    // The loop stops one short of N to leave room for the terminator: "Hello" in a field of 4
    // becomes "Hel" and a zero. Units after the terminator keep what they held.
    size_t k = 0;
    for (; k + 1 < N && k < text.size(); ++k)
        field[k] = text[k];
    field[k] = 0;
}

// Copies no more than both sides have: missing bytes stay zero, and bytes that Capture appended
// after the record are ignored. With uint32_t it yields the leading word. T must be trivially
// copyable, and pointers in the result may no longer be valid.
template <class T>
T As(const Bytes& bytes) {
    T out{};
    std::memcpy(&out, bytes.data(), std::min(sizeof out, bytes.size()));
    return out;
}

// Code that needs the game context goes through Now, Get, Post or Deliver, each of which runs at
// least one turn before it returns. What the turns caused is then read from the shared vectors,
// which SetUp empties for every test.
class MissionTest : public frametest::FrameTest {
protected:
    void SetUp() override {
        GrTestingStartFileLayer();
        // Counts on across the tests of one process, giving mission1.dat, mission2.dat and so on.
        // Each test needs a fresh name because TearDown leaves the previous archive open as the
        // default.
        static int s_archives = 0;
        std::u16string path;
        // Widens one char at a time, which is right for ASCII paths only, and turns slashes round:
        // "/tmp/mission1.dat" becomes "\tmp\mission1.dat".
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
        s_pathsMatch = true;
        s_loadingScreen = false;
        s_doneCallback = nullptr;
        s_compositeFiles.clear();
        s_ownParty = 0;
        s_partyBusy = s_partyState = s_partyFlag7 = false;
        for (const UiRow& row : kUiRows) {
            // The lambda holds the row by reference, which works because kUiRows has static
            // storage and outlives every handler.
            frametest::RecOn(0, row.id, [&row](const FrameMsgHdr*, void* msg, void*) {
                s_broadcasts.push_back(Capture(row, msg));
                // The flag is written through a pointer in the record, so the sender can see the
                // answer once the broadcast returns. It has to happen here, while the record is
                // still valid.
                if (row.id == UI_MSG_MISSION_LOAD_MAP && s_acceptMap)
                    *static_cast<UiMsgMissionLoadMap*>(msg)->accepted = 1;
                return 1;
            });
        }
        // Must run on the game context, as EventContextGetActive supplies the context that client
        // events will go to. The listener is subscribed and the services are set before the
        // handler starts, so nothing it does at its start goes unrecorded.
        InTurn([this] {
            m_listener = frametest::MakeFrame(0, 0);
            for (const UiRow& row : kUiRows)
                FrameSubscribeMsg(m_listener, row.id);
            MissionCliSetServices(&kServices);
            GcClientEventSetContext(EventContextGetActive());
            MissionCliStartGameHandler();
        });
        Step();
        // Drops the lines logged during the start, so a test's expectations begin with its own
        // calls.
        s_calls.clear();
    }
    void TearDown() override {
        // Undoes the set-up in reverse: the handler stops while its event context and services are
        // still there.
        InTurn([] {
            MissionCliStopGameHandler();
            GcClientEventSetContext(nullptr);
            MissionCliSetServices(nullptr);
        });
        // InTurn only hands the function over; this step runs it, before the base class takes the
        // harness down.
        Step();
        FrameTest::TearDown();
        // The unary plus turns each lambda into a plain function pointer, which gives the list a
        // single element type. The fakes go only after FrameTest::TearDown, so calls made during
        // it still reach them.
        for (auto* reset : {+[] { AccountCliSetFake(nullptr); }, +[] { CinematicCliSetFake(nullptr); },
                            +[] { CommCliSetFake(nullptr); }, +[] { PartyCliSetFake(nullptr); },
                            +[] { CharCliSetFake(nullptr); }, +[] { ItemCliSetFake(nullptr); },
                            +[] { GuildCliSetFake(nullptr); }, +[] { TradeCliSetFake(nullptr); }})
            reset();
        // The archive stays the default until the next test opens its own.
    }

    // Runs fn on the game context now (a turn of m_turnMs).
    void Now(std::function<void()> fn) {
        // The step runs fn before Now returns, so fn may capture the caller's locals by reference.
        InTurn(std::move(fn));
        Step(m_turnMs);
    }
    // The game context's clock moves on by ms (a turn moves it by at most a
    // few hundred).
    void Wait(uint32_t ms) {
        Now([ms] { TimeAdvance(ms); });
    }
    // Turns of no time, for the tests that count milliseconds, and the tick
    // a little short of its wrap.
    void StopTime() {
        // Set before the call below, so that its turn adds no time of its own.
        m_turnMs = 0;
        // In 32-bit arithmetic this is 2^32 - 3000 - now, which puts the tick at 4294964296, 3000
        // ms before it wraps. From a tick of 500 the advance is 4294963796.
        Now([] { TimeAdvance(0xFFFFFFFFu - 3000 - TimeGetMs() + 1); });
    }
    // A client event of the client core, delivered at the next turn.
    template <class T>
    void Post(uint32_t event, const T& record) {
        // The record is captured by value, so the lambda posts its own copy. This turn only posts
        // the event; the step after it delivers it.
        Now([=] { GcClientEventPost(event, &record, uint32_t(sizeof record)); });
        Step();
    }
    // A game server message through the handler the channel holds for it.
    template <class T>
    int Deliver(const T& record) {
        // The assertions inside the lambda leave only the lambda, so a result of -1 means that no
        // handler ran.
        int handled = -1;
        Now([&] {
            uint32_t maxBytes;
            MsgChannel* channel = MsgChannelAcquire(GC_GAME_CHANNEL, 0, &maxBytes);
            ASSERT_NE(channel, nullptr);
            // The row is found by the record's own id, and its dispatch gets the struct directly,
            // without a trip through the wire format.
            const MsgRecvRow* row = MsgChannelGetRecvRow(channel, record.id);
            ASSERT_NE(row, nullptr) << record.id;
            handled = row->dispatch(&record, nullptr);
            MsgChannelRelease(channel);
        });
        return handled;
    }
    // Returns copies in order of arrival, which stay usable after s_broadcasts is cleared.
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
        // Needs a result type that can be default-constructed and assigned, so fn cannot return
        // void. Reading a value costs a turn: the clock moves on by m_turnMs, 16 ms unless
        // StopTime was called.
        decltype(fn()) out{};
        Now([&] { out = fn(); });
        return out;
    }

    HArchive m_archive = nullptr;
    FrameId m_listener = 0;
    uint32_t m_turnMs = 16;
};

// A play answer (client event 29): code, granted mission, server word,
// address (first byte), extra word.
inline GcMapTransferRecord PlayAnswer(uint32_t code, uint32_t mission, uint32_t server, uint8_t address, uint32_t extra) {
    // Fields not set here are zero. One address byte is enough for a test, since the connect
    // service logs only that one.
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

// Region 2 and language 3 are fixed, so a test can expect them without passing them. The id is not
// assigned here: it is what the struct's own initialiser gives, and Deliver looks the handler up
// by it.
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
