// The markup language: tags and style, parameters and their values, the
// layout of text around images, and the problems it logs.
#include "base/rtl/log/log.h"
#include "base/rtl/log/log_testing.h"
#include "base/rtl/str/str.h"
#include "engine/controls/ctl_test_util.h"
#include "engine/controls/ctlmarkup.h"

#include <cmath>
#include <string>
#include <vector>

namespace ctltest {
namespace {

using namespace CtlTextMl;

// Passed to Markup as baseHeight and returned by TextHeight for text style -1, so the layout and
// the test callback agree on line heights. Snippet steps wrapped lines by 10 + 2 = 12, while a br
// tag moves down by the bare 10.
constexpr float BASE_HEIGHT = 10;

// Converts UTF-16 for failure messages. The buffer is sized by StrUtf8Bytes first and then cut at
// the first terminator, so no trailing zero ends up in the printed string.
std::string StrToUtf8String(const char16_t* text) {
    std::string narrow(StrUtf8Bytes(text), '\0');
    StrToUtf8(narrow.data(), text, uint32_t(narrow.size()));
    narrow.resize(StrLen(narrow.c_str()));
    return narrow;
}
// With this pitch a 100 wide rect holds ten characters a line, and seven beside a 30 wide image;
// the layout tests count on those numbers.
constexpr float GLYPH_WIDTH = 10;

// One text run as the snippet callback saw it.
struct LaidRun {
    // Only characters that were given a glyph; line feeds are consumed but not added here.
    std::u16string text;
    // A copy, because the layout goes on changing its style as later tags open and close.
    Style style;
    // The region handed to the callback, already narrowed by indents and images, so its edges show
    // what the layout did.
    FrameRect rect;
    FramePoint offset;   // the pen where the run started
    // Left greater than right when the run placed no glyph, as the callback contract asks.
    FrameRect bounds;
};
struct Image {
    HGrMaterial material;
    FramePoint position, size, artSize, viewPos, viewSize;
};
struct Laid {
    // Runs and images are kept apart, so the order between a run and an image is not recorded;
    // tests compare positions instead.
    std::vector<LaidRun> runs;
    std::vector<Image> images;
    FrameRect bounds;
};

// Must give the same height the layout assumes for a style, or the expected line tops would not
// match the pen.
float TextHeight(const Style* style) {
    return style->textStyle == -1 ? BASE_HEIGHT : FrameTextStyleHeight(uint32_t(style->textStyle));
}

// A fixed-pitch layout with the frame text layout's contract: characters
// GLYPH_WIDTH wide, lines of the style's height two apart, broken at the
// rect's width (between any two characters), a line feed ending a line.
void Snippet(const Style* style, const FrameRect* rect, FramePoint* offset, FrameRect* bounds, uint32_t* count,
             const char16_t* text, void* param) {
    // The opaque pointer is the Laid that Lay handed to Markup, so both callbacks of one call fill
    // the same object.
    Laid* laid = static_cast<Laid*>(param);
    const float fh = TextHeight(style);
    // Captures the pen before it moves, and starts with inverted bounds (left 1, right 0), the
    // contract's sign for nothing laid out.
    LaidRun run{{}, *style, *rect, *offset, {1, 1, 0, 0}};
    const float width = rect->right - rect->left;
    uint32_t taken = 0;
    while (taken < *count) {
        // The pen's y is zero or negative, so adding it moves down from the rect's top.
        const float top = rect->top + offset->y;
        // A line fits when its bottom is not below the rect's; the small tolerance keeps rounding
        // from refusing an exact fit. In a rect from 0 to 34 the line tops are 34, 22 and 10, and
        // the third ends exactly at 0.
        if (top - fh < rect->bottom - 0.001f)
            break;
        if (text[taken] == u'\n') {
            ++taken;
            // The line feed is always counted as taken, but the pen drops only if more characters
            // follow in this run. A final line feed thus leaves the pen on its line.
            if (taken < *count) {
                offset->y -= fh + 2;
                offset->x = 0;
            }
            continue;
        }
        // A glyph ending exactly at the edge still fits: in a width of 100 the tenth starts at 90
        // and stays, the eleventh would start at 100 and wraps. The check for x above 0 lets a
        // rect narrower than one glyph take one per line; without it the loop would wrap without
        // taking anything.
        if (offset->x + GLYPH_WIDTH > width && offset->x > 0) {
            // Tests the next line before moving the pen, so a run that runs out of height leaves
            // the pen at the end of its last line. In the 34 high rect the third line has top 10,
            // the next would end at 10 - 12 - 10 = -12, and the run stops after 30 characters.
            if (top - (fh + 2) - fh < rect->bottom - 0.001f)
                break;
            offset->y -= fh + 2;
            offset->x = 0;
            continue;
        }
        // The pen is relative to the rect's left and top, while the recorded bounds are in the
        // layout's own coordinates, hence the additions.
        FrameRect glyph{rect->left + offset->x, top - fh, rect->left + offset->x + GLYPH_WIDTH, top};
        if (run.bounds.left > run.bounds.right)
            run.bounds = glyph;
        // Grows the bounds to the union of all glyphs of the run; the first glyph has replaced the
        // inverted start value, which would otherwise distort the minimum and maximum.
        run.bounds = {std::min(run.bounds.left, glyph.left), std::min(run.bounds.bottom, glyph.bottom),
                      std::max(run.bounds.right, glyph.right), std::max(run.bounds.top, glyph.top)};
        offset->x += GLYPH_WIDTH;
        run.text += text[taken++];
    }
    *count = taken;
    *bounds = run.bounds;
    // Runs with no glyphs are recorded too; Lay drops them before a test looks.
    laid->runs.push_back(run);
}

// Stores the handle without using it, which is why tests can pass made-up material values.
void ImageCb(const Style*, HGrMaterial material, FramePoint position, FramePoint size, FramePoint artSize,
             FramePoint viewPos, FramePoint viewSize, void* param) {
    static_cast<Laid*>(param)->images.push_back({material, position, size, artSize, viewPos, viewSize});
}

// Zero-initialised, so text flags, text colour, indent and link state start clear, and flags seen
// in a run come from its tags. Text style -1 selects BASE_HEIGHT; the link colours are distinctive
// values that the link test expects back when a tag gives none.
Style BaseStyle() {
    Style style{};
    style.anchorId = 0;
    style.linkColor = 0xFF64BEEB;
    style.linkTextFlags = 0x100;
    style.linkHoverColor = 0xFF78D2FF;
    style.textStyle = -1;
    return style;
}

class CtlTextMlMarkupTest : public CtlTest {
protected:
    // Runs one complete Markup call with the fake callbacks and returns what they saw. Passing
    // false for images hands over a null image callback, which is how the tests reach the path
    // that skips images and bullets.
    Laid Lay(const std::u16string& text, FrameRect rect = {0, 0, 100, 100}, bool images = true,
             const Style& base = BaseStyle()) {
        Laid laid;
        Markup(&base, BASE_HEIGHT, &rect, &laid.bounds, text.c_str(), m_images.data(), uint32_t(m_images.size()),
               images ? ImageCb : nullptr, Snippet, &laid);
        // Runs the callback took nothing of say nothing here.
        std::erase_if(laid.runs, [](const LaidRun& run) { return run.text.empty(); });
        return laid;
    }
    // Joins the runs with a bar so that one comparison checks both the characters and where the
    // layout split them: a bold x followed by a plain y reads x|y.
    static std::u16string Texts(const Laid& laid) {
        std::u16string all;
        for (const LaidRun& run : laid.runs)
            all += (all.empty() ? u"" : u"|") + run.text;
        return all;
    }

