// Fonts: character ranges, their loading and unloading, glyph lookup and
// the preparation that derives spacing and kerning from the glyphs.
#include "engine/gr/fnt/grfontint.h"

#include "engine/gr/fnt/fontcolor.h"
#include "engine/gr/fnt/grfontbuiltin.h"

#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "base/rtl/context/prop.h"
#include "base/rtl/context/clienttime.h"
#include "core/error/error.h"
#include "engine/gr/device/grdevice.h"
#include "engine/gr/device/grperf.h"

#include <algorithm>

namespace {

constexpr uint32_t TAG_FONT = HandleTag("grfo");

// Moves only in FontGlyphsEndFrame, so range uses within one frame get the same time stamp.
uint32_t s_frameTime = 0;
uint32_t s_created = 0;

std::vector<CGrFont*>& AllFonts() {
    static std::vector<CGrFont*> s_fonts;
    return s_fonts;
}

// Hashes the glyphs of a range's data, one character after another. The
// data is outside input: a glyph that is broken or lies at or above
// termChar ends the range there, and its characters have no glyph.
void HashGlyphs(FontRange* range, uint32_t rangeIndex) {
    const uint8_t* begin = range->data.data();
    const uint8_t* end = begin + range->data.size();
    uint32_t offset = 0;
    uint32_t ch = range->first;
    while (offset < range->data.size()) {
        // The second test guards the 16-bit glyph key: with termChar 0x10000, character 0x10000
        // would otherwise wrap to 0.
        if (ch >= range->termChar || ch > 0xFFFF) {
            LogMsg(LOG_SEVERITY_ERROR, "Font range 0x%x - 0x%x holds more glyphs than characters", range->first,
                   range->termChar);
            return;
        }
        FontRleReader reader;
        // Skip with all ones returns false for whole glyphs too, so its result is dropped and
        // Failed() decides.
        if (!reader.Begin(begin + offset, end) || (reader.Skip(~0u), reader.Failed())) {
            LogMsg(LOG_SEVERITY_ERROR, "Font range 0x%x - 0x%x: the glyph of 0x%x is broken", range->first,
                   range->termChar, ch);
            return;
        }
        FontGlyph glyph{};
        glyph.dataOffset = offset;
        glyph.rangeIndex = rangeIndex;
        range->glyphs.Add(uint16_t(ch), glyph);
        // The reader's end is rounded up to a byte, where the next glyph's header begins.
        offset = uint32_t(reader.End() - begin);
        ++ch;
    }
}

// Makes sure a range's glyphs are in memory and stamps its use. Only pending and unloaded ranges
// read their file; a failed one is not tried again, so a missing file costs one attempt and one
// log line.
void GrFontLoadRange(CGrFont* font, uint32_t index) {
    FontRange& range = font->ranges[index];
    if (range.state == FONT_RANGE_LOADED || range.state == FONT_RANGE_FAILED || range.state == FONT_RANGE_BUILT_IN) {
        range.lastUse = s_frameTime;
        return;
    }
    range.lastUse = s_frameTime;
    HFile file = FileOpen(range.fileName.c_str(), FILE_OPEN_READ, nullptr);
    if (!file) {
        LogMsg(LOG_SEVERITY_ERROR, "Failed to load font range 0x%x - 0x%x", range.first, range.termChar);
        range.state = FONT_RANGE_FAILED;
        return;
    }
    uint32_t bytes = 0;
    const void* data = FileLock(file, &bytes);
    if (data)
        range.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
    FileUnlock(file, data);
    HandleClose(file);
    HashGlyphs(&range, index);
    // The new glyphs have no kerning profiles until GrFontPrepare runs.
    font->dirty = 1;
    range.state = FONT_RANGE_LOADED;
}

// Basic Latin letters and U+00C0 to U+017F get a profile from their pixels; other characters are
// treated as plain boxes.
bool IsKernedChar(uint32_t ch) {
    return (ch >= 0x41 && ch <= 0x5A) || (ch >= 0x61 && ch <= 0x7A) || (ch >= 0xC0 && ch <= 0x17F);
}

HGrFont MakeFont(const GrDims& cell) {
    ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()");
    auto* font = new CGrFont;
    ++s_created;
    font->cell = cell;
    font->desc.autoFlags = FONT_AUTO_SPACING | FONT_AUTO_SPACE_WIDTH;
    font->desc.levels[0] = 0;
    font->desc.levels[1] = font->desc.levels[2] = font->desc.levels[3] = 255;
    return HandleCreate(font, "HGrFont", TAG_FONT, nullptr, nullptr);
}

FontRange& AppendRange(CGrFont* font) {
    // Forgets the lookup shortcuts, so the next search walks the ranges in order. The reference
    // returned is good only until another range is appended, which may move them all.
    font->recent = font->previous = -1;
    return font->ranges.emplace_back();
}

}  // namespace

