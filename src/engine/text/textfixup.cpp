// The grammar pass: tags in square brackets become what the language's
// rules make of them (articles, plural endings, Korean particles, digit
// separators, escaped brackets); markup in angle brackets passes through.
#include "engine/text/textfixup.h"

#include "base/rtl/log/log.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/text/scan.h"

#include <algorithm>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using std::u16string_view;

enum : uint32_t { SPAN_TYPE_FIXUP, SPAN_TYPE_MARKUP, SPAN_TYPE_WORD, SPAN_TYPE_OTHER };

struct Span {
    uint32_t start;
    uint32_t end;   // last unit
    uint32_t spanType;
    const TextFixupEntry* fixupData;
    bool skipFirst;   // a blank the tag before it swallows
    bool walk;        // holds units to drop or to check: copied unit by unit
};

// The table entry found for a tag text in a language at a position: the
// same few tags ([sep], [plur], [sing]) come back in nearly every text.
constexpr uint32_t TAG_MEMO_UNITS = 8;
struct TagMemo {
    uint32_t chars = 0;   // 0: empty slot
    uint32_t language = 0;
    uint32_t position = 0;
    char16_t text[TAG_MEMO_UNITS] = {};
    const TextFixupEntry* entry = nullptr;
};
constexpr uint32_t TAG_MEMO_SLOTS = 16;

// The span array only grows; the walk writes through a plain pointer and
// grows it when a text has more spans than any before. The indices of the
// tags and of the spans that need the unit walk, in order, have room for
// as many.
struct FixupState {
    std::vector<Span> m_spanArray = std::vector<Span>(64);
    std::vector<uint32_t> special = std::vector<uint32_t>(64);
    size_t spanCount = 0;
    TagMemo memo[TAG_MEMO_SLOTS];
};

thread_local FixupState s_state;

constexpr uint32_t ALL = FIXUP_LANGUAGE_ANY;

// Tag texts as they stand between the brackets (a quoted tag: its name and
// the first double quote).
const TextFixupEntry s_entries[] = {
    {ALL, FIXUP_TYPE_ESCAPE, FIXUP_POS_ANY, u"lbracket"},
    {ALL, FIXUP_TYPE_ESCAPE, FIXUP_POS_ANY, u"rbracket"},
    {ALL, FIXUP_TYPE_ESCAPE, FIXUP_POS_ANY, u"sep"},
    {ALL, FIXUP_TYPE_ESCAPE, FIXUP_POS_ANY, u"null"},
    {ALL, FIXUP_TYPE_GENDER, FIXUP_POS_SUFFIX, u"f:\""},
    {ALL, FIXUP_TYPE_PLURAL, FIXUP_POS_SUFFIX, u"\""},
    {ALL, FIXUP_TYPE_PLURAL, FIXUP_POS_SUFFIX, u"pl:\""},
    {ALL, FIXUP_TYPE_MARKER, FIXUP_POS_START, u"m"},
    {ALL, FIXUP_TYPE_MARKER, FIXUP_POS_START, u"f"},
    {ALL, FIXUP_TYPE_MARKER, FIXUP_POS_START, u"n"},
    {ALL, FIXUP_TYPE_MARKER, FIXUP_POS_START, u"pm"},
    {ALL, FIXUP_TYPE_MARKER, FIXUP_POS_START, u"pf"},
    {ALL, FIXUP_TYPE_MARKER, FIXUP_POS_START, u"pn"},
    {ALL, FIXUP_TYPE_MARKER, FIXUP_POS_START, u"p"},
    {ALL, FIXUP_TYPE_MARKER, FIXUP_POS_START, u"proper"},
    {ALL, FIXUP_TYPE_MARKER, FIXUP_POS_START, u"u"},
    {ALL, FIXUP_TYPE_MARKER, FIXUP_POS_START, u"nosep"},
    {ALL, FIXUP_TYPE_MARKER, FIXUP_POS_ANY, u"plur"},
    {ALL, FIXUP_TYPE_MARKER, FIXUP_POS_ANY, u"sing"},
    {ALL, FIXUP_TYPE_MARKER, FIXUP_POS_START, FIXUP_SPEAKER_PLAIN},
    {ALL, FIXUP_TYPE_MARKER, FIXUP_POS_START, FIXUP_SPEAKER_FEMININE},
    {ALL, FIXUP_TYPE_BREAK, FIXUP_POS_ANY, u"b"},
    {LANG_ENGLISH, FIXUP_TYPE_ARTICLE, FIXUP_POS_ANY, u"an"},
    {LANG_ENGLISH, FIXUP_TYPE_ARTICLE, FIXUP_POS_ANY, u"the"},
    {LANG_ENGLISH, FIXUP_TYPE_PLURAL, FIXUP_POS_SUFFIX, u"s"},
    {LANG_FRENCH, FIXUP_TYPE_PLURAL, FIXUP_POS_SUFFIX, u"s"},
    {LANG_GERMAN, FIXUP_TYPE_PLURAL, FIXUP_POS_SUFFIX, u"s"},
    {LANG_SPANISH, FIXUP_TYPE_PLURAL, FIXUP_POS_SUFFIX, u"s"},
    {LANG_KOREAN, FIXUP_TYPE_PARTICLE, FIXUP_POS_ANY, u"\uACFC\uC640"},         // 과와
    {LANG_KOREAN, FIXUP_TYPE_PARTICLE, FIXUP_POS_ANY, u"\uC740\uB294"},         // 은는
    {LANG_KOREAN, FIXUP_TYPE_PARTICLE, FIXUP_POS_ANY, u"\uC73C\uB85C\uB85C"},   // 으로로
    {LANG_KOREAN, FIXUP_TYPE_PARTICLE, FIXUP_POS_ANY, u"\uC774\uAC00"},         // 이가
    {LANG_KOREAN, FIXUP_TYPE_PARTICLE, FIXUP_POS_ANY, u"\uC744\uB97C"},         // 을를
    {LANG_FRENCH, FIXUP_TYPE_ARTICLE, FIXUP_POS_ANY, u"un"},
    {LANG_ITALIAN, FIXUP_TYPE_ARTICLE, FIXUP_POS_ANY, u"un"},
    {LANG_SPANISH, FIXUP_TYPE_ARTICLE, FIXUP_POS_ANY, u"un"},
    {LANG_FRENCH, FIXUP_TYPE_ARTICLE, FIXUP_POS_ANY, u"le"},
    {LANG_FRENCH, FIXUP_TYPE_PLURAL, FIXUP_POS_SUFFIX, u"al"},
    {LANG_FRENCH, FIXUP_TYPE_PLURAL, FIXUP_POS_SUFFIX, u"x"},
    {LANG_GERMAN, FIXUP_TYPE_ARTICLE, FIXUP_POS_ANY, u"der"},
    {LANG_GERMAN, FIXUP_TYPE_ARTICLE, FIXUP_POS_ANY, u"den"},
    {LANG_GERMAN, FIXUP_TYPE_ARTICLE, FIXUP_POS_ANY, u"dem"},
    {LANG_GERMAN, FIXUP_TYPE_ARTICLE, FIXUP_POS_ANY, u"des"},
    {LANG_GERMAN, FIXUP_TYPE_ARTICLE, FIXUP_POS_ANY, u"ein"},
    {LANG_GERMAN, FIXUP_TYPE_ARTICLE, FIXUP_POS_ANY, u"einen"},
    {LANG_GERMAN, FIXUP_TYPE_ARTICLE, FIXUP_POS_ANY, u"einem"},
    {LANG_GERMAN, FIXUP_TYPE_ARTICLE, FIXUP_POS_ANY, u"eines"},
    {LANG_GERMAN, FIXUP_TYPE_PLURAL, FIXUP_POS_SUFFIX, u"e"},
    {LANG_ITALIAN, FIXUP_TYPE_PLURAL, FIXUP_POS_SUFFIX, u"e"},
    {LANG_GERMAN, FIXUP_TYPE_PLURAL, FIXUP_POS_SUFFIX, u"en"},
    {LANG_GERMAN, FIXUP_TYPE_PLURAL, FIXUP_POS_SUFFIX, u"er"},
    {LANG_GERMAN, FIXUP_TYPE_PLURAL, FIXUP_POS_SUFFIX, u"n"},
    {LANG_ITALIAN, FIXUP_TYPE_ARTICLE, FIXUP_POS_ANY, u"il"},
    {LANG_ITALIAN, FIXUP_TYPE_PLURAL, FIXUP_POS_SUFFIX, u"a"},
    {LANG_ITALIAN, FIXUP_TYPE_PLURAL, FIXUP_POS_SUFFIX, u"i"},
    {LANG_ITALIAN, FIXUP_TYPE_PLURAL, FIXUP_POS_SUFFIX, u"hi"},
    {LANG_ITALIAN, FIXUP_TYPE_PLURAL, FIXUP_POS_SUFFIX, u"_"},
    {LANG_SPANISH, FIXUP_TYPE_ARTICLE, FIXUP_POS_ANY, u"el"},
    {LANG_SPANISH, FIXUP_TYPE_PLURAL, FIXUP_POS_SUFFIX, u"es"},
};
constexpr uint32_t ENTRY_COUNT = sizeof(s_entries) / sizeof(s_entries[0]);
static_assert(ENTRY_COUNT == 59);

