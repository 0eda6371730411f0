#include "game/const/tablecheck.h"

#include "base/rtl/log/log.h"

bool ConstCheckIndex(uint32_t index, uint32_t count, const char* check, const char* file, int line) {
    if (index < count)
        return true;
    // A server or a content file can repeat a bad id every frame; the
    // limited log keeps one line per place and index.
    LogMsgLimited(LOG_SEVERITY_ERROR, file, line, "Table index out of range: %s fails for %u", check, index);
    return false;
}
