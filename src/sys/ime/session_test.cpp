// Input-method sessions played by the fake and read back through the input
// method manager's calls, inside the messages as a window procedure would.
#include "sys/ime/ime.h"

#include "sys/ime/ime_testing.h"
#include "sys/ime/ime_test_util.h"
#include "testing/zv_test.h"

#include <string>
#include <vector>

namespace {

// Plays typing sessions on a fake input method and checks both the messages a window receives and
// the data it can read while receiving them. The fixture's Install adds a layout, focuses the
// window, hooks the message log and activates the layout, so it has to come first in a test. From
// then on the fake's calls or the manager's notifications change the composition and candidate
// lists, and the hook stores a snapshot in seen for each composition message. Tests compare
// log.Take(), which also empties the log, with the exact message order, and seen with the expected
// contents. TearDown checks that context gets and locks were balanced.
constexpr SysHkl SESSION_JAPANESE = 0xE0010411;
constexpr SysHkl KOREAN = 0xE0010412;
constexpr SysHkl SIMPLIFIED = 0xE00E0804;
constexpr SysHkl SESSION_TRADITIONAL = 0xE0080404;

// The flags a plain composition update carries. Tests add the result or interim flags to this set
// when a step has them, so an unexpected part makes the comparison fail.
constexpr uint32_t COMPOSITION_PARTS =
    SYS_GCS_COMPSTR | SYS_GCS_COMPATTR | SYS_GCS_COMPCLAUSE | SYS_GCS_CURSORPOS | SYS_GCS_DELTASTART;

// The composition as the window saw it during the composition message.
struct Seen {
    // The message's lParam, which says which parts changed. The fields below are read whatever it
    // says, so a test can also see that a part is empty.
    uint32_t flags = 0;
    std::u16string comp;
    std::vector<uint8_t> attributes;
    std::vector<uint32_t> clauses;
    // Starts at -1 so that a position that was not read cannot pass for the valid position 0.
    int32_t cursor = -1;
    int32_t deltaStart = -1;
    std::u16string result;
    std::u16string reading;
};

class ImeSession : public ::testing::Test {
protected:
    // Prepares the session in a fixed order: the layout must exist before it can be activated, and
    // the hook must be in place before the first composition. A failed ASSERT leaves only this
    // function and not the calling test, so context may still be null afterwards. readingExports
    // decides whether the input method's module offers both reading functions.
    void Install(SysHkl layout, const char* file, bool readingExports = false) {
        SysFakeLayout l;
        l.layout = layout;
        l.fileName = file;
        l.getReadingString = readingExports;
        l.showReadingWindow = readingExports;
        ASSERT_TRUE(ime.InstallLayout(l));
        log.Focus(window);
        log.onSend = [this](const ImeMessage& m) {
            // Other messages leave seen alone, so its size counts composition messages only;
            // start, end and notify messages appear just in the log.
            if (m.message == SYS_WM_IME_COMPOSITION) {
                // Taken and released within the message, as a window procedure would do. It is
                // separate from the context member, and leaving out the release would upset the
                // count that TearDown checks.
                SysHimc c = SysImmGetContext(m.window);
                Seen s;
                s.flags = uint32_t(m.lParam);
                s.comp = ReadString(c, SYS_GCS_COMPSTR);
                s.attributes = ReadAttributes(c);
                s.clauses = ReadClauses(c);
                s.cursor = SysImmGetCompositionStringW(c, SYS_GCS_CURSORPOS, nullptr, 0);
                s.deltaStart = SysImmGetCompositionStringW(c, SYS_GCS_DELTASTART, nullptr, 0);
                s.result = ReadString(c, SYS_GCS_RESULTSTR);
                s.reading = ReadString(c, SYS_GCS_COMPREADSTR);
                seen.push_back(s);
                SysImmReleaseContext(m.window, c);
            }
            return true;
        };
        // Drops whatever focusing caused, so that the first Take in a test holds just the language
        // change from the activation below.
        log.Take();
        // Activation returns the layout that was active before, which is the US one in a fresh
        // fake.
        EXPECT_EQ(SysImeActivateKeyboardLayout(layout, 0), SYS_HKL_US);
        // Held for the whole test so that state can be read between messages too; TearDown gives
        // it back.
        context = SysImmGetContext(window);
        ASSERT_NE(context, nullptr);
    }

