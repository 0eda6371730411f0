// The product's fonts: outlines rendered by FreeType from the face that
// fontconfig chooses for the description (DejaVu on a machine set up by
// scripts/setup), anti-aliased into the memory bitmaps.
//
// Measuring and drawing agree exactly: every unit advances the pen by its
// glyph's advance rounded to whole pixels, the same figure both report, and
// kerning is left out (the callers measure unit by unit). The low surrogate
// of a pair and control characters advance by nothing.
#include "sys/gdi/font_backend.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// A rendered glyph: its advance and its coverage, placed relative to the pen
// on the baseline.
struct Glyph {
    int32_t advance = 0;
    int32_t left = 0, top = 0;   // of the coverage, from the pen and up from the baseline
    int32_t width = 0, rows = 0;
    std::vector<uint8_t> coverage;
};

struct FtFont {
    std::mutex lock;   // the face and the cache are used from any drawing thread
    FT_Face face = nullptr;
    int32_t ascent = 0;
    int32_t height = 0;
    bool embolden = false;
    bool oblique = false;
    std::unordered_map<uint32_t, Glyph> glyphs;
};

// The library and fontconfig: making and ending faces is not safe from two
// threads at once.
std::mutex s_libraryLock;
FT_Library s_library = nullptr;
bool s_libraryFailed = false;

FT_Library Library() {
    if (!s_library && !s_libraryFailed) {
        s_libraryFailed = FT_Init_FreeType(&s_library) != 0 || !FcInit();
        if (s_libraryFailed)
            s_library = nullptr;
    }
    return s_library;
}

bool SameName(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string Utf8(const char16_t* text) {
    std::string out;
    for (int i = 0; i < SYS_FACE_CHARS && text[i]; ++i) {
        uint32_t c = text[i];
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | c >> 12);
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The families to ask fontconfig for, most wanted first. The faces the
// program names come from another system; those it is known to mean are
// asked for by kind, and every request ends in DejaVu's face of that kind.
std::vector<std::string> Families(const SysFontDesc& desc) {
    static const char* const s_mono[] = {"Courier New", "Courier", "Lucida Console", "Consolas", "Fixedsys",
                                         "Terminal"};
    static const char* const s_serif[] = {"Times New Roman", "Times", "Georgia", "MS Serif"};
    static const char* const s_sans[] = {"MS Shell Dlg", "MS Shell Dlg 2", "MS Sans Serif", "System",
                                         "Tahoma", "Segoe UI", "Microsoft Sans Serif"};
    const std::string face = Utf8(desc.faceName);
    const uint8_t family = desc.pitchAndFamily & 0xF0;
    const bool fixedPitch = (desc.pitchAndFamily & 0x3) == 1;
    enum { SANS, SERIF, MONO } kind = fixedPitch || family == 0x30 ? MONO : family == 0x10 ? SERIF : SANS;
    bool known = false;
    for (const char* name : s_mono)
        if (SameName(face, name))
            kind = MONO, known = true;
    for (const char* name : s_serif)
        if (SameName(face, name))
            kind = SERIF, known = true;
    for (const char* name : s_sans)
        if (SameName(face, name))
            kind = SANS, known = true;
    std::vector<std::string> families;
    if (!face.empty() && !known)
        families.push_back(face);
    families.push_back(kind == MONO ? "DejaVu Sans Mono" : kind == SERIF ? "DejaVu Serif" : "DejaVu Sans");
    families.push_back(kind == MONO ? "monospace" : kind == SERIF ? "serif" : "sans-serif");
    return families;
}

int FcWeight(uint32_t weight) {
    if (weight == 0)
        weight = SYS_FW_NORMAL;
    return FcWeightFromOpenType(int(std::min<uint32_t>(weight, 1000)));
}

// The face fontconfig picks, sized for the description; null when there is
// none (no fonts at all, or a file FreeType cannot read).
FtFont* OpenFont(const SysFontDesc& desc) {
    std::lock_guard<std::mutex> hold(s_libraryLock);
    FT_Library library = Library();
    if (!library)
        return nullptr;
    FcPattern* pattern = FcPatternCreate();
    for (const std::string& family : Families(desc))
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeight(desc.weight));
    FcPatternAddInteger(pattern, FC_SLANT, desc.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return nullptr;
    FcChar8* file = nullptr;
    int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPatternGetString(match, FC_FILE, 0, &file);
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(match, FC_SLANT, 0, &slant);
    FT_Face face = nullptr;
    const bool opened = file && FT_New_Face(library, reinterpret_cast<const char*>(file), index, &face) == 0;
    const int wantedWeight = FcWeight(desc.weight);
    FcPatternDestroy(match);
    if (!opened)
        return nullptr;
    if (!FT_IS_SCALABLE(face) || FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
        FT_Done_Face(face);
        return nullptr;
    }

    // A negative height is the characters' (the em), a positive one the
    // cell's (ascent and descent together), 0 a cell of 16.
    const int32_t asked = desc.height == 0 ? 16 : desc.height;
    const double units = double(face->units_per_EM);
    const double cellUnits = std::max(1.0, double(face->ascender) - double(face->descender));
    int32_t em = asked < 0 ? -int32_t(std::max<int64_t>(asked, -4096))
                           : int32_t(std::lround(std::min(asked, 4096) * units / cellUnits));
    em = std::max(em, 1);
    // A cell height is what the caller gets, never more: the em shrinks
    // until ascent and descent, rounded out, fit it.
    int32_t ascent = 0, height = 0;
    for (;; --em) {
        if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(em)) != 0) {
            FT_Done_Face(face);
            return nullptr;
        }
        const FT_Size_Metrics& m = face->size->metrics;
        ascent = int32_t((m.ascender + 63) >> 6);
        height = ascent + int32_t((-m.descender + 63) >> 6);
        if (asked < 0 || height <= asked || em == 1)
            break;
    }
    auto* font = new FtFont;
    font->face = face;
    font->ascent = ascent;
    // The cell asked for is the line's height, whatever the rounding left.
    font->height = asked > 0 ? asked : height;
    font->height = std::max(font->height, 1);
    font->embolden = wantedWeight >= FC_WEIGHT_DEMIBOLD && weight < FC_WEIGHT_DEMIBOLD;
    font->oblique = desc.italic && slant == FC_SLANT_ROMAN;
    return font;
}

