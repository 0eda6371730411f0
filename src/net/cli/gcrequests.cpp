// The requests of the client interface whose whole life is one message and
// its reply, and the play request.
#include "net/cli/gcapi.h"

#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "net/cli/gcaccount.h"
#include "net/cli/gcgame.h"
#include "net/cli/gclogin.h"
#include "net/gcconn/gcconn.h"
#include "net/msg/msgloginmsgs.h"

#include <algorithm>
#include <cstring>

namespace {

// A request whose message is its transaction id alone.
template <class TMsg>
void SendTransOnly(uint32_t transId) {
    // Value-initialised, so any field besides the id goes out as zero.
    TMsg msg{};
    msg.transId = transId;
    GcLoginSendRecord(msg);
}

// A request whose event record is the result and nothing more.
class CGcResultRequest : public CGcTransaction {
public:
    CGcResultRequest(uint32_t request, uint32_t event) : CGcTransaction(request, 0, GC_PROTOCOL_LOGIN), m_event(event) {}
    // m_result comes from the base class; the event's payload is exactly that one value.
    void Complete() override { GcClientEventPost(m_event, &m_result, sizeof m_result); }

private:
    uint32_t m_event;
};

class CGcResendValidation : public CGcResultRequest {
public:
    CGcResendValidation() : CGcResultRequest(GC_REQUEST_RESEND_VALIDATION, GC_CLIENT_EVENT_RESEND_VALIDATION) {}
    void Send() override { SendTransOnly<MsgLoginSendResendValidation>(m_id); }
};

class CGcAccessCode : public CGcResultRequest {
public:
    explicit CGcAccessCode(const char16_t* code) : CGcResultRequest(GC_REQUEST_ACCESS_CODE, GC_CLIENT_EVENT_ACCESS_CODE) {
        // Copied because Send may run after the caller's buffer is gone, as the request first goes
        // through the queue. A null code is sent as empty text.
        StrCopy(m_code, code ? code : u"", GC_ACCESS_CODE_CHARS);
    }
    void Send() override {
        MsgLoginSendAccessCode msg{};
        msg.transId = m_id;
        // Limited by the message's own field, whose size need not equal that of m_code.
        StrCopy(msg.code, m_code, sizeof msg.code / sizeof msg.code[0]);
        GcLoginSendRecord(msg);
    }

private:
    char16_t m_code[GC_ACCESS_CODE_CHARS];
};

class CGcPasswordReset : public CGcTransaction {
public:
    explicit CGcPasswordReset(const char16_t* name) : CGcTransaction(GC_REQUEST_PASSWORD_RESET, 0, GC_PROTOCOL_LOGIN) {
        // The name is stored in the event record itself, so one copy serves both the message and
        // the event that tells the client which name the result belongs to.
        StrCopy(m_event.name, name ? name : u"", GC_EMAIL_CHARS);
    }
    void Send() override {
        MsgLoginSendResetPassword msg{};
        msg.transId = m_id;
        StrCopy(msg.name, m_event.name, sizeof msg.name / sizeof msg.name[0]);
        GcLoginSendRecord(msg);
    }
    void Complete() override {
        m_event.result = m_result;
        GcClientEventPost(GC_CLIENT_EVENT_PASSWORD_RESET, &m_event, sizeof m_event);
    }

private:
    // Posted as raw bytes, so whoever handles the event must read the same layout: the result
    // first, then the name at its full fixed size.
    struct {
        uint32_t result;
        char16_t name[GC_EMAIL_CHARS];
    } m_event{};
};

class CGcAccountContent : public CGcTransaction {
public:
    CGcAccountContent() : CGcTransaction(GC_REQUEST_ACCOUNT_CONTENT, 0, GC_PROTOCOL_LOGIN) {}
    void Send() override { SendTransOnly<MsgLoginSendAccountContent>(m_id); }
    // The value, then up to 8 entries of two 16-bit numbers.
    void OnMessage(uint32_t id, const void* record) override {
        // Other messages are ignored and leave the record as it is.
        if (id != MSG_LOGIN_RECV_ACCOUNT_CONTENT)
            return;
        const MsgLoginRecvAccountContent msg = MsgLoginRecvAccountContentDecode(record);
        m_event.value = msg.value;
        // entriesCount counts bytes, four to an entry: 10 bytes give 2 entries with the rest
        // dropped, and 40 bytes give 10, cut to 8.
        m_event.count = std::min(msg.entriesCount / 4, 8u);
        const uint8_t* at = msg.entries;
        for (uint32_t k = 0; k < m_event.count; ++k) {
            // Low byte first: the bytes 0x34, 0x12 give 0x1234. Building the number from bytes
            // needs neither alignment nor a particular host byte order.
            m_event.entries[k][0] = uint32_t(at[4 * k] | at[4 * k + 1] << 8);
            m_event.entries[k][1] = uint32_t(at[4 * k + 2] | at[4 * k + 3] << 8);
        }
    }
    void Complete() override {
        m_event.result = m_result;
        GcClientEventPost(GC_CLIENT_EVENT_ACCOUNT_CONTENT, &m_event, sizeof m_event);
    }

private:
    // Starts zeroed, so a request that completes without its reply posts the result with a zero
    // value and no entries.
    GcAccountContentRecord m_event{};
};

class CGcDistrictCounts : public CGcTransaction {
public:
    CGcDistrictCounts(uint32_t a, uint32_t b, uint32_t c)
        : CGcTransaction(GC_REQUEST_DISTRICT_COUNTS, GC_TRANS_GAME_SERVER, GC_PROTOCOL_LOGIN) {
        // Kept in the event record, so the event repeats the three arguments next to the counts
        // they led to.
        m_event.a = a;
        m_event.b = b;
        m_event.c = c;
    }
    void Send() override {
        MsgLoginSendDistricts msg{};
        msg.transId = m_id;
        msg.value1 = m_event.a;
        msg.value2 = m_event.b;
        msg.value3 = m_event.c;
        GcLoginSendRecord(msg);
    }
    // Items of {u8 index, u8 count}; an index outside the table is the
    // server's mistake and is skipped.
    void OnMessage(uint32_t id, const void* record) override {
        if (id != MSG_LOGIN_RECV_DISTRICTS)
            return;
        const MsgLoginRecvDistricts msg = MsgLoginRecvDistrictsDecode(record);
        // Never reads more items than the table has places, whatever count the message gives.
        const uint32_t items = std::min(msg.districtsCount, GC_DISTRICT_COUNTS);
        for (uint32_t k = 0; k < items; ++k) {
            const uint32_t index = msg.districts[k].index, count = msg.districts[k].count;
            // Guards the write into counts. A skipped item also stays out of total, which adds up
            // accepted items only.
            if (index < GC_DISTRICT_COUNTS) {
                m_event.counts[index] = count;
                m_event.total += count;
            }
        }
    }
    void Complete() override {
        m_event.result = m_result;
        GcClientEventPost(GC_CLIENT_EVENT_DISTRICT_COUNTS, &m_event, sizeof m_event);
    }

private:
    GcDistrictCountsRecord m_event{};
};

// The work happens in Connect rather than Send: the request travels as the hello bytes handed over
// with the connect, and the event returns the caller's arguments together with the result.
class CGcPlay : public CGcTransaction {
public:
    CGcPlay(uint32_t w1, uint32_t w2, const uint8_t address[GC_ADDRESS_BYTES], uint32_t w3, uint32_t w4, uint32_t w5)
        : CGcTransaction(GC_REQUEST_PLAY, GC_TRANS_GAME_SERVER, GC_PROTOCOL_GAME) {
        m_event.w1 = w1;
        m_event.w2 = w2;
        // Reads exactly GC_ADDRESS_BYTES, so the caller must pass a buffer of at least that size
        // and not null. The copy lets the request wait in the queue.
        std::memcpy(m_event.address, address, GC_ADDRESS_BYTES);
        m_event.w3 = w3;
        m_event.w4 = w4;
        m_event.w5 = w5;
    }
    // Waits while an earlier connect is pending (a second one is fatal) and
    // while the connection it replaces is still leaving: that one's close
    // would otherwise be taken for the new connection's end.
    int Connect() override {
        // Returning 0 means nothing was started and the request keeps waiting; 1 means the connect
        // is under way.
        if (GcIsGameConnectPending() || GcIsGameConnectionHeld())
            return 0;
        // Done only once the connect really goes ahead, so a try that has to wait leaves the
        // history alone.
        GcClearPingHistory();
        GcGameHello hello{m_event.w1, m_event.w2, m_event.w3, m_event.w4, m_event.w5, {}, {}};
        // Both keys are fetched now and not in the constructor, so a request that had to wait uses
        // the ones current when it connects.
        std::memcpy(hello.accountKey, GcGetAccountKey(), GC_GAME_KEY_BYTES);
        std::memcpy(hello.characterKey, GcGetCharacterKey(), GC_GAME_KEY_BYTES);
        uint8_t bytes[GC_GAME_HELLO_BYTES];
        GcGameHelloToBytes(hello, bytes);
        GcGameConnect(m_id, m_event.address, sizeof bytes, bytes);
        return 1;
    }
    // Nothing is left to send, since the hello already went out with the connect.
    void Send() override {}
    void Complete() override {
        m_event.result = m_result;
        GcClientEventPost(GC_CLIENT_EVENT_PLAY, &m_event, sizeof m_event);
    }

private:
    GcPlayRecord m_event{};
};

// Takes over a newly allocated request: nothing here deletes it, so ownership passes to the
// transaction queue. Running the queue at once lets a request that is free to go start without
// waiting for another trigger. Callers must not use the pointer afterwards.
void Queue(CGcTransaction* trans) {
    GcTransQueue(trans);
    GcTransRunQueue();
}

}  // namespace

void GcPlay(uint32_t w1, uint32_t w2, const uint8_t address[GC_ADDRESS_BYTES], uint32_t w3, uint32_t w4, uint32_t w5) {
    // Must come before the new request is queued: CGcPlay carries GC_TRANS_GAME_SERVER itself, so
    // the reverse order would cancel the very request being made.
    GcTransCancelMatching(GC_TRANS_GAME_SERVER | GC_TRANS_LEAVE_GAME);
    Queue(new CGcPlay(w1, w2, address, w3, w4, w5));
}

void GcResendValidationEmail() { Queue(new CGcResendValidation); }

void GcRequestPasswordReset(const char16_t* name) { Queue(new CGcPasswordReset(name)); }

void GcGetAccountContent() { Queue(new CGcAccountContent); }

void GcRequestDistrictCounts(uint32_t a, uint32_t b, uint32_t c) { Queue(new CGcDistrictCounts(a, b, c)); }

void GcSendAccessCode(const char16_t* code) { Queue(new CGcAccessCode(code)); }
