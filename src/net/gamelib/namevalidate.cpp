// The name validators: one frame that copies, classifies and checks, and a
// character table per mode that says which class each character has and
// which classes it may follow.
#include "net/gamelib/gamelib.h"

#include "base/services/unicode.h"
#include "core/error/error.h"

namespace {

// Character classes; bits, so that a set of classes is a mask.
constexpr uint32_t CLASS_OTHER = 0x001;
constexpr uint32_t CLASS_SPACE = 0x002;
constexpr uint32_t CLASS_SMALL = 0x004;
constexpr uint32_t CLASS_CAPITAL = 0x008;
constexpr uint32_t CLASS_DIGIT = 0x010;
constexpr uint32_t CLASS_HANGUL = 0x020;
constexpr uint32_t CLASS_IDEOGRAPH = 0x040;
constexpr uint32_t CLASS_KANA = 0x080;
constexpr uint32_t CLASS_MIDDLE_DOT = 0x100;
constexpr uint32_t CLASS_LONG_VOWEL = 0x200;
constexpr uint32_t CLASS_BAD_ORDER = 0x400;   // placed after a class it may not follow

// Covers the ten class bits but not CLASS_BAD_ORDER. A new class must be added here, or nothing
// using this mask could follow it.
constexpr uint32_t FOLLOWS_ANYTHING = 0x3FF;
constexpr uint32_t CLASS_FULL_WIDTH = CLASS_IDEOGRAPH | CLASS_KANA | CLASS_MIDDLE_DOT | CLASS_LONG_VOWEL;

constexpr char16_t MIDDLE_DOT = 0x30FB;
constexpr char16_t LONG_VOWEL_MARK = 0x30FC;

enum class Script { English, Chinese, Japanese, Korean };

struct Mode {
    Script script;
    uint8_t ideographBit;   // the UnicodeCjkInfo bit of the mode's ideographs
    uint32_t validClasses;  // what a name that fails nothing can hold
};

// The Chinese modes differ only in the ideograph bit. An ideograph without the mode's bit is
// CLASS_OTHER there and is replaced.
constexpr Mode MODE_CHS = {Script::Chinese, 0x40, CLASS_SMALL | CLASS_CAPITAL | CLASS_IDEOGRAPH};
constexpr Mode MODE_CHT = {Script::Chinese, 0x10, CLASS_SMALL | CLASS_CAPITAL | CLASS_IDEOGRAPH};
constexpr Mode MODE_ENGLISH = {Script::English, 0, CLASS_SPACE | CLASS_SMALL | CLASS_CAPITAL};
constexpr Mode MODE_JPN = {Script::Japanese, 0x04,
                           CLASS_SMALL | CLASS_CAPITAL | CLASS_IDEOGRAPH | CLASS_KANA | CLASS_MIDDLE_DOT |
                               CLASS_LONG_VOWEL};
constexpr Mode MODE_KOR = {Script::Korean, 0,
                           CLASS_SPACE | CLASS_SMALL | CLASS_CAPITAL | CLASS_DIGIT | CLASS_HANGUL};

// follows is compared with the class of the preceding character. It has no effect when replace is
// set, which is why those entries hold 0.
struct CharClass {
    uint32_t charClass;
    uint32_t follows;   // classes it may follow
    bool replace;       // always becomes '#'
};

bool IsIdeograph(char16_t ch) { return ch >= 0x4E00 && ch <= 0x9FA5; }
// The second range stops just before MIDDLE_DOT. Classify tests kana first, so widening the range
// would swallow the middle dot and the long vowel mark and lose their order rules.
bool IsKana(char16_t ch) { return (ch >= 0x3041 && ch <= 0x3094) || (ch >= 0x30A1 && ch <= 0x30FA); }
bool IsHangul(char16_t ch) { return ch >= 0xAC00 && ch <= 0xD7A3; }

// The mode's column of the class table.
CharClass Classify(const Mode& mode, char16_t ch, uint32_t options) {
    const bool freeCapitals = (options & NAME_OPTION_FREE_CAPITALS) != 0;
    const CharClass other = {CLASS_OTHER, 0, true};
    switch (mode.script) {
    case Script::English:
        if (ch == u' ')
            return {CLASS_SPACE, FOLLOWS_ANYTHING & ~CLASS_SPACE, false};
        // Without free capitals, a capital can only open a word or come after a replaced
        // character: "McCoy" turns into "Mc#oy".
        if (ch >= u'A' && ch <= u'Z')
            return {CLASS_CAPITAL, CLASS_OTHER | CLASS_SPACE | (freeCapitals ? CLASS_SMALL | CLASS_CAPITAL : 0), false};
        // CLASS_SPACE is left out, so a small letter cannot open a word.
        if (ch >= u'a' && ch <= u'z')
            return {CLASS_SMALL, CLASS_OTHER | CLASS_SMALL | CLASS_CAPITAL, false};
        if (ch >= u'0' && ch <= u'9')
            return {CLASS_DIGIT, 0, true};
        return other;
    case Script::Chinese:
        if (ch == u' ')
            return {CLASS_SPACE, 0, true};
        if (ch >= u'A' && ch <= u'Z')
            return {CLASS_CAPITAL,
                    CLASS_OTHER | CLASS_SPACE | (freeCapitals ? CLASS_SMALL | CLASS_CAPITAL | CLASS_IDEOGRAPH : 0),
                    false};
        // CLASS_DIGIT is not in the set, and only English treats a preceding digit as other. A
        // letter after a digit is therefore marked as well: "A1b" becomes "A##".
        if (ch >= u'a' && ch <= u'z')
            return {CLASS_SMALL, CLASS_OTHER | CLASS_SMALL | CLASS_CAPITAL | CLASS_IDEOGRAPH, false};
        if (ch >= u'0' && ch <= u'9')
            return {CLASS_DIGIT, 0, true};
        if (IsIdeograph(ch) && (UnicodeCjkInfo(ch) & mode.ideographBit))
            return {CLASS_IDEOGRAPH, FOLLOWS_ANYTHING, false};
        return other;
    case Script::Japanese:
        if (ch == u' ')
            return {CLASS_SPACE, 0, true};
        if (ch >= u'A' && ch <= u'Z')
            return {CLASS_CAPITAL,
                    CLASS_OTHER | CLASS_SPACE |
                        (freeCapitals ? CLASS_SMALL | CLASS_CAPITAL | CLASS_IDEOGRAPH | CLASS_KANA : 0),
                    false};
        if (ch >= u'a' && ch <= u'z')
            return {CLASS_SMALL, CLASS_OTHER | CLASS_SMALL | CLASS_CAPITAL | CLASS_IDEOGRAPH | CLASS_KANA, false};
        if (ch >= u'0' && ch <= u'9')
            return {CLASS_DIGIT, 0, true};
        if (IsIdeograph(ch) && (UnicodeCjkInfo(ch) & mode.ideographBit))
            return {CLASS_IDEOGRAPH, FOLLOWS_ANYTHING, false};
        if (IsKana(ch))
            return {CLASS_KANA, FOLLOWS_ANYTHING, false};
        // Neither possible starting class is in the set, so a middle dot cannot open a name, nor
        // can it follow another. Validate rejects one at the end.
        if (ch == MIDDLE_DOT)
            return {CLASS_MIDDLE_DOT, CLASS_SMALL | CLASS_CAPITAL | CLASS_DIGIT | CLASS_IDEOGRAPH | CLASS_KANA, false};
        // Needs an ideograph or kana directly before it, so it can neither open a name nor be
        // doubled.
        if (ch == LONG_VOWEL_MARK)
            return {CLASS_LONG_VOWEL, CLASS_IDEOGRAPH | CLASS_KANA, false};
        return other;
    case Script::Korean:
        if (ch == u' ')
            return {CLASS_SPACE, FOLLOWS_ANYTHING & ~CLASS_SPACE, false};
        if (ch >= u'A' && ch <= u'Z')
            return {CLASS_CAPITAL,
                    CLASS_OTHER | CLASS_SPACE | (freeCapitals ? CLASS_SMALL | CLASS_CAPITAL | CLASS_HANGUL : 0),
                    false};
        if (ch >= u'a' && ch <= u'z')
            return {CLASS_SMALL, CLASS_OTHER | CLASS_SMALL | CLASS_CAPITAL | CLASS_DIGIT | CLASS_HANGUL, false};
        // Korean is the only mode where a digit is not replaced outright; Validate decides by
        // NAME_RULE_FLAG_NO_DIGITS.
        if (ch >= u'0' && ch <= u'9')
            return {CLASS_DIGIT, FOLLOWS_ANYTHING, false};
        if (IsHangul(ch))
            return {CLASS_HANGUL, FOLLOWS_ANYTHING, false};
        return other;
    }
    ASSERT_NO_DEFAULT(mode.script);
}

// Full-width characters are those of the Chinese and Japanese scripts.
bool IsFullWidth(const Mode& mode, uint32_t charClass) {
    return (mode.script == Script::Chinese || mode.script == Script::Japanese) && (charClass & CLASS_FULL_WIDTH);
}

// Copies src to dst with '#' in place of bad characters, gathers the classes seen in allFlags,
// then turns them into failure flags; 0 means the name passed. Of nameRules it reads only the bits
// for spaces, digits and native characters. The length and foreign character checks run whatever
// the rules say.
void Validate(const Mode& mode, char16_t* dst, const char16_t* src, unsigned maxDstChars, unsigned minChars,
              unsigned maxValidChars, uint32_t nameRules, uint32_t options, uint32_t* failedRuleFlags,
              unsigned* vacantEnglishCount) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(failedRuleFlags);
    ASSERT(vacantEnglishCount);
    // The shortening step writes a terminator at maxDstChars - 1 at the latest, and this leaves
    // room for at least one character before it.
    ASSERT(1 < maxDstChars);
    ASSERT(1 < maxValidChars);
    *vacantEnglishCount = maxValidChars;
    *failedRuleFlags = 0;
    uint32_t failed = 0;
    const bool english = mode.script == Script::English;
    const bool korean = mode.script == Script::Korean;
    const bool narrowCount = (options & NAME_OPTION_NARROW_COUNT) != 0;

