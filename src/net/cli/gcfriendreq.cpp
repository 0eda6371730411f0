// The friends requests and the account status query of the client
// interface.
#include "net/cli/gcapi.h"

#include "base/rtl/str/str.h"
#include "net/cli/gcaccount.h"
#include "net/cli/gclogin.h"
#include "net/cli/gctrans.h"
#include "net/gcconn/gcconn.h"
#include "net/msg/msgloginmsgs.h"

#include <cstring>

namespace {

// The raw pointer is handed over here: no caller in this file keeps or deletes the request.
// Running the queue straight after the hand-over lets a request that has nothing ahead of it start
// without waiting for another event.
void Queue(CGcTransaction* trans) {
    GcTransQueue(trans);
    GcTransRunQueue();
}

// Serves both ways of adding a friend. Whether a key was given at construction picks the message
// in Send, while Complete posts the same event record for both.
class CGcAddFriend : public CGcTransaction {
public:
    // The arguments are copied into the event record because Send runs after the caller's pointers
    // may be gone. Null names become empty strings, and without a key the zeros from the member
    // initialiser stay.
    CGcAddFriend(const char16_t* characterName, const char16_t* friendName, const uint8_t* key, uint32_t value)
        : CGcTransaction(GC_REQUEST_ADD_FRIEND, 0, GC_PROTOCOL_LOGIN), m_byKey(key != nullptr) {
        m_event.value = value;
        if (key)
            std::memcpy(m_event.key, key, sizeof m_event.key);
        StrCopy(m_event.character, characterName ? characterName : u"", GC_CHARACTER_NAME_CHARS);
        StrCopy(m_event.friendName, friendName ? friendName : u"", GC_CHARACTER_NAME_CHARS);
    }
    void Send() override {
        if (m_byKey) {
            // The name given along with a key does not go into this message. It stays in m_event
            // and comes back with the completion event.
            MsgLoginSendFriendByKeyAdd msg{};
            msg.transId = m_id;
            msg.value = m_event.value;
            std::memcpy(msg.key, m_event.key, sizeof msg.key);
            GcLoginSendRecord(msg);
        } else {
            MsgLoginSendFriendByNameAdd msg{};
            msg.transId = m_id;
            msg.value = m_event.value;
            StrCopy(msg.characterName, m_event.character, GC_CHARACTER_NAME_CHARS);
            StrCopy(msg.friendName, m_event.friendName, GC_CHARACTER_NAME_CHARS);
            GcLoginSendRecord(msg);
        }
    }
    // The event repeats the request's own inputs beside the result, so a listener can tell which
    // friend the answer is about.
    void Complete() override {
        m_event.result = m_result;
        GcClientEventPost(GC_CLIENT_EVENT_FRIEND, &m_event, sizeof m_event);
    }

private:
    GcFriendRecord m_event{};
    bool m_byKey;
};

class CGcFriendByKey : public CGcTransaction {
public:
    CGcFriendByKey(const uint8_t key[GC_KEY_BYTES], const char16_t* name)
        : CGcTransaction(GC_REQUEST_FRIEND_BY_KEY, 0, GC_PROTOCOL_LOGIN) {
        if (key)
            std::memcpy(m_event.key, key, sizeof m_event.key);
        StrCopy(m_event.name, name ? name : u"", GC_CHARACTER_NAME_CHARS);
    }
    void Send() override {
        MsgLoginSendFriendByKey msg{};
        msg.transId = m_id;
        std::memcpy(msg.key, m_event.key, sizeof msg.key);
        StrCopy(msg.name, m_event.name, GC_CHARACTER_NAME_CHARS);
        GcLoginSendRecord(msg);
    }
    void Complete() override {
        m_event.result = m_result;
        GcClientEventPost(GC_CLIENT_EVENT_FRIEND_BY_KEY, &m_event, sizeof m_event);
    }

private:
    // Does double duty: it holds the inputs until Send and is posted as the event's bytes, so its
    // layout is what listeners read.
    struct {
        uint32_t result;
        uint8_t key[GC_KEY_BYTES];
        char16_t name[GC_CHARACTER_NAME_CHARS];
    } m_event{};
};

class CGcAccountStatus : public CGcTransaction {
public:
    // The store offer only decorates character select: a server that never
    // answers it must not hold up the play, delete and rename requests
    // queued behind it.
    CGcAccountStatus() : CGcTransaction(GC_REQUEST_ACCOUNT_STATUS, 0, GC_PROTOCOL_LOGIN) {
        m_answerWithinMs = GC_STORE_OFFER_ANSWER_MS;
    }
    void Send() override {
        MsgLoginSendAccountStatus msg{};
        msg.transId = m_id;
        GcLoginSendRecord(msg);
    }
    // Messages with another id are ignored. If no status message arrives before completion, the
    // second word stays 0.
    void OnMessage(uint32_t id, const void* record) override {
        if (id == MSG_LOGIN_RECV_ACCOUNT_STATUS)
            m_event[1] = MsgLoginRecvAccountStatusDecode(record).value;
    }
    void Complete() override {
        m_event[0] = m_result;
        GcClientEventPost(GC_CLIENT_EVENT_ACCOUNT_STATUS, m_event, sizeof m_event);
    }

private:
    uint32_t m_event[2] = {};
};

}  // namespace

void GcAddFriend(const char16_t* characterName, const char16_t* friendName, uint32_t value) {
    Queue(new CGcAddFriend(characterName, friendName, nullptr, value));
}

// The key must not be null, since a null key would select the by-name message with an empty
// character name.
void GcAddFriendByKey(const uint8_t key[GC_KEY_BYTES], const char16_t* name, uint32_t value) {
    Queue(new CGcAddFriend(nullptr, name, key, value));
}

void GcFriendByKey(const uint8_t key[GC_KEY_BYTES], const char16_t* name) { Queue(new CGcFriendByKey(key, name)); }

void GcRequestAccountStatus() { Queue(new CGcAccountStatus); }
