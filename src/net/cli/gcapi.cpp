/*
 * Starts and stops the client's networking and keeps its send queue moving. GcPortalInit creates
 * one message queue for the login and the game senders to share, loads the portal, and then
 * registers both protocols and selects a login server. GcApiShutdown goes the other way, flushing
 * the queue before the connections close and destroying it after both senders have let go of it.
 * In between, GcFlushMessages sends what is due and runs overdue requests.
 */
#include "net/cli/gcapi.h"

#include "base/rtl/log/log.h"
#include "engine/event/event.h"
#include "net/cli/gcaccount.h"
#include "net/cli/gcgame.h"
#include "net/cli/gclogin.h"
#include "net/cli/gctrans.h"
#include "net/cli/gcloginflow.h"
#include "net/cli/gcportal.h"
#include "net/gcconn/gcconn.h"
#include "net/msgconn/msgconn.h"
#include "sys/portal/portal.h"

namespace {

// Game context only.
MsgQueue* s_queue = nullptr;

}  // namespace

bool GcPortalInit(uint32_t port, const char16_t* portalText, bool fqdn) {
    GcClientEventSetContext(EventContextGetActive());
    s_queue = MsgQueueCreate(GC_FLUSH_INTERVAL_MS);
    GcLoginSetSendQueue(s_queue);
    GcGameSetSendQueue(s_queue);
    bool elevate = false;
    const bool ready = GcPortalLoad(EventContextGetActive(), GcPortalNotify, portalText, &elevate);
    // The queue and the event context are already set at this point and stay so until
    // GcApiShutdown.
    if (elevate)
        return false;
    LogMsg(LOG_SEVERITY_INFO, "Portal initialized = %u", ready ? 1u : 0u);
    GcConnSetFqdn(fqdn);
    GcLoginRegister();
    GcGameRegister();
    GcConnInit(port);
    GcConnSetHandler(GC_PROTOCOL_LOGIN, GcLoginProtocolHandler);
    GcConnSetHandler(GC_PROTOCOL_GAME, GcGameProtocolHandler);
    GcConnSetQueueProc(GcTransRunQueue);
    SockAddr remembered;
    GcGetRememberedLoginServer(&remembered);
    GcConnSelectLogin(GC_LOOKUP_LOGIN, &remembered);
    return true;
}

void GcApiShutdown() {
    GcTransDestroyAll();
    GcAccountReset();
    if (s_queue)
        MsgQueueFlush(s_queue);
    GcConnShutdown();
    if (GcPortalIsReady())
        PortalStartCleanup();
    GcConnSetHandler(GC_PROTOCOL_LOGIN, nullptr);
    GcConnSetHandler(GC_PROTOCOL_GAME, nullptr);
    GcConnSetQueueProc(nullptr);
    GcLoginUnregister();
    GcGameUnregister();
    GcPortalUnload();
    GcLoginSetSendQueue(nullptr);
    GcGameSetSendQueue(nullptr);
    if (s_queue)
        MsgQueueDestroy(s_queue);
    s_queue = nullptr;
    GcClientEventSetContext(nullptr);
}

void GcFlushMessages(uint32_t intervalMs) {
    if (!s_queue)
        return;
    MsgQueueSetInterval(s_queue, intervalMs);
    // Checked after the new interval is set, so a shorter interval can make the flush due in this
    // very call.
    if (MsgQueueSecondsToFlush(s_queue) <= 0.0f)
        MsgQueueFlush(s_queue);
    GcTransRunOverdue();
}

void GcApiCancel(uint32_t number) {
    if (number == GC_REQUEST_LOG_IN)
        PortalCancelLogin();
    GcTransCancelMatching(number & GC_TRANS_REQUEST_MASK);
    GcTransRunQueue();
}
