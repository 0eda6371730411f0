/*
 * Checks the profile store through its public calls, over fake files held in memory. The fixture
 * installs the fake before each test and afterwards requires that no file is still open. Many
 * tests put UTF-16 text into a fake file, add it to a profile and read values, names or log lines
 * back; others set values, save, and compare the written text or what a second profile reads from
 * it. Parsing waits for the first access, so a test can change a file after adding it, and a
 * profile that was not read must be closed to release its files.
 */
#include "base/services/profile.h"

#include "base/rtl/shared/handle.h"
#include "base/rtl/log/log_testing.h"
#include "base/rtl/str/strfile_testing.h"
#include "testing/zv_test.h"

#include <random>
#include <string>
#include <vector>

namespace {

// Low byte first, whatever the machine's own order: U+FEFF becomes FF FE and 'k' becomes 6B 00.
std::string Utf16File(const std::u16string& text) {
    std::string bytes;  // the text brings its own mark
    for (char16_t c : text) {
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    }
    return bytes;
}

// Gives a saved file's text without its mark. A save that loses the mark or swaps the bytes fails
// here, in whichever test calls this.
std::u16string FileText(const std::u16string& path) {
    std::string bytes;
    EXPECT_TRUE(StrFileFakeGet(path, &bytes));
    EXPECT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2));
    std::u16string text;
    // Starts behind the mark and takes whole pairs. The uint8_t casts keep a byte such as E9 from
    // being sign-extended into the high half of the unit.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8));
    return text;
}

// Without a section this lists the section names, otherwise the keys of that section. The names
// are copied, so the result may outlive the enumerator and the profile.
std::vector<std::u16string> Enumerate(HProfile profile, const char16_t* section = nullptr) {
    std::vector<std::u16string> names;
    // Both enumerator types are the same pointer type, so the compiler cannot tell them apart: the
    // loop must choose Next by the same test on section.
    HHandle e = section ? ProfileKeyEnumCreate(profile, section) : ProfileSectionEnumCreate(profile);
    while (const char16_t* name = section ? ProfileKeyEnumNext(e) : ProfileSectionEnumNext(e))
        names.push_back(name);
    HandleClose(e);
    return names;
}

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override { StrFileFakeInstall(); }
    void TearDown() override {
        // A file stays open from ProfileAddFile until it is parsed or its profile closes, so a
        // count above 0 means that something was left open. Asked before the fake is removed.
        EXPECT_EQ(StrFileFakeOpenCount(), 0);
        StrFileFakeUninstall();
    }
    // A profile read from the text (the mark is added).
    HProfile Load(const std::u16string& text) {
        // Each call overwrites the same test.ini, so one profile must have been read before the
        // next is loaded.
        StrFileFakeSet(u"test.ini", Utf16File(u"\uFEFF" + text));
        HProfile profile = ProfileCreate();
        EXPECT_EQ(ProfileAddFile(profile, u"test.ini"), 1);
        return profile;
    }
    // "<default>" is a text that no test stores, so getting it back means that the value is
    // missing or empty.
    std::u16string Get(HProfile p, const char16_t* s, const char16_t* k, unsigned i = 0) {
        return ProfileGetString(p, s, k, u"<default>", i);
    }
};

