// Older systems: the input method manager's 8-bit forms, and entry points
// that are missing from its module.
#include "base/os/ime/imenarrow.h"

#include "base/os/ime/imelayer_fixture.h"
#include "sys/sysinfo/sysinfo.h"
#include "sys/text/codepage.h"

#include <string>
#include <vector>

namespace {

using namespace imetest;

// Asks for each of the 256 byte values once, giving the table in the form the conversions take.
struct LeadTable {
    bool lead[256];
    explicit LeadTable(uint32_t page) {
        for (uint32_t b = 0; b < 256; ++b)
            lead[b] = SysIsDbcsLeadByteEx(page, uint8_t(b));
    }
};

// Checks the units together with the byte where each began, since the clause and cursor positions
// depend on both.
TEST(ImeNarrow, TextAndWhereEachUnitStarts) {
    const LeadTable sjis(932);
    // "a", two double-byte characters, a half-width katakana, and a lead
    // byte cut off at the end.
    const std::string text = "a\x93\xFA\x96\x7B\xB1\x93";
    char16_t out[16];
    uint32_t at[17];
    const uint32_t units = ImeNarrowToWide(text.data(), uint32_t(text.size()), 932, sjis.lead, out, 16, at);
    EXPECT_EQ(std::u16string(out, units), u"a\u65E5\u672C\uFF71\uFFFD");
    // The starts advance by 1, 2, 2, 1 and 1 bytes. The lone lead byte at 6 becomes U+FFFD, and
    // the final 7 is the number of bytes consumed.
    EXPECT_EQ(std::vector<uint32_t>(at, at + units + 1), (std::vector<uint32_t>{0, 1, 3, 5, 6, 7}));
    EXPECT_EQ(ImeNarrowUnitOfByte(at, units, 3), 2u);
    EXPECT_EQ(ImeNarrowUnitOfByte(at, units, 2), 2u);   // inside a character: the next one
    EXPECT_EQ(ImeNarrowUnitOfByte(at, units, 99), units);
    // Room for two units stops before the third character.
    EXPECT_EQ(ImeNarrowToWide(text.data(), uint32_t(text.size()), 932, sjis.lead, out, 2, at), 2u);
    // The entry after the last unit tells where conversion stopped: "a" and one double-byte
    // character make 3 bytes.
    EXPECT_EQ(at[2], 3u);
}

// A narrow list as the input method writes it.
std::vector<uint32_t> NarrowList(const std::vector<std::string>& strings, uint32_t selection) {
    // Head and offsets table come first, so the first string starts right behind the table, and
    // each offset is the size reached so far.
    std::vector<uint8_t> bytes(sizeof(SysCandidateList) + 4 * strings.size());
    for (size_t i = 0; i < strings.size(); ++i) {
        const uint32_t at = uint32_t(bytes.size());
        for (int b = 0; b < 4; ++b)
            bytes[sizeof(SysCandidateList) + 4 * i + b] = uint8_t(at >> (8 * b));
        bytes.insert(bytes.end(), strings[i].begin(), strings[i].end());
        bytes.push_back(0);
    }
    // Copied into 32-bit words because the list is read through a struct pointer and a byte vector
    // does not promise that alignment. The length is rounded up to whole words, while the size
    // field keeps the exact byte count.
    std::vector<uint32_t> words((bytes.size() + 3) / 4);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    auto* list = reinterpret_cast<SysCandidateList*>(words.data());
    *list = {uint32_t(bytes.size()), SYS_IME_CAND_READ, uint32_t(strings.size()), selection, 0, 9};
    return words;
}

// The head fields must survive the rebuild while size and offsets change, as a double-byte
// character keeps its two bytes but an ASCII one grows from one byte to two.
TEST(ImeNarrow, CandidateListsAreRebuiltWide) {
    const LeadTable gbk(936);
    std::vector<uint32_t> words = NarrowList({"\xD6\xD0", "ab", "", "\xD6\xD0\xB9\xFA"}, 3);
    auto* list = reinterpret_cast<SysCandidateList*>(words.data());
    uint32_t wideBytes = 0;
    SysCandidateList* wide = ImeNarrowCandidateList(list, list->size, 936, gbk.lead, &wideBytes);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->count, 4u);
    EXPECT_EQ(wide->selection, 3u);
    EXPECT_EQ(wide->size, wideBytes);
    const char16_t* expected[] = {u"\u4E2D", u"ab", u"", u"\u4E2D\u56FD"};
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t offset = SysCandidateOffset(wide, i);
        // Asserted before the string is read, because the read below trusts the offset.
        ASSERT_LT(offset, wideBytes);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(reinterpret_cast<const uint8_t*>(wide) + offset)),
                  expected[i]);
    }
    MemFree(wide);

    // Malformed lists: too short, offsets table past the end, a count of
    // zero; an offset outside the list is an empty string.
    EXPECT_EQ(ImeNarrowCandidateList(list, sizeof(SysCandidateList) - 1, 936, gbk.lead, &wideBytes), nullptr);
    // A thousand offsets need 4000 bytes, far more than this small list holds.
    list->count = 1000;
    EXPECT_EQ(ImeNarrowCandidateList(list, list->size, 936, gbk.lead, &wideBytes), nullptr);
    list->count = 0;
    EXPECT_EQ(ImeNarrowCandidateList(list, list->size, 936, gbk.lead, &wideBytes), nullptr);
    list->count = 1;
    // Sets the second-lowest byte of the first offset, which puts it at 0x7F00 or above, beyond
    // the end of the list.
    reinterpret_cast<uint8_t*>(list)[sizeof(SysCandidateList) + 1] = 0x7F;
    wide = ImeNarrowCandidateList(list, list->size, 936, gbk.lead, &wideBytes);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(*reinterpret_cast<const char16_t*>(reinterpret_cast<const uint8_t*>(wide) + SysCandidateOffset(wide, 0)),
              0);
    MemFree(wide);
}

