// Font sources chosen by name (see grfont.h).
#include "engine/gr/fnt/grfont.h"

#include "core/error/error.h"
#include "engine/gr/fnt/grfontint.h"

#include <cstring>

namespace {

// Entries are positional and must keep the member order of GrFontSource.
const GrFontSource GLYPHS = {FontGlyphsCreate,      FontGlyphsCreateDefault,   FontGlyphsAddRange,
                             FontGlyphsGetCellDims, FontGlyphsMeasureText,     FontGlyphsBuildModel,
                             FontGlyphsUnloadIdleRanges, FontGlyphsEndFrame};

// Holds bare pointers: the name and the source must outlive the table.
struct FontSourceEntry {
    const char* name;
    const GrFontSource* source;
};

// Registrations come from static initialisers of other files: the table is
// made on first use.
struct FontSourceTable {
    // Entry 0 is present from the start, so Current() has a fallback even when nothing has
    // registered.
    FontSourceEntry entries[GR_FONT_SOURCES_MAX] = {{"glyphs", &GLYPHS}};
    uint32_t count = 1;
    // Points into entries, which never move, so later registrations leave it valid. Null means no
    // choice has been made yet.
    const FontSourceEntry* selected = nullptr;
};

FontSourceTable& Table() {
    static FontSourceTable s_table;
    return s_table;
}

const FontSourceEntry* Find(const char* name) {
    FontSourceTable& table = Table();
    for (uint32_t i = 0; i < table.count; ++i)
        if (!std::strcmp(table.entries[i].name, name))
            return &table.entries[i];
    return nullptr;
}

// Settles the choice on first use and keeps it: "fixed" if registered by then, else entry 0. A
// "fixed" registered afterwards is not picked up until a selection is made or reset through
// GrFontSelectSource.
const FontSourceEntry& Current() {
    FontSourceTable& table = Table();
    if (!table.selected) {
        const FontSourceEntry* fixed = Find("fixed");
        table.selected = fixed ? fixed : &table.entries[0];
    }
    return *table.selected;
}

const GrFontSource& Source() { return *Current().source; }

}  // namespace

void GrFontRegisterSource(const char* name, const GrFontSource* source) {
    ASSERT_MSG(name && source, "name && source");
    FontSourceTable& table = Table();
    for (uint32_t i = 0; i < table.count; ++i)
        if (!std::strcmp(table.entries[i].name, name)) {
            // Replacing the source in place keeps selected valid, so if this entry is the selected
            // one, the next call already goes to the new source.
            table.entries[i].source = source;
            return;
        }
    ASSERT_MSG(table.count < GR_FONT_SOURCES_MAX, "count < GR_FONT_SOURCES_MAX");
    table.entries[table.count++] = {name, source};
}

// Null drops the choice, and the next use runs the default rule in Current() again. An unknown
// name returns false and leaves the selection as it was.
bool GrFontSelectSource(const char* name) {
    if (!name) {
        Table().selected = nullptr;
        return true;
    }
    const FontSourceEntry* entry = Find(name);
    if (!entry)
        return false;
    Table().selected = entry;
    return true;
}

// Asking for the name also settles the default when nothing is selected yet.
const char* GrFontGetSource() { return Current().name; }

HGrFont GrFontCreate(uint32_t automatic, const GrDims* cellDims) { return Source().create(automatic, cellDims); }

HGrFont GrFontCreateDefault() { return Source().createDefault(); }

// Like the other forwarders, this looks up the source at each call: a handle goes to the source
// selected now, not to the one that created it. Changing the selection while fonts are open
// therefore hands their handles to a different source.
void GrFontAddRange(HGrFont font, uint32_t first, uint32_t termChar, const char16_t* fileName) {
    Source().addRange(font, first, termChar, fileName);
}

GrDims GrFontGetCellDims(HGrFont font) { return Source().getCellDims(font); }

void GrFontMeasureText(HGrFont font, const char16_t* text, uint32_t length, float widthLimit, float height,
                       uint32_t flags, uint32_t* outChars, float* outWidth) {
    Source().measureText(font, text, length, widthLimit, height, flags, outChars, outWidth);
}

HGrModel GrFontBuildModel(HGrFont font, const char16_t* text, uint32_t count, float height,
                          const GrVector3* position, const GrRectF* clip, const uint32_t* argb,
                          uint32_t fontFlags) {
    return Source().buildModel(font, text, count, height, position, clip, argb, fontFlags);
}

void GrFontUnloadIdleRanges() { Source().unloadIdleRanges(); }

// Reaches the selected source alone; other registered sources get no end-of-frame call from here.
void GrFontEndFrame() { Source().endFrame(); }
