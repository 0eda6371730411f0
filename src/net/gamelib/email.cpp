// E-mail addresses as the account dialogs take them: small letters, digits
// and a few signs, matched against the pattern "*@*.*" (or "*@*").
#include "net/gamelib/gamelib.h"

#include "base/services/unicode.h"
#include "core/error/error.h"

namespace {

// '*' stands for any run of characters; the others must come in order.
constexpr char16_t EMAIL_PATTERN[] = u"*@*.*";
// Both patterns alternate '*' with one literal and end in '*'; EmailValidate relies on this when
// it steps two characters at a time.
constexpr char16_t EMAIL_PATTERN_NO_DOT[] = u"*@*";

bool IsDigit(char16_t ch) { return ch >= u'0' && ch <= u'9'; }

}  // namespace

bool ValidateEmailChar(char16_t ch, uint32_t flags) {
    if ((ch >= u'a' && ch <= u'z') || IsDigit(ch))
        return true;
    switch (ch) {
    case u'+':
    case u'-':
    case u'.':
    case u'@':
    case u'_':
        return true;
    case u';':
    case u'\\':
        return (flags & EMAIL_FLAG_LIST) != 0;
    default:
        return false;
    }
}

// Works in place too: each round reads only src[i] and src[i + 1] and writes only dst[i], so no
// mark is read back as input.
int EmailValidate(char16_t* dst, const char16_t* src, unsigned cchMaxDst, uint32_t flags) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(cchMaxDst);
    const char16_t* state = (flags & EMAIL_FLAG_NO_DOMAIN_DOT) ? EMAIL_PATTERN_NO_DOT : EMAIL_PATTERN;
    ASSERT(!ValidateEmailChar(*state, 0));
    int result = NAME_RESULT_OK;
    bool afterAt = false;
    char16_t previous = 0;
    for (unsigned i = 0; i < cchMaxDst; ++i) {
        const char16_t ch = src[i];
        dst[i] = ch;
        // state[1] is the next sign still required. "a@b" ends with '.' outstanding and gives 27,
        // even if a character was marked before.
        if (!ch)
            return state[1] ? NAME_RESULT_INCOMPLETE : result;
        const char16_t read = (flags & EMAIL_FLAG_LIST) && ch == u'\\' ? u'@' : ch;

        bool taken = false;
        ASSERT(state[0]);
        if (state[1] && read == state[1]) {
            taken = true;
            if (read == u'@') {
                afterAt = true;
                if (i == 0)
                    result = NAME_RESULT_INCOMPLETE;
            }
            state += 2;
            ASSERT(state[0]);
        }

        bool bad = !ValidateEmailChar(ch, flags);
        if (!src[i + 1] && !IsDigit(read) && !UnicodeIsLetter(read))
            bad = true;
        if (read == u'+' && afterAt)
            bad = true;
        // Only the '@' the pattern was waiting for is taken, so a second one is marked.
        if (read == u'@' && !taken)
            bad = true;
        if (i >= 1 && (read == u'.' || read == u'@') && (previous == u'.' || previous == u'@'))
            bad = true;
        if (bad) {
            dst[i] = u'#';
            result = NAME_RESULT_BAD_CHAR;
        }
        previous = read;
    }
    // No terminator came within cchMaxDst characters, so 30 replaces any earlier result.
    dst[cchMaxDst - 1] = 0;
    return NAME_RESULT_TOO_LONG;
}

int EmailValidateCopy(char16_t* dst, const char16_t* src, unsigned cchMaxDst, uint32_t flags) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(cchMaxDst);
    // Copy, cut to the buffer, then validate in place: dst may be src.
    unsigned i = 0;
    for (; i + 1 < cchMaxDst && src[i]; ++i)
        dst[i] = src[i];
    // Must be read before the terminator is written: when dst is src, that write would hide the
    // cut.
    const bool cut = src[i] != 0;
    dst[i] = 0;
    int result = EmailValidate(dst, dst, cchMaxDst, flags);
    return cut ? NAME_RESULT_TOO_LONG : result;
}
