/*
 * Decodes a message stream that may be cut at any byte, working as a resumable state machine.
 * MsgDecode finds a receive row by id, walks that row's descriptors and writes each field at a
 * running record offset, then calls the row's handler. Take and ReadLe share one progress count,
 * so a value cut by the end of a chunk goes on at the same descriptor in the next call. That
 * requires the caller to pass the same record, unchanged, until the message is whole.
 */
#include "net/msg/msgdecode.h"

#include "core/error/error.h"

#include <bit>
#include <cstring>

// Words, blobs and UTF-16 text go from the wire into the record as they
// stand, which is their value only on a little-endian machine.
static_assert(std::endian::native == std::endian::little, "the record is the wire's byte order");

namespace {

// The unread part of the current chunk: Take and ReadLe move p forward, never past end.
struct Reader {
    const uint8_t* p;
    const uint8_t* end;
};

// Copies the rest of a value of `want` bytes into dst; false, with what was
// there copied and counted in progress, when the chunk ends first.
inline bool Take(Reader& in, uint8_t* dst, uint32_t want, uint32_t& progress) {
    uint32_t need = want - progress;
    size_t avail = size_t(in.end - in.p);
    // Also true for a need of 0 at the end of the chunk, so an empty string or array completes
    // without waiting for more input.
    if (avail >= need) {
        // memcpy must not be given a null pointer even for 0 bytes, and an empty chunk may have
        // one.
        if (need)
            std::memcpy(dst + progress, in.p, need);
        in.p += need;
        progress = 0;
        return true;
    }
    if (avail)
        std::memcpy(dst + progress, in.p, avail);
    // With want 12 and 5 bytes left, progress becomes 5 and the next call asks for the other 7.
    progress += uint32_t(avail);
    in.p = in.end;
    return false;
}

// A little-endian integer of 1 to 4 bytes, assembled across chunks in value.
inline bool ReadLe(Reader& in, uint32_t want, uint32_t& value, uint32_t& progress, uint32_t* out) {
    // The fast path needs the whole value in this chunk and none of it read earlier; it leaves
    // value at 0 for the next integer. It reads b[0] unchecked, so want must be at least 1.
    if (!progress && size_t(in.end - in.p) >= want) {
        const uint8_t* b = in.p;
        uint32_t v = b[0];
        if (want > 1)
            v |= uint32_t(b[1]) << 8;
        if (want > 2)
            v |= uint32_t(b[2]) << 16;
        if (want > 3)
            v |= uint32_t(b[3]) << 24;
        in.p += want;
        *out = v;
        return true;
    }
    while (progress < want) {
        if (in.p == in.end)
            return false;
        // Bytes 0x34 and 0x12 in separate chunks give 0x34 first, then 0x1234.
        value |= uint32_t(*in.p++) << (8 * progress);
        ++progress;
    }
    *out = value;
    // The next integer is ORed into value, so it has to start from 0.
    value = 0;
    progress = 0;
    return true;
}

// memcpy because a blob of, say, 5 bytes leaves the fields after it unaligned.
inline void Store32(uint8_t* at, uint32_t value) { std::memcpy(at, &value, sizeof(value)); }

}  // namespace

void MsgDecoderReset(MsgDecoder* decoder) {
    ASSERT(decoder);
    *decoder = MsgDecoder{};
}

