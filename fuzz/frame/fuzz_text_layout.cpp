// Text layout: any UTF-16 text, laid out in any rectangle with any style,
// layout flags, font flags, glyph widths and cursor, measured and drawn.
// The layout must end, consume no more than the text, account for every
// consumed character in its lines, keep each line inside the text and make
// one model per line; nothing may be left when the frame system shuts down.
#include "core/error/error.h"
#include "base/rtl/mem/array.h"
#include "engine/frame/frame.h"
#include "engine/frame/frame_text.h"
#include "engine/gr/fnt/grfontfixed_testing.h"
#include "testing/fuzz_input.h"

#include "frame_fuzz_session.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* what, uint32_t a, uint32_t b) { FuzzFail("fuzz_text_layout", what, a, b); }

const uint8_t* s_data = nullptr;
size_t s_size = 0;

// Font 0 and 1 of language 0: the cells come from the input.
void RegisterFonts(FuzzReader& in) {
    static const char16_t* const files[] = {u"f0", u"f1"};
    static const FrameFontRange ranges[] = {{0x21, 0x7F}, {0x80, 0xFFFF}};
    for (uint32_t index = 0; index < 2; ++index) {
        GrDims cell{in.Byte() % 40u, 1u + in.Byte() % 64u};
        FrameRegisterFont(0, 0, index, in.Byte() & 0x1FF, cell, 2, files, ranges);
    }
    for (uint32_t style = 0; style < 3; ++style)
        FrameSetTextStyleData(style, in.Byte() % 3, in.Word16() & 0x1FF, 0xFF000000u | in.Word16(), u"s");
}

void CheckLayout(FrameId frame, FuzzReader& in, const std::vector<char16_t>& text) {
    uint8_t mode = in.Byte();
    // Rects within the UI's range: corners in -32768..32767 units.
    float left = float(int16_t(in.Word16()));
    float bottom = float(int16_t(in.Word16()));
    float width = float(in.Word16()) / float(1 + (in.Byte() & 15));
    float height = float(in.Word16()) / float(1 + (in.Byte() & 15));
    if (mode & 0x80)
        height = 200000;   // "unlimited"
    FrameRect rect{left, bottom, left + width, bottom + height};
    uint32_t layoutFlags = in.Byte() & 0x1F;
    uint32_t style = in.Byte() % 5;
    if (style == 4)
        style = FRAME_TEXT_STYLE_DEFAULT;
    uint32_t fontFlags = in.Word16() & 0x1FF;
    uint32_t argb = (mode & 0x40) ? 0 : 0x80000000u | in.Word16();
    FramePoint cursor{float(in.Byte()), -float(in.Byte())};
    uint32_t count = text.size() - 1;
    if (mode & 0x20)
        count = uint32_t(-1);
    else if (mode & 0x10)
        count = in.Byte() % (count + 1);

    uint32_t consumed = 0;
    FrameRect bounds{};
    TArray<FrameTextLine> lines;
    FrameTextParams params{FRAME_TEXT_PARAM_BOUNDS | FRAME_TEXT_PARAM_CONSUMED | FRAME_TEXT_PARAM_LINES, &bounds,
                           &consumed, &lines, &cursor};
    if (mode & 0x08)
        params.flags |= FRAME_TEXT_PARAM_CURSOR;
    TArray<HGrModel> models;
    FrameDrawText(frame, text.data(), count, &rect, layoutFlags, style, fontFlags, argb, &params, &models);

    uint32_t length = 0;
    while (text[length])
        ++length;
    uint32_t available = count == uint32_t(-1) ? length : count;
    if (consumed > available)
        Fail("consumed more than the text", consumed, available);
    if (models.Count() != lines.Count())
        Fail("models and lines differ", models.Count(), lines.Count());
    // At most one empty line (an indented first line whose word moved on).
    if (lines.Count() > consumed + 1)
        Fail("more lines than characters", lines.Count(), consumed);
    uint32_t sum = 0;
    for (const FrameTextLine& line : lines) {
        uint32_t offset = uint32_t(line.text - text.data());
        if (line.text < text.data() || offset != sum)
            Fail("a line starts off the text", offset, sum);
        if (line.drawn > line.consumed)
            Fail("a line draws past what it consumed", line.drawn, line.consumed);
        sum += line.consumed;
        if (offset + line.drawn > available)
            Fail("a line draws past the text", offset + line.drawn, available);
    }
    if (sum != consumed)
        Fail("lines and consumed differ", sum, consumed);
    for (HGrModel model : models)
        HandleClose(model);

    FrameSize size{};
    FrameMeasureText(&size, frame, text.data(), count, &rect, layoutFlags, style, fontFlags, nullptr);
    if (!(size.width >= 0 && size.height >= 0))
        Fail("a negative size", 0, 0);
}

int32_t Quiet(const FrameMsgHdr*, void*, void*) { return 0; }

void OnStart() {
    FrameInitialize(FrameFuzzDevice());
    FuzzReader in{s_data, s_size};
    RegisterFonts(in);
    // Glyph widths of a few characters, 0 included.
    for (uint32_t i = 0, n = in.Byte() % 8; i < n; ++i) {
        char16_t c = char16_t(in.Word16());
        GrFontFixedSetAdvance(c, in.Byte() % 200);
    }
    FrameId frame = FrameCreate(0, 0, 0, Quiet, 0, nullptr);
    size_t header = in.at + 24 * 4;
    std::vector<char16_t> text;
    for (size_t i = header; i + 1 < s_size; i += 2)
        text.push_back(char16_t(s_data[i] | s_data[i + 1] << 8));
    text.push_back(0);
    for (int round = 0; round < 4; ++round)
        CheckLayout(frame, in, text);
    FrameShutdown();
    FrameTextStylesClear();
    FrameFontRegistryClear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GrFontFixedResetAdvances();
    s_data = data;
    s_size = size;
    FrameFuzzRunAtStart("fuzz_text_layout", OnStart);
    return 0;
}
