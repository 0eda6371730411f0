/*
 * Turns a command line into typed values, kept in a table built from the caller's definitions and
 * read back by id. Parsing splits the text into tokens and offers each in a fixed order: to a
 * switch waiting for its value, as switches, as a response file, to the next positional argument,
 * and last to the caller's callback for unknown tokens. Response files run through the same loop
 * and share the parse state, so a switch that ends a file can take its value from the text after
 * it.
 */
#include "base/rtl/program/cmd.h"

#include "core/error/error.h"
#include "base/rtl/mem/array.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/str/str.h"
#include "base/rtl/str/strarray.h"
#include "base/rtl/str/strfile.h"
#include "base/rtl/str/str_internal.h"

namespace {

const char16_t STD_DELIMITERS[] = u" \"\t\r\n\x1A";
// Splits one token into several switches: with a Boolean switch a, "-a/b=5" gives a, and then b
// with the value 5.
const char16_t SWITCH_DELIMITERS[] = u" \"\t\r\n\x1A-/=:+";

// One row of the table with its current value. The value member holds every type in one word: 0 or
// 1, an integer, the bits of a float, or a pointer to a string.
struct Argument {
    uint32_t flags;
    // Not copied: the caller's definition strings must outlive the parser.
    const char16_t* name;
    uint32_t id;
    uintptr_t value;
    char16_t* string;  // the owned copy behind a string value
    unsigned nameLength;
    bool set;
};

class CmdParser : public CRefObject {
public:
    // Frees only the owned copies. The value member cannot be used for this, because a string
    // argument that was never given points to a literal.
    ~CmdParser() override {
        for (Argument& arg : m_args)
            MemFree(arg.string);
    }

