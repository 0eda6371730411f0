// What the progress bar looks share: the bar geometry, the placeholder,
// the rate arrows, the fades and the fill sources.
#include "ui/controls/uictlprogress_internal.h"

#include "base/rtl/shared/handle.h"
#include "core/error/error.h"
#include "engine/controls/ctlprogress.h"

#include <algorithm>
#include <cmath>

namespace {

// Builds the models and images a progress bar is drawn with, from a value, a maximum and a
// rectangle. A fill source is filled from an image list by UiCtlProgressSourceFromImage, read by
// UiCtlProgressBuildBar and emptied by UiCtlProgressReleaseSource, in that order. Both model
// builders take the filled fraction from UiCtlProgressRatio, lay out quads with StripGeoset and
// wrap them with InterfaceModel; the caller closes the model it gets. The placeholder makes its
// own materials and needs no fill source. The rate arrows go straight into a frame from one image
// list shared by the whole file.
constexpr uint32_t INTERFACE_MODEL_LAYER = 6;
constexpr uint32_t PLACEHOLDER_FILLED_ARGB = 0xFFFF00FF;
constexpr uint32_t PLACEHOLDER_EMPTY_ARGB = 0xFF800080;
constexpr uint32_t ART_TEXTURE_FLAGS = 48;
constexpr float COLOR_FADE_SECONDS = 0.5f;

UiClassArt s_rateArrows{"sm_rateArrowImageList", 17, 7, 18, {10, 16}, {32, 16}, 31522, 2, true};

// Quads side by side from x[i] to x[i + 1] over bottom..top, each with its
// own u at either end; v runs from vTop at the top to vBottom at the bottom.
struct Strip {
    float x0, x1, u0, u1;
};

// The local arrays hold three quads at 4 vertices and 6 indices each, hence 12 and 18, so count
// must not pass 3. The index pattern 0, 2, 1 and 1, 2, 3 winds both triangles the same way; a new
// vertex order has to keep that.
HGrGeoset StripGeoset(const Strip* strips, uint32_t count, float bottom, float top, float vTop, float vBottom) {
    GrVertexXyzUv vertices[12];
    uint16_t indices[18];
    ASSERT_MSG(count <= 3, "count <= 3");
    for (uint32_t i = 0; i < count; ++i) {
        const Strip& s = strips[i];
        GrVertexXyzUv* v = vertices + 4 * i;
        v[0] = {s.x0, bottom, 0, s.u0, vBottom};
        v[1] = {s.x1, bottom, 0, s.u1, vBottom};
        v[2] = {s.x0, top, 0, s.u0, vTop};
        v[3] = {s.x1, top, 0, s.u1, vTop};
        const uint16_t base = uint16_t(4 * i);
        const uint16_t quad[6] = {
            base, uint16_t(base + 2), uint16_t(base + 1), uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 3)};
        std::copy(quad, quad + 6, indices + 6 * i);
    }
    return GrGeosetCreate(4 * count, GR_VERTEX_FORMAT_XYZ_UV, vertices, 6 * count, indices, 0);
}

HGrModel InterfaceModel(uint32_t count, const HGrGeoset* geosets, const HGrMaterial* materials) {
    HGrModel model = GrModelCreate(count, geosets, materials, nullptr, nullptr);
    ASSERT_MSG(model, "model");
    GrModelSetLayer(model, INTERFACE_MODEL_LAYER);
    // The identity matrix is in force only while the transform is set, and the pop gives the
    // caller's world matrix back. A return between push and pop would leave the stack unbalanced.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    return model;
}

// The negated tests make a NaN edge count as empty, along with a zero or inverted extent.
bool Empty(const FrameRect& rect) { return !(rect.right > rect.left) || !(rect.top > rect.bottom); }

}   // namespace

float UiCtlProgressRatio(uint32_t value, uint32_t max) {
    // The maximum is often a server's value: 0 gives an empty bar and a
    // value past it a full one, never a division by zero or a fill beyond
    // the bar.
    if (max == 0)
        return 0;
    return std::min(1.0f, float(value) / float(max));
}

// t is the time left of a fade lasting d, so the result climbs from 0 at t = d to 1 at t = 0. With
// d = 0.5 and t = 0.125, c is 0.75 and the result 0.84375. t has to lie between 0 and d, which
// UiCtlProgressBlendColor sees to before calling.
float UiCtlProgressSmoothStep(float t, float d) {
    if (d <= 0)
        return 1;
    const float c = 1 - t / d;
    return std::clamp(3 * c * c - 2 * c * c * c, 0.0f, 1.0f);
}