    // The list the img tag indexes from zero. It is empty unless a test fills it, in which case
    // Markup gets a count of 0.
    std::vector<HGrMaterial> m_images;
};

// ---- Tags and style ----

TEST_F(CtlTextMlMarkupTest, TagsSetTheStyleOfTheTextThatFollows) {
    struct Case {
        const char16_t* markup;
        const char16_t* texts;   // the runs, "|" between them
        uint32_t lastFlags;      // text flags of the last run
        uint32_t lastColor;      // text colour of the last run
        const char16_t* logged;  // a part of a logged line, or null for none
    };
    // The nesting rows pin how closing works: a closing tag undoes one opening of its own kind,
    // even if another tag was opened later, so closing b after b and u leaves the underline. A
    // closing tag with no opening does nothing and logs nothing. In the quote rows the number
    // counts literal characters: 3 shows the b tag itself as text, 0 quotes nothing, and no number
    // quotes to the end.
    const Case cases[] = {
        {u"<b>x</b>y", u"x|y", 0, 0, nullptr},
        {u"<B>x", u"x", TEXT_FLAG_BOLD, 0, nullptr},
        {u"<u>x", u"x", TEXT_FLAG_UNDERLINE, 0, nullptr},
        {u"<s>x", u"x", TEXT_FLAG_STRIKEOUT, 0, nullptr},
        {u"<b><u><s>x", u"x", TEXT_FLAG_BOLD | TEXT_FLAG_UNDERLINE | TEXT_FLAG_STRIKEOUT, 0, nullptr},
        {u"<bold>x", u"x", TEXT_FLAG_BOLD, 0, u"Invalid parameter name detected. Context: \"old>\""},
        {u"</b>x", u"x", 0, 0, nullptr},
        {u"<b><b>x</b>y", u"x|y", TEXT_FLAG_BOLD, 0, nullptr},
        {u"<b><u>x</b>y", u"x|y", TEXT_FLAG_UNDERLINE, 0, nullptr},
        {u"<c=@warning>x</c>", u"x", 0, 0xFFED0002, nullptr},
        {u"<c=@ItemRare>x", u"x", 0, 0xFFFFD24F, nullptr},
        {u"<c>x</c>", u"x", 0, 0xFFFFFFFF, nullptr},
        {u"<c=#32F00d>x", u"x", 0, 0xFF32F00D, nullptr},
        {u"<c=#32F0>x</c>", u"x", 0, 0xFFFFFFFF, u"A non-hex character was found"},
        {u"<c=0x80102030>x", u"x", 0, 0x80102030, nullptr},
        {u"<c=255>x", u"x", 0, 255, nullptr},
        {u"<c=@Nope>x", u"x", 0, 0xFFFFFFFF, u"Invalid unsigned integer detected. Context: \"@Nope>\""},
        {u"<quote=3><b>x", u"<b>|x", 0, 0, nullptr},
        {u"<quote>a<b>c</b>", u"a<b>c</b>", 0, 0, nullptr},
        {u"<quote=0><b>x", u"x", TEXT_FLAG_BOLD, 0, nullptr},
        {u"a<zz q>b", u"a|b", 0, 0, u"Invalid tag name detected. Context: \"<zz q>\""},
        {u"a < b", u"a ", 0, 0, u"Invalid tag name detected. Context: \"< b\""},
        {u"a<b", u"a", 0, 0, nullptr},
        {u"<i>x", u"x", 0, 0, u"Invalid tag name"},
    };
    for (const Case& c : cases) {
        // Each row is judged by its own log, since a row without an expected message requires the
        // log to be empty.
        m_log->Clear();
        Laid laid = Lay(c.markup);
        EXPECT_EQ(Texts(laid), c.texts) << StrToUtf8String(c.markup);
        if (!laid.runs.empty()) {
            EXPECT_EQ(laid.runs.back().style.textFlags, c.lastFlags) << StrToUtf8String(c.markup);
            EXPECT_EQ(laid.runs.back().style.textColor, c.lastColor) << StrToUtf8String(c.markup);
        }
        if (c.logged)
            EXPECT_TRUE(m_log->Saw(c.logged)) << StrToUtf8String(c.markup);
        else
            EXPECT_TRUE(m_log->Texts().empty()) << StrToUtf8String(c.markup);
    }
}

TEST_F(CtlTextMlMarkupTest, MalformedColourIsReportedTwiceAndLeavesTheColourWhite) {
    // Two levels notice the same fault: the number parser reports the bad digit, then the series
    // parser reports that the value as a whole failed. The order of the lines follows that call
    // order.
    Lay(u"<c=#32F0>x</c>");
    std::vector<LogCapture::Line> lines = m_log->Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].severity, LOG_SEVERITY_ERROR);
    EXPECT_NE(lines[0].text.find(u"CtlTextMl::ConvertParamUnsigned() ERROR: A non-hex character"), std::u16string::npos);
    EXPECT_NE(lines[0].text.find(u"Context: \"#32F0>\"."), std::u16string::npos);
    EXPECT_NE(lines[1].text.find(u"CtlTextMl::ConvertParamSeries() ERROR: Invalid unsigned integer detected. "
                                 u"Context: \"#32F0>\"."),
              std::u16string::npos);
}

