// The markup language of rich UI text (quest and help texts, store pages,
// dialogs, tooltips) and its layout into a rectangle.
//
// Markup is read only from content and servers: text typed by other players
// reaches it only as literal text (the text system's literals, or inside a
// <quote=N>), never as tags.
//
// The layout hands runs of plain text to a snippet callback (which measures
// or draws them through the frame text layout), images and list bullets to
// an image callback, and keeps a style that the tags change and the
// callbacks read. Rectangles follow the frame text layout: {x0, y0, x1, y1}
// as {left, bottom, right, top}, the first line at the top, lines going
// down. Malformed markup is logged and skipped; the layout always goes on,
// and its time is bounded by the length of the text.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

namespace CtlTextMl {

constexpr uint32_t LINK_TEXT_CHARS = 128;   // terminator included

// Tag codes; the tag table holds the pair tags' opening keywords with
// TAG_OPEN and their closing ones with TAG_CLOSE.
enum TagCode : uint32_t {
    TAG_BR = 0,
    TAG_BRX = 1,
    TAG_IMG = 2,
    TAG_P = 3,
    TAG_QUOTE = 4,
    TAG_A = 5,
    TAG_B = 6,
    TAG_C = 7,
    TAG_FONT = 8,
    TAG_INDENT = 9,
    TAG_LI = 10,
    TAG_U = 11,
    TAG_S = 12,
    TAG_INVALID = 13,
};
constexpr uint32_t TAG_OPEN = 0x40000000;
constexpr uint32_t TAG_CLOSE = 0xC0000000;
constexpr uint32_t TAG_CODE_MASK = 0x3FFFFFFF;

// Tag parameters; bit n of specifiedParams marks parameter n as given.
enum TagParam : uint32_t {
    TAG_PARAM_HALIGN = 0,
    TAG_PARAM_ART_SIZE = 1,
    TAG_PARAM_CONSUME_V = 2,
    TAG_PARAM_FILE_ID = 3,
    TAG_PARAM_COLOR = 4,
    TAG_PARAM_SIZE = 5,
    TAG_PARAM_HOVER_COLOR = 6,
    TAG_PARAM_TEXT_FLOW = 7,
    TAG_PARAM_VIEW_POS = 8,
    TAG_PARAM_VIEW_SIZE = 9,
    TAG_PARAM_VALUE = 10,
    TAG_PARAM_TEXT = 11,
};
constexpr uint32_t TAG_PARAMS = 12;
// What an image needs once its defaults are filled in: halign, artSize,
// viewPos and viewSize.
constexpr uint32_t REQUIRED_TAG_PARAMS = 0x303;

enum Align : uint32_t {
    ALIGN_CENTER = 1,
    ALIGN_LEFT = 2,
    ALIGN_RIGHT = 3,
};

// Text flags of the frame text system that the tags set.
constexpr uint32_t TEXT_FLAG_BOLD = 0x1;
constexpr uint32_t TEXT_FLAG_STRIKEOUT = 0x80;
constexpr uint32_t TEXT_FLAG_UNDERLINE = 0x100;

// The parameters of one tag. Fields whose parameter was not given mean
// nothing.
struct TagParams {
    uint32_t specifiedParams;
    FramePoint artSize;
    uint32_t halign;
    uint32_t consumeV;
    uint32_t fileId;
    uint32_t textFlow;
    uint32_t color;
    FramePoint size;
    uint32_t hoverColor;
    FramePoint viewPos;
    FramePoint viewSize;
    uint32_t value;
    char16_t text[LINK_TEXT_CHARS];

