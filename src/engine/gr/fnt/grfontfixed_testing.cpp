// The test font source "fixed" (see grfontfixed_testing.h).
#include "engine/gr/fnt/grfontfixed_testing.h"

#include "core/error/error.h"
#include "base/rtl/context/prop.h"
#include "engine/gr/fnt/grfontint.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

constexpr uint32_t TAG_FONT = HandleTag("gfnt");
// The front end's model handles.
constexpr uint32_t TAG_MODEL = HandleTag("grmd");

uint32_t s_live = 0;

struct CFixedFont : CRefObject {
    CFixedFont() { ++s_live; }
    ~CFixedFont() override { --s_live; }
    GrDims cell{};
    bool builtIn = false;
    std::vector<GrFontFixedRange> ranges;
};

uint32_t s_created = 0;

std::map<char16_t, uint32_t>& Advances() {
    static std::map<char16_t, uint32_t> s_advances;
    return s_advances;
}

// Text models by model object, and the open handles of each: the handle a
// text model is returned in and its duplicates carry callbacks that keep
// the count, and the record goes with the last of them, before the object's
// place can hold another model.
struct TextModelState {
    std::map<const void*, GrFontFixedTextModel> records;
    std::map<HHandle, const void*> handles;
    std::map<const void*, uint32_t> open;
};

TextModelState& TextModels() {
    static TextModelState s_models;
    return s_models;
}

void OnTextModelDuplicate(HHandle from, HHandle copy) {
    TextModelState& state = TextModels();
    auto it = state.handles.find(from);
    if (it == state.handles.end())
        return;   // forgotten by a reset
    state.handles[copy] = it->second;
    ++state.open[it->second];
}

void OnTextModelClose(HHandle handle) {
    TextModelState& state = TextModels();
    auto it = state.handles.find(handle);
    if (it == state.handles.end())
        return;
    const void* object = it->second;
    state.handles.erase(it);
    if (!--state.open[object]) {
        state.open.erase(object);
        state.records.erase(object);
    }
}

const void* ModelObject(HGrModel model) { return HandleGetObject(model, TAG_MODEL); }

CFixedFont* GetFont(HGrFont font) {
    ASSERT_MSG(font, "fontPtr");
    auto* object = static_cast<CFixedFont*>(HandleGetObject(font, TAG_FONT));
    ASSERT_MSG(object, "fontPtr");
    return object;
}

bool IsWide(char16_t c) {
    return c >= 0x1100 && (c < 0x1160 || (c >= 0x2E80 && c < 0xA4D0) || (c >= 0xAC00 && c < 0xD7A4) ||
                           (c >= 0xF900 && c < 0xFB00) || (c >= 0xFF00 && c < 0xFF61));
}

uint32_t Advance(const CFixedFont* font, char16_t c) {
    if (!Advances().empty()) {
        auto it = Advances().find(c);
        if (it != Advances().end())
            return it->second;
    }
    if (c <= 32)
        return (font->cell.y + 3) / 4;
    return IsWide(c) ? 2 * font->cell.x : font->cell.x;
}

HGrFont MakeFont(const GrDims& cell, bool builtIn) {
    ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()");
    auto* font = new CFixedFont;
    font->cell = cell;
    font->builtIn = builtIn;
    ++s_created;
    return HandleCreate(font, "HGrFont", TAG_FONT, nullptr, nullptr);
}

HGrFont FixedCreate(uint32_t, const GrDims* cellDims) {
    ASSERT_MSG(cellDims, "cellDims");
    return MakeFont(*cellDims, false);
}

HGrFont FixedCreateDefault() { return MakeFont({18, 21}, true); }

void FixedAddRange(HGrFont font, uint32_t first, uint32_t termChar, const char16_t* fileName) {
    ASSERT_MSG(fileName, "fileName");
    ASSERT(first <= termChar && termChar <= 0x10000);
    GetFont(font)->ranges.push_back({first, termChar, fileName});
}

GrDims FixedGetCellDims(HGrFont font) { return GetFont(font)->cell; }

void FixedMeasureText(HGrFont font, const char16_t* text, uint32_t length, float widthLimit, float height,
                     uint32_t flags, uint32_t* outChars, float* outWidth) {
    const CFixedFont* f = GetFont(font);
    ASSERT_MSG(outChars || outWidth, "chars || width");
    ASSERT_MSG(text, "text");
    ASSERT_MSG(height > 0, "height > 0");
    float limit = (float(f->cell.y) * widthLimit + height * 0.5f) / height;
    uint32_t maxWidth = 0;
    if (!(limit >= 0))
        maxWidth = 0;
    else if (limit > 4294967296.0f)
        maxWidth = 0xFFFFFFFF;
    else
        maxWidth = uint32_t(std::min(double(limit), 4294967295.0));
    // The fixed advances in a tight loop unless a test set its own.
    const bool custom = !Advances().empty();
    const uint32_t narrow = f->cell.x;
    const uint32_t space = (f->cell.y + 3) / 4;
    const bool mnemonic = flags & GR_FONT_MNEMONIC;
    bool marked = false;
    uint64_t used = 0;
    uint32_t fit = 0;
    for (; fit < length; ++fit) {
        char16_t c = text[fit];
        if (!c)
            break;
        if (mnemonic && c == u'_' && !marked) {
            marked = true;   // counts as a character, adds no width
            continue;
        }
        marked = false;
        uint32_t advance;
        if (custom)
            advance = Advance(f, c);
        else if (c <= 32)
            advance = space;
        else if (c < 0x1100)
            advance = narrow;
        else
            advance = IsWide(c) ? 2 * narrow : narrow;
        uint64_t next = used + advance;
        if (next > maxWidth)
            break;
        used = next;
    }
    if (outChars)
        *outChars = fit;
    if (outWidth)
        *outWidth = f->cell.y ? float(used) * height / float(f->cell.y) : 0;
}

