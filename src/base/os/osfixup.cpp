#include "base/os/osfixup.h"

// The tag text of each row stands in its comment. The quoted tags carry a
// text of their own ([f:"text"], [pl:"text"], ["text"]); they are looked up
// by their name and the first double quote. The two speaker markers [sm] and
// [sf] are written by the chat client: the first forces the plain form of
// [f:"..."], the second its feminine form.
const FixupRule g_fixupRules[] = {
    {FIXUP_LANGUAGE_ANY, FIXUP_TYPE_MARKER, 0x0B81B762, FIXUP_POS_START},    // [m]
    {FIXUP_LANGUAGE_ANY, FIXUP_TYPE_MARKER, 0x0C5AEFEC, FIXUP_POS_START},    // [proper]
    {FIXUP_LANGUAGE_ANY, FIXUP_TYPE_MARKER, 0x0EE05402, FIXUP_POS_START},    // [u]
    {3, FIXUP_TYPE_PLURAL, 0x0EE05432, FIXUP_POS_SUFFIX},                     // [e]
    {4, FIXUP_TYPE_PLURAL, 0x0EE05432, FIXUP_POS_SUFFIX},                     // [e]
    {1, FIXUP_TYPE_PARTICLE, 0x0F42F2A2, FIXUP_POS_ANY},                      // [과와]
    {3, FIXUP_TYPE_ARTICLE, 0x16B35BF5, FIXUP_POS_ANY},                       // [einem]
    {FIXUP_LANGUAGE_ANY, FIXUP_TYPE_MARKER, 0x1BFFDE88, FIXUP_POS_START},    // [pn]
    {FIXUP_LANGUAGE_ANY, FIXUP_TYPE_MARKER, 0x25A194EB, FIXUP_POS_START},    // [pf]
    {3, FIXUP_TYPE_ARTICLE, 0x2BF9BD5E, FIXUP_POS_ANY},                       // [den]
    {0, FIXUP_TYPE_ARTICLE, 0x2D1887E4, FIXUP_POS_ANY},                       // [an]
    {FIXUP_LANGUAGE_ANY, FIXUP_TYPE_MARKER, 0x2F8DE7BE, FIXUP_POS_START},    // [nosep]
    {0, FIXUP_TYPE_PLURAL, 0x33A5EAC2, FIXUP_POS_SUFFIX},                     // [s]
    {2, FIXUP_TYPE_PLURAL, 0x33A5EAC2, FIXUP_POS_SUFFIX},                     // [s]
    {3, FIXUP_TYPE_PLURAL, 0x33A5EAC2, FIXUP_POS_SUFFIX},                     // [s]
    {5, FIXUP_TYPE_PLURAL, 0x33A5EAC2, FIXUP_POS_SUFFIX},                     // [s]
    {4, FIXUP_TYPE_PLURAL, 0x37CA9163, FIXUP_POS_SUFFIX},                     // [_]
    {FIXUP_LANGUAGE_ANY, FIXUP_TYPE_MARKER, 0x41CD9892, FIXUP_POS_START},    // [f]
    {FIXUP_LANGUAGE_ANY, FIXUP_TYPE_ESCAPE, 0x45FB21B0, FIXUP_POS_ANY},      // [rbracket]
    {1, FIXUP_TYPE_PARTICLE, 0x46E6B73D, FIXUP_POS_ANY},                      // [은는]
    {3, FIXUP_TYPE_PLURAL, 0x47988030, FIXUP_POS_SUFFIX},                     // [en]
    {2, FIXUP_TYPE_ARTICLE, 0x47988080, FIXUP_POS_ANY},                       // [un]
    {4, FIXUP_TYPE_ARTICLE, 0x47988080, FIXUP_POS_ANY},                       // [un]
    {5, FIXUP_TYPE_ARTICLE, 0x47988080, FIXUP_POS_ANY},                       // [un]
    {FIXUP_LANGUAGE_ANY, FIXUP_TYPE_MARKER, 0x48D633B8, FIXUP_POS_ANY},      // [plur]
    {4, FIXUP_TYPE_PLURAL, 0x5B0236BF, FIXUP_POS_SUFFIX},                     // [a]
    {3, FIXUP_TYPE_ARTICLE, 0x5EAF9055, FIXUP_POS_ANY},                       // [eines]
    {5, FIXUP_TYPE_ARTICLE, 0x66DDF346, FIXUP_POS_ANY},                       // [el]
    {FIXUP_LANGUAGE_ANY, FIXUP_TYPE_ESCAPE, 0x69D5F712, FIXUP_POS_ANY},      // [lbracket]
    {4, FIXUP_TYPE_PLURAL, 0x6E0D3F25, FIXUP_POS_SUFFIX},                     // [hi]
    {4, FIXUP_TYPE_PLURAL, 0x6F0D9D1D, FIXUP_POS_SUFFIX},                     // [i]
    {1, FIXUP_TYPE_PARTICLE, 0x733972C1, FIXUP_POS_ANY},                      // [으로로]
    {3, FIXUP_TYPE_PLURAL, 0x7754090C, FIXUP_POS_SUFFIX},                     // [er]
    {FIXUP_LANGUAGE_ANY, FIXUP_TYPE_ESCAPE, 0x782D2CF2, FIXUP_POS_ANY},      // [sep]
    {3, FIXUP_TYPE_ARTICLE, 0x7A253792, FIXUP_POS_ANY},                       // [der]
    {FIXUP_LANGUAGE_ANY, FIXUP_TYPE_GENDER, 0x81FF8DB2, FIXUP_POS_SUFFIX},   // [f:"...]
    {3, FIXUP_TYPE_ARTICLE, 0x820B988D, FIXUP_POS_ANY},                       // [des]
    {3, FIXUP_TYPE_ARTICLE, 0x86A175A2, FIXUP_POS_ANY},                       // [einen]
    {FIXUP_LANGUAGE_ANY, FIXUP_TYPE_ESCAPE, 0x9439A742, FIXUP_POS_ANY},      // [null]
    {3, FIXUP_TYPE_PLURAL, 0x9BB7CEB3, FIXUP_POS_SUFFIX},                     // [n] German ending
    {FIXUP_LANGUAGE_ANY, FIXUP_TYPE_MARKER, 0x9BB7CEB3, FIXUP_POS_START},    // [n] neuter
    {FIXUP_LANGUAGE_ANY, FIXUP_TYPE_MARKER, 0x9F439ECD, FIXUP_POS_ANY},      // [sing]
    {2, FIXUP_TYPE_ARTICLE, 0x9FAFBBCC, FIXUP_POS_ANY},                       // [le]
    {FIXUP_LANGUAGE_ANY, FIXUP_TYPE_MARKER, 0x9FFDDB59, FIXUP_POS_START},    // [p]
    {FIXUP_LANGUAGE_ANY, FIXUP_TYPE_MARKER, 0xAD03BD21, FIXUP_POS_START},    // [sm]
    {5, FIXUP_TYPE_PLURAL, 0xAF66AC63, FIXUP_POS_SUFFIX},                     // [es]
    {3, FIXUP_TYPE_ARTICLE, 0xB3910700, FIXUP_POS_ANY},                       // [ein]
    {0, FIXUP_TYPE_ARTICLE, 0xC067241E, FIXUP_POS_ANY},                       // [the]
    {2, FIXUP_TYPE_PLURAL, 0xCFDDB272, FIXUP_POS_SUFFIX},                     // [al]
    {FIXUP_LANGUAGE_ANY, FIXUP_TYPE_MARKER, 0xD2D31168, FIXUP_POS_START},    // [pm]
    {3, FIXUP_TYPE_ARTICLE, 0xDBEFE72D, FIXUP_POS_ANY},                       // [dem]
    {1, FIXUP_TYPE_PARTICLE, 0xE55CD33A, FIXUP_POS_ANY},                      // [이가]
    {4, FIXUP_TYPE_ARTICLE, 0xE7DD7DAA, FIXUP_POS_ANY},                       // [il]
    {FIXUP_LANGUAGE_ANY, FIXUP_TYPE_PLURAL, 0xE87B47C7, FIXUP_POS_SUFFIX},   // ["...]
    {FIXUP_LANGUAGE_ANY, FIXUP_TYPE_BREAK, 0xE87B47E7, FIXUP_POS_ANY},       // [b]
    {FIXUP_LANGUAGE_ANY, FIXUP_TYPE_MARKER, 0xEBFFDE91, FIXUP_POS_START},    // [sf]
    {1, FIXUP_TYPE_PARTICLE, 0xF29C088E, FIXUP_POS_ANY},                      // [을를]
    {FIXUP_LANGUAGE_ANY, FIXUP_TYPE_PLURAL, 0xF327AD12, FIXUP_POS_SUFFIX},   // [pl:"...]
    {2, FIXUP_TYPE_PLURAL, 0xF86832CC, FIXUP_POS_SUFFIX},                     // [x]
};
static_assert(sizeof g_fixupRules / sizeof g_fixupRules[0] == FIXUP_RULE_COUNT);

const FixupRule* FixupFindRule(uint32_t fixup, uint32_t language, uint32_t position) {
    // Lower bound: the first row whose hash is not below the one asked for.
    unsigned lo = 0;
    unsigned hi = FIXUP_RULE_COUNT;
    while (lo < hi) {
        unsigned mid = lo + (hi - lo) / 2;
        if (g_fixupRules[mid].fixup < fixup)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (unsigned i = lo; i < FIXUP_RULE_COUNT && g_fixupRules[i].fixup == fixup; ++i) {
        const FixupRule& rule = g_fixupRules[i];
        bool languageMatches = rule.language == language || rule.language == FIXUP_LANGUAGE_ANY ||
                               language == FIXUP_LANGUAGE_ANY;
        bool positionMatches = rule.position == position || rule.position == FIXUP_POS_ANY ||
                               position == FIXUP_POS_ANY;
        if (languageMatches && positionMatches)
            return &rule;
    }
    return nullptr;
}