    bool Has(uint32_t tagParam) const { return specifiedParams & (1u << tagParam); }
};

// The style the callbacks read: the caller's base style with the open pair
// tags applied in the order they were opened.
struct Style {
    int32_t anchorId;          // -1: a link without "="
    uint32_t linkColor;
    uint32_t linkTextFlags;
    uint32_t linkHoverColor;
    uint32_t textColor;        // 0: the text style's own colour
    uint32_t textFlags;
    int32_t textStyle;         // -1: the frame's own
    uint32_t indentCount;
    uint32_t inLink;
    char16_t linkText[LINK_TEXT_CHARS];
};

// What a link button keeps of its link.
struct AnchorParam {
    int32_t anchorId;
    char16_t linkText[LINK_TEXT_CHARS];
};

// Lays out at most *snippetCharCount characters of text inside rect from the
// pen offset (x from the rect's left, y from its top line, never positive),
// wrapping at the rect's width; moves the offset on, writes the bounds of
// what it laid out (left > right when nothing) and lowers *snippetCharCount
// to the characters it took.
using SnippetCallback = void (*)(const Style* style, const FrameRect* rect, FramePoint* offset, FrameRect* bounds,
                                 uint32_t* snippetCharCount, const char16_t* text, void* param);
// Places an image of size with its bottom-left corner at position, showing
// the texture window viewPos / artSize, extent viewSize / artSize.
using ImageCallback = void (*)(const Style* style, HGrMaterial material, FramePoint position, FramePoint size,
                               FramePoint artSize, FramePoint viewPos, FramePoint viewSize, void* param);

// baseHeight: the text height of the frame's own text style. outBounds (may
// be null) receives the union of the text runs and images laid out (an
// empty rect at the layout rect's top-left when none). images: the caller's
// materials for <img=n>. imageCallback may be null: images and bullets are
// then skipped and take no space.
void Markup(const Style* baseStyle, float baseHeight, const FrameRect* layoutRect, FrameRect* outBounds,
            const char16_t* text, const HGrMaterial* images, uint32_t imageCount, ImageCallback imageCallback,
            SnippetCallback snippetCallback, void* param);

// The parameter parsers. Each reads at *text and moves it on; a failure is
// logged (context: the text from the start of what failed) and leaves the
// cursor where reading stopped.
//
// A tag's parameter list up to its ">" (not consumed) or the end. tagStart
// is the tag's "<", for the messages that quote the whole tag.
void ConvertParamSeries(const char16_t** text, TagParams* params, const char16_t* tagStart);
// #RRGGBB, @ColourName, $TextStyleName, 0x hex digits or decimal digits.
// Inside a coordinate a "," after digits is the separator, not a warning.
bool ConvertParamUnsigned(const char16_t** text, uint32_t* value, bool inCoordinate);
// "(" dims unsigned values separated by "," ")"; a ">" or the end after the
// last value also ends it (and is left for the tag).
bool ConvertParamCoordinateFloat(const char16_t** text, uint32_t dims, float* values);

// Lays out one image tag at the top of region and narrows region around it
// (see the layout); false, logged, when the tag is unusable. bounds receives
// the image's rect.
bool MarkupTagImage(const Style* style, const TagParams* params, const char16_t* tagStart, FrameRect* region,
                    FrameRect* bounds, const HGrMaterial* images, uint32_t imageCount, ImageCallback imageCallback,
                    void* param);

// The list bullet, for the whole program; null while none is set.
struct Bullet {
    HGrMaterial material;
    FramePoint artSize;
    FramePoint viewPos;
    FramePoint viewSize;
    FramePoint offset;
};
const Bullet* GetBullet();

}  // namespace CtlTextMl

// Replaces (and releases) the list bullet. fileName may be an archive path.
void CtlTextMlSetBullet(const char16_t* fileName, FramePoint artSize, FramePoint viewPos, FramePoint viewSize,
                        FramePoint offset);
// Releases the bullet (at shutdown, and between tests).
void CtlTextMlClearBullet();
// A material of one image file or archive file: a texture (flags 48) in a
// one-layer material; null when the texture cannot be made.
HGrMaterial CtlTextMlCreateImageMaterial(const char16_t* fileName, uint32_t layerFlags);