TEST_F(ProfileTest, ParserTable) {
    // One row: the file's text, which value to ask for, and what must come back.
    struct Case {
        const char16_t* text;
        const char16_t* section;
        const char16_t* key;
        unsigned index;
        const char16_t* value;
    };
    // In "k = 1 , 2 ;comment" the comma splits the values, the blanks around them go, and the ';'
    // after a blank ends the line's data. Index 0 is "1", index 1 is "2", and index 2 does not
    // exist.
    const Case cases[] = {
        {u"[A]\r\nk = 1 , 2 ;comment\r\n", u"A", u"k", 0, u"1"},
        {u"[A]\r\nk = 1 , 2 ;comment\r\n", u"A", u"k", 1, u"2"},
        {u"[A]\r\nk = 1 , 2 ;comment\r\n", u"A", u"k", 2, u"<default>"},
        {u"[A]\nk=1,,3\n", u"A", u"k", 1, u"<default>"},  // the middle one is empty
        {u"[A]\nk=1,,3\n", u"A", u"k", 2, u"3"},
        {u"[A]\nk=\"a, b\",c\n", u"A", u"k", 0, u"a, b"},  // a quoted comma and blank
        {u"[A]\nk=\"a, b\",c\n", u"A", u"k", 1, u"c"},
        {u"[A]\nk=semi;colon\n", u"A", u"k", 0, u"semi;colon"},  // inside a word
        {u"[A]\nk=word ;gone\n", u"A", u"k", 0, u"word"},         // after a blank
        {u"[A]\nk=\"x ; y\"\n", u"A", u"k", 0, u"x ; y"},
        {u"k=before any header\n[A]\n", u"", u"k", 0, u"before any header"},
        {u"[ Spaced Name ]\nk=v\n", u" Spaced Name ", u"k", 0, u"v"},
        {u"[A]\n  key with blanks   = v\n", u"A", u"key with blanks", 0, u"v"},
        {u"[A]\nk=\"two\r\nlines\"\n", u"A", u"k", 0, u"two\nlines"},  // CR dropped, LF kept
        {u"[A]\nk=  lead and trail  \r\n", u"A", u"k", 0, u"lead and trail"},
        {u"[A]\nk=trail at end  ", u"A", u"k", 0, u"trail at end  "},  // the end of text keeps them
        {u"[A]\nk=\"  kept  \"", u"A", u"k", 0, u"  kept  "},
        {u"[A]\nk=a\"b\"c", u"A", u"k", 0, u"abc"},  // quotes toggle, and are dropped
        {u";comment first\n[A]\nk=v", u"A", u"k", 0, u"v"},
        {u"[A]\rk=cr only\rj=x", u"A", u"j", 0, u"x"},
        {u"[A]\nk=1\n[A]\nk=2\n", u"A", u"k", 0, u"2"},  // a section seen again is the same
        {u"[Unclosed\nk=v", u"Unclosed", u"k", 0, u"v"},
        {u"[A]\n=v", u"A", u"", 0, u"v"},  // an empty key name
        {u"[A]\nk=x\n", u"a", u"K", 0, u"x"},  // names fold A-Z
    };
    // A fresh profile for each row, so that a key from one text cannot answer for another.
    for (const Case& c : cases) {
        HProfile p = Load(c.text);
        EXPECT_EQ(Get(p, c.section, c.key, c.index), c.value) << std::string(c.text, c.text + std::u16string(c.text).size());
        HandleClose(p);
    }
}

// A key needs neither '=' nor a value to exist: "novalue" and "a" are listed in their order,
// though reading "novalue" gives the default.
TEST_F(ProfileTest, KeysWithoutValuesAndOrder) {
    HProfile p = Load(u"[S2]\nnovalue\nb=1\na ;comment\n[S1]\nz=1\n");
    EXPECT_EQ(Enumerate(p), (std::vector<std::u16string>{u"S2", u"S1"}));
    EXPECT_EQ(Enumerate(p, u"S2"), (std::vector<std::u16string>{u"novalue", u"b", u"a"}));
    EXPECT_EQ(Enumerate(p, u"s1"), (std::vector<std::u16string>{u"z"}));
    // An unknown section still gives an enumerator that must be closed; it just ends at once.
    EXPECT_TRUE(Enumerate(p, u"missing").empty());
    EXPECT_EQ(Get(p, u"S2", u"novalue"), u"<default>");
    HandleClose(p);
}

