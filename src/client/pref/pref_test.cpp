/*
 * Checks the preference tables directly, then the store as a client drives it: a load, setters run
 * inside an event turn, and flushes timed on the fake clock. Changes leave the store by two ways
 * that the tests watch separately: account and character records reach the fake host, while local
 * preferences are written to a profile in the fake archive. A test that prepares a profile or a
 * parameter must do so before Load, since the profile is read there. Delays count in milliseconds
 * from the turn in which a change was made.
 */
#include "client/pref/pref.h"

#include "base/os/oslocale.h"
#include "base/rtl/log/log_testing.h"
#include "client/pref/pref_test_util.h"

#include <set>

namespace preftest {
namespace {

// --- Tables and clamps -------------------------------------------------------

TEST(PrefTables, KeysAreUniqueAndLocalRowsHaveNames) {
    // Keys need to be unique only within a kind, hence one set for each: key 0x40 is both window
    // 80 and flag 28.
    std::set<uint32_t> flagKeys, valueKeys, windowKeys;
    for (uint32_t pref = 0; pref < PREF_FLAGS; ++pref) {
        const PrefFlagInfo* row = PrefGetFlagInfo(pref);
        EXPECT_TRUE(flagKeys.insert(row->key).second) << "flag " << pref;
        // The check runs both ways: a local flag needs a name, because profile lines are found by
        // name, and a flag kept elsewhere must have none.
        EXPECT_EQ(row->name != nullptr, row->location == PREF_LOCATION_LOCAL) << "flag " << pref;
    }
    for (uint32_t pref = 0; pref < PREF_VALUES; ++pref)
        EXPECT_TRUE(valueKeys.insert(PrefGetValueInfo(pref)->key).second) << "value " << pref;
    for (uint32_t pref = 0; pref < PREF_WINDOWS; ++pref)
        EXPECT_TRUE(windowKeys.insert(PrefGetWindowInfo(pref)->key).second) << "window " << pref;
    EXPECT_ASSERT(PrefGetFlagInfo(PREF_FLAGS), "pref < arrsize(s_flagInfo)");
    EXPECT_ASSERT(PrefGetWindowInfo(PREF_WINDOWS), "pref < arrsize(s_windowInfo)");
}

TEST(PrefTables, FindAndNext) {
    uint32_t pref;
    const PrefWindowInfo* window;
    const PrefFlagInfo* flag;
    ASSERT_TRUE(PrefFindWindowByKey(0x40, &pref, &window));
    EXPECT_EQ(pref, 80u);
    ASSERT_TRUE(PrefFindFlagByKey(0x40, &pref, &flag));
    EXPECT_EQ(pref, 28u);
    EXPECT_FALSE(PrefFindFlagByKey(0x00, &pref, &flag));

    std::vector<uint32_t> character;
    // PrefNextFlag starts looking at pref itself and leaves the match there, so the loop must step
    // past it or it would find the same row again.
    for (pref = 0; PrefNextFlag(PREF_LOCATION_CHAR, &pref, &flag); ++pref)
        character.push_back(pref);
    EXPECT_EQ(character, (std::vector<uint32_t>{11, 12, 13, 14, 15, 16, 48, 49}));
    std::vector<uint32_t> windows;
    for (pref = 0; PrefNextWindow(PREF_LOCATION_CHAR, &pref, &window); ++pref)
        windows.push_back(pref);
    EXPECT_EQ(windows, std::vector<uint32_t>{93});
}

TEST(PrefTables, Clamps) {
    const uint32_t os = OsGetUserLanguage();
    // The expected fallbacks follow the machine's own language, so the cases hold on any system.
    // With an OS language of 17, Language falls back to 17 but LanguageAudio to 0; with 7, they
    // fall back to 0 and 7.
    const uint32_t osChosen = os == 7 ? 0 : os;
    const uint32_t osAudio = (os <= 5 || os == 7) ? os : 0;
    const struct {
        uint32_t pref;
        uint32_t value;
        uint32_t expected;
    } cases[] = {
        {7, 101, 0},            // FloaterScale: above the range gives 0, not 100
        {7, 100, 100},
        {36, 120, 50},          // CameraFov
        {36, 49, 50},
        {36, 75, 75},
        {37, 200, 25},          // CameraRotationSpeed
        {14, 100, 640},         // ScreenSizeX: at least 640
        {14, 2000, 2000},
        {30, 0x80000000, 0},    // WindowPosX
        {30, 0x7FFFFFFF, 0x7FFFFFFF},
        {10, 17, 17},           // Language
        {10, 7, 0},
        {10, 12, osChosen},
        {10, 0xFFFFFFFF, osChosen},
        {11, 7, 7},             // LanguageAudio
        {11, 6, osAudio},
        {11, 17, osAudio},
    };
    for (const auto& c : cases) {
        const PrefValueInfo* row = PrefGetValueInfo(c.pref);
        // Fatal on purpose: the next line calls through this pointer.
        ASSERT_TRUE(row->clampProc);
        EXPECT_EQ(row->clampProc(c.pref, c.value), c.expected) << "value " << c.pref << " " << c.value;
    }
}

// --- The store ---------------------------------------------------------------

TEST_F(PrefTest, DefaultsAfterLoad) {
    Load();
    EXPECT_EQ(PrefGetEnum(6), 0);   // UiScale
    EXPECT_EQ(PrefGetValue(9), 1u);
    EXPECT_EQ(PrefGetValue(14), 1024u);
    EXPECT_EQ(PrefGetValue(3), 18u);
    EXPECT_EQ(PrefGetFlag(11), 1u);
    EXPECT_EQ(PrefGetFlag(47), 1u);
    // The fixture's host gives key i the default 1000 + i, hence 1005 for key 5.
    EXPECT_EQ(PrefGetKeyMap()[5], 1005u);
    EXPECT_TRUE(PrefIsWindowVisible(0));
    EXPECT_FALSE(PrefIsWindowVisible(51));
    EXPECT_TRUE(PrefIsWindowDefault(51));
    // Headless, the suggestion is the lowest.
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_REFLECTIONS), 0);
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_TERRAIN_QUALITY), 1);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_TEXTURE_LOD), 2u);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_POST_PROCESS), 0u);
}