    void TearDown() override {
        // Null when Install stopped early or was not reached.
        if (context)
            SysImmReleaseContext(window, context);
        // Both counts must be back at zero: a get without a release, or a lock without an unlock,
        // fails the test that caused it.
        EXPECT_EQ(ime.Ui().openContextGets, 0);
        EXPECT_EQ(ime.Ui().openContextLocks, 0);
    }

    SysFakeInputMethod ime;
    ImeMessageLog log;
    // Initialised from log, and members are built in the order they are declared, so log has to
    // stay above this line.
    SysHwnd window = log.Window();
    SysHimc context = nullptr;
    // Grows for the whole test and is not cleared by log.Take(), so indexes count from the first
    // composition message and back() is the latest.
    std::vector<Seen> seen;
};

// Makes distinct strings by appending the index in decimal: a count of 25 gives the stem followed
// by 0 up to 24. The differing lengths, one digit or two, also exercise the string offsets of a
// candidate list.
std::vector<std::u16string> Numbered(const char16_t* stem, uint32_t count) {
    std::vector<std::u16string> out;
    for (uint32_t i = 0; i < count; ++i) {
        std::u16string s = stem;
        for (char c : std::to_string(i))
            s += char16_t(c);
        out.push_back(s);
    }
    return out;
}

// Describes a candidate list without copying it: the result keeps the address of the vector's
// elements, so the vector must outlive every use of the result. Selection and page start are both
// indexes into the whole list, not into the page.
SysFakeCandidates Candidates(const std::vector<const char16_t*>& strings, uint32_t selection, uint32_t pageStart,
                             uint32_t pageSize) {
    SysFakeCandidates c;
    c.strings = strings.data();
    c.count = uint32_t(strings.size());
    c.selection = selection;
    c.pageStart = pageStart;
    c.pageSize = pageSize;
    return c;
}

// Borrows the character data of the strings, so the source vector must stay alive and unchanged
// while the pointers are in use.
std::vector<const char16_t*> Pointers(const std::vector<std::u16string>& strings) {
    std::vector<const char16_t*> p;
    for (const std::u16string& s : strings)
        p.push_back(s.c_str());
    return p;
}

// Follows a whole conversion: opening, typing, converting into clauses, browsing candidates and
// completing.
TEST_F(ImeSession, JapaneseClausesCandidatePagesAndCompletion) {
    Install(SESSION_JAPANESE, "MSIME.IME");
    EXPECT_EQ(log.Take(), std::vector<ImeMessage>({Sent(window, SYS_WM_INPUTLANGCHANGE, 128, intptr_t(SESSION_JAPANESE))}));
    EXPECT_FALSE(SysImmGetOpenStatus(context));
    ASSERT_TRUE(ime.SetOpen(true));
    ASSERT_TRUE(ime.SetConversion(SYS_IME_CMODE_NATIVE | SYS_IME_CMODE_FULLSHAPE));
    // Opening and changing the mode send one notification each, in the order of the calls.
    EXPECT_EQ(log.Take(), std::vector<ImeMessage>({Sent(window, SYS_WM_IME_NOTIFY, SYS_IMN_SETOPENSTATUS),
                                                   Sent(window, SYS_WM_IME_NOTIFY, SYS_IMN_SETCONVERSIONMODE)}));
    EXPECT_TRUE(SysImmGetOpenStatus(context));
    // The two start values differ from the expected ones, so the checks prove that both outputs
    // were written.
    uint32_t conversion = 0, sentence = 1;
    ASSERT_TRUE(SysImmGetConversionStatus(context, &conversion, &sentence));
    EXPECT_EQ(conversion, SYS_IME_CMODE_NATIVE | SYS_IME_CMODE_FULLSHAPE);
    EXPECT_EQ(sentence, 0u);

    // Typing the reading, then converting it into two clauses.
    SysFakeComposition typed;
    // Only the text is given. The checks below show what the fake fills in: input attributes for
    // the six characters, one clause from 0 to 6 and the cursor at the end.
    typed.text = u"かんじをかく";
    ASSERT_TRUE(ime.Compose(typed));
    // One attribute per UTF-16 unit: the first three cover the clause being converted, the last
    // two the clause after it.
    const uint8_t attributes[] = {SYS_ATTR_TARGET_CONVERTED, SYS_ATTR_TARGET_CONVERTED, SYS_ATTR_TARGET_CONVERTED,
                                  SYS_ATTR_CONVERTED, SYS_ATTR_CONVERTED};
    // Clause boundaries, with the end of the text as the last entry: three numbers describe the
    // two clauses 0 to 3 and 3 to 5.
    const uint32_t clauses[] = {0, 3, 5};
    SysFakeComposition converted;
    converted.text = u"漢字を書く";
    converted.attributes = attributes;
    converted.clauses = clauses;
    converted.clauseCount = 3;
    converted.cursor = 3;
    ASSERT_TRUE(ime.Compose(converted));
    // The start message comes once, before the first text; the second Compose only updates. The
    // character sent along is the last one of the text, which is the same in both steps.
    EXPECT_EQ(log.Take(), std::vector<ImeMessage>({Sent(window, SYS_WM_IME_STARTCOMPOSITION),
                                                   Sent(window, SYS_WM_IME_COMPOSITION, u'く', COMPOSITION_PARTS),
                                                   Sent(window, SYS_WM_IME_COMPOSITION, u'く', COMPOSITION_PARTS)}));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].comp, u"かんじをかく");
    EXPECT_EQ(seen[0].attributes, std::vector<uint8_t>(6, SYS_ATTR_INPUT));
    EXPECT_EQ(seen[0].clauses, std::vector<uint32_t>({0, 6}));
    EXPECT_EQ(seen[0].cursor, 6);
    EXPECT_EQ(seen[1].comp, u"漢字を書く");
    EXPECT_EQ(seen[1].attributes, std::vector<uint8_t>(attributes, attributes + 5));
    EXPECT_EQ(seen[1].clauses, std::vector<uint32_t>({0, 3, 5}));
    EXPECT_EQ(seen[1].cursor, 3);
    EXPECT_EQ(seen[1].deltaStart, 0);

    // A buffer too small for the whole string gets whole units.
    char16_t part[2];
    // Sizes are in bytes: 5 bytes have room for two units of 2 bytes, so 4 are written and the odd
    // byte is left over.
    EXPECT_EQ(SysImmGetCompositionStringW(context, SYS_GCS_COMPSTR, part, 5), 4);
    EXPECT_EQ(part[1], u'字');
    // An index with no data behind it gives an error code, not a byte count.
    EXPECT_EQ(SysImmGetCompositionStringW(context, 0x4000, part, 4), SYS_IMM_ERROR_NODATA);

    // Candidates for the first clause, the selection on the third page.
    std::vector<std::u16string> strings = Numbered(u"候補", 25);
    std::vector<const char16_t*> pointers = Pointers(strings);
    // Entry 23 of 25 is selected, and with ten to a page the page starting at 20 holds just the
    // five entries 20 to 24.
    ASSERT_TRUE(ime.OpenCandidates(0, Candidates(pointers, 23, 20, 10)));
    // The value is a bit per list and not an index, so list 0 is reported as 1.
    EXPECT_EQ(log.Take(), std::vector<ImeMessage>({Sent(window, SYS_WM_IME_NOTIFY, SYS_IMN_OPENCANDIDATE, 1)}));
    ReadList list;
    ASSERT_TRUE(ReadCandidates(context, 0, &list));
    EXPECT_EQ(list.head.count, 25u);
    EXPECT_EQ(list.head.selection, 23u);
    EXPECT_EQ(list.head.pageStart, 20u);
    EXPECT_EQ(list.head.pageSize, 10u);
    EXPECT_EQ(list.head.style, SYS_IME_CAND_READ);
    EXPECT_EQ(list.strings, strings);
    EXPECT_FALSE(ReadCandidates(context, 1, &list));
    // One byte less than needed. Unlike the composition string, a candidate list is not cut to
    // fit: the call returns 0.
    std::vector<uint8_t> small(list.head.size - 1);
    EXPECT_EQ(SysImmGetCandidateListW(context, 0, reinterpret_cast<SysCandidateList*>(small.data()),
                                      uint32_t(small.size())),
              0u);

    // Page Up through the keyboard, then selecting and paging through the
    // manager.
    EXPECT_TRUE(SysImeProcessKey(window, 0x21, true));
    // The key was taken, and the manager still tells which one it was.
    EXPECT_EQ(SysImmGetVirtualKey(window), 0x21u);
    ASSERT_TRUE(ReadCandidates(context, 0, &list));
    // One page back from 20. The selection goes to the first entry of the new page, 10, and does
    // not keep its place within the page, which would be 13.
    EXPECT_EQ(list.head.pageStart, 10u);
    EXPECT_EQ(list.head.selection, 10u);
    EXPECT_TRUE(SysImmNotifyIme(context, SYS_NI_SELECTCANDIDATESTR, 0, 3));
    ASSERT_TRUE(ReadCandidates(context, 0, &list));
    // Selecting entry 3 also turns the page, from the one starting at 10 to the one starting at 0,
    // so that the selection stays visible.
    EXPECT_EQ(list.head.selection, 3u);
    EXPECT_EQ(list.head.pageStart, 0u);
    EXPECT_TRUE(SysImmNotifyIme(context, SYS_NI_SETCANDIDATE_PAGESTART, 0, 20));
    // The last entry is 24, so 25 is the first index out of range. The next call is refused
    // because list 1 is not open.
    EXPECT_FALSE(SysImmNotifyIme(context, SYS_NI_SELECTCANDIDATESTR, 0, 25));
    EXPECT_FALSE(SysImmNotifyIme(context, SYS_NI_SELECTCANDIDATESTR, 1, 0));
    ASSERT_TRUE(ReadCandidates(context, 0, &list));
    EXPECT_EQ(list.head.pageStart, 20u);
    // One change each for Page Up, the selection and the page start; the two refused calls send
    // nothing.
    EXPECT_EQ(log.Take(), std::vector<ImeMessage>(3, Sent(window, SYS_WM_IME_NOTIFY, SYS_IMN_CHANGECANDIDATE, 1)));

    // Completing closes the list and hands over the result.
    EXPECT_TRUE(SysImmNotifyIme(context, SYS_NI_COMPOSITIONSTR, SYS_CPS_COMPLETE, 0));
    // The list closes before the result arrives, and the end comes last, so the window can still
    // read the result inside the composition message.
    EXPECT_EQ(log.Take(), std::vector<ImeMessage>({Sent(window, SYS_WM_IME_NOTIFY, SYS_IMN_CLOSECANDIDATE, 1),
                                                   Sent(window, SYS_WM_IME_COMPOSITION, u'く', SYS_GCS_RESULTSTR),
                                                   Sent(window, SYS_WM_IME_ENDCOMPOSITION)}));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].result, u"漢字を書く");
    // The result replaces the composition: once the text is handed over, the composition string
    // reads as empty.
    EXPECT_EQ(seen[2].comp, u"");
    EXPECT_FALSE(ReadCandidates(context, 0, &list));
    // With the composition gone there is nothing left to complete, so a second request fails.
    EXPECT_FALSE(SysImmNotifyIme(context, SYS_NI_COMPOSITIONSTR, SYS_CPS_COMPLETE, 0));
}

