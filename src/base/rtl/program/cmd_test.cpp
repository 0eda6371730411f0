/*
 * Runs the command-line parser through its whole life: create it from a definition table, parse
 * text, read values back by id, close it. Both callbacks write into a ParseLog handed over as the
 * user data, so a test can compare what was reported as well as the result. The fixture's parser
 * keeps its values from one parse to the next and its log grows until it is replaced, so the order
 * of the calls within a test matters. Response files come from contents registered under a name
 * with StrFileFakeSet.
 */
#include "base/rtl/program/cmd.h"

#include "base/rtl/shared/handle.h"
#include "base/rtl/str/strfile_testing.h"
#include "testing/zv_test.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The ids are deliberately not consecutive, and 999 must stay unused: InitialValues reads it as an
// id that no row defines.
enum Id : uint32_t {
    ID_PORT = 1,
    ID_PORTAL,
    ID_PORTALDLL,
    ID_WINDOWED,
    ID_SNDASIO,
    ID_SNDFASTBUF,
    ID_NOSOUND,
    ID_NAME,
    ID_SCALE,
    ID_OFFSET,
    ID_EXACT,
    ID_FILE = 40,
    ID_EXTRA = 41,
    ID_BIG = 1000,
};

// port, portal and portaldll begin alike, to test which name wins; sndasio and sndfastbuf share
// "snd", to test the shortened form. There is no positional row, so with this table a bare word is
// a surplus token.
const CmdDefinition s_defs[] = {
    {CMD_TYPE_UNSIGNED, u"port", ID_PORT},
    {CMD_TYPE_STRING, u"portal", ID_PORTAL},
    {CMD_TYPE_STRING, u"portaldll", ID_PORTALDLL},
    {CMD_TYPE_BOOL, u"windowed", ID_WINDOWED},
    {CMD_TYPE_BOOL, u"sndasio", ID_SNDASIO},
    {CMD_TYPE_BOOL, u"sndfastbuf", ID_SNDFASTBUF},
    {CMD_TYPE_BOOL | CMD_FLAG_INVERTED, u"sound", ID_NOSOUND},
    {CMD_TYPE_STRING, u"name", ID_NAME},
    {CMD_TYPE_FLOAT, u"scale", ID_SCALE},
    {CMD_TYPE_INT, u"offset", ID_OFFSET},
    {CMD_TYPE_BOOL | CMD_FLAG_CASE_SENSITIVE, u"Exact", ID_EXACT},
    {CMD_TYPE_UNSIGNED, u"big", ID_BIG},
};

struct Error {
    int code;
    std::u16string message;
};

// takeUnknown is the answer OnUnknown gives for a surplus token; false makes the parse fail with
// CMD_ERROR_TOO_MANY.
struct ParseLog {
    std::vector<Error> errors;
    std::vector<std::u16string> unknown;
    bool takeUnknown = false;
};

void OnError(const char16_t* message, int code, const char16_t*, const char16_t*, void* user) {
    // The message is copied into a string, so the log does not depend on how long the callback's
    // pointer stays valid. The two separate texts are ignored because the message already contains
    // them.
    static_cast<ParseLog*>(user)->errors.push_back({code, message});
}

int OnUnknown(const char16_t* token, void* user) {
    ParseLog* run = static_cast<ParseLog*>(user);
    // The token is logged before the answer is given, so refused tokens appear in the list too.
    run->unknown.push_back(token);
    return run->takeUnknown;
}

