#include "net/cli/gcloginrecv.h"

#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "core/error/error.h"
#include "net/cli/gcaccount.h"
#include "net/cli/gcmsgdefs.h"
#include "net/cli/gctrans.h"
#include "net/msg/msgchannel.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t NAME_BYTES = 20 * 2;

uint32_t Load32(const void* record, uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, 4);
    return v;
}

const uint8_t* At(const void* record, uint32_t offset) { return static_cast<const uint8_t*>(record) + offset; }

uint32_t TransId(const void* record) { return Load32(record, 4); }

// Hands the message to the transaction it names when that waits for its
// reply and is one of the requests (none given: any).
CGcTransaction* Deliver(const void* record, std::initializer_list<uint32_t> requests = {}) {
    CGcTransaction* trans = GcTransFindWaiting(TransId(record));
    if (!trans)
        return nullptr;
    if (requests.size() && std::find(requests.begin(), requests.end(), trans->Request()) == requests.end())
        return nullptr;
    trans->OnMessage(Load32(record, 0), record);
    return trans;
}

int Ignore(const void*, void*) { return 1; }

int OnResult(const void* record, void*) {   // 3
    GcTransComplete(TransId(record), Load32(record, 8));
    return 1;
}

int OnText(const void* record, void*) {   // 4
    if (CGcTransaction* trans = GcTransFindWaiting(TransId(record))) {
        // The decoder terminates strings within their room.
        trans->OnText(reinterpret_cast<const char16_t*>(At(record, 8)));
    }
    return 1;
}

// Replies that answer one request and complete it.
template <uint32_t REQUEST>
int OnCompleting(const void* record, void*) {   // 5, 9, 14, 26
    if (CGcTransaction* trans = Deliver(record, {REQUEST}))
        GcTransComplete(trans->m_id, GC_RESULT_OK);
    return 1;
}

int OnServer(const void* record, void*) {   // 8
    if (CGcTransaction* trans = GcTransFindWaiting(TransId(record))) {
        trans->OnServer(At(record, 12), Load32(record, 8));
        GcTransComplete(trans->m_id, Load32(record, 36));
    }
    return 1;
}

int OnFriend(const void* record, void*) {   // 10
    if (!GcTransFindWaiting(TransId(record)))
        return 1;
    // The friend event's record: result, value, key, name, and the friend
    // name, which this message does not carry.
    uint8_t event[104] = {};
    std::memcpy(event + 4, At(record, 8), 4 + 16 + NAME_BYTES);
    GcClientEventPost(GC_CLIENT_EVENT_FRIEND, event, sizeof event);
    return 1;
}

int OnFriendKey(const void* record, void*) {   // 11
    GcClientEventPost(GC_CLIENT_EVENT_FRIEND_KEY, At(record, 4), 4 + 16 + 2 * NAME_BYTES);
    return 1;
}

int OnWhisper(const void* record, void*) {   // 12
    // The word, the name, the text with its terminator and no more.
    const auto* text = reinterpret_cast<const char16_t*>(At(record, 8 + NAME_BYTES));
    const uint32_t chars = StrLen(text) + 1;
    std::vector<uint8_t> event(4 + NAME_BYTES + 2 * size_t(std::min(chars, 256u)));
    std::memcpy(event.data(), At(record, 4), event.size());
    GcClientEventPost(GC_CLIENT_EVENT_WHISPER, event.data(), uint32_t(event.size()));
    return 1;
}

// Client event 46: two words and two texts at 512 characters each.
void PostText(uint32_t a, uint32_t b, const uint8_t* first, const uint8_t* second) {
    std::vector<uint8_t> event(8 + 2 * 1024, 0);
    std::memcpy(event.data(), &a, 4);
    std::memcpy(event.data() + 4, &b, 4);
    if (first)
        std::memcpy(event.data() + 8, first, 512);
    if (second)
        std::memcpy(event.data() + 8 + 1024, second, 512);
    GcClientEventPost(GC_CLIENT_EVENT_TEXT, event.data(), uint32_t(event.size()));
}

int OnServerText(const void* record, void*) {   // 13
    PostText(Load32(record, 4), Load32(record, 8), At(record, 12), At(record, 12 + 512));
    return 1;
}

int OnStoredMessagesEnd(const void* record, void*) {   // 19
    if (const uint32_t word = Load32(record, 4)) {
        PostText(word, 0, nullptr, nullptr);
    } else if (const uint32_t count = GcStoredMessageCount()) {
        GcClientEventPost(GC_CLIENT_EVENT_STORED_COUNT, &count, 4);
    }
    return 1;
}

