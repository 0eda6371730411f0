// Markup: any UTF-16 text, or text assembled from the language's pieces
// (tags, parameter series, colours, coordinates, <quote=N>, deep nesting),
// laid out through the frame text layout in any rectangle, with and without
// images. The layout must end, never take more characters than it offered,
// keep its bounds finite, and leave nothing behind when the frame system
// shuts down. The parameter parser must stop at the tag's end.
#include "core/error/error.h"
#include "base/rtl/shared/handle.h"
#include "engine/controls/ctlmarkup.h"
#include "engine/frame/frame.h"
#include "testing/fuzz_input.h"

#include "frame_fuzz_session.h"

#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

namespace {

constexpr const char* TARGET = "fuzz_markup";

// An input byte is a position in this table, so a piece inserted or removed changes the text that
// saved inputs give. Tags such as <a and <font are left open so that parameters can follow them.
const char16_t* const PIECES[] = {
    u"<b>", u"</b>", u"<u>", u"</u>", u"<s>", u"</s>", u"<a", u"</a>", u"<c", u"</c>", u"<font", u"</font>",
    u"<indent>", u"</indent>", u"<li", u"</li>", u"<br>", u"<brx>", u"<p>", u"<quote", u"<img", u">", u"=",
    u" ", u"(", u")", u",", u".", u"#", u"@", u"$", u"0x", u"halign=", u"artSize=", u"consumeV=", u"fileId=",
    u"color=", u"size=", u"hoverColor=", u"textFlow=", u"viewPos=", u"viewSize=", u"text=", u"center", u"left",
    u"right", u"Warning", u"ItemRare", u"s0", u"word ", u"\n", u"0", u"1", u"7", u"32", u"4294967295", u"<",
    u"FFD373", u"(16,16)", u"( 8 , 4 )",
};

// OnStart takes no arguments, so the input reaches it through these two.
const uint8_t* s_data = nullptr;
size_t s_size = 0;
FrameId s_frame = 0;

struct Bounds {
    float low = 0, high = 0;
};

// Measures one run of text for the layout. The count comes in as the characters offered and goes
// out as those consumed, so the check must come before it is overwritten.
void Snippet(const CtlTextMl::Style* style, const FrameRect* rect, FramePoint* offset, FrameRect* bounds,
             uint32_t* count, const char16_t* text, void* param) {
    uint32_t consumed = 0;
    FrameTextParams params{FRAME_TEXT_PARAM_BOUNDS | FRAME_TEXT_PARAM_CONSUMED | FRAME_TEXT_PARAM_CURSOR, bounds,
                           &consumed, nullptr, offset};
    FrameSize size{};
    FrameMeasureText(&size, s_frame, text, *count, rect, 0, uint32_t(style->textStyle), style->textFlags, &params);
    if (consumed > *count)
        FuzzFail(TARGET, "the text layout took more than offered", consumed, *count);
    *count = consumed;
    (void)param;
}

void Image(const CtlTextMl::Style*, HGrMaterial material, FramePoint position, FramePoint size, FramePoint,
           FramePoint, FramePoint, void*) {
    // The size test is a negated comparison so that a NaN, which compares false, fails as well.
    if (!material || !std::isfinite(position.x) || !std::isfinite(position.y) || !(size.x > 0 && size.y > 0))
        FuzzFail(TARGET, "a bad image placement", 0, 0);
}

// Assembled text takes a byte below the table's size as a piece, one from 0xF0 up as a call for a
// raw 16-bit unit, and the others as a letter. Bytes 14, 21 and 0x6E give "<li>g".
std::vector<char16_t> ReadText(FuzzReader& in, bool assembled) {
    std::vector<char16_t> text;
    if (assembled) {
        while (in.More()) {
            uint8_t b = in.Byte();
            if (b < std::size(PIECES))
                for (const char16_t* p = PIECES[b]; *p; ++p)
                    text.push_back(*p);
            else
                text.push_back(char16_t(b < 0xF0 ? u'a' + (b % 26) : in.Word16()));
        }
    } else {
        while (in.More())
            text.push_back(in.Word16());
    }
    // Inner zeros become spaces, because the readers take a zero as the end and would miss what
    // follows. The zero added after them also keeps empty input a valid string.
    for (char16_t& c : text)
        if (!c)
            c = u' ';
    text.push_back(0);
    return text;
}

int32_t Quiet(const FrameMsgHdr*, void*, void*) { return 0; }

// One whole run: the frame must exist before the markup is laid out, since Snippet measures
// against it, and everything made here is released before the frame system shuts down.
void OnStart() {
    FrameInitialize(FrameFuzzDevice());
    s_frame = FrameCreate(0, 0, 0, Quiet, 0, nullptr);
    FuzzReader in{s_data, s_size};
    // Bit 1 assembles the text from pieces, 2 passes the image callback, 4 sets a bullet and 8
    // offers the two materials. The last two are independent, so materials also come without a
    // callback and the reverse.
    const uint8_t mode = in.Byte();
    // Braces evaluate left to right, which fixes the order of the reads. Nothing sorts the values,
    // so the rectangle may be inverted or empty.
    FrameRect rect{float(in.Byte()), float(in.Byte()), float(in.Byte()) * 4, float(in.Word16())};
    // Stays within 1 to 40, never zero: byte 39 gives 40 and byte 40 gives 1.
    const float baseHeight = 1 + in.Byte() % 40;
    if (mode & 4)
        CtlTextMlSetBullet(u"bullet", {16, 16}, {0, 0}, {8, 8}, {0, 0});
    const uint32_t argb = 0xFFFFFFFF;
    HGrMaterial images[2] = {GrMaterialCreateSolid(&argb, 0, 0), GrMaterialCreateSolid(&argb, 0, 0)};
    // Text takes all the input that is left, so it has to be read after the other settings.
    std::vector<char16_t> text = ReadText(in, mode & 1);

    CtlTextMl::Style base{};
    base.textStyle = -1;
    FrameRect out{};
    CtlTextMl::Markup(&base, baseHeight, &rect, &out, text.data(), images, (mode & 8) ? 2 : 0,
                      (mode & 2) ? Image : nullptr, Snippet, nullptr);
    if (!std::isfinite(out.left) || !std::isfinite(out.bottom) || !std::isfinite(out.right) || !std::isfinite(out.top))
        FuzzFail(TARGET, "bounds not finite", 0, 0);

    // The text as one tag's parameter list.
    CtlTextMl::TagParams params{};
    // Parsing starts at the first character, whether or not that lies in a tag, and may end only
    // at the closing zero or a '>'.
    const char16_t* at = text.data();
    CtlTextMl::ConvertParamSeries(&at, &params, text.data());
    if (*at && *at != u'>')
        FuzzFail(TARGET, "the parameter list stopped inside the tag", uint32_t(at - text.data()), *at);

    for (HGrMaterial image : images)
        HandleCloseSafe(image);
    CtlTextMlClearBullet();
    FrameShutdown();
    // The id belongs to the system just shut down and must not carry over to another run.
    s_frame = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Set before the run starts, as OnStart builds its reader from them.
    s_data = data;
    s_size = size;
    FrameFuzzRunAtStart(TARGET, OnStart);
    return 0;
}
