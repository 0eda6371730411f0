/*
 * Checks the encoder unit by unit, both directly and through the TextEncode and TextAppend
 * functions that callers use. The vectors fix the exact layout of numbers, escaped literals,
 * nested texts and joined texts. Further tests cover re-encoding from coded text, the replacement
 * of enciphered ids, and the assertion that each misuse must raise.
 */
#include "base/rtl/log/log_testing.h"
#include "engine/text/encoder.h"
#include "engine/text/parser.h"
#include "engine/text/text.h"
#include "engine/text/text_test_util.h"
#include "testing/zv_test.h"

namespace {

using EncoderTest = TextTest;

TEST_F(EncoderTest, NumbersTakeTheFewestBase7F00Digits) {
    // 0x7EFF is the largest one-unit value, since adding 0x0100 gives 0x7FFF and leaves the top
    // bit free. 0x7F00 carries into digits 1 and 0. 100000 is 3 * 0x7F00 + 0x09A0, hence 0x8103,
    // 0x0AA0.
    struct Case {
        uint64_t value;
        Units units;
    } cases[] = {
        {0, {0x0100}},
        {5, {0x0105}},
        {0x7EFF, {0x7FFF}},
        {0x7F00, {0x8101, 0x0100}},
        {100000, {0x8103, 0x0AA0}},
        {100298, {0x8103, 0x0BCA}},
        {4294967295u, {0x8104, 0x8908, 0x08FF}},
    };
    for (const Case& c : cases) {
        char16_t units[5];
        uint32_t count = TextNumberUnits(c.value, units);
        EXPECT_EQ(Units(units, units + count), c.units) << c.value;
    }
    // A 64-bit key takes at most five units, each but the last marked.
    char16_t units[5];
    // The count must hold before the loop below, which would otherwise read units that were never
    // written.
    ASSERT_EQ(TextNumberUnits(~0ull, units), 5u);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(units[i] & WORD_BIT_MORE);
    EXPECT_FALSE(units[4] & WORD_BIT_MORE);
}

TEST_F(EncoderTest, CallerBufferVectors) {
    TArray<char16_t> buffer;
    TextEncodeBufId(&buffer, 0);
    EXPECT_EQ(UnitsOf(buffer), (Units{0x0100, 0x0000}));
    // The same buffer is reused, and the expected units show that this call replaces the earlier
    // text where TextAppendBufId extends it.
    TextEncodeBufId(&buffer, 100298);
    EXPECT_EQ(UnitsOf(buffer), (Units{0x8103, 0x0BCA, 0x0000}));
    TextEncodeBufId(&buffer, 0xFFFFFFFF);
    EXPECT_EQ(UnitsOf(buffer), (Units{0x8104, 0x8908, 0x08FF, 0x0000}));

    // Type 7 becomes 0x0107, each bracket gains a 0x005C before it, 0x0001 closes the literal and
    // 0x0000 the text.
    TextEncodeBuf(&buffer, 5, 7, u"a[b]", 0);
    EXPECT_EQ(UnitsOf(buffer), (Units{0x0105, 0x0107, 0x0061, 0x005C, 0x005B, 0x0062, 0x005C, 0x005D, 0x0001, 0x0000}));
    // An empty literal still writes its 0x0001, so the argument keeps its place.
    TextEncodeBuf(&buffer, 5, 7, u"", 0);
    EXPECT_EQ(UnitsOf(buffer), (Units{0x0105, 0x0107, 0x0001, 0x0000}));
    TextEncodeBuf(&buffer, 5, 8, u"x\\y", 0);
    EXPECT_EQ(UnitsOf(buffer), (Units{0x0105, 0x0108, 'x', '\\', '\\', 'y', 0x0001, 0x0000}));

    // The first text's 0x0000 turns into 0x0002, and the second id follows it.
    TextEncodeBufId(&buffer, 5);
    TextAppendBufId(&buffer, 6);
    EXPECT_EQ(UnitsOf(buffer), (Units{0x0105, 0x0002, 0x0106, 0x0000}));

    std::u16string nested = Coded({0x0107, 0x0000});
    // The nested text's final 0x0000 comes out as 0x0001 inside the argument.
    TextEncodeBuf(&buffer, 5, 10, nested.c_str(), 0);
    EXPECT_EQ(UnitsOf(buffer), (Units{0x0105, 0x010A, 0x0107, 0x0001, 0x0000}));

    // Types 1 and 13 both take plain numbers; 77 is 0x4D, written as 0x014D.
    TextEncodeBuf(&buffer, 9, 1, 100000u, 13, 77u, 0);
    EXPECT_EQ(UnitsOf(buffer), (Units{0x0109, 0x0101, 0x8103, 0x0AA0, 0x010D, 0x014D, 0x0000}));

    // Appending a whole coded text to an empty buffer and to a full one.
    TArray<char16_t> other;
    // Nothing precedes this text, so no 0x0002 is written; the next append adds one.
    TextAppendBufCoded(&other, TextEncode(5, 1, 2u, 0));
    TextAppendBufCoded(&other, TextEncodeId(6));
    EXPECT_EQ(UnitsOf(other), (Units{0x0105, 0x0101, 0x0102, 0x0002, 0x0106, 0x0000}));
    TextReleaseBuffers();
}

TEST_F(EncoderTest, FromCodedKeepsIdAndKeyAndDropsArguments) {
    // String id 7 with key 0x7F00 * 3 + 4 and a number argument.
    std::u16string source = Coded({0x0107, 0x8103, 0x0104, 0x0101, 0x0109, 0x0000});
    // Copying stops after the key, so the old pair 0x0101, 0x0109 is left behind and the new
    // literal takes its place.
    const char16_t* result = TextEncodeFromCoded(source.c_str(), 7, u"new", 0);
    EXPECT_EQ(UnitsOf(result), (Units{0x0107, 0x8103, 0x0104, 0x0107, 'n', 'e', 'w', 0x0001, 0x0000}));
    // A multi-unit string id without a key.
    std::u16string big = Coded({0x8103, 0x0BCA, 0x0101, 0x0105, 0x0000});
    // The unit after the id, 0x0101, lacks the high bit, so it is taken for an argument type and
    // not copied as a key.
    EXPECT_EQ(UnitsOf(TextEncodeFromCoded(big.c_str(), 0)), (Units{0x8103, 0x0BCA, 0x0000}));
    TextReleaseBuffers();
}

TEST_F(EncoderTest, EncipheredStringsAreNeverEncodedById) {
    // Two words hold the 64 bits of the set, and only id 5 is marked.
    static const uint32_t bits[2] = {1u << 5, 0};
    TextSetEncryptedSet(64, bits);
    LogCapture log;
    const char16_t* result = TextEncode(5, 1, 3u, 0);
    // The id falls back to 0, written 0x0100, while the argument pair stays.
    EXPECT_EQ(UnitsOf(result), (Units{0x0100, 0x0101, 0x0103, 0x0000}));
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].severity, 2);
    EXPECT_EQ(lines[0].text, u"Text: Encoding encrypted string (5). Check this string's security field.");
    // Ids not marked, and ids past the set, pass unchanged.
    EXPECT_EQ(UnitsOf(TextEncodeId(6)), (Units{0x0106, 0x0000}));
    // Id 100 lies beyond the 64 entries, so the bits are not consulted.
    EXPECT_EQ(UnitsOf(TextEncodeId(100)), (Units{0x0164, 0x0000}));
    // Copying a marked id from coded text is not encoding it.
    std::u16string marked = Coded({0x0105, 0x0000});
    EXPECT_EQ(UnitsOf(TextEncodeFromCoded(marked.c_str(), 0)), (Units{0x0105, 0x0000}));
    // The count is still one: none of the three later encodes logged anything.
    EXPECT_EQ(log.Lines().size(), 1u);

    // Setting the set again with the same count is accepted; a different count, 65, is refused.
    TextSetEncryptedSet(64, bits);
    EXPECT_ASSERT(TextSetEncryptedSet(65, bits), "!context->strCount || (context->strCount == count)");
    TextReleaseBuffers();
}

