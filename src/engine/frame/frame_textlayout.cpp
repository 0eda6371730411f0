// Text layout: breaking a string into lines inside a rect with a style's
// font, then measuring the lines or building one text model per line.
//
// Text may come from other players and servers, so the layout is bounded by
// the text itself: every line takes at least one character (a character
// wider than the rect would otherwise leave the text where it was and the
// loop would run to the maximum line count), and the maximum line count is
// bounded.
#include "core/error/error.h"
#include "base/rtl/mem/array.h"
#include "base/rtl/math/math.h"
#include "engine/frame/frame_record.h"
#include "engine/frame/frame_text.h"

#include <algorithm>
#include <iterator>

namespace {

// Characters a line must not start with: closing marks, small kana and the
// like, sorted for bisection.
constexpr char16_t NO_LINE_START[] = {
    0x0021, 0x0022, 0x0025, 0x0027, 0x0029, 0x002C, 0x002E, 0x003A, 0x003B, 0x003F, 0x005D, 0x007D,
    0x00B0, 0x00B7, 0x2013, 0x2014, 0x2019, 0x201D, 0x2022, 0x2025, 0x2026, 0x2027, 0x2032, 0x2033,
    0x3001, 0x3002, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x3015, 0x301E, 0x3041, 0x3043, 0x3045,
    0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,
    0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30FB, 0x30FC, 0xFF01, 0xFF05, 0xFF09, 0xFF0C, 0xFF0E,
    0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D, 0xFF61, 0xFF64, 0xFF70, 0xFF9E, 0xFF9F, 0xFFE0,
};
// Characters a line must not end with: opening marks and currency signs.
constexpr char16_t NO_LINE_END[] = {
    0x0028, 0x005B, 0x005C, 0x007B, 0x00A5, 0x2018, 0x2019, 0x201C, 0x2035, 0x3008, 0x300A, 0x300C,
    0x300E, 0x3010, 0x3014, 0x301D, 0xFF04, 0xFF08, 0xFF3B, 0xFF5B, 0xFFE1, 0xFFE5, 0xFFE6,
};
static_assert(std::size(NO_LINE_START) == 71);
static_assert(std::size(NO_LINE_END) == 23);

template <size_t N>
bool InSet(const char16_t (&set)[N], char16_t c) {
    return std::binary_search(set, set + N, c);
}

// CJK ideographs, kana, hangul and full-width forms: text of these breaks
// between any two characters.
bool IsWide(char16_t c) {
    return (c >= 0x3000 && c <= 0x9FAF) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFDC);
}

struct Line {
    const char16_t* text;
    uint32_t drawn;
    uint32_t consumed;
    float width;
};

// Lines of the layout running now; the layout never re-enters itself.
TArray<Line>& Scratch() {
    static auto* s_lines = new TArray<Line>;
    return *s_lines;
}

// With the hot-key flag an underscore marks the next character, and a
// second one right after it is a plain underscore, counted from the start of
// the line as the font counts them: whether text[i - 1] is such a marker.
bool MarkerBefore(const char16_t* text, uint32_t i) {
    uint32_t run = 0;
    while (i > 0 && text[i - 1] == u'_') {
        ++run;
        --i;
    }
    return run & 1;
}