TEST_F(CtlTextMlMarkupTest, LinksCarryTheirAnchorColoursAndText) {
    // Four runs cover a link with its own colour, one with no parameters, one with an explicit
    // hover colour and text, and plain text after them. The text parameter runs up to the end of
    // the tag, so the space in it is kept.
    Laid laid = Lay(u"<a=7 color=#102030>x</a><a>y</a><a=2 hoverColor=#010203 text=go there>z</a>w");
    ASSERT_EQ(laid.runs.size(), 4u);
    const Style& first = laid.runs[0].style;
    EXPECT_EQ(first.inLink, 1u);
    EXPECT_EQ(first.anchorId, 7);
    EXPECT_EQ(first.linkColor, 0xFF102030u);
    // Derived from the link colour because the tag gives no hover colour: each channel gains 30
    // (0x1E), so 10, 20, 30 become 2E, 3E, 4E, with the alpha unchanged.
    EXPECT_EQ(first.linkHoverColor, 0xFF2E3E4Eu);
    EXPECT_EQ(laid.runs[1].style.anchorId, -1) << "a link without \"=\"";
    EXPECT_EQ(laid.runs[1].style.linkColor, 0xFF64BEEBu) << "the base style's";
    const Style& third = laid.runs[2].style;
    EXPECT_EQ(third.anchorId, 2);
    EXPECT_EQ(third.linkHoverColor, 0xFF010203u);
    EXPECT_EQ(std::u16string(third.linkText), u"go there");
    // Closing the last link must bring back the base values, or plain text would still carry the
    // link's state.
    EXPECT_EQ(laid.runs[3].style.inLink, 0u);
    EXPECT_EQ(std::u16string(laid.runs[3].style.linkText), u"");

    // The hover colour's channels are raised by 30 and capped.
    Laid bright = Lay(u"<a color=0x80F0E5FF>x");
    // F0 + 1E and E5 + 1E both pass FF and are capped instead of carrying into the next channel;
    // the alpha stays 80.
    EXPECT_EQ(bright.runs[0].style.linkHoverColor, 0x80FFFFFFu);
}