// Blends the four bytes separately, alpha included. At t = 0.25 the step is 0.5, so a byte going
// from 0 to 255 becomes floor(127.5), which is 127.
uint32_t UiCtlProgressBlendColor(float t, uint32_t from, uint32_t to) {
    if (t <= 0)
        return to;
    if (t >= COLOR_FADE_SECONDS)
        return from;
    const float s = UiCtlProgressSmoothStep(t, COLOR_FADE_SECONDS);
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const float a = float(from >> shift & 0xFF), b = float(to >> shift & 0xFF);
        out |= uint32_t(std::clamp(std::floor(a + s * (b - a)), 0.0f, 255.0f)) << shift;
    }
    return out;
}

// Puts the source's edge, edgeStart to edgeEnd, at the filled fraction and stretches the image's
// end columns over the rest. For a bar from 0 to 200, a source 64 wide with its edge at 40 to 50,
// and a half-full value, the edge lands on 95 to 105 and the image on 55 to 119; flat strips cover
// 0 to 55 and 119 to 200. An empty rectangle gives null.
HGrModel UiCtlProgressBuildBar(const FrameRect& rect, const UiCtlProgressFillSource& source, uint32_t value,
                               uint32_t max) {
    ASSERT_MSG(source.material, "fillSource->material");
    if (Empty(rect))
        return nullptr;
    const float l = rect.left, r = rect.right;
    const float ratio = UiCtlProgressRatio(value, max);
    // The edges are unsigned, so they are converted before subtracting to keep a negative
    // difference from wrapping.
    const float d = float(int32_t(source.edgeEnd) - int32_t(source.edgeStart));
    const float x0 = std::round(l + ratio * ((r - l) - d));
    const float x1 = x0 + d;
    const float xa = std::min(x0, x1), xb = std::max(x0, x1);
    const float w = float(source.width);
    const float p = xa - float(source.edgeStart);
    const float q = xb + (w - float(source.edgeEnd));
    const float du = source.uMax - source.uMin;

    Strip strips[3];
    uint32_t count = 0;
    if (p > l)
        strips[count++] = {l, std::min(p, r), source.uMin, source.uMin};
    // Where the image hangs over an end of the bar, u is cut by the same share. At value 0 in the
    // example above, p is -40 and q is 24, so 0 to 24 shows the image from 40/64 of its width
    // onwards.
    const float left = std::max(l, p), right = std::min(r, q);
    if (right > left)
        strips[count++] = {left, right, source.uMin + du * (left - p) / w, source.uMax - du * (q - right) / w};
    if (q < r)
        strips[count++] = {std::max(q, l), r, source.uMax, source.uMax};
    if (!count)
        return nullptr;
    HGrGeoset geoset = StripGeoset(strips, count, rect.bottom, rect.top, source.vMin, source.vMax);
    HGrModel model = InterfaceModel(1, &geoset, &source.material);
    // Only the geoset was made here; the material belongs to the source and stays open for later
    // builds.
    HandleClose(geoset);
    return model;
}

HGrModel UiCtlProgressBuildPlaceholder(const FrameRect& rect, uint32_t value, uint32_t max) {
    if (Empty(rect))
        return nullptr;
    const float split = rect.left + (rect.right - rect.left) * UiCtlProgressRatio(value, max);
    // At a ratio of 0 or 1 one quad has no width but is still built, so geosets and materials keep
    // matching in pairs.
    const Strip filled{rect.left, split, 0, 1}, empty{split, rect.right, 0, 1};
    HGrGeoset geosets[2] = {StripGeoset(&filled, 1, rect.bottom, rect.top, 0, 1),
                            StripGeoset(&empty, 1, rect.bottom, rect.top, 0, 1)};
    const uint32_t colors[2] = {PLACEHOLDER_FILLED_ARGB, PLACEHOLDER_EMPTY_ARGB};
    HGrMaterial materials[2] = {GrMaterialCreateSolid(&colors[0], FRAME_MATERIAL_FLAGS, 0),
                                GrMaterialCreateSolid(&colors[1], FRAME_MATERIAL_FLAGS, 0)};
    HGrModel model = InterfaceModel(2, geosets, materials);
    for (uint32_t i = 0; i < 2; ++i) {
        HandleClose(geosets[i]);
        HandleClose(materials[i]);
    }
    return model;
}

