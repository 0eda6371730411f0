// The chat log's ring, its dump file and the whispers and notices of the
// client events.
#include "game/chat/chat_fixture.h"
#include "game/chat/chatlog_internal.h"

#include "base/rtl/str/str.h"
#include "client/pref/prconst.h"
#include "engine/text/text.h"
#include "game/chat/chatedit.h"
#include "game/friend/friendcli.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using chattest::ChatTest;
using chattest::Shown;
using chattest::ShownLines;

// Walks the whole log from the oldest line and gives each as its described text, "@" and a letter
// for the channel, "a" being channel 0. The walk has to end with the outputs that mark the end of
// the log.
std::vector<std::u16string> Entries() {
    std::vector<std::u16string> out;
    uint32_t position = 0, type = 0;
    uint64_t time = 0;
    while (const char16_t* text = ChatLogGetEntry(&position, &type, &time))
        out.push_back(TextDescribe(text) + u"@" + char16_t(u'a' + type));
    EXPECT_EQ(type, COMM_TYPES);
    EXPECT_EQ(time, 0u);
    return out;
}

// Binary mode keeps CR LF pairs and zero bytes as they are on disk.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ChatTest, TheRingKeepsTheLast512LinesOldestFirstAndNeverChannel7) {
    Do([] {
        ChatLogAdd(TextEncode(5, TEXT_PARAM_NUMBER_FIRST, 0u, 0), 0);
        ChatLogAdd(TextEncode(5, TEXT_PARAM_NUMBER_FIRST, 99u, 0), 7);
        for (uint32_t k = 1; k <= CHAT_LOG_SIZE; ++k)
            ChatLogAdd(TextEncode(5, TEXT_PARAM_NUMBER_FIRST, k, 0), k % 3);
        const std::vector<std::u16string> entries = Entries();
        ASSERT_EQ(entries.size(), CHAT_LOG_SIZE);
        EXPECT_EQ(entries.front(), u"#5(1)@b") << "the 513th line replaced the first";
        EXPECT_EQ(entries.back(), u"#5(512)@c");
    });
}

TEST_F(ChatTest, WithoutTheLogNothingIsKeptOrReturned) {
    Do([] {
        ChatDestroy();
        ChatLogAdd(TextEncodeId(5), 0);
        // Odd starting values, so that a write to the outputs would show.
        uint32_t position = 0, type = 77;
        uint64_t time = 9;
        EXPECT_EQ(ChatLogGetEntry(&position, &type, &time), nullptr);
        EXPECT_EQ(type, 77u) << "outputs untouched";
        // Holding does nothing without a log, whereas releasing asserts that there is one.
        ChatLogHoldWhispers();
        // Puts back the log this test took down.
        ChatCreate();
    });
}

TEST(ChatDumpNumbers, FollowTheHighestElseTheFirstGap) {
    struct Case {
        std::vector<std::u16string> names;
        uint32_t expected;
    };
    // Both lists hold 999, so neither can continue from the highest number: one has a single gap
    // at 500, the other none.
    std::vector<std::u16string> allBut500, all;
    for (uint32_t n = 1; n < 1000; ++n) {
        char16_t name[16];
        StrPrintf(name, 16, u"zv%03u.txt", n);
        all.push_back(name);
        if (n != 500)
            allBut500.push_back(name);
    }
    // "zv12.txt" and "zvabc.txt" carry no three-digit number and do not count as taken.
    const Case cases[] = {
        {{}, 1},
        {{u"zv001.txt", u"zv007.txt"}, 8},
        {{u"zv999.txt"}, 1},
        {{u"zv12.txt"}, 1},
        {{u"zvabc.txt", u"zv003.txt"}, 4},
        {allBut500, 500},
        {all, CHAT_DUMP_NUMBERS},
    };
    for (const Case& c : cases) {
        std::vector<const char16_t*> names;
        for (const std::u16string& n : c.names)
            names.push_back(n.c_str());
        EXPECT_EQ(ChatDumpChooseNumber(names.data(), uint32_t(names.size())), c.expected) << c.names.size();
    }
}

