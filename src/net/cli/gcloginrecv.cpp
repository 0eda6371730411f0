/*
 * Receives the login server's messages and routes each one to where it belongs. Replies go to the
 * waiting transaction whose id they carry, and some of them also complete it; news such as
 * friends, whispers and stored messages becomes client events whether or not a request is waiting.
 * GcLoginRecvRegister ties the handlers to the message definitions and registers them with the
 * login channel. Where a handler both delivers and completes, it delivers first, so the
 * transaction has its data when it ends.
 */
#include "net/cli/gcloginrecv.h"

#include "base/rtl/str/str.h"
#include "base/rtl/context/clienttime.h"
#include "core/error/error.h"
#include "net/cli/gcaccount.h"
#include "net/cli/gcapi.h"
#include "net/cli/gcloginflow.h"
#include "net/cli/gcmsgdefs.h"
#include "net/cli/gctrans.h"
#include "net/msg/msgchannel.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace {

// Every record starts with its id; the messages that answer a request then
// carry the transaction id, as the result message does.
uint32_t MessageId(const void* record) {
    uint32_t id;
    // A copy, since the record is raw memory and need not be aligned for a 32-bit read.
    std::memcpy(&id, record, sizeof id);
    return id;
}

// Reads the record as a result message whatever it really is. That holds only for messages with
// the transaction id right after the message id, so news messages must not come through here.
uint32_t TransId(const void* record) { return MsgLoginRecvResultDecode(record).transId; }

// Hands the message to the transaction it names when that waits for its
// reply and is one of the requests (none given: any).
CGcTransaction* Deliver(const void* record, std::initializer_list<uint32_t> requests = {}) {
    CGcTransaction* trans = GcTransFindWaiting(TransId(record));
    // A reply nobody waits for is dropped, for instance one that arrives after its request has
    // ended.
    if (!trans)
        return nullptr;
    // A wrong kind of request counts as no match, so a message cannot reach a transaction that was
    // not written for it. An empty list skips this check.
    if (requests.size() && std::find(requests.begin(), requests.end(), trans->Request()) == requests.end())
        return nullptr;
    trans->OnMessage(MessageId(record), record);
    // Returned so that the caller can complete it; null tells the caller that nothing was
    // delivered.
    return trans;
}

// For messages that must have a handler but call for no action.
int Ignore(const void*, void*) { return 1; }

// The plain end of a request: it carries a result and no data, so OnMessage is not called.
int OnResult(const void* record, void*) {
    const MsgLoginRecvResult msg = MsgLoginRecvResultDecode(record);
    GcTransComplete(msg.transId, msg.result);
    return 1;
}

int OnText(const void* record, void*) {   // 4
    // Passes the text on without completing the request, which goes on waiting for its result.
    if (CGcTransaction* trans = GcTransFindWaiting(TransId(record))) {
        // The decoder terminates strings within their room.
        const auto* msg = static_cast<const MsgLoginRecvText*>(record);
        trans->OnText(msg->text);
    }
    return 1;
}

// Replies that answer one request and complete it.
template <uint32_t REQUEST>
int OnCompleting(const void* record, void*) {   // 5, 9, 14, 26
    // These messages count as success by arriving, so the result is GC_RESULT_OK. Failures come
    // through OnResult instead.
    if (CGcTransaction* trans = Deliver(record, {REQUEST}))
        GcTransComplete(trans->m_id, GC_RESULT_OK);
    return 1;
}

// Serves a request of any kind. The address is handed over even when the result is a failure, so
// the transaction has to look at the result in its completion.
int OnServer(const void* record, void*) {   // 8
    if (CGcTransaction* trans = GcTransFindWaiting(TransId(record))) {
        const MsgLoginRecvServer msg = MsgLoginRecvServerDecode(record);
        static_assert(sizeof msg.address == GC_ADDRESS_BYTES);
        trans->OnServer(msg.address, msg.value);
        GcTransComplete(trans->m_id, msg.result);
    }
    return 1;
}

int OnFriend(const void* record, void*) {   // 10
    // A friend entry is news whether or not a request waits for it: the
    // log-in's list may come after the log-in has completed, and the server
    // tells of contacts made elsewhere. The record: result, value, key,
    // name, and the friend name, which this message does not carry.
    const MsgLoginRecvFriend msg = MsgLoginRecvFriendDecode(record);
    // Zeroed, so the friend name this message lacks reaches listeners as an empty string.
    GcFriendRecord event{};
    event.value = msg.value;
    std::memcpy(event.key, msg.key, sizeof event.key);
    std::memcpy(event.character, msg.name, sizeof event.character);
    GcClientEventPost(GC_CLIENT_EVENT_FRIEND, &event, sizeof event);
    return 1;
}

