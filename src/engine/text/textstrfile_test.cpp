/*
 * Tests the record reader against bytes made by the writer helpers, so the expected results stay
 * readable text. The round-trip and raw 16-bit cases go through Unpack, which insists that the
 * record fills its buffer before unpacking it. The malformed cases call the two reader functions
 * directly, because some of them must stop at the check. The last test walks several records by
 * adding up their returned sizes.
 */
#include "engine/text/textstrfile.h"
#include "engine/text/textstrfile_testing.h"
#include "testing/zv_test.h"

#include <string>
#include <vector>

namespace {

struct Unpacked {
    bool ok;
    std::u16string text;
};

// The text is read back up to its terminator, so this relies on the reader leaving a terminated
// string even when it fails.
Unpacked Unpack(const std::vector<uint8_t>& record, uint64_t key = 0) {
    TArray<char16_t> string;
    TArray<uint8_t> scratch;
    EXPECT_EQ(TextStringRecordCheck(record.data(), uint32_t(record.size()), 0), record.size());
    bool ok = TextStringUnpack(record.data(), key, &string, &scratch);
    return {ok, std::u16string(string.Ptr())};
}

TEST(StringFile, RecordsReadBackInEveryForm) {
    struct Case {
        std::u16string text;
        TextStringForm form;
        uint64_t key;
    };
    const Case cases[] = {
        {u"Hello, world!", TEXT_STRING_FORM_PLAIN, 0},
        {u"", TEXT_STRING_FORM_PLAIN, 0},
        {u"12 (str) [%num1%] <b>: \"-'/#!\n.", TEXT_STRING_FORM_PACKED, 0},   // table codes only
        {u"Gold: %num1% Münzen", TEXT_STRING_FORM_PACKED, 0},
        {u"\u20AC\uFFFF and z", TEXT_STRING_FORM_PACKED, 0},                   // 16-bit codes
        {u"secret plain", TEXT_STRING_FORM_PLAIN, 0x0123456789ABCDEFull},
        {u"secret packed", TEXT_STRING_FORM_PACKED, 0xFEDCBA9876543210ull},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> record = TextStringRecordWrite({c.text, c.form, c.key});
        Unpacked unpacked = Unpack(record, c.key);
        EXPECT_TRUE(unpacked.ok);
        EXPECT_EQ(unpacked.text, c.text);
        // Key 0 means no cipher, so only keyed rows have a wrong key to try. The result flag is
        // not compared, since wrongly deciphered codes may still form a string.
        if (c.key) {
            // The wrong key gives something else (or invalid data), never the text.
            Unpacked wrong = Unpack(record, c.key ^ 1);
            EXPECT_NE(wrong.text, c.text);
        }
    }
}

// The header size 11 is 6 + 5. Code 0x41 + 32 = 97 gives 0 + 97 - 32 = 0x41, an A. The single last
// byte fills only half a code, and its zero bits must count as the end.
TEST(StringFile, OddPlainPayloadIsPacked16) {
    // base 0, bits 16, payload 5 bytes: two 16-bit codes and the end.
    std::vector<uint8_t> record = TextStringRecordWrite(
        {u"", TEXT_STRING_FORM_RAW, 0, 11, 0, 16, {0x41 + 32, 0, 0x42 + 32, 0, 0}});
    Unpacked unpacked = Unpack(record);
    EXPECT_TRUE(unpacked.ok);
    EXPECT_EQ(unpacked.text, u"AB");
}

TEST(StringFile, BadRecordsAreRefusedOrInvalid) {
    struct Case {
        const char* what;
        TextStringFileEntry entry;
        bool recordOk;
        bool unpackOk;
    };
    const Case cases[] = {
        {"bits 0", {u"", TEXT_STRING_FORM_RAW, 0, 8, 0, 0, {1, 2}}, false, false},
        {"bits 17", {u"", TEXT_STRING_FORM_RAW, 0, 8, 0, 17, {1, 2}}, false, false},
        {"shorter than its header", {u"", TEXT_STRING_FORM_RAW, 0, 3, 0, 16, {}}, false, false},
        {"past the end", {u"", TEXT_STRING_FORM_RAW, 0, 20, 0, 16, {1, 2}}, false, false},
        // base 0xFFF0 + code 0xFFFF - 32 is past U+FFFF.
        {"code past U+FFFF", {u"", TEXT_STRING_FORM_RAW, 0, 9, 0xFFF0, 16, {0xFF, 0xFF, 0}}, true, false},
        // 5-bit codes over 2 bytes: 31, 31, 31, then bit 15 with zeros (1).
        {"no end code", {u"", TEXT_STRING_FORM_RAW, 0, 8, 0, 5, {0xFF, 0xFF}}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> record = TextStringRecordWrite(c.entry);
        uint32_t bytes = TextStringRecordCheck(record.data(), uint32_t(record.size()), 0);
        EXPECT_EQ(bytes != 0, c.recordOk);
        // Unpacking requires a checked record, so unpackOk has no effect in rows whose recordOk is
        // false.
        if (bytes) {
            TArray<char16_t> string;
            TArray<uint8_t> scratch;
            EXPECT_EQ(TextStringUnpack(record.data(), 0, &string, &scratch), c.unpackOk);
            // One unit is the terminator alone: a failed unpack must not leave the characters it
            // had already read.
            EXPECT_EQ(string.Count(), 1u);
        }
    }
}

TEST(StringFile, RecordsFollowEachOther) {
    std::vector<uint8_t> file = TextStringFileWrite({{u"a"}, {u"bc", TEXT_STRING_FORM_PACKED}, {u""}});
    uint32_t offset = 0;
    std::vector<std::u16string> texts;
    while (uint32_t bytes = TextStringRecordCheck(file.data(), uint32_t(file.size()), offset)) {
        TArray<char16_t> string;
        TArray<uint8_t> scratch;
        EXPECT_TRUE(TextStringUnpack(file.data() + offset, 0, &string, &scratch));
        texts.push_back(string.Ptr());
        offset += bytes;
    }
    // The walk stops on a bad record just as it does at the end of the file, so the final offset
    // tells the two apart.
    EXPECT_EQ(offset, file.size());
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"a", u"bc", u""}));
}

}  // namespace
