// The grammar pass.
//
// For now it only joins the literal segments into the display string,
// taking each escaped unit literally; the language rules for the tags the
// strings carry ([sep], [plur], articles, particles) are applied here.
#include "engine/text/fixup.h"

#include "core/error/error.h"

void TextFixupApply(const char16_t* source, TArray<char16_t>* dest, uint32_t language, uint32_t feminine) {
    (void)language;
    (void)feminine;
    dest->SetCount(0);
    for (const char16_t* p = source; *p != TERM_FINAL; ++p) {
        ASSERT_MSG(*p == CONCAT_LITERAL, "*data == CONCAT_LITERAL");
        for (++p; *p != TERM_INTERMEDIATE; ++p) {
            if (*p == u'\\' && p[1] != TERM_INTERMEDIATE)
                ++p;
            dest->Add(*p);
        }
    }
    dest->Add(0);
}
