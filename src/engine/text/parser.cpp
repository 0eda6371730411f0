#include "engine/text/parser.h"

#include "core/error/error.h"
#include "base/rtl/str/str.h"
#include "engine/text/textcontext.h"
#include "engine/text/scan.h"

namespace {

constexpr uint64_t NUMBER_LIMIT_32 = 0xFFFFFFFFull;
constexpr uint64_t NUMBER_LIMIT_64 = ~0ull;
constexpr char16_t ESCAPE = u'\\';

// ---- Validation ----
//
// Iterative: a nested text always sits in the argument list of a coded
// segment and hands back to it, so a depth count is all the state the walk
// needs, whatever the text holds.

class CValidator {
public:
    CValidator(const char16_t* data, const char16_t* term, bool assertOnError, uint32_t flags)
        : m_p(data), m_term(term), m_assert(assertOnError), m_flags(flags) {}

    const char16_t* Run();

    // Also gather the ids of the coded segments, in reading order, into ids.
    void Gather(TArray<TextStringId>* ids) { m_ids = ids; }
    bool Nested() const { return m_nested; }
    bool Keyed() const { return m_keyed; }

private:
    // Each check either holds or ends the walk: fatally in the asserting
    // form, with a null result otherwise.
    bool Check(bool condition, const char* expression) {
        if (condition)
            return true;
        if (m_assert)
            TextParserFail(expression, __FILE__, __LINE__);
        return false;
    }
    bool ReadNumber(uint64_t limit, uint64_t* value);
    bool ReadLiteral();

    const char16_t* m_p;
    const char16_t* m_term;
    bool m_assert;
    uint32_t m_flags;
    TArray<TextStringId>* m_ids = nullptr;
    bool m_nested = false;   // a nested text was met
    bool m_keyed = false;    // a segment with a key was met
};

bool CValidator::ReadNumber(uint64_t limit, uint64_t* value) {
    uint64_t number = 0;
    for (;;) {
        if (!Check(m_p < m_term, "data < term"))
            return false;
        char16_t unit = *m_p++;
        if (!Check((unit & ~WORD_BIT_MORE) >= WORD_VALUE_BASE, "(*data & ~WORD_BIT_MORE) >= WORD_VALUE_BASE"))
            return false;
        uint64_t digit = (unit & ~WORD_BIT_MORE) - WORD_VALUE_BASE;
        // Numbers are unbounded in the grammar; one that does not fit its
        // width would wrap into some other value.
        if (!Check(number <= (limit - digit) / WORD_NUMBER_RADIX, "value <= (limit - digit) / WORD_NUMBER_RADIX"))
            return false;
        number = number * WORD_NUMBER_RADIX + digit;
        if (!(unit & WORD_BIT_MORE))
            break;
    }
    *value = number;
    return true;
}

// The characters of a literal up to and including its TERM_INTERMEDIATE.
bool CValidator::ReadLiteral() {
    // Every unit of the literal range passes; the walk stops at the first
    // other unit, which must be the terminator.
    const char16_t* start = m_p;
    const char16_t* p = start;
    const char16_t* term = m_term;
    p = TextFindBelow(p, term, STRING_CHAR_FIRST);
    m_p = p;
    if (!Check(p < term, "data < term"))
        return false;
    m_p = p + 1;
    if (!Check(*p == TERM_INTERMEDIATE, "(*data == TERM_INTERMEDIATE) || (*data >= STRING_CHAR_FIRST)"))
        return false;
    // The grammar pass would take the terminator itself as the escaped unit:
    // an odd run of "\" before it leaves the last one unpaired.
    if (m_flags & PARSER_VALIDATE_OUTSIDE) {
        const char16_t* q = p;
        while (q > start && q[-1] == ESCAPE)
            --q;
        return Check((p - q) % 2 == 0, "!escaped");
    }
    return true;
}

const char16_t* CValidator::Run() {
    uint32_t depth = 0;
    for (;;) {
        // Step 1: what begins a text or follows a segment.
        if (!Check(m_p < m_term, "data < term"))
            return nullptr;
        char16_t unit = *m_p++;
        bool arguments = false;
        if (unit == TERM_INTERMEDIATE) {
            if (!Check(m_p < m_term, "data + 1 < term"))
                return nullptr;
            if (!depth)
                return m_p;
            --depth;
            arguments = true;   // back in the argument list of the enclosing segment
        } else if (unit == TERM_FINAL) {
            if (!Check(m_p == m_term, "data + 1 == term"))
                return nullptr;
            // A nested text cannot end the whole text.
            if (depth && !Check(m_p < m_term, "data < term"))
                return nullptr;
            return m_p;
        } else if (unit == CONCAT_LITERAL) {
            if (!ReadLiteral())
                return nullptr;
            continue;
        } else {
            if (unit != CONCAT_CODED)
                --m_p;
            uint64_t stringId;
            if (!ReadNumber(NUMBER_LIMIT_32, &stringId))
                return nullptr;
            if ((m_flags & PARSER_VALIDATE_OUTSIDE) && !Check(stringId <= TEXT_STRING_NONE, "stringId <= TEXT_STRING_NONE"))
                return nullptr;
            if (m_ids)
                m_ids->Add(TextStringId(stringId));
            uint64_t key;
            if (m_p < m_term && (*m_p & WORD_BIT_MORE)) {
                if (!ReadNumber(NUMBER_LIMIT_64, &key))
                    return nullptr;
                m_keyed = true;
            }
            if (!Check(m_p <= m_term, "data <= term"))
                return nullptr;
            arguments = true;
        }
        if (!arguments)
            continue;

        // Step 2: the arguments, up to one of the control units, which step 1
        // then reads.
        bool nested = false;
        while (!nested) {
            if (!Check(m_p < m_term, "data < term"))
                return nullptr;
            unit = *m_p;
            if (unit <= CONCAT_LITERAL)
                break;
            ++m_p;
            uint64_t value;
            if (IsParamSegment(unit)) {
                if (!Check(depth < TEXT_NESTING_MAX, "depth < TEXT_NESTING_MAX"))
                    return nullptr;
                ++depth;
                nested = true;
                m_nested = true;
            } else if (!Check(IsParam(unit), "IsParam(data)")) {
                return nullptr;
            } else if (IsParamLiteral(unit)) {
                if (!ReadLiteral())
                    return nullptr;
            } else if (!Check(IsParamNumeric(unit), "IsParamNumeric(data)") || !ReadNumber(NUMBER_LIMIT_32, &value)) {
                return nullptr;
            }
        }
    }
}

// ---- Reading validated text ----

class CReader {
public:
    CReader(const char16_t* data, const char16_t* term) : m_p(data), m_term(term) {}