// Cancelling still sends a composition message before the end, with no character and without the
// result flag, so that the window clears the text it was showing. Everything read during that
// message is empty.
TEST_F(ImeSession, JapaneseCancelTakesTheCompositionAway) {
    Install(SESSION_JAPANESE, "MSIME.IME");
    ime.SetOpen(true);
    SysFakeComposition typed;
    typed.text = u"にほん";
    ime.Compose(typed);
    log.Take();
    EXPECT_TRUE(SysImmNotifyIme(context, SYS_NI_COMPOSITIONSTR, SYS_CPS_CANCEL, 0));
    EXPECT_EQ(log.Take(),
              std::vector<ImeMessage>({Sent(window, SYS_WM_IME_COMPOSITION, 0,
                                            SYS_GCS_COMPSTR | SYS_GCS_COMPATTR | SYS_GCS_COMPCLAUSE |
                                                SYS_GCS_CURSORPOS),
                                       Sent(window, SYS_WM_IME_ENDCOMPOSITION)}));
    EXPECT_EQ(seen.back().comp, u"");
    EXPECT_EQ(seen.back().result, u"");
    EXPECT_TRUE(seen.back().clauses.empty());
}

// Covers text that is rewritten in place while a syllable grows, and a step that commits one
// syllable and starts the next.
TEST_F(ImeSession, KoreanInterimCharactersAndAResultWithTheNextComposition) {
    Install(KOREAN, "IMEKR.IME");
    EXPECT_EQ(log.Take(), std::vector<ImeMessage>({Sent(window, SYS_WM_INPUTLANGCHANGE, 129, intptr_t(KOREAN))}));
    ime.SetOpen(true);
    ime.SetConversion(SYS_IME_CMODE_NATIVE);
    log.Take();

    const uint32_t interim = SYS_CS_INSERTCHAR | SYS_CS_NOMOVECARET;
    // Each step replaces the one before it, so the composition stays one character long and no
    // result is produced.
    for (const char16_t* text : {u"ㅎ", u"하", u"한"}) {
        SysFakeComposition step;
        step.text = text;
        step.extraFlags = interim;
        ASSERT_TRUE(ime.Compose(step));
    }
    // Commits the finished syllable and goes on with a new one in a single step. As end is not
    // set, no end message appears in the expected list.
    SysFakeComposition next;
    next.result = u"한";
    next.text = u"ㄱ";
    next.extraFlags = interim;
    ASSERT_TRUE(ime.Compose(next));
    std::vector<ImeMessage> expected = {Sent(window, SYS_WM_IME_STARTCOMPOSITION),
                                        Sent(window, SYS_WM_IME_COMPOSITION, u'ㅎ', COMPOSITION_PARTS | interim),
                                        Sent(window, SYS_WM_IME_COMPOSITION, u'하', COMPOSITION_PARTS | interim),
                                        Sent(window, SYS_WM_IME_COMPOSITION, u'한', COMPOSITION_PARTS | interim),
                                        Sent(window, SYS_WM_IME_COMPOSITION, u'ㄱ',
                                             COMPOSITION_PARTS | interim | SYS_GCS_RESULTSTR)};
    EXPECT_EQ(log.Take(), expected);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[2].comp, u"한");
    EXPECT_EQ(seen[2].result, u"");
    EXPECT_EQ(seen[3].result, u"한");   // both parts readable in one message
    EXPECT_EQ(seen[3].comp, u"ㄱ");
    EXPECT_EQ(seen[3].cursor, 1);

    // Hanja for the syllable: nine to a page, Page Down turns it.
    SysFakeComposition syllable;
    syllable.text = u"한";
    syllable.extraFlags = interim;
    ime.Compose(syllable);
    // Twelve entries at nine to a page: the second page starts at 9 and holds three, so there is
    // no third page to turn to.
    std::vector<const char16_t*> hanja = {u"韓", u"漢", u"寒", u"限", u"恨", u"汗", u"閑", u"旱", u"瀚", u"翰", u"悍", u"邯"};
    ASSERT_TRUE(ime.OpenCandidates(0, Candidates(hanja, 0, 0, 9)));
    EXPECT_TRUE(SysImeProcessKey(window, 0x22, true));
    ReadList list;
    ASSERT_TRUE(ReadCandidates(context, 0, &list));
    EXPECT_EQ(list.head.pageStart, 9u);
    EXPECT_EQ(list.strings.size(), 12u);
    EXPECT_EQ(list.strings[11], u"邯");
    EXPECT_TRUE(SysImeProcessKey(window, 0x22, true));   // taken, but there is no further page
    ASSERT_TRUE(ReadCandidates(context, 0, &list));
    EXPECT_EQ(list.head.pageStart, 9u);
    // Drops the syllable's composition and the list's notifications, so that the next check sees
    // only the closing steps.
    log.Take();

    ASSERT_TRUE(ime.CloseCandidates(0));
    SysFakeComposition chosen;
    chosen.result = u"漢";
    // A result together with the end gives a composition message with only the result flag,
    // followed by the end message.
    chosen.end = true;
    ASSERT_TRUE(ime.Compose(chosen));
    EXPECT_EQ(log.Take(), std::vector<ImeMessage>({Sent(window, SYS_WM_IME_NOTIFY, SYS_IMN_CLOSECANDIDATE, 1),
                                                   Sent(window, SYS_WM_IME_COMPOSITION, u'漢', SYS_GCS_RESULTSTR),
                                                   Sent(window, SYS_WM_IME_ENDCOMPOSITION)}));
}