bool MsgDecode(MsgDecoder* decoder, const MsgChannel* channel, void* record,
               uint32_t recordBytes, const void* data, uint32_t bytes, void* context) {
    ASSERT(decoder);
    ASSERT(channel);
    ASSERT(record);
    ASSERT(data || !bytes);
    // Registration bounded every write of every definition by this size.
    ASSERT(recordBytes >= channel->m_maxRecordBytes);

    Reader in{static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes};
    uint8_t* rec = static_cast<uint8_t*>(record);
    // Work goes on in a copy that is stored only when the call returns true. During a handler call
    // *decoder still holds the state from before this chunk.
    MsgDecoder s = *decoder;

    for (;;) {
        if (!s.row) {
            if (in.p == in.end)
                break;
            uint32_t id;
            if (!ReadLe(in, 2, s.value, s.progress, &id))
                break;
            // The sender may mark the top bit; no definition has it.
            id &= MSG_ID_LIMIT - 1;
            s.row = MsgChannelGetRecvRow(channel, id);
            if (!s.row)
                return false;
            Store32(rec, id);
            s.write = sizeof(uint32_t);
            // Word 0 of a definition is the id, so fields start at 1; a row with count 1 goes
            // straight to its handler.
            s.desc = 1;
            s.itemStart = 0;
            s.itemsLeft = 0;
            s.stage = 0;
        }

        const MsgDef* def = s.row->def;
        const uint32_t words = s.row->count;
        while (s.desc < words) {
            const uint32_t desc = def[s.desc];
            const uint32_t count = MSG_FIELD_COUNT_GET(desc);
            uint32_t v;
            switch (MSG_FIELD_TYPE_GET(desc)) {
                case MSG_FIELD_U32:
                case MSG_FIELD_WORDS1:
                    if (!Take(in, rec + s.write, 4, s.progress))
                        goto needMore;
                    s.write += 4;
                    break;
                case MSG_FIELD_WORDS2:
                    if (!Take(in, rec + s.write, 8, s.progress))
                        goto needMore;
                    s.write += 8;
                    break;
                case MSG_FIELD_WORDS3:
                    if (!Take(in, rec + s.write, 12, s.progress))
                        goto needMore;
                    s.write += 12;
                    break;
                case MSG_FIELD_INT:
                case MSG_FIELD_INT_X:
                    if (!ReadLe(in, count, s.value, s.progress, &v))
                        goto needMore;
                    // The wire may carry 1 to 4 bytes, but the record always gets a zero-extended
                    // 4-byte word.
                    Store32(rec + s.write, v);
                    s.write += 4;
                    break;
                case MSG_FIELD_BLOB:
                case MSG_FIELD_BLOB_X:
                    if (!Take(in, rec + s.write, count, s.progress))
                        goto needMore;
                    s.write += count;
                    break;
                case MSG_FIELD_ARRAY_COUNT:
                    if (!ReadLe(in, 2, s.value, s.progress, &v))
                        goto needMore;
                    if (v > count)
                        return false;
                    Store32(rec + s.write, v);
                    s.write += 4;
                    // With shift 2, a maximum of 10 and 3 elements sent, 12 bytes are read and 40
                    // are reserved.
                    s.varBytes = v << MSG_FIELD_INDEX_GET(desc);
                    s.varMaxBytes = count << MSG_FIELD_INDEX_GET(desc);
                    break;
                case MSG_FIELD_VARBLOB:
                case MSG_FIELD_VARBLOB_X:
                    if (!Take(in, rec + s.write, s.varBytes, s.progress))
                        goto needMore;
                    // Advancing by the maximum keeps later fields at fixed offsets; the unused
                    // room is not written.
                    s.write += s.varMaxBytes;
                    break;
                case MSG_FIELD_STRING:
                    // The stage stops a resumed call from reading the length again out of the
                    // string's data.
                    if (!s.stage) {
                        if (!ReadLe(in, 2, s.value, s.progress, &v))
                            goto needMore;
                        // The room keeps one unit for the terminator.
                        if (v >= count)
                            return false;
                        s.varBytes = v * 2;
                        s.stage = 1;
                    }
                    if (!Take(in, rec + s.write, s.varBytes, s.progress))
                        goto needMore;
                    // For a count of 8, at most 7 units (14 bytes) arrive and the terminator takes
                    // bytes 14 and 15 at the latest.
                    rec[s.write + s.varBytes] = 0;
                    rec[s.write + s.varBytes + 1] = 0;
                    s.write += count * 2;
                    s.stage = 0;
                    break;
                case MSG_FIELD_STRUCT:
                    if (!ReadLe(in, 1, s.value, s.progress, &v))
                        goto needMore;
                    if (v > count)
                        return false;
                    Store32(rec + s.write, v);
                    s.write += 4;
                    if (!v) {
                        // Every descriptor after the struct belongs to its items, so with no items
                        // the message is complete.
                        s.desc = words;
                        continue;
                    }
                    s.itemStart = s.desc + 1;
                    s.itemsLeft = v - 1;
                    break;
                default:
                    // Registration refuses every other type.
                    ASSERT_NO_DEFAULT(desc);
            }
            // At the last descriptor, go back for the next item. With 3 items itemsLeft starts at
            // 2, giving two returns to itemStart, while write runs on so that items lie one after
            // another.
            if (++s.desc == words && s.itemsLeft) {
                --s.itemsLeft;
                s.desc = s.itemStart;
            }
        }

        // A whole message: the record is the handler's until it returns.
        MsgHandler handler = s.row->dispatch;
        // Cleared first, so that the next pass, or the next chunk, starts with a new id.
        s.row = nullptr;
        if (!handler(rec, context))
            return false;
    }

needMore:
    *decoder = s;
    return true;
}