CGrFont::CGrFont() {
    // The fonts join the device's frame end with their first font: the
    // clock and sheet count, then the ramps' ageing.
    if (AllFonts().empty()) {
        IGrDeviceSetHook(GR_HOOK_FONT_END_FRAME, [](uint32_t) { GrFontEndFrame(); });
        IGrDeviceSetHook(GR_HOOK_AGE_GLYPH_PAGES, [](uint32_t) { FontRampTrim(false); });
    }
    AllFonts().push_back(this);
    FontSheetCacheAddRef();
}

CGrFont::~CGrFont() {
    // Comes before the release, which destroys the shared sheets when this is the last font.
    FontRampTrim(true);
    FontSheetCacheRelease();
    auto& fonts = AllFonts();
    fonts.erase(std::find(fonts.begin(), fonts.end(), this));
}

// Returns null for a zero handle after asserting, so callers test the result as well.
CGrFont* FontGet(HGrFont font) {
    CRefObject* object = font ? HandleGetObject(font, TAG_FONT) : nullptr;
    ASSERT_MSG(object, "fontPtr");
    return static_cast<CGrFont*>(object);
}

uint32_t FontNow() { return s_frameTime; }
uint32_t FontCreateCount() { return s_created; }

HGrFont FontGlyphsCreate(uint32_t, const GrDims* cellDims) {
    ASSERT_MSG(cellDims, "cellDims");
    return MakeFont(*cellDims);
}

HGrFont FontGlyphsCreateDefault() {
    HGrFont font = MakeFont({18, 21});
    GrFontAddBuiltInRange(font, FONT_BUILT_IN_FIRST, FONT_BUILT_IN_DATA, FONT_BUILT_IN_BYTES);
    return font;
}

void FontGlyphsAddRange(HGrFont font, uint32_t first, uint32_t termChar, const char16_t* fileName) {
    CGrFont* f = FontGet(font);
    ASSERT_MSG(fileName, "fileName");
    if (!f || !fileName)
        return;
    FontRange& range = AppendRange(f);
    range.state = FONT_RANGE_PENDING;
    range.fileName = fileName;
    range.first = first;
    range.termChar = termChar;
    range.lastUse = s_frameTime;
    // One slot per character plus one: 0x41 to 0x5B gives 27. An empty or reversed range gets 1
    // instead of wrapping to a huge count.
    range.glyphs.SetSlots(termChar > first ? termChar - first + 1 : 1);
}

void GrFontAddBuiltInRange(HGrFont font, uint32_t first, const uint8_t* data, uint32_t bytes) {
    CGrFont* f = FontGet(font);
    if (!f)
        return;
    FontRange& range = AppendRange(f);
    range.state = FONT_RANGE_BUILT_IN;
    range.first = first;
    // The data does not say how many characters it holds, so the range starts as wide as possible
    // and shrinks once the glyphs are counted.
    range.termChar = 0x10000;
    range.lastUse = s_frameTime;
    range.data.assign(data, data + bytes);
    HashGlyphs(&range, uint32_t(f->ranges.size() - 1));
    uint32_t count = 0;
    uint32_t index = ~0u;
    while (range.glyphs.Next(&index))
        ++count;
    // Glyphs are hashed for consecutive characters, so 95 of them from 0x20 end the range at 0x7F.
    range.termChar = first + count;
    f->dirty = 1;
}

GrDims FontGlyphsGetCellDims(HGrFont font) {
    CGrFont* f = FontGet(font);
    return f ? f->cell : GrDims{};
}

const FontGlyph* GrFontFindGlyph(HGrFont font, uint32_t ch) {
    CGrFont* f = FontGet(font);
    return f ? FontFindGlyph(f, ch) : nullptr;
}