// Reads the phonetic reading through functions exported by the input method's own module, then the
// composition and candidates through the narrow calls, where counts are in bytes of the code page.
TEST_F(ImeSession, SimplifiedChineseReadingStringAndTheNarrowForms) {
    Install(SIMPLIFIED, "PINTLGNT.IME", true);
    EXPECT_EQ(log.Take(), std::vector<ImeMessage>({Sent(window, SYS_WM_INPUTLANGCHANGE, 134, intptr_t(SIMPLIFIED))}));
    ime.SetOpen(true);
    ime.SetConversion(SYS_IME_CMODE_NATIVE);

    char file[260];
    // The length returned leaves out the terminator: the name has 12 characters.
    ASSERT_EQ(SysImmGetImeFileName(SIMPLIFIED, file, sizeof file), 12u);
    SysImeModule module = SysImeLoadLibrary(file);
    ASSERT_NE(module, nullptr);
    auto getReading = reinterpret_cast<SysImeGetReadingStringProc>(SysImeGetProcAddress(module, "GetReadingString"));
    auto showReading = reinterpret_cast<SysImeShowReadingWindowProc>(SysImeGetProcAddress(module, "ShowReadingWindow"));
    ASSERT_NE(getReading, nullptr);
    ASSERT_NE(showReading, nullptr);
    EXPECT_TRUE(ime.Ui().readingWindowShown);
    EXPECT_TRUE(showReading(context, false));
    EXPECT_FALSE(ime.Ui().readingWindowShown);

    ASSERT_TRUE(ime.SetReading(u"zhong", -1, false));
    int32_t error = 0;
    bool vertical = true;
    uint32_t longest = 0;
    // A length of 0 with a null buffer asks for the size only, yet the error position, direction
    // and longest length are filled in.
    uint32_t length = getReading(context, 0, nullptr, &error, &vertical, &longest);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(error, -1);
    EXPECT_FALSE(vertical);
    EXPECT_GE(longest, 5u);
    // Exactly as long as the reading, with no extra unit for a terminator, since the count
    // returned does not include one.
    std::u16string reading(length, u'\0');
    EXPECT_EQ(getReading(context, length, reading.data(), &error, &vertical, &longest), 5u);
    EXPECT_EQ(reading, u"zhong");
    char16_t cut[3];
    // A buffer that is too short gets the first part, and the return value is then the 3 units
    // copied, not the full length of 5.
    EXPECT_EQ(getReading(context, 3, cut, &error, &vertical, &longest), 3u);
    EXPECT_EQ(std::u16string(cut, 3), u"zho");
    // The error position is an index into the reading: 2 points at the first letter that is out of
    // place.
    ime.SetReading(u"zhnog", 2, true);
    EXPECT_EQ(getReading(context, 0, nullptr, &error, &vertical, &longest), 5u);
    EXPECT_EQ(error, 2);
    EXPECT_TRUE(vertical);
    // Both function pointers came from this module, so the calls through them have to be made
    // before it is freed.
    SysImeFreeLibrary(module);

    // The composition through the narrow forms: the layout's code page (936),
    // an attribute per byte,
    // clause ends and the cursor in bytes.
    const uint8_t attributes[] = {SYS_ATTR_TARGET_CONVERTED, SYS_ATTR_CONVERTED};
    const uint32_t clauses[] = {0, 1, 2};
    SysFakeComposition step;
    step.text = u"中国";
    step.attributes = attributes;
    step.clauses = clauses;
    step.clauseCount = 3;
    step.cursor = 1;
    // Giving a reading adds its flag to the message, which the check on flags below relies on.
    step.reading = u"zhongguo";
    ASSERT_TRUE(ime.Compose(step));
    EXPECT_EQ(seen.back().reading, u"zhongguo");
    EXPECT_EQ(seen.back().flags & SYS_GCS_COMPREADSTR, SYS_GCS_COMPREADSTR);
    char bytes[16] = {};
    ASSERT_EQ(SysImmGetCompositionStringA(context, SYS_GCS_COMPSTR, bytes, sizeof bytes), 4);
    EXPECT_EQ(std::string(bytes, 4), "\xD6\xD0\xB9\xFA");
    // Both characters take two bytes here, so 3 bytes hold one whole character, and the half that
    // would also fit is not written.
    EXPECT_EQ(SysImmGetCompositionStringA(context, SYS_GCS_COMPSTR, bytes, 3), 2);   // whole characters only
    uint8_t perByte[8] = {};
    ASSERT_EQ(SysImmGetCompositionStringA(context, SYS_GCS_COMPATTR, perByte, sizeof perByte), 4);
    // Each character's attribute is repeated for both of its bytes, so two attributes become four.
    EXPECT_EQ(std::vector<uint8_t>(perByte, perByte + 4), std::vector<uint8_t>({1, 1, 2, 2}));
    uint32_t byteClauses[4] = {};
    ASSERT_EQ(SysImmGetCompositionStringA(context, SYS_GCS_COMPCLAUSE, byteClauses, sizeof byteClauses), 12);
    // The boundaries 0, 1, 2 in characters become 0, 2, 4 in bytes. The 12 returned above is the
    // size of three 4-byte numbers.
    EXPECT_EQ(std::vector<uint32_t>(byteClauses, byteClauses + 3), std::vector<uint32_t>({0, 2, 4}));
    EXPECT_EQ(SysImmGetCompositionStringA(context, SYS_GCS_CURSORPOS, nullptr, 0), 2);

    // Candidates of different lengths, in both forms.
    std::vector<const char16_t*> words = {u"中国", u"中", u"种", u"重", u"钟", u"中国人民"};
    ASSERT_TRUE(ime.OpenCandidates(0, Candidates(words, 0, 0, 5)));
    ReadList wide;
    ASSERT_TRUE(ReadCandidates(context, 0, &wide));
    EXPECT_EQ(wide.strings.back(), u"中国人民");
    uint32_t bytesA = SysImmGetCandidateListA(context, 0, nullptr, 0);
    // Whole 32-bit words, rounded up, so that the header and its offsets are aligned and a size
    // that is no multiple of 4 still fits.
    std::vector<uint32_t> block((bytesA + 3) / 4);
    auto* narrow = reinterpret_cast<SysCandidateList*>(block.data());
    ASSERT_EQ(SysImmGetCandidateListA(context, 0, narrow, bytesA), bytesA);
    EXPECT_EQ(narrow->count, 6u);
    EXPECT_EQ(narrow->pageSize, 5u);
    EXPECT_STREQ(reinterpret_cast<const char*>(narrow) + SysCandidateOffset(narrow, 5),
                 "\xD6\xD0\xB9\xFA\xC8\xCB\xC3\xF1");
    // Header, six 4-byte offsets, 20 bytes of text and six one-byte terminators: 24 + 20 + 6 = 50
    // bytes after the header.
    EXPECT_EQ(bytesA, sizeof(SysCandidateList) + 6 * 4 + (4 + 2 + 2 + 2 + 2 + 8) + 6);
}