class CmdTest : public ::testing::Test {
protected:
    void SetUp() override {
        StrFileFakeInstall();
        m_parser = CmdParserCreate(s_defs, sizeof(s_defs) / sizeof(s_defs[0]));
    }
    void TearDown() override {
        HandleClose(m_parser);
        // Checked after the parser is closed and before the fake is removed: a response file still
        // open at this point fails the test.
        EXPECT_EQ(StrFileFakeOpenCount(), 0);
        StrFileFakeUninstall();
    }
    int Parse(const char16_t* text) { return CmdParserParse(m_parser, OnUnknown, OnError, text, &m_run); }
    uintptr_t Value(uint32_t id) { return CmdParserGetValue(m_parser, id); }
    // The value word is a pointer to text the parser owns; the copy stays usable after a later
    // parse or after the parser is closed. A string never given is "", not null, so building the
    // copy is valid.
    std::u16string String(uint32_t id) { return reinterpret_cast<const char16_t*>(Value(id)); }
    // The word holds the float's bit pattern, so the bits are copied. A numeric cast would turn
    // 2.5, stored as 0x40200000, into 1075838976.
    float Float(uint32_t id) {
        uint32_t bits = uint32_t(Value(id));
        float f;
        std::memcpy(&f, &bits, sizeof(f));
        return f;
    }

    HCmdParser m_parser;
    ParseLog m_run;
};

TEST_F(CmdTest, InitialValues) {
    EXPECT_EQ(Value(ID_PORT), 0u);
    EXPECT_EQ(Value(ID_WINDOWED), 0u);
    EXPECT_EQ(Value(ID_NOSOUND), 1u);  // inverted booleans start at 1
    EXPECT_EQ(String(ID_NAME), u"");
    // An id that is not in the table asserts instead of reading as 0.
    EXPECT_ASSERT(Value(999), "arg");
}

TEST_F(CmdTest, ValueFormsTable) {
    const char16_t* lines[] = {u"-port=6112", u"-port:6112", u"-port6112", u"-port 6112", u"/PORT=6112",
                               u"\"-port\" \"6112\"", u"-windowed -port 6112"};
    for (const char16_t* line : lines) {
        // A new parser for each line, so that 6112 left by an earlier form cannot hide one that
        // fails.
        HCmdParser parser = CmdParserCreate(s_defs, sizeof(s_defs) / sizeof(s_defs[0]));
        ParseLog run;
        EXPECT_EQ(CmdParserParse(parser, nullptr, OnError, line, &run), 1);
        EXPECT_EQ(CmdParserGetValue(parser, ID_PORT), 6112u) << std::string(line, line + 12);
        EXPECT_TRUE(run.errors.empty());
        HandleClose(parser);
    }
}

// A value may follow its name directly, so "-portal" could also be read as port with the value
// "al", and "-portaldll=x.dll" as portal with "dll=x.dll". The longest matching name has to be
// taken.
TEST_F(CmdTest, LongestNameWins) {
    EXPECT_EQ(Parse(u"-portal abc -portaldll=x.dll -port 1"), 1);
    EXPECT_EQ(String(ID_PORTAL), u"abc");
    EXPECT_EQ(String(ID_PORTALDLL), u"x.dll");
    EXPECT_EQ(Value(ID_PORT), 1u);
}

TEST_F(CmdTest, Booleans) {
    EXPECT_EQ(Parse(u"-windowed+ /SNDASIO -sound"), 1);
    EXPECT_EQ(Value(ID_WINDOWED), 1u);
    EXPECT_EQ(Value(ID_SNDASIO), 1u);
    EXPECT_EQ(Value(ID_NOSOUND), 0u);  // the bare inverted switch sets 0
    // The same parser again: both switches hold the opposite value from the parse above, so this
    // shows that a later parse overwrites them.
    EXPECT_EQ(Parse(u"-windowed- -sound+"), 1);
    EXPECT_EQ(Value(ID_WINDOWED), 0u);
    EXPECT_EQ(Value(ID_NOSOUND), 1u);
    EXPECT_EQ(Parse(u"-windowed=maybe"), 1);  // a bad value: reported, parsing goes on
    ASSERT_EQ(m_run.errors.size(), 1u);
    EXPECT_EQ(m_run.errors[0].code, CMD_ERROR_VALUE);
    EXPECT_EQ(m_run.errors[0].message, u"Argument windowed invalid value: maybe");
    EXPECT_EQ(Value(ID_WINDOWED), 0u);
}

