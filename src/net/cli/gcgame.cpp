/*
 * Keeps the state of the single game connection and drives it from socket events. GcGameConnect
 * stores the play transaction's id and opens the socket; the protocol handler then creates the
 * message connection, and OnKeyed completes the transaction and hands the connection to the
 * modules. Received records are dispatched to the handlers registered with the channel, so
 * GcGameRegister has to run before data arrives. GcGameDisconnect says goodbye and lets a timer
 * close the socket, and the release event resets the state for the next play.
 */
#include "net/cli/gcgame.h"

#include "base/os/exe/exeaddr.h"
#include "base/rtl/program/program.h"
#include "core/error/error.h"
#include "engine/event/event.h"
#include "net/cli/gcapi.h"
#include "net/cli/gcmsgdefs.h"
#include "net/gcconn/gcconn.h"
#include "net/msg/msgchannel.h"
#include "net/msgconn/msgconn.h"

#include <bit>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Game context only.
MsgConn* s_conn = nullptr;
uint32_t s_attemptId = 0;
uint32_t s_error = GC_GAME_ERROR_NONE;
// Non-zero from GcGameConnect until the connection is keyed, fails or is released.
// GcIsGameConnectPending reads it directly.
uint32_t s_transId = 0;
// True from keying until release, so it is narrower than s_conn being set, which already holds
// during the key exchange.
bool s_connected = false;
bool s_goodbyePending = false;
bool s_timerRunning = false;
uint32_t s_ping[GC_PING_HISTORY];
// Read when a connection is keyed, so a change made later reaches the next connection and not the
// current one.
MsgQueue* s_queue = nullptr;
uint32_t (*s_performance)() = nullptr;
bool s_registered = false;
GcGameModule s_modules[GC_GAME_MODULES_MAX];
uint32_t s_moduleCount = 0;

// Connection and send call go out as a pair, both set or both null, so a module never holds a send
// call without a connection.
void TellModules(MsgConn* conn) {
    for (uint32_t k = 0; k < s_moduleCount; ++k) {
        if (s_modules[k].setConnection)
            s_modules[k].setConnection(conn, conn ? MsgConnSend : nullptr);
    }
}

// The first cause wins. After GcGameDisconnect has set 1, the close that follows tries to set 7
// and leaves the 1 in place.
void SetError(uint32_t code) {
    if (!s_error)
        s_error = code;
}

void OnGoodbyeTimer(const EventInfo*, const void*) {
    // The flag goes down before the close, because the release handling would otherwise try to
    // remove a timer that has already fired.
    s_timerRunning = false;
    GcConnCloseProtocol(GC_PROTOCOL_GAME);
}

int OnTransResult(const void* record, void*) {
    const GcGameTransResult msg = GcGameTransResultDecode(record);
    GcTransComplete(msg.transId, msg.result);
    return 1;
}

int OnServerError(const void* record, void*) {
    SetError(GcGameErrorDecode(record).code);
    return 1;
}

int OnPerformanceQuery(const void*, void*) {
    const uint32_t counter = s_performance ? s_performance() : 0;
    GcGamePerformance answer{};
    // Whole-number division: a counter of 16 answers 62, and 0, or no proc at all, answers 40. The
    // test also keeps the division from dividing by zero.
    answer.value = counter ? 1000 / counter : 40;
    if (s_conn)
        MsgConnSend(s_conn, sizeof answer, &answer);
    return 1;
}

int OnPing(const void* record, void*) {
    const uint32_t ms = GcGamePingDecode(record).ms;
    // A ping above the limit stays out of the history, yet the event below is still posted.
    if (ms <= GC_PING_MAX_MS) {
        // Shifts the history by one place and drops the oldest entry, leaving the newest at index
        // 0. The ranges overlap, which memmove allows and memcpy does not.
        std::memmove(s_ping + 1, s_ping, sizeof s_ping - sizeof s_ping[0]);
        s_ping[0] = ms;
    }
    GcClientEventPost(GC_CLIENT_EVENT_PING, nullptr, 0);
    return 1;
}