TEST_F(PrefTest, UiScaleDefaultIsHeldAsIndexOne) {
    Load();
    // The profile stores the index: written out, UiScale reads 1.
    Do([] {
        // Some local change is needed first, as PrefFlushLocal writes nothing while no local
        // preference is dirty.
        PrefSetFlag(19, 0);
        PrefFlushLocal();
    });
    std::string bytes;
    ASSERT_TRUE(StrFileFakeGet(ProfilePath(), &bytes));
    // Two bytes of byte order mark come off before halving: a file of 42 bytes holds 20
    // characters.
    std::u16string text((bytes.size() - 2) / 2, 0);
    std::memcpy(text.data(), bytes.data() + 2, text.size() * 2);
    // The line breaks on both sides make this match the whole line; without them UiScale=10 would
    // pass too.
    EXPECT_NE(text.find(u"\r\nUiScale=1\r\n"), std::u16string::npos);
}

TEST_F(PrefTest, SettersAndTheirMessages) {
    Load();
    Do([] {
        PrefSetFlag(0, 1);
        PrefSetFlag(0, 2);   // still true: no change, the 1 stays
        PrefSetValue(24, 75);   // unchanged, but broadcast
        PrefSetValue(24, 80);
        PrefSetEnum(1, 3);
        PrefSetEnum(1, 9);   // not in the table: index 0
        PrefSetString(PREF_STRING_EMAIL, u"Me@Example.com");
        PrefSetString(PREF_STRING_EMAIL, u"me@example.COM");   // folded equal
    });
    EXPECT_EQ(PrefGetFlag(0), 1u);
    EXPECT_EQ(PrefGetValue(24), 80u);
    EXPECT_EQ(PrefGetEnum(1), 0);
    EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_EMAIL)), u"Me@Example.com");
    std::vector<std::pair<uint32_t, uint32_t>> got;
    for (const Msg& m : W().msgs)
        got.push_back({m.id, m.value});
    // Eight calls give five messages: the second flag call changes nothing, and strings do not
    // broadcast. The order is that of the calls.
    EXPECT_EQ(got, (std::vector<std::pair<uint32_t, uint32_t>>{{UI_MSG_PREF_FLAG_CHANGED, 1},
                                                               {UI_MSG_PREF_VALUE_CHANGED, 75},
                                                               {UI_MSG_PREF_VALUE_CHANGED, 80},
                                                               {UI_MSG_PREF_ENUM_CHANGED, 3},
                                                               {UI_MSG_PREF_ENUM_CHANGED, 0}}));
    // A strict value out of range is the caller's fault.
    LogCapture log;
    // The clamp turns 101 into 0, and a result that differs from the argument trips the assertion.
    // The same kind of value read from a profile is clamped without one.
    W().todo = [] { EXPECT_ASSERT(PrefSetValue(7, 101), "clampedValue == clientValue"); };
    Turn(0);
    EXPECT_TRUE(log.Saw(u"Pref: Client value out of range (pref: 7, value: 101, clamped: 0)"));
    EXPECT_ASSERT(PrefGetFlag(PREF_FLAGS), "pref < PREF_FLAGS");
    EXPECT_ASSERT(PrefSetKeyMap(3, PrefGetKeyMap()), "count == KEYS");
}