// For an input method without the reading exports: the lookups give null, and the symbols typed
// have to be read from the composition itself.
TEST_F(ImeSession, TraditionalChinesePhoneticWithoutAReadingExport) {
    Install(SESSION_TRADITIONAL, "TINTLGNT.IME");
    EXPECT_EQ(log.Take(), std::vector<ImeMessage>({Sent(window, SYS_WM_INPUTLANGCHANGE, 136, intptr_t(SESSION_TRADITIONAL))}));
    ime.SetOpen(true);
    ime.SetConversion(SYS_IME_CMODE_NATIVE | SYS_IME_CMODE_FULLSHAPE);
    // Found although the name was installed in capitals: file names ignore case.
    SysImeModule module = SysImeLoadLibrary("tintlgnt.ime");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(SysImeGetProcAddress(module, "GetReadingString"), nullptr);
    EXPECT_EQ(SysImeGetProcAddress(module, "ShowReadingWindow"), nullptr);
    SysImeFreeLibrary(module);

    // The phonetic symbols typed so far arrive as the composition.
    SysFakeComposition typed;
    typed.text = u"ㄓㄨㄥ";
    ASSERT_TRUE(ime.Compose(typed));
    EXPECT_EQ(seen.back().comp, u"ㄓㄨㄥ");
    SysFakeComposition converted;
    converted.text = u"中";
    ime.Compose(converted);
    EXPECT_EQ(seen.back().deltaStart, 0);
    std::vector<const char16_t*> words = {u"中", u"忠", u"終", u"鐘", u"鍾", u"盅", u"衷", u"眾", u"種", u"腫", u"仲"};
    ASSERT_TRUE(ime.OpenCandidates(0, Candidates(words, 1, 0, 10)));
    ReadList list;
    ASSERT_TRUE(ReadCandidates(context, 0, &list));
    EXPECT_EQ(list.head.selection, 1u);
    EXPECT_EQ(list.strings[10], u"仲");
    // Selection and page start move together to entry 10, the only one on the second page of this
    // list of eleven.
    SysFakeCandidates changed = Candidates(words, 10, 10, 10);
    ASSERT_TRUE(ime.ChangeCandidates(0, changed));
    ASSERT_TRUE(ReadCandidates(context, 0, &list));
    EXPECT_EQ(list.head.pageStart, 10u);
    EXPECT_FALSE(ime.ChangeCandidates(1, changed));   // never opened
    log.Take();
    SysFakeComposition done;
    done.result = u"仲";
    done.end = true;
    ime.Compose(done);
    // The test did not close the list itself, and ending through Compose adds no close
    // notification, unlike completing through the manager.
    EXPECT_EQ(log.Take(), std::vector<ImeMessage>({Sent(window, SYS_WM_IME_COMPOSITION, u'仲', SYS_GCS_RESULTSTR),
                                                   Sent(window, SYS_WM_IME_ENDCOMPOSITION)}));
}

