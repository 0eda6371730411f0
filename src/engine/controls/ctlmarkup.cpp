// The markup layout: tags, the open-tag stack and style, text runs, images
// and the obstacles images leave for the text that flows beside them.
#include "engine/controls/ctlmarkup.h"
#include "engine/controls/ctlmarkup_internal.h"

#include "base/file/file.h"
#include "base/rtl/mem/array.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/str/str.h"
#include "base/services/tokentable.h"
#include "core/error/error.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace CtlTextMl {
namespace {

// Deeper nesting than any real text needs: the stack is rebuilt into the
// style on every pair tag, so its depth bounds the cost of a tag.
constexpr uint32_t OPEN_TAGS_MAX = 128;

// A value is a tag code, joined for pair tags with an open or close mark; Tag() takes the two
// apart. The first five stand alone and carry the bare code.
constexpr CTokenTable::Token TAG_TOKENS[] = {
    {u"<brx", TAG_BRX},
    {u"<br", TAG_BR},
    {u"<img", TAG_IMG},
    {u"<p", TAG_P},
    {u"<quote", TAG_QUOTE},
    {u"<a", TAG_OPEN | TAG_A},
    {u"</a", TAG_CLOSE | TAG_A},
    {u"<b", TAG_OPEN | TAG_B},
    {u"</b", TAG_CLOSE | TAG_B},
    {u"<c", TAG_OPEN | TAG_C},
    {u"</c", TAG_CLOSE | TAG_C},
    {u"<font", TAG_OPEN | TAG_FONT},
    {u"</font", TAG_CLOSE | TAG_FONT},
    {u"<indent", TAG_OPEN | TAG_INDENT},
    {u"</indent", TAG_CLOSE | TAG_INDENT},
    {u"<li", TAG_OPEN | TAG_LI},
    {u"</li", TAG_CLOSE | TAG_LI},
    {u"<u", TAG_OPEN | TAG_U},
    {u"</u", TAG_CLOSE | TAG_U},
    {u"<s", TAG_OPEN | TAG_S},
    {u"</s", TAG_CLOSE | TAG_S},
};
// Five single tags plus an opening and a closing entry for each pair tag, here 5 + 2 * 8 = 21. A
// pair code added without both entries stops the build.
static_assert(std::size(TAG_TOKENS) == 5 + 2 * (TAG_INVALID - TAG_A));

// The table is built on first use and shared by all layouts.
const CTokenTable& TagTable() {
    static const CTokenTable s_table(std::size(TAG_TOKENS), TAG_TOKENS);
    return s_table;
}

// Texture and material of markup images.
constexpr uint32_t IMAGE_TEXTURE_FLAGS = 48;
constexpr uint32_t IMAGE_TEX_OP = 7;
constexpr uint32_t IMAGE_LAYER_FLAGS = 410;
constexpr uint32_t BULLET_LAYER_FLAGS = 18;

// Shared by all layouts and owner of its material handle. A null material means that no bullets
// are drawn.
Bullet s_bullet;

// The parameters are kept with the code so that RebuildStyle can apply the tag again.
struct OpenTag {
    uint32_t code;
    TagParams params;
};

// An image the text still has to pass. Its bottom edge tells when it is passed, and halign which
// side of the region then opens again.
struct Obstacle {
    uint32_t textFlow;
    uint32_t halign;
    FrameRect bounds;
};

// Moves the later entries down instead of swapping in the last one, because the order of the open
// tags decides which style wins.
template <class T>
void RemoveAt(TArray<T>* array, uint32_t index) {
    for (uint32_t i = index + 1; i < array->Count(); ++i)
        (*array)[i - 1] = (*array)[i];
    array->SetCount(array->Count() - 1);
}

// y grows upward, so a proper rectangle has its top above its bottom. One without width or height
// still counts as not empty.
bool IsEmpty(const FrameRect& rect) { return rect.left > rect.right || rect.bottom > rect.top; }

void Union(FrameRect* out, bool* any, const FrameRect& rect) {
    // The first rectangle is taken as it is; merging it with a zeroed one would stretch the bounds
    // to the origin.
    if (!*any) {
        *out = rect;
        *any = true;
        return;
    }
    out->left = std::min(out->left, rect.left);
    out->bottom = std::min(out->bottom, rect.bottom);
    out->right = std::max(out->right, rect.right);
    out->top = std::max(out->top, rect.top);
}

// Applies one open tag on top of the style so far. Called from the outermost tag to the innermost,
// so an inner colour or font replaces an outer one while indents add up.
void ApplyTag(Style* style, uint32_t code, const TagParams& params) {
    switch (code) {
    case TAG_A:
        style->inLink = 1;
        style->anchorId = params.Has(TAG_PARAM_VALUE) ? int32_t(params.value) : -1;
        StrCopy(style->linkText, params.Has(TAG_PARAM_TEXT) ? params.text : u"", LINK_TEXT_CHARS);
        if (params.Has(TAG_PARAM_COLOR)) {
            uint32_t c = params.color;
            // The hover colour keeps the alpha and brightens the other three bytes by 30, capped
            // at 255: 0xFF80F010 becomes 0xFF9EFF2E.
            uint32_t hover = c & 0xFF000000;
            for (uint32_t shift = 0; shift < 24; shift += 8)
                hover |= std::min<uint32_t>(((c >> shift) & 0xFF) + 30, 255) << shift;
            style->linkColor = c;
            style->linkHoverColor = hover;
        }
        // Comes after the derived colour so that an explicit one wins.
        if (params.Has(TAG_PARAM_HOVER_COLOR))
            style->linkHoverColor = params.hoverColor;
        break;
    case TAG_B:
        style->textFlags |= TEXT_FLAG_BOLD;
        break;
    case TAG_U:
        style->textFlags |= TEXT_FLAG_UNDERLINE;
        break;
    case TAG_S:
        style->textFlags |= TEXT_FLAG_STRIKEOUT;
        break;
    case TAG_C:
        style->textColor = params.Has(TAG_PARAM_VALUE) ? params.value : 0xFFFFFFFF;
        break;
    case TAG_FONT:
        style->textStyle = params.Has(TAG_PARAM_VALUE) ? int32_t(params.value) : -1;
        break;
    case TAG_INDENT:
    case TAG_LI:
        ++style->indentCount;
        break;
    default:
        break;
    }
}

// One layout's state.
struct Layout {
    // Borrowed, like the images: both must outlive the layout.
    const Style* baseStyle;
    float baseHeight;
    FrameRect layoutRect;
    const HGrMaterial* images;
    uint32_t imageCount;
    ImageCallback imageCallback;
    SnippetCallback snippetCallback;
    void* param;