int OnFriendKey(const void* record, void*) {   // 11
    // The event's record is the message's fields as they stand.
    const MsgLoginRecvFriendKey msg = MsgLoginRecvFriendKeyDecode(record);
    // Counts the bytes from value to the end of the struct, which leaves out the fields in front
    // of it. A change to the message's layout stops the build here instead of changing the event
    // unnoticed.
    static_assert(sizeof msg - offsetof(MsgLoginRecvFriendKey, value) == 100);
    GcClientEventPost(GC_CLIENT_EVENT_FRIEND_KEY, &msg.value, sizeof msg - offsetof(MsgLoginRecvFriendKey, value));
    return 1;
}

int OnWhisper(const void* record, void*) {   // 12
    // The word, the name, the text with its terminator and no more.
    const MsgLoginRecvWhisper msg = MsgLoginRecvWhisperDecode(record);
    struct {
        uint32_t value;
        char16_t name[GC_CHARACTER_NAME_CHARS];
    } head;
    // 4 bytes of value and 20 characters of 2 bytes make 44 with no padding, so the text starts at
    // offset 44 of the event.
    static_assert(sizeof head.name == sizeof msg.name && sizeof head == 44);
    head.value = msg.value;
    std::memcpy(head.name, msg.name, sizeof head.name);
    // The text "hi" gives 2 + 1 = 3 characters and an event of 44 + 6 = 50 bytes. The minimum
    // keeps the copy inside the message's array.
    const uint32_t chars = std::min(StrLen(msg.text) + 1, uint32_t(std::size(msg.text)));
    std::vector<uint8_t> event(sizeof head + sizeof msg.text[0] * chars);
    std::memcpy(event.data(), &head, sizeof head);
    std::memcpy(event.data() + sizeof head, msg.text, sizeof msg.text[0] * chars);
    GcClientEventPost(GC_CLIENT_EVENT_WHISPER, event.data(), uint32_t(event.size()));
    return 1;
}

// The texts of the message, each at most its room.
constexpr uint32_t TEXT_CHARS = std::size(MsgLoginRecvTextEvent{}.text1);
// PostText copies TEXT_CHARS characters whatever the string's length, so both message texts must
// have that many and the event's first text must have room for them.
static_assert(std::size(MsgLoginRecvTextEvent{}.text2) == TEXT_CHARS && TEXT_CHARS <= std::size(GcTextEvent{}.first));

// Posts a text event of fixed size. A null text leaves its field zeroed, because make_unique
// clears the record. A text that is given must point to at least TEXT_CHARS characters, since the
// whole array is copied and not just the string.
void PostText(uint32_t a, uint32_t b, const char16_t* first, const char16_t* second) {
    auto event = std::make_unique<GcTextEvent>();
    event->a = a;
    event->b = b;
    if (first)
        std::memcpy(event->first, first, TEXT_CHARS * sizeof *first);
    if (second)
        std::memcpy(event->second, second, TEXT_CHARS * sizeof *second);
    GcClientEventPost(GC_CLIENT_EVENT_TEXT, event.get(), sizeof *event);
}

int OnServerText(const void* record, void*) {   // 13
    const MsgLoginRecvTextEvent msg = MsgLoginRecvTextEventDecode(record);
    PostText(msg.word1, msg.word2, msg.text1, msg.text2);
    return 1;
}

// Closes the list of stored messages. A non-zero word is posted as a text event without texts;
// otherwise the number of messages held is posted, and with none held there is no event at all.
int OnStoredMessagesEnd(const void* record, void*) {   // 19
    if (const uint32_t word = MsgLoginRecvStoredEndDecode(record).value) {
        PostText(word, 0, nullptr, nullptr);
    } else if (const uint32_t count = GcStoredMessageCount()) {
        GcClientEventPost(GC_CLIENT_EVENT_STORED_COUNT, &count, 4);
    }
    return 1;
}

// Login messages 16 and 18: {value, time, key, two names, text}.
GcStoredMessage StoredMessage(const void* record) {
    // Both messages have the one layout.
    static_assert(sizeof(MsgLoginRecvStoredMessage) == sizeof(MsgLoginRecvNewStoredMessage));
    // The decoder of message 16 reads message 18 as well, which the equal layouts allow.
    const MsgLoginRecvStoredMessage msg = MsgLoginRecvStoredMessageDecode(record);
    GcStoredMessage m{};
    m.value = msg.value;
    // The server sends seconds, while the stored record keeps a file time.
    m.time = TimeSecondsToFileTime(msg.time);
    std::memcpy(m.key, msg.key, sizeof m.key);
    StrCopy(m.first, msg.name1, GC_CHARACTER_NAME_CHARS);
    StrCopy(m.second, msg.name2, GC_CHARACTER_NAME_CHARS);
    StrCopy(m.text, msg.text, 256);
    return m;
}