TEST_F(CmdTest, RunTogetherBooleansShareTheirPrefix) {
    // After sndasio matches, "fastbuf" is left over; with the "snd" shared with the switch before
    // it, it becomes sndfastbuf.
    EXPECT_EQ(Parse(u"-sndasiofastbuf"), 1);
    EXPECT_EQ(Value(ID_SNDASIO), 1u);
    EXPECT_EQ(Value(ID_SNDFASTBUF), 1u);
    EXPECT_EQ(Parse(u"-windowed-sndasio-"), 1);  // '-' turns each off in turn
    EXPECT_EQ(Value(ID_WINDOWED), 0u);
    EXPECT_EQ(Value(ID_SNDASIO), 0u);
}

TEST_F(CmdTest, CaseSensitiveNames) {
    EXPECT_EQ(Parse(u"-Exact"), 1);
    EXPECT_EQ(Value(ID_EXACT), 1u);
    EXPECT_EQ(Parse(u"-exact"), 0);  // no match: positional, and there are none
    ASSERT_EQ(m_run.errors.size(), 2u);
    // One unmatched switch gives two errors in this order: first the name without its dash, then
    // the whole token, once it has found no positional to fill and OnUnknown has refused it.
    EXPECT_EQ(m_run.errors[0].code, CMD_ERROR_ARGUMENT);
    EXPECT_EQ(m_run.errors[0].message, u"Invalid argument: exact");
    EXPECT_EQ(m_run.errors[1].code, CMD_ERROR_TOO_MANY);
    EXPECT_EQ(m_run.errors[1].message, u"Too many arguments: -exact");
}

TEST_F(CmdTest, NumbersAndStrings) {
    EXPECT_EQ(Parse(u"-port=0x10 -offset=-12 -scale 2.5 -name \"two words\" -big=010"), 1);
    EXPECT_EQ(Value(ID_PORT), 16u);
    // The number must be sign-extended to the full value word. With 64-bit words, a zero-extended
    // -12 would read as 4294967284 here.
    EXPECT_EQ(static_cast<intptr_t>(Value(ID_OFFSET)), -12);
    EXPECT_EQ(Float(ID_SCALE), 2.5f);
    EXPECT_EQ(String(ID_NAME), u"two words");
    EXPECT_EQ(Value(ID_BIG), 8u);  // octal; the large id is found by search
    EXPECT_EQ(Parse(u"-name=a:b=c -port 12ab"), 1);
    // Only the first separator ends the name; later ':' and '=' characters belong to the value.
    EXPECT_EQ(String(ID_NAME), u"a:b=c");
    EXPECT_EQ(Value(ID_PORT), 12u);  // the number stays, the rest is reported
    ASSERT_EQ(m_run.errors.size(), 1u);
    EXPECT_EQ(m_run.errors[0].message, u"Argument port invalid value: 12ab");
}

TEST_F(CmdTest, EmptyQuotedTokenIsIgnored) {
    // Treated as a positional, either empty token would be one too many for this table and the
    // parse would return 0.
    EXPECT_EQ(Parse(u"\"\" -windowed \"\""), 1);
    EXPECT_TRUE(m_run.errors.empty());
    EXPECT_EQ(Value(ID_WINDOWED), 1u);
}

TEST_F(CmdTest, BareWordsWithoutPositionals) {
    EXPECT_EQ(Parse(u"-windowed stray"), 0);
    ASSERT_EQ(m_run.errors.size(), 1u);
    EXPECT_EQ(m_run.errors[0].code, CMD_ERROR_TOO_MANY);
    EXPECT_EQ(m_run.unknown, std::vector<std::u16string>{u"stray"});
    m_run = ParseLog();
    // Set after the log is replaced, because a new ParseLog starts with takeUnknown false.
    m_run.takeUnknown = true;
    EXPECT_EQ(Parse(u"stray more"), 1);
    EXPECT_TRUE(m_run.errors.empty());
    EXPECT_EQ(m_run.unknown, (std::vector<std::u16string>{u"stray", u"more"}));
    // Without an error callback the result is the same, silently.
    EXPECT_EQ(CmdParserParse(m_parser, nullptr, nullptr, u"stray", nullptr), 0);
}