TEST_F(CtlTextMlMarkupTest, FontSetsTheTextStyleAndAnotherHeightEndsTheLine) {
    Style base = BaseStyle();
    base.textStyle = 0;
    const float styleHeight = FrameTextStyleHeight(0);
    // The line ends only because the height changes, so equal heights would make the positions
    // below meaningless.
    ASSERT_NE(styleHeight, BASE_HEIGHT);
    // "<font>" without a value is the frame's own style (height BASE_HEIGHT).
    Laid laid = Lay(u"<font>x</font>y", {0, 0, 100, 100}, true, base);
    ASSERT_EQ(laid.runs.size(), 2u);
    EXPECT_EQ(laid.runs[0].style.textStyle, -1);
    EXPECT_EQ(laid.runs[0].rect.top, 100 - styleHeight) << "the line ends though no text came before";
    EXPECT_EQ(laid.runs[0].offset.x, 0);
    EXPECT_EQ(laid.runs[1].style.textStyle, 0);
    // The closing tag changes the height back and ends the line again, this time by the height of
    // the font being left, BASE_HEIGHT.
    EXPECT_EQ(laid.runs[1].rect.top, 100 - styleHeight - BASE_HEIGHT + laid.runs[0].offset.y);

    Laid numbered = Lay(u"<font=0>x");
    EXPECT_EQ(numbered.runs[0].style.textStyle, 0);
}

TEST_F(CtlTextMlMarkupTest, IndentAndListItemsMoveTheLeftEdge) {
    // One indent step is three text heights, here 30, so the left edges run 30, 60, 30, 0, 30, 0.
    // The list item indents by one step just as an indent tag does.
    Laid laid = Lay(u"<indent>a<indent>b</indent>c</indent>d<li>e</li>f", {0, 0, 200, 100});
    ASSERT_EQ(Texts(laid), u"a|b|c|d|e|f");
    const float step = 3 * BASE_HEIGHT;
    std::vector<float> lefts;
    for (const LaidRun& run : laid.runs)
        lefts.push_back(run.rect.left);
    EXPECT_EQ(lefts, (std::vector<float>{step, 2 * step, step, 0, step, 0}));
    EXPECT_EQ(laid.runs[4].style.indentCount, 1u);
    // "<li>" starts a new line.
    EXPECT_EQ(laid.runs[4].offset.x, 0);
    EXPECT_LT(laid.runs[4].rect.top, laid.runs[3].rect.top);
}

TEST_F(CtlTextMlMarkupTest, NestingBeyondTheBoundIsReportedAndIgnored) {
    // 300 openings exceed the nesting bound. The surplus openings are dropped, and the equal
    // number of closings must still bring the style back to plain: y has to end up without the
    // bold flag.
    std::u16string deep;
    for (int i = 0; i < 300; ++i)
        deep += u"<b>";
    deep += u"x";
    for (int i = 0; i < 300; ++i)
        deep += u"</b>";
    deep += u"y";
    Laid laid = Lay(deep);
    EXPECT_EQ(Texts(laid), u"x|y");
    EXPECT_EQ(laid.runs[1].style.textFlags, 0u);
    EXPECT_TRUE(m_log->Saw(u"nested too deeply"));
}

// ---- Parameters ----

struct ParamCase {
    const char16_t* series;
    // The exact mask expected, so a parameter set by mistake fails the row just as a missing one
    // does.
    uint32_t specified;
    const char16_t* logged;   // a part of the first logged line, or null
};

TEST_F(CtlTextMlMarkupTest, ParameterSeriesSetsTheGivenParameters) {
    auto bit = [](uint32_t n) { return 1u << n; };
    // A bad value costs only its own parameter and reading goes on with the next, as in the
    // halign=middle row, where size is still set. Outside a coordinate a comma or point after
    // digits is logged but the digits before it count, so consumeV stays given. Of two bare values
    // the first is kept. A coordinate may lack its closing parenthesis but not a dimension.
    const ParamCase cases[] = {
        {u"halign=right>", bit(TAG_PARAM_HALIGN), nullptr},
        {u"HALIGN=Center>", bit(TAG_PARAM_HALIGN), nullptr},
        {u"halign=middle size=(1,2)>", bit(TAG_PARAM_SIZE), u"Unknown alignment name detected. Context: \"middle"},
        {u"  artSize=(32, 16)   viewPos=(0,8)>", bit(TAG_PARAM_ART_SIZE) | bit(TAG_PARAM_VIEW_POS), nullptr},
        {u"size=( 4 ,5 )>", bit(TAG_PARAM_SIZE), nullptr},
        {u"size=(4,5>", bit(TAG_PARAM_SIZE), nullptr},
        {u"size=(4,5", bit(TAG_PARAM_SIZE), nullptr},
        {u"size=4,5>", 0, u"Coordinates must begin with a left parenthesis"},
        {u"size=(4)>", 0, u"A dimension delimeter was expected"},
        {u"size=(4,5,6)>", 0, u"the coordinate's end was not found after 2 dimensions"},
        {u"size=(4,>", 0, u"2 dimensions were expected, but only 1 dimension(s) could be parsed out"},
        {u"size=(#102030, @Label )>", bit(TAG_PARAM_SIZE), nullptr},
        {u"size=(@Label,1)>", 0, u"only 0 dimension(s)"},
        {u"fileId=0x1F consumeV=1 textFlow=0>",
         bit(TAG_PARAM_FILE_ID) | bit(TAG_PARAM_CONSUME_V) | bit(TAG_PARAM_TEXT_FLOW), nullptr},
        {u"consumeV=1,000>", bit(TAG_PARAM_CONSUME_V), u"An unexpected digit separator"},
        {u"consumeV=1.5>", bit(TAG_PARAM_CONSUME_V), u"An unexpected digit separator"},
        {u"=5 =6>", bit(TAG_PARAM_VALUE), u"Redundant tag parameter found and ignored. Full Context: \"<x =5 =6>\""},
        {u"=4294967295>", bit(TAG_PARAM_VALUE), nullptr},
        {u"=4294967296>", 0, u"Invalid unsigned integer detected"},
        {u"=0x>", 0, u"Invalid unsigned integer detected"},
        {u"=x>", 0, u"Invalid unsigned integer detected"},
        {u"color=@Nope hoverColor=#ABCDEF>", bit(TAG_PARAM_HOVER_COLOR), u"Invalid color detected. Context: \"@Nope"},
        {u"color=#12345G>", 0, u"A non-hex character"},
        {u"text=>", bit(TAG_PARAM_TEXT), nullptr},
        {u"text=a b c>", bit(TAG_PARAM_TEXT), nullptr},
        {u"wibble=3 =1>", bit(TAG_PARAM_VALUE), u"Invalid parameter name detected. Context: \"wibble=3"},
        {u"", 0, nullptr},
    };
    for (const ParamCase& c : cases) {
        m_log->Clear();
        std::u16string tag = std::u16string(u"<x ") + c.series;
        // Skips the three characters of the tag name and blank, while tagStart still points at the
        // opening bracket, so the redundant-parameter message can quote the whole tag.
        const char16_t* at = tag.c_str() + 3;
        TagParams params{};
        ConvertParamSeries(&at, &params, tag.c_str());
        EXPECT_EQ(params.specifiedParams, c.specified) << StrToUtf8String(c.series);
        // Holds after failures too; the caller relies on finding the tag's end where the series
        // stopped.
        EXPECT_TRUE(!*at || *at == u'>') << "the series ends at the tag's end: " << StrToUtf8String(c.series);
        std::vector<std::u16string> logged = m_log->Texts();
        if (c.logged) {
            ASSERT_FALSE(logged.empty()) << StrToUtf8String(c.series);
            // Only the first line is compared, because one fault may be logged again by an outer
            // parser.
            EXPECT_NE(logged[0].find(c.logged), std::u16string::npos)
                << StrToUtf8String(c.series) << ": " << StrToUtf8String(logged[0].c_str());
        } else {
            EXPECT_TRUE(logged.empty()) << StrToUtf8String(c.series);
        }
    }
}

