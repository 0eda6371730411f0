#include "net/msg/msgcheck.h"

#include "base/rtl/log/log.h"
#include "core/error/error.h"

#include <cstring>

bool MsgServerDataFault(uint32_t msgId, const char* check, const char* file, int line) {
    // A server that repeats the same bad message would otherwise fill the
    // log with one line per message.
    LogMsgLimited(LOG_SEVERITY_ERROR, file, line, "Bad server data in message %u: %s", msgId, check);
    ErrorUnexpected(check, file, line);
    return false;
}

uint32_t MsgRecordId(const void* record) {
    uint32_t id;
    std::memcpy(&id, record, sizeof id);
    return id;
}