TEST_F(ProfileTest, Numbers) {
    HProfile p = Load(u"[N]\nu=6112\nh=0x10\no=010\ni=-42\nf=2.5\nbad=abc\ntrail=12ab\nblank=7  \nneg=-1\n");
    // Parsing happens at the first Get below, so this capture covers the parse as well as the
    // reads.
    LogCapture log;
    EXPECT_EQ(ProfileGetUnsigned(p, u"N", u"u", 1, 0), 6112u);
    // Radix 0 takes the base from the prefix: 0x10 is hexadecimal and gives 16, 010 is octal and
    // gives 8.
    EXPECT_EQ(ProfileGetUnsigned(p, u"N", u"h", 1, 0), 16u);
    EXPECT_EQ(ProfileGetUnsigned(p, u"N", u"o", 1, 0), 8u);
    EXPECT_EQ(ProfileGetInt(p, u"N", u"i", 1, 0), -42);
    EXPECT_EQ(ProfileGetFloat(p, u"N", u"f", 1.0f, 0), 2.5f);
    // wcstoul negates within the unsigned type, so "-1" is a valid number and gives 0xFFFFFFFF
    // without a log line.
    EXPECT_EQ(ProfileGetUnsigned(p, u"N", u"neg", 1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(ProfileGetInt(p, u"N", u"blank", 1, 0), 7);
    EXPECT_EQ(ProfileGetInt(p, u"N", u"missing", 5, 0), 5);
    EXPECT_EQ(ProfileGetInt(p, u"Gone", u"u", 5, 0), 5);
    EXPECT_TRUE(log.Lines().empty());  // missing values are silent

    // Reading stops at the first character that is no digit: "12ab" gives 12 and a line of
    // severity 1, while "abc" gives the default and a line of severity 2.
    EXPECT_EQ(ProfileGetInt(p, u"N", u"trail", 5, 0), 12);
    EXPECT_EQ(ProfileGetInt(p, u"N", u"bad", 5, 0), 5);
    EXPECT_EQ(ProfileGetFloat(p, u"N", u"bad", 0.5f, 0), 0.5f);
    EXPECT_EQ(ProfileGetUnsigned(p, u"N", u"bad", 9, 0), 9u);
    std::vector<LogCapture::Line> lines = log.Lines();
    // Must stop the test on failure, since the indexes below would run past a shorter list.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].severity, 1);
    EXPECT_EQ(lines[0].text, u"The profile string [N]:trail:'12ab' contains trailing non-whitespace characters.");
    EXPECT_EQ(lines[1].severity, 2);
    EXPECT_EQ(lines[1].text, u"The profile string [N]:bad:'abc' is not a valid integer.");
    EXPECT_EQ(lines[2].text, u"The profile string [N]:bad:'abc' is not a valid float.");
    EXPECT_EQ(lines[3].text, u"The profile string [N]:bad:'abc' is not a valid unsigned integer.");
    HandleClose(p);
}

TEST_F(ProfileTest, MissingMarkParsesNothing) {
    StrFileFakeSet(u"bad.ini", std::string("\xFF\xFE", 2));  // only the mark: fine, empty
    // The length is given because the text holds zero bytes, which would end a C string: 2 bytes
    // of mark and 7 units of 2 make 16.
    StrFileFakeSet(u"swapped.ini", std::string("\xFE\xFF\0[\0A\0]\0\n\0k\0=\0v", 16));
    StrFileFakeSet(u"narrow.ini", "[A]\nk=caf\xC3\xA9\n");  // 8-bit text is widened behind a mark
    HProfile p = ProfileCreate();
    // Adding tells whether the file opens, not whether its text is usable: the byte-swapped file
    // gives 1 too, and the absent one 0.
    EXPECT_EQ(ProfileAddFile(p, u"bad.ini"), 1);
    EXPECT_EQ(ProfileAddFile(p, u"swapped.ini"), 1);
    EXPECT_EQ(ProfileAddFile(p, u"narrow.ini"), 1);
    EXPECT_EQ(ProfileAddFile(p, u"absent.ini"), 0);
    // The bytes C3 A9 come back as the single unit U+00E9, so the 8-bit text was read as UTF-8.
    EXPECT_EQ(Get(p, u"A", u"k"), u"caf\u00E9");  // the later file wins
    HandleClose(p);
}

TEST_F(ProfileTest, OddLengthTextIsNotOverRead) {
    // A stray last byte: the parser takes whole units only.
    StrFileFakeSet(u"odd.ini", Utf16File(u"\uFEFF[A]\nk=v") + "\x41");
    // The file has 17 bytes: 8 units including the mark, and the stray one. The value runs to the
    // end of the text, so a unit built from the stray byte would show up behind the 'v'.
    HProfile p = ProfileCreate();
    ProfileAddFile(p, u"odd.ini");
    EXPECT_EQ(Get(p, u"A", u"k"), u"v");
    HandleClose(p);
}

TEST_F(ProfileTest, FilesAreParsedLazilyInOrder) {
    StrFileFakeSet(u"one.ini", Utf16File(u"\uFEFF[A]\nk=1\nonly=one"));
    StrFileFakeSet(u"two.ini", Utf16File(u"\uFEFF[A]\nk=2"));
    HProfile p = ProfileCreate();
    ProfileAddFile(p, u"one.ini");
    ProfileAddFile(p, u"two.ini");
    EXPECT_EQ(StrFileFakeOpenCount(), 2);
    // Changing the file after the add and before the first access: it is
    // read at the access.
    StrFileFakeSet(u"two.ini", Utf16File(u"\uFEFF[A]\nk=3"));
    // This one access parses both files in the order they were added: k=3 from two.ini replaces
    // k=1, and "only" stays from one.ini.
    EXPECT_EQ(Get(p, u"A", u"k"), u"3");
    EXPECT_EQ(Get(p, u"A", u"only"), u"one");
    EXPECT_EQ(StrFileFakeOpenCount(), 0);
    HandleClose(p);

    // Pending files of a profile that is closed unread are closed too.
    p = ProfileCreate();
    // Nothing is read here; the check is TearDown's count of open files.
    ProfileAddFile(p, u"one.ini");
    HandleClose(p);
}

TEST_F(ProfileTest, SetAndSaveWithTheFirstWrittenNames) {
    HProfile p = Load(u"[Prefs]\nVolume=5\n");
    // "PREFS" finds the section read as "[Prefs]", and the save keeps that first spelling. The new
    // key goes behind Volume.
    ProfileSetString(p, u"PREFS", u"Name", u"Hero", 0);
    ProfileSetUnsigned(p, u"prefs", u"volume", 7, 0);
    // Index 2 makes a list of three; the two empty entries are saved as nothing between commas,
    // ",,10".
    ProfileSetString(p, u"Window", u"Rect", u"10", 2);  // grows with empty entries
    EXPECT_EQ(ProfileSave(p, u"out.ini"), 1);
    EXPECT_EQ(FileText(u"out.ini"), u"[Prefs]\r\nVolume=7\r\nName=Hero\r\n\r\n[Window]\r\nRect=,,10\r\n\r\n");
    HandleClose(p);
    StrFileFakeFailWrites(u"out.ini");
    p = ProfileCreate();
    EXPECT_EQ(ProfileSave(p, u"out.ini"), 0);  // a failed write is reported
    HandleClose(p);
}

// Values that the old writer broke: read back as written now.
TEST_F(ProfileTest, RoundTripOfAwkwardValues) {
    // Most of these hold something the parser gives a meaning to: a separator, a comment start,
    // outer blanks, a line feed, a leading '[' or '='. The empty one checks that the values behind
    // it keep their index.
    const char16_t* values[] = {u"a,b", u"semi;colon", u"x ;y", u" lead", u"trail ", u"line\nfeed",
                                u"[not a section]", u"=equals", u"", u"\u00E9\u4E2D\U0001F600", u"plain"};
    HProfile p = ProfileCreate();
    for (unsigned i = 0; i < sizeof(values) / sizeof(values[0]); ++i)
        ProfileSetString(p, u"S", u"k", values[i], i);
    std::u16string longValue(10000, u'L');
    ProfileSetString(p, u"S", u"long", longValue.c_str(), 0);
    ASSERT_EQ(ProfileSave(p, u"round.ini"), 1);
    HandleClose(p);

    p = ProfileCreate();
    ProfileAddFile(p, u"round.ini");
    // An empty value reads as the default, so index 8 expects "<default>".
    for (unsigned i = 0; i < sizeof(values) / sizeof(values[0]); ++i)
        EXPECT_EQ(Get(p, u"S", u"k", i), values[i][0] ? values[i] : u"<default>") << i;
    EXPECT_EQ(Get(p, u"S", u"long"), longValue);  // no cut at 4096 characters
    // A line feed or '[' that got out of its quotes would show here as a further key.
    EXPECT_EQ(Enumerate(p, u"S"), (std::vector<std::u16string>{u"k", u"long"}));
    HandleClose(p);
}

TEST_F(ProfileTest, TextThatCannotBeWrittenIsRefused) {
    struct Case {
        const char16_t* section;
        const char16_t* key;
        const char16_t* value;
    };
    // Quoting protects values but not names, so a key "k=v" would be split at its '=' and a
    // section "S\n[Evil]" would become two lines. In a value, '"' would toggle the quoting and CR
    // would be dropped on reading.
    const Case refused[] = {
        {u"S", u"k", u"quote\"d"},         {u"S", u"k", u"cr\r"},        {u"S]", u"k", u"v"},
        {u"S\n[Evil]", u"k", u"v"},        {u"S", u"k=v", u"v"},         {u"S", u"k\r\nevil", u"v"},
        {u"S", u" lead", u"v"},            {u"S", u"trail ", u"v"},      {u"S", u"[k", u"v"},
        {u"S", u";k", u"v"},               {u"S", u"a ;b", u"v"},
    };
    HProfile p = ProfileCreate();
    LogCapture log;
    for (const Case& c : refused)
        ProfileSetString(p, c.section, c.key, c.value, 0);
    EXPECT_EQ(log.Lines().size(), sizeof(refused) / sizeof(refused[0]));
    // The refusal must come before anything is created: not even the section "S" may be left
    // behind.
    EXPECT_TRUE(Enumerate(p).empty());
    ProfileSetString(p, u"S", u"a;b", u"semicolon inside a word is fine", 0);
    EXPECT_EQ(Get(p, u"S", u"a;b"), u"semicolon inside a word is fine");
    HandleClose(p);
}

// Whatever was set, a save and a reload never yield keys or sections that
// were not there.
TEST_F(ProfileTest, ReloadNeverInjects) {
    // The seed is fixed and the standard defines mt19937's sequence, so a failing round fails
    // again on the next run.
    std::mt19937 rng(3);
    // Mostly characters with a meaning in the format, so that short random texts hit the awkward
    // cases often.
    const char16_t alphabet[] = u"ab ;,=[]\"\r\n\t\uFEFF";
    for (int round = 0; round < 200; ++round) {
        HProfile p = ProfileCreate();
        for (int i = 0; i < 4; ++i) {
            std::u16string parts[3];
            // Each part gets 0 to 5 characters; the - 1 leaves out the array's closing zero.
            for (std::u16string& part : parts)
                for (unsigned n = rng() % 6; n--;)
                    part += alphabet[rng() % (sizeof(alphabet) / sizeof(alphabet[0]) - 1)];
            // Some of these calls are refused, so the reload is compared with what p holds and not
            // with what was passed in. The index is 0 to 2, the range read back below.
            ProfileSetString(p, parts[0].c_str(), parts[1].c_str(), parts[2].c_str(), rng() % 3);
        }
        std::vector<std::u16string> sections = Enumerate(p);
        std::vector<std::vector<std::u16string>> keys;
        for (const std::u16string& s : sections)
            keys.push_back(Enumerate(p, s.c_str()));
        ASSERT_EQ(ProfileSave(p, u"r.ini"), 1);
        HProfile q = ProfileCreate();
        ProfileAddFile(q, u"r.ini");
        ASSERT_EQ(Enumerate(q), sections);
        for (size_t s = 0; s < sections.size(); ++s) {
            ASSERT_EQ(Enumerate(q, sections[s].c_str()), keys[s]);
            for (const std::u16string& k : keys[s])
                for (unsigned i = 0; i < 3; ++i)
                    ASSERT_EQ(Get(q, sections[s].c_str(), k.c_str(), i), Get(p, sections[s].c_str(), k.c_str(), i));
        }
        HandleClose(q);
        HandleClose(p);
    }
}

TEST_F(ProfileTest, OldRuleFilesStillLoad) {
    // What the unquoting writer produced: a value with a comma reads as two.
    HProfile p = Load(u"[Prefs]\r\nList=a,b\r\nName=Hero\r\n\r\n[Chat]\r\nWords=one,two,three\r\n\r\n");
    // Without quotes the comma still separates, as in older files.
    EXPECT_EQ(Get(p, u"Prefs", u"List", 0), u"a");
    EXPECT_EQ(Get(p, u"Prefs", u"List", 1), u"b");
    EXPECT_EQ(Get(p, u"Chat", u"Words", 2), u"three");
    // Saved again, it comes out the same: plain values stay unquoted.
    ASSERT_EQ(ProfileSave(p, u"again.ini"), 1);
    // Entries are joined with a bare comma, so the two values of List come out as the same "a,b"
    // that was read.
    EXPECT_EQ(FileText(u"again.ini"),
              u"[Prefs]\r\nList=a,b\r\nName=Hero\r\n\r\n[Chat]\r\nWords=one,two,three\r\n\r\n");
    HandleClose(p);
}

TEST_F(ProfileTest, EnumeratorsKeepTheProfileAlive) {
    HProfile p = Load(u"[A]\nk=v\n[B]\n");
    HProfSectionEnum sections = ProfileSectionEnumCreate(p);
    HProfKeyEnum keys = ProfileKeyEnumCreate(p, u"A");
    // The profile's own handle goes first, while both enumerators are unread; their references
    // must keep the names alive for the calls below.
    HandleClose(p);
    EXPECT_EQ(std::u16string(ProfileSectionEnumNext(sections)), u"A");
    EXPECT_EQ(std::u16string(ProfileSectionEnumNext(sections)), u"B");
    EXPECT_EQ(ProfileSectionEnumNext(sections), nullptr);
    EXPECT_EQ(std::u16string(ProfileKeyEnumNext(keys)), u"k");
    EXPECT_EQ(ProfileKeyEnumNext(keys), nullptr);
    HandleClose(sections);
    HandleClose(keys);
}

// The enumerator's values are the Get calls' for the same section and key:
// numbers, log lines, defaults, empty and missing values, and values set or
// replaced after the file was read.
TEST_F(ProfileTest, TheKeyEnumeratorReadsWhatTheGetCallsRead) {
    // "[n]" is the same section as "[N]", so "later" becomes its fourth key. The list of u has an
    // empty entry at index 2.
    HProfile p = Load(u"[N]\nu=6112, 0x10,, -42\nbad=abc, 12ab\nempty=\n[n]\nlater=1\n");
    ProfileSetString(p, u"N", u"u", u"77", 1);        // a value read from the file, replaced
    // Grows the list of u from 4 entries to 7, with 4 and 5 empty. "last" is no number, so reading
    // it as one adds log lines.
    ProfileSetString(p, u"N", u"u", u"last", 6);      // and the list grown
    const char16_t* const names[] = {u"u", u"bad", u"empty", u"later"};
    // Turns numbers into text so that all results fit one list; int64_t holds the full range of
    // both int32_t and uint32_t.
    auto Num = [](int64_t n) {
        std::u16string text;
        for (char c : std::to_string(n))
            text += char16_t(c);
        return text;
    };
    std::vector<std::u16string> expected;
    std::vector<LogCapture::Line> expectedLines;
    {
        // The block ends this capture before the second one starts, so each list of lines belongs
        // to one pass.
        LogCapture byName;
        // Four keys, eight indexes and three reads give 96 results; index 7 lies past the end of
        // even the longest list.
        for (const char16_t* key : names)
            for (unsigned i = 0; i < 8; ++i) {
                expected.push_back(Get(p, u"N", key, i));
                expected.push_back(Num(ProfileGetInt(p, u"N", key, -5, i)));
                expected.push_back(Num(ProfileGetUnsigned(p, u"N", key, 9, i)));
            }
        expectedLines = byName.Lines();
    }
    // Without any log lines the comparison of lines at the end would prove nothing.
    ASSERT_FALSE(expectedLines.empty());

    LogCapture byEnum;
    std::vector<std::u16string> got;
    HProfKeyEnum keys = ProfileKeyEnumCreate(p, u"n");
    // No key has been given yet, so there is no value to read. The failed call must not move the
    // enumerator: the loop below still starts at the first key.
    EXPECT_ASSERT(ProfileKeyEnumGetString(keys, u"", 0), "ProfileKeyEnumNext gave a key");
    for (const char16_t* key : names) {
        ASSERT_EQ(std::u16string(ProfileKeyEnumNext(keys)), key);
        // Must read in the same order as the pass by name, because results and log lines are
        // compared position by position.
        for (unsigned i = 0; i < 8; ++i) {
            got.push_back(ProfileKeyEnumGetString(keys, u"<default>", i));
            got.push_back(Num(ProfileKeyEnumGetInt(keys, -5, i)));
            got.push_back(Num(ProfileKeyEnumGetUnsigned(keys, 9, i)));
        }
    }
    EXPECT_EQ(ProfileKeyEnumNext(keys), nullptr);
    HandleClose(keys);
    EXPECT_EQ(got, expected);
    const std::vector<LogCapture::Line> lines = byEnum.Lines();
    ASSERT_EQ(lines.size(), expectedLines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].severity, expectedLines[i].severity);
        EXPECT_EQ(lines[i].text, expectedLines[i].text);
    }
    HandleClose(p);
}