// Breaks one line off text (remaining > 0 characters, not at a terminator).
// A hot-key marker stays with the character it marks.
Line BreakLine(const char16_t* text, uint32_t remaining, float width, float indent, uint32_t layoutFlags,
               HGrFont font, float fh, uint32_t fontFlags) {
    uint32_t fit = 0;
    float fitWidth = 0;
    GrFontMeasureText(font, text, remaining, width - indent, fh, fontFlags, &fit, &fitWidth);
    fit = std::min(fit, remaining);
    Line line{text, fit, fit, fitWidth};
    const bool mnemonic = fontFlags & GR_FONT_MNEMONIC;
    if (!(layoutFlags & FRAME_TEXT_SINGLE_LINE)) {
        uint32_t end = 0;
        while (end < fit && text[end] != u'\n')
            ++end;
        if (end != remaining && text[end]) {
            uint32_t b = end + 1;
            bool found = false;
            while (b-- > 0)
                if (FrameTextBreakAllowed(text, b) && !(mnemonic && MarkerBefore(text, b))) {
                    found = true;
                    break;
                }
            if (found) {
                line.consumed = text[b] < 33 ? b + 1 : b;
                line.drawn = b;
                while (line.drawn && text[line.drawn - 1] < 33)
                    --line.drawn;
            } else if (indent > 0) {
                // The word moves to the next line, which has the whole width.
                line.drawn = line.consumed = 0;
            } else {
                // No break fits: cut at the width, but not between a
                // marker and its character: before the marker, or after
                // the character when the marker starts the line.
                if (mnemonic && end < remaining && text[end] != u'\n' && MarkerBefore(text, end))
                    end = end > 1 ? end - 1 : end + 1;
                line.drawn = line.consumed = end;
            }
        } else {
            line.drawn = line.consumed = end;
        }
    }
    // A character wider than the rect still takes a line of its own.
    if (!line.consumed && !(indent > 0)) {
        line.drawn = 1;
        line.consumed = 1;
    }
    if (line.drawn != fit)
        GrFontMeasureText(font, text, line.drawn, 1e30f, fh, fontFlags, nullptr, &line.width);
    return line;
}

void Layout(Frame* frame, const char16_t* text, uint32_t count, const FrameRect* rect, uint32_t layoutFlags,
            uint32_t style, uint32_t fontFlags, uint32_t argb, FrameTextParams* params, TArray<HGrModel>* models,
            FrameRect* boundsOut) {
    ASSERT_MSG(text, "text");
    ASSERT_MSG(rect, "rect");
    ASSERT_MSG(params || models || boundsOut, "params || models");
    const FrameTextStyle* record = FrameTextStyleLookup(style == FRAME_TEXT_STYLE_DEFAULT ? frame->textStyle.style : style);
    HGrFont font = nullptr;
    float fh = 0;
    uint32_t ownFlags = 0;
    FrameGetFont(record->fontIndex, &font, &fh, &ownFlags);
    ASSERT_MSG(fh != 0, "fontHeight");
    fontFlags = FrameTextCombineFontFlags(fontFlags | record->fontFlags | ownFlags);
    if (!(argb >> 24))
        argb = record->argb;
    ASSERT_MSG(argb >> 24, "color.a");

    const uint32_t pflags = params ? params->flags : 0;
    FramePoint* cursor = pflags & FRAME_TEXT_PARAM_CURSOR ? params->cursor : nullptr;
    FrameRect r = *rect;
    ASSERT_MSG(r.left <= r.right && r.bottom <= r.top, "MathRectIsValid(rect)");
    if (cursor)
        r.top = std::max(r.bottom, r.top + cursor->y);
    float width = r.right - r.left;
    float height = r.top - r.bottom;
    if (!(width >= 0 && height >= 0))
        width = height = 0;

    uint32_t maxLines;
    if (layoutFlags & FRAME_TEXT_SINGLE_LINE)
        maxLines = 1;
    else if (height > 4194303.0f)
        maxLines = 1000;
    else
        maxLines = std::max(MathRoundToUnsigned((height + 2) / (fh + 2)), 1u);

    // Break the lines.
    TArray<Line>& lines = Scratch();
    lines.SetCount(0);
    const char16_t* at = text;
    uint32_t remaining = count;
    float indent = cursor ? cursor->x : 0;
    uint32_t consumed = 0;
    while (remaining && *at && lines.Count() < maxLines) {
        Line line = BreakLine(at, remaining, width, lines.Count() ? 0 : indent, layoutFlags, font, fh, fontFlags);
        lines.Add(line);
        at += line.consumed;
        remaining -= line.consumed;
        consumed += line.consumed;
    }

    // Outputs.
    TArray<FrameTextLine>* lineOut = pflags & FRAME_TEXT_PARAM_LINES ? params->lines : nullptr;
    if (pflags & FRAME_TEXT_PARAM_CONSUMED)
        *params->consumed = consumed;
    FrameRect bounds{r.right, r.top, r.left, r.bottom};
    const uint32_t n = lines.Count();
    const float s = FrameGetPixelScale();
    float y;
    if (layoutFlags & FRAME_TEXT_BOTTOM)
        y = r.bottom + float(n - 1) * (fh + 2);
    else if (layoutFlags & FRAME_TEXT_VCENTER)
        y = (r.bottom + r.top) / 2 + (float(n) * (fh + 2) - 2) / 2 - fh;
    else
        y = r.top - fh;
    y = std::min(y, r.top);

    const bool centred = (layoutFlags & (FRAME_TEXT_RIGHT | FRAME_TEXT_CENTER)) == FRAME_TEXT_CENTER;
    for (uint32_t i = 0; i < n; ++i) {
        const Line& line = lines[i];
        float x;
        if (layoutFlags & FRAME_TEXT_RIGHT)
            x = r.right - line.width;
        else if (layoutFlags & FRAME_TEXT_CENTER)
            x = (r.left + r.right) / 2 - line.width / 2;
        else
            x = r.left;
        if (cursor) {
            if (i == 0) {
                x += centred ? cursor->x / 2 : cursor->x;
                bounds.left = x;
            } else {
                cursor->y -= fh + 2 * s;
            }
            cursor->x = x + line.width - r.left;
        }
        float xs = MathRound(x / s) * s;
        float ys = MathRound(y / s) * s;
        FrameRect lineRect{xs, ys, xs + line.width, ys + fh};
        bounds.left = std::min(bounds.left, lineRect.left);
        bounds.bottom = std::min(bounds.bottom, lineRect.bottom);
        bounds.right = std::max(bounds.right, lineRect.right);
        bounds.top = std::max(bounds.top, lineRect.top);
        if (lineOut)
            lineOut->Add({line.text, line.drawn, line.consumed, lineRect});
        if (models) {
            GrVector3 position{xs, ys, 0};
            GrRectF clip{lineRect.left, lineRect.bottom, lineRect.right, lineRect.top};
            models->Add(GrFontBuildModel(font, line.text, line.drawn, fh, &position, &clip, &argb, fontFlags));
        }
        y -= fh + 2 * s;
    }
    if (pflags & FRAME_TEXT_PARAM_BOUNDS)
        *params->bounds = bounds;
    if (boundsOut)
        *boundsOut = n ? bounds : FrameRect{};
    HandleClose(font);
}

}  // namespace