// The same Japanese session gives the same records through either form.
class ImeOlderSystem : public ImeLayerSession {
protected:
    // The version is restored only after the layer has shut down, so that one session runs under
    // one version from start to end.
    void TearDown() override {
        ImeLayerSession::TearDown();
        SysSetOsVersion(nullptr);
    }

    // Returns every record of a fixed session, the status records from the start included, so that
    // two runs can be compared one by one.
    std::vector<Out> JapaneseSession() {
        Start(JAPANESE, "MSIME.IME");
        std::vector<Out> out = Drain();
        const std::u16string before = u"ab";
        ImeSetText(before.c_str(), 3);
        ImeSetSelection(1, 1, 1);
        const uint8_t attrs[] = {SYS_ATTR_TARGET_CONVERTED, SYS_ATTR_CONVERTED, SYS_ATTR_CONVERTED, SYS_ATTR_INPUT};
        // Offsets count units. In code page 932 the characters take 2, 2, 1 and 1 bytes, so the
        // same clauses lie at bytes 0, 2, 5 and 6, and a byte offset taken for a unit would show
        // up.
        const uint32_t clauses[] = {0, 1, 3, 4};
        SysFakeComposition converted;
        converted.text = u"\u65E5\u672Cx\uFF71";
        converted.attributes = attrs;
        converted.clauses = clauses;
        converted.clauseCount = 4;
        // Two units in, which is byte 4 in the 8-bit form.
        converted.cursor = 2;
        EXPECT_TRUE(ime->Compose(converted));
        const char16_t* strings[] = {u"\u65E5\u672C", u"\u4E8C\u672C", u"x"};
        SysFakeCandidates candidates;
        candidates.strings = strings;
        candidates.count = 3;
        candidates.selection = 1;
        EXPECT_TRUE(ime->OpenCandidates(0, candidates));
        SysFakeComposition done;
        done.result = u"\u65E5\u672C";
        done.end = true;
        EXPECT_TRUE(ime->Compose(done));
        // The three steps are drained together; within the queue they stay in the order they were
        // played.
        for (Out& o : Drain())
            out.push_back(o);
        return out;
    }
};

