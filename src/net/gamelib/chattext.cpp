// The characters chat text may hold in each region of the world.
#include "net/gamelib/gamelib.h"

#include "base/services/unicode.h"
#include "core/error/error.h"

namespace {

struct ChatRegion {
    uint32_t spaceMask;      // bit n allows block n of UnicodeGetBlock
    uint8_t ideographBits;   // UnicodeCjkInfo bits of the allowed ideographs
};

constexpr int CHAT_REGIONS = 8;
constexpr int BLOCK_CONTROL = 0;
constexpr int BLOCK_IDEOGRAPHS = 11;

constexpr ChatRegion s_regions[CHAT_REGIONS] = {
    {0x1E, 0x00},    {0x17C76, 0x03}, {0x1E, 0x00},    {0x16A76, 0x10},
    {0x1E9FE, 0x0C}, {0x16856, 0xC0}, {0x16856, 0xC0}, {0xFFFFFFFF, 0xFF},
};
constexpr ChatRegion CHAT_UNRESTRICTED = {0xFFFFFFFF, 0xFF};

// Runs of one character cost one block lookup. Each thread keeps its own
// memo: the validator is called from any thread.
struct BlockMemo {
    char16_t ch = 0;
    int block = BLOCK_CONTROL;
};
thread_local BlockMemo t_memo;

int GetBlock(char16_t ch) {
    if (ch != t_memo.ch) {
        t_memo.ch = ch;
        t_memo.block = UnicodeGetBlock(ch);
    }
    return t_memo.block;
}

}  // namespace

int ChatTextValidate(char16_t* dst, const char16_t* src, unsigned maxDstChars, int region, int unrestricted,
                     uint32_t* failureFlags) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(maxDstChars);
    ASSERT(failureFlags);
    *failureFlags = 0;
    const ChatRegion& row = unrestricted                                      ? CHAT_UNRESTRICTED
                            : unsigned(region) < unsigned(CHAT_REGIONS) ? s_regions[region]
                                                                              : s_regions[0];
    unsigned i = 0;
    for (; i < maxDstChars; ++i) {
        const char16_t ch = src[i];
        dst[i] = ch;
        if (!ch)
            break;
        const int block = GetBlock(ch);
        if (block < 0 || block == BLOCK_CONTROL) {
            dst[i] = u'#';
            *failureFlags |= CHAT_TEXT_FAILED_CONTROL;
            continue;
        }
        const bool allowed = block == BLOCK_IDEOGRAPHS ? (UnicodeCjkInfo(ch) & row.ideographBits) != 0
                                                       : (row.spaceMask & (1u << block)) != 0;
        if (!allowed) {
            dst[i] = u'#';
            *failureFlags |= CHAT_TEXT_FAILED_REGION;
        }
    }
    if (i == maxDstChars) {
        dst[maxDstChars - 1] = 0;
        *failureFlags |= CHAT_TEXT_FAILED_TOO_LONG;
    }
    return *failureFlags ? CHAT_TEXT_RESULT_INVALID : 0;
}