    Style style;
    // The space still free for text. Its top moves down as lines end, while images narrow its
    // sides and raise its bottom.
    FrameRect region;
    // The text position within the region, carried from one snippet callback to the next so that
    // runs in different styles share a line.
    FramePoint pen{0, 0};
    float indentStep;
    TArray<OpenTag> openTags;
    TArray<Obstacle> obstacles;
    // Set once any text was placed; an image before that starts at the top without ending a line.
    bool textSeen = false;
    bool stop = false;
    // Set when the open tags change; the style is rebuilt on the next pass of the loop in Markup.
    bool rebuild = false;
    // Characters still to be taken literally, with '<' as plain text.
    uint32_t quote = 0;
    FrameRect bounds{};
    bool anyBounds = false;

    float Height(const Style& s) const {
        return s.textStyle == -1 ? baseHeight : FrameTextStyleHeight(uint32_t(s.textStyle));
    }
    void EndLine(float height) {
        // pen.y is zero or negative as lines run down from the region's top, so subtracting it
        // counts the lines already used: a height of 12 and pen.y = -24 lower the top by 36.
        region.top -= height - pen.y;
        pen = {0, 0};
    }
    // The left edge the text returns to once no image narrows it.
    float HomeLeft() const { return layoutRect.left + float(style.indentCount) * indentStep; }

