/*
 * Converts text between the 8-bit code pages and UTF-16, with iconv doing the mapping and UTF-8 as
 * the form in between. A constant table gives each page's iconv name and lead byte ranges; on the
 * way to UTF-16 those ranges decide whether one or two bytes go to iconv at a time. Both
 * directions build the whole result first and only then measure or copy it, so a caller can ask
 * for the size with 0 and call again with a buffer that large.
 */
#include "sys/text/codepage.h"

#include "sys/text/utf.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

struct CodePage {
    uint32_t number;
    const char* iconvName;
    uint8_t leadFirst;   // 0: a single-byte page
    uint8_t leadLast;
    uint8_t leadFirst2;  // a second range of lead bytes (0: none)
    uint8_t leadLast2;
};

const CodePage kCodePages[] = {
    {874, "CP874", 0, 0, 0, 0},          {932, "CP932", 0x81, 0x9F, 0xE0, 0xFC},
    {936, "CP936", 0x81, 0xFE, 0, 0},    {949, "CP949", 0x81, 0xFE, 0, 0},
    {950, "CP950", 0x81, 0xFE, 0, 0},    {1250, "CP1250", 0, 0, 0, 0},
    {1251, "CP1251", 0, 0, 0, 0},        {1252, "CP1252", 0, 0, 0, 0},
    {1253, "CP1253", 0, 0, 0, 0},        {1254, "CP1254", 0, 0, 0, 0},
    {1255, "CP1255", 0, 0, 0, 0},        {1256, "CP1256", 0, 0, 0, 0},
    {1257, "CP1257", 0, 0, 0, 0},        {1258, "CP1258", 0, 0, 0, 0},
};

const CodePage* Find(uint32_t number) {
    for (const CodePage& page : kCodePages)
        if (page.number == number)
            return &page;
    return nullptr;
}

// Both ends of a range belong to it. In 932 the byte 0xB1 falls between 0x81..0x9F and 0xE0..0xFC,
// so it is a character by itself.
bool IsLead(const CodePage& page, uint8_t byte) {
    if (!page.leadFirst)
        return false;
    return (byte >= page.leadFirst && byte <= page.leadLast) ||
           (page.leadFirst2 && byte >= page.leadFirst2 && byte <= page.leadLast2);
}

// One character (one or two bytes) into UTF-16; false when the page has no
// such character.
bool ConvertOne(iconv_t cd, const char* text, size_t bytes, std::u16string* out) {
    // Callers may pass at most two bytes; the copy gives iconv the non-const input pointer it asks
    // for.
    char in[2];
    std::memcpy(in, text, bytes);
    char* inPtr = in;
    size_t inLeft = bytes;
    char utf8[8];
    char* outPtr = utf8;
    size_t outLeft = sizeof(utf8);
    // Null arguments put the descriptor back into its initial state, so a character that failed
    // earlier cannot affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1) || inLeft != 0)
        return false;
    uint32_t codePoint = 0;
    const size_t length = size_t(outPtr - utf8);
    // The decoded length must equal all that iconv wrote, so output of more than one code point is
    // refused.
    if (length == 0 || SysUtf8Decode(utf8, length, &codePoint) != length)
        return false;
    SysUtf16Append(out, codePoint);
    return true;
}

// One code point into the page's bytes; false when the page lacks it.
bool NarrowOne(iconv_t cd, uint32_t codePoint, std::string* out) {
    std::string utf8;
    // The caller has to filter out lone surrogates first, because SysUtf8Append encodes them
    // without a check.
    SysUtf8Append(&utf8, codePoint);
    char* inPtr = utf8.data();
    size_t inLeft = utf8.size();
    char bytes[8];
    char* outPtr = bytes;
    size_t outLeft = sizeof(bytes);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1) || inLeft != 0)
        return false;
    // Shift sequences to close the state would not belong to the character.
    out->append(bytes, size_t(outPtr - bytes));
    return true;
}

}  // namespace

bool SysIsDbcsLeadByteEx(uint32_t codePage, uint8_t byte) {
    const CodePage* page = Find(codePage);
    return page && IsLead(*page, byte);
}

size_t SysMultiByteToWideChar(uint32_t codePage, const char* text, size_t bytes, char16_t* out, size_t units) {
    const CodePage* page = Find(codePage);
    if (!page || (!text && bytes))
        return 0;
    iconv_t cd = iconv_open("UTF-8", page->iconvName);
    if (cd == iconv_t(-1))
        return 0;
    // Character by character, so that a broken one costs one U+FFFD and
    // never the rest of the text.
    std::u16string wide;
    for (size_t i = 0; i < bytes;) {
        const uint8_t first = uint8_t(text[i]);
        size_t length = IsLead(*page, first) ? 2 : 1;
        // Only a lead byte in the last position gets here, as i is still below bytes.
        if (i + length > bytes) {
            wide.push_back(u'\uFFFD');
            break;
        }
        if (!ConvertOne(cd, text + i, length, &wide))
            wide.push_back(u'\uFFFD');
        i += length;
    }
    iconv_close(cd);
    if (units == 0)
        return wide.size();
    // A buffer that is too small is left untouched. Since empty text also gives 0, the result
    // alone does not tell failure from emptiness.
    if (!out || wide.size() > units)
        return 0;
    std::memcpy(out, wide.data(), wide.size() * sizeof(char16_t));
    return wide.size();
}

size_t SysWideCharToMultiByte(uint32_t codePage, const char16_t* text, size_t units, char* out, size_t bytes) {
    const CodePage* page = Find(codePage);
    if (!page || (!text && units))
        return 0;
    iconv_t cd = iconv_open(page->iconvName, "UTF-8");
    if (cd == iconv_t(-1))
        return 0;
    std::string narrow;
    for (size_t i = 0; i < units; ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // U+1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // Only the lone surrogate is used up; the unit after it is read afresh.
            narrow.push_back('?');
            continue;
        }
        if (!NarrowOne(cd, c, &narrow))
            narrow.push_back('?');
    }
    iconv_close(cd);
    if (bytes == 0)
        return narrow.size();
    if (!out || narrow.size() > bytes)
        return 0;
    std::memcpy(out, narrow.data(), narrow.size());
    return narrow.size();
}