int OnText(const void* record, void*) {
    const GcGameText msg = GcGameTextDecode(record);
    auto event = std::make_unique<GcTextEvent>();
    event->a = msg.word1;
    event->b = msg.word2;
    // Stops the build if a text field of the message outgrows its place in the event. Any room
    // beyond the copied bytes is zero, as make_unique clears the record.
    static_assert(sizeof msg.text1 <= sizeof event->first && sizeof msg.text2 <= sizeof event->second);
    std::memcpy(event->first, msg.text1, sizeof msg.text1);
    std::memcpy(event->second, msg.text2, sizeof msg.text2);
    GcClientEventPost(GC_CLIENT_EVENT_TEXT, event.get(), uint32_t(sizeof *event));
    return 1;
}

int OnKeyed(void*, uint32_t code) {
    const uint32_t transId = s_transId;
    // Cleared before the completion, whatever its outcome, so one play request cannot be completed
    // twice from here.
    s_transId = 0;
    // Without a pending play, or when its transaction can no longer be completed, the connection
    // is refused and the modules never see it.
    if (!transId || !GcTransComplete(transId, code))
        return 0;
    MsgConnSetNagle(s_conn, 0);
    MsgConnSetQueue(s_conn, s_queue);
    TellModules(s_conn);
    s_connected = true;
    s_goodbyePending = true;
    return 1;
}

}  // namespace

void GcGameHelloToBytes(const GcGameHello& hello, uint8_t out[GC_GAME_HELLO_BYTES]) {
    // Its fields in the order they leave; the words little-endian, as the
    // record holds them.
    static_assert(std::endian::native == std::endian::little);
    // The order of the members is the wire order: six words (24 bytes), two keys (32) and two
    // words (8) make the 64 bytes. The size check below also rules out padding.
    struct {
        uint32_t word, build, programId, w1, w2, w3;
        uint8_t accountKey[GC_GAME_KEY_BYTES];
        uint8_t characterKey[GC_GAME_KEY_BYTES];
        uint32_t w4, w5;
    } wire = {GC_GAME_HELLO_WORD, ProgramGetBuild(), ProgramGetId(), hello.w1, hello.w2, hello.w3, {}, {},
              hello.w4, hello.w5};
    static_assert(sizeof wire == GC_GAME_HELLO_BYTES);
    std::memcpy(wire.accountKey, hello.accountKey, sizeof wire.accountKey);
    std::memcpy(wire.characterKey, hello.characterKey, sizeof wire.characterKey);
    std::memcpy(out, &wire, sizeof wire);
}

int GcGameProtocolHandler(uint32_t code, IoSocket* socket, uint32_t bytes, const void* data, uintptr_t*) {
    switch (code) {
        case GC_CONN_CONNECT_FAILED:
            SetError(GC_GAME_ERROR_CONNECT_FAILED);
            s_transId = 0;
            return 1;
        case GC_CONN_CONNECTED: {
            // An error set since GcGameConnect, such as a disconnect during the attempt, refuses
            // the late connection. So does an old connection that has not been released yet.
            if (s_error || s_conn)
                return 0;
            auto* record = static_cast<const GcConnectRecord*>(data);
            uint32_t blockBytes;
            const void* block = MsgGetKeyExchangeParams(&blockBytes);
            s_conn = MsgConnCreate(socket, GC_GAME_CHANNEL, OnKeyed, blockBytes, block, sizeof record->seed,
                                   record->seed);
            s_attemptId = record->attemptId;
            return s_conn != nullptr;
        }
        case GC_CONN_CLOSED:
            SetError(GC_GAME_ERROR_CLOSED);
            // The event goes out just for a connection that was keyed. The state itself is kept
            // until GC_CONN_RELEASED.
            if (s_connected)
                GcClientEventPost(GC_CLIENT_EVENT_GAME_CLOSED, &s_error, 4);
            return 0;
        case GC_CONN_RELEASED:
            if (s_conn) {
                // The modules must let go of the pointer before the connection behind it is
                // destroyed.
                TellModules(nullptr);
                MsgConnDestroy(s_conn, 0, 0);
            }
            s_conn = nullptr;
            s_attemptId = 0;
            s_transId = 0;
            s_connected = false;
            s_goodbyePending = false;
            // A goodbye timer left running would close whichever game connection was open when it
            // fired.
            if (s_timerRunning)
                EventRemoveTimer(OnGoodbyeTimer, 0);
            s_timerRunning = false;
            return 1;
        case GC_CONN_DATA: {
            if (!s_conn)
                return 0;
            uint32_t context[2] = {};
            return int(MsgConnReceive(s_conn, data, bytes, context));
        }
        default:
            return 0;
    }
}

