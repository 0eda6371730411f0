#include "net/msg/msgencode.h"

#include "core/error/error.h"

#include <bit>
#include <cstdio>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the record is the wire's byte order");

namespace {

[[noreturn]] void MsgDefErr(uint32_t id, int line) {
    static thread_local char s_text[32];
    std::snprintf(s_text, sizeof(s_text), "MsgDefErr: %u", id & (MSG_ID_LIMIT - 1));
    ErrorAssert(s_text, __FILE__, line);
}

inline uint32_t Load32(const uint8_t* at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

// The low `bytes` (1 to 4) bytes of value, little-endian.
inline uint8_t* PutLe(uint8_t* o, uint32_t value, uint32_t bytes) {
    o[0] = uint8_t(value);
    if (bytes > 1)
        o[1] = uint8_t(value >> 8);
    if (bytes > 2)
        o[2] = uint8_t(value >> 16);
    if (bytes > 3)
        o[3] = uint8_t(value >> 24);
    return o + bytes;
}

// UTF-16 units before the terminator, looking at no more than max units;
// max when there is none among them. No unit beyond the terminator is read.
inline uint32_t StrLen16Exact(const uint8_t* text, uint32_t max) {
    uint32_t len = 0;
    while (len < max && (text[2 * len] | text[2 * len + 1]))
        ++len;
    return len;
}

// Copies a record's string to out and returns its length: the units before
// the terminator, looking at no more than max. Inside a record all max units
// may be read, and out has room for all of them (the wire form is never
// longer than the record), so whole words are copied while the terminator
// is looked for, and what follows it is written over by the next field.
inline uint32_t CopyString16(uint8_t* out, const uint8_t* text, uint32_t max) {
    uint32_t len = 0;
    // Four units at a time: a zero unit is the lowest lane that borrows when
    // one is taken from every lane.
    for (; len + 4 <= max; len += 4) {
        uint64_t units;
        std::memcpy(&units, text + 2 * len, sizeof(units));
        std::memcpy(out + 2 * len, &units, sizeof(units));
        uint64_t zeros = (units - 0x0001000100010001ull) & ~units & 0x8000800080008000ull;
        if (zeros)
            return len + uint32_t(std::countr_zero(zeros) >> 4);
    }
    uint32_t rest = StrLen16Exact(text + 2 * len, max - len);
    std::memcpy(out + 2 * len, text + 2 * len, 2 * rest);
    return len + rest;
}

// The record room of the fields [first, last), for the struct's items.
uint32_t ItemBytes(const MsgDef* cmds, uint32_t first, uint32_t last) {
    uint32_t bytes = 0;
    uint32_t varMax = 0;
    for (uint32_t i = first; i < last; ++i) {
        uint32_t count = MSG_FIELD_COUNT_GET(cmds[i]);
        switch (MSG_FIELD_TYPE_GET(cmds[i])) {
            case MSG_FIELD_WORDS2: bytes += 8; break;
            case MSG_FIELD_WORDS3: bytes += 12; break;
            case MSG_FIELD_BLOB:
            case MSG_FIELD_BLOB_X: bytes += count; break;
            case MSG_FIELD_STRING: bytes += 2 * count; break;
            case MSG_FIELD_VARBLOB:
            case MSG_FIELD_VARBLOB_X: bytes += varMax; break;
            case MSG_FIELD_ARRAY_COUNT:
                varMax = count << MSG_FIELD_INDEX_GET(cmds[i]);
                bytes += 4;
                break;
            default: bytes += 4; break;
        }
    }
    return bytes;
}

// The walk over a record. Each field must lie inside the record (pos never
// passes bytes); the registration bounded every definition, so the output
// stays within MSG_MAX_BUFFER_SIZE.
struct RecordWalk {
    const uint8_t* rec;
    uint32_t bytes;
    uint32_t pos;
    uint8_t* out;
    uint32_t id;
    uint32_t varBytes;
    uint32_t varMax;
};

inline void NeedRoom(const RecordWalk& w, uint32_t room) {
    if (room > w.bytes - w.pos)
        MsgDefErr(w.id, __LINE__);
}

// A field whose bytes go out as they stand in the record.
inline void CopyField(RecordWalk& w, const uint8_t* at, uint32_t bytes) {
    NeedRoom(w, bytes);
    std::memcpy(w.out, at, bytes);
    w.out += bytes;
    w.pos += bytes;
}

// Writes the fields [first, last); stops at a struct and returns its index,
// or last.
uint32_t EncodeRecordFields(RecordWalk& w, const MsgDef* cmds, uint32_t first, uint32_t last) {
    for (uint32_t i = first; i < last; ++i) {
        const uint32_t* cmd = &cmds[i];
        const uint32_t count = MSG_FIELD_COUNT_GET(*cmd);
        const uint8_t* at = w.rec + w.pos;
        switch (MSG_FIELD_TYPE_GET(*cmd)) {
            case MSG_FIELD_U32:
            case MSG_FIELD_WORDS1:
                CopyField(w, at, 4);
                break;
            case MSG_FIELD_WORDS2:
                CopyField(w, at, 8);
                break;
            case MSG_FIELD_WORDS3:
                CopyField(w, at, 12);
                break;
            case MSG_FIELD_INT:
            case MSG_FIELD_INT_X:
                NeedRoom(w, 4);
                w.out = PutLe(w.out, Load32(at), count);
                w.pos += 4;
                break;
            case MSG_FIELD_BLOB:
            case MSG_FIELD_BLOB_X:
                CopyField(w, at, count);
                break;
            case MSG_FIELD_ARRAY_COUNT: {
                NeedRoom(w, 4);
                uint32_t varBytes = Load32(at);
                uint32_t maxVarBytes = count;
                ASSERT(varBytes <= maxVarBytes);
                w.out = PutLe(w.out, varBytes, 2);
                w.varBytes = varBytes << MSG_FIELD_INDEX_GET(*cmd);
                w.varMax = count << MSG_FIELD_INDEX_GET(*cmd);
                w.pos += 4;
                break;
            }
            case MSG_FIELD_VARBLOB:
            case MSG_FIELD_VARBLOB_X:
                NeedRoom(w, w.varMax);
                std::memcpy(w.out, at, w.varBytes);
                w.out += w.varBytes;
                w.pos += w.varMax;
                break;
            case MSG_FIELD_STRING: {
                NeedRoom(w, 2 * count);
                uint32_t strLen = CopyString16(w.out + 2, at, count);
                ASSERT(strLen < MSG_FIELD_COUNT_GET(*cmd));
                w.out = PutLe(w.out, strLen, 2);
                w.out += 2 * strLen;
                w.pos += 2 * count;
                break;
            }
            case MSG_FIELD_STRUCT:
                return i;
            default:
                ASSERT_NO_DEFAULT(*cmd);
        }
    }
    return last;
}

struct DwordWalk {
    const uintptr_t* msg;
    const uintptr_t* end;
    uint8_t* out;
    uint32_t id;
    uint32_t varBytes;
};

inline uintptr_t NextDword(DwordWalk& w) {
    if (w.msg == w.end)
        MsgDefErr(w.id, __LINE__);
    return *w.msg++;
}

uint32_t EncodeDwordFields(DwordWalk& w, const MsgDef* cmds, uint32_t first, uint32_t last) {
    for (uint32_t i = first; i < last; ++i) {
        const uint32_t* cmd = &cmds[i];
        const uint32_t count = MSG_FIELD_COUNT_GET(*cmd);
        switch (MSG_FIELD_TYPE_GET(*cmd)) {
            case MSG_FIELD_U32:
            case MSG_FIELD_WORDS1:
                w.out = PutLe(w.out, uint32_t(NextDword(w)), 4);
                break;
            case MSG_FIELD_WORDS2:
                for (int k = 0; k < 2; ++k)
                    w.out = PutLe(w.out, uint32_t(NextDword(w)), 4);
                break;
            case MSG_FIELD_WORDS3:
                for (int k = 0; k < 3; ++k)
                    w.out = PutLe(w.out, uint32_t(NextDword(w)), 4);
                break;
            case MSG_FIELD_INT:
            case MSG_FIELD_INT_X:
                w.out = PutLe(w.out, uint32_t(NextDword(w)), count);
                break;
            case MSG_FIELD_BLOB:
            case MSG_FIELD_BLOB_X: {
                auto* data = reinterpret_cast<const uint8_t*>(NextDword(w));
                ASSERT(data);
                std::memcpy(w.out, data, count);
                w.out += count;
                break;
            }
            case MSG_FIELD_ARRAY_COUNT: {
                const uintptr_t* msg = w.msg;
                NextDword(w);
                ASSERT(*msg <= MSG_FIELD_COUNT_GET(*cmd));
                w.out = PutLe(w.out, uint32_t(*msg), 2);
                w.varBytes = uint32_t(*msg) << MSG_FIELD_INDEX_GET(*cmd);
                break;
            }
            case MSG_FIELD_VARBLOB:
            case MSG_FIELD_VARBLOB_X: {
                auto* data = reinterpret_cast<const uint8_t*>(NextDword(w));
                ASSERT(data || !w.varBytes);
                if (w.varBytes)
                    std::memcpy(w.out, data, w.varBytes);
                w.out += w.varBytes;
                break;
            }
            case MSG_FIELD_STRING: {
                auto* text = reinterpret_cast<const uint8_t*>(NextDword(w));
                ASSERT(text);
                uint32_t strLen = StrLen16Exact(text, count);
                ASSERT(strLen < MSG_FIELD_COUNT_GET(*cmd));
                w.out = PutLe(w.out, strLen, 2);
                std::memcpy(w.out, text, 2 * strLen);
                w.out += 2 * strLen;
                break;
            }
            case MSG_FIELD_STRUCT:
                return i;
            default:
                ASSERT_NO_DEFAULT(*cmd);
        }
    }
    return last;
}

}  // namespace

uint32_t MsgEncodeRecord(const MsgChannel* channel, uint32_t bytes, const void* record,
                         uint8_t out[MSG_MAX_BUFFER_SIZE]) {
    const void* data = record;
    ASSERT(data);
    ASSERT(out);
    ASSERT_MSG(bytes >= sizeof(uint32_t), "bytes >= sizeof(dword)");
    RecordWalk w{static_cast<const uint8_t*>(record), bytes, sizeof(uint32_t), out, 0, 0, 0};
    w.id = Load32(w.rec);
    const MsgSendRow* row = MsgChannelGetSendRow(channel, w.id);
    w.out = PutLe(w.out, w.id, 2);

    const MsgDef* cmds = row->def;
    uint32_t at = EncodeRecordFields(w, cmds, 1, row->count);
    if (at < row->count) {
        const uint32_t* cmd = &cmds[at];
        NeedRoom(w, sizeof(uint32_t));
        uint32_t structCount = Load32(w.rec + w.pos);
        ASSERT(structCount <= MSG_FIELD_COUNT_GET(*cmd));
        *w.out++ = uint8_t(structCount);
        w.pos += sizeof(uint32_t);
        const uint32_t itemStart = w.pos;
        const uint32_t itemBytes = ItemBytes(cmds, at + 1, row->count);
        for (uint32_t k = 0; k < structCount; ++k)
            EncodeRecordFields(w, cmds, at + 1, row->count);
        // Absent items keep their room in the record.
        w.pos = itemStart + MSG_FIELD_COUNT_GET(*cmd) * itemBytes;
    }
    if (w.pos != bytes)
        MsgDefErr(w.id, __LINE__);
    return uint32_t(w.out - out);
}

uint32_t MsgEncodeDwords(const MsgChannel* channel, const uintptr_t dwords[], uint32_t count,
                         uint8_t out[MSG_MAX_BUFFER_SIZE]) {
    ASSERT(dwords);
    ASSERT(count);
    ASSERT(out);
    DwordWalk w{dwords + 1, dwords + count, out, 0, 0};
    // An id of 32 bits or more is no message id; let the send-row check
    // refuse it rather than cutting it to one that exists.
    w.id = dwords[0] > UINT32_MAX ? UINT32_MAX : uint32_t(dwords[0]);
    const MsgSendRow* row = MsgChannelGetSendRow(channel, w.id);
    w.out = PutLe(w.out, w.id, 2);

    const MsgDef* cmds = row->def;
    uint32_t at = EncodeDwordFields(w, cmds, 1, row->count);
    if (at < row->count) {
        const uint32_t* cmd = &cmds[at];
        uintptr_t structCount = NextDword(w);
        ASSERT(structCount <= MSG_FIELD_COUNT_GET(*cmd));
        *w.out++ = uint8_t(structCount);
        for (uintptr_t k = 0; k < structCount; ++k)
            EncodeDwordFields(w, cmds, at + 1, row->count);
    }
    if (w.msg != w.end)
        MsgDefErr(w.id, __LINE__);
    return uint32_t(w.out - out);
}
