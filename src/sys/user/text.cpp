// Text between the interface's two widths.
#include "sys/user/user_internal.h"

#include "sys/text/utf.h"

#include <cstring>

namespace ISysUser {

std::u16string Utf8To16(const char* text) {
    // Null counts as empty text, because strlen must not be given a null pointer.
    return text ? SysUtf8ToUtf16Lossy(text, std::strlen(text)) : std::u16string();
}

std::string Utf16To8(const char16_t* text, size_t units) { return SysUtf16ToUtf8Lossy(text, units); }

// chars counts the terminator but the result does not: room for 3 holds 2 units, and if the second
// is the first half of a pair, 1 is written and returned.
int CopyText(const std::u16string& text, char16_t* out, int chars) {
    if (!out || chars <= 0)
        return 0;
    int n = int(text.size()) < chars - 1 ? int(text.size()) : chars - 1;
    // A surrogate pair is not split.
    if (n > 0 && n < int(text.size()) && text[n - 1] >= 0xD800 && text[n - 1] < 0xDC00)
        --n;
    text.copy(out, size_t(n));
    out[n] = 0;
    return n;
}

int CopyText(const std::u16string& text, char* out, int chars) {
    if (!out || chars <= 0)
        return 0;
    std::string utf8 = Utf16To8(text.data(), text.size());
    // With room for 3, "aé" (3 bytes) gives n = 2, which falls on é's second byte, so n drops to
    // 1.
    int n = int(utf8.size()) < chars - 1 ? int(utf8.size()) : chars - 1;
    // Back to the start of a character when the cut falls inside one.
    if (n < int(utf8.size()))
        while (n > 0 && (static_cast<unsigned char>(utf8[size_t(n)]) & 0xC0) == 0x80)
            --n;
    utf8.copy(out, size_t(n));
    out[n] = 0;
    return n;
}

// Folds ASCII letters only. The loop stops at b's terminator, and the last test rejects a longer
// b, as with "ab" against "abc".
bool EqualsNoCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (!y)
            return false;
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return b[i] == 0;
}

}  // namespace ISysUser
