// Font range bytes (downloaded content) through the glyph reader, the range
// hashing, the preparation that kerns, the layout walk that measures and the
// text model that draws the glyphs band by band onto the glyph sheets. The
// first bytes choose the range's first character, the cell, the text flags
// and (the flag word's top bits) the model's height and clip; the rest is the
// range's data.
#include "core/error/error.h"
#include "engine/gr/fnt/grfontint.h"
#include "engine/gr/img/imgreg.h"
#include "base/rtl/context/prop.h"
#include "testing/fuzz_input.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr const char* TARGET = "fuzz_font_file";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Fonts are made on the interactive context; the default one must be
    // current again when the process exits.
    static PropContext* const s_context = [] {
        ErrorSetAssertHandler(FuzzAbortOnAssert);
        ImgRegisterAll();
        return PropContextCreate(PROP_CREATE_INTERACTIVE | PROP_CREATE_NO_MODULE_STATE);
    }();
    PropContextSet(s_context);
    FuzzReader in{data, size};
    const uint32_t first = 0x21 + in.Byte() * 0x101u % 0xFF00;
    GrDims cell{uint32_t(in.Byte() % 64), uint32_t(in.Byte() % 130)};
    const uint16_t word = in.Word16();
    const uint32_t flags = word & 0x1FF;
    const uint32_t clipMode = (word >> 9) & 3;
    const float modelHeight = float(1 + ((word >> 11) & 31) * 3);
    HGrFont font = GrFontCreate(0, &cell);
    const uint8_t* rest = data + (in.at < size ? in.at : size);
    const uint32_t bytes = uint32_t(size - size_t(rest - data));
    GrFontAddBuiltInRange(font, first, rest, bytes);
    const FontRange& range = FontGet(font)->ranges[0];
    if (range.termChar > 0x10000 || range.termChar < first)
        FuzzFail(TARGET, "a range beyond its characters", first, range.termChar);

    // Every hashed glyph reads whole within the data.
    uint32_t index = ~0u;
    std::vector<FontGlyph> glyphs;
    while (const FontGlyph* g = const_cast<FontGlyphTable&>(range.glyphs).Next(&index))
        glyphs.push_back(*g);
    for (const FontGlyph& g : glyphs) {
        FontRleReader reader;
        if (!FontGlyphBegin(FontGet(font), &g, &reader))
            FuzzFail(TARGET, "a hashed glyph that does not begin", g.ch, g.dataOffset);
        uint8_t c = 0;
        uint32_t pixels = 0, n = 0, expect = reader.m_width * reader.m_height;
        while (reader.ReadSpan(&c, &n))
            pixels += n;
        if (reader.Failed() || pixels != expect || reader.End() > range.data.data() + range.data.size())
            FuzzFail(TARGET, "a hashed glyph that does not read whole", g.ch, pixels);
    }

    std::u16string text;
    for (uint32_t ch = first; ch < range.termChar + 2 && text.size() < 64; ++ch)
        text.push_back(char16_t(ch));
    text.push_back(u' ');
    text.push_back(u'_');
    uint32_t chars = 0;
    float width = 0;
    GrFontMeasureText(font, text.c_str(), uint32_t(text.size()), 1e6f, 16, flags, &chars, &width);
    if (chars > text.size() || !(width >= 0))
        FuzzFail(TARGET, "a measure beyond the text", chars, uint32_t(text.size()));
    GrFontMeasureText(font, text.c_str(), uint32_t(text.size()), 7.5f, 3, flags, &chars, nullptr);

    // The whole text as a model: without a clip, inside one, cut at the
    // left and top, and wholly outside.
    const GrRectF clips[] = {{-1e6f, -1e6f, 1e6f, 1e6f}, {3.5f, 2, 40.25f, modelHeight * 0.6f}, {1e5f, 0, 2e5f, 1}};
    const GrVector3 pos{0, 0, 0};
    const uint32_t argb = 0xFF80C0E0;
    HGrModel model = GrFontBuildModel(font, text.c_str(), uint32_t(text.size()), modelHeight, &pos,
                                      clipMode ? &clips[clipMode - 1] : nullptr, &argb, flags);
    if (!model)
        FuzzFail(TARGET, "no text model", uint32_t(text.size()), flags);
    HandleClose(model);
    HandleClose(font);
    PropContextSet(nullptr);
    return 0;
}