    TArray<Argument> m_args;
    TArray<uint32_t> m_idMap;       // id -> argument index, for small ids
    TArray<uint32_t> m_positional;  // required ones first, then the optional ones
    unsigned m_required = 0;
};

// The state of one parse, shared by the response files it reads.
struct ParseState {
    CmdParser* parser;
    CmdUnknownProc unknownProc;
    CmdErrorProc errorProc;
    void* userData;
    Argument* waiting;  // a switch whose value is the next token
    unsigned positional;
    // Response files being read at this moment; it falls again as each one ends.
    unsigned depth;
    // Response files opened in the whole parse; it never falls.
    unsigned files;
};

inline uint32_t ArgType(const Argument* arg) { return arg->flags & CMD_TYPE_MASK; }
inline bool IsSwitch(const Argument* arg) { return (arg->flags & CMD_KIND_MASK) == CMD_KIND_SWITCH; }

// Builds the message and hands it to the callback. The buffer is freed as soon as the callback
// returns, so a callback must copy what it wants to keep.
void ReportError(ParseState& state, int errorCode, const char16_t* text1, const char16_t* text2) {
    if (!state.errorProc)
        return;
    const int code = errorCode;
    const char16_t* format;
    switch (errorCode) {
    case CMD_ERROR_ARGUMENT: format = u"Invalid argument: %s"; break;
    case CMD_ERROR_FILE: format = u"Invalid file: %s"; break;
    case CMD_ERROR_VALUE: format = u"Argument %s invalid value: %s"; break;
    case CMD_ERROR_TOO_FEW: format = u"Too few arguments"; break;
    case CMD_ERROR_TOO_MANY: format = u"Too many arguments: %s"; break;
    default: ASSERT_NO_DEFAULT(errorCode);
    }
    // 256 covers the fixed wording and the terminator, and the inserted texts are added in full:
    // "size" and "12x" make 263.
    unsigned chars = 256;
    if (code != CMD_ERROR_TOO_FEW)
        chars += (text1 ? StrLen(text1) : 0) + (text2 ? StrLen(text2) : 0);
    char16_t* message = static_cast<char16_t*>(MEM_ALLOC(chars * sizeof(char16_t)));
    StrPrintf(message, chars, format, text1, text2);
    state.errorProc(message, code, text1, text2, state.userData);
    MemFree(message);
}

inline uintptr_t BoolOn(const Argument* arg) { return (arg->flags & CMD_FLAG_INVERTED) ? 0 : 1; }

void SetValue(ParseState& state, Argument* arg, const char16_t* text) {
    arg->set = true;
    const char16_t* end = text;
    switch (ArgType(arg)) {
    case CMD_TYPE_BOOL:
        // A bare switch follows the inverted flag, but an explicit sign does not: for an inverted
        // switch "-x" stores 0 and "-x+" stores 1.
        if (!text[0])
            arg->value = BoolOn(arg);
        else if (text[0] == '+' && !text[1])
            arg->value = 1;
        else if (text[0] == '-' && !text[1])
            arg->value = 0;
        else
            ReportError(state, CMD_ERROR_VALUE, arg->name, text);
        return;
    case CMD_TYPE_FLOAT: {
        float value = StrToFloat(text, &end);
        uint32_t bits;
        // Stores the bit pattern, not a converted number: 1.0 becomes 0x3F800000, and a reader
        // must copy the bits back into a float.
        MemCopy(&bits, &value, sizeof(bits));
        arg->value = bits;
        break;
    }
    case CMD_TYPE_INT:
        // Widened through the signed type, so that a negative number keeps its sign in the larger
        // word.
        arg->value = static_cast<uintptr_t>(static_cast<intptr_t>(StrToInt(text, &end, 0)));
        break;
    case CMD_TYPE_UNSIGNED:
        arg->value = StrToUnsigned(text, &end, 0);
        break;
    case CMD_TYPE_STRING:
        // The last value given wins. A string pointer fetched from the parser earlier is no longer
        // valid after this.
        MemFree(arg->string);
        arg->string = StrDup(text);
        arg->value = reinterpret_cast<uintptr_t>(arg->string);
        return;
    default: {
        [[maybe_unused]] uint32_t argType = ArgType(arg);
        ASSERT_NO_DEFAULT(argType);
    }
    }
    // Text left over after the number, as in "12x", is reported, but the converted value is
    // already stored and parsing goes on.
    if (*end)
        ReportError(state, CMD_ERROR_VALUE, arg->name ? arg->name : u"", text);
}

// n characters of a and b equal under the argument's case rule.
bool NameEqual(const Argument* arg, const char16_t* a, const char16_t* b, unsigned n) {
    return (arg->flags & CMD_FLAG_CASE_SENSITIVE) ? !StrCmp(a, b, n) : !StrCmpI(a, b, n);
}

// The switch whose name begins the text; *advance is the characters it
// takes. After a previous name P the name may leave out what it shares
// with P: for i from |P| down to 0, names longer than i that share P's
// first i characters and continue with the text.
Argument* MatchName(CmdParser* parser, const char16_t* text, const Argument* previous, unsigned* advance) {
    Argument* best = nullptr;
    if (!previous) {
        for (Argument& arg : parser->m_args) {
            if (!IsSwitch(&arg) || !arg.nameLength || !NameEqual(&arg, arg.name, text, arg.nameLength))
                continue;
            if (!text[arg.nameLength]) {  // the whole remaining text
                *advance = arg.nameLength;
                return &arg;
            }
            // The longest name wins: with switches "a" and "ab" the text "abc" picks "ab". Between
            // equal lengths the later row wins.
            if (!best || arg.nameLength >= best->nameLength)
                best = &arg;
        }
        *advance = best ? best->nameLength : 0;
        return best;
    }
    // With Boolean switches "Fa" and "Fb" the token "-Fab" sets both: "Fa" is matched first and
    // leaves "b"; no name is longer than two characters at i = 2, and at i = 1 "Fb" shares the "F"
    // and continues with "b", taking one character.
    for (unsigned i = previous->nameLength + 1; i-- > 0;) {
        for (Argument& arg : parser->m_args) {
            // A name must reach beyond the shared part, so each match takes at least one character
            // and the loop in ParseSwitch comes to an end.
            if (!IsSwitch(&arg) || arg.nameLength <= i)
                continue;
            if (!NameEqual(&arg, arg.name, previous->name, i))
                continue;
            if (!NameEqual(&arg, arg.name + i, text, arg.nameLength - i))
                continue;
            if (!best || arg.nameLength >= best->nameLength)
                best = &arg;
        }
        if (best) {
            *advance = best->nameLength - i;
            return best;
        }
    }
    return nullptr;
}

// One token that begins with '-' or '/' (or is empty). False when a part of
// it matched no switch: the caller then takes the token as positional.
bool ParseSwitch(ParseState& state, const char16_t* token) {
    const char16_t* cursor = token;
    TArray<char16_t> sub;
    for (;;) {
        const char16_t* start;
        unsigned chars;
        if (!StrTokenSpan(&cursor, SWITCH_DELIMITERS, &start, &chars))
            return true;
        if (!chars)
            continue;
        sub.SetCountAlloc(chars + 1, chars + 1);
        MemCopy(sub.Ptr(), start, chars * sizeof(char16_t));
        sub[chars] = 0;
        const char16_t* text = sub.Ptr();

        unsigned advance;
        Argument* arg = MatchName(state.parser, text, nullptr, &advance);
        if (!arg) {
            ReportError(state, CMD_ERROR_ARGUMENT, text, nullptr);
            // Switches matched earlier in the token keep the values they were given.
            return false;
        }
        text += advance;
        // Only Boolean switches can be run together; for other types the rest of the text is the
        // value.
        while (ArgType(arg) == CMD_TYPE_BOOL && *text) {
            arg->set = true;
            arg->value = BoolOn(arg);
            Argument* next = MatchName(state.parser, text, arg, &advance);
            if (!next) {
                ReportError(state, CMD_ERROR_ARGUMENT, text, nullptr);
                return false;
            }
            arg = next;
            text += advance;
        }

        char16_t delimiter = *cursor;
        if (delimiter == '=' || delimiter == ':') {
            // Takes the rest of the whole token, not of the split piece, so the value may itself
            // hold delimiters: "-path=a/b:c" gives "a/b:c".
            SetValue(state, arg, cursor + 1);
            return true;
        }
        if (ArgType(arg) != CMD_TYPE_BOOL) {
            // "-n5" carries its value with it, while "-n" leaves the switch waiting for the next
            // token.
            if (*text)
                SetValue(state, arg, text);
            else
                state.waiting = arg;
            return true;
        }
        // A minus straight after a Boolean name means off and does not start a new switch: "-a-b"
        // turns a off and then reads b.
        if (delimiter == '+' || delimiter == '-') {
            const char16_t value[2] = {delimiter, 0};
            SetValue(state, arg, value);
            ++cursor;
        } else {
            SetValue(state, arg, u"");
        }
    }
}

bool ParseText(ParseState& state, const char16_t* text);

// A response file: its text runs through the token loop in place.
bool ParseResponseFile(ParseState& state, const char16_t* name) {
    // The depth limit stops a file that names itself. The total is needed as well, because files
    // that each name several others would multiply at every level.
    if (state.depth >= CMD_RESPONSE_DEPTH || state.files >= CMD_RESPONSE_FILES) {
        ReportError(state, CMD_ERROR_FILE, name, nullptr);
        return false;
    }
    const StrFileOps* ops = StrFileGetOps();
    void* file = ops->openRead(name);
    if (!file) {
        ReportError(state, CMD_ERROR_FILE, name, nullptr);
        return false;
    }
    ++state.files;
    unsigned bytes;
    const char16_t* data = ops->lockText(file, &bytes);
    ASSERT_MSG(bytes >= 2 && *data == STR_FILE_BOM, "bytes >= 2 && *data == UNICODE_BOM");
    // A terminated copy of the whole units after the mark: the text may
    // have an odd length and hold no terminator of its own.
    unsigned units = bytes / 2 - 1;
    TArray<char16_t> text;
    text.SetCountAlloc(units + 1, units + 1);
    MemCopy(text.Ptr(), data + 1, units * sizeof(char16_t));
    text[units] = 0;
    // The copy lets the file be closed before its text is parsed, so nested files are not held
    // open together.
    ops->unlock(file, data);
    ops->close(file);

    ++state.depth;
    bool result = ParseText(state, text.Ptr());
    --state.depth;
    return result;
}

bool ParseText(ParseState& state, const char16_t* text) {
    CmdParser* parser = state.parser;
    const char16_t* cursor = text;
    TArray<char16_t> token;
    for (;;) {
        token.SetCount(0);
        if (!StrTokenizeArray(&cursor, &token, STD_DELIMITERS))
            return true;
        const char16_t* t = token.Ptr();
        // Comes before the other tests so that a value may begin with a switch or file character:
        // "-n -5" gives n the value -5.
        if (state.waiting) {
            Argument* arg = state.waiting;
            state.waiting = nullptr;
            SetValue(state, arg, t);
            continue;
        }
        // When ParseSwitch fails it has already reported an error, yet the token can still be
        // accepted as a positional argument or by the callback.
        if ((!t[0] || t[0] == '-' || t[0] == '/') && ParseSwitch(state, t))
            continue;
        if (t[0] == '@') {
            // A failure inside a response file ends the whole parse, not just that file.
            if (!ParseResponseFile(state, t + 1))
                return false;
            continue;
        }
        if (state.positional < parser->m_positional.Count()) {
            SetValue(state, &parser->m_args[parser->m_positional[state.positional++]], t);
            continue;
        }
        if (state.unknownProc && state.unknownProc(t, state.userData))
            continue;
        ReportError(state, CMD_ERROR_TOO_MANY, t, nullptr);
        return false;
    }
}

CmdCommandLineProc s_commandLineProc;

// The process command line after its first token and the blanks after it.
// The program ends at the first blank or tab outside double quotes.
const char16_t* SkipProgram(const char16_t* line) {
    // Quotes only toggle the state, so blanks inside them belong to the program: "C:\My
    // Tools\a.exe" in quotes followed by -x leaves -x.
    bool quoted = false;
    for (; *line; ++line) {
        if (*line == '"')
            quoted = !quoted;
        else if (!quoted && (*line == ' ' || *line == '\t'))
            break;
    }
    while (*line == ' ' || *line == '\t')
        ++line;
    return line;
}

CmdParser* GetParser(HCmdParser handle) {
    CmdParser* ptr = static_cast<CmdParser*>(HandleGetObject(handle, HandleTag("cmd")));
    ASSERT(ptr);
    return ptr;
}

}  // namespace