TEST_F(ProfileTest, Misuse) {
    // A null argument is the caller's error and asserts, with a text that names the parameter. An
    // empty name is valid, as the parser table shows.
    HProfile p = ProfileCreate();
    EXPECT_ASSERT(ProfileGetString(p, nullptr, u"k", u"", 0), "sectionStr");
    EXPECT_ASSERT(ProfileGetString(p, u"s", nullptr, u"", 0), "keyStr");
    EXPECT_ASSERT(ProfileSetString(p, u"s", u"k", nullptr, 0), "valuestr");
    EXPECT_ASSERT(ProfileSave(p, nullptr), "path");
    HandleClose(p);
}

}  // namespace

namespace {

// A key that only a header's line can give ("[A];x=..."): no save may turn
// its values into lines of their own.
TEST_F(ProfileTest, KeysNoLineCanHoldAreLeftOutOfSaves) {
    // The ';' follows ']' directly, neither at the line's start nor after a blank, so it belongs
    // to the key name ";x". Its quoted value spans three lines.
    HProfile p = Load(u"[A];x=\"1\n[Evil]\ninjected=1\"\nkept=2\n");
    EXPECT_EQ(Enumerate(p, u"A"), (std::vector<std::u16string>{u";x", u"kept"}));
    LogCapture log;
    ASSERT_EQ(ProfileSave(p, u"out.ini"), 1);
    EXPECT_EQ(log.Lines().size(), 1u);
    // On a line of its own ";x=" would start a comment, and the value's next lines would load as a
    // section "Evil" with a key "injected".
    EXPECT_EQ(FileText(u"out.ini"), u"[A]\r\nkept=2\r\n\r\n");
    HandleClose(p);
}

}  // namespace
