#include "client/param/param.h"

#include "base/rtl/log/log.h"
#include "base/rtl/log/log_testing.h"
#include "base/rtl/str/strfile_testing.h"
#include "client/param/param_testing.h"
#include "testing/zv_test.h"

#include <string>

namespace {

class Param : public ::testing::Test {
protected:
    void SetUp() override { StrFileFakeInstall(); }
    void TearDown() override {
        EXPECT_EQ(StrFileFakeOpenCount(), 0);
        StrFileFakeUninstall();
        ParamTestingReset();
    }
};

// Each line runs as the whole process line; the expectation names one
// switch and the value it must hold afterwards.
TEST_F(Param, Spellings) {
    const struct {
        const char16_t* line;
        uint32_t id;
        uint32_t expected;
    } cases[] = {
        {u"zv -fps 0x1E", PARAM_VALUE_FPS, 30},
        {u"zv -fps=30", PARAM_VALUE_FPS, 30},
        {u"zv /fps:30", PARAM_VALUE_FPS, 30},
        {u"zv -fps30", PARAM_VALUE_FPS, 30},
        {u"zv -fps30x", PARAM_VALUE_FPS, 30},       // the number read so far
        {u"zv -fps 036", PARAM_VALUE_FPS, 30},      // octal
        {u"zv -fps", PARAM_VALUE_FPS, 0},           // still awaited at the end
        {u"zv /MUTE", PARAM_FLAG_MUTE, 1},
        {u"zv -mute", PARAM_FLAG_MUTE, 1},
        {u"zv -mute+", PARAM_FLAG_MUTE, 1},
        {u"zv -mute-", PARAM_FLAG_MUTE, 0},
        {u"zv -mute=1", PARAM_FLAG_MUTE, 0},        // a flag takes no other value
        {u"zv -windowed", PARAM_FLAG_WINDOWED, 1},
        {u"zv -bogus -windowed", PARAM_FLAG_WINDOWED, 0},   // the unknown switch stops the parse
        {u"zv stray -windowed", PARAM_FLAG_WINDOWED, 0},    // so does a word that is no switch
        {u"zv -windowed -bogus", PARAM_FLAG_WINDOWED, 1},   // what came before stands
        {u"zv -port 6112 -windowed", PARAM_VALUE_PORT, 6112},
        {u"zv -nofqdn", PARAM_FLAG_NOFQDN, 1},
        {u"zv -nofqdn", PARAM_FLAG_FQDN, 0},
        {u"zv -PrefResetLocal", PARAM_FLAG_PREFRESETLOCAL, 1},
        {u"\"/opt/my games/zv\" -exit", PARAM_FLAG_EXIT, 1},
    };
    for (const auto& c : cases) {
        ParamTestingParse(c.line);
        uint32_t got = c.id >= PARAM_VALUE_FIRST ? ParamGetValue(c.id) : ParamGetFlag(c.id);
        EXPECT_EQ(got, c.expected) << std::string(c.line, c.line + std::char_traits<char16_t>::length(c.line));
    }
}

TEST_F(Param, Strings) {
    ParamTestingParse(
        u"zv -email=a@b.example -authsrv 10.0.0.1:6112 -filesrv 127.0.0.1:7000 -fps 30 \"-character=Some One\"");
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_STRING_EMAIL)), u"a@b.example");
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_STRING_AUTHSRV)), u"10.0.0.1:6112");
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_STRING_FILESRV)), u"127.0.0.1:7000");
    EXPECT_EQ(ParamGetValue(PARAM_VALUE_FPS), 30u) << "the switches beside it keep their names";
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_STRING_CHARACTER)), u"Some One");
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_STRING_PORTAL)), u"");
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_STRING_FIRST)), u"");   // no switch

    // A value longer than 259 characters keeps its first 259.
    std::u16string longValue(400, u'x');
    ParamTestingParse(u"zv -portal=" + longValue);
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_STRING_PORTAL)), longValue.substr(0, 259));
    ParamSetString(PARAM_STRING_MAP, longValue.c_str());
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_STRING_MAP)), longValue.substr(0, 259));
}

TEST_F(Param, SwitchesNobodyReadsParseWithoutError) {
    ParamTestingParse(u"zv -dx8 -map=x -port=1 -portaldll=y -oldauth -newauth -windowed");
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_WINDOWED), 1u);
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_DX8), 1u);
    EXPECT_EQ(ParamGetValue(PARAM_VALUE_PORT), 1u);
}