TEST_F(CtlTextMlMarkupTest, ParameterValuesAreRead) {
    // Gives all twelve parameters once. The text comes last because it takes everything up to the
    // closing bracket, blanks included, and would swallow any parameter after it.
    const std::u16string tag =
        u"<img halign=right artSize=(64,32) consumeV=2 fileId=1337 color=#32F00d size=(16, 8) hoverColor=@Quest "
        u"textFlow=0x10 viewPos=(1,2) viewSize=(3,4) =9 text=see here>";
    const char16_t* at = tag.c_str() + 4;
    TagParams p{};
    ConvertParamSeries(&at, &p, tag.c_str());
    // Twelve parameters make the mask 4096 - 1 = 4095, every defined bit set.
    EXPECT_EQ(p.specifiedParams, (1u << TAG_PARAMS) - 1);
    EXPECT_EQ(p.halign, uint32_t(ALIGN_RIGHT));
    EXPECT_EQ(p.artSize.x, 64);
    EXPECT_EQ(p.artSize.y, 32);
    EXPECT_EQ(p.consumeV, 2u);
    EXPECT_EQ(p.fileId, 1337u);
    // The six-digit form carries no alpha, so the parser fills in FF.
    EXPECT_EQ(p.color, 0xFF32F00Du);
    EXPECT_EQ(p.size.x, 16);
    EXPECT_EQ(p.size.y, 8);
    EXPECT_EQ(p.hoverColor, 0xFF00FF00u);
    EXPECT_EQ(p.textFlow, 16u);
    EXPECT_EQ(p.viewPos.y, 2);
    EXPECT_EQ(p.viewSize.x, 3);
    EXPECT_EQ(p.value, 9u);
    EXPECT_EQ(std::u16string(p.text), u"see here");
    EXPECT_TRUE(m_log->Texts().empty());

    // A text of 128 units does not fit with its terminator.
    std::u16string longText = u"<a text=" + std::u16string(128, u'x') + u">";
    at = longText.c_str() + 3;
    TagParams q{};
    ConvertParamSeries(&at, &q, longText.c_str());
    EXPECT_FALSE(q.Has(TAG_PARAM_TEXT));
    EXPECT_TRUE(m_log->Saw(u"Invalid text param"));
}