uint32_t FrameTextCombineFontFlags(uint32_t flags) {
    if (flags & GR_FONT_BOLD)
        return flags & ~(GR_FONT_OUTLINE | GR_FONT_GLOW | GR_FONT_SHADOW);
    if (flags & GR_FONT_OUTLINE)
        return flags & ~(GR_FONT_GLOW | GR_FONT_SHADOW);
    if (flags & GR_FONT_GLOW)
        return flags & ~GR_FONT_SHADOW;
    return flags;
}

bool FrameTextBreakAllowed(const char16_t* text, uint32_t i) {
    char16_t c = text[i];
    if (i == 0)
        return c < 33;
    char16_t prev = text[i - 1];
    if (c >= 33 && !IsWide(c) && !IsWide(prev))
        return false;
    if (InSet(NO_LINE_START, c))
        return false;
    if (InSet(NO_LINE_END, prev))
        return false;
    return true;
}

void FrameDrawText(FrameId frameId, const char16_t* text, uint32_t count, const FrameRect* rect, uint32_t layoutFlags,
                   uint32_t style, uint32_t fontFlags, uint32_t argb, FrameTextParams* params,
                   TArray<HGrModel>* models) {
    ASSERT_MSG(frameId, "frameId");
    ASSERT_MSG(params || models, "params || models");
    Layout(FrameResolve(frameId), text, count, rect, layoutFlags, style, fontFlags, argb, params, models, nullptr);
}

void FrameMeasureText(FrameSize* out, FrameId frameId, const char16_t* text, uint32_t count, const FrameRect* rect,
                      uint32_t layoutFlags, uint32_t style, uint32_t fontFlags, FrameTextParams* params) {
    ASSERT_MSG(out, "out");
    ASSERT_MSG(frameId, "frameId");
    FrameRect bounds{};
    Layout(FrameResolve(frameId), text, count, rect, layoutFlags, style, fontFlags, 0, params, nullptr, &bounds);
    *out = {bounds.right - bounds.left, bounds.top - bounds.bottom};
}