    const char16_t* Pos() const { return m_p; }
    char16_t Peek() const {
        if (m_p >= m_term)
            TextParserFail("data < term", __FILE__, __LINE__);
        return *m_p;
    }
    char16_t Next() {
        char16_t unit = Peek();
        ++m_p;
        return unit;
    }
    void Back() { --m_p; }

    uint64_t ReadNumber() {
        uint64_t value = 0;
        for (;;) {
            char16_t unit = Next();
            if ((unit & ~WORD_BIT_MORE) < WORD_VALUE_BASE)
                TextParserFail("(*data & ~WORD_BIT_MORE) >= WORD_VALUE_BASE", __FILE__, __LINE__);
            value = value * WORD_NUMBER_RADIX + ((unit & ~WORD_BIT_MORE) - WORD_VALUE_BASE);
            if (!(unit & WORD_BIT_MORE))
                return value;
        }
    }
    // Past a literal's TERM_INTERMEDIATE; returns where its characters end.
    const char16_t* SkipLiteral() {
        // Characters are never below the literal range: the first unit that
        // is ends a literal of well-formed text.
        const char16_t* p = TextFindBelow(m_p, m_term, STRING_CHAR_FIRST);
        while (p < m_term && *p != TERM_INTERMEDIATE)
            ++p;
        if (p >= m_term)
            TextParserFail("data < term", __FILE__, __LINE__);
        m_p = p + 1;
        return p;
    }
    // A coded segment's head: its string id and, when present, its key
    // (0 when it has none).
    TextStringId ReadHead(uint64_t* key) {
        TextStringId id = TextStringId(ReadNumber());
        *key = (Peek() & WORD_BIT_MORE) ? ReadNumber() : 0;
        return id;
    }

private:
    const char16_t* m_p;
    const char16_t* m_term;
};

// Whether a nested text (read from its head to past its end) holds a coded
// segment. Used where the walk only needs to pass over a nested text.
bool SkipText(CReader* reader);

// Past one argument whose unit was just read.
void SkipArgumentPayload(CReader* reader, char16_t unit, bool* nestedCoded) {
    if (IsParamSegment(unit)) {
        if (SkipText(reader))
            *nestedCoded = true;
    } else if (IsParamLiteral(unit)) {
        reader->SkipLiteral();
    } else {
        reader->ReadNumber();
    }
}

// Past a segment's arguments; nestedCoded tells whether any nested text
// still holds a coded segment.
void SkipArguments(CReader* reader, bool* nestedCoded) {
    while (reader->Peek() > CONCAT_LITERAL)
        SkipArgumentPayload(reader, reader->Next(), nestedCoded);
}

bool SkipText(CReader* reader) {
    bool coded = false;
    for (;;) {
        char16_t unit = reader->Next();
        if (unit == TERM_FINAL || unit == TERM_INTERMEDIATE)
            return coded;
        if (unit == CONCAT_LITERAL) {
            reader->SkipLiteral();
            continue;
        }
        if (unit != CONCAT_CODED)
            reader->Back();
        uint64_t key;
        reader->ReadHead(&key);
        coded = true;
        bool nestedCoded = false;
        SkipArguments(reader, &nestedCoded);
    }
}

// ---- CollectIds ----

bool CollectText(CReader* reader, TArray<TextStringId>* ids, bool* keyed) {
    bool coded = false;
    for (;;) {
        char16_t unit = reader->Next();
        if (unit == TERM_FINAL || unit == TERM_INTERMEDIATE)
            return coded;
        if (unit == CONCAT_LITERAL) {
            reader->SkipLiteral();
            continue;
        }
        if (unit != CONCAT_CODED)
            reader->Back();
        uint64_t key;
        TextStringId id = reader->ReadHead(&key);
        if (key)
            *keyed = true;
        coded = true;
        bool nestedCoded = false;
        while (reader->Peek() > CONCAT_LITERAL) {
            char16_t argument = reader->Next();
            if (IsParamSegment(argument)) {
                if (CollectText(reader, ids, keyed))
                    nestedCoded = true;
            } else {
                SkipArgumentPayload(reader, argument, &nestedCoded);
            }
        }
        if (!nestedCoded)
            ids->Add(id);
    }
}

// ---- FindKey ----

void FindKeyText(CReader* reader, TextStringId id, uint64_t* key) {
    for (;;) {
        char16_t unit = reader->Next();
        if (unit == TERM_FINAL || unit == TERM_INTERMEDIATE)
            return;
        if (unit == CONCAT_LITERAL) {
            reader->SkipLiteral();
            continue;
        }
        if (unit != CONCAT_CODED)
            reader->Back();
        uint64_t segmentKey;
        if (reader->ReadHead(&segmentKey) == id)
            *key = segmentKey;
        while (reader->Peek() > CONCAT_LITERAL) {
            char16_t argument = reader->Next();
            if (IsParamSegment(argument)) {
                FindKeyText(reader, id, key);
            } else {
                bool nestedCoded = false;
                SkipArgumentPayload(reader, argument, &nestedCoded);
            }
        }
    }
}

// ---- Filling a string with a segment's arguments ----

void Append(TArray<char16_t>* dest, const char16_t* from, const char16_t* to) {
    // Most runs between placeholders are a few units: added one by one, they
    // cost less than a library copy's call.
    if (to - from <= 8) {
        for (; from < to; ++from)
            dest->Add(*from);
    } else {
        dest->Append(from, size_t(to - from));
    }
}

char16_t* PutAscii(char16_t* out, const char* text) {
    while (*text)
        *out++ = char16_t(*text++);
    return out;
}

// Decimal digits with "[sep]" before every group of three counted from the
// right, then the number mark for the grammar pass.
void PutNumber(TArray<char16_t>* dest, uint32_t value) {
    char digits[10];
    unsigned count = 0;
    uint32_t rest = value;
    do {
        digits[count++] = char('0' + rest % 10);
        rest /= 10;
    } while (rest);
    // Ten digits, three separators and the mark at most.
    char16_t text[10 + 3 * 5 + 6];
    char16_t* out = text;
    for (unsigned i = count; i-- > 0;) {
        *out++ = char16_t(digits[i]);
        if (i && i % 3 == 0)
            out = PutAscii(out, "[sep]");
    }
    out = PutAscii(out, value == 1 ? "[sing]" : "[plur]");
    Append(dest, text, out);
}

// The argument types a placeholder selects: "num1" to "num6" one type,
// "str1" to "str3" a literal or a nested text; 0 for any other name.
struct Selection {
    uint32_t type1;
    uint32_t type2;
};

char16_t FoldAscii(char16_t unit) { return unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit; }

Selection SelectPlaceholder(const char16_t* name, const char16_t* end) {
    // The first five units of the name with its closing "%": only a name of
    // exactly four units can match.
    if (end - name != 4)
        return {0, 0};
    char16_t a = FoldAscii(name[0]), b = FoldAscii(name[1]), c = FoldAscii(name[2]), d = name[3];
    if (a == u'n' && b == u'u' && c == u'm' && d >= u'1' && d <= u'6')
        return {uint32_t(d - u'0'), 0};
    if (a == u's' && b == u't' && c == u'r' && d >= u'1' && d <= u'3') {
        uint32_t n = d - u'1';
        return {TEXT_PARAM_LITERAL_FIRST + n, TEXT_PARAM_SEGMENT_FIRST + n};
    }
    return {0, 0};
}

// Where the first argument of each type begins (its argument unit), null
// for a type the segment does not have: one walk of the argument list
// serves every placeholder of the string.
struct ArgumentIndex {
    // Bit t set: first[t] holds the first argument of type t, and charsEnd[t]
    // where its characters end when it is a literal. Only the bits start
    // cleared: a segment has few arguments.
    uint32_t seen = 0;
    const char16_t* first[TEXT_PARAM_ID_LAST + 1];
    const char16_t* charsEnd[TEXT_PARAM_ID_LAST + 1];
    const char16_t* end = nullptr;