    // Stands for what comes before the first character. CLASS_SPACE makes the start behave like
    // the start of a word, so "john" is marked at the j; CLASS_OTHER lets a small letter come
    // first.
    uint32_t previous = (options & NAME_OPTION_FREE_CAPITALS) ? CLASS_OTHER : CLASS_SPACE;
    uint32_t allFlags = 0;
    unsigned chars = 0;
    unsigned fullWidth = 0;
    bool terminated = false;
    // The terminator has to be found within maxDstChars characters. A source of 10 characters with
    // a buffer of 10 leaves the loop with terminated false and dst not yet terminated.
    for (; chars < maxDstChars; ++chars) {
        const char16_t ch = src[chars];
        dst[chars] = ch;
        if (!ch) {
            terminated = true;
            break;
        }
        CharClass cls = Classify(mode, ch, options);
        // In English a digit before a character counts as other.
        uint32_t after = previous;
        // Lets letters go on after a digit: "Jo3hn" is marked only at the 3, and the h is not out
        // of order as well.
        if (english && (after & CLASS_DIGIT))
            after = (after & ~CLASS_DIGIT) | CLASS_OTHER;
        if (cls.replace) {
            dst[chars] = u'#';
        } else if (!(after & cls.follows)) {
            dst[chars] = u'#';
            // The class bit stays beside the new one, so the next character is still judged by the
            // real class and one misplaced letter does not spoil the rest: "john" gives "#ohn".
            cls.charClass |= CLASS_BAD_ORDER;
        } else if ((english || korean) && ch == u' ' && (nameRules & NAME_RULE_FLAG_NO_SPACES)) {
            // Only the mark is made here. The class still goes into allFlags, from which the
            // checks after the loop set NAME_RULE_FLAG_NO_SPACES.
            dst[chars] = u'#';
        } else if (korean && cls.charClass == CLASS_DIGIT && (nameRules & NAME_RULE_FLAG_NO_DIGITS)) {
            dst[chars] = u'#';
        }
        const bool wide = IsFullWidth(mode, cls.charClass);
        fullWidth += wide;
        // The subtraction below stops at 0, because an unsigned count would wrap when one place is
        // left and a wide character costs two. With 16 places, three ideographs leave 10.
        unsigned cost = wide ? 2 : 1;
        *vacantEnglishCount = *vacantEnglishCount > cost ? *vacantEnglishCount - cost : 0;
        allFlags |= cls.charClass;
        previous = cls.charClass;
    }