void CloseFont(FtFont* font) {
    std::lock_guard<std::mutex> hold(s_libraryLock);
    FT_Done_Face(font->face);
    delete font;
}

bool IsHigh(char16_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool IsLow(char16_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

// The code point that unit i starts, or 0 for a unit that draws nothing
// (the low half of a pair, a control character).
uint32_t CodePointAt(const char16_t* text, int32_t count, int32_t i) {
    const char16_t unit = text[i];
    if (unit < 0x20 || (unit >= 0x7F && unit < 0xA0))
        return 0;
    if (IsHigh(unit) && i + 1 < count && IsLow(text[i + 1]))
        return 0x10000 + ((uint32_t(unit) - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
    if (IsLow(unit) && i > 0 && IsHigh(text[i - 1]))
        return 0;
    if (IsHigh(unit) || IsLow(unit))
        return 0xFFFD;
    return unit;
}

// Under the font's lock.
const Glyph& GlyphOf(FtFont& font, uint32_t codePoint) {
    auto found = font.glyphs.find(codePoint);
    if (found != font.glyphs.end())
        return found->second;
    Glyph& glyph = font.glyphs[codePoint];
    FT_Face face = font.face;
    const FT_UInt index = FT_Get_Char_Index(face, codePoint);
    if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) != 0)
        return glyph;
    if (font.embolden)
        FT_GlyphSlot_Embolden(face->glyph);
    if (font.oblique)
        FT_GlyphSlot_Oblique(face->glyph);
    glyph.advance = int32_t((face->glyph->advance.x + 32) >> 6);
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_LIGHT) != 0)
        return glyph;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
        return glyph;
    glyph.left = face->glyph->bitmap_left;
    glyph.top = face->glyph->bitmap_top;
    glyph.width = int32_t(bitmap.width);
    glyph.rows = int32_t(bitmap.rows);
    glyph.coverage.resize(size_t(glyph.width) * size_t(glyph.rows));
    for (int32_t row = 0; row < glyph.rows; ++row)
        std::memcpy(&glyph.coverage[size_t(row) * size_t(glyph.width)],
                    bitmap.buffer + int64_t(row) * bitmap.pitch, size_t(glyph.width));
    return glyph;
}