TEST_F(ChatTest, TheDumpIsUtf16WithCrLfAndATrailingZeroAndNeverReplacesAFile) {
    Do([] {
        // Hides channel 3 through its own flag, so the second line below must be missing from the
        // file.
        PrefSetFlag(ChatCommTypeGetHideFlag(3), 1);
        ChatLogAdd(TextEncode(5, TEXT_PARAM_LITERAL_FIRST, u"Ana", TEXT_PARAM_LITERAL_FIRST + 1, u"hi \xE9", 0), 0);
        ChatLogAdd(TextEncode(5, TEXT_PARAM_LITERAL_FIRST, u"hidden", 0), 3);
        ChatLogAdd(TextEncode(5, TEXT_PARAM_LITERAL_FIRST, u"Bo", TEXT_PARAM_LITERAL_FIRST + 1, u"yo", 0), 14);
        ChatLogDump();
    });
    // "Ana|hi é" LF LF "Bo|yo" LF LF, as UTF-16LE with CR LF, then a 0.
    std::string expected;
    // The added 0 is the terminator, which the file holds as two zero bytes.
    for (char16_t c : std::u16string(u"Ana|hi \xE9\r\n\r\nBo|yo\r\n\r\n") + u'\0')
        expected += char(c & 0xFF), expected += char(c >> 8);
    EXPECT_EQ(ReadAll(UserFile("ChatDumps/zv001.txt")), expected);
    ASSERT_EQ(ShownLines().size(), 1u);
    EXPECT_EQ(ShownLines()[0].channel, CHAT_CHANNEL_NOTICE);
    // Only the string id is matched, as the path in the notice depends on the test's folder.
    EXPECT_NE(ShownLines()[0].text.find(u"#37650("), std::u16string::npos);

    // A second dump takes the next number; the first is left as it was.
    Do([] { ChatLogDump(); });
    EXPECT_EQ(ReadAll(UserFile("ChatDumps/zv001.txt")), expected);
    // The same content again shows that the notice about the first dump did not enter the ring
    // here: channel 10 has no hiding flag, so it would have been dumped too.
    EXPECT_EQ(ReadAll(UserFile("ChatDumps/zv002.txt")), expected);
}

TEST_F(ChatTest, WithEveryNumberTakenTheDumpSaysSo) {
    Do([] { ChatLogAdd(TextEncodeId(5), 0); });
    const std::string folder = UserFile("ChatDumps");
    // The folder must exist before the files can be planted; the dump would otherwise create it
    // itself.
    std::filesystem::create_directories(folder);
    for (uint32_t n = 1; n < 1000; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "/zv%03u.txt", n);
        // The single "x" lets the last check tell an untouched file from one written over.
        std::ofstream(folder + name) << "x";
    }
    Do([] { ChatLogDump(); });
    ASSERT_EQ(ShownLines().size(), 1u);
    EXPECT_NE(ShownLines()[0].text.find(u"#37651("), std::u16string::npos);
    EXPECT_EQ(ReadAll(folder + "/zv001.txt"), "x");
}

TEST_F(ChatTest, WhispersWaitForTheGateAndComeInOrder) {
    Post(45, Whisper(u"Ana", u"one"));
    Post(45, Whisper(u"Bo", u"two"));
    // The gate starts closed, so both whispers are held and nothing is shown yet.
    EXPECT_TRUE(ShownLines().empty());
    Do([] { ChatLogReleaseWhispers(); });
    const std::vector<Shown> expected = {{14, u"#1645(\"Ana\",\"one\")"}, {14, u"#1645(\"Bo\",\"two\")"}};
    EXPECT_EQ(ShownLines(), expected);
    Post(45, Whisper(u"Cy", u"three"));
    EXPECT_EQ(ShownLines().size(), 3u) << "delivered at once while the gate is open";
    Do([] { ChatLogHoldWhispers(); });
    Post(45, Whisper(u"Cy", u"four"));
    EXPECT_EQ(ShownLines().size(), 3u);
}