TEST_F(PrefTest, ChatFilterLevel) {
    Load();
    EXPECT_EQ(PrefGetChatFilterLevel(), 1u);
    // The level starts at 1, so this order makes every step a real change: 1 to 0, 0 to 2, 2 to 1.
    for (uint32_t level : {0u, 2u, 1u}) {
        Do([level] { PrefSetChatFilterLevel(level); });
        EXPECT_EQ(PrefGetChatFilterLevel(), level);
    }
    // The region counts without another load, and it overrides the level set above, which is still
    // 1.
    W().region = 5;
    EXPECT_EQ(PrefGetChatFilterLevel(), 3u);
}

TEST_F(PrefTest, UnchangedValueIsNotWritten) {
    Load();
    // Zero is the value already held. The 5 s that follow outlast the 3 s delay, so a dirty mark
    // set by mistake would show as a record.
    Do([] { PrefSetValue(40, 0); });
    Turn(5000);
    EXPECT_TRUE(W().account.empty());
}

bool HasProfile() {
    std::string bytes;
    return StrFileFakeGet(ProfilePath(), &bytes);
}

// --- Flush timers ------------------------------------------------------------

TEST_F(PrefTest, AFlagIsWrittenThreeSecondsAfterTheFirstChange) {
    Load();
    Do([] { PrefSetFlag(0, 1); });
    // Do moves the clock before it runs the function, so this change falls at 1000. The next turn
    // is at 2999, one short of 3 s from the first flag, and the one after it at 3000.
    Do([] { PrefSetFlag(1, 1); }, 1000);   // does not postpone it
    Turn(1999);
    EXPECT_TRUE(W().account.empty());
    Turn(1);
    EXPECT_EQ(W().account.size(), 1u);
    // One record carried both flags; a mark left over from the second would send another within
    // these 30 s.
    Turn(30000);
    EXPECT_EQ(W().account.size(), 1u);
    EXPECT_TRUE(W().character.empty());
}

TEST_F(PrefTest, TenWindowChangesWithinThirtySecondsMakeOneWrite) {
    Load();
    for (int i = 0; i < 10; ++i)
        Do([i] {
            // The position differs on each pass, so each call is a change of its own and not a
            // repeat.
            PrefWindow window = {2, float(i), 0, 10, 0};
            PrefSetWindow(1, &window);
        }, i ? 2900 : 0);
    // The last change falls at 9 * 2900 = 26100, which leaves 3900 ms of the 30 s counted from the
    // first. This turn stops at 29999.
    Turn(30000 - 9 * 2900 - 1);
    EXPECT_TRUE(W().account.empty());
    Turn(1);
    EXPECT_EQ(W().account.size(), 1u);
}

TEST_F(PrefTest, AFlagAfterAWindowBringsTheWriteForward) {
    Load();
    // Alone, this change would wait 30 s. The flag at 1000 cuts the delay to 3 s but keeps the
    // starting point, so the write comes at 3000 and not at 4000.
    Do([] { EXPECT_TRUE(PrefSetWindowVisible(60, true)); });
    Do([] { PrefSetFlag(0, 1); }, 1000);
    Turn(1999);
    EXPECT_TRUE(W().account.empty());
    Turn(1);   // 3 s after the window change
    EXPECT_EQ(W().account.size(), 1u);
}

TEST_F(PrefTest, AWindowAfterAFlagReusesTheFlagsDelay) {
    Load();
    Do([] { PrefSetFlag(0, 1); });
    // Unlike a second flag, the window change starts the delay again: 3 s from 1000 gives 4000. It
    // does not stretch the wait to the 30 s that a window gets by itself.
    Do([] { PrefResetWindow(60); PrefSetWindowVisible(60, true); }, 1000);
    Turn(2999);
    EXPECT_TRUE(W().account.empty());
    Turn(1);   // 4 s after the flag change
    EXPECT_EQ(W().account.size(), 1u);
}

TEST_F(PrefTest, ResetServerPrefsDropsWhatWasNotSent) {
    Load();
    Do([] {
        // Flag 0 belongs to the account and flag 11 to the character, so both kinds of record have
        // something pending when the reset comes at 1000, before the 3 s are over.
        PrefSetFlag(0, 1);
        PrefSetFlag(11, 0);
    });
    Do([] { PrefResetServerPrefs(); }, 1000);
    // Long enough for the 3 s and the 30 s delay alike, so a timer that survived the reset would
    // have sent its record.
    Turn(60000);
    EXPECT_TRUE(W().account.empty());
    EXPECT_TRUE(W().character.empty());
    EXPECT_EQ(PrefGetFlag(0), 0u);
    EXPECT_EQ(PrefGetFlag(11), 1u);
}

