// fontgen: renders a scalable font into the glyph encoding of the fonts.
//
//   fontgen range <font file> <cell height> <first> <last> <out file>
//       the glyphs of the characters first to last (numbers, 0x for hex),
//       one range file as the frame system's font table names it;
//   fontgen builtin <font file> <out.cpp>
//       the built-in font: characters 33 to 126 in an 18 x 21 cell, as the
//       source of its data.
#include "engine/gr/fnt/fontrlewrite.h"
#include "toolargs.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A font file is far smaller.
constexpr uint64_t MAX_FONT_BYTES = 256u << 20;

// Writing the output over the font would lose the font.
bool OutputIsInput(const char* font, const char* out) {
    if (!ToolSameFile(font, out))
        return false;
    std::fprintf(stderr, "fontgen: %s: is the font file itself; the output goes elsewhere\n", out);
    return true;
}

// Closes the file; whether everything written reached it.
bool CloseWritten(FILE* f, bool written, const char* path) {
    if (std::ferror(f))
        written = false;
    if (std::fclose(f) != 0)
        written = false;
    if (!written)
        std::fprintf(stderr, "fontgen: cannot write %s: %s\n", path, std::strerror(errno));
    return written;
}

struct Renderer {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::vector<uint8_t> fontBytes;   // the face reads from them while it lives
    uint32_t cellHeight = 0;
    int baseline = 0;

    bool Open(const char* path, uint32_t height) {
        // Read here rather than by FreeType, which would block on a pipe
        // and read a device without end.
        if (const char* why = ToolReadRegularFile(path, MAX_FONT_BYTES, &fontBytes)) {
            std::fprintf(stderr, "fontgen: cannot open %s: %s\n", path, why);
            return false;
        }
        if (FT_Init_FreeType(&library) ||
            FT_New_Memory_Face(library, fontBytes.data(), FT_Long(fontBytes.size()), 0, &face)) {
            std::fprintf(stderr, "fontgen: cannot open %s: not a font FreeType reads\n", path);
            return false;
        }
        cellHeight = height;
        // The font's ascent and descent fill the cell.
        const long span = face->ascender - face->descender;
        const FT_UInt pixels = FT_UInt(std::max<long>(1, long(height) * face->units_per_EM / std::max(1L, span)));
        FT_Set_Pixel_Sizes(face, 0, pixels);
        baseline = int(face->size->metrics.ascender >> 6);
        return true;
    }
    ~Renderer() {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }

    // A glyph without ink (or one the font lacks) is a single clear pixel.
    void Encode(uint32_t ch, std::vector<uint8_t>* out) {
        const uint8_t clear = 0;
        // A character the face lacks would draw its missing-glyph box.
        if (!FT_Get_Char_Index(face, ch) || FT_Load_Char(face, ch, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT)) {
            FontRleEncode(&clear, 1, 1, 0, out);
            return;
        }
        const FT_Bitmap& b = face->glyph->bitmap;
        int top = baseline - face->glyph->bitmap_top;
        int skip = top < 0 ? -top : 0;
        top = std::max(top, 0);
        const int rows = std::min<int>(int(b.rows) - skip, int(cellHeight) - top);
        const int width = std::min<int>(int(b.width), 128);
        if (rows <= 0 || width <= 0 || top > 127) {
            FontRleEncode(&clear, 1, 1, 0, out);
            return;
        }
        std::vector<uint8_t> pixels;
        for (int r = 0; r < std::min(rows, 128); ++r) {
            const uint8_t* row = b.buffer + (r + skip) * b.pitch;
            pixels.insert(pixels.end(), row, row + width);
        }
        FontRleEncode(pixels.data(), uint32_t(width), uint32_t(std::min(rows, 128)), uint32_t(top), out);
    }
};

int Range(char** argv) {
    Renderer r;
    uint32_t height, first, last;
    if (!ToolParseNumber(argv[3], 128, &height) || !ToolParseNumber(argv[4], 0xFFFF, &first) ||
        !ToolParseNumber(argv[5], 0xFFFF, &last) || height < 1 || first < 1 || last < first) {
        std::fprintf(stderr, "fontgen: a cell height of 1 to 128 and characters 1 to 0xFFFF\n");
        return 2;
    }
    if (OutputIsInput(argv[2], argv[6]))
        return 2;
    if (!r.Open(argv[2], height))
        return 1;
    std::vector<uint8_t> bytes;
    for (uint32_t ch = first; ch <= last; ++ch)
        r.Encode(ch, &bytes);
    FILE* f = std::fopen(argv[6], "wb");
    if (!f) {
        std::fprintf(stderr, "fontgen: cannot write %s: %s\n", argv[6], std::strerror(errno));
        return 1;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return CloseWritten(f, written, argv[6]) ? 0 : 1;
}

int BuiltIn(char** argv) {
    Renderer r;
    if (OutputIsInput(argv[2], argv[3]))
        return 2;
    if (!r.Open(argv[2], 21))
        return 1;
    std::vector<uint8_t> bytes;
    for (uint32_t ch = 33; ch <= 126; ++ch)
        r.Encode(ch, &bytes);
    FILE* f = std::fopen(argv[3], "w");
    if (!f) {
        std::fprintf(stderr, "fontgen: cannot write %s: %s\n", argv[3], std::strerror(errno));
        return 1;
    }
    std::fprintf(f,
                 "// The built-in font: the glyphs of the characters 33 to 126 in an 18 x 21\n"
                 "// cell, rendered from DejaVu Sans (free; fonts-dejavu-core) by tools/fontgen.\n"
                 "#include \"engine/gr/fnt/grfontbuiltin.h\"\n\n"
                 "const uint8_t FONT_BUILT_IN_DATA[] = {");
    for (size_t i = 0; i < bytes.size(); ++i)
        std::fprintf(f, "%s0x%02x,", i % 16 ? " " : "\n    ", bytes[i]);
    std::fprintf(f, "\n};\n\nconst uint32_t FONT_BUILT_IN_BYTES = sizeof(FONT_BUILT_IN_DATA);\n");
    return CloseWritten(f, true, argv[3]) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 7 && std::string(argv[1]) == "range")
        return Range(argv);
    if (argc == 4 && std::string(argv[1]) == "builtin")
        return BuiltIn(argv);
    const bool help = argc == 2 && ToolWantsHelp(argv[1]);
    FILE* out = help ? stdout : stderr;
    if (!help)
        for (int i = 1; i < argc; ++i)
            if (ToolIsSwitch(argv[i])) {
                std::fprintf(stderr, "fontgen: %s\n", ToolUnknown("argument", argv[i]).c_str());
                break;
            }
    std::fprintf(out, "usage: fontgen range <font file> <cell height> <first> <last> <out file>\n"
                      "       fontgen builtin <font file> <out.cpp>\n");
    if (help && (std::fflush(stdout) != 0 || std::ferror(stdout)))
        return 1;
    return help ? 0 : 2;
}