TEST_F(EncoderTest, BreachesAreFatal) {
    // Holds an id with no TERM_FINAL, the state that joining must refuse.
    TArray<char16_t> open;
    open.Add(0x0105);
    std::u16string six = Coded({0x0106, 0x0000});
    EXPECT_ASSERT(CEncoder(&open).EncodeCoded(six.c_str()), "*buffer->Top() == TERM_FINAL");
    // The null check runs before the join, so this message appears although the buffer is still
    // open.
    EXPECT_ASSERT(CEncoder(&open).EncodeCoded(nullptr), "codedString");

    TArray<char16_t> empty;
    EXPECT_ASSERT(CEncoder(&empty).Terminate(), "m_buffer->Count()");
    TArray<char16_t> ended;
    TextEncodeBufId(&ended, 5);
    EXPECT_ASSERT(CEncoder(&ended).Terminate(), "*m_buffer->Top() != TERM_FINAL");
    for (char16_t unit : {CONCAT_CODED, CONCAT_LITERAL}) {
        // Overwriting the last unit puts each concatenator at the end in turn, which the encode
        // calls would not leave there.
        ended.Top() = unit;
        EXPECT_ASSERT(CEncoder(&ended).Terminate(),
                      unit == CONCAT_CODED ? "*m_buffer->Top() != CONCAT_CODED" : "*m_buffer->Top() != CONCAT_LITERAL");
    }

    TArray<char16_t> buffer;
    EXPECT_ASSERT(TextAppendBufCoded(&buffer, nullptr), "codedString");
    EXPECT_ASSERT(TextAppendBufCoded(&buffer, u""), "codedString[0]");
    EXPECT_ASSERT(TextEncodeBuf(&buffer, 5, 7, nullptr, 0), "string");
    // Type 11 reaches the null check in WriteSegment, whereas type 7 above meets the one for
    // literals; both report the same expression.
    EXPECT_ASSERT(TextEncodeBuf(&buffer, 5, 11, nullptr, 0), "string");
    // The encoder writes a type outside 1 to 15 as it is; the check after
    // writing refuses it.
    EXPECT_ASSERT(TextEncodeBuf(&buffer, 5, 16, 3u, 0), "IsParam(data)");
    // A copied id unit that is no digit.
    std::u16string bad = Coded({0x0005, 0x0000});
    EXPECT_ASSERT(TextEncodeFromCoded(bad.c_str(), 0), "(value & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
    TextReleaseBuffers();
}

}  // namespace