TEST(Cmd, Positionals) {
    // Kind 1 is neither a switch nor required, which makes the first row an optional positional.
    const CmdDefinition defs[] = {
        {1 | CMD_TYPE_STRING, nullptr, ID_EXTRA},  // optional, but listed first
        {CMD_TYPE_BOOL, u"windowed", ID_WINDOWED},
        {CMD_KIND_REQUIRED | CMD_TYPE_STRING, nullptr, ID_FILE},
    };
    HCmdParser parser = CmdParserCreate(defs, 3);
    ParseLog run;
    EXPECT_EQ(CmdParserParse(parser, nullptr, OnError, u"-windowed", &run), 0);
    ASSERT_EQ(run.errors.size(), 1u);
    EXPECT_EQ(run.errors[0].code, CMD_ERROR_TOO_FEW);
    EXPECT_EQ(run.errors[0].message, u"Too few arguments");
    // The parser is still usable after the failed parse. The log keeps the earlier error, so only
    // the result is checked here.
    EXPECT_EQ(CmdParserParse(parser, nullptr, OnError, u"first.txt second", &run), 1);
    // The required one is filled first, whatever the table order.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(CmdParserGetValue(parser, ID_FILE))), u"first.txt");
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(CmdParserGetValue(parser, ID_EXTRA))), u"second");
    HandleClose(parser);

    // A row whose kind is not a switch must have a null name; creating the parser asserts on this
    // one.
    const CmdDefinition named[] = {{1 | CMD_TYPE_STRING, u"named", 1}};
    EXPECT_ASSERT(CmdParserCreate(named, 1), "flagged || !def[loop].name");
}

TEST_F(CmdTest, ResponseFiles) {
    StrFileFakeSet(u"args.txt", "-port=7000 \"-name\" \"from file\"\r\n-windowed");
    // The length is given because the text contains zero bytes, at which a plain literal would
    // end: 2 bytes of UTF-16 byte order mark and 8 characters of 2 bytes make 18.
    StrFileFakeSet(u"wide.txt", std::string("\xFF\xFE-\0s\0n\0d\0a\0s\0i\0o\0", 18));
    EXPECT_EQ(Parse(u"-sound @args.txt @wide.txt"), 1);
    EXPECT_EQ(Value(ID_PORT), 7000u);
    EXPECT_EQ(String(ID_NAME), u"from file");
    EXPECT_EQ(Value(ID_WINDOWED), 1u);
    EXPECT_EQ(Value(ID_SNDASIO), 1u);
    EXPECT_EQ(Value(ID_NOSOUND), 0u);

    // A switch at the end of a file takes the next token after it.
    StrFileFakeSet(u"tail.txt", "-port");
    EXPECT_EQ(Parse(u"@tail.txt 8000"), 1);
    EXPECT_EQ(Value(ID_PORT), 8000u);

    EXPECT_EQ(Parse(u"-windowed- @missing.txt -port=1"), 0);
    ASSERT_EQ(m_run.errors.size(), 1u);
    EXPECT_EQ(m_run.errors[0].code, CMD_ERROR_FILE);
    EXPECT_EQ(m_run.errors[0].message, u"Invalid file: missing.txt");
    // It was 1 after args.txt, so the 0 shows that switches ahead of the missing file still take
    // effect.
    EXPECT_EQ(Value(ID_WINDOWED), 0u);
    EXPECT_EQ(Value(ID_PORT), 8000u);  // the parse stopped
}

TEST_F(CmdTest, ResponseFileOfOddLengthIsNotOverRead) {
    // UTF-16 with a stray last byte: the whole units are the text.
    StrFileFakeSet(u"odd.txt", std::string("\xFF\xFE-\0p\0o\0r\0t\0=\0" "9\0" "9", 17));
    EXPECT_EQ(Parse(u"@odd.txt"), 1);
    // The 17 bytes are a 2-byte mark, seven whole units ("-port=9") and one byte over. Had that
    // byte been completed into a unit, the value would be 99 or a reported error.
    EXPECT_EQ(Value(ID_PORT), 9u);
}

