// Chat text on arbitrary text, regions and filter levels: no input reaches
// an assertion (the filter's ring of cursors included), the validator's copy
// ends inside its buffer and holds the source or '#' at every place, and the
// filter keeps the text's length and changes characters only into '-',
// never a space or a sign between words.
//
// Input: a region byte, a level byte, a size byte, then the text
// (fuzz_text.h).
#include "fuzz_text.h"
#include "net/gamelib/chatfilter_internal.h"
#include "net/gamelib/gamelib.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    const int region = int(int8_t(data[0])) % 12;
    const int unrestricted = data[0] & 0x80 ? 1 : 0;
    const int level = data[1] % 6;
    const unsigned dstChars = 1 + data[2] % 64;
    const std::u16string src = FuzzText(data + 3, size - 3);

    std::vector<char16_t> dst(dstChars, 0xBEEF);
    uint32_t flags = 0;
    const int result = ChatTextValidate(dst.data(), src.c_str(), dstChars, region, unrestricted, &flags);
    FUZZ_CHECK(result == (flags ? 138 : 0));
    FUZZ_CHECK(!(flags & ~0x0Bu));
    size_t length = 0;
    while (length < dstChars && dst[length])
        ++length;
    FUZZ_CHECK(length < dstChars);
    for (size_t i = 0; i < length; ++i)
        FUZZ_CHECK(dst[i] == src[i] || dst[i] == u'#');
    if (!flags)
        FUZZ_CHECK(std::u16string(dst.data()) == src);

    std::u16string text = src;
    ConstFilterChat(text.data(), level);
    FUZZ_CHECK(text.size() == src.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == src[i])
            continue;
        FUZZ_CHECK(text[i] == u'-');
        FUZZ_CHECK(FilterNormalize(src[i]) != u' ');
    }
    if (level == 0 || level >= 4)
        FUZZ_CHECK(text == src);
    return 0;
}