TEST_F(ImeSession, AnEndWithoutAResultLeavesNothingToRead) {
    Install(SESSION_JAPANESE, "MSIME.IME");
    ime.SetOpen(true);
    SysFakeComposition typed;
    typed.text = u"あ";
    ime.Compose(typed);
    log.Take();
    SysFakeComposition end;
    end.end = true;
    ASSERT_TRUE(ime.Compose(end));
    // Without a result there is no composition message, so seen gains no entry and the emptiness
    // is read from the context directly.
    EXPECT_EQ(log.Take(), std::vector<ImeMessage>({Sent(window, SYS_WM_IME_ENDCOMPOSITION)}));
    EXPECT_EQ(ReadString(context, SYS_GCS_COMPSTR), u"");
    EXPECT_TRUE(ReadClauses(context).empty());
}

// Switches to a layout without an input method and back, to show that the open state belongs to
// the layout and not to the context.
TEST_F(ImeSession, TheInputMethodFollowsTheLayout) {
    Install(SESSION_JAPANESE, "MSIME.IME");
    ime.SetOpen(true);
    EXPECT_TRUE(SysImmGetOpenStatus(context));
    SysImeActivateKeyboardLayout(SYS_HKL_US, 0);
    EXPECT_FALSE(SysImmGetOpenStatus(context));   // a layout without one is closed
    // Opening is refused while the US layout is active, so this call cannot disturb the state
    // checked after switching back.
    EXPECT_FALSE(ime.SetOpen(true));
    // Starts at 9 so that the 0 below proves it was written; the sentence mode is not wanted, and
    // null is passed for it.
    uint32_t conversion = 9;
    SysImmGetConversionStatus(context, &conversion, nullptr);
    EXPECT_EQ(conversion, 0u);
    SysImeActivateKeyboardLayout(SESSION_JAPANESE, 0);
    EXPECT_TRUE(SysImmGetOpenStatus(context));     // and it kept its own state
}

}  // namespace