    const char16_t* First(uint32_t type) const { return seen >> type & 1 ? first[type] : nullptr; }
};

// Past a segment's arguments as SkipArguments, noting where each type first
// appears.
void IndexArguments(CReader* reader, ArgumentIndex* index, bool* nestedCoded) {
    while (reader->Peek() > CONCAT_LITERAL) {
        const char16_t* at = reader->Pos();
        char16_t unit = reader->Next();
        uint32_t type = uint32_t(unit) - WORD_VALUE_BASE;
        bool first = type <= TEXT_PARAM_ID_LAST && !(index->seen >> type & 1);
        if (first) {
            index->seen |= 1u << type;
            index->first[type] = at;
        }
        if (IsParamLiteral(unit)) {
            const char16_t* charsEnd = reader->SkipLiteral();
            if (first)
                index->charsEnd[type] = charsEnd;
        } else {
            SkipArgumentPayload(reader, unit, nestedCoded);
        }
    }
    index->end = reader->Pos();
}

void PutArgument(TArray<char16_t>* dest, const ArgumentIndex& index, Selection selection) {
    // The first argument of either selected type, in reading order.
    const char16_t* at = index.First(selection.type1);
    const char16_t* other = index.First(selection.type2);
    if (!at || (other && other < at))
        at = other;
    if (!at)
        return;
    if (IsParamLiteral(*at)) {
        Append(dest, at + 1, index.charsEnd[*at - WORD_VALUE_BASE]);
        return;
    }
    CReader reader(at, index.end);
    char16_t unit = reader.Next();
    if (IsParamSegment(unit)) {
        // By now the nested text holds only literal segments.
        for (char16_t c = reader.Next(); c != TERM_INTERMEDIATE; c = reader.Next()) {
            if (c != CONCAT_LITERAL)
                TextParserFail("*data == CONCAT_LITERAL", __FILE__, __LINE__);
            const char16_t* start = reader.Pos();
            Append(dest, start, reader.SkipLiteral());
        }
    } else {
        PutNumber(dest, uint32_t(reader.ReadNumber()));
    }
}

// The string ends at its terminating 0, stringTerm, or at an earlier 0.
void FillString(TArray<char16_t>* dest, const char16_t* string, const char16_t* stringTerm, const ArgumentIndex& index) {
    const char16_t* s = string;
    for (;;) {
        // A run of the string's own characters, copied whole.
        const char16_t* stop = TextFindBelowOr(s, stringTerm, STRING_CHAR_FIRST, u'%', u'%');
        Append(dest, s, stop);
        s = stop;
        if (s == stringTerm || !*s)
            return;
        if (*s != u'%') {
            // A string's control units below the literal range cannot stand
            // in a literal segment; they become a unit the final check
            // refuses, so that the string is logged and shown empty rather
            // than breaking the text.
            dest->Add(char16_t(0x1A));
            ++s;
            continue;
        }
        ++s;   // past the "%"
        const char16_t* end = s;
        while (*end && *end != u'%')
            ++end;
        if (!*end)
            return;   // no closing "%": the string ends here
        if (end == s)
            dest->Add(u'%');
        else if (Selection selection = SelectPlaceholder(s, end); selection.type1)
            PutArgument(dest, index, selection);
        s = end + 1;
    }
}

// ---- Substitute ----

struct SubstituteStep {
    TextStringId id;
    const char16_t* string;
    const char16_t* stringTerm;
    TArray<char16_t>* dest;
    TArray<TextStringId>* ids;
};

// Copies one text (head to end unit). stillCoded: a coded segment remains in
// it; replaced: one of its own segments was replaced in this step.
void SubstituteText(CReader* reader, const SubstituteStep& step, bool* stillCoded, bool* replaced) {
    for (;;) {
        const char16_t* start = reader->Pos();
        char16_t unit = reader->Next();
        if (unit == TERM_FINAL || unit == TERM_INTERMEDIATE) {
            step.dest->Add(unit);
            return;
        }
        if (unit == CONCAT_LITERAL) {
            reader->SkipLiteral();
            Append(step.dest, start, reader->Pos());
            continue;
        }
        if (unit != CONCAT_CODED)
            reader->Back();
        uint64_t key;
        TextStringId id = reader->ReadHead(&key);
        const char16_t* arguments = reader->Pos();

        if (id == step.id) {
            CReader look = *reader;
            bool nestedCoded = false;
            ArgumentIndex index;
            IndexArguments(&look, &index, &nestedCoded);
            if (!nestedCoded) {
                *reader = look;
                step.dest->Add(CONCAT_LITERAL);
                FillString(step.dest, step.string, step.stringTerm, index);
                step.dest->Add(TERM_INTERMEDIATE);
                *replaced = true;
                continue;
            }
        }

        Append(step.dest, start, arguments);   // CONCAT_CODED when there was one, id and key
        *stillCoded = true;
        bool childCoded = false;
        bool childReplaced = false;
        while (reader->Peek() > CONCAT_LITERAL) {
            const char16_t* argument = reader->Pos();
            char16_t argumentUnit = reader->Next();
            if (IsParamSegment(argumentUnit)) {
                step.dest->Add(argumentUnit);
                SubstituteText(reader, step, &childCoded, &childReplaced);
            } else {
                bool unused = false;
                SkipArgumentPayload(reader, argumentUnit, &unused);
                Append(step.dest, argument, reader->Pos());
            }
        }
        if (!childCoded && childReplaced)
            step.ids->Add(id);
    }
}

// ---- ResolveIds ----

struct ResolveStep {
    uint32_t firstType;
    uint32_t lastType;
    TextResolveFunc resolver;
    TArray<char16_t>* dest;
};

void ResolveText(CReader* reader, const ResolveStep& step) {
    for (;;) {
        const char16_t* start = reader->Pos();
        char16_t unit = reader->Next();
        if (unit == TERM_FINAL || unit == TERM_INTERMEDIATE) {
            step.dest->Add(unit);
            return;
        }
        if (unit == CONCAT_LITERAL) {
            reader->SkipLiteral();
            Append(step.dest, start, reader->Pos());
            continue;
        }
        if (unit != CONCAT_CODED)
            reader->Back();
        uint64_t key;
        reader->ReadHead(&key);
        Append(step.dest, start, reader->Pos());
        while (reader->Peek() > CONCAT_LITERAL) {
            const char16_t* argument = reader->Pos();
            char16_t argumentUnit = reader->Next();
            uint32_t type = argumentUnit - WORD_VALUE_BASE;
            if (IsParamNumeric(argumentUnit) && type >= step.firstType && type <= step.lastType) {
                uint32_t id = uint32_t(reader->ReadNumber());
                const char16_t* resolved = step.resolver(id);
                uint32_t offset = type - step.firstType;
                if (resolved) {
                    step.dest->Add(char16_t(WORD_VALUE_BASE + TEXT_PARAM_SEGMENT_FIRST + offset));
                    for (; *resolved; ++resolved)
                        step.dest->Add(*resolved);
                } else {
                    step.dest->Add(char16_t(WORD_VALUE_BASE + TEXT_PARAM_LITERAL_FIRST + offset));
                }
                step.dest->Add(TERM_INTERMEDIATE);
            } else if (IsParamSegment(argumentUnit)) {
                step.dest->Add(argumentUnit);
                ResolveText(reader, step);
            } else {
                bool unused = false;
                SkipArgumentPayload(reader, argumentUnit, &unused);
                Append(step.dest, argument, reader->Pos());
            }
        }
    }
}

}  // namespace