TEST_F(CmdTest, ResponseFilesThatIncludeThemselvesEnd) {
    StrFileFakeSet(u"self.txt", "-windowed @self.txt");
    EXPECT_EQ(Parse(u"@self.txt"), 0);
    // The refusal at the deepest level ends the whole parse; the enclosing files do not each
    // report it again.
    ASSERT_EQ(m_run.errors.size(), 1u);
    EXPECT_EQ(m_run.errors[0].code, CMD_ERROR_FILE);
    EXPECT_EQ(m_run.errors[0].message, u"Invalid file: self.txt");
    EXPECT_EQ(Value(ID_WINDOWED), 1u);

    // Through each other, and fanning out: bounded in depth and in count.
    m_run = ParseLog();
    StrFileFakeSet(u"a.txt", "@b.txt");
    StrFileFakeSet(u"b.txt", "@a.txt");
    EXPECT_EQ(Parse(u"@a.txt"), 0);
    ASSERT_EQ(m_run.errors.size(), 1u);
    EXPECT_EQ(m_run.errors[0].code, CMD_ERROR_FILE);

    m_run = ParseLog();
    // Nesting is only two deep here, so the count is what stops it. Each fan.txt costs 9 files:
    // seven of them make 63, the eighth is the 64th, and its first leaf.txt is refused as the
    // 65th.
    StrFileFakeSet(u"fan.txt", "@leaf.txt @leaf.txt @leaf.txt @leaf.txt @leaf.txt @leaf.txt @leaf.txt @leaf.txt");
    StrFileFakeSet(u"leaf.txt", "-windowed");
    std::u16string line;
    for (int i = 0; i < 8; ++i)
        line += u"@fan.txt ";
    EXPECT_EQ(Parse(line.c_str()), 0);  // 8 + 64 files would pass the limit
    ASSERT_EQ(m_run.errors.size(), 1u);
    EXPECT_EQ(m_run.errors[0].code, CMD_ERROR_FILE);

    // Nesting up to the limit is fine.
    m_run = ParseLog();
    // Builds n0.txt to n7.txt, each naming the next, with the switch in the last. That is exactly
    // CMD_RESPONSE_DEPTH files, and it passes after the parse above used up the count, so the
    // count starts afresh with each parse.
    for (unsigned i = 0; i < CMD_RESPONSE_DEPTH; ++i) {
        std::string next = i + 1 < CMD_RESPONSE_DEPTH ? "@n" + std::to_string(i + 1) + ".txt" : "-port=4";
        std::string name = "n" + std::to_string(i) + ".txt";
        StrFileFakeSet(std::u16string(name.begin(), name.end()), next);
    }
    EXPECT_EQ(Parse(u"@n0.txt"), 1);
    EXPECT_EQ(Value(ID_PORT), 4u);
}

// The command-line procedure takes no user data, so each case hands over its line through this
// variable.
const char16_t* s_processLine;
const char16_t* ProcessLine() { return s_processLine; }

// A null text is the process command line without the program, which may be
// quoted and hold blanks.
TEST_F(CmdTest, NullTextParsesTheProcessCommandLine) {
    CmdCommandLineProc previous = CmdSetCommandLineProc(ProcessLine);
    const struct {
        const char16_t* line;
        uintptr_t port;
    } cases[] = {
        {u"zv -port=7", 7},
        {u"\"/opt/my games/zv\" \t -port 8", 8},
        {u"/opt/zv", 0},
        {u"-port=9", 0},   // the first word is the program, whatever it looks like
        {u"", 0},
    };
    for (const auto& c : cases) {
        // A new parser for each case: the rows that expect 0 would otherwise read the port set by
        // an earlier row.
        HCmdParser parser = CmdParserCreate(s_defs, sizeof(s_defs) / sizeof(s_defs[0]));
        s_processLine = c.line;
        EXPECT_EQ(CmdParserParse(parser, nullptr, nullptr, nullptr, nullptr), 1);
        EXPECT_EQ(CmdParserGetValue(parser, ID_PORT), c.port);
        HandleClose(parser);
    }
    // The installed procedure outlives the parsers, so the previous one is put back for whatever
    // runs next.
    CmdSetCommandLineProc(previous);
}

}  // namespace
