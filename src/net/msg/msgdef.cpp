#include "net/msg/msgdef.h"

#include "core/error/error.h"

uint32_t MsgFieldLimit(uint32_t channel, uint32_t ownerKey, bool send) {
    if (channel & 0x80)
        return MSG_FIELD_LIMIT_RECV;
    // The client (owner key 0) sends small fields; a server's mirrored tables
    // (any other key) receive them.
    bool small = send == (ownerKey == 0);
    return small ? MSG_FIELD_LIMIT_SEND : MSG_FIELD_LIMIT_RECV;
}

uint32_t MsgDefCalcRecordBytes(const MsgDef* def, uint32_t wordCount, uint32_t fieldLimit) {
    ASSERT(def);
    ASSERT(wordCount);
    const uint32_t* cmds = def;
    const uint64_t maxFieldBytes = fieldLimit;

    // 64-bit sums: a definition beyond every limit must fail the size check,
    // not wrap around into a small size.
    uint64_t bytes = sizeof(uint32_t);
    bool arrayOpen = false;         // a type 11 waits for its data field
    uint64_t lastFieldMaxVarBytes = 0;
    uint32_t structCount = 0;       // maximum items of the struct, 0 before one
    uint64_t structItemBytes = 0;

    for (uint32_t i = 1; i < wordCount; ++i) {
        const uint32_t type = MSG_FIELD_TYPE_GET(cmds[i]);
        const uint32_t count = MSG_FIELD_COUNT_GET(cmds[i]);
        const uint32_t shift = MSG_FIELD_INDEX_GET(cmds[i]);
        if (type != MSG_FIELD_VARBLOB && type != MSG_FIELD_VARBLOB_X)
            ASSERT_MSG(!arrayOpen, "!lastFieldMaxVarBytes");

        // The shift is read only where the type gives it a meaning; the game
        // tables set it on plain words as a kind mark, which changes nothing.
        uint64_t fieldBytes = 0;
        switch (type) {
            case MSG_FIELD_U32:
            case MSG_FIELD_WORDS1:
                fieldBytes = 4;
                break;
            case MSG_FIELD_WORDS2:
                fieldBytes = 8;
                break;
            case MSG_FIELD_WORDS3:
                fieldBytes = 12;
                break;
            case MSG_FIELD_INT:
            case MSG_FIELD_INT_X:
                ASSERT_MSG(count >= 1 && count <= 4 && count <= maxFieldBytes,
                           "count >= 1 && count <= 4 && count <= maxFieldBytes");
                fieldBytes = 4;
                break;
            case MSG_FIELD_BLOB:
            case MSG_FIELD_BLOB_X:
                ASSERT(count >= 1 && count <= maxFieldBytes);
                fieldBytes = count;
                break;
            case MSG_FIELD_VARBLOB:
            case MSG_FIELD_VARBLOB_X:
                ASSERT_MSG(arrayOpen && lastFieldMaxVarBytes && lastFieldMaxVarBytes <= maxFieldBytes,
                           "lastFieldMaxVarBytes && (lastFieldMaxVarBytes <= maxFieldBytes)");
                fieldBytes = lastFieldMaxVarBytes;
                arrayOpen = false;
                lastFieldMaxVarBytes = 0;
                break;
            case MSG_FIELD_STRING:
                ASSERT_MSG(shift == 1 && count >= 2 && !(count & 1) && count <= maxFieldBytes / 2,
                           "shift == 1 && count >= 2 && !(count & 1) && count <= maxFieldBytes / 2");
                fieldBytes = uint64_t(count) * 2;
                break;
            case MSG_FIELD_ARRAY_COUNT:
                arrayOpen = true;
                lastFieldMaxVarBytes = uint64_t(count) << shift;
                fieldBytes = 4;
                break;
            case MSG_FIELD_STRUCT:
                ASSERT(!structCount);
                ASSERT_MSG(count >= 1 && count <= MSG_FIELD_MAX_STRUCT_COUNT,
                           "count >= 1 && count <= MSG_FIELD_MAX_STRUCT_COUNT");
                structCount = count;
                bytes += 4;
                continue;   // the item fields that follow are what a struct repeats
            default:
                ASSERT_NO_DEFAULT(cmds[i]);
        }
        bytes += fieldBytes;
        if (structCount)
            structItemBytes += fieldBytes;
    }
    ASSERT_MSG(!arrayOpen, "!lastFieldMaxVarBytes");
    if (structCount) {
        ASSERT(structItemBytes);
        bytes += uint64_t(structCount) * structItemBytes;
    }
    return bytes > UINT32_MAX ? UINT32_MAX : uint32_t(bytes);
}

const MsgSendRow* MsgTableFind(MsgTable table, uint32_t id) {
    for (uint32_t i = 0; i < table.count; ++i)
        if (table.rows[i].def[0] == id)
            return &table.rows[i];
    return nullptr;
}