    void RebuildStyle(float* h);
    void TextRun(const char16_t* run, uint32_t count, float h, uint32_t* taken);
    void UpdateObstacles(float h);
    void Tag(const char16_t** text, float h);
    void ListBullet(const TagParams& params, const char16_t* tagStart, float h);
    void Image(const TagParams& params, const char16_t* tagStart, float h);
};

// Starts again from the base style and replays the open tags, so closing a tag needs no undo. On
// return h is the height of the new style.
void Layout::RebuildStyle(float* h) {
    const Style old = style;
    style = *baseStyle;
    for (const OpenTag& tag : openTags)
        ApplyTag(&style, tag.code, tag.params);
    float height = Height(style);
    // Text of another height can't share the line, so the line ends, at the old height.
    if (height != *h) {
        EndLine(*h);
        *h = height;
    }
    // Moves the edge by the change in indent instead of setting it, which keeps the room an image
    // has taken: one level more at a base height of 10 adds 30.
    region.left += (float(style.indentCount) - float(old.indentCount)) * indentStep;
}

// Offers one run of a single style to the snippet callback and reports how much of it was taken.
// The remainder is offered again by Markup, unless stop is set.
void Layout::TextRun(const char16_t* run, uint32_t count, float h, uint32_t* taken) {
    const float lineHeight = h + 2;
    FrameRect rect = region;
    // Whole lines down from the top, so that the last one fits entirely.
    float lines = (rect.top - rect.bottom) / lineHeight;
    // Moves the bottom down to complete a cut line: with lines of 12 in a region 30 high, 2.5
    // lines fit, and lowering the bottom by 6 makes room for 3.
    rect.bottom -= lineHeight * (1 - (lines - std::floor(lines)));
    // Images on both sides can push the left edge past the right one; the width then becomes zero,
    // not negative.
    rect.left = std::min(rect.left, rect.right);
    // Starts out empty, so a callback that places nothing adds nothing to the bounds.
    FrameRect runBounds{1, 1, 0, 0};
    *taken = count;
    if (!(rect.top >= rect.bottom) || !std::isfinite(rect.top - rect.bottom))
        *taken = 0;   // the region is used up: nothing more fits
    else
        snippetCallback(&style, &rect, &pen, &runBounds, taken, run, param);
    ASSERT_MSG(*taken <= count, "outputSnippetCharCount <= idealSnippetCharCount");
    const bool empty = !*taken || IsEmpty(runBounds);
    // Text that comes within one line of the region's bottom, or does not fit whole, has reached
    // the end of the space beside an image, so the passed obstacles are dropped and the region
    // opens up.
    if ((!empty && runBounds.bottom + h <= region.bottom) || *taken < count)
        UpdateObstacles(h);
    if (*taken && run[*taken - 1] == u'\n') {
        region.top -= lineHeight;
        pen.x = 0;
    }
    if (*taken)
        textSeen = true;
    // Ends the layout when text is left over and either the layout's bottom was reached or nothing
    // was taken. The second case also keeps the loop in Markup from offering the same text
    // forever.
    if (*taken < count && (rect.bottom <= layoutRect.bottom || !*taken))
        stop = true;
    if (!empty)
        Union(&bounds, &anyBounds, runBounds);
}

void Layout::UpdateObstacles(float h) {
    bool removed = false;
    bool sideRestored = false;
    // Runs backward so that removing an entry does not make the loop skip one.
    for (uint32_t i = obstacles.Count(); i-- > 0;) {
        // A copy, since RemoveAt overwrites the slot.
        const Obstacle passed = obstacles[i];
        // An image that reaches below the region still has text beside it.
        if (passed.bounds.bottom < region.bottom)
            continue;
        RemoveAt(&obstacles, i);
        removed = true;
        if (!passed.textFlow)
            continue;
        pen.x = 0;
        if (passed.halign == ALIGN_RIGHT)
            region.right = layoutRect.right;
        else
            region.left = HomeLeft();
        sideRestored = true;
    }
    if (removed) {
        region.bottom = layoutRect.bottom;
        // However many images were passed, the text moves down by one line before it uses the
        // wider region.
        if (sideRestored) {
            region.top -= h + 2 - pen.y;
            pen.y = 0;
        }
    }
    // The region ends at the highest bottom among the images left, because the width changes
    // there.
    for (const Obstacle& obstacle : obstacles)
        region.bottom = std::max(region.bottom, obstacle.bounds.bottom);
}

void Layout::ListBullet(const TagParams& params, const char16_t* tagStart, float h) {
    // The item starts on a new line even when no bullet can be drawn.
    EndLine(h);
    if (!imageCallback || !s_bullet.material)
        return;
    FramePoint size = params.Has(TAG_PARAM_SIZE) ? params.size : s_bullet.viewSize;
    // Written as a negated test so that a NaN size is refused as well.
    if (!(size.x > 0 && size.y > 0)) {
        MarkupReport(u"CtlTextMl::MarkupTagImage() ERROR: All size parameters must have dimensions greater than "
                     u"zero. Context: \"%s\".",
                     tagStart);
        return;
    }
    // The tag is already on the stack, but the style is not rebuilt yet, so region.left is still
    // the outer edge and one indent step is added here. With a base height of 10, a left edge of
    // 0, a bullet 8 wide and no offset, x is 0 - 8 - 5 + 30 = 17: the bullet ends at 25 and the
    // text starts at 30.
    FramePoint position{region.left - size.x - 0.5f * baseHeight + indentStep + s_bullet.offset.x,
                        region.top - size.y + s_bullet.offset.y};
    imageCallback(&style, s_bullet.material, position, size, s_bullet.artSize, s_bullet.viewPos, s_bullet.viewSize,
                  param);
}

void Layout::Image(const TagParams& params, const char16_t* tagStart, float h) {
    if (!imageCallback)
        return;
    // Text already placed keeps its line, and the image goes below it.
    if (textSeen)
        region.top -= h + 2 - pen.y;
    pen = {0, 0};
    // Worked on as a copy, so a refused image leaves the region as wide and high as it was.
    FrameRect placed = region;
    FrameRect imageBounds{};
    if (!MarkupTagImage(&style, &params, tagStart, &placed, &imageBounds, images, imageCount, imageCallback, param))
        return;
    Union(&bounds, &anyBounds, imageBounds);
    // No width is left beside the image, because it is centred or fills the region. The text goes
    // on below it at the old width, and no obstacle is needed.
    if (!(placed.right > placed.left)) {
        region.top = placed.top;
        return;
    }
    // The text beside the image ends at its bottom or at that of an earlier image, whichever is
    // higher.
    placed.bottom = std::max(region.bottom, imageBounds.bottom);
    region = placed;
    uint32_t halign = params.Has(TAG_PARAM_HALIGN) ? params.halign : uint32_t(ALIGN_LEFT);
    obstacles.Add({params.Has(TAG_PARAM_TEXT_FLOW) ? params.textFlow : 1u, halign, imageBounds});
}

// Handles the tag at *text and moves the pointer past it, also when the tag is unknown or
// unfinished, so that the loop in Markup gets on.
void Layout::Tag(const char16_t** text, float h) {
    const char16_t* tagStart = *text;
    const char16_t*& at = *text;
    uint32_t value = 0;
    if (!TagTable().MatchPrefix(&at, &value)) {
        MarkupReport(u"CtlTextMl::Markup() ERROR: Invalid tag name detected. Context: \"%s\".", tagStart);
        // An unknown tag is skipped up to and including its '>', or to the end of the text.
        while (*at && *at != u'>')
            ++at;
        if (*at)
            ++at;
        return;
    }
    TagParams params;
    params.specifiedParams = 0;
    ConvertParamSeries(&at, &params, tagStart);
    if (*at == u'>')
        ++at;

    const uint32_t code = value & TAG_CODE_MASK;
    if ((value & TAG_CLOSE) == TAG_CLOSE) {
        // Closes the innermost open tag with this code, whatever was opened after it: "<b><u></b>"
        // leaves the underline on. A closing tag without a partner changes nothing.
        for (uint32_t i = openTags.Count(); i-- > 0;)
            if (openTags[i].code == code) {
                RemoveAt(&openTags, i);
                rebuild = true;
                break;
            }
        return;
    }
    if (value & TAG_OPEN) {
        // A tag beyond the limit is reported and has no effect on the style.
        if (openTags.Count() == OPEN_TAGS_MAX) {
            MarkupReport(u"CtlTextMl::Markup() ERROR: Tags nested too deeply; tag ignored. Context: \"%s\".", tagStart);
        } else {
            openTags.Add({code, params});
            rebuild = true;
        }
        if (code == TAG_LI)
            ListBullet(params, tagStart, h);
        return;
    }
    switch (code) {
    case TAG_BR:
        EndLine(h);
        break;
    case TAG_BRX:
        // For text 12 high, brx moves down 18, where br moves 12 and p 24.
        EndLine(FrameRoundToPixel(1.5f * h));
        break;
    case TAG_P:
        EndLine(2 * h);
        break;
    case TAG_QUOTE:
        // Without a count, the rest of the text is taken literally.
        quote = params.Has(TAG_PARAM_VALUE) ? params.value : UINT32_MAX;
        break;
    case TAG_IMG:
        Image(params, tagStart, h);
        break;
    default:
        break;
    }
}

}  // namespace