// Joins the field definitions from the server message table with the local handlers, registers the
// core channel, and then lets the modules add their rows to it.
void GcGameRegister() {
    if (s_registered)
        return;
    struct {
        uint32_t id;
        MsgHandler handler;
    } const handlers[] = {
        {GC_GAME_RECV_TRANS_RESULT, OnTransResult}, {GC_GAME_RECV_ERROR, OnServerError},
        {GC_GAME_RECV_PERFORMANCE_QUERY, OnPerformanceQuery}, {GC_GAME_RECV_PING, OnPing},
        {GC_GAME_RECV_TEXT, OnText},
    };
    const MsgTable server = GcGameCoreServerMsgs();
    std::vector<MsgRecvRow> rows;
    for (const auto& h : handlers) {
        const MsgSendRow* row = MsgTableFind(server, h.id);
        // A handler whose id is absent from the server table is a programming error, and the row
        // is dereferenced right after.
        ASSERT(row);
        rows.push_back(MsgRecvRow{row->def, row->count, h.handler});
    }
    const MsgTable client = GcGameCoreClientMsgs();
    MsgChannelRegister(GC_GAME_CHANNEL, 0, client.rows, client.count, rows.data(), uint32_t(rows.size()));
    for (uint32_t k = 0; k < s_moduleCount; ++k) {
        if (s_modules[k].registerMessages)
            s_modules[k].registerMessages();
    }
    s_registered = true;
}

void GcGameAddModule(const GcGameModule& module) {
    for (uint32_t k = 0; k < s_moduleCount; ++k) {
        // Two modules count as the same when both function pointers match. One added after
        // GcGameRegister has its rows registered at the next registration.
        if (s_modules[k].registerMessages == module.registerMessages &&
            s_modules[k].setConnection == module.setConnection)
            return;
    }
    ASSERT(s_moduleCount < GC_GAME_MODULES_MAX);
    s_modules[s_moduleCount++] = module;
}

void GcGameClearModules() { s_moduleCount = 0; }

// The module list survives, so the next GcGameRegister can add the same rows again.
void GcGameUnregister() {
    if (!s_registered)
        return;
    MsgChannelUnregister(GC_GAME_CHANNEL, 0);
    s_registered = false;
}

void GcGameSetSendQueue(MsgQueue* queue) { s_queue = queue; }

void GcGameConnect(uint32_t transId, const uint8_t address[GC_ADDRESS_BYTES], uint32_t bytes, const void* hello) {
    ASSERT_MSG(!s_transId, "!s_transId");
    s_transId = transId;
    // Has to be reset before connecting, because the handler refuses a new connection while an
    // error is set.
    s_error = GC_GAME_ERROR_NONE;
    SockAddr to;
    std::memcpy(&to, address, sizeof to);
    GcConnectGame(&to, hello, bytes);
}

MsgConn* GcGetGameConnection() { return s_connected ? s_conn : nullptr; }

bool GcIsGameConnectPending() { return s_transId != 0; }

bool GcIsGameConnectionHeld() { return s_conn != nullptr; }

uint32_t GcGetGameError() { return s_error; }

// May be called repeatedly: the goodbye leaves once and a running timer is not restarted. With no
// connection held, the protocol is closed at once; one that is not yet keyed gets the delay but no
// goodbye.
void GcGameDisconnect() {
    SetError(GC_GAME_ERROR_DISCONNECT);
    if (s_goodbyePending && s_conn) {
        s_goodbyePending = false;
        const GcGameGoodbye goodbye{};
        MsgConnSend(s_conn, sizeof goodbye, &goodbye);
        MsgConnFlush(s_conn);
    }
    if (!s_conn) {
        GcConnCloseProtocol(GC_PROTOCOL_GAME);
    } else if (!s_timerRunning) {
        s_timerRunning = true;
        EventAddTimer(GC_GAME_GOODBYE_SECONDS, OnGoodbyeTimer, 0);
    }
}

void GcGetPing(uint32_t* last, uint32_t* average) {
    *last = s_ping[0];
    uint32_t sum = 0, n = 0;
    for (uint32_t ms : s_ping)
        if (ms) {
            sum += ms;
            ++n;
        }
    *average = n ? sum / n : 0;
}

void GcClearPingHistory() { std::memset(s_ping, 0, sizeof s_ping); }

void GcGameSetPerformanceProc(uint32_t (*proc)()) { s_performance = proc; }