const char16_t* CParser::Validate(const char16_t* data, const char16_t* term, bool assertOnError, uint32_t flags) {
    if (!assertOnError)
        return CValidator(data, term, false, flags).Run();
    CParserDebugScope scope(data, term);
    return CValidator(data, term, true, flags).Run();
}

const char16_t* CParser::ValidateForDecode(const char16_t* data, const char16_t* term, TArray<TextStringId>* ids,
                                           bool* keyed) {
    CParserDebugScope scope(data, term);
    // Where the failed assertion is caught (tests), the ids read before it
    // must not stay behind for the next decode.
    struct Rollback {
        TArray<TextStringId>* ids;
        uint32_t count;
        bool done = false;
        ~Rollback() {
            if (!done)
                ids->SetCount(count);
        }
    } rollback{ids, ids->Count()};
    CValidator validator(data, term, true, 0);
    validator.Gather(ids);
    const char16_t* end = validator.Run();
    rollback.done = true;
    // With nested texts only the innermost segments can be resolved now.
    if (validator.Nested()) {
        ids->SetCount(0);
        *keyed = CollectIds(data, term, ids);
    } else {
        *keyed = validator.Keyed();
    }
    return end;
}

bool CParser::CollectIds(const char16_t* data, const char16_t* term, TArray<TextStringId>* ids) {
    CParserDebugScope scope(data, term);
    CReader reader(data, term);
    bool keyed = false;
    CollectText(&reader, ids, &keyed);
    return keyed;
}

