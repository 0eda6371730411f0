/*
 * Tests decode jobs alone, against a fake string source that counts requests and can hold strings
 * back. A test encodes or hand-builds a coded text, decodes it and looks at the results gathered
 * through the cookie. With deferral off the result arrives inside TextDecode, and with it on the
 * test releases the strings itself by pumping the source. Several tests also look at the source's
 * counters or the context's job lists to see the state between steps.
 */
#include "base/rtl/log/log_testing.h"
#include "engine/text/textcontext.h"
#include "engine/text/text.h"
#include "engine/text/text_test_util.h"
#include "engine/text/text_testing.h"
#include "testing/zv_test.h"

#include <string>
#include <vector>

namespace {

// What the result function saw, per cookie.
struct DecodeResults {
    std::vector<std::u16string> strings;
};

// Copies the text, since the buffer it points into belongs to the job and is used again by later
// decodes.
void OnDecodedText(void* param, const char16_t* string) { static_cast<DecodeResults*>(param)->strings.push_back(string); }

class DecodeTest : public TextTest {
protected:
    // The fake is built once the base set-up is done and deleted before the base tear-down. String
    // 2 puts brackets around its parameter, which makes the nesting visible in a result.
    void SetUp() override {
        TextTest::SetUp();
        m_strings = new CTextSourceFake;
        m_strings->SetString(1, u"one");
        m_strings->SetString(2, u"[%str1%]");
        m_strings->SetString(3, u"%num1% of %str1%");
        m_strings->SetString(4, u"gold");
    }
    void TearDown() override {
        delete m_strings;
        TextTest::TearDown();
    }

