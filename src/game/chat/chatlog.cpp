#include "game/chat/chatlog.h"

#include "client/pref/pref.h"
#include "client/pref/prconst.h"
#include "core/error/error.h"

namespace {

const ChatLogFake* s_fake = nullptr;

bool IsWhite(char16_t c) { return c == u' ' || (c >= 9 && c <= 13); }
bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

}  // namespace

uint32_t ChatCommTypeGetHideFlag(uint32_t commType) {
    ASSERT_MSG(commType < COMM_TYPES, "commType < COMM_TYPES");
    switch (commType) {
    case 0:
        return 4;
    case 1:
    case 11:
        return 9;
    case 3:
        return 8;
    case 6:
        return 6;
    case 9:
        return 7;
    case 12:
        return 10;
    default:
        return PREF_FLAGS;
    }
}

uint32_t ChatCommTypeIsHidden(uint32_t commType) {
    const uint32_t flag = ChatCommTypeGetHideFlag(commType);
    return flag == PREF_FLAGS ? 0 : PrefGetFlag(flag);
}

void ChatTrimName(char16_t* dest, const char16_t* source, uint32_t destCharCount) {
    ASSERT_MSG(dest, "dest");
    ASSERT_MSG(source, "source");
    ASSERT_MSG(destCharCount, "destCharCount");
    const uint32_t room = destCharCount - 1;
    uint32_t used = 0;
    const char16_t* at = source;
    while (used < room) {
        const char16_t* runStart = at;
        while (IsWhite(*at))
            ++at;
        if (!*at || *at == u'(' || *at == u'[')
            break;
        const char16_t* end = at;
        while (*end && !IsWhite(*end))
            ++end;
        for (const char16_t* c = runStart; c < end && used < room; ++c)
            dest[used++] = *c;
        at = end;
    }
    // A pair cut in half leaves its lead behind: drop it.
    if (used && IsHighSurrogate(dest[used - 1]))
        --used;
    dest[used] = 0;
}

void ChatLogDump() {
    if (s_fake && s_fake->dump)
        s_fake->dump();
}

void ChatLogSetFake(const ChatLogFake* fake) { s_fake = fake; }
