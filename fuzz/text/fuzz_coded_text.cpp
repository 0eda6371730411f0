// Coded text from outside on any units: validation never reads past the
// end it is given nor asserts; text the gate accepts can be collected,
// substituted, resolved and decoded without a fault, and every step's
// output is valid coded text again.
#include "engine/text/parser.h"
#include "engine/text/text.h"
#include "engine/text/text_testing.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

const char16_t* const FILL_STRINGS[] = {
    u"%num1%-%str1%-%str2%-%str3%-%num6%-%%",
    u"plain",
    u"cut %num1",
    u"trailing \\",
    u"%NUM2%%Str3%%x%%",
};

const char16_t* Resolve(uint32_t id) {
    switch (id % 3) {
    case 0: return nullptr;
    case 1: return TextEncodeId(id);
    default: return TextEncode(id, 7, u"[name]", 0);
    }
}

int s_calls;
void OnText(void*, const char16_t* string) {
    Check(string != nullptr);
    ++s_calls;
}

void Run(const uint8_t* data, size_t size) {
    size_t count = size / 2;
    // Exactly the units, so that a read past the end is seen.
    std::unique_ptr<char16_t[]> units(new char16_t[count ? count : 1]);
    for (size_t i = 0; i < count; ++i)
        units[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
    const char16_t* begin = units.get();
    const char16_t* term = begin + count;

    for (uint32_t flags : {0u, PARSER_VALIDATE_OUTSIDE}) {
        const char16_t* end = CParser::Validate(begin, term, false, flags);
        Check(!end || (end > begin && end <= term));
    }

    // The gate on a terminated copy of exactly its size.
    std::unique_ptr<char16_t[]> terminated(new char16_t[count + 1]);
    for (size_t i = 0; i < count; ++i)
        terminated[i] = units[i];
    terminated[count] = 0;
    if (!TextValidateCoded(terminated.get()))
        return;
    const char16_t* text = terminated.get();
    const char16_t* textTerm = text + std::char_traits<char16_t>::length(text) + 1;

    TArray<TextStringId> ids;
    CParser::CollectIds(text, textTerm, &ids);
    Check(ids.Count() > 0);
    for (TextStringId id : ids)
        CParser::FindKey(text, textTerm, id);

    // Resolve the collected strings one after another, as a decode does.
    TArray<char16_t> current;
    for (const char16_t* p = text; p < textTerm; ++p)
        current.Add(*p);
    for (uint32_t step = 0; step < 8 && ids.Count(); ++step) {
        TextStringId id = ids[0];
        TArray<TextStringId> ready;
        TArray<char16_t> next;
        CParser::Substitute(current.Ptr(), current.Term(), id, FILL_STRINGS[(id + step) % 5], &next, &ready);
        Check(CParser::Validate(next.Ptr(), next.Term(), false) == next.Term());
        current.SetCount(0);
        for (char16_t unit : next)
            current.Add(unit);
        ids.SetCount(0);
        CParser::CollectIds(current.Ptr(), current.Term(), &ids);
    }

    const char16_t* resolved = TextResolveIds(text, 13, 15, Resolve);
    Check(resolved && (resolved[0] & ~WORD_BIT_MORE) >= WORD_VALUE_BASE);

    // The whole decode, every string at hand: the result comes at once.
    CTextSourceFake strings;
    strings.SetFallback(FILL_STRINGS[count % 5]);
    s_calls = 0;
    TextDecode(text, OnText, nullptr);
    Check(s_calls == 1);
    TextReleaseBuffers();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Run(data, size);
    return 0;
}
