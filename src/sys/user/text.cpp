// Text between the interface's two widths.
#include "sys/user/user_internal.h"

namespace sysuser {

std::u16string Utf8To16(const char* text) {
    std::u16string out;
    if (!text)
        return out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        uint32_t c = *p;
        int more = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        if (more < 0) {
            out.push_back(u'\uFFFD');
            ++p;
            continue;
        }
        c = more == 0 ? c : more == 1 ? c & 0x1F : more == 2 ? c & 0x0F : c & 0x07;
        int i = 1;
        for (; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                break;
            c = c << 6 | (p[i] & 0x3F);
        }
        // Broken, overlong, surrogate or out-of-range sequences become one
        // replacement character each.
        const uint32_t least[4] = {0, 0x80, 0x800, 0x10000};
        if (i <= more || c < least[more] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
            out.push_back(u'\uFFFD');
            p += i;
            continue;
        }
        p += more + 1;
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(char16_t(0xD800 + (c >> 10)));
            out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(char16_t(c));
        }
    }
    return out;
}

std::string Utf16To8(const char16_t* text, size_t units) {
    std::string out;
    for (size_t i = 0; i < units; ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;   // a lone surrogate
        }
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | c >> 6));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | c >> 12));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | c >> 18));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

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
    int n = int(utf8.size()) < chars - 1 ? int(utf8.size()) : chars - 1;
    // Back to the start of a character when the cut falls inside one.
    if (n < int(utf8.size()))
        while (n > 0 && (static_cast<unsigned char>(utf8[size_t(n)]) & 0xC0) == 0x80)
            --n;
    utf8.copy(out, size_t(n));
    out[n] = 0;
    return n;
}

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

}  // namespace sysuser