uint64_t CParser::FindKey(const char16_t* data, const char16_t* term, TextStringId id) {
    CParserDebugScope scope(data, term);
    CReader reader(data, term);
    uint64_t key = 0;
    FindKeyText(&reader, id, &key);
    return key;
}

void CParser::Substitute(const char16_t* data, const char16_t* term, TextStringId id, const char16_t* string,
                         TArray<char16_t>* dest, TArray<TextStringId>* ids) {
    Substitute(data, term, id, string, StrLen(string), dest, ids);
}

void CParser::Substitute(const char16_t* data, const char16_t* term, TextStringId id, const char16_t* string,
                         uint32_t stringUnits, TArray<char16_t>* dest, TArray<TextStringId>* ids) {
    CParserDebugScope scope(data, term, id, string);
    CReader reader(data, term);
    bool stillCoded = false;
    bool replaced = false;
    SubstituteText(&reader, {id, string, string + stringUnits, dest, ids}, &stillCoded, &replaced);
}

void CParser::ResolveIds(const char16_t* data, const char16_t* term, uint32_t firstType, uint32_t lastType,
                         TextResolveFunc resolver, TArray<char16_t>* dest) {
    CParserDebugScope scope(data, term);
    CReader reader(data, term);
    ResolveText(&reader, {firstType, lastType, resolver, dest});
}