HCmdParser CmdParserCreate(const CmdDefinition* def, unsigned count) {
    for (unsigned loop = 0; loop < count; ++loop) {
        bool flagged = (def[loop].flags & CMD_KIND_MASK) == CMD_KIND_SWITCH;
        // Only switches are found by name; positional arguments are matched by their order and
        // must not have one.
        ASSERT(flagged || !def[loop].name);
    }
    CmdParser* parser = new CmdParser;
    uint32_t largestId = 0;
    parser->m_args.SetCountAlloc(count, count);
    for (unsigned loop = 0; loop < count; ++loop) {
        Argument& arg = parser->m_args[loop];
        arg.flags = def[loop].flags;
        arg.name = def[loop].name;
        arg.id = def[loop].id;
        arg.string = nullptr;
        arg.nameLength = arg.name ? StrLen(arg.name) : 0;
        arg.set = false;
        switch (arg.flags & CMD_TYPE_MASK) {
        // An inverted Boolean starts at 1 and drops to 0 when its switch is given.
        case CMD_TYPE_BOOL: arg.value = (arg.flags & CMD_FLAG_INVERTED) ? 1 : 0; break;
        // An argument that was never given reads as an empty string, so callers need no null test.
        case CMD_TYPE_STRING: arg.value = reinterpret_cast<uintptr_t>(u""); break;
        default: arg.value = 0; break;
        }
        if (def[loop].id > largestId)
            largestId = def[loop].id;
        if ((arg.flags & CMD_KIND_MASK) == CMD_KIND_REQUIRED)
            ++parser->m_required;
    }
    // Positional order: the required ones in table order, then the others.
    for (int pass = 0; pass < 2; ++pass)
        for (unsigned loop = 0; loop < count; ++loop) {
            uint32_t kind = def[loop].flags & CMD_KIND_MASK;
            // Pass 0 takes the required rows and pass 1 the optional ones; switches are left out
            // of both.
            if (kind != CMD_KIND_SWITCH && (kind == CMD_KIND_REQUIRED) == (pass == 0))
                parser->m_positional.Add(loop);
        }
    // Bounded by the number of rows so that one large id does not make a huge map: ids 1, 2 and
    // 900 give 6 entries, and 900 is found by a scan instead.
    uint32_t mapCount = largestId + 1 < 2 * count ? largestId + 1 : 2 * count;
    parser->m_idMap.SetCountAlloc(mapCount, mapCount);
    for (uint32_t& index : parser->m_idMap)
        index = (uint32_t)-1;
    for (unsigned loop = count; loop-- > 0;)  // the first row of an id wins
        if (def[loop].id < mapCount)
            parser->m_idMap[def[loop].id] = loop;
    return HandleCreate(parser, "HCmdParser", HandleTag("cmd"), nullptr, nullptr);
}

