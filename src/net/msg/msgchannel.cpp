/*
 * Keeps one locked list of channels, each with a send and a receive table indexed by message id,
 * in which a word count of 0 marks a free slot. Registration fills the tables; a connection then
 * acquires a counted reference, looks rows up without the lock and releases the reference when
 * done. Registering into a channel asserts that the list's reference is the sole one, so tables go
 * in before the first acquire or after the last release.
 */
#include "net/msg/msgchannel.h"

#include "core/error/error.h"
#include "base/rtl/mem/lock.h"

#include <vector>

namespace {

// The registry lives in a function-local static: static initialisers of the
// game modules register into it before main, in no fixed order, so it must
// exist on first use. At process exit it drops the list's references;
// channels a connection still holds stay with it.
struct MsgRegistry {
    Lock lock;
    TList<MsgChannel> channels{&MsgChannel::m_link};

    MsgRegistry() { LockInit(&lock); }
    ~MsgRegistry() {
        while (MsgChannel* channel = channels.Head()) {
            // Unlinked first, because the release may destroy the channel and the link inside it.
            channel->m_link.Unlink();
            channel->Release();
        }
        LockDestroy(&lock);
    }
};

MsgRegistry& Registry() {
    static MsgRegistry s_registry;
    return s_registry;
}

// Leaves the lock on every way out, a test's expected assertion included.
class RegistryLock {
public:
    RegistryLock() : m_registry(Registry()) { LockEnter(&m_registry.lock); }
    ~RegistryLock() { LockLeave(&m_registry.lock); }
    RegistryLock(const RegistryLock&) = delete;
    RegistryLock& operator=(const RegistryLock&) = delete;
    MsgRegistry& Get() { return m_registry; }

private:
    MsgRegistry& m_registry;
};

MsgChannel* FindChannel(MsgRegistry& registry, uint32_t channel, uint32_t ownerKey) {
    for (MsgChannel* c = registry.channels.Head(); c; c = registry.channels.Next(c))
        if (c->m_channel == channel && c->m_ownerKey == ownerKey)
            return c;
    return nullptr;
}

// Makes room for the highest id in msgs and checks each row before its id is used as an index. Ids
// 2 and 5 in an empty table give 6 slots, with the count of each still 0 until the caller copies
// the rows in. The table never shrinks here.
template <class Row>
void GrowRows(TArray<Row>* rows, const Row msgs[], uint32_t count) {
    uint32_t slots = rows->Count();
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT(msgs[i].count);
        ASSERT(msgs[i].def);
        ASSERT(msgs[i].def[0] < MSG_ID_LIMIT);
        if (msgs[i].def[0] >= slots)
            slots = msgs[i].def[0] + 1;
    }
    uint32_t old = rows->Count();
    if (slots > old) {
        rows->SetCountAlloc(slots, slots);
        for (uint32_t k = old; k < slots; ++k)
            (*rows)[k] = Row{};
    }
}

}  // namespace

void MsgChannelRegister(uint32_t channel, uint32_t ownerKey, const MsgSendRow sendRows[],
                        uint32_t sendCount, const MsgRecvRow recvRows[], uint32_t recvCount) {
    ASSERT(sendRows || !sendCount);
    ASSERT(recvRows || !recvCount);
    RegistryLock guard;
    MsgRegistry& registry = guard.Get();

    MsgChannel* c = FindChannel(registry, channel, ownerKey);
    if (!c) {
        c = new MsgChannel;
        c->m_channel = channel;
        c->m_ownerKey = ownerKey;
        // This reference belongs to the list; the destructor or MsgChannelUnregister gives it
        // back.
        c->AddRef();
        registry.channels.Link(c, LIST_LINK_BEFORE);
    }
    // Decoders and encoders read the rows without the lock.
    ASSERT_MSG(c->RefCount() == 1, "channel->GetRefCount() == 1");

    GrowRows(&c->m_sendMsgs, sendRows, sendCount);
    GrowRows(&c->m_recvMsgs, recvRows, recvCount);

    const uint32_t sendLimit = MsgFieldLimit(channel, ownerKey, true);
    for (uint32_t i = 0; i < sendCount; ++i) {
        const MsgSendRow* src = &sendRows[i];
        // Copies the row but not its definition: def goes on pointing at the caller's words, which
        // must outlive the channel.
        MsgSendRow* dst = &c->m_sendMsgs[src->def[0]];
        // A slot in use means the id was registered before, by another module or earlier in this
        // same table.
        ASSERT(!dst->count);
        *dst = *src;
        uint32_t bytes = MsgDefCalcRecordBytes(src->def, src->count, sendLimit);
        ASSERT(bytes <= MSG_MAX_BUFFER_SIZE);
    }

    const uint32_t recvLimit = MsgFieldLimit(channel, ownerKey, false);
    for (uint32_t i = 0; i < recvCount; ++i) {
        const MsgRecvRow* src = &recvRows[i];
        ASSERT(src->dispatch);
        MsgRecvRow* dst = &c->m_recvMsgs[src->def[0]];
        ASSERT(!dst->count);
        *dst = *src;
        uint32_t bytes = MsgDefCalcRecordBytes(src->def, src->count, recvLimit);
        ASSERT(bytes <= MSG_MAX_BUFFER_SIZE);
        // Grows over all registrations of the channel, since one record buffer has to hold
        // whichever message arrives.
        if (bytes > c->m_maxRecordBytes)
            c->m_maxRecordBytes = bytes;
    }
}