    CTextSourceFake* m_strings = nullptr;
    DecodeResults m_results;
};

TEST_F(DecodeTest, CachedStringsCallBackInsideDecode) {
    TextDecode(TextEncodeId(1), OnDecodedText, &m_results);
    ASSERT_EQ(m_results.strings.size(), 1u);
    EXPECT_EQ(m_results.strings[0], u"one");
    EXPECT_EQ(m_strings->WaitingCount(), 0u);
    TextReleaseBuffers();
}

TEST_F(DecodeTest, NestedTextsResolveInnermostFirst) {
    // String 2 takes string 3 as its parameter, which in turn takes the number 5 and string 4.
    // Three levels need three rounds: "gold", then "5[plur] of gold", then the outer brackets.
    const char16_t* text = TextEncode(2, 10, TextEncode(3, 1, 5u, 10, TextEncodeId(4), 0), 0);
    m_strings->SetDeferred(true);
    TextDecode(text, OnDecodedText, &m_results);
    EXPECT_TRUE(m_results.strings.empty());
    EXPECT_EQ(m_strings->RequestCount(4), 1u);
    EXPECT_EQ(m_strings->RequestCount(3), 0u);
    // One pump serves only the strings requested before it. Delivering string 4 requests string 3,
    // which has to wait for the next pump.
    m_strings->Pump();
    EXPECT_EQ(m_strings->RequestCount(3), 1u);
    EXPECT_EQ(m_strings->RequestCount(2), 0u);
    m_strings->Pump();
    EXPECT_EQ(m_strings->RequestCount(2), 1u);
    EXPECT_TRUE(m_results.strings.empty());
    m_strings->Pump();
    ASSERT_EQ(m_results.strings.size(), 1u);
    EXPECT_EQ(m_results.strings[0], u"[5[plur] of gold]");
    TextReleaseBuffers();
}

TEST_F(DecodeTest, ArrivalWaitsForTheNextUpdate) {
    m_strings->SetDeferred(true);
    TextDecode(TextEncodeId(1), OnDecodedText, &m_results);
    // Arrival alone does not run the job. The callback comes from the source's update, which
    // TextUpdate calls.
    m_strings->Arrive(1);
    EXPECT_TRUE(m_results.strings.empty());
    TextUpdate(16);
    ASSERT_EQ(m_results.strings.size(), 1u);
    TextReleaseBuffers();
}

TEST_F(DecodeTest, RepeatedIdsFinishOnce) {
    const char16_t* text = TextAppendId(TextEncodeId(1), 1);
    TextDecode(text, OnDecodedText, &m_results);
    // Each occurrence of the id is a request of its own, and the job's pending count brings them
    // together into one callback.
    EXPECT_EQ(m_strings->RequestCount(1), 2u);
    ASSERT_EQ(m_results.strings.size(), 1u);
    EXPECT_EQ(m_results.strings[0], u"oneone");
    TextReleaseBuffers();
}

// The brackets and the backslash of a literal must come through the grammar pass unchanged.
TEST_F(DecodeTest, LiteralsKeepTheirCharacters) {
    TextDecode(TextEncode(2, 7, u"a[b]\\c", 0), OnDecodedText, &m_results);
    ASSERT_EQ(m_results.strings.size(), 1u);
    EXPECT_EQ(m_results.strings[0], u"[a[b]\\c]");
    TextReleaseBuffers();
}

TEST_F(DecodeTest, CancelledDecodesNeverCallBack) {
    m_strings->SetDeferred(true);
    DecodeResults other;
    TextDecode(TextEncodeId(1), OnDecodedText, &m_results);
    TextDecode(TextEncodeId(4), OnDecodedText, &m_results);
    TextDecode(TextEncodeId(1), OnDecodedText, &other);
    // One call cancels both jobs of this pair, as the search repeats until none matches. The third
    // job has the same function but another parameter, so it stays.
    TextDecodeCancel(OnDecodedText, &m_results);
    // Cancelling again, or a pair with no jobs, does nothing.
    TextDecodeCancel(OnDecodedText, &m_results);
    // A cancelled job has its parameter set to null, but it has also left the hash table, so this
    // pair does not find it.
    TextDecodeCancel(OnDecodedText, nullptr);
    m_strings->Pump();
    EXPECT_TRUE(m_results.strings.empty());
    ASSERT_EQ(other.strings.size(), 1u);
    // The cancelled jobs went back to the free list once their strings came.
    TextContext* context = TextContextGet();
    // Cancelled jobs stay on the used list while their strings are outstanding and move over when
    // the pump delivers them.
    EXPECT_EQ(context->m_jobsUsed.Head(), nullptr);
    uint32_t free = 0;
    for (TextDecodeJob* job = context->m_jobsFree.Head(); job; job = context->m_jobsFree.Next(job))
        ++free;
    // One job for each of the three decodes, including the one that was not cancelled. The free
    // list was empty each time, so none could be shared.
    EXPECT_EQ(free, 3u);
    // And are reused.
    TextDecode(TextEncodeId(1), OnDecodedText, &m_results);
    m_strings->Pump();
    EXPECT_EQ(m_results.strings.size(), 1u);
    TextReleaseBuffers();
}

// A result function may cancel its own pair or start another decode.
void OnTextDecodeAgain(void* param, const char16_t* string) {
    OnDecodedText(param, string);
    // Finds nothing to cancel for the running job, which left the hash table before this call.
    TextDecodeCancel(OnTextDecodeAgain, param);
    // The running job joins the free list only after this function returns, so the new decode uses
    // another job and the text passed in here is not overwritten. The limit of three results ends
    // the recursion.
    if (static_cast<DecodeResults*>(param)->strings.size() < 3)
        TextDecode(TextEncodeId(4), OnTextDecodeAgain, param);
}

TEST_F(DecodeTest, ResultFunctionsMayDecodeAgain) {
    TextDecode(TextEncodeId(1), OnTextDecodeAgain, &m_results);
    EXPECT_EQ(m_results.strings, (std::vector<std::u16string>{u"one", u"gold", u"gold"}));
    m_strings->SetDeferred(true);
    DecodeResults later;
    TextDecode(TextEncodeId(1), OnTextDecodeAgain, &later);
    // Each result starts a decode whose string is held back again, so every one of the three
    // results needs its own pump.
    m_strings->Pump();
    m_strings->Pump();
    m_strings->Pump();
    EXPECT_EQ(later.strings, (std::vector<std::u16string>{u"one", u"gold", u"gold"}));
    TextReleaseBuffers();
}

TEST_F(DecodeTest, KeysGoWithTheirStrings) {
    // The units are id 4, then the key digits 2 and 3, where the high bit of 0x8102 says that
    // another digit follows. The key is 2 * 0x7F00 + 3 = 65027.
    std::u16string keyed = Coded({0x0104, 0x8102, 0x0103, 0x0000});
    TextDecode(keyed.c_str(), OnDecodedText, &m_results);
    EXPECT_EQ(m_strings->KeyOf(4), 2ull * 0x7F00 + 3);
    TextDecode(TextEncodeId(1), OnDecodedText, &m_results);
    // A text without a key makes the job unpack with key 0.
    EXPECT_EQ(m_strings->KeyOf(1), 0u);
    // A key deep in the text, behind a literal segment and inside a nested
    // text, still goes with its string.
    std::u16string nested = Coded({0x0101, 0x0003, 'x', 0x0001, 0x0002, 0x0102, 0x010A, 0x0104, 0x8102, 0x0105, 0x0001, 0x0000});
    TextDecode(nested.c_str(), OnDecodedText, &m_results);
    EXPECT_EQ(m_strings->KeyOf(4), 2ull * 0x7F00 + 5);
    TextReleaseBuffers();
}

// A finished text may contain no unit below 32 other than a line feed. In string 9 the search
// passes the line feed and goes on to find 0x1F, which is 31. A refused text still calls back,
// with an empty string.
TEST_F(DecodeTest, StringsWithControlUnitsShowEmpty) {
    m_strings->SetString(6, u"bad\x0007");
    m_strings->SetString(7, u"two\nlines");
    // Longer strings, the line feeds and the bad unit well inside them.
    m_strings->SetString(8, u"a first line of text\nand a second\nand a third one");
    m_strings->SetString(9, u"a first line of text\nand a second that ends badly\x001f");
    LogCapture log;
    TextDecode(TextEncodeId(6), OnDecodedText, &m_results);
    TextDecode(TextEncodeId(7), OnDecodedText, &m_results);
    TextDecode(TextEncodeId(8), OnDecodedText, &m_results);
    TextDecode(TextEncodeId(9), OnDecodedText, &m_results);
    EXPECT_EQ(m_results.strings, (std::vector<std::u16string>{u"", u"two\nlines",
                                                              u"a first line of text\nand a second\nand a third one",
                                                              u""}));
    EXPECT_TRUE(log.Saw(u"Invalid string:"));
    TextReleaseBuffers();
}

// A job takes its language from the context when TextDecode starts it, so the same coded text
// gives different strings on either side of the change.
TEST_F(DecodeTest, DecodeLanguageIsTheContexts) {
    m_strings->SetString(3, 1, u"eins");
    TextSetLanguage(3);
    TextDecode(TextEncodeId(1), OnDecodedText, &m_results);
    TextSetLanguage(0);
    TextDecode(TextEncodeId(1), OnDecodedText, &m_results);
    EXPECT_EQ(m_results.strings, (std::vector<std::u16string>{u"eins", u"one"}));
    TextReleaseBuffers();
}

TEST_F(DecodeTest, Contracts) {
    EXPECT_ASSERT(TextDecode(nullptr, OnDecodedText, &m_results), "codedString");
    EXPECT_ASSERT(TextDecode(TextEncodeId(1), nullptr, &m_results), "resultFunc");
    // The text starts with a literal, whose first unit lies below WORD_VALUE_BASE, where a string
    // id is required.
    std::u16string literal = Coded({0x0003, 'a', 0x0001, 0x0000});
    EXPECT_ASSERT(TextDecode(literal.c_str(), OnDecodedText, &m_results), "(codedString[0] & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
    // The literal in the parameter runs into the closing zero without its own terminator.
    std::u16string open = Coded({0x0105, 0x0107, 'a', 0x0000});
    EXPECT_ASSERT(TextDecode(open.c_str(), OnDecodedText, &m_results),
                  "(*data == TERM_INTERMEDIATE) || (*data >= STRING_CHAR_FIRST)");
    // A text refused after its first segment was read leaves nothing behind.
    std::u16string late = Coded({0x0101, 0x0002, 0x0105, 0x0107, 'a', 0x0000});
    EXPECT_ASSERT(TextDecode(late.c_str(), OnDecodedText, &m_results),
                  "(*data == TERM_INTERMEDIATE) || (*data >= STRING_CHAR_FIRST)");
    // TextDecode requires the shared id array to be empty at its start. This decode would fail if
    // the refused text had left the id of its first segment there.
    TextDecode(TextEncodeId(1), OnDecodedText, &m_results);
    EXPECT_EQ(m_results.strings, std::vector<std::u16string>{u"one"});
    TextReleaseBuffers();
}

// Destroying a context drops its pending decodes without calling back.
TEST(DecodeContextTest, DestroyDropsPendingDecodes) {
    // Makes its own context instead of using the fixture, because destroying it in the middle is
    // what is tested.
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    DecodeResults results;
    {
        // Outlives the context on purpose, so that its counter can still be read after the
        // destruction.
        CTextSourceFake strings;
        strings.SetString(1, u"one");
        strings.SetDeferred(true);
        TextDecode(TextEncodeId(1), OnDecodedText, &results);
        PropContextDestroy(context);
        PropContextSet(nullptr);
        // Nothing was pumped, so the count can only have dropped because destroying the context
        // removed the waiter.
        EXPECT_EQ(strings.WaitingCount(), 0u);
    }
    EXPECT_TRUE(results.strings.empty());
}

}  // namespace