// Kept outside the test because the watch is a plain function pointer and cannot capture; each use
// has to clear it first.
std::vector<uint32_t> s_sounds;
void OnSound(uint32_t fileId) { s_sounds.push_back(fileId); }

TEST_F(ChatTest, TheWhisperSoundPlaysOncePerSenderUntilThreeQuietMinutes) {
    s_sounds.clear();
    ChatLogSetSoundWatch(OnSound);
    Do([] { ChatLogReleaseWhispers(); });
    Post(45, Whisper(u"Ana", u"a"));
    Post(45, Whisper(u"Ana", u"b"));
    EXPECT_EQ(s_sounds, std::vector<uint32_t>{152357});
    // 179900 ms is still inside the quiet time, so the next whisper is silent but renews the time.
    Step(CHAT_WHISPER_QUIET_MS - 100);
    Post(45, Whisper(u"Ana", u"c"));
    EXPECT_EQ(s_sounds.size(), 1u) << "heard again within the quiet time: the time starts over";
    // A full 180000 ms meets the limit, which is inclusive, so the sender is forgotten and sounds
    // again.
    Step(CHAT_WHISPER_QUIET_MS);
    Post(45, Whisper(u"Ana", u"d"));
    EXPECT_EQ(s_sounds.size(), 2u);
    EXPECT_EQ(ShownLines().size(), 4u);
    // The watch outlives the test unless it is taken out.
    ChatLogSetSoundWatch(nullptr);
}

// These live for the whole program, as the fake's find hands out pointers to them.
const FriendCliEntry s_friendAna = {FRIEND_CATEGORY_FRIEND, 1, {}, u"Ana", u"Ana", 1, 0};
const FriendCliEntry s_ignoredBo = {FRIEND_CATEGORY_IGNORED, 1, {}, u"Bo", u"Bo", 2, 0};
const FriendCliEntry s_tradedCy = {FRIEND_CATEGORY_TRADED, 1, {}, u"Cy", u"Cy", 3, 0};

TEST_F(ChatTest, WithPreference85OnlyFriendsMayWhisper) {
    FriendCliFake friends;
    friends.find = [](const char16_t* name) -> const FriendCliEntry* {
        for (const FriendCliEntry* e : {&s_friendAna, &s_ignoredBo, &s_tradedCy})
            if (!StrCmp(e->characterName, name))
                return e;
        return nullptr;
    };
    FriendCliSetFake(&friends);
    Do([] {
        PrefSetFlag(CHAT_PREF_WHISPER_RESTRICTED, 1);
        ChatLogReleaseWhispers();
    });
    for (const char16_t* sender : {u"Ana", u"Bo", u"Cy", u"Dee"})
        Post(45, Whisper(sender, u"hi"));
    // Bo's category does not allow whispers, Cy's needs a trade that is open now, and Dee has no
    // entry at all.
    const std::vector<Shown> expected = {{14, u"#1645(\"Ana\",\"hi\")"}};
    EXPECT_EQ(ShownLines(), expected) << "ignored, traded-with (not the partner now) and unknown are dropped";
    Do([] { PrefSetFlag(CHAT_PREF_WHISPER_RESTRICTED, 0); });
    Post(45, Whisper(u"Dee", u"hi"));
    EXPECT_EQ(ShownLines().size(), 2u);
    // The fake is a local object, so it must be taken out before the test returns.
    FriendCliSetFake(nullptr);
}

TEST_F(ChatTest, AWhisperWhoseSenderTheFilterBlanksIsDropped) {
    // Mallory's whisper must vanish because its sender is blanked; in Ana's, the four letters of
    // the censored word turn into four dashes.
    chattest::WriteProfile(UserFile("ChatFilter.ini"), u"[ChatFilter]\nmallory = Suppress, Word\nheck = Censor\n");
    Do([] { ChatLogReleaseWhispers(); });
    Post(45, Whisper(u"mallory", u"hello"));
    Post(45, Whisper(u"Ana", u"what the heck"));
    const std::vector<Shown> expected = {{14, u"#1645(\"Ana\",\"what the ----\")"}};
    EXPECT_EQ(ShownLines(), expected);
}