    if (terminated) {
        // chars already holds each wide character once, so adding fullWidth counts it twice: five
        // ideographs and two letters make 7 + 5 = 12.
        const unsigned length = chars + (narrowCount ? 0 : fullWidth);
        if (chars == 0) {
            // An empty name reports both flags whatever nameRules and options hold, and skips the
            // checks below, which need a last character.
            failed |= NAME_RULE_FLAG_MINIMUM_CHARS | (english ? NAME_RULE_FLAG_TWO_WORDS : NAME_RULE_FLAG_NATIVE_CHARS);
        } else {
            if (length < minChars)
                failed |= NAME_RULE_FLAG_MINIMUM_CHARS;
            if (length > maxValidChars)
                failed |= NAME_RULE_FLAG_MAXIMUM_CHARS;
            // A character in the wrong place is reported like a foreign one; there is no separate
            // flag for order.
            if (allFlags & (CLASS_OTHER | CLASS_BAD_ORDER))
                failed |= NAME_RULE_FLAG_NO_FOREIGN_CHARS;
            // Outside Korean a digit fails even when nameRules does not ask for it, matching the
            // '#' that Classify has already called for.
            if ((allFlags & CLASS_DIGIT) && (!korean || (nameRules & NAME_RULE_FLAG_NO_DIGITS)))
                failed |= NAME_RULE_FLAG_NO_DIGITS;

            // chars is at least 1 in this branch, so the index cannot wrap. The last character is
            // read from src because dst may already show '#' there.
            char16_t* last = &dst[chars - 1];
            const char16_t lastSrc = src[chars - 1];
            switch (mode.script) {
            case Script::English:
                if (!(nameRules & NAME_RULE_FLAG_NO_SPACES)) {
                    if (lastSrc == u' ') {
                        *last = u'#';
                        failed |= NAME_RULE_FLAG_NO_FOREIGN_CHARS;
                    }
                    // Any space satisfies this test, even one at the end: "John " gets the foreign
                    // character flag from above but not NAME_RULE_FLAG_TWO_WORDS.
                    if (!(allFlags & CLASS_SPACE) && !(options & NAME_OPTION_ONE_WORD))
                        failed |= NAME_RULE_FLAG_TWO_WORDS;
                } else if (allFlags & CLASS_SPACE) {
                    failed |= NAME_RULE_FLAG_NO_SPACES;
                }
                break;
            case Script::Chinese:
                if (allFlags & CLASS_SPACE)
                    failed |= NAME_RULE_FLAG_NO_SPACES;
                break;
            case Script::Japanese:
                // A final middle dot passes the order check in the loop, since nothing looks ahead
                // there, so it is caught here. A final space sets this flag and
                // NAME_RULE_FLAG_NO_SPACES.
                if (lastSrc == u' ' || lastSrc == MIDDLE_DOT) {
                    *last = u'#';
                    failed |= NAME_RULE_FLAG_NO_FOREIGN_CHARS;
                }
                if (allFlags & CLASS_SPACE)
                    failed |= NAME_RULE_FLAG_NO_SPACES;
                break;
            case Script::Korean:
                if (nameRules & NAME_RULE_FLAG_NO_SPACES) {
                    if (allFlags & CLASS_SPACE)
                        failed |= NAME_RULE_FLAG_NO_SPACES;
                } else if (lastSrc == u' ') {
                    *last = u'#';
                    // A final space followed only an allowed class, so the loop let it through; it
                    // joins no words and is rejected here.
                    failed |= NAME_RULE_FLAG_NO_FOREIGN_CHARS;
                }
                break;
            }

            if (!english && (nameRules & NAME_RULE_FLAG_NATIVE_CHARS)) {
                // One native character anywhere in the name is enough. In Japanese the middle dot
                // and the long vowel mark do not count as native.
                const uint32_t native = mode.script == Script::Chinese    ? CLASS_IDEOGRAPH
                                        : mode.script == Script::Japanese ? CLASS_IDEOGRAPH | CLASS_KANA
                                                                          : CLASS_HANGUL;
                if (!(allFlags & native))
                    failed |= NAME_RULE_FLAG_NATIVE_CHARS;
            }
        }
    } else {
        // The end of src was not seen, so its length is unknown and none of the other checks are
        // made.
        failed |= NAME_RULE_FLAG_MAXIMUM_CHARS;
    }