// Adds the message quietly; the count is announced once, when the list ends.
int OnStoredMessage(const void* record, void*) {   // 16
    GcStoredMessageAdd(StoredMessage(record));
    return 1;
}

int OnNewStoredMessage(const void* record, void*) {   // 18
    const GcStoredMessage m = StoredMessage(record);
    // Added before the event, which carries only the key, so a listener can already look the
    // message up.
    GcStoredMessageAdd(m);
    GcClientEventPost(GC_CLIENT_EVENT_STORED_MESSAGE, m.key, sizeof m.key);
    return 1;
}

// Needs a waiting transaction of any kind but neither tells nor completes it. The words and
// product counts go straight into the account state.
int OnAccessWords(const void* record, void*) {   // 24
    if (!GcTransFindWaiting(TransId(record)))
        return 1;
    const MsgLoginRecvAccess msg = MsgLoginRecvAccessDecode(record);
    uint64_t a, b;
    std::memcpy(&a, msg.access1, 8);
    std::memcpy(&b, msg.access2, 8);
    GcSetAccessWords(a, b);
    // Limits the server's count to the bytes the message really holds.
    GcSetProductCounts(std::min(msg.productsCount, uint32_t(sizeof msg.products)), msg.products);
    // Carries no data: listeners read the new values from the account state, which is why both
    // setters run first.
    GcClientEventPost(GC_CLIENT_EVENT_ACCESS_WORDS, nullptr, 0);
    return 1;
}

// Posts the event only while a log-in (request 1) is waiting for its replies. The transaction gets
// the message first, so the stored status is already up to date when listeners hear of it.
int OnEmailStatus(const void* record, void*) {   // 20
    if (Deliver(record, {1})) {
        const uint32_t status = MsgLoginRecvValidationStatusDecode(record).status;
        GcClientEventPost(GC_CLIENT_EVENT_EMAIL_STATUS, &status, 4);
    }
    return 1;
}

int OnCompletingWithWords(const void* record, void*) {   // 27
    // No request list, so any waiting transaction may get this message. It is delivered before
    // completing, which lets a log-in keep the two words for its event; the result comes from the
    // message itself.
    if (CGcTransaction* trans = Deliver(record))
        GcTransComplete(trans->m_id, MsgLoginRecvResultWordsDecode(record).result);
    return 1;
}

int OnCartPrices(const void* record, void*) {   // 31
    // Two arrays of unequal count are a broken server.
    const MsgLoginRecvStoreCartPrices msg = MsgLoginRecvStoreCartPricesDecode(record);
    // The one case in these handlers that returns 0 instead of 1. The check comes before delivery,
    // so a transaction never sees arrays that do not pair up.
    if (msg.firstCount != msg.secondCount)
        return 0;
    Deliver(record, {35});
    return 1;
}

// Friend online and offline: the name, then the four numbers as words.
template <uint32_t EVENT>
int OnFriendState(const void* record, void*) {   // 32, 33
    // Both messages have the one layout.
    static_assert(sizeof(MsgLoginRecvFriendOnline) == sizeof(MsgLoginRecvFriendOffline));
    const MsgLoginRecvFriendOnline msg = MsgLoginRecvFriendOnlineDecode(record);
    // Built field by field because the message's numbers are widened to 32-bit words here. The
    // name takes 40 bytes and the four words 16, which gives the 56 checked below.
    struct {
        char16_t name[20];
        uint32_t value, number, byte1, byte2;
    } event;
    static_assert(sizeof event == 56);
    std::memcpy(event.name, msg.name, sizeof event.name);
    event.value = msg.value;
    event.number = msg.number;
    event.byte1 = msg.byte1;
    event.byte2 = msg.byte2;
    GcClientEventPost(EVENT, &event, sizeof event);
    return 1;
}

// Delivers to the listed requests and leaves them waiting. It suits data that comes in several
// messages, such as the characters of a log-in, where a different message ends the request.
template <uint32_t... REQUESTS>
int ToRequests(const void* record, void*) {
    Deliver(record, {REQUESTS...});
    return 1;
}

// Pairs a message id with its handler; the message's definition is looked up at registration.
struct Handler {
    uint32_t id;
    MsgHandler handler;
};

}  // namespace