// Walks the text once, taking either a tag or a run of plain text on each pass, until the text
// ends or the layout is full. Images, bullets and text are placed through the callbacks as they
// are met; outBounds, which may be null, receives the area covered by text and images.
void Markup(const Style* baseStyle, float baseHeight, const FrameRect* layoutRect, FrameRect* outBounds,
            const char16_t* text, const HGrMaterial* images, uint32_t imageCount, ImageCallback imageCallback,
            SnippetCallback snippetCallback, void* param) {
    ASSERT_MSG(baseStyle, "baseStyle");
    ASSERT_MSG(layoutRect, "layoutRect");
    ASSERT_MSG(text, "text");
    ASSERT_MSG(snippetCallback, "snippetCallback");
    ASSERT_MSG(!imageCount || images, "images");
    Layout layout;
    layout.baseStyle = baseStyle;
    layout.baseHeight = baseHeight;
    layout.layoutRect = *layoutRect;
    layout.images = images;
    layout.imageCount = imageCount;
    layout.imageCallback = imageCallback;
    layout.snippetCallback = snippetCallback;
    layout.param = param;
    layout.style = *baseStyle;
    layout.region = *layoutRect;
    layout.indentStep = 3 * baseHeight;

    const char16_t* at = text;
    const char16_t* const end = text + StrLen(text);
    while (at < end && !layout.stop) {
        // The height of the style before any pending change, which RebuildStyle needs to end the
        // current line properly.
        float h = layout.Height(layout.style);
        if (layout.rebuild) {
            layout.RebuildStyle(&h);
            layout.rebuild = false;
        }
        uint32_t count;
        // Checked before the tag test, so that a '<' within quoted text is not read as a tag.
        if (layout.quote) {
            count = uint32_t(std::min<size_t>(size_t(end - at), layout.quote));
            layout.quote -= count;
        } else if (*at == u'<') {
            layout.Tag(&at, h);
            continue;
        } else {
            const char16_t* next = StrChr(at, u'<');
            count = uint32_t((next ? next : end) - at);
        }
        uint32_t taken = 0;
        layout.TextRun(at, count, h, &taken);
        // Fewer characters than offered may have been taken; the next pass goes on from there in
        // the updated region.
        at += taken;
    }
    // When nothing was placed, the result is a rectangle without size at the layout's top left
    // corner.
    if (outBounds)
        *outBounds = layout.anyBounds ? layout.bounds
                                      : FrameRect{layoutRect->left, layoutRect->top, layoutRect->left, layoutRect->top};
}