    if (failed & NAME_RULE_FLAG_MAXIMUM_CHARS) {
        // Keep the longest leading part that fits maxValidChars; mark the
        // rest up to the terminator, which stays inside the buffer.
        const unsigned end = chars < maxDstChars - 1 ? chars : maxDstChars - 1;
        dst[end] = 0;
        const bool countWide = !(narrowCount && terminated);
        unsigned length = 0;
        unsigned keep = 0;
        for (; keep < end; ++keep) {
            // Classifies src because dst may already hold '#', which would lose the width. With a
            // maximum of 16, one letter and eight ideographs make 17: the letter and seven
            // ideographs are kept at 15, and the last ideograph is marked because it would need
            // 17.
            const unsigned cost = countWide && IsFullWidth(mode, Classify(mode, src[keep], options).charClass) ? 2 : 1;
            if (length + cost > maxValidChars)
                break;
            length += cost;
        }
        // Marks nothing when the part in the buffer is within maxValidChars; the name is then
        // merely cut at the buffer's end.
        for (unsigned i = keep; i < end; ++i)
            dst[i] = u'#';
    }

    if (!failed) {
        // Cross-checks the class table against the failure flags: a class outside validClasses,
        // such as a digit in English, must have set a failure before this point. A new class or
        // rule has to keep that true.
        ASSERT(!(allFlags & ~mode.validClasses));
        ASSERT(allFlags & mode.validClasses);
    }
    *failedRuleFlags = failed;
}

}  // namespace