// Builds the login channel's receive table. The hello, account data and data file handlers are the
// caller's; the others are defined above.
void GcLoginRecvRegister(MsgHandler onHello, MsgHandler onAccountData, MsgHandler onDataFile) {
    const Handler handlers[] = {
        {MSG_LOGIN_RECV_0, Ignore},
        {MSG_LOGIN_RECV_HELLO, onHello},
        {MSG_LOGIN_RECV_2, Ignore},
        {MSG_LOGIN_RECV_RESULT, OnResult},
        {MSG_LOGIN_RECV_TEXT, OnText},
        {MSG_LOGIN_RECV_CONTACT_DETAILS, OnCompleting<GC_REQUEST_GET_CONTACT>},
        {MSG_LOGIN_RECV_CHARACTER, ToRequests<GC_REQUEST_LOG_IN>},
        {MSG_LOGIN_RECV_SERVER, OnServer},
        {MSG_LOGIN_RECV_TRANSFER_SERVER, OnCompleting<GC_REQUEST_MAP_TRANSFER>},
        {MSG_LOGIN_RECV_FRIEND, OnFriend},
        {MSG_LOGIN_RECV_FRIEND_KEY, OnFriendKey},
        {MSG_LOGIN_RECV_WHISPER, OnWhisper},
        {MSG_LOGIN_RECV_TEXT_EVENT, OnServerText},
        {MSG_LOGIN_RECV_ACCOUNT_CONTENT, OnCompleting<GC_REQUEST_ACCOUNT_CONTENT>},
        {MSG_LOGIN_RECV_STORED_MESSAGE, OnStoredMessage},
        {MSG_LOGIN_RECV_ACCOUNT_DATA, onAccountData},
        {MSG_LOGIN_RECV_NEW_STORED_MESSAGE, OnNewStoredMessage},
        {MSG_LOGIN_RECV_STORED_END, OnStoredMessagesEnd},
        {MSG_LOGIN_RECV_VALIDATION_STATUS, OnEmailStatus},
        {MSG_LOGIN_RECV_ACCOUNT_BLOB, ToRequests<GC_REQUEST_LOG_IN>},
        {MSG_LOGIN_RECV_DATA_FILE_PIECE, onDataFile},
        {MSG_LOGIN_RECV_ACCESS, OnAccessWords},
        {MSG_LOGIN_RECV_DISTRICTS, OnCompleting<GC_REQUEST_DISTRICT_COUNTS>},
        {MSG_LOGIN_RECV_RESULT_WORDS, OnCompletingWithWords},
        {MSG_LOGIN_RECV_STORE_ORDER, ToRequests<GC_REQUEST_STORE_ORDER_BILLING, GC_REQUEST_STORE_ORDER_ACCOUNT, GC_REQUEST_STORE_CARD>},
        {MSG_LOGIN_RECV_STORE_CATALOGUE_END, ToRequests<GC_REQUEST_STORE_CATALOGUE>},
        {MSG_LOGIN_RECV_STORE_TOTALS, ToRequests<GC_REQUEST_STORE_CARD, GC_REQUEST_STORE_PHONE, GC_REQUEST_STORE_PRICE_CART>},
        {MSG_LOGIN_RECV_STORE_CART_PRICES, OnCartPrices},
        {MSG_LOGIN_RECV_FRIEND_ONLINE, OnFriendState<GC_CLIENT_EVENT_FRIEND_ONLINE>},
        {MSG_LOGIN_RECV_FRIEND_OFFLINE, OnFriendState<GC_CLIENT_EVENT_FRIEND_OFFLINE>},
        {MSG_LOGIN_RECV_LOGIN_VALUE, ToRequests<GC_REQUEST_LOG_IN>},
        {MSG_LOGIN_RECV_STORE_CATALOGUE_ROW, ToRequests<GC_REQUEST_STORE_CATALOGUE>},
        {MSG_LOGIN_RECV_STORE_PHONE_STATUS, ToRequests<GC_REQUEST_STORE_PHONE_STATUS>},
        {MSG_LOGIN_RECV_ACCOUNT_STATUS, ToRequests<GC_REQUEST_ACCOUNT_STATUS>},
    };
    const MsgTable server = MsgLoginServerTable();
    // Every message in the server's table needs a row here, so adding one to the table without a
    // handler, even Ignore, trips this check.
    ASSERT(server.count == sizeof handlers / sizeof handlers[0]);
    std::vector<MsgRecvRow> rows;
    for (const Handler& h : handlers) {
        // Definition and field count come from the server's table, so only the choice of handler
        // is made here. An id unknown to that table trips the assert.
        const MsgSendRow* row = MsgTableFind(server, h.id);
        ASSERT(row);
        rows.push_back(MsgRecvRow{row->def, row->count, h.handler});
    }
    const MsgTable client = MsgLoginClientTable();
    // The client's rows describe what is sent and the rows built above what is received.
    MsgChannelRegister(GC_LOGIN_CHANNEL, 0, client.rows, client.count, rows.data(), uint32_t(rows.size()));
}
