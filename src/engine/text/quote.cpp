#include "engine/text/quote.h"

#include "base/rtl/str/str.h"
#include "engine/text/parser.h"
#include "engine/text/text.h"

#include <cstddef>

namespace {

// Copies one number; returns what follows it.
const char16_t* CopyNumber(const char16_t* p, TArray<char16_t>* dest) {
    char16_t unit;
    do {
        unit = *p++;
        dest->Add(unit);
    } while (unit & WORD_BIT_MORE);
    return p;
}

// Copies a literal argument's characters and its TERM_INTERMEDIATE, with the
// quote tag in front; returns what follows it. The grammar pass that ends
// the decode would read the literal's own "\\" and "[" as escapes and tags
// and change its length under the count: each gets an escape, so the pass
// shows the characters exactly as the player wrote them.
const char16_t* CopyQuotedLiteral(const char16_t* p, TArray<char16_t>* dest) {
    const char16_t* end = p;
    while (*end != TERM_INTERMEDIATE)
        ++end;
    if (size_t count = size_t(end - p)) {
        for (const char* tag = "<quote="; *tag; ++tag)
            dest->Add(char16_t(*tag));
        char digits[20];
        unsigned n = 0;
        do {
            digits[n++] = char('0' + count % 10);
            count /= 10;
        } while (count);
        while (n)
            dest->Add(char16_t(digits[--n]));
        dest->Add(u'>');
    }
    for (; p < end; ++p) {
        if (*p == u'\\' || *p == u'[')
            dest->Add(u'\\');
        dest->Add(*p);
    }
    dest->Add(*p++);   // TERM_INTERMEDIATE
    return p;
}

// One text of validated coded text, from its head to past its end unit.
// Depth is bounded by validation.
const char16_t* QuoteText(const char16_t* p, TArray<char16_t>* dest) {
    for (;;) {
        char16_t unit = *p++;
        if (unit == TERM_FINAL || unit == TERM_INTERMEDIATE) {
            dest->Add(unit);
            return p;
        }
        if (unit == CONCAT_LITERAL) {
            // A literal segment is the text's own, not an argument.
            dest->Add(unit);
            do
                dest->Add(*p);
            while (*p++ != TERM_INTERMEDIATE);
            continue;
        }
        if (unit == CONCAT_CODED)
            dest->Add(unit);
        else
            --p;
        p = CopyNumber(p, dest);   // the string id
        if (*p & WORD_BIT_MORE)
            p = CopyNumber(p, dest);   // the key
        while (*p > CONCAT_LITERAL) {
            char16_t argument = *p++;
            dest->Add(argument);
            if (IsParamSegment(argument))
                p = QuoteText(p, dest);
            else if (IsParamLiteral(argument))
                p = CopyQuotedLiteral(p, dest);
            else
                p = CopyNumber(p, dest);
        }
    }
}

}  // namespace

void TextCodedQuoteLiterals(const char16_t* codedString, TArray<char16_t>* dest) {
    dest->SetCount(0);
    const char16_t* term = codedString + StrLen(codedString) + 1;
    if (CParser::Validate(codedString, term, false) != term) {
        for (const char16_t* p = codedString; p < term; ++p)
            dest->Add(*p);
        return;
    }
    QuoteText(codedString, dest);
}