// Checks the tag, finds its material, draws the image at the top of the region and cuts its space
// out of the region. On false an error was reported, and region and bounds are unchanged.
bool MarkupTagImage(const Style* style, const TagParams* params, const char16_t* tagStart, FrameRect* region,
                    FrameRect* bounds, const HGrMaterial* images, uint32_t imageCount, ImageCallback imageCallback,
                    void* param) {
    ASSERT_MSG(params, "param");
    ASSERT_MSG(region && bounds, "bounds");
    ASSERT_MSG(imageCallback, "imageCallback");
    if (params->Has(TAG_PARAM_VIEW_SIZE) && !params->Has(TAG_PARAM_ART_SIZE))
        MarkupReport(u"CtlTextMl::MarkupTagImage() WARNING: It does not make sense to specify a view size without "
                     u"also specifying the artwork size. Context: \"%s\".",
                     tagStart);
    if (params->Has(TAG_PARAM_VALUE) && params->Has(TAG_PARAM_FILE_ID))
        MarkupReport(u"CtlTextMl::MarkupTagImage() WARNING: It does not make sense to specify both an image index and "
                     u"a file ID. Only one will be used. Context: \"%s\".",
                     tagStart);

    HGrMaterial material = nullptr;
    HGrMaterial ownMaterial = nullptr;
    // An index wins over a file ID when both are given. The test against imageCount also refuses
    // any index when there are no images.
    if (params->Has(TAG_PARAM_VALUE)) {
        if (params->value >= imageCount) {
            MarkupReportNumbers(u"CtlTextMl::MarkupTagImage() ERROR: The image index of an image tag is %u, but only "
                                u"%u image filenames have been specified (max image index = %u). Context: \"%s\".",
                                3, params->value, imageCount, imageCount ? imageCount - 1 : 0, tagStart);
            return false;
        }
        material = images[params->value];
    } else if (params->Has(TAG_PARAM_FILE_ID) && params->fileId) {
        if (!ArchiveFileExists(nullptr, params->fileId, 0)) {
            MarkupReportNumbers(u"CtlTextMl::MarkupTagImage() ERROR: The image file specified using file ID %u does "
                                u"not exist in this client's archive. Context: \"%s\".",
                                1, params->fileId, 0, 0, tagStart);
            return false;
        }
    } else {
        MarkupReport(u"CtlTextMl::MarkupTagImage() ERROR: Either the image index or file ID of an image tag must be "
                     u"specified. Examples: \"img=3\" or \"img fileId=1337\". Context: \"%s\".",
                     tagStart);
        return false;
    }
    if (!params->Has(TAG_PARAM_SIZE)) {
        MarkupReport(u"CtlTextMl::MarkupTagImage() ERROR: The placement size of an image tag must be specified. "
                     u"Example: \"size=(32,32)\" Context: \"%s\".",
                     tagStart);
        return false;
    }

    // Defaults go into a copy, since the caller's parameters are const. Art and view size fall
    // back to the placement size: size=(32,32) alone shows a 32 by 32 view from (0,0) of artwork
    // taken to be 32 by 32.
    TagParams expanded = *params;
    if (!expanded.Has(TAG_PARAM_HALIGN))
        expanded.halign = ALIGN_LEFT;
    if (!expanded.Has(TAG_PARAM_ART_SIZE))
        expanded.artSize = expanded.size;
    if (!expanded.Has(TAG_PARAM_VIEW_SIZE))
        expanded.viewSize = expanded.size;
    if (!expanded.Has(TAG_PARAM_VIEW_POS))
        expanded.viewPos = {0, 0};
    if (!expanded.Has(TAG_PARAM_CONSUME_V))
        expanded.consumeV = 0;
    expanded.specifiedParams |= REQUIRED_TAG_PARAMS | (1u << TAG_PARAM_CONSUME_V);
    ASSERT((expanded.specifiedParams & REQUIRED_TAG_PARAMS) == REQUIRED_TAG_PARAMS);
    const FramePoint size = expanded.size;
    if (!(size.x > 0 && size.y > 0 && expanded.artSize.x > 0 && expanded.artSize.y > 0 &&
          expanded.viewSize.x > 0 && expanded.viewSize.y > 0)) {
        MarkupReport(u"CtlTextMl::MarkupTagImage() ERROR: All size parameters must have dimensions greater than "
                     u"zero. Context: \"%s\".",
                     tagStart);
        return false;
    }

    if (!material) {
        char16_t path[3];
        FormatArchiveFileId(expanded.fileId, path);
        // ownMaterial marks a handle created here and closed below; materials from the images
        // array stay with the caller.
        material = ownMaterial = CtlTextMlCreateImageMaterial(path, IMAGE_LAYER_FLAGS);
    }

    float x;
    if (expanded.halign == ALIGN_RIGHT)
        x = region->right - size.x;
    else if (expanded.halign == ALIGN_CENTER)
        x = (region->left + region->right) / 2 - size.x / 2;
    else
        x = region->left;
    const float top = region->top;
    const float bottom = top - size.y;
    *bounds = {x, bottom, x + size.x, top};
    // If the file gave no material, nothing is drawn, but the image still takes up its space and
    // the text keeps its layout.
    if (material)
        imageCallback(style, material, {x, bottom}, size, expanded.artSize, expanded.viewPos, expanded.viewSize,
                      param);
    // The handle is closed as soon as the callback returns, so a callback that wants to keep the
    // material can't rely on this one.
    HandleCloseSafe(ownMaterial);

    switch (expanded.halign) {
    case ALIGN_CENTER:
        // A centred image takes the whole width: the zero width tells Layout::Image to go on below
        // it.
        region->top = bottom;
        region->right = region->left;
        break;
    case ALIGN_RIGHT:
    case ALIGN_LEFT:
        if (expanded.halign == ALIGN_LEFT)
            region->left += size.x;
        else
            region->right -= size.x;
        // The space beside the image is only as high as the image. With consumeV the top comes
        // down as well, which leaves no height there.
        region->bottom = bottom;
        if (expanded.consumeV)
            region->top = bottom;
        break;
    default:
        break;
    }
    return true;
}