void* Open(const SysFontDesc& desc) { return OpenFont(desc); }

void Close(void* font) { CloseFont(static_cast<FtFont*>(font)); }

int32_t Height(void* font) { return static_cast<FtFont*>(font)->height; }

void Advances(void* handle, const char16_t* text, int32_t count, int32_t* widths) {
    FtFont& font = *static_cast<FtFont*>(handle);
    std::lock_guard<std::mutex> hold(font.lock);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t codePoint = CodePointAt(text, count, i);
        widths[i] = codePoint ? GlyphOf(font, codePoint).advance : 0;
    }
}

void Blend(uint8_t* pixel, const uint8_t* bgr, uint32_t coverage) {
    for (int c = 0; c < 3; ++c)
        pixel[c] = uint8_t((pixel[c] * (255 - coverage) + bgr[c] * coverage + 127) / 255);
}

void Draw(void* handle, const SysGdiSurface& surface, int32_t x, int32_t y, const SysRect& clip,
          const char16_t* text, int32_t count, SysColor color) {
    FtFont& font = *static_cast<FtFont*>(handle);
    const uint8_t bgr[3] = {uint8_t(color >> 16), uint8_t(color >> 8), uint8_t(color)};
    std::lock_guard<std::mutex> hold(font.lock);
    const int64_t baseline = int64_t(y) + font.ascent;
    int64_t pen = x;
    for (int32_t i = 0; i < count; ++i) {
        // Glyphs reach at most about a line's height past their pen.
        if (pen - font.height > clip.right)
            break;
        const uint32_t codePoint = CodePointAt(text, count, i);
        if (!codePoint)
            continue;
        const Glyph& glyph = GlyphOf(font, codePoint);
        const int64_t left = pen + glyph.left;
        const int64_t top = baseline - glyph.top;
        pen += glyph.advance;
        const int64_t x0 = std::max<int64_t>(left, clip.left), x1 = std::min<int64_t>(left + glyph.width, clip.right);
        const int64_t y0 = std::max<int64_t>(top, clip.top), y1 = std::min<int64_t>(top + glyph.rows, clip.bottom);
        for (int64_t row = y0; row < y1; ++row) {
            const uint8_t* coverage = &glyph.coverage[size_t(row - top) * size_t(glyph.width) + size_t(x0 - left)];
            uint8_t* pixel = surface.bits + row * surface.stride + x0 * 3;
            for (int64_t col = x0; col < x1; ++col, pixel += 3, ++coverage)
                if (*coverage)
                    Blend(pixel, bgr, *coverage);
        }
    }
}

bool Usable(const char** why) {
    SysFontDesc desc{};
    desc.height = -12;
    desc.weight = SYS_FW_NORMAL;
    FtFont* font = OpenFont(desc);
    if (!font) {
        if (why)
            *why = "fontconfig offers no scalable font FreeType can read";
        return false;
    }
    CloseFont(font);
    return true;
}

}  // namespace

// The leak checker's own suppressions, for the builds that have it, once
// for every program that draws (this file is in each): fontconfig keeps
// what its configuration loads until the process ends, and so does the
// message bus library that SDL's video start (sys/user) loads, by their
// designs.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
// Which suppressions matched is no news to someone reading the program's
// output.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

const SysFontBackend g_sysFreetypeFontBackend = {"freetype", Open, Close, Height, Advances, Draw, Usable};