// Compares every field, so a difference in a head word or a clause counts as much as one in the
// text.
bool operator==(const Out& a, const Out& b) {
    return a.type == b.type && a.code == b.code && a.extra == b.extra && a.head == b.head && a.text == b.text &&
           a.tail == b.tail;
}

TEST_F(ImeOlderSystem, TheEightBitFormsGiveTheSameRecords) {
    const std::vector<Out> wide = JapaneseSession();
    // The first session is closed by hand, which resets the fake system and removes its input
    // method, so the second begins from the same state.
    TearDown();
    SetUp();
    const SysOsVersion windows95 = {4, 0, 950, SYS_VER_PLATFORM_WIN32_WINDOWS};
    // Set before the session starts, so the layer is initialised under the older version.
    SysSetOsVersion(&windows95);
    const std::vector<Out> narrow = JapaneseSession();
    // Asserted, because the loop indexes both vectors by the first one's size.
    ASSERT_EQ(narrow.size(), wide.size());
    for (size_t i = 0; i < wide.size(); ++i)
        EXPECT_TRUE(narrow[i] == wide[i]) << "record " << i << " type " << wide[i].type;
    // The composition with its clauses and the cursor in units made it.
    bool clauses = false;
    // Equal records alone would also pass if both forms lost the clauses; this requires the three
    // clauses to be present.
    for (const Out& o : narrow)
        clauses = clauses || (o.type == IME_INPUT_COMPOSITION && o.head[5] == 3);
    EXPECT_TRUE(clauses);
}

// Each round hides one export and expects only the feature that depends on it to disappear, while
// the rest of the session still works.
TEST_F(ImeOlderSystem, MissingEntryPointsAreSkipped) {
    for (const char* name : {"ImmGetCandidateListW", "CtfImmHideToolbarWnd", "ImmGetCompositionStringW"}) {
        // Made here and not through Start, which would create its own input method and drop the
        // one with the hidden export.
        ime = std::make_unique<SysFakeInputMethod>();
        // Hidden before OpenWindow, so the layer is initialised without it.
        ime->HideImmExport(name);
        SysFakeLayout l;
        l.layout = JAPANESE;
        l.fileName = "MSIME.IME";
        ASSERT_TRUE(ime->InstallLayout(l));
        OpenWindow();
        SysImeActivateKeyboardLayout(JAPANESE, 0);
        ime->SetOpen(true);
        Drain();
        const char16_t* strings[] = {u"a", u"b"};
        SysFakeCandidates candidates;
        candidates.strings = strings;
        candidates.count = 2;
        ASSERT_TRUE(ime->OpenCandidates(0, candidates));
        SysFakeComposition typed;
        typed.text = u"kana";
        ASSERT_TRUE(ime->Compose(typed));
        const std::vector<Out> out = Drain();
        bool list = false, text = false;
        for (const Out& o : out) {
            list = list || o.type == IME_INPUT_CANDIDATES_OPEN || o.type == IME_INPUT_CANDIDATES_CHANGE;
            text = text || (o.type == IME_INPUT_COMPOSITION && o.text == u"kana");
        }
        // Each of these three checks turns false only in the round that hides its own export, so a
        // hidden one that disturbs another feature fails too.
        EXPECT_EQ(list, std::string(name) != "ImmGetCandidateListW") << name;
        EXPECT_EQ(text, std::string(name) != "ImmGetCompositionStringW") << name;
        EXPECT_EQ(ime->Ui().languageBarHidden, std::string(name) != "CtfImmHideToolbarWnd") << name;
        TearDown();
        SetUp();
    }
}

}  // namespace
