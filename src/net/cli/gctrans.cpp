/*
 * Runs requests strictly one at a time. New ones join the tail, and Step takes the head from new
 * through waiting to sent; a reply then marks it answered through GcTransComplete. A non-zero
 * m_result ends a transaction from any state, and the Step that sees it posts the event and
 * deletes the object. Nothing advances by itself: GcTransRunQueue must be called after a change
 * that concerns the head. The queue has no lock and belongs to one thread, while the event context
 * is guarded for posts from others.
 */
#include "net/cli/gctrans.h"

#include "base/rtl/context/clienttime.h"
#include "base/rtl/log/log.h"
#include "base/rtl/mem/lock.h"
#include "core/error/error.h"
#include "engine/event/event.h"
#include "net/cli/gcaccount.h"
#include "net/cli/gcgame.h"
#include "net/cli/gclogin.h"
#include "net/gcconn/gcconn.h"

namespace {

// Game context only.
TList<CGcTransaction> s_queue{&CGcTransaction::m_link};
uint32_t s_nextId = 1;

// The client events' context is read by whoever posts; the game context
// sets it once at start-up and clears it at shutdown.
Lock* EventLock() {
    static Lock* s_lock = LockNewStatic();
    return s_lock;
}
EventContext* s_eventContext = nullptr;

GcTransStatusProc s_status = nullptr;

int32_t ConnectionStatus(uint32_t protocol, uint32_t* connId);

int32_t Status(uint32_t protocol, uint32_t* connId) {
    return s_status ? s_status(protocol, connId) : ConnectionStatus(protocol, connId);
}

uint32_t NextId() {
    const uint32_t id = s_nextId++;
    // After 0xFFFFFFFF the counter wraps to 0 and is moved on to 1, so no transaction gets id 0.
    if (!s_nextId)
        s_nextId = 1;
    return id;
}

// The connection status of a protocol: 0 and the connection's id when it
// can carry a message, -1 while it is being made, else a result.
int32_t ConnectionStatus(uint32_t protocol, uint32_t* connId) {
    *connId = 0;
    switch (protocol) {
        case GC_PROTOCOL_LOGIN:
            return GcLoginGetStatus(connId);
        case GC_PROTOCOL_GAME:
            // connId stays 0 for this protocol, so the test for a replaced connection in Step
            // compares 0 with 0 and cannot fire.
            return int32_t(GcGetGameError());
        default:
            ASSERT_MSG(false, "No valid case for switch variable 'protocol'");
            return GC_STATUS_PENDING;
    }
}

// Applies to sent requests with a limit: with 5000 ms and a send at 1000, it turns true at 6000.
bool Overdue(const CGcTransaction* trans) {
    return trans->m_answerWithinMs && trans->m_state == GC_TRANS_SENT &&
           TimeGetMs() - trans->m_sentAtMs >= trans->m_answerWithinMs;
}

// One step of the head; false when it has to wait.
bool Step(CGcTransaction* trans) {
    const uint32_t oldState = trans->m_state;
    bool waits = false;
    // A result set from outside, as by a cancel, skips the state machine and goes straight to
    // completion.
    if (!trans->m_result) {
        uint32_t connId;
        switch (trans->m_state) {
            case GC_TRANS_NEW:
                if (!trans->Connect())
                    waits = true;
                else
                    trans->m_state = GC_TRANS_WAITING;
                break;
            case GC_TRANS_WAITING: {
                const int32_t status = Status(trans->m_protocol, &connId);
                if (status == GC_STATUS_PENDING) {
                    waits = true;
                } else if (status) {
                    trans->m_result = uint32_t(status);
                } else {
                    // The sent state later compares against this id to notice that the connection
                    // was replaced, and Overdue measures from the time stored next.
                    trans->m_connId = connId;
                    trans->m_sentAtMs = TimeGetMs();
                    trans->Send();
                    trans->m_state = GC_TRANS_SENT;
                }
                break;
            }
            case GC_TRANS_SENT: {
                // A login status other than 0 now means the connection that
                // carried the request is gone (what the server connections
                // say of the next attempt is no answer to it); the game
                // connection's error says why it ended.
                const int32_t status = Status(trans->m_protocol, &connId);
                if (status)
                    trans->m_result = status == GC_STATUS_PENDING || trans->m_protocol == GC_PROTOCOL_LOGIN
                                          ? GC_RESULT_CONNECTION_LOST
                                          : uint32_t(status);
                else if (connId != trans->m_connId)
                    trans->m_result = GC_RESULT_CONNECTION_LOST;   // the login connection was replaced
                else if (Overdue(trans)) {
                    LogMsg(LOG_SEVERITY_WARNING, "Client: request %u had no answer within %u ms; given up",
                           trans->Request(), trans->m_answerWithinMs);
                    trans->m_result = GC_RESULT_CANCELLED;
                } else
                    waits = true;
                break;
            }
            // An answered transaction lands here and is completed below.
            default:
                break;
        }
    }
    if (waits)
        return false;
    // The state is tested besides the result because a successful answer has result 0.
    if (trans->m_state == GC_TRANS_ANSWERED || trans->m_result) {
        trans->Complete();
        // The log-in state follows the transaction's own event, and both fields must be read
        // before the delete.
        if (trans->m_result == GC_RESULT_LOGIN_REPORT || (trans->m_kind & GC_TRANS_REPORT_LOGIN)) {
            const uint32_t state = GcIsLoggedIn() ? 1 : 0;
            GcClientEventPost(GC_CLIENT_EVENT_LOGIN_STATE, &state, sizeof state);
        }
        // The destructor unlinks the object, so the loop in GcTransRunQueue finds the next
        // transaction at the head.
        delete trans;
        return true;
    }
    // A step that neither waits nor changes anything would spin forever.
    ASSERT_MSG(trans->m_result || trans->m_state != oldState, "m_error || (m_state != oldState)");
    return true;
}

}  // namespace

