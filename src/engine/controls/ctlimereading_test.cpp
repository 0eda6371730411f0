// The reading window: measuring in a row and in lines (at least four), the
// strings drawn in order with the selected line highlighted, the count cut
// to 20, and the background.
#include "engine/controls/ctl_test_util.h"
#include "engine/controls/ctlimereading.h"

#include <string>

namespace ctltest {
namespace {

// Sends packed reading strings to a window and compares what it measures and draws with numbers
// worked out from the engine's own text metrics. SetReading packs the strings and sends the
// record, Step lets the window paint, and the readback helpers of the base fixture tell which
// texts, colours and rects came out. The measuring test asks straight after sending, while the
// drawing tests step first. One window takes several readings within a test, so a new reading is
// also expected to replace the old one entirely.
constexpr uint32_t BACKGROUND = 0x80000000;
constexpr uint32_t READING_SELECTION = 0xC8C83232;

class CtlImeReadingTest : public CtlTest {
protected:
    FrameId Window() { return Make(m_parent, CtlImeReadingProc, 0, {100, 100}, {300, 200}); }

    // Sets the strings, packed one after another with their terminators.
    static void SetReading(FrameId window, bool horizontal, const std::vector<std::u16string>& strings,
                           uint32_t selected, uint32_t count = UINT32_MAX) {
        // The record points into this buffer, so it has to stay alive until the send returns.
        // Terminators count towards the bytes: "ni" and "hon" make 3 + 4 units, 14 bytes. A count
        // left at UINT32_MAX means the number of strings; other values go out as given, so a test
        // can announce a number of its own.
        std::u16string packed;
        for (const std::u16string& s : strings)
            packed += s + u'\0';
        FrameMsgImeReading record{{horizontal, count == UINT32_MAX ? uint32_t(strings.size()) : count, selected,
                                   uint32_t(packed.size() * sizeof(char16_t))},
                                  packed.data()};
        CtlSendPointer(window, CTL_IME_READING_MSG_SET_READING, &record);
    }
    // Measured on one line in a box of 1000 by 1000, wide enough that these short words are not
    // cut. Taking the widths from the engine keeps the expectations free of the metrics of a
    // particular font.
    FrameSize TextSize(FrameId window, const char16_t* text) {
        FrameSize size{};
        FrameRect rect{0, 0, 1000, 1000};
        FrameMeasureText(&size, window, text, uint32_t(-1), &rect, FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT,
                         0, nullptr);
        return size;
    }
};

TEST_F(CtlImeReadingTest, MeasureInARowAndInLines) {
    FrameId window = Window();
    const float line = FrameGetTextStyleHeight(window);
    const float a = TextSize(window, u"ka").width;
    const float b = TextSize(window, u"kan").width;
    const float c = TextSize(window, u"kanji").width;
    struct Case {
        const char* name;
        bool horizontal;
        std::vector<std::u16string> strings;
        FrameSize content;   // inside the margins of 3, 2, 3, 2
    };
    // In lines, the height a short list lacks from four lines is filled up, and 6 is added: one
    // string gives 1 + 3 lines and 6, three give 3 lines, two gaps of 2, 1 more line and 6. Five
    // strings have four gaps of 2 and nothing added.
    const Case cases[] = {
        {"a row: the widths and gaps of 3", true, {u"ka", u"kan", u"kanji"}, {a + b + c + 6, line}},
        {"an empty row is a line high", true, {}, {0, line}},
        {"one line: four lines and 6", false, {u"kan"}, {b, 4 * line + 6}},
        {"three lines with gaps of 2, one more line and 6", false, {u"ka", u"kan", u"kanji"},
         {c, 3 * line + 4 + line + 6}},
        {"five lines: no more", false, {u"a", u"b", u"c", u"d", u"e"}, {line, 5 * line + 8}},
    };
    for (const Case& k : cases) {
        SetReading(window, k.horizontal, k.strings, 0);
        FrameSize size{};
        FrameMeasure(&size, window, {1000, 1000});
        // A window in lines is at least as wide as a line is high, while an empty row may shrink
        // to its side margins, 3 + 3.
        EXPECT_FLOAT_EQ(size.width, std::max(k.content.width, k.horizontal ? 0.0f : line) + 6) << k.name;
        EXPECT_FLOAT_EQ(size.height, k.content.height + 4) << k.name;
    }
}

TEST_F(CtlImeReadingTest, LinesAreDrawnInOrderWithTheSelectedOneHighlighted) {
    FrameId window = Window();
    SetReading(window, false, {u"ni", u"hon", u"go"}, 1);
    Step();
    EXPECT_EQ(TextsIn(window), (std::vector<std::u16string>{u"ni", u"hon", u"go"}));
    std::vector<uint32_t> colours = ColoursIn(window);
    EXPECT_EQ(std::count(colours.begin(), colours.end(), BACKGROUND), 1);
    EXPECT_EQ(std::count(colours.begin(), colours.end(), READING_SELECTION), 1);
    // The highlight lies across the second line.
    const float line = FrameGetTextStyleHeight(window);
    for (const GrReadbackDrawn& drawn : DrawnIn(window))
        if (drawn.text.empty() && drawn.color == READING_SELECTION) {
            // The y axis points up: the window's top edge is at 100 + 200, and below it come the
            // top margin of 2, the first line and the gap of 2.
            EXPECT_FLOAT_EQ(drawn.rect.top, 100 + 200 - 2 - line - 2);
            EXPECT_FLOAT_EQ(drawn.rect.right - drawn.rect.left, 300 - 6);
        }

    // A row has no highlight.
    SetReading(window, true, {u"ni", u"hon"}, 1);
    Step();
    EXPECT_EQ(TextsIn(window), (std::vector<std::u16string>{u"ni", u"hon"}));
    colours = ColoursIn(window);
    EXPECT_EQ(std::count(colours.begin(), colours.end(), READING_SELECTION), 0);
}

TEST_F(CtlImeReadingTest, AtMostTwentyStrings) {
    FrameId window = Window();
    std::vector<std::u16string> strings;
    for (int i = 0; i < 25; ++i)
        strings.push_back(std::u16string(1, char16_t(u'a' + i)));
    SetReading(window, true, strings, 0, 25);
    Step();
    std::vector<std::u16string> texts = TextsIn(window);
    EXPECT_EQ(texts.size(), 20u);

    // Three strings announced in the bytes of one and a half: nothing past
    // them is read.
    const char16_t packed[] = u"ka\0nj";
    // The five announced units are k, a, the terminator, n and j; the array's own last terminator
    // lies outside them. The second string therefore ends at the byte limit, and the third has
    // nothing left and must not show up as a text.
    FrameMsgImeReading record{{1, 3, 0, uint32_t(5 * sizeof(char16_t))}, packed};
    CtlSendPointer(window, CTL_IME_READING_MSG_SET_READING, &record);
    Step();
    EXPECT_EQ(TextsIn(window), (std::vector<std::u16string>{u"ka", u"nj"}));
}

}  // namespace
}  // namespace ctltest