void MsgChannelUnregister(uint32_t channel, uint32_t ownerKey) {
    RegistryLock guard;
    MsgChannel* c = FindChannel(guard.Get(), channel, ownerKey);
    if (!c)
        return;
    // From here FindChannel no longer sees the channel, so registering the same number and key
    // again makes a new one while connections keep reading the old.
    c->m_link.Unlink();
    c->Release();
}

MsgChannel* MsgChannelAcquire(uint32_t channel, uint32_t ownerKey, uint32_t* maxRecordBytes) {
    ASSERT(maxRecordBytes);
    RegistryLock guard;
    MsgChannel* c = FindChannel(guard.Get(), channel, ownerKey);
    if (!c) {
        *maxRecordBytes = 0;
        return nullptr;
    }
    // Counted before the lock is left; otherwise an unregistration between the search and the
    // count could drop the last reference.
    c->AddRef();
    *maxRecordBytes = c->m_maxRecordBytes;
    return c;
}

void MsgChannelRelease(MsgChannel* channel) {
    ASSERT(channel);
    // The lock keeps the count steady while MsgChannelRegister checks it and changes the tables.
    RegistryLock guard;
    channel->Release();
}

const MsgRecvRow* MsgChannelGetRecvRow(const MsgChannel* channel, uint32_t id) {
    ASSERT(channel);
    if (id >= channel->m_recvMsgs.Count())
        return nullptr;
    const MsgRecvRow* row = &channel->m_recvMsgs[id];
    // Ids between registered ones have a slot too, so being inside the table is not enough.
    return row->count ? row : nullptr;
}

const MsgSendRow* MsgChannelGetSendRow(const MsgChannel* channel, uint32_t messageId) {
    ASSERT(channel);
    ASSERT(messageId < channel->m_sendMsgs.Count());
    const MsgSendRow* sendMsg = &channel->m_sendMsgs[messageId];
    ASSERT(sendMsg->count);
    return sendMsg;
}

void MsgChannelRegisterModule(uint32_t channel, MsgTable sendTable, MsgTable recvTable, MsgHandlerLookup handlerOf) {
    ASSERT(handlerOf);
    if (recvTable.count) {
        uint32_t maxBytes = 0;
        MsgChannel* held = MsgChannelAcquire(channel, 0, &maxBytes);
        const bool registered = held && MsgChannelGetRecvRow(held, recvTable.rows[0].def[0]);
        // The probe's own reference has to go before the registration below, which accepts no
        // holder besides the list.
        if (held)
            MsgChannelRelease(held);
        if (registered)
            return;
    }
    // A temporary is enough: MsgChannelRegister copies the rows, and their definitions stay with
    // the module's table.
    std::vector<MsgRecvRow> rows(recvTable.count);
    for (uint32_t k = 0; k < recvTable.count; ++k) {
        const MsgSendRow& row = recvTable.rows[k];
        rows[k] = MsgRecvRow{row.def, row.count, handlerOf(row.def[0])};
    }
    MsgChannelRegister(channel, 0, sendTable.rows, sendTable.count, rows.data(), uint32_t(rows.size()));
}
