#include "engine/text/scan.h"
#include "testing/zv_test.h"

#include <string>

namespace {

TEST(Scan, FindsTheFirstUnitBelowTheLimitAnywhere) {
    // Every place in a run longer than two blocks, with the other units
    // from every range: just above the limit, letters, and units whose top
    // bit is set (never "below" however they are compared).
    const char16_t fillers[] = {u'\n' + 1, u'a', 0x7FFF, 0x8000, 0xFFFF, 32};
    for (char16_t limit : {char16_t(10), char16_t(32)}) {
        for (char16_t filler : fillers) {
            if (filler < limit)
                continue;
            for (size_t length = 0; length <= 21; ++length) {
                std::u16string text(length, filler);
                EXPECT_EQ(TextFindBelow(text.data(), text.data() + length, limit), text.data() + length);
                for (size_t at = 0; at < length; ++at) {
                    std::u16string marked = text;
                    marked[at] = char16_t(limit - 1);
                    if (at + 1 < length)
                        marked[at + 1] = 0;   // a later one does not count
                    SCOPED_TRACE(testing::Message() << "limit " << int(limit) << " filler " << int(filler) << " length "
                                                    << length << " at " << at);
                    EXPECT_EQ(TextFindBelow(marked.data(), marked.data() + length, limit), marked.data() + at);
                }
            }
        }
    }
}

TEST(Scan, StopsAtTheEndGiven) {
    // The unit below the limit lies just past the end: it is not seen.
    std::u16string text(19, u'x');
    text += u'\x01';
    for (size_t length = 0; length < text.size(); ++length)
        EXPECT_EQ(TextFindBelow(text.data(), text.data() + length, 10), text.data() + length);
}

TEST(Scan, FindsTheFirstUnitBelowTheLimitOrEqualToEitherUnit) {
    // Each of the three kinds of stop at every place of a run longer than two
    // blocks, and none at all; a stop past the end is not seen.
    for (size_t length = 0; length <= 21; ++length) {
        std::u16string text(length, u'a');
        text += u'%';
        EXPECT_EQ(TextFindBelowOr(text.data(), text.data() + length, 10, u'%', u'['), text.data() + length);
        for (char16_t stop : {char16_t(0), char16_t(9), u'%', u'['}) {
            for (size_t at = 0; at < length; ++at) {
                std::u16string marked = text;
                marked[at] = stop;
                SCOPED_TRACE(testing::Message() << "stop " << int(stop) << " length " << length << " at " << at);
                EXPECT_EQ(TextFindBelowOr(marked.data(), marked.data() + length, 10, u'%', u'['), marked.data() + at);
                // Units just beside the stops are passed over.
                marked[at] = stop == u'%' ? u'&' : stop == u'[' ? u'\\' : u'\n';
                EXPECT_EQ(TextFindBelowOr(marked.data(), marked.data() + length, 10, u'%', u'['),
                          marked.data() + length);
            }
        }
    }
}

TEST(Scan, CopiesEveryLengthExactly) {
    // Every length around the sizes of the short moves, and nothing written
    // past the run.
    char16_t source[24];
    for (uint32_t i = 0; i < 24; ++i)
        source[i] = char16_t(0x100 + i * 7);
    for (size_t n = 0; n <= 20; ++n) {
        char16_t dest[24] = {};
        TextCopyUnits(dest + 1, source + 3, n);
        for (size_t i = 0; i < 24; ++i)
            ASSERT_EQ(dest[i], i >= 1 && i < 1 + n ? source[3 + i - 1] : 0) << n << " units, unit " << i;
    }
}

}  // namespace