void NameValidateChs(char16_t* dst, const char16_t* src, unsigned maxDstChars, unsigned minChars,
                     unsigned maxValidChars, uint32_t nameRules, uint32_t options, uint32_t* failedRuleFlags,
                     unsigned* vacantEnglishCount) {
    // The caller has to pass the mode's whole FORCE mask, because Validate does not check for it
    // and makes several of its tests without looking at nameRules.
    ASSERT((nameRules & NAME_RULE_FLAGS_CHS_FORCE) == NAME_RULE_FLAGS_CHS_FORCE);
    Validate(MODE_CHS, dst, src, maxDstChars, minChars, maxValidChars, nameRules, options, failedRuleFlags,
             vacantEnglishCount);
}

void NameValidateCht(char16_t* dst, const char16_t* src, unsigned maxDstChars, unsigned minChars,
                     unsigned maxValidChars, uint32_t nameRules, uint32_t options, uint32_t* failedRuleFlags,
                     unsigned* vacantEnglishCount) {
    ASSERT((nameRules & NAME_RULE_FLAGS_CHT_FORCE) == NAME_RULE_FLAGS_CHT_FORCE);
    Validate(MODE_CHT, dst, src, maxDstChars, minChars, maxValidChars, nameRules, options, failedRuleFlags,
             vacantEnglishCount);
}

void NameValidateEnglish(char16_t* dst, const char16_t* src, unsigned maxDstChars, unsigned minChars,
                         unsigned maxValidChars, uint32_t nameRules, uint32_t options, uint32_t* failedRuleFlags,
                         unsigned* vacantEnglishCount) {
    ASSERT((nameRules & NAME_RULE_FLAGS_ENGLISH_FORCE) == NAME_RULE_FLAGS_ENGLISH_FORCE);
    Validate(MODE_ENGLISH, dst, src, maxDstChars, minChars, maxValidChars, nameRules, options, failedRuleFlags,
             vacantEnglishCount);
}

void NameValidateJpn(char16_t* dst, const char16_t* src, unsigned maxDstChars, unsigned minChars,
                     unsigned maxValidChars, uint32_t nameRules, uint32_t options, uint32_t* failedRuleFlags,
                     unsigned* vacantEnglishCount) {
    ASSERT((nameRules & NAME_RULE_FLAGS_JPN_FORCE) == NAME_RULE_FLAGS_JPN_FORCE);
    Validate(MODE_JPN, dst, src, maxDstChars, minChars, maxValidChars, nameRules, options, failedRuleFlags,
             vacantEnglishCount);
}

void NameValidateKor(char16_t* dst, const char16_t* src, unsigned maxDstChars, unsigned minChars,
                     unsigned maxValidChars, uint32_t nameRules, uint32_t options, uint32_t* failedRuleFlags,
                     unsigned* vacantEnglishCount) {
    ASSERT(nameRules & (NAME_RULE_FLAG_MAXIMUM_CHARS | NAME_RULE_FLAG_MINIMUM_CHARS | NAME_RULE_FLAG_NO_FOREIGN_CHARS));
    Validate(MODE_KOR, dst, src, maxDstChars, minChars, maxValidChars, nameRules, options, failedRuleFlags,
             vacantEnglishCount);
}