TEST_F(CtlTextMlMarkupTest, UnsignedValuesInEveryForm) {
    struct Case {
        const char16_t* text;
        bool ok;
        uint32_t value;
        uint32_t rest;   // characters left after the value
    };
    // The last column shows where reading stops. The colour form takes six digits and leaves a
    // seventh; the 0x form takes at most eight, so 0x123456789 gives 0x12345678 with the 9 left
    // over. A lone prefix with no digits fails, and so does a sign.
    const Case cases[] = {
        {u"#000000", true, 0xFF000000, 0},   {u"#aBcDeF1", true, 0xFFABCDEF, 1}, {u"#12345", false, 0, 0},
        {u"@label", true, 0xFFFFEAB8, 0},    {u"@Warning>", true, 0xFFED0002, 1}, {u"@", false, 0, 0},
        {u"0x", false, 0, 0},                {u"0XfF", true, 255, 0},           {u"0x123456789", true, 0x12345678, 1},
        {u"42 ", true, 42, 1},               {u"007", true, 7, 0},              {u"12,5", true, 12, 2},
        {u"-1", false, 0, 0},                {u"", false, 0, 0},
    };
    for (const Case& c : cases) {
        const char16_t* at = c.text;
        uint32_t value = 0;
        // Read as part of a coordinate, so in the 12,5 row the comma is a separator and stays
        // unread along with the 5.
        EXPECT_EQ(ConvertParamUnsigned(&at, &value, true), c.ok) << StrToUtf8String(c.text);
        // After a failure neither the value nor the cursor is compared, since the parser promises
        // only that the cursor stays where reading stopped.
        if (c.ok) {
            EXPECT_EQ(value, c.value) << StrToUtf8String(c.text);
            EXPECT_EQ(StrLen(at), c.rest) << StrToUtf8String(c.text);
        }
    }
    // "$Name" is a text style by its name.
    const char16_t* at = u"$NoSuchStyle";
    uint32_t value = 0;
    EXPECT_FALSE(ConvertParamUnsigned(&at, &value, false));
    // A name longer than a colour name can be is refused.
    std::u16string longName = u"@" + std::u16string(81, u'a');
    at = longName.c_str();
    EXPECT_FALSE(ConvertParamUnsigned(&at, &value, false));
}

// ---- Layout ----

TEST_F(CtlTextMlMarkupTest, LineBreaksMoveTheTopDown) {
    struct Case {
        const char16_t* markup;
        float secondTop;   // the top of the second run's line
    };
    const float h = BASE_HEIGHT;
    // Breaks count the text height without the gap of 2 that Snippet puts between wrapped lines:
    // br gives a top of 90, p gives 80, and brx rounds its one and a half heights to a pixel.
    const Case cases[] = {
        {u"ab<br>c", 100 - h},
        {u"ab<BR>c", 100 - h},
        {u"ab<brx>c", 100 - FrameRoundToPixel(1.5f * h)},
        {u"ab<p>c", 100 - 2 * h},
    };
    for (const Case& c : cases) {
        Laid laid = Lay(c.markup);
        ASSERT_EQ(laid.runs.size(), 2u) << StrToUtf8String(c.markup);
        const LaidRun& second = laid.runs[1];
        // The line's real top is the rect's top plus the pen's y, which holds whether the layout
        // lowered the region or the pen.
        EXPECT_EQ(second.rect.top + second.offset.y, c.secondTop) << StrToUtf8String(c.markup);
        EXPECT_EQ(second.offset.x, 0) << StrToUtf8String(c.markup);
    }
    // A break after a wrapped line counts from the pen's line.
    Laid wrapped = Lay(u"abcdefghijklmnop<br>z");
    // Sixteen characters wrap after ten, which puts the pen on the line with top 88; the break
    // then lowers the region to 78. Counting from the first line would give 90 and overlap the
    // wrapped text.
    EXPECT_EQ(wrapped.runs[1].rect.top, 100 - (h + 2) - h);
    EXPECT_TRUE(m_log->Texts().empty());
}

TEST_F(CtlTextMlMarkupTest, TextThatDoesNotFitStopsTheLayout) {
    // Lines are 12 apart: three fit into 34 (the last one ends at 0).
    Laid laid = Lay(u"aaaaaaaaaabbbbbbbbbbccccccccccdddddddddd<b>eeee", {0, 0, 100, 34});
    // The ten d characters have no line left, and the text after the b tag must not appear either,
    // though it is a separate run.
    EXPECT_EQ(Texts(laid), u"aaaaaaaaaabbbbbbbbbbcccccccccc");
    EXPECT_EQ(laid.bounds.bottom, 0);
    EXPECT_EQ(laid.bounds.top, 34);
    EXPECT_EQ(laid.bounds.right, 100);

    // With nothing laid out the bounds collapse to an empty rect at the top-left of the layout
    // rect, not the inverted form the snippet callback uses.
    Laid none = Lay(u"");
    EXPECT_EQ(none.bounds.left, none.bounds.right);
    EXPECT_EQ(none.bounds.top, 100);
    Laid breaksOnly = Lay(u"<br><p>");
    EXPECT_EQ(breaksOnly.bounds.top, breaksOnly.bounds.bottom) << "breaks add nothing to the bounds";
}