uint32_t HashTag(const char16_t* text, uint32_t chars) { return chars ? StrHashI(text, chars) : 0; }

struct SortedTable {
    const TextFixupEntry* entries[ENTRY_COUNT];
    uint32_t hashes[ENTRY_COUNT];
    SortedTable() {
        uint32_t order[ENTRY_COUNT];
        for (uint32_t i = 0; i < ENTRY_COUNT; ++i)
            order[i] = i;
        auto hashOf = [](uint32_t i) {
            return HashTag(s_entries[i].tag, uint32_t(std::char_traits<char16_t>::length(s_entries[i].tag)));
        };
        std::stable_sort(order, order + ENTRY_COUNT, [&](uint32_t a, uint32_t b) { return hashOf(a) < hashOf(b); });
        for (uint32_t i = 0; i < ENTRY_COUNT; ++i) {
            entries[i] = &s_entries[order[i]];
            hashes[i] = hashOf(order[i]);
        }
    }
};

const SortedTable& Table() {
    static const SortedTable s_table;
    return s_table;
}

bool IsWordChar(char16_t unit) {
    return (unit >= u'0' && unit <= u'9') || (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z') ||
           unit >= 192;
}

// The few units of a tag, compared in place (a library compare costs more
// than the compare itself for so few).
bool SameUnits(const char16_t* a, const char16_t* b, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// Whether a table tag is name, without measuring the tag first.
bool SameTag(u16string_view name, const char16_t* tag) {
    for (char16_t unit : name)
        if (*tag++ != unit)
            return false;
    return !*tag;
}

bool IsVowel(char16_t unit) {
    switch (StrCharToLower(unit)) {
    case u'a': case u'e': case u'i': case u'o': case u'u':
    case u'\u00E0': case u'\u00E4': case u'\u00E8': case u'\u00EB': case u'\u00EC':
    case u'\u00EF': case u'\u00F2': case u'\u00F6': case u'\u00F9': case u'\u00FC':
        return true;
    default:
        return false;
    }
}

// ---- The pass over one text ----

class CRun {
public:
    CRun(const char16_t* source, uint32_t length, TArray<char16_t>* dest, uint32_t language, uint32_t feminine,
         FixupState* state)
        : m_source(source), m_length(length), m_dest(dest), m_language(language), m_feminine(feminine),
          m_state(state), m_spans(state->m_spanArray.data()), m_special(state->special.data()) {}

    void BuildSpans();
    void LookUp();
    void Output();
    size_t SpanCount() const { return m_count; }

private:
    bool IsTag(size_t k) const { return m_spans[k].spanType == SPAN_TYPE_FIXUP && m_spans[k].fixupData; }
    bool TagIs(size_t k, u16string_view name) const {
        return IsTag(k) && m_spans[k].fixupData->type == FIXUP_TYPE_MARKER && SameTag(name, m_spans[k].fixupData->tag);
    }
    bool IsStop(size_t k) const {
        return IsTag(k) && (m_spans[k].fixupData->type == FIXUP_TYPE_ARTICLE ||
                            m_spans[k].fixupData->type == FIXUP_TYPE_BREAK);
    }
    bool IsWordNotDigit(size_t k) const {
        return m_spans[k].spanType == SPAN_TYPE_WORD && !(m_source[m_spans[k].start] >= u'0' && m_source[m_spans[k].start] <= u'9');
    }

    bool PluralBefore(size_t tag) const;
    bool PluralAfter(size_t tag) const;
    char GenderAfter(size_t tag) const;
    // The marker name of "gender and number after": m, f, n, pm, pf or pn.
    u16string_view GenderNumberAfter(size_t tag) const;
    bool MarkerAfter(size_t tag, u16string_view name) const;
    // The first word after the tag, or null.
    const Span* NextWord(size_t tag) const;
    char16_t NextWordFirst(size_t tag) const;
    uint32_t ItalianClass(size_t tag) const;

    void Put(const char16_t* text) {
        for (; *text; ++text)
            m_dest->Add(*text);
    }
    void Put(u16string_view text) {
        for (char16_t unit : text)
            m_dest->Add(unit);
    }
    void SkipSpace(size_t tag) {
        if (tag + 1 < m_count && m_spans[tag + 1].spanType == SPAN_TYPE_OTHER &&
            m_source[m_spans[tag + 1].start] == u' ')
            m_spans[tag + 1].skipFirst = true;
    }
    void RemoveWord() {
        while (m_dest->Count() && IsWordChar(m_dest->Top()))
            m_dest->SetCount(m_dest->Count() - 1);
    }
    // The text between the quotes of a quoted tag.
    u16string_view QuotedText(const Span& span) const {
        const char16_t* open = m_source + span.start;
        const char16_t* end = m_source + span.end;
        while (open < end && *open != u'"')
            ++open;
        const char16_t* close = open + 1;
        while (close < end && *close != u'"')
            ++close;
        return open < end ? u16string_view(open + 1, size_t(close - open - 1)) : u16string_view();
    }

    void Rule(size_t k);
    void RuleEnglish(size_t k, u16string_view tag);
    void RuleFrench(size_t k, u16string_view tag);
    void RuleGerman(size_t k, u16string_view tag);
    void RuleItalian(size_t k, u16string_view tag);
    void RuleSpanish(size_t k, u16string_view tag);
    void RuleKorean(size_t k, u16string_view tag);

    const char16_t* m_source;
    uint32_t m_length;   // units before the terminating 0
    TArray<char16_t>* m_dest;
    uint32_t m_language;
    uint32_t m_feminine;
    FixupState* m_state;
    Span* m_spans;
    size_t m_count = 0;
    uint32_t* m_special;
    size_t m_specialCount = 0;
    uint32_t m_end = 0;   // the terminating 0
};

// The span type of a unit in plain text (outside tags, markup and escapes),
// or CLASS_STOP for the units that take the state walk: the end, the units
// below the literal range (the segment control units among them), "\", "["
// and "<".
enum : uint8_t { CLASS_WORD = SPAN_TYPE_WORD, CLASS_OTHER = SPAN_TYPE_OTHER, CLASS_STOP = 4 };

struct UnitClasses {
    uint8_t of[128];
    constexpr UnitClasses() : of() {
        for (uint32_t unit = 0; unit < 128; ++unit)
            of[unit] = (unit >= u'0' && unit <= u'9') || (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z')
                           ? CLASS_WORD
                           : CLASS_OTHER;
        for (uint32_t unit = 0; unit < STRING_CHAR_FIRST; ++unit)
            of[unit] = CLASS_STOP;
        for (char16_t unit : {u'\\', u'[', u'<'})
            of[unit] = CLASS_STOP;
    }
};
constexpr UnitClasses s_classes;

uint32_t ClassOf(char16_t unit) {
    if (unit < 128)
        return s_classes.of[unit];
    return unit >= 192 ? CLASS_WORD : CLASS_OTHER;
}

#if defined(__SSE2__)
// For eight units: bit j of *word set when unit j is a word unit, and the
// bits of the units that stop plain text (as CLASS_STOP) returned.
uint32_t ClassifyEight(const char16_t* units, uint32_t* word) {
    const __m128i zero = _mm_setzero_si128();
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
    // x <= n, unsigned, as a saturating x - n that comes out 0.
    auto atMost = [&](__m128i x, short n) { return _mm_cmpeq_epi16(_mm_subs_epu16(x, _mm_set1_epi16(n)), zero); };
    __m128i stop = _mm_or_si128(
        _mm_or_si128(atMost(v, STRING_CHAR_FIRST - 1), _mm_cmpeq_epi16(v, _mm_set1_epi16(u'\\'))),
        _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16(u'[')), _mm_cmpeq_epi16(v, _mm_set1_epi16(u'<'))));
    __m128i digit = atMost(_mm_sub_epi16(v, _mm_set1_epi16(u'0')), 9);
    __m128i letter = atMost(_mm_sub_epi16(_mm_or_si128(v, _mm_set1_epi16(0x20)), _mm_set1_epi16(u'a')), 25);
    __m128i high = _mm_andnot_si128(atMost(v, 191), _mm_set1_epi16(-1));
    __m128i isWord = _mm_or_si128(_mm_or_si128(digit, letter), high);
    *word = uint32_t(_mm_movemask_epi8(_mm_packs_epi16(isWord, zero))) & 0xFF;
    return uint32_t(_mm_movemask_epi8(_mm_packs_epi16(stop, zero))) & 0xFF;
}
#endif

void CRun::BuildSpans() {
    bool inTag = false, inMarkup = false, escape = false;
    bool plain = true;   // none of the three
    const char16_t* source = m_source;
    Span* spans = m_spans;
    size_t capacity = m_state->m_spanArray.size();
    size_t count = 0;
    uint32_t* special = m_special;
    size_t specialCount = 0;
    auto grow = [&] {
        capacity *= 2;
        m_state->m_spanArray.resize(capacity);
        m_state->special.resize(capacity);
        spans = m_spans = m_state->m_spanArray.data();
        special = m_special = m_state->special.data();
    };
    uint32_t current = ~0u;   // the type of the open span
    uint32_t i = 0;
    for (;; ++i) {
#if defined(__SSE2__)
        // Plain text eight units at a time, up to the next unit that stops it.
        while (plain && i + 8 <= m_length) {
            if (count + 8 >= capacity)
                grow();
            uint32_t word;
            uint32_t stop = ClassifyEight(source + i, &word);
            uint32_t lanes = stop ? uint32_t(__builtin_ctz(stop)) : 8;
            if (lanes) {
                // A span opens at each unit whose type differs from the one
                // before it (the open span's, for the first).
                uint32_t before = word << 1 | (current == SPAN_TYPE_WORD ? 1 : 0);
                uint32_t opens = (word ^ before) & ((1u << lanes) - 1);
                if (current != SPAN_TYPE_WORD && current != SPAN_TYPE_OTHER)
                    opens |= 1;
                for (; opens; opens &= opens - 1) {
                    uint32_t lane = uint32_t(__builtin_ctz(opens));
                    spans[count].start = i + lane;
                    spans[count].spanType = word >> lane & 1 ? SPAN_TYPE_WORD : SPAN_TYPE_OTHER;
                    spans[count].walk = false;
                    ++count;
                }
                current = word >> (lanes - 1) & 1 ? SPAN_TYPE_WORD : SPAN_TYPE_OTHER;
                i += lanes;
            }
            if (lanes < 8)
                break;
        }
#endif
        char16_t unit = source[i];
        uint32_t type = ClassOf(unit);
        if (count == capacity)
            grow();
        if (plain && type != CLASS_STOP) {
            // Plain text opens a span where the type changes, without a
            // branch: the slot past the last span is scratch until then.
            spans[count].start = i;
            spans[count].spanType = type;
            spans[count].walk = false;
            count += type != current;
            current = type;
            continue;
        }
        if (!unit)
            break;
        bool split = false;
        bool drop = false;
        uint32_t next = i + 1;   // past the units this step takes
        if (unit == TERM_INTERMEDIATE || unit == CONCAT_LITERAL) {
            // Segment boundaries are never shown, even inside an unclosed
            // tag, and end any escape (a string may end in a lone "\").
            type = SPAN_TYPE_OTHER;
            drop = true;
            escape = inTag = inMarkup = false;
        } else if (escape) {
            escape = false;
            type = SPAN_TYPE_OTHER;
        } else if (unit == u'\\' && source[i + 1] != TERM_INTERMEDIATE && source[i + 1] != CONCAT_LITERAL) {
            escape = true;
            type = SPAN_TYPE_OTHER;
            drop = true;
        } else if (inTag) {
            type = SPAN_TYPE_FIXUP;
            inTag = unit != u']';
            // The rest of the tag up to a unit that could end it or that
            // needs a look of its own.
            if (inTag && unit >= STRING_CHAR_FIRST)
                while (source[next] >= STRING_CHAR_FIRST && source[next] != u'\\' && source[next] != u']')
                    ++next;
        } else if (unit == u'[') {
            type = SPAN_TYPE_FIXUP;
            inTag = true;
            split = true;
        } else if (inMarkup) {
            type = SPAN_TYPE_MARKUP;
            inMarkup = unit != u'>';
        } else if (unit == u'<') {
            type = SPAN_TYPE_MARKUP;
            inMarkup = true;
        } else {
            type = IsWordChar(unit) ? SPAN_TYPE_WORD : SPAN_TYPE_OTHER;
        }
        plain = !(inTag || inMarkup || escape);
        if (split || type != current) {
            spans[count].start = i;
            spans[count].spanType = type;
            spans[count].walk = false;
            if (type == SPAN_TYPE_FIXUP)
                special[specialCount++] = uint32_t(count);
            ++count;
            current = type;
        }
        Span& open = spans[count - 1];
        if ((drop || unit < STRING_CHAR_FIRST) && !open.walk) {
            open.walk = true;
            if (open.spanType != SPAN_TYPE_FIXUP)
                special[specialCount++] = uint32_t(count - 1);
        }
        i = next - 1;
    }
    for (size_t k = 0; k < count; ++k) {
        spans[k].end = (k + 1 < count ? spans[k + 1].start : i) - 1;
        spans[k].fixupData = nullptr;
        spans[k].skipFirst = false;
    }
    m_count = count;
    m_specialCount = specialCount;
    m_end = i;
}

void CRun::LookUp() {
    for (size_t n = 0; n < m_specialCount; ++n) {
        size_t k = m_special[n];
        Span& span = m_spans[k];
        if (span.spanType != SPAN_TYPE_FIXUP)
            continue;
        // The tag text: inside the brackets, a quoted tag up to its first quote.
        uint32_t first = span.start + 1;
        uint32_t last = m_source[span.end] == u']' ? span.end : span.end + 1;
        uint32_t chars = last > first ? last - first : 0;
        for (uint32_t i = 0; i < chars; ++i)
            if (m_source[first + i] == u'"') {
                chars = i + 1;
                break;
            }
        uint32_t position = FIXUP_POS_START;
        for (size_t j = k; j-- > 0;) {
            if (m_spans[j].spanType == SPAN_TYPE_FIXUP)
                continue;
            if (m_spans[j].spanType == SPAN_TYPE_WORD)
                position = FIXUP_POS_SUFFIX;
            break;
        }
        const char16_t* text = m_source + first;
        TagMemo* memo = nullptr;
        if (chars && chars <= TAG_MEMO_UNITS) {
            memo = &m_state->memo[(text[0] + chars * 7 + m_language * 3 + position) % TAG_MEMO_SLOTS];
            if (memo->chars == chars && memo->language == m_language && memo->position == position &&
                SameUnits(text, memo->text, chars)) {
                span.fixupData = memo->entry;
                continue;
            }
        }
        uint32_t hash = HashTag(text, chars);
        const TextFixupEntry* entry = FixupFind(hash, m_language, position);
        if (!entry && m_language != LANG_ENGLISH)
            entry = FixupFind(hash, LANG_ENGLISH, position);
        if (entry && memo) {
            memo->chars = chars;
            memo->language = m_language;
            memo->position = position;
            std::copy(text, text + chars, memo->text);
            memo->entry = entry;
        }
        if (!entry) {
            char16_t shown[16] = {};
            for (uint32_t i = 0; i < 15 && span.start + i <= span.end; ++i)
                shown[i] = m_source[span.start + i];
            LogMsg(LOG_SEVERITY_ERROR, u"Invalid text fixup %s hash %u language %u position %u", shown, hash, m_language, position);
            LogMsg(LOG_SEVERITY_ERROR, u"in text string \"%s\"", m_source);
            span.spanType = SPAN_TYPE_OTHER;
            continue;
        }
        span.fixupData = entry;
    }
}

bool CRun::PluralBefore(size_t tag) const {
    for (size_t k = tag; k-- > 0;) {
        if (TagIs(k, u"pn") || TagIs(k, u"pf") || TagIs(k, u"p") || TagIs(k, u"pm") || TagIs(k, u"plur"))
            return true;
        if (TagIs(k, u"sing") || IsStop(k))
            return false;
    }
    return false;
}

bool CRun::PluralAfter(size_t tag) const {
    bool word = false;
    for (size_t k = tag + 1; k < m_count; ++k) {
        if (IsStop(k))
            return false;
        if (TagIs(k, u"pn") || TagIs(k, u"pf") || TagIs(k, u"p") || TagIs(k, u"pm"))
            return true;
        if (TagIs(k, u"plur"))
            return !word;
        if (TagIs(k, u"sing"))
            return false;
        word = word || IsWordNotDigit(k);
    }
    return false;
}

char CRun::GenderAfter(size_t tag) const {
    for (size_t k = tag + 1; k < m_count; ++k) {
        if (IsStop(k))
            break;
        if (TagIs(k, u"m") || TagIs(k, u"pm"))
            return 'm';
        if (TagIs(k, u"f") || TagIs(k, u"pf"))
            return 'f';
        if (TagIs(k, u"n") || TagIs(k, u"pn"))
            return 'n';
    }
    return 'n';
}

u16string_view CRun::GenderNumberAfter(size_t tag) const {
    static const u16string_view s_markers[] = {u"m", u"f", u"n", u"pm", u"pf", u"pn"};
    u16string_view result;
    bool plural = false, word = false;
    for (size_t k = tag + 1; k < m_count && !IsStop(k); ++k) {
        for (u16string_view marker : s_markers)
            if (result.empty() && TagIs(k, marker))
                result = marker;
        if (TagIs(k, u"p"))
            plural = true;
        else if (TagIs(k, u"sing"))
            plural = false;
        else if (TagIs(k, u"plur") && !word)
            plural = true;
        word = word || IsWordNotDigit(k);
    }
    if (result.empty())
        result = u"n";
    if (plural && result.size() == 1)
        result = result == u"m" ? u"pm" : result == u"f" ? u"pf" : u"pn";
    return result;
}

bool CRun::MarkerAfter(size_t tag, u16string_view name) const {
    for (size_t k = tag + 1; k < m_count && !IsStop(k); ++k)
        if (TagIs(k, name))
            return true;
    return false;
}

const Span* CRun::NextWord(size_t tag) const {
    for (size_t k = tag + 1; k < m_count; ++k)
        if (m_spans[k].spanType == SPAN_TYPE_WORD)
            return &m_spans[k];
    return nullptr;
}

char16_t CRun::NextWordFirst(size_t tag) const {
    const Span* word = NextWord(tag);
    return word ? StrCharToLower(m_source[word->start]) : 0;
}

uint32_t CRun::ItalianClass(size_t tag) const {
    const Span* word = NextWord(tag);
    if (!word)
        return 3;
    char16_t first = StrCharToLower(m_source[word->start]);
    char16_t second = word->end > word->start ? StrCharToLower(m_source[word->start + 1]) : 0;
    if ((first == u'i' || first == u'\u00EC' || first == u'\u00EF') && second && IsVowel(second))
        return 2;
    if (IsVowel(first) || first == u'h' || first == u'y')
        return 1;
    if ((first == u'g' && second == u'n') || (first == u'p' && (second == u'n' || second == u's')) ||
        first == u'x' || first == u'z' || (first == u's' && !(second && IsVowel(second))))
        return 2;
    return 0;
}

void CRun::RuleEnglish(size_t k, u16string_view tag) {
    if (tag == u"s") {
        if (PluralBefore(k))
            Put(u"s");
        return;
    }
    if (MarkerAfter(k, u"proper") || MarkerAfter(k, u"u")) {
        SkipSpace(k);
        return;
    }
    if (tag == u"the") {
        Put(u"the");
        return;
    }
    switch (NextWordFirst(k)) {
    case 0: Put(u"a(n)"); break;
    case u'8': case u'a': case u'e': case u'i': case u'o': case u'u': Put(u"an"); break;
    default: Put(u"a"); break;
    }
}

void CRun::RuleFrench(size_t k, u16string_view tag) {
    if (tag == u"s" || tag == u"x") {
        if (PluralBefore(k))
            Put(tag);
        return;
    }
    if (tag == u"al") {
        // cheval[al] -> chevaux in the plural.
        uint32_t n = m_dest->Count();
        if (PluralBefore(k) && n >= 2 && (*m_dest)[n - 2] == u'a' && (*m_dest)[n - 1] == u'l') {
            m_dest->SetCount(n - 2);
            Put(u"aux");
        }
        return;
    }
    if (MarkerAfter(k, u"u")) {
        SkipSpace(k);
        return;
    }
    bool le = tag == u"le" || MarkerAfter(k, u"proper");
    if (PluralAfter(k)) {
        Put(le ? u"les" : u"des");
        return;
    }
    char gender = GenderAfter(k);
    if (!le) {
        Put(gender == 'f' ? u"une" : gender == 'm' ? u"un" : u"un(e)");
        return;
    }
    switch (NextWordFirst(k)) {
    case u'a': case u'e': case u'i': case u'o': case u'u': case u'y':
        Put(u"l'");
        SkipSpace(k);
        return;
    default:
        break;
    }
    Put(gender == 'f' ? u"la" : gender == 'm' ? u"le" : u"le(la)");
}

void CRun::RuleGerman(size_t k, u16string_view tag) {
    if (tag == u"e" || tag == u"s" || tag == u"n" || tag == u"en" || tag == u"er") {
        if (PluralBefore(k))
            Put(tag);
        return;
    }
    if (MarkerAfter(k, u"u")) {
        SkipSpace(k);
        return;
    }
    // Indefinite articles before a proper name take the definite form.
    static const u16string_view s_definite[] = {u"der", u"den", u"dem", u"des"};
    static const u16string_view s_indefinite[] = {u"ein", u"einen", u"einem", u"eines"};
    uint32_t caseIndex = 0;
    bool indefinite = false;
    for (uint32_t i = 0; i < 4; ++i) {
        if (tag == s_definite[i])
            caseIndex = i;
        if (tag == s_indefinite[i])
            caseIndex = i, indefinite = true;
    }
    if (indefinite && MarkerAfter(k, u"proper"))
        indefinite = false;
    bool plural = PluralAfter(k);
    if (indefinite && plural) {
        SkipSpace(k);
        return;
    }
    if (plural) {
        static const char16_t* const s_plural[] = {u"die", u"die", u"den", u"der"};
        Put(s_plural[caseIndex]);
        return;
    }
    uint32_t g = GenderAfter(k) == 'm' ? 0 : GenderAfter(k) == 'f' ? 1 : 2;
    // [case][masculine, feminine, neuter]
    static const char16_t* const s_forms[2][4][3] = {
        {{u"der", u"die", u"das"}, {u"den", u"die", u"das"}, {u"dem", u"der", u"dem"}, {u"des", u"der", u"des"}},
        {{u"ein", u"eine", u"ein"}, {u"einen", u"eine", u"ein"}, {u"einem", u"einer", u"einem"},
         {u"eines", u"einer", u"eines"}},
    };
    Put(s_forms[indefinite][caseIndex][g]);
}

void CRun::RuleItalian(size_t k, u16string_view tag) {
    if (tag != u"un" && tag != u"il") {
        if (PluralBefore(k) && m_dest->Count() && IsVowel(m_dest->Top())) {
            m_dest->SetCount(m_dest->Count() - 1);
            if (tag != u"_")
                Put(tag);
        }
        return;
    }
    if (MarkerAfter(k, u"u")) {
        SkipSpace(k);
        return;
    }
    bool il = tag == u"il" || MarkerAfter(k, u"proper");
    u16string_view gn = GenderNumberAfter(k);
    uint32_t sound = ItalianClass(k);
    if (sound == 3)
        return;
    if (gn == u"pf") {
        Put(il ? u"le" : u"delle");
        return;
    }
    if (gn == u"pm") {
        Put(il ? (sound == 0 ? u"i" : u"gli") : (sound == 0 ? u"dei" : u"degli"));
        return;
    }
    bool feminine = gn == u"f";
    if (il) {
        if (sound == 1) {
            Put(u"l'");
            SkipSpace(k);
        } else {
            Put(feminine ? u"la" : sound == 0 ? u"il" : u"lo");
        }
        return;
    }
    if (feminine && sound == 1) {
        Put(u"un'");
        SkipSpace(k);
        return;
    }
    Put(feminine ? u"una" : sound == 2 ? u"uno" : u"un");
}

void CRun::RuleSpanish(size_t k, u16string_view tag) {
    if (tag == u"s" || tag == u"es") {
        if (PluralBefore(k))
            Put(tag);
        return;
    }
    if (MarkerAfter(k, u"u")) {
        SkipSpace(k);
        return;
    }
    bool el = tag == u"el" || MarkerAfter(k, u"proper");
    u16string_view gn = GenderNumberAfter(k);
    if (el)
        Put(gn == u"pf" ? u"las" : gn == u"f" ? u"la" : gn == u"pm" ? u"los" : u"el");
    else
        Put(gn == u"pf" ? u"unas" : gn == u"f" ? u"una" : gn == u"pm" ? u"unos" : u"un");
}

void CRun::RuleKorean(size_t k, u16string_view tag) {
    // 0 consonant-final, 1 vowel-final, 2 open.
    uint32_t sound = 2;
    for (size_t j = k; j-- > 0;) {
        if (m_spans[j].spanType != SPAN_TYPE_WORD)
            continue;
        char16_t last = m_source[m_spans[j].end];
        if (last >= 0xAC00 && last <= 0xD7A3)
            sound = (last - 0xAC00) % 28 ? 0 : 1;
        else if (last >= u'0' && last <= u'9')
            sound = u16string_view(u"013678").find(last) != u16string_view::npos ? 0 : 1;
        break;
    }
    struct Particle {
        u16string_view tag;
        const char16_t* forms[3];
    };
    static const Particle s_particles[] = {
        {u"\uC774\uAC00", {u"\uC774", u"\uAC00", u"\uC774(\uAC00)"}},                     // 이가
        {u"\uC740\uB294", {u"\uC740", u"\uB294", u"\uC740(\uB294)"}},                     // 은는
        {u"\uC744\uB97C", {u"\uC744", u"\uB97C", u"\uC744(\uB97C)"}},                     // 을를
        {u"\uACFC\uC640", {u"\uACFC", u"\uC640", u"\uACFC(\uC640)"}},                     // 과와
        {u"\uC73C\uB85C\uB85C", {u"\uC73C\uB85C", u"\uB85C", u"(\uC73C)\uB85C"}},       // 으로로
    };
    for (const Particle& particle : s_particles)
        if (particle.tag == tag)
            Put(particle.forms[sound]);
}

void CRun::Rule(size_t k) {
    const TextFixupEntry* entry = m_spans[k].fixupData;
    // Markers (every number leaves one) only inform the rules of other tags.
    if (entry->type == FIXUP_TYPE_MARKER)
        return;
    if (entry->language == FIXUP_LANGUAGE_ANY) {
        const char16_t* tag = entry->tag;
        if (SameTag(u"sep", tag)) {
            for (size_t j = k; j-- > 0;) {
                if (m_spans[j].spanType == SPAN_TYPE_OTHER || IsStop(j))
                    break;
                if (TagIs(j, u"nosep"))
                    return;
            }
            Put(m_language >= LANG_FRENCH && m_language <= LANG_SPANISH ? u"." : u",");
        } else if (SameTag(u"lbracket", tag)) {
            Put(u"[");
        } else if (SameTag(u"rbracket", tag)) {
            Put(u"]");
        } else if (SameTag(u"f:\"", tag)) {
            bool feminine = m_feminine != 0;
            for (size_t j = 0; j < m_count; ++j) {
                if (TagIs(j, FIXUP_SPEAKER_PLAIN) || TagIs(j, FIXUP_SPEAKER_FEMININE)) {
                    feminine = TagIs(j, FIXUP_SPEAKER_FEMININE);
                    break;
                }
            }
            if (feminine) {
                RemoveWord();
                Put(QuotedText(m_spans[k]));
            }
        } else if (SameTag(u"\"", tag) || SameTag(u"pl:\"", tag)) {
            if (PluralBefore(k)) {
                RemoveWord();
                Put(QuotedText(m_spans[k]));
            }
        }
        return;   // [null] and [b] give nothing
    }
    u16string_view tag = entry->tag;
    switch (entry->language) {
    case LANG_ENGLISH: RuleEnglish(k, tag); break;
    case LANG_KOREAN: RuleKorean(k, tag); break;
    case LANG_FRENCH: RuleFrench(k, tag); break;
    case LANG_GERMAN: RuleGerman(k, tag); break;
    case LANG_ITALIAN: RuleItalian(k, tag); break;
    case LANG_SPANISH: RuleSpanish(k, tag); break;
    default: break;
    }
}

// Appends the units [from, to) of the source.
void AppendUnits(TArray<char16_t>* dest, const char16_t* from, const char16_t* to) {
    if (to > from)
        dest->Append(from, size_t(to - from));
}

void CRun::Output() {
    // Everything between the tags and the spans that need the walk is shown
    // as it stands: one copy per stretch.
    const char16_t* copied = m_source;
    for (size_t n = 0; n < m_specialCount; ++n) {
        size_t k = m_special[n];
        const Span& span = m_spans[k];
        if (span.spanType != SPAN_TYPE_FIXUP && !span.walk)
            continue;   // a tag the table does not know, kept as it stands
        AppendUnits(m_dest, copied, m_source + span.start);
        copied = m_source + span.end + 1;
        if (span.spanType == SPAN_TYPE_FIXUP) {
            Rule(k);
            // The blank the tag swallows, unless the walk of the next span
            // drops it.
            if (k + 1 < m_count && m_spans[k + 1].skipFirst && !m_spans[k + 1].walk)
                ++copied;
            continue;
        }
        // Dropped here: the segment control units, the "\" of each escape
        // (an escape and the unit it takes always share one span) and a
        // swallowed blank. A copied span never outgrows its source units.
        const char16_t* in = m_source + span.start;
        uint32_t length = span.end - span.start + 1;
        m_dest->GrowBy(length);
        char16_t* out = m_dest->Term();
        uint32_t written = 0;
        bool escaped = false;
        for (uint32_t i = span.skipFirst ? 1 : 0; i < length; ++i) {
            char16_t unit = in[i];
            if (escaped) {
                escaped = false;
            } else if (unit == TERM_INTERMEDIATE || unit == CONCAT_LITERAL) {
                continue;
            } else if (unit == u'\\' && in[i + 1] != TERM_INTERMEDIATE && in[i + 1] != CONCAT_LITERAL) {
                escaped = true;
                continue;
            }
            ASSERT_MSG(unit >= STRING_CHAR_FIRST, "ch >= STRING_CHAR_FIRST");
            out[written++] = unit;
        }
        m_dest->SetCountAlloc(m_dest->Count() + written, m_dest->Count() + written);
    }
    AppendUnits(m_dest, copied, m_source + m_end);
}

// ---- Texts whose tags need no span walk ----
//
// Most texts carry no tags but those a filled number leaves ([sep], [plur],
// [sing]) and the escapes, whose output is the same wherever they stand:
// such a text is copied in runs, without spans. Any other tag (one that looks
// at its neighbours, or one the table may not know) sends the text to the
// span walk from the start.

// What a tag of the escape and number-mark entries gives (they match in
// every language and at every place, and read nothing around them), through
// *shown and *units; false for any other tag text. The [sep] here has no
// [nosep] before it: that marker is not one of these.
bool QuickTag(const char16_t* name, size_t units, uint32_t language, const char16_t** shown, size_t* shownUnits) {
    static const char16_t s_comma[] = u",";
    static const char16_t s_stop[] = u".";
    u16string_view tag(name, units);
    *shown = nullptr;
    *shownUnits = 0;
    if (tag == u"sep") {
        *shown = language >= LANG_FRENCH && language <= LANG_SPANISH ? s_stop : s_comma;
        *shownUnits = 1;
        return true;
    }
    if (tag == u"plur" || tag == u"sing" || tag == u"null" || tag == u"b")
        return true;
    if (tag == u"lbracket" || tag == u"rbracket") {
        *shown = tag[0] == u'l' ? u"[" : u"]";
        *shownUnits = 1;
        return true;
    }
    return false;
}

// The display string of source without the span walk, into dest (emptied
// first, terminated); false, with dest emptied, when a tag needs the walk or
// a unit must meet the walk's assertion.
bool ApplyQuick(const char16_t* source, uint32_t length, TArray<char16_t>* dest, uint32_t language) {
    // Nothing the quick copy writes is longer than what it reads.
    dest->SetCountAlloc(length + 1, 0);
    char16_t* const first = dest->Ptr();
    char16_t* out = first;
    const char16_t* in = source;
    const char16_t* const end = source + length;
    auto refuse = [dest] {
        dest->SetCount(0);
        return false;
    };
    for (;;) {
        const char16_t* stop = TextFindBelowOr(in, end, STRING_CHAR_FIRST, u'\\', u'[');
        TextCopyUnits(out, in, size_t(stop - in));
        out += stop - in;
        in = stop;
        if (in == end)
            break;
        char16_t unit = *in;
        if (unit == TERM_INTERMEDIATE || unit == CONCAT_LITERAL) {
            ++in;
            continue;
        }
        if (!unit)
            break;   // the walk, too, ends at the first 0
        if (unit < STRING_CHAR_FIRST)
            return refuse();
        if (unit == u'\\') {
            char16_t next = in[1];   // the terminator at the latest
            if (next == TERM_INTERMEDIATE || next == CONCAT_LITERAL) {
                *out++ = unit;   // a lone "\" at a segment's end stands as it is
                ++in;
            } else if (!next) {
                ++in;   // an escape of nothing: the "\" goes
            } else if (next < STRING_CHAR_FIRST) {
                return refuse();
            } else {
                *out++ = next;
                in += 2;
            }
            continue;
        }
        // A "[": a tag whose name runs to the first "]".
        const char16_t* name = in + 1;
        const char16_t* close = name;
        while (close < end && close - name <= 8 && *close != u']')
            ++close;
        const char16_t* shown;
        size_t shownUnits;
        if (close == end || *close != u']' || !QuickTag(name, size_t(close - name), language, &shown, &shownUnits))
            return refuse();
        for (size_t i = 0; i < shownUnits; ++i)
            *out++ = shown[i];
        in = close + 1;
    }
    *out++ = 0;
    dest->SetCountAlloc(length + 1, uint32_t(out - first));
    return true;
}

}  // namespace

