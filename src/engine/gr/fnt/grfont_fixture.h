// Fonts for tests: glyph files written from coverage pictures into a fresh
// folder, on an interactive context and a fake clock.
#pragma once

#include "engine/gr/fnt/fontrlewrite.h"
#include "engine/gr/fnt/grfontint.h"
#include "engine/gr/textures/grfilelayer_testing.h"
#include "base/rtl/context/prop.h"
#include "base/rtl/str/str.h"
#include "sys/time/sysclock_testing.h"
#include "testing/zv_test.h"

#include <fstream>
#include <string>
#include <vector>

// A glyph drawn as rows of '#' (ink), '+' (coverage 189) and '.' (none).
struct FontTestGlyph {
    // Empty rows above the first row of the picture.
    uint32_t top;
    std::vector<std::string> rows;
};

// Encodes the pictures back to back, in the order of the characters they stand for. Each needs at
// least one row, and all its rows must be as long as the first, which sets the width.
inline std::vector<uint8_t> FontTestEncode(const std::vector<FontTestGlyph>& glyphs) {
    std::vector<uint8_t> bytes;
    for (const FontTestGlyph& g : glyphs) {
        std::vector<uint8_t> pixels;
        for (const std::string& row : g.rows) {
            for (char c : row)
                pixels.push_back(c == '#' ? 255 : c == '+' ? 189 : 0);
        }
        FontRleEncode(pixels.data(), uint32_t(g.rows[0].size()), uint32_t(g.rows.size()), g.top, &bytes);
    }
    return bytes;
}

class GrFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        GrTestingStartFileLayer();
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE | PROP_CREATE_NO_MODULE_STATE);
        PropContextSet(m_context);
        m_dir = ZvTestTempDir();
        // The frame time outlives a test, so it is set from this test's clock before any font is
        // made.
        GrFontEndFrame();
    }
    void TearDown() override {
        // The context is detached first, so that the current one is never a destroyed one.
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }

    std::u16string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = m_dir + "/" + name;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is handed out.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return Path(name);
    }
    std::u16string Path(const std::string& name) {
        const std::string path = m_dir + "/" + name;
        // UTF-16 never needs more units than UTF-8 has bytes, so this size plus the terminator is
        // enough; resize then trims it.
        std::u16string out(path.size() + 1, u'\0');
        out.resize(StrFromUtf8(out.data(), path.c_str(), unsigned(out.size())));
        return out;
    }
    // The clock moves before the frame ends, because the frame time is taken at that moment.
    void AdvanceFrame(uint32_t ms) {
        m_clock.AdvanceMs(ms);
        GrFontEndFrame();
    }

    SysFakeClock m_clock;
    PropContext* m_context = nullptr;
    std::string m_dir;
};
