#include "engine/text/textcontext.h"
#include "engine/text/text.h"
#include "engine/text/text_test_util.h"
#include "testing/zv_test.h"

#include <thread>

namespace {

using ContextTest = TextTest;

TEST_F(ContextTest, RotatingBuffersKeepSixteenBetweenFrames) {
    TextContext* context = TextContextGet();
    const char16_t* texts[17];
    for (uint32_t i = 0; i < 17; ++i)
        texts[i] = TextEncodeId(i);
    EXPECT_EQ(context->m_usedCount, 17u);
    // Every text has its own buffer for the whole frame.
    for (uint32_t i = 0; i < 17; ++i)
        EXPECT_EQ(UnitsOf(texts[i]), (Units{uint16_t(0x0100 + i), 0x0000}));
    TextReleaseBuffers();
    EXPECT_EQ(context->m_usedCount, 0u);
    EXPECT_EQ(context->m_freeCount, 16u);
    // The next frame reuses them without allocating.
    for (uint32_t i = 0; i < 16; ++i)
        TextEncodeId(i);
    EXPECT_EQ(context->m_freeCount, 0u);
    TextReleaseBuffers();
    EXPECT_EQ(context->m_freeCount, 16u);
}

TEST_F(ContextTest, AppendCopiesIntoAnotherBuffer) {
    const char16_t* five = TextEncodeId(5);
    const char16_t* both = TextAppendId(five, 6);
    EXPECT_NE(both, five);
    EXPECT_EQ(UnitsOf(both), (Units{0x0105, 0x0002, 0x0106, 0x0000}));
    EXPECT_EQ(UnitsOf(five), (Units{0x0105, 0x0000}));
    EXPECT_EQ(UnitsOf(TextAppend(five, 6, 1, 7u, 0)), (Units{0x0105, 0x0002, 0x0106, 0x0101, 0x0107, 0x0000}));
    EXPECT_EQ(UnitsOf(TextAppendCoded(both, five)), (Units{0x0105, 0x0002, 0x0106, 0x0002, 0x0105, 0x0000}));
    // An empty existing text passes the check and leaves a text that
    // begins with CONCAT_CODED, which the gate refuses.
    const char16_t* fromEmpty = TextAppendId(u"", 6);
    EXPECT_EQ(UnitsOf(fromEmpty), (Units{0x0002, 0x0106, 0x0000}));
    EXPECT_FALSE(TextValidateCoded(fromEmpty));
    EXPECT_ASSERT(TextAppendCoded(five, u""), "codedString[0]");
    TextReleaseBuffers();
}

const char16_t* ResolveName(uint32_t id) {
    if (id == 77)
        return u"\x0108";   // the coded text of string 8
    if (id == 78)
        return TextEncode(9, 10, TextEncodeId(10), 0);
    if (id == 99)
        return u"\x0005";   // not coded text
    return nullptr;
}

TEST_F(ContextTest, ResolveIdsReplacesIdArguments) {
    const char16_t* text = TextEncode(5, 13, 77u, 0);
    EXPECT_EQ(UnitsOf(TextResolveIds(text, 13, 15, ResolveName)), (Units{0x0105, 0x010A, 0x0108, 0x0001, 0x0000}));
    text = TextEncode(5, 14, 12u, 0);
    EXPECT_EQ(UnitsOf(TextResolveIds(text, 13, 15, ResolveName)), (Units{0x0105, 0x0108, 0x0001, 0x0000}));
    // Other arguments stay; nested texts are walked; a resolver that
    // encodes text itself is fine.
    std::u16string nested(TextEncode(6, 15, 78u, 0));
    text = TextEncode(5, 1, 3u, 7, u"x", 10, nested.c_str(), 13, 1u, 0);
    EXPECT_EQ(UnitsOf(TextResolveIds(text, 13, 15, ResolveName)),
              (Units{0x0105, 0x0101, 0x0103, 0x0107, 'x', 0x0001, 0x010A, 0x0106, 0x010C, 0x0109, 0x010A, 0x010A,
                     0x0001, 0x0001, 0x0001, 0x0107, 0x0001, 0x0000}));
    // A bad result gives the text of string 0.
    text = TextEncode(5, 13, 99u, 0);
    EXPECT_EQ(UnitsOf(TextResolveIds(text, 13, 15, ResolveName)), (Units{0x0100, 0x0000}));
    // So does a bad input, without being walked.
    std::u16string bad = Coded({0x0105, 0x010D, 0x0000});
    EXPECT_EQ(UnitsOf(TextResolveIds(bad.c_str(), 13, 15, ResolveName)), (Units{0x0100, 0x0000}));
    TextReleaseBuffers();
}

TEST_F(ContextTest, ValidateCodedIsTheGate) {
    EXPECT_TRUE(TextValidateCoded(TextEncode(5, 7, u"ok", 0)));
    EXPECT_FALSE(TextValidateCoded(u""));
    EXPECT_FALSE(TextValidateCoded(u"\x0002\x0105"));
    EXPECT_FALSE(TextValidateCoded(nullptr));
    TextReleaseBuffers();
}

TEST_F(ContextTest, SettingsAndFiles) {
    EXPECT_EQ(TextGetLanguage(), 0u);
    TextSetLanguage(3);
    EXPECT_EQ(TextGetLanguage(), 3u);
    const char16_t* files[] = {u"\\strings\\a", u"\\strings\\b"};
    EXPECT_ASSERT(TextRegisterLanguageFiles(0, 2, files), "m_stringsPerFile");
    TextSetDownloadFunc(nullptr, 1024);
    EXPECT_ASSERT(TextRegisterLanguageFiles(LANGUAGES, 2, files), "language < LANGUAGES");
    TextRegisterLanguageFiles(2, 2, files);
    EXPECT_EQ(TextContextGet()->m_fileArray[2].Count(), 2u);
    EXPECT_ASSERT(TextRegisterLanguageFiles(2, 2, files), "!m_fileArray[language].Count()");
}

// Each thread has its own context: a thread without a property context
// gets the default one, whose buffers are not this test's.
TEST_F(ContextTest, ContextsArePerThread) {
    TextSetLanguage(4);
    TextContext* mine = TextContextGet();
    TextContext* theirs = nullptr;
    uint32_t theirLanguage = 99;
    std::thread other([&] {
        PropContext* context = PropContextCreate(0);
        PropContextSet(context);
        theirs = TextContextGet();
        theirLanguage = TextGetLanguage();
        TextEncodeId(1);
        TextReleaseBuffers();
        PropContextDestroy(context);
    });
    other.join();
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(theirLanguage, 0u);
    EXPECT_EQ(TextGetLanguage(), 4u);
}

}  // namespace