// Returns 1 on success and 0 when parsing stops early or required arguments are missing. A
// malformed value is reported but does not by itself give 0. Values are not reset first, so a
// second parse on the same handle writes over the results of the one before, and values set before
// a failure remain.
int CmdParserParse(HCmdParser handle, CmdUnknownProc unknownProc, CmdErrorProc errorProc, const char16_t* text,
                   void* userData) {
    CmdParser* ptr = GetParser(handle);
    ParseState state = {ptr, unknownProc, errorProc, userData, nullptr, 0, 0, 0};
    if (!text) {
        // A null text means the process command line, so its source must have been set with
        // CmdSetCommandLineProc first.
        ASSERT(s_commandLineProc);
        const char16_t* line = s_commandLineProc();
        text = SkipProgram(line ? line : u"");
    }
    if (!ParseText(state, text))
        return 0;
    // Required arguments come first in the positional order, so comparing the count is enough to
    // know that all of them were filled.
    if (state.positional < ptr->m_required) {
        ReportError(state, CMD_ERROR_TOO_FEW, nullptr, nullptr);
        return 0;
    }
    return 1;
}

CmdCommandLineProc CmdSetCommandLineProc(CmdCommandLineProc proc) {
    CmdCommandLineProc previous = s_commandLineProc;
    s_commandLineProc = proc;
    return previous;
}

uintptr_t CmdParserGetValue(HCmdParser handle, uint32_t id) {
    CmdParser* ptr = GetParser(handle);
    const Argument* arg = nullptr;
    // Every id below the map's size was entered when the parser was created, so an empty entry
    // means the id is unknown and no scan is needed. Larger ids are searched in table order, where
    // the first row wins just as in the map.
    if (id < ptr->m_idMap.Count()) {
        uint32_t index = ptr->m_idMap[id];
        if (index != (uint32_t)-1)
            arg = &ptr->m_args[index];
    } else {
        for (const Argument& candidate : ptr->m_args)
            if (candidate.id == id) {
                arg = &candidate;
                break;
            }
    }
    ASSERT(arg);
    return arg->value;
}