// Finds the range that covers the character and loads it if need be. The search stops at that
// range: when it has no such glyph the result is null, and later ranges are not asked. A space has
// no glyph even where a range's file contains one.
const FontGlyph* FontFindGlyph(CGrFont* f, uint32_t ch) {
    if (ch == 32)
        return nullptr;
    auto lookup = [&](int32_t index) {
        GrFontLoadRange(f, uint32_t(index));
        return f->ranges[size_t(index)].glyphs.Find(ch);
    };
    if (f->recent >= 0 && f->ranges[size_t(f->recent)].Covers(ch))
        return lookup(f->recent);
    // Remembering two ranges spares text that alternates between them the full search; the swap
    // keeps the latest hit in front.
    if (f->previous >= 0 && f->ranges[size_t(f->previous)].Covers(ch)) {
        std::swap(f->recent, f->previous);
        return lookup(f->recent);
    }
    for (size_t i = 0; i < f->ranges.size(); ++i) {
        if (f->ranges[i].Covers(ch)) {
            f->previous = f->recent;
            f->recent = int32_t(i);
            return lookup(f->recent);
        }
    }
    return nullptr;
}

// Starts a reader on a glyph found earlier. Its range must still hold its data, because the glyph
// stores only an offset into it; the reader is bounded by the end of the range's data, not of the
// glyph.
bool FontGlyphBegin(const CGrFont* font, const FontGlyph* glyph, FontRleReader* reader) {
    const FontRange& range = font->ranges[glyph->rangeIndex];
    const uint8_t* data = range.data.data();
    return reader->Begin(data + glyph->dataOffset, data + range.data.size());
}

// Derives the kerning threshold, every glyph's profile and the automatic spacing. It is meant to
// run only after ranges were added or loaded, and it goes over all ranges again, not just the new
// ones.
void GrFontPrepare(HGrFont font) {
    CGrFont* f = FontGet(font);
    if (!f)
        return;
    ASSERT_MSG(f->dirty, "m_dirty");
    f->dirty = 0;
    FontDescription& d = f->desc;
    // Uses levels[1] as it was set, before the next line raises it to at least levels[0]. The
    // default levels 0 and 255 give 127.
    d.kernThreshold = (uint32_t(d.levels[0]) + d.levels[1]) / 2;
    d.levels[1] = std::max(d.levels[1], d.levels[0]);
    d.levels[3] = std::max(d.levels[3], d.levels[2]);
    for (FontRange& range : f->ranges) {
        uint32_t index = ~0u;
        while (FontGlyph* glyph = range.glyphs.Next(&index)) {
            FontRleReader reader;
            // The glyphs were read whole when they were hashed.
            if (!FontGlyphBegin(f, glyph, &reader)) {
                glyph->profile.SetBox(0);
                continue;
            }
            if (IsKernedChar(glyph->ch)) {
                uint32_t used = reader.m_top + reader.m_height;
                // Empty cell rows under the glyph: cell height 21, top 4 and height 12 leave 5. A
                // glyph reaching below the cell gives 0 rather than wrapping.
                uint32_t below = f->cell.y > used ? f->cell.y - used : 0;
                glyph->profile.Compute(&reader, reader.m_top, below, d.kernThreshold);
            } else {
                glyph->profile.SetBox(reader.m_width);
            }
        }
    }
    // Both divisions round up: a cell 21 high gets a spacing of 1 and a space width of 6.
    if (d.autoFlags & FONT_AUTO_SPACING)
        d.spacing = (f->cell.y + 23) / 24;
    if (d.autoFlags & FONT_AUTO_SPACE_WIDTH)
        d.spaceWidth = (f->cell.y + 3) / 4;
}

void FontGlyphsUnloadIdleRanges() {
    for (CGrFont* font : AllFonts()) {
        for (FontRange& range : font->ranges) {
            // The unsigned difference stays right when the millisecond clock wraps. Built-in
            // ranges have no file to be read from again, so they are kept.
            if (range.state == FONT_RANGE_LOADED && s_frameTime - range.lastUse > FONT_RANGE_IDLE_MS) {
                // The glyphs go together with the data their offsets point into; the next lookup
                // reads the file anew. Swapping with an empty vector gives the memory back, which
                // clear() would not.
                range.glyphs.Clear();
                std::vector<uint8_t>().swap(range.data);
                range.state = FONT_RANGE_UNLOADED;
            }
        }
    }
}

void FontGlyphsEndFrame() {
    IGrPerfCount(GR_COUNTER_FONT, FontSheetCount());
    s_frameTime = TimeGetMs();
}