TEST_F(PrefTest, LocalChangesGoToTheArchive) {
    Load();
    Do([] { PrefSetValue(27, 40); });
    EXPECT_FALSE(HasProfile());
    Turn(3000);
    std::string bytes;
    ASSERT_TRUE(StrFileFakeGet(ProfilePath(), &bytes));
    EXPECT_TRUE(W().account.empty());

    // A failed save is logged; the change is not retried.
    LogCapture log;
    StrFileFakeFailWrites(ProfilePath());
    // It must differ from the 40 already held, or nothing would be dirty and no write would be
    // tried.
    Do([] { PrefSetValue(27, 41); });
    Turn(3000);
    EXPECT_TRUE(log.Saw(u"Failed to write preferences file to archive."));
    StrFileFakeFailWrites(u"");
}

TEST_F(PrefTest, FlushLocalWritesAtOnceAndOnlyWhenDirty) {
    Load();
    Do([] { PrefFlushLocal(); });
    EXPECT_FALSE(HasProfile());
    Do([] {
        PrefSetFlag(46, 0);
        PrefFlushLocal();
    });
    EXPECT_TRUE(HasProfile());
    // With the file gone, a timer still pending would bring it back during the next turn.
    StrFileFakeRemove(ProfilePath());
    Turn(5000);   // the timer went with the write
    EXPECT_FALSE(HasProfile());
}

// --- The local profile -------------------------------------------------------

std::string Utf16(const std::u16string& text) {
    // The profile is UTF-16, little-endian: the mark FF FE, then the low byte of each character
    // first, so V becomes 56 00.
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    }
    return bytes;
}

TEST_F(PrefTest, TheProfileIsReadOverTheDefaults) {
    // Longer than the 255 characters the store keeps, to show that the rest is cut off and the
    // line is not refused.
    std::u16string longName(300, u'n');
    StrFileFakeSet(ProfilePath(), Utf16(u"[Prefs]\r\nWindowed = 0\r\nVolMusic = 33\r\nFloaterScale = 500\r\n"
                                        u"MultiSample = 4\r\nShaderQuality = 99\r\nUiScale = 4294967295\r\n"
                                        u"Email = a@b.example\r\nSecurityCharacterName = " + longName + u"\r\n"));
    Load();
    EXPECT_EQ(PrefGetFlag(46), 0u);
    EXPECT_EQ(PrefGetValue(27), 33u);
    EXPECT_EQ(PrefGetValue(7), 0u);       // out of its range
    EXPECT_EQ(PrefGetEnum(1), 4);
    EXPECT_EQ(PrefGetEnum(3), 3);         // a damaged index keeps the default
    // 4294967295 has the bits of -1, which is a valid UiScale value. The profile holds indexes,
    // though, so it is out of the table and the default stays.
    EXPECT_EQ(PrefGetEnum(6), 0);
    EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_EMAIL)), u"a@b.example");
    EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME)), longName.substr(0, 255));
}

TEST_F(PrefTest, WithPrefResetLocalTheProfileIsNotReadButWrittenAgain) {
    StrFileFakeSet(ProfilePath(), Utf16(u"[Prefs]\r\nVolMusic = 33\r\n"));
    // Replaces the plain command line parsed by SetUp, and has to come before Load, which acts on
    // the parameter.
    ParamTestingParse(u"zv -prefresetlocal");
    Load();
    EXPECT_EQ(PrefGetValue(27), 75u);
    // Touches another preference only to make the local set dirty; the write then covers the whole
    // profile, VolMusic included.
    Do([] { PrefSetValue(26, 10); });
    Turn(3000);
    std::string bytes;
    ASSERT_TRUE(StrFileFakeGet(ProfilePath(), &bytes));
    // The byte order mark is dropped from the searched text, since it stands only at the start of
    // the file and would make the search miss.
    EXPECT_EQ(bytes.find(Utf16(u"VolMusic=33").substr(2)), std::string::npos);
}

TEST_F(PrefTest, ProfileRoundTrip) {
    Load();
    Do([] {
        PrefSetValue(8, 229376);
        PrefSetValue(21, 6);
        PrefSetEnum(6, -1);
        PrefSetFlag(84, 1);
        PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, u"Zed Quux");
        PrefFlushLocal();
    });
    m_mode.reset();
    // A second start: the store forgets its values, but the fake files stay, so what is read below
    // can come only from the profile. The old event mode ends before the reset and a new one
    // begins after it, in the order of TearDown and SetUp.
    PrefTestingReset();
    m_mode = std::make_unique<EventManualMode>();
    Load();
    EXPECT_EQ(PrefGetValue(8), 229376u);
    EXPECT_EQ(PrefGetValue(21), 6u);
    EXPECT_EQ(PrefGetEnum(6), -1);
    EXPECT_EQ(PrefGetFlag(84), 1u);
    EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME)), u"Zed Quux");
}

}  // namespace
}  // namespace preftest