TEST_F(ChatTest, BadWhisperRecordsAreDroppedAndTextsStayInTheirRoom) {
    Do([] { ChatLogReleaseWhispers(); });
    // One byte short of the 44-byte head: a 4-byte word and 20 units of name.
    Post(45, std::vector<uint8_t>(43, 'A'));
    // A sender filling all 20 units and a text without a terminator.
    std::vector<uint8_t> full(44 + 6, 0);
    // Fills the sender with "a" to "t" and leaves no terminator; the reader takes 19 units at
    // most, so the "t" is lost.
    for (uint32_t k = 0; k < 20; ++k)
        full[4 + 2 * k] = uint8_t('a' + k);
    full[44] = 'x', full[46] = 'y', full[48] = 'z';
    Post(45, full);
    const std::vector<Shown> expected = {{14, u"#1645(\"abcdefghijklmnopqrs\",\"xyz\")"}};
    EXPECT_EQ(ShownLines(), expected);
}

// Builds a kind 46 record: code at byte 0, number at 4, first name at 8. The rest stays zero,
// which ends the name and leaves the second one empty. The record must be at least as long as
// GcTextEvent or it is dropped.
std::vector<uint8_t> TextEventRecord(uint32_t code, uint32_t number, const std::u16string& name) {
    std::vector<uint8_t> record(2056, 0);
    std::memcpy(record.data(), &code, 4);
    std::memcpy(record.data() + 4, &number, 4);
    std::memcpy(record.data() + 8, name.data(), 2 * name.size());
    return record;
}

std::vector<uint8_t> WordRecord(uint32_t word) {
    std::vector<uint8_t> record(4);
    std::memcpy(record.data(), &word, 4);
    return record;
}

TEST_F(ChatTest, NoticeKinds46To50ShowTheirStrings) {
    Do([] {
        ChatEditEnable();
        ChatLogReleaseWhispers();
    });
    // Code 118 gives two lines, its own string and then the general one for the code; 999 has no
    // string and gives none.
    Post(46, TextEventRecord(118, 3, u"Ana"));
    Post(46, TextEventRecord(999, 3, u"Ana"));
    Post(46, TextEventRecord(23, 4, u"Bo"));
    // The word 0 shows nothing, any other value shows the notice on channel 13.
    Post(47, WordRecord(0));
    Post(47, WordRecord(5));
    // A key with no stored message behind it, so no line is expected.
    Post(48, std::vector<uint8_t>(16, 0x77));
    // Code 0 selects the default string, and the name starts at byte 44, where a whisper keeps its
    // text.
    std::vector<uint8_t> refusal = WordRecord(0);
    refusal.resize(44, 0);
    for (char16_t c : std::u16string(u"Cy"))
        refusal.push_back(uint8_t(c)), refusal.push_back(0);
    refusal.push_back(0), refusal.push_back(0);
    Post(49, refusal);
    // A count of 2 gives one line; 31 reaches the limit of 30 and gives a second.
    Post(50, WordRecord(2));
    Post(50, WordRecord(31));
    const std::vector<Shown> expected = {
        {10, u"#1917(\"Ana\")"},
        {10, u"#1646(3,\"Ana\",\"\")"},
        {10, u"#501(4,\"Bo\",\"\")"},
        {13, u"#1925"},
        {10, u"#1890(\"Cy\")"},
        {10, u"#1892(2)"},
        {10, u"#1892(31)"},
        {10, u"#1926"},
    };
    EXPECT_EQ(ShownLines(), expected);
    // Code 118 recorded Ana as a whisper partner; code 23, which named Bo, did not.
    Do([] { EXPECT_EQ(std::u16string(ChatEditGetLastWhisperName()), u"Ana"); });
    Do([] { ChatEditDisable(); });
}

}  // namespace