CGcTransaction::CGcTransaction(uint32_t request, uint32_t flags, uint32_t protocol)
    : m_kind(GC_TRANS_ALL | flags | (request & GC_TRANS_REQUEST_MASK)), m_protocol(protocol), m_id(NextId()) {}

CGcTransaction::~CGcTransaction() { m_link.Unlink(); }

int CGcTransaction::Connect() {
    switch (m_protocol) {
        case GC_PROTOCOL_LOGIN: {
            SockAddr remembered;
            GcGetRememberedLoginServer(&remembered);
            GcConnSelectLogin(GC_LOOKUP_NONE, &remembered);
            return 1;
        }
        default:
            ASSERT_MSG(false, "No valid case for switch variable 'protocol'");
            return 1;
    }
}

void CGcTransaction::OnText(const char16_t*) {}

void CGcTransaction::OnServer(const uint8_t*, uint32_t) {}

void CGcTransaction::OnMessage(uint32_t, const void*) {}

void GcTransQueue(CGcTransaction* trans) { s_queue.Link(trans, LIST_LINK_BEFORE); }

void GcTransRunQueue() {
    while (CGcTransaction* head = s_queue.Head())
        if (!Step(head))
            return;
}

// Looking at the head is enough, since a transaction behind it has not been sent yet.
void GcTransRunOverdue() {
    if (const CGcTransaction* head = s_queue.Head(); head && Overdue(head))
        GcTransRunQueue();
}

CGcTransaction* GcTransFind(uint32_t id) {
    for (CGcTransaction* t = s_queue.Head(); t; t = s_queue.Next(t))
        if (t->m_id == id)
            return t;
    return nullptr;
}

CGcTransaction* GcTransFindWaiting(uint32_t id, uint32_t request) {
    CGcTransaction* t = GcTransFind(id);
    if (!t || t->m_state != GC_TRANS_SENT || (request != ~0u && t->Request() != request))
        return nullptr;
    return t;
}

bool GcTransComplete(uint32_t id, uint32_t result) {
    CGcTransaction* t = GcTransFind(id);
    // A second or late answer finds no sent transaction and changes nothing. The event is not
    // posted here but on the next run of the queue.
    if (!t || t->m_state != GC_TRANS_SENT)
        return false;
    t->m_state = GC_TRANS_ANSWERED;
    t->m_result = result;
    return result == GC_RESULT_OK;
}

void GcTransCancelMatching(uint32_t mask) {
    const uint32_t flags = mask & ~GC_TRANS_REQUEST_MASK;
    // A mask of class flags names no request: its low bits being 0 must not
    // cancel request 0 as well.
    const bool byNumber = flags == 0;
    const uint32_t request = mask & GC_TRANS_REQUEST_MASK;
    // Only marks the matches, so the list stays intact during the walk; events and deletion follow
    // as each reaches the head. GC_TRANS_CANCEL_KEEP_GAME gives flags 0xDFFF0000, which share
    // GC_TRANS_ALL with every kind word, and lacks the bit tested below.
    for (CGcTransaction* t = s_queue.Head(); t; t = s_queue.Next(t))
        if ((t->m_kind & flags) || (byNumber && t->Request() == request))
            t->m_result = GC_RESULT_CANCELLED;
    if (mask & GC_TRANS_LEAVE_GAME)
        GcGameDisconnect();
}

void GcTransDestroyAll() {
    // Each delete unlinks the head, which is what ends this loop.
    while (CGcTransaction* t = s_queue.Head())
        delete t;
}

uint32_t GcTransCount() {
    uint32_t n = 0;
    for (CGcTransaction* t = s_queue.Head(); t; t = s_queue.Next(t))
        ++n;
    return n;
}

void GcTransSetStatusProc(GcTransStatusProc proc) { s_status = proc; }

void GcClientEventSetContext(EventContext* context) {
    LockHold hold(EventLock());
    s_eventContext = context;
}

void GcClientEventPost(uint32_t event, const void* data, uint32_t bytes) {
    // Held through the post, so the context cannot be replaced or cleared by
    // GcClientEventSetContext while it is in use.
    LockHold hold(EventLock());
    if (s_eventContext)
        EventPost(s_eventContext, 0, event, data, bytes);
}