void UiCtlProgressDrawRateArrows(FrameId frameId, uint32_t layer, const FrameRect& rect, int32_t arrows,
                                 float arrowHeight, float textWidth) {
    ASSERT_MSG(frameId, "frameId");
    ASSERT_MSG(layer < FRAME_CONTENT_LAYERS, "contentLayer < FRAME_CONTENT_LAYERS");
    ASSERT_MSG(rect.left <= rect.right && rect.bottom <= rect.top, "MathRectIsValid(boundingRect)");
    ASSERT_MSG(arrows != 0, "0 != arrows");
    ASSERT_MSG(arrowHeight > 0.0f, "arrowHeight > 0.0f");
    ASSERT_MSG(textWidth >= 0.0f, "textWidth >= 0.0f");
    const UiClassArt& art = s_rateArrows;
    if (!art.list)
        return;
    const float a = arrowHeight * float(art.imgDims.x) / float(art.imgDims.y);
    // Widened to 64 bits before negating, because the lowest int32_t has no positive counterpart.
    const float k = float(arrows < 0 ? -int64_t(arrows) : int64_t(arrows));
    // Distance from the bar's centre to the first arrow: half the text plus one arrow width, or
    // one and a half widths without text. Text 40 wide and arrows 10 wide give 30, so on a bar
    // from 0 to 200 three rising arrows cover 130 to 160.
    const float e = textWidth > 0 ? (textWidth + 2 * a) / 2 : 3 * a / 2;
    const float cx = (rect.left + rect.right) / 2;
    const float mid = (rect.bottom + rect.top) / 2;
    // The small slack keeps rounding in the summed edge from rejecting an arrow that ends flush
    // with the bar.
    const FrameRect inside{rect.left - 0.001f, rect.bottom, rect.right + 0.001f, rect.top};
    const bool rising = arrows > 0;
    // On a bar too short for them all the first arrow stays inside and
    // those that fit are drawn.
    float edge = rising ? std::max(rect.left, std::min(rect.right - (k + 1) * a, cx + e))
                        : std::min(rect.right, std::max(rect.left + (k + 1) * a, cx - e));
    for (uint32_t i = 0; i < uint32_t(k); ++i) {
        const FrameRect arrow = rising ? FrameRect{edge, mid - arrowHeight / 2, edge + a, mid + arrowHeight / 2}
                                       : FrameRect{edge - a, mid - arrowHeight / 2, edge, mid + arrowHeight / 2};
        if (arrow.left < inside.left || arrow.right > inside.right)
            break;
        FrameSetContentImage(frameId, &arrow, art.list, rising ? 1 : 0, layer, nullptr);
        edge += rising ? a : -a;
    }
}

// Gives out the shared art itself, not a copy. While its list is null, UiCtlProgressDrawRateArrows
// draws nothing.
UiClassArt& UiCtlProgressRateArrowArt() { return s_rateArrows; }

// The table is one mutable static, so a pointer replaced through the returned reference affects
// all later users.
UiCtlProgressGrCalls& UiCtlProgressGr() {
    static UiCtlProgressGrCalls s_calls{GrModelSetColor, GrTextureAdjust};
    return s_calls;
}

// Images must be added in index order, as the slot the list hands out has to equal index. The slot
// is taken before the texture is loaded, so a failed load leaves it undrawn without shifting later
// indices.
void UiCtlProgressDrawArtImage(HFrameImageList list, uint32_t index, uint32_t artId) {
    const uint32_t got = FrameImageListAllocIndex(list);
    ASSERT_MSG(got == index, "imageIndexToFillSourceIndexLut.Count() == imageIndex");
    HGrTexture texture = GrTextureCreateFromFile(UiArtName(artId), ART_TEXTURE_FLAGS);
    if (!texture)
        return;
    FrameImageListDraw(list, index, texture, {0, 0}, 0, 0);
    HandleClose(texture);
}

// The source must hold no material yet, or its handle would be overwritten and lost; release it
// first. The u and v range comes from the image's place in the list's texture, while width and the
// edges share the units of dims, as UiCtlProgressBuildBar mixes them.
void UiCtlProgressSourceFromImage(UiCtlProgressFillSource* source, HFrameImageList list, uint32_t index, GrDims dims,
                                  uint32_t edgeStart, uint32_t edgeEnd) {
    ASSERT_MSG(!source->material, "!ptr->material");
    FramePoint texDims{}, texPos{};
    source->material = FrameImageListGetImage(list, index, &texDims, &texPos);
    ASSERT_MSG(source->material, "ptr->material");
    source->uMin = texPos.x;
    source->vMin = texPos.y;
    source->uMax = texPos.x + texDims.x;
    source->vMax = texPos.y + texDims.y;
    source->width = dims.x;
    source->height = dims.y;
    source->edgeStart = edgeStart;
    source->edgeEnd = edgeEnd;
}

// Clearing the whole struct lets UiCtlProgressSourceFromImage fill it again and makes a second
// release do nothing.
void UiCtlProgressReleaseSource(UiCtlProgressFillSource* source) {
    if (source->material)
        HandleClose(source->material);
    *source = {};
}

// The pointer is nulled after closing, so a repeated call does not close the handle twice.
void UiCtlProgressCloseModel(HGrModel* model) {
    if (*model)
        HandleClose(*model);
    *model = nullptr;
}

void UiCtlProgressCloseModels(std::vector<HGrModel>* models) {
    for (HGrModel& model : *models)
        UiCtlProgressCloseModel(&model);
    models->clear();
}

// The test keeps a zero count, and the possibly null data pointer of an empty vector, away from
// the engine call.
void UiCtlProgressTurnBack(const std::vector<HGrModel>& models) {
    if (!models.empty())
        CtlProgressRotateModels(uint32_t(models.size()), models.data());
}