TEST_F(CtlTextMlMarkupTest, ImagesAreLaidOutAtTheLineTop) {
    m_images = {HGrMaterial(nullptr), HGrMaterial(nullptr)};
    // The materials are the caller's handles; any value stands for one here.
    m_images[0] = reinterpret_cast<HGrMaterial>(uintptr_t(0x10));
    m_images[1] = reinterpret_cast<HGrMaterial>(uintptr_t(0x20));
    // The image hangs from the line top at 100, so its bottom-left corner is at 100 - 20 = 80. The
    // index counts from zero, so 1 selects the second material.
    Laid laid = Lay(u"<img=1 size=(30,20) artSize=(64,64) viewPos=(0,32) viewSize=(32,32)>");
    ASSERT_EQ(laid.images.size(), 1u);
    const Image& image = laid.images[0];
    EXPECT_EQ(image.material, m_images[1]);
    EXPECT_EQ(image.position.x, 0);
    EXPECT_EQ(image.position.y, 80);
    EXPECT_EQ(image.size.x, 30);
    EXPECT_EQ(image.artSize.x, 64);
    EXPECT_EQ(image.viewPos.y, 32);
    EXPECT_EQ(image.viewSize.x, 32);
    EXPECT_EQ(laid.bounds.left, 0);
    EXPECT_EQ(laid.bounds.bottom, 80);
    EXPECT_EQ(laid.bounds.right, 30);

    // Defaults: art and view size the placement size, view position 0.
    Laid plain = Lay(u"<img=0 size=(8,4) halign=right>");
    ASSERT_EQ(plain.images.size(), 1u);
    // The right edge less the width, 100 - 8 = 92.
    EXPECT_EQ(plain.images[0].position.x, 92);
    EXPECT_EQ(plain.images[0].artSize.x, 8);
    EXPECT_EQ(plain.images[0].viewSize.y, 4);
    EXPECT_EQ(plain.images[0].viewPos.x, 0);

    // Without an image callback images are left out and take no space.
    Laid skipped = Lay(u"<img=0 size=(30,20)>x", {0, 0, 100, 100}, false);
    EXPECT_EQ(skipped.runs[0].rect.left, 0);
    EXPECT_EQ(skipped.runs[0].rect.top, 100);
}

TEST_F(CtlTextMlMarkupTest, BadImagesAreReportedAndLeftOut) {
    m_images = {reinterpret_cast<HGrMaterial>(uintptr_t(0x10)), reinterpret_cast<HGrMaterial>(uintptr_t(0x20))};
    struct Case {
        const char16_t* markup;
        const char16_t* logged;
    };
    // Rows with a count depend on the two materials set above: index 2 is one past the end. A file
    // ID of 0 counts as not given and gets the same message as a tag with neither. A zero in
    // either dimension of a size is enough to refuse the image.
    const Case cases[] = {
        {u"<img size=(32,32)>", u"Either the image index or file ID of an image tag must be specified"},
        {u"<img=2 size=(32,32)>", u"The image index of an image tag is 2, but only 2 image filenames have been "
                                  u"specified (max image index = 1)"},
        {u"<img=0>", u"The placement size of an image tag must be specified"},
        {u"<img=0 size=(0,32)>", u"All size parameters must have dimensions greater than zero"},
        {u"<img=0 size=(4,4) artSize=(4,0)>", u"All size parameters must have dimensions greater than zero"},
        {u"<img fileId=0 size=(4,4)>", u"Either the image index or file ID"},
        {u"<img fileId=77 size=(4,4)>", u"The image file specified using file ID 77 does not exist"},
    };
    for (const Case& c : cases) {
        m_log->Clear();
        // The added x proves that a refused image neither stops the layout nor narrows the region;
        // its run must start at the left edge.
        Laid laid = Lay(std::u16string(c.markup) + u"x");
        EXPECT_TRUE(laid.images.empty()) << StrToUtf8String(c.markup);
        EXPECT_TRUE(m_log->Saw(c.logged)) << StrToUtf8String(c.markup);
        ASSERT_EQ(laid.runs.size(), 1u) << "the layout goes on";
        EXPECT_EQ(laid.runs[0].rect.left, 0);
    }

    m_log->Clear();
    // Both problems here are only warnings: the image is still placed, using its index.
    Laid both = Lay(u"<img=0 fileId=5 size=(4,4) viewSize=(2,2)>");
    EXPECT_EQ(both.images.size(), 1u) << "the image index is used";
    EXPECT_TRUE(m_log->Saw(u"specify both an image index and a file ID"));
    EXPECT_TRUE(m_log->Saw(u"specify a view size without also specifying the artwork size"));
    // Without an image list there is no index at all.
    m_images.clear();
    m_log->Clear();
    Lay(u"<img=0 size=(4,4)>");
    // The highest index is reported as 0 for an empty list; a plain count - 1 would wrap around in
    // unsigned arithmetic.
    EXPECT_TRUE(m_log->Saw(u"is 0, but only 0 image filenames have been specified (max image index = 0)"));
}