const TextFixupEntry* FixupFind(uint32_t hash, uint32_t language, uint32_t position) {
    const SortedTable& table = Table();
    const uint32_t* first = std::lower_bound(table.hashes, table.hashes + ENTRY_COUNT, hash);
    for (uint32_t i = uint32_t(first - table.hashes); i < ENTRY_COUNT && table.hashes[i] == hash; ++i) {
        const TextFixupEntry* entry = table.entries[i];
        bool languageOk = entry->language == language || entry->language == FIXUP_LANGUAGE_ANY ||
                          language == FIXUP_LANGUAGE_ANY;
        bool positionOk = entry->position == position || entry->position == FIXUP_POS_ANY || position == FIXUP_POS_ANY;
        if (languageOk && positionOk)
            return entry;
    }
    return nullptr;
}

void TextFixupApply(const char16_t* source, TArray<char16_t>* dest, uint32_t language, uint32_t feminine) {
    TextFixupApply(source, StrLen(source), dest, language, feminine);
}

void TextFixupApply(const char16_t* source, uint32_t sourceUnits, TArray<char16_t>* dest, uint32_t language,
                    uint32_t feminine) {
    ASSERT(!source[sourceUnits]);
    if (!ApplyQuick(source, sourceUnits, dest, language))
        TextFixupApplyWalk(source, sourceUnits, dest, language, feminine);
}

void TextFixupApplyWalk(const char16_t* source, uint32_t sourceUnits, TArray<char16_t>* dest, uint32_t language,
                        uint32_t feminine) {
    ASSERT(!source[sourceUnits]);
    FixupState& state = s_state;
    ASSERT_MSG(!state.spanCount, "!m_spanArray.Count()");
    dest->SetCount(0);
    CRun run(source, sourceUnits, dest, language, feminine, &state);
    run.BuildSpans();
    state.spanCount = run.SpanCount();
    run.LookUp();
    run.Output();
    dest->Add(0);
    state.spanCount = 0;
}
