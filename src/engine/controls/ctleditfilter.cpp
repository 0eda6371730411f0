// The edit control's character filter and word steps.
#include "base/services/unicode.h"
#include "engine/controls/ctledit_internal.h"

namespace {

// Decides which characters an edit box keeps and where its words begin. CtlEditFilterChar judges
// one character by the styles and its neighbours, with 0 meaning drop it; CtlEditRefilter runs
// that over a whole buffer in place and moves caret and anchor along. The word steps share the
// same test for white space.
constexpr uint32_t RESTRICTING_STYLES = CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_NO_LINE_FEED |
                                        CTL_EDIT_STYLE_NO_WHITESPACE | CTL_EDIT_STYLE_NUMERIC;

}  // namespace

bool CtlEditIsWhite(char16_t ch) { return (ch >= 9 && ch <= 13) || ch == 32; }

char16_t CtlEditFilterChar(uint32_t styles, char16_t ch, char16_t p, char16_t n) {
    // Runs first, so a line feed in a one-line box is already a space when the later tests see it.
    if ((ch < 32 || ch == 127) && !(ch == 10 && (styles & CTL_EDIT_STYLE_MULTILINE)))
        ch = u' ';
    const bool lower = styles & CTL_EDIT_STYLE_LOWERCASE;
    const bool upper = styles & CTL_EDIT_STYLE_UPPERCASE;
    // Both case styles together capitalise each word: "hELLO wORLD" becomes "Hello World".
    if (lower && upper)
        ch = (p == 0 || CtlEditIsWhite(p)) ? UnicodeToUpperAscii(ch) : UnicodeToLowerAscii(ch);
    else if (lower)
        ch = UnicodeToLowerAscii(ch);
    else if (upper)
        ch = UnicodeToUpperAscii(ch);
    if (!(styles & RESTRICTING_STYLES))
        return ch;
    if ((styles & CTL_EDIT_STYLE_NO_LINE_FEED) && ch == 10)
        return 0;
    if ((styles & CTL_EDIT_STYLE_NO_WHITESPACE) && CtlEditIsWhite(ch))
        return 0;
    if ((styles & CTL_EDIT_STYLE_MULTIWORD) && CtlEditIsWhite(ch)) {
        // Leading white space goes, and the last of a run stays.
        if (p == 0 || CtlEditIsWhite(p) || CtlEditIsWhite(n))
            return 0;
        return u' ';
    }
    if (!(styles & (CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC)))
        return ch;
    if ((styles & CTL_EDIT_STYLE_NUMERIC) && ch >= u'0' && ch <= u'9')
        return ch;
    if ((styles & CTL_EDIT_STYLE_ALPHA) && UnicodeIsLetter(ch))
        return ch;
    return 0;
}

uint32_t CtlEditRefilter(uint32_t styles, char16_t* text, uint32_t length, uint32_t* caret, uint32_t* anchor) {
    const uint32_t oldCaret = *caret;
    const uint32_t oldAnchor = *anchor;
    uint32_t out = 0;
    for (uint32_t i = 0; i < length; ++i) {
        // The kept character before, not the raw one, so dropped ones do not count as neighbours.
        const char16_t p = out ? text[out - 1] : 0;
        const char16_t n = i + 1 < length ? text[i + 1] : 0;
        const char16_t ch = CtlEditFilterChar(styles, text[i], p, n);
        if (ch) {
            text[out++] = ch;
            continue;
        }
        // Compares with the old index because *caret is already shrinking: digits only, "a1b2"
        // with caret 3 becomes "12" with caret 1.
        if (i < oldCaret)
            --*caret;
        if (i < oldAnchor)
            --*anchor;
    }
    // The buffer needs room for length + 1 characters.
    text[out] = 0;
    return out;
}

// From 0 in "ab  cd" this gives 4.
uint32_t CtlEditNextWord(const char16_t* text, uint32_t length, uint32_t index) {
    while (index < length && !CtlEditIsWhite(text[index]))
        ++index;
    while (index < length && CtlEditIsWhite(text[index]))
        ++index;
    return index;
}

uint32_t CtlEditPrevWord(const char16_t* text, uint32_t length, uint32_t index) {
    if (index > length)
        index = length;
    while (index > 0 && CtlEditIsWhite(text[index - 1]))
        --index;
    while (index > 0 && !CtlEditIsWhite(text[index - 1]))
        --index;
    return index;
}