HGrModel FixedBuildModel(HGrFont font, const char16_t* text, uint32_t count, float height,
                         const GrVector3* position, const GrRectF* clip, const uint32_t* argb,
                         uint32_t fontFlags) {
    ASSERT_MSG(text, "text");
    ASSERT_MSG(height > 0, "height > 0");
    ASSERT_MSG(position, "position");
    ASSERT_MSG(argb, "color");
    ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()");
    float width = 0;
    FixedMeasureText(font, text, count, 1e30f, height, fontFlags, nullptr, &width);
    GrVertexXyzUv quad[4] = {{position->x, position->y, 0, 0, 1},
                             {position->x + width, position->y, 0, 1, 1},
                             {position->x, position->y + height, 0, 0, 0},
                             {position->x + width, position->y + height, 0, 1, 0}};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    HGrGeoset geoset = GrGeosetCreate(4, GR_VERTEX_FORMAT_XYZ_UV, quad, 6, indices, 0);
    HGrMaterial material = GrMaterialCreateSolid(argb, 0, 0);
    HGrModel built = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    // Placed by its vertices, as the glyph font's text models are.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(built, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    HandleClose(geoset);
    HandleClose(material);
    // The caller gets a handle of the model that carries the record's
    // callbacks in place of the one it was made with.
    CRefObject* object = HandleGetObject(built, TAG_MODEL);
    HGrModel model = HandleCreate(object, "HGrModel", TAG_MODEL, OnTextModelClose, OnTextModelDuplicate);
    HandleClose(built);
    TextModelState& state = TextModels();
    state.records[object] = {std::u16string(text, count), height, *position, clip != nullptr,
                             clip ? *clip : GrRectF{}, *argb, fontFlags};
    state.handles[model] = object;
    ++state.open[object];
    return model;
}

// The source reads no files and keeps no clock.
void FixedUnloadIdleRanges() {}
void FixedEndFrame() {}

const GrFontSource FIXED = {FixedCreate,      FixedCreateDefault, FixedAddRange,         FixedGetCellDims,
                            FixedMeasureText, FixedBuildModel,    FixedUnloadIdleRanges, FixedEndFrame};

}  // namespace

const GrFontSource* GrFontFixedSource() { return &FIXED; }

void GrFontFixedRegister() { GrFontRegisterSource("fixed", &FIXED); }

uint32_t GrFontFixedLiveCount() { return s_live; }

// The read-back answers from the font source the program runs: these
// fonts, or the real fonts (the frame system's text tests once more on them).
namespace {

bool RealFonts() { return std::strcmp(GrFontGetSource(), "fixed") != 0; }

}  // namespace

uint32_t GrFontFixedCreateCount() { return RealFonts() ? FontCreateCount() : s_created; }

const void* GrFontFixedObject(HGrFont font) {
    if (RealFonts())
        return FontGet(font);
    return GetFont(font);
}

bool GrFontFixedIsDefault(HGrFont font) {
    if (RealFonts()) {
        const CGrFont* f = FontGet(font);
        return !f->ranges.empty() && f->ranges[0].state == FONT_RANGE_BUILT_IN;
    }
    return GetFont(font)->builtIn;
}

std::vector<GrFontFixedRange> GrFontFixedRanges(HGrFont font) {
    if (!RealFonts())
        return GetFont(font)->ranges;
    std::vector<GrFontFixedRange> out;
    for (const FontRange& range : FontGet(font)->ranges)
        if (range.state != FONT_RANGE_BUILT_IN)
            out.push_back({range.first, range.termChar, range.fileName});
    return out;
}

// The real fonts take their advances from their glyphs only.
void GrFontFixedSetAdvance(char16_t c, uint32_t pixels) {
    ASSERT_MSG(!RealFonts(), "the real fonts' advances come from their glyphs");
    Advances()[c] = pixels;
}
void GrFontFixedResetAdvances() { Advances().clear(); }
void GrFontFixedResetModels() {
    // Assigned empty rather than cleared, so that the memory goes too (a
    // fuzz target's allocations and frees balance after each input).
    TextModels() = {};
}

uint32_t GrFontFixedAdvance(HGrFont font, char16_t c) {
    if (RealFonts()) {
        uint32_t chars = 0;
        return GrFontLayout(font, &c, &c + 1, ~0u, 0, &chars).x;
    }
    return Advance(GetFont(font), c);
}

GrFontFixedTextModel GrFontFixedModel(HGrModel model) {
    ASSERT_MSG(!RealFonts(), "a real text model does not keep its string");
    auto it = TextModels().records.find(ModelObject(model));
    ASSERT_MSG(it != TextModels().records.end(), "a text model");
    return it->second;
}

std::u16string GrFontFixedModelText(HGrModel model) { return GrFontFixedTextOf(ModelObject(model)); }

std::u16string GrFontFixedTextOf(const void* model) {
    auto it = TextModels().records.find(model);
    return it == TextModels().records.end() ? std::u16string() : it->second.text;
}