TEST_F(CtlTextMlMarkupTest, TextFlowsBesideAnImageAndReturnsBelowIt) {
    m_images = {reinterpret_cast<HGrMaterial>(uintptr_t(0x10))};
    // A 30 x 20 image at the left; lines are 12 apart, so the first two
    // lines (tops 100 and 88) are beside it and the third (76) below.
    Laid laid = Lay(u"<img=0 size=(30,20)>aaaaaaabbbbbbbcccccccccc", {0, 0, 100, 100});
    ASSERT_GE(laid.runs.size(), 2u);
    EXPECT_EQ(laid.runs[0].rect.left, 30);
    EXPECT_EQ(laid.runs[0].rect.top, 100);
    EXPECT_EQ(laid.runs[0].text, u"aaaaaaabbbbbbb") << "two lines of 7 beside the image";
    const LaidRun& below = laid.runs[1];
    EXPECT_EQ(below.rect.left, 0) << "the full width once the image is passed";
    EXPECT_EQ(below.rect.top + below.offset.y, 100 - 2 * (BASE_HEIGHT + 2));
    EXPECT_EQ(below.text, u"cccccccccc");

    // A right-aligned image narrows the right side.
    Laid right = Lay(u"<img=0 size=(30,20) halign=right>aaaaaaabbbbbbbcc", {0, 0, 100, 100});
    EXPECT_EQ(right.runs[0].rect.left, 0);
    EXPECT_EQ(right.runs[0].rect.right, 70);
    // The last run lies below the image, where the right edge returns to 100.
    EXPECT_EQ(right.runs.back().rect.right, 100);

    // textFlow=0: the text keeps the narrowed width below the image.
    Laid kept = Lay(u"<img=0 size=(30,20) textFlow=0>aaaaaaabbbbbbbcc", {0, 0, 100, 100});
    EXPECT_EQ(kept.runs.back().rect.left, 30);
    EXPECT_EQ(kept.runs.back().text.back(), u'c');

    // consumeV=1: the text starts below the image.
    Laid consumed = Lay(u"<img=0 size=(30,20) consumeV=1>abc", {0, 0, 100, 100});
    EXPECT_EQ(consumed.runs[0].rect.top, 80);

    // Centred: the text goes on below it at the full width.
    Laid centred = Lay(u"<img=0 size=(30,20) halign=center>abc", {0, 0, 100, 100});
    ASSERT_EQ(centred.images.size(), 1u);
    // Centred in the width: (100 - 30) / 2 = 35. Text is not set on either side of it, so the next
    // run starts below at 80.
    EXPECT_EQ(centred.images[0].position.x, 35);
    EXPECT_EQ(centred.runs[0].rect.top, 80);
    EXPECT_EQ(centred.runs[0].rect.left, 0);
    EXPECT_EQ(centred.runs[0].rect.right, 100);

    // Text before an image ends its line first.
    Laid after = Lay(u"ab<img=0 size=(30,20)>c", {0, 0, 100, 100});
    ASSERT_EQ(after.images.size(), 1u);
    // Ending the text's line costs the full step of 12, gap included, unlike the 10 of a br tag.
    // The image top is then 88 and its bottom 68.
    EXPECT_EQ(after.images[0].position.y, 100 - (BASE_HEIGHT + 2) - 20);
    EXPECT_TRUE(m_log->Texts().empty());
}

TEST_F(CtlTextMlMarkupTest, AnIndentSurvivesAnImageBesideIt) {
    m_images = {reinterpret_cast<HGrMaterial>(uintptr_t(0x10))};
    // 16 characters fit beside the image, the rest goes below it.
    Laid laid = Lay(u"<indent><img=0 size=(10,10)>aaaaaaaaaaaaaaaaaaaa</indent>b", {0, 0, 200, 100});
    ASSERT_GE(laid.runs.size(), 2u);
    const float step = 3 * BASE_HEIGHT;
    EXPECT_EQ(laid.runs[0].rect.left, step + 10);
    EXPECT_EQ(laid.runs[1].rect.left, step) << "below the image the indent holds";
    EXPECT_EQ(laid.runs.back().rect.left, 0);
}

TEST_F(CtlTextMlMarkupTest, ListItemsDrawTheBullet) {
    // The bullet belongs to the whole program, not to this fixture, so it is cleared again below;
    // otherwise list items in other tests would draw it.
    CtlTextMlSetBullet(u"bullet.tga", {16, 16}, {0, 0}, {8, 8}, {1, 2});
    ASSERT_NE(GetBullet(), nullptr);
    Laid laid = Lay(u"x<li>a</li><li size=(4,6)>b</li>", {0, 0, 200, 100});
    ASSERT_EQ(laid.images.size(), 2u);
    EXPECT_EQ(laid.images[0].material, GetBullet()->material);
    const float step = 3 * BASE_HEIGHT;
    // The bullet stands left of the item's text: the indent of 30, less its width 8 and half a
    // text height 5, plus the x offset 1, gives 18.
    EXPECT_EQ(laid.images[0].position.x, 0 - 8 - 0.5f * BASE_HEIGHT + step + 1);
    // The item starts one text height down, at 90; less the bullet's height 8 and plus the y
    // offset 2, its bottom is at 84.
    EXPECT_EQ(laid.images[0].position.y, 100 - BASE_HEIGHT - 8 + 2);
    // With no size in the tag the bullet is drawn at its view size, 8, not at its art size of 16.
    EXPECT_EQ(laid.images[0].size.x, 8);
    EXPECT_EQ(laid.images[1].size.y, 6) << "the tag's size";
    // A zero width refuses the bullet under the same rule and message as an image.
    Laid flat = Lay(u"<li size=(0,4)>a", {0, 0, 200, 100});
    EXPECT_TRUE(flat.images.empty());
    EXPECT_TRUE(m_log->Saw(u"All size parameters must have dimensions greater than zero"));
    CtlTextMlClearBullet();
    EXPECT_EQ(GetBullet(), nullptr);
    // With no bullet set a list item is still laid out, just without an image.
    Laid none = Lay(u"<li>a", {0, 0, 200, 100});
    EXPECT_TRUE(none.images.empty());
}

}  // namespace
}  // namespace ctltest