// What stopped the parse is said once, in words, naming the switch, but
// never quoting a word that is no switch.
TEST_F(Param, WhatStopsTheParseIsSaid) {
    const struct {
        const char16_t* line;
        const char16_t* says;   // null: nothing
    } cases[] = {
        {u"zv -windowed -mute", nullptr},
        {u"zv --help", nullptr},   // asked for help: no mistake
        {u"zv -h", nullptr},
        {u"zv /?", nullptr},
        {u"zv -hx", u"The switch hx is not understood"},
        {u"zv -windowed -bogus", u"The switch bogus is not understood"},
        {u"zv -password secret stray", u"The command line holds a word that is no switch"},
        {u"zv @missing.txt", u"The argument file missing.txt cannot be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line, c.line + std::char_traits<char16_t>::length(c.line)));
        LogCapture log;
        ParamTestingParse(c.line);
        std::vector<std::u16string> texts = log.Texts();
        if (!c.says) {
            EXPECT_TRUE(texts.empty());
            continue;
        }
        ASSERT_EQ(texts.size(), 1u) << std::string(texts[0].begin(), texts[0].end()) << " / "
                                    << std::string(texts.back().begin(), texts.back().end());
        EXPECT_NE(texts[0].find(c.says), std::u16string::npos)
            << std::string(texts[0].begin(), texts[0].end());
        EXPECT_EQ(texts[0].find(u"stray"), std::u16string::npos);
        EXPECT_EQ(texts[0].find(u"secret"), std::u16string::npos);
    }
}

// Help is asked where the parse stops; what came before still stands.
TEST_F(Param, HelpIsAskedForByTheUsualNames) {
    const struct {
        const char16_t* line;
        bool help;
    } cases[] = {
        {u"zv --help", true}, {u"zv -help", true},     {u"zv /help", true},  {u"zv -HELP", true},
        {u"zv -h", true},     {u"zv /?", true},        {u"zv -?", true},     {u"zv -windowed --help", true},
        {u"zv", false},       {u"zv -helpme", false},  {u"zv -bogus -h", false},
        {u"zv -email -h", false},   // a value, not a request
    };
    for (const auto& c : cases) {
        ParamTestingParse(c.line);
        EXPECT_EQ(ParamHelpAsked(), c.help)
            << std::string(c.line, c.line + std::char_traits<char16_t>::length(c.line));
    }
    ParamTestingParse(u"zv -windowed --help");
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_WINDOWED), 1u);
    // Every switch of the table is in the text.
    const std::string usage = ParamGetUsage();
    for (const char* name : {"-authsrv", "-filesrv", "-fps", "-windowed", "-prefresetlocal", "-nosound", "-diag"})
        EXPECT_NE(usage.find(name), std::string::npos) << name;
}

TEST_F(Param, ParsesOnceAndSetters) {
    ParamTestingParse(u"zv -fqdn");
    EXPECT_TRUE(ParamSetFlag(PARAM_FLAG_FQDN, 0));
    ParamParse();   // a second call keeps what was set
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_FQDN), 0u);
    EXPECT_EQ(ParamGetValue(54), 0u);   // no switch has this id
}

TEST_F(Param, RangesAreChecked) {
    EXPECT_ASSERT(ParamGetFlag(PARAM_FLAGS),
                  "flag - PARAM_FLAG_FIRST < (sizeof(s_flags) / sizeof((s_flags)[0]))");
    EXPECT_ASSERT(ParamGetString(PARAM_VALUE_FIRST),
                  "string - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0]))");
    EXPECT_ASSERT(ParamGetValue(PARAM_VALUE_FIRST + PARAM_VALUES),
                  "value - PARAM_VALUE_FIRST < (sizeof(s_values) / sizeof((s_values)[0]))");
}

std::string Utf16File(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    }
    return bytes;
}

TEST_F(Param, ArgumentFiles) {
    StrFileFakeSet(u"args.txt", Utf16File(u"-fps=20\r\n-windowed"));
    ParamTestingParse(u"zv @args.txt -mute");
    EXPECT_EQ(ParamGetValue(PARAM_VALUE_FPS), 20u);
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_WINDOWED), 1u);
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_MUTE), 1u);

    // A missing file stops the parse there.
    ParamTestingParse(u"zv -bmp @missing.txt -mute");
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_BMP), 1u);
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_MUTE), 0u);

    // A file that names itself ends at the nesting limit; what it set stands.
    StrFileFakeSet(u"self.txt", Utf16File(u"-perf @self.txt"));
    ParamTestingParse(u"zv @self.txt -mute");
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_PERF), 1u);
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_MUTE), 0u);
}

TEST_F(Param, PasswordNeverReachesTheLog) {
    LogCapture capture;
    ParamTestingParse(u"zv -email=a@b.example -password=Tr0ub4dor");
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_STRING_PASSWORD)), u"Tr0ub4dor");
    LogMsg(LOG_SEVERITY_WARNING, u"login failed for %s with %s", ParamGetString(PARAM_STRING_EMAIL),
           ParamGetString(PARAM_STRING_PASSWORD));
    EXPECT_TRUE(capture.Saw(u"a@b.example"));
    EXPECT_FALSE(capture.Saw(u"Tr0ub4dor"));
    // A bad line is said, without the values on it.
    capture.Clear();
    ParamTestingParse(u"zv -password=Tr0ub4dor -bogus=Tr0ub4dor");
    EXPECT_TRUE(capture.Saw(u"The switch bogus is not understood"));
    EXPECT_FALSE(capture.Saw(u"Tr0ub4dor"));
}

}  // namespace
