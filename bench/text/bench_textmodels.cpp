// Laying out and building the text models of 10,000 UI strings in the
// built-in font against FreeType rendering the same strings, glyph by glyph
// from its cache of small bitmaps, into one coverage bitmap each.
#include "base/rtl/context/prop.h"
#include "engine/gr/fnt/grfont.h"
#include "engine/gr/img/imgreg.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Times turning short UI strings into drawable text, one string per iteration, with the engine's
// font code or FreeType's glyph caches. MakeStrings gives both sides the same list, which
// text_models walks round and round, with setup and teardown outside the timed loop. The engine
// builds and closes a model per string; the peer measures the string, clears a bitmap of that
// width and merges the glyphs into it.
enum Side { OURS, PEER };

constexpr uint32_t STRINGS = 10000;
constexpr const char* FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Button labels, names, numbers and short sentences of the UI, 3 to 60
// characters, the same every run.
std::vector<std::u16string> MakeStrings() {
    static const char16_t* const words[] = {u"Inventory", u"Quest",  u"Log",   u"Attack", u"Guild",  u"Party",
                                            u"Trade",     u"Accept", u"of",    u"the",    u"Skills", u"Map",
                                            u"Hero",      u"Armor",  u"Sword", u"Health", u"Energy", u"Close",
                                            u"Options",   u"Chat",   u"Ready", u"Level",  u"Gold",   u"Storage"};
    std::vector<std::u16string> out;
    // A linear congruential generator: the product wraps at 32 bits and bits 16 to 30 come out, 0
    // to 32767. The first draws are 21468, 9988 and 22117, so the first string has 1 + 21468 % 6 =
    // 1 word, words[9988 % 24] = words[4], and no number: Guild.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245 + 12345;
        return (seed >> 16) & 0x7FFF;
    };
    for (uint32_t i = 0; i < STRINGS; ++i) {
        std::u16string s;
        const uint32_t count = 1 + next() % 6;
        for (uint32_t w = 0; w < count; ++w) {
            if (w)
                s += u' ';
            s += words[next() % std::size(words)];
            if (next() % 5 == 0)
                for (char c : std::to_string(next() % 1000))
                    s += char16_t(c);
        }
        out.push_back(s);
    }
    return out;
}

// FreeType's cache manager calls this when it needs the face opened, and closes the face itself.
// The id is ignored, as there is one font.
FT_Error OpenFace(FTC_FaceID, FT_Library library, FT_Pointer, FT_Face* face) {
    return FT_New_Face(library, FONT_FILE, 0, face);
}

void text_models(benchmark::State& state, Side side) {
    const std::vector<std::u16string> strings = MakeStrings();
    // Counts characters and not pixels, so the reported rate is characters per second.
    uint64_t pixels = 0;
    uint32_t i = 0;
    if (side == OURS) {
        PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE | PROP_CREATE_NO_MODULE_STATE);
        PropContextSet(context);
        ImgRegisterAll();
        HGrFont font = GrFontCreateDefault();
        const GrVector3 pos{10, 10, 0};
        const GrRectF clip{0, 0, 2000, 2000};
        const uint32_t argb = 0xFFFFFFFF;
        for (auto _ : state) {
            const std::u16string& s = strings[i++ % STRINGS];
            HGrModel model = GrFontBuildModel(font, s.data(), uint32_t(s.size()), 21, &pos, &clip, &argb, 0);
            // Closing the model keeps the call: no DoNotOptimize, whose
            // read-write form on a pointer lets this compiler's sanitizer
            // build hand the loop a stale register (the handle read as 1).
            HandleClose(model);
            pixels += s.size();
        }
        // The font goes while its context is still current, and the context stops being current
        // before it is destroyed.
        HandleClose(font);
        PropContextSet(nullptr);
        PropContextDestroy(context);
    } else {
        FT_Library library = nullptr;
        FTC_Manager manager = nullptr;
        FTC_SBitCache cache = nullptr;
        FTC_CMapCache cmap = nullptr;
        // A nonzero result is an error, so the chain stops at the first failure; both caches need
        // the manager made before them.
        if (FT_Init_FreeType(&library) || FTC_Manager_New(library, 0, 0, 0, OpenFace, nullptr, &manager) ||
            FTC_SBitCache_New(manager, &cache) || FTC_CMapCache_New(manager, &cmap)) {
            state.SkipWithError("FreeType did not start");
            return;
        }
        FTC_ImageTypeRec type{};
        type.face_id = nullptr;
        type.width = 0;
        type.height = 16;   // the pixel size that fills a 21-row cell
        type.flags = FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT;
        constexpr int ROWS = 21, BASELINE = 16;
        std::vector<uint8_t> bitmap;
        for (auto _ : state) {
            const std::u16string& s = strings[i++ % STRINGS];
            // The width first, then the glyphs into a cleared bitmap.
            int width = 1;
            for (char16_t c : s) {
                FTC_SBit sbit = nullptr;
                // -1 selects the face's current charmap; a character the font lacks maps to glyph
                // 0.
                const FT_UInt index = FTC_CMapCache_Lookup(cmap, nullptr, -1, c);
                if (!FTC_SBitCache_Lookup(cache, &type, index, &sbit, nullptr))
                    width += sbit->xadvance;
            }
            bitmap.assign(size_t(width) * ROWS, 0);
            int pen = 0;
            for (char16_t c : s) {
                // Looked up again because, with no node requested, a bitmap is valid only until
                // the next cache lookup. A failed glyph leaves the pen where it is, which matches
                // the width pass.
                FTC_SBit sbit = nullptr;
                const FT_UInt index = FTC_CMapCache_Lookup(cmap, nullptr, -1, c);
                if (FTC_SBitCache_Lookup(cache, &type, index, &sbit, nullptr))
                    continue;
                // sbit->top counts rows up from the baseline: with a top of 12 the glyph starts at
                // row 16 - 12 = 4.
                const int top = BASELINE - sbit->top;
                for (int r = 0; r < sbit->height; ++r) {
                    const int y = top + r;
                    if (y < 0 || y >= ROWS)
                        continue;
                    const uint8_t* in = sbit->buffer + r * sbit->pitch;
                    uint8_t* out = bitmap.data() + size_t(y) * width;
                    for (int x = 0; x < sbit->width; ++x) {
                        // A glyph can reach left of the pen or past its advance, so col may fall
                        // outside the bitmap and is checked. Where glyphs overlap, the larger
                        // coverage stays.
                        const int col = pen + sbit->left + x;
                        if (col >= 0 && col < width)
                            out[col] = std::max(out[col], in[x]);
                    }
                }
                pen += sbit->xadvance;
            }
            benchmark::DoNotOptimize(bitmap.data());
            pixels += s.size();
        }
        // Destroys the caches and the face too, so it comes before the library is closed.
        FTC_Manager_Done(manager);
        FT_Done_FreeType(library);
    }
    state.SetItemsProcessed(int64_t(pixels));
}

}  // namespace

BENCHMARK_CAPTURE(text_models, peer, PEER);
BENCHMARK_CAPTURE(text_models, ours, OURS);