const Bullet* GetBullet() { return s_bullet.material ? &s_bullet : nullptr; }

}  // namespace CtlTextMl

// Returns a material the caller must close, or null if the texture can't be created.
HGrMaterial CtlTextMlCreateImageMaterial(const char16_t* fileName, uint32_t layerFlags) {
    ASSERT_MSG(fileName, "filename");
    char narrow[1024];
    StrToUtf8(narrow, fileName, sizeof(narrow));
    HGrTexture texture = GrTextureCreateFromFile(narrow, CtlTextMl::IMAGE_TEXTURE_FLAGS);
    if (!texture)
        return nullptr;
    uint32_t texOp = CtlTextMl::IMAGE_TEX_OP;
    HGrMaterial material =
        GrMaterialCreateLayered(1, &texture, &texOp, &layerFlags, 0, 0, FRAME_MATERIAL_FLAGS, 0);
    // The texture handle is closed here whether or not the material was made.
    HandleClose(texture);
    return material;
}

void CtlTextMlSetBullet(const char16_t* fileName, FramePoint artSize, FramePoint viewPos, FramePoint viewSize,
                        FramePoint offset) {
    ASSERT_MSG(fileName, "filename");
    // Releases the old bullet first; its handle would be lost when the struct is overwritten.
    CtlTextMlClearBullet();
    CtlTextMl::s_bullet = {CtlTextMlCreateImageMaterial(fileName, CtlTextMl::BULLET_LAYER_FLAGS), artSize, viewPos,
                           viewSize, offset};
}

void CtlTextMlClearBullet() {
    HandleCloseSafe(CtlTextMl::s_bullet.material);
    // Resetting the whole struct leaves a null material, so GetBullet returns null and list items
    // go without a bullet.
    CtlTextMl::s_bullet = {};
}
