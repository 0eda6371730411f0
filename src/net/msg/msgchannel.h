// Message channels: the process-wide registry of every module's message
// tables, by channel number (0 game, 3 login) and owner key (0 on the
// client; a test server registers its mirrored tables under another key).
//
// Game modules register from static initialisers, so the registry is built
// on first use, whichever comes first. Registration, unregistration, acquire
// and release take the registry's lock; the row tables never change while a
// connection holds a channel, so decoding and encoding read them unlocked.
#pragma once

#include "base/rtl/mem/array.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/container/list.h"
#include "net/msg/msgdef.h"

#include <cstdint>

class MsgChannel : public CRefObject {
public:
    // One reference for the registry's list, one for every connection.
    TLink m_link;
    uint32_t m_channel = 0;
    uint32_t m_ownerKey = 0;
    uint32_t m_maxRecordBytes = 0;        // largest decoded record of the receive rows
    TArray<MsgSendRow> m_sendMsgs;       // by message id
    TArray<MsgRecvRow> m_recvMsgs;       // by message id
};

// Adds a module's tables to the channel (created on first use). Either table
// may be empty. Every refusal is fatal: an id registered twice, a row without
// word count or handler, an invalid definition, a decoded record above
// MSG_MAX_BUFFER_SIZE, or a connection holding the channel.
void MsgChannelRegister(uint32_t channel, uint32_t ownerKey, const MsgSendRow sendRows[],
                        uint32_t sendCount, const MsgRecvRow recvRows[], uint32_t recvCount);
// Takes the channel off the list; it goes once no connection holds it.
void MsgChannelUnregister(uint32_t channel, uint32_t ownerKey);
// A reference for a connection, and the record room the decoder needs; null
// and 0 when nothing is registered under the number and key.
MsgChannel* MsgChannelAcquire(uint32_t channel, uint32_t ownerKey, uint32_t* maxRecordBytes);
void MsgChannelRelease(MsgChannel* channel);

// A client module's two tables on a channel under owner key 0: what it
// sends, and what it receives with each row's handler from handlerOf. The
// client core drops its channels when it shuts down, so a module adds its
// tables again before every connection; nothing happens while the first row
// of its receive table is there already.
using MsgHandlerLookup = MsgHandler (*)(uint32_t id);
void MsgChannelRegisterModule(uint32_t channel, MsgTable sendTable, MsgTable recvTable, MsgHandlerLookup handlerOf);

// The receive row of an id; null when none is registered (outside input).
const MsgRecvRow* MsgChannelGetRecvRow(const MsgChannel* channel, uint32_t id);
// The send row of an id; a missing one is fatal (the program's own send).
const MsgSendRow* MsgChannelGetSendRow(const MsgChannel* channel, uint32_t id);
