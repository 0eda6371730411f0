// Client-interface transactions: every request that needs a server's answer
// is one object in a process-wide queue. Only the head runs; it waits for
// its connection, sends, waits for the reply and ends by posting one client
// event with its result to the client interface's event context.
//
// Everything here runs on the game context's thread.
#pragma once

#include "base/rtl/container/list.h"

#include <cstdint>

// Class flags of the kind word (bits 16-31); bits 0-15 are the request
// number.
constexpr uint32_t GC_TRANS_ALL = 0x80000000;
constexpr uint32_t GC_TRANS_GAME_SERVER = 0x40000000;   // leads to a game server
constexpr uint32_t GC_TRANS_LEAVE_GAME = 0x20000000;    // in a cancel mask: leave the game server too
constexpr uint32_t GC_TRANS_REPORT_LOGIN = 0x10000000;  // completion also reports the log-in state
constexpr uint32_t GC_TRANS_REQUEST_MASK = 0xFFFF;
// Every request, without leaving the game server.
constexpr uint32_t GC_TRANS_CANCEL_KEEP_GAME = 0xDFFFFFFF;

// States.
constexpr uint32_t GC_TRANS_NEW = 0;
constexpr uint32_t GC_TRANS_ANSWERED = 1;
constexpr uint32_t GC_TRANS_WAITING = 2;   // for its connection
constexpr uint32_t GC_TRANS_SENT = 3;      // waiting for the reply

// Results the client produces itself; every other comes from a server.
constexpr uint32_t GC_RESULT_OK = 0;
constexpr uint32_t GC_RESULT_CANCELLED = 1;
constexpr uint32_t GC_RESULT_GAME_CONNECT_FAILED = 5;
constexpr uint32_t GC_RESULT_CONNECTION_LOST = 7;
constexpr uint32_t GC_RESULT_CATALOGUE_FULL = 10;
constexpr uint32_t GC_RESULT_LOGIN_REPORT = 14;   // a result whose completion reports the log-in state

// Client events posted outside transactions.
constexpr uint32_t GC_CLIENT_EVENT_SERVER_STATUS = 10;
constexpr uint32_t GC_CLIENT_EVENT_EMAIL_STATUS = 15;
constexpr uint32_t GC_CLIENT_EVENT_ACCESS_WORDS = 26;
constexpr uint32_t GC_CLIENT_EVENT_GAME_CLOSED = 31;
constexpr uint32_t GC_CLIENT_EVENT_FRIEND = 38;
constexpr uint32_t GC_CLIENT_EVENT_FRIEND_ONLINE = 40;
constexpr uint32_t GC_CLIENT_EVENT_FRIEND_OFFLINE = 41;
constexpr uint32_t GC_CLIENT_EVENT_LOGIN_STATE = 43;
constexpr uint32_t GC_CLIENT_EVENT_FRIEND_KEY = 44;
constexpr uint32_t GC_CLIENT_EVENT_WHISPER = 45;
constexpr uint32_t GC_CLIENT_EVENT_TEXT = 46;
constexpr uint32_t GC_CLIENT_EVENT_STORED_MESSAGE = 48;
constexpr uint32_t GC_CLIENT_EVENT_STORED_COUNT = 50;
constexpr uint32_t GC_CLIENT_EVENT_DATA_FILE = 51;
constexpr uint32_t GC_CLIENT_EVENT_PING = 162;
constexpr uint32_t GC_CLIENT_EVENT_PORTAL_VALUE = 205;

// The 24-byte socket address record the servers send.
constexpr uint32_t GC_ADDRESS_BYTES = 24;

class CGcTransaction {
public:
    // request: the number (bits 0-15); flags: class flags besides
    // GC_TRANS_ALL; protocol: 3 login server, 0 game server.
    CGcTransaction(uint32_t request, uint32_t flags, uint32_t protocol);
    // Unlinks the transaction from the queue.
    virtual ~CGcTransaction();
    CGcTransaction(const CGcTransaction&) = delete;
    CGcTransaction& operator=(const CGcTransaction&) = delete;

    // Makes sure the connection exists; 0 waits. The login requests re-arm
    // the login lookup with the remembered server.
    virtual int Connect();
    virtual void Send() = 0;
    // Copies the result into the event record and posts the client event.
    virtual void Complete() = 0;
    // Login message 4.
    virtual void OnText(const char16_t* text);
    // Login message 8.
    virtual void OnServer(const uint8_t address[GC_ADDRESS_BYTES], uint32_t value);
    // Any other login reply that names this transaction (the decoded
    // record, id in word 0), before a completing reply completes it.
    virtual void OnMessage(uint32_t id, const void* record);

    uint32_t Request() const { return m_kind & GC_TRANS_REQUEST_MASK; }

    TLink m_link;
    uint32_t m_kind;
    uint32_t m_protocol;
    uint32_t m_state = GC_TRANS_NEW;
    uint32_t m_result = GC_RESULT_OK;
    uint32_t m_connId = 0;
    uint32_t m_id;
    // A request whose answer the caller can do without: given up (result 1)
    // once it has waited this long for its reply, so that the requests
    // queued behind it go on. 0: it waits as long as its connection lasts.
    uint32_t m_answerWithinMs = 0;
    uint32_t m_sentAtMs = 0;
};

// Queues a new transaction at the tail (the queue owns it).
void GcTransQueue(CGcTransaction* trans);
// Steps the head until it no longer changes.
void GcTransRunQueue();
// Runs the queue when its head has waited for its reply past its time,
// which no message from the server would bring about. Once per frame.
void GcTransRunOverdue();
// The first transaction with id, when it waits for its reply, takes state 1
// and result; true when the result is 0.
bool GcTransComplete(uint32_t id, uint32_t result);
CGcTransaction* GcTransFind(uint32_t id);
// The transaction with id when it waits for its reply and, with a request
// other than ~0u, is that request; else null. What receive handlers act on.
CGcTransaction* GcTransFindWaiting(uint32_t id, uint32_t request = ~0u);
// Result 1 for every queued transaction whose kind shares a class flag with
// the mask's bits 16-31 or whose request number equals its bits 0-15; with
// GC_TRANS_LEAVE_GAME, also leaves the game server.
void GcTransCancelMatching(uint32_t mask);
// Destroys every transaction without completing it (no event).
void GcTransDestroyAll();
uint32_t GcTransCount();

// Where the queue asks for a connection's status: 0 and the connection's
// id when it can carry a message, -1 while it is being made, else a result.
// The login and game connections by default; tests put in their own.
using GcTransStatusProc = int32_t (*)(uint32_t protocol, uint32_t* connId);
void GcTransSetStatusProc(GcTransStatusProc proc);

// Client events: EVENT_MESSAGE with the event's number as code, posted to
// the client interface's context (none before it is set).
struct EventContext;
void GcClientEventSetContext(EventContext* context);
void GcClientEventPost(uint32_t event, const void* data, uint32_t bytes);