// Login messages 16 and 18: {value, time, key, two names, text}.
GcStoredMessage StoredMessage(const void* record) {
    GcStoredMessage m{};
    m.value = Load32(record, 4);
    m.time = TimeSecondsToFileTime(Load32(record, 8));
    std::memcpy(m.key, At(record, 12), sizeof m.key);
    StrCopy(m.first, reinterpret_cast<const char16_t*>(At(record, 28)), GC_CHARACTER_NAME_CHARS);
    StrCopy(m.second, reinterpret_cast<const char16_t*>(At(record, 68)), GC_CHARACTER_NAME_CHARS);
    StrCopy(m.text, reinterpret_cast<const char16_t*>(At(record, 108)), 256);
    return m;
}

int OnStoredMessage(const void* record, void*) {   // 16
    GcStoredMessageAdd(StoredMessage(record));
    return 1;
}

int OnNewStoredMessage(const void* record, void*) {   // 18
    const GcStoredMessage m = StoredMessage(record);
    GcStoredMessageAdd(m);
    GcClientEventPost(GC_CLIENT_EVENT_STORED_MESSAGE, m.key, sizeof m.key);
    return 1;
}

int OnAccessWords(const void* record, void*) {   // 24
    if (!GcTransFindWaiting(TransId(record)))
        return 1;
    uint64_t a, b;
    std::memcpy(&a, At(record, 8), 8);
    std::memcpy(&b, At(record, 16), 8);
    GcSetAccessWords(a, b);
    GcSetProductCounts(std::min(Load32(record, 24), 200u), At(record, 28));
    GcClientEventPost(GC_CLIENT_EVENT_ACCESS_WORDS, nullptr, 0);
    return 1;
}

int OnEmailStatus(const void* record, void*) {   // 20
    if (Deliver(record, {1})) {
        const uint32_t status = Load32(record, 8);
        GcClientEventPost(GC_CLIENT_EVENT_EMAIL_STATUS, &status, 4);
    }
    return 1;
}

int OnCompletingWithWords(const void* record, void*) {   // 27
    if (CGcTransaction* trans = Deliver(record))
        GcTransComplete(trans->m_id, Load32(record, 16));
    return 1;
}

int OnCartPrices(const void* record, void*) {   // 31
    // Two arrays of unequal count are a broken server.
    if (Load32(record, 8) != Load32(record, 12 + 64))
        return 0;
    Deliver(record, {35});
    return 1;
}

// Friend online and offline: the name, then the four numbers as words.
template <uint32_t EVENT>
int OnFriendState(const void* record, void*) {   // 32, 33
    uint8_t event[NAME_BYTES + 16];
    std::memcpy(event, At(record, 20), NAME_BYTES);
    std::memcpy(event + NAME_BYTES, At(record, 4), 16);
    GcClientEventPost(EVENT, event, sizeof event);
    return 1;
}

template <uint32_t... REQUESTS>
int ToRequests(const void* record, void*) {
    Deliver(record, {REQUESTS...});
    return 1;
}

struct Handler {
    uint32_t id;
    MsgHandler handler;
};

}  // namespace

void GcLoginRecvRegister(MsgHandler onHello, MsgHandler onAccountData, MsgHandler onDataFile) {
    const Handler handlers[] = {
        {0, Ignore},
        {1, onHello},
        {2, Ignore},
        {3, OnResult},
        {4, OnText},
        {5, OnCompleting<10>},
        {7, ToRequests<1>},
        {8, OnServer},
        {9, OnCompleting<15>},
        {10, OnFriend},
        {11, OnFriendKey},
        {12, OnWhisper},
        {13, OnServerText},
        {14, OnCompleting<11>},
        {16, OnStoredMessage},
        {17, onAccountData},
        {18, OnNewStoredMessage},
        {19, OnStoredMessagesEnd},
        {20, OnEmailStatus},
        {22, ToRequests<1>},
        {23, onDataFile},
        {24, OnAccessWords},
        {26, OnCompleting<14>},
        {27, OnCompletingWithWords},
        {28, ToRequests<30, 31, 32>},
        {29, ToRequests<29>},
        {30, ToRequests<32, 33, 35>},
        {31, OnCartPrices},
        {32, OnFriendState<GC_CLIENT_EVENT_FRIEND_ONLINE>},
        {33, OnFriendState<GC_CLIENT_EVENT_FRIEND_OFFLINE>},
        {34, ToRequests<1>},
        {35, ToRequests<29>},
        {36, ToRequests<34>},
        {38, ToRequests<37>},
    };
    const MsgTable server = MsgLoginServerTable();
    ASSERT(server.count == sizeof handlers / sizeof handlers[0]);
    std::vector<MsgRecvRow> rows;
    for (const Handler& h : handlers) {
        const MsgSendRow* row = MsgTableFind(server, h.id);
        ASSERT(row);
        rows.push_back(MsgRecvRow{row->def, row->count, h.handler});
    }
    const MsgTable client = MsgLoginClientTable();
    MsgChannelRegister(GC_LOGIN_CHANNEL, 0, client.rows, client.count, rows.data(), uint32_t(rows.size()));
}
