// Names and e-mail addresses on arbitrary text, kinds, modes, options and
// buffer sizes: no input reaches an assertion (the validators' own "cannot
// fire" checks included), the copy always ends inside its buffer, holds the
// source or '#' at every place, and a name that breaks no rule comes back
// unchanged.
//
// Input: a selector byte, an options byte, a size byte, two limit bytes and
// a rules byte, then the text (fuzz_text.h).
#include "fuzz_text.h"
#include "net/gamelib/gamelib.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr uint32_t kForce[NAME_MODES] = {NAME_RULE_FLAGS_CHS_FORCE, NAME_RULE_FLAGS_CHT_FORCE,
                                         NAME_RULE_FLAGS_ENGLISH_FORCE, NAME_RULE_FLAGS_JPN_FORCE,
                                         NAME_RULE_FLAG_NO_FOREIGN_CHARS};
constexpr NameValidateProc kModes[NAME_MODES] = {NameValidateChs, NameValidateCht, NameValidateEnglish,
                                                 NameValidateJpn, NameValidateKor};

void CheckCopy(const std::u16string& src, const std::vector<char16_t>& dst, size_t size, char16_t mark) {
    size_t length = 0;
    while (length < size && dst[length])
        ++length;
    FUZZ_CHECK(length < size);
    FUZZ_CHECK(length <= src.size());
    for (size_t i = 0; i < length; ++i)
        FUZZ_CHECK(dst[i] == src[i] || dst[i] == mark);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6)
        return 0;
    const uint8_t selector = data[0];
    const uint32_t options = data[1] & 7;
    const unsigned dstChars = 2 + data[2] % 48;
    const std::u16string src = FuzzText(data + 6, size - 6);
    std::vector<char16_t> dst(dstChars + 1, 0xBEEF);
    uint32_t failed = 0;
    unsigned vacant = 0;
    const int mode = (selector >> 2) % NAME_MODES;

    switch (selector & 3) {
    case 0: {  // a kind's validator
        static constexpr void (*kKinds[3])(char16_t*, const char16_t*, unsigned, int, uint32_t*, unsigned*) = {
            NameValidateCharacter, NameValidateGuild, NameValidateTag};
        kKinds[data[1] % 3](dst.data(), src.c_str(), dstChars, mode, &failed, &vacant);
        FUZZ_CHECK(!(failed & ~0x7Fu));
        FUZZ_CHECK(vacant <= 31);
        CheckCopy(src, dst, dstChars, u'#');
        if (!failed)
            FUZZ_CHECK(std::u16string(dst.data()) == src);
        break;
    }
    case 1: {  // a mode's validator with any rules that keep its forced set
        const unsigned minChars = data[3] % 40;
        const unsigned maxValid = 2 + data[4] % 40;
        const uint32_t rules = (data[5] & 0x7F) | kForce[mode];
        kModes[mode](dst.data(), src.c_str(), dstChars, minChars, maxValid, rules, options, &failed, &vacant);
        FUZZ_CHECK(!(failed & ~0x7Fu));
        FUZZ_CHECK(vacant <= maxValid);
        CheckCopy(src, dst, dstChars, u'#');
        if (!failed)
            FUZZ_CHECK(std::u16string(dst.data()) == src);
        break;
    }
    case 2: {  // e-mail
        const uint32_t flags = data[1] & 6;
        const int result = (data[3] & 1) ? EmailValidateCopy(dst.data(), src.c_str(), dstChars, flags)
                                         : EmailValidate(dst.data(), src.c_str(), dstChars, flags);
        FUZZ_CHECK(result == 0 || result == 27 || result == 28 || result == 30);
        CheckCopy(src, dst, dstChars, u'#');
        if (result == 0)
            FUZZ_CHECK(std::u16string(dst.data()) == src);
        std::u16string inPlace = src;
        inPlace.resize(src.size() + dstChars, 0);
        EmailValidateCopy(inPlace.data(), inPlace.data(), dstChars, flags);
        break;
    }
    default: {  // normalisation
        std::u16string name = src;
        const int result = NameNormalize(name.data());
        FUZZ_CHECK(result == 0 || result == 27);
        const std::u16string out(name.c_str());
        FUZZ_CHECK(out.size() <= src.size());
        FUZZ_CHECK(out.empty() || (out.front() != u' ' && out.back() != u' '));
        FUZZ_CHECK(out.find(u"  ") == std::u16string::npos);
        std::u16string again = out;
        NameNormalize(again.data());
        FUZZ_CHECK(std::u16string(again.c_str()) == out);
        break;
    }
    }
    return 0;
}
