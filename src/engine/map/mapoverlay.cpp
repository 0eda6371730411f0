// Overlays: decals on the ground of the current map, their surface
// gathered from the terrain or a prop's walkable layer and their texture
// layers animated every main pass.
#include "engine/map/mapoverlay.h"

#include "base/rtl/log/log.h"
#include "base/rtl/shared/handle.h"
#include "core/error/error.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/map/map.h"
#include "engine/map/path/path.h"
#include "engine/map/props/props.h"
#include "engine/map/record/maprecord.h"
#include "engine/map/terrain/trnquery.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Handles are created with this tag and looked up by it in Get.
constexpr uint32_t OVERLAY_TAG = HandleTag("ovrl");
constexpr float TWO_PI = 6.28318531f;
// These defaults pass LayersValid, and being equal for each layer they let several layers pulse in
// alpha at once. The last one turns a layer an eighth of a turn a second.
constexpr float DEFAULT_PARAMS[MAP_OVERLAY_PARAMS] = {0.5f, 0.0f, 0.5f, 0.1f, 0.0f, 2.0f, 0.7853982f};
// Each layer blends by its texture's alpha; layer flag 3 picks the stage's
// other form. The layer flags clamp the texture on both axes (a decal never
// repeats) and transform its coordinates; the second blend kind adds the
// overlay colour as the stage's constant argument.
constexpr uint32_t LAYER_OP = 7, LAYER_OP_FLAG = 0x8;
constexpr uint32_t LAYER_FLAGS_PLAIN = 0x980, LAYER_FLAGS_SECOND = 0x99A;
// The texture coordinates are the vertices' positions in the view (a
// generated coordinate, not a vertex set): the layer's matrix takes them
// back into the world and onto the decal.
constexpr int32_t LAYER_COORDS_FROM_POSITION = -1;
constexpr uint32_t MATERIAL_FLAGS = 64, SORT_ORDER = 4;
// Half a unit above the surface, so that the ground never covers it.
constexpr float LIFT = -0.5f;

// Owns its texture handle: SetLayers and MapOverlaySetLayerTexture store a duplicate, which the
// overlay closes.
struct Layer {
    HGrTexture texture = nullptr;
    uint32_t flags = 0;
    float params[MAP_OVERLAY_PARAMS] = {};
};

class COverlay;

}  // namespace

// The map's overlays in creation order, the time the passes have run, and
// whether the camera moved since the last pass.
struct MapOverlayList {
    // Seconds summed over the passes; it drives the pulses and turns of all overlays in the list
    // and restarts when the list is empty.
    double time = 0;
    // Plain pointers that keep nothing alive: an overlay takes itself out through Unlink when it
    // is destroyed.
    std::vector<COverlay*> list;
    bool allDirty = false;
};

namespace {

// One decal. The setters change its fields and mostly just mark it dirty; the next pass gathers
// the surface into geoset, builds model from it and sets the texture matrices.
class COverlay : public CRefObject {
public:
    ~COverlay() override;

    // Set by Finish, and null again once the map has let go of the overlay.
    MapRecord* map = nullptr;
    // Goes with geoset into the surface queries, and is zeroed when the map's end closes the
    // geoset.
    uint32_t signature = 0;
    uint32_t color = 0xFFFFFFFF;
    float a = 0, b = 0;   // direction
    uint32_t flags = 0;
    HGrGeoset geoset = nullptr;
    std::vector<Layer> layers;
    HGrMaterial material = nullptr;
    HGrModel model = nullptr;
    PathPoint position{};
    // The radius in size mode, half the rect's diagonal in rect mode.
    float halfSize = 0;
    CRect rect{};
    // Texture coordinates per world unit, so the whole texture spans rect. Rect mode has a
    // negative vScale, size mode a positive one.
    float uScale = 0, vScale = 0;
    float inverseScale = 1;
    // Counts attempts, failed ones too.
    uint32_t gatherings = 0;
};

// Leaves the handle null, so a later call on the same field does nothing.
void CloseSafe(HHandle* handle) {
    if (*handle)
        HandleClose(*handle);
    *handle = nullptr;
}

// Returns early for an overlay that was never listed or whose map is gone; the others keep their
// creation order.
void Unlink(COverlay* overlay) {
    if (!overlay->map || !overlay->map->overlays)
        return;
    std::vector<COverlay*>& list = overlay->map->overlays->list;
    list.erase(std::remove(list.begin(), list.end(), overlay), list.end());
    overlay->map = nullptr;
}

COverlay::~COverlay() {
    CloseSafe(&model);
    CloseSafe(&geoset);
    CloseSafe(&material);
    for (Layer& layer : layers)
        CloseSafe(&layer.texture);
    Unlink(this);
}

COverlay* Get(HMapOverlay handle) {
    COverlay* overlay = static_cast<COverlay*>(HandleGetObject(handle, OVERLAY_TAG));
    ASSERT_MSG(overlay, "overlay");
    return overlay;
}

MapRecord* CurrentMap() {
    MapRecord* map = MapGetCurrent();
    ASSERT_MSG(map, "map");
    return map;
}

// Overwrites the material without closing it, so a caller that replaces one must close the old one
// first.
void BuildMaterial(COverlay* o) {
    const uint32_t count = uint32_t(o->layers.size());
    std::vector<HGrTexture> textures(count);
    std::vector<uint32_t> ops(count), flags(count);
    std::vector<int32_t> coords(count), transforms(count);
    for (uint32_t i = 0; i < count; ++i) {
        textures[i] = o->layers[i].texture;
        // Gives 7, or 15 when the layer has flag 0x8.
        ops[i] = (o->layers[i].flags & LAYER_OP_FLAG) | LAYER_OP;
        flags[i] = (o->layers[i].flags & MAP_OVERLAY_SECOND_BLEND) ? LAYER_FLAGS_SECOND : LAYER_FLAGS_PLAIN;
        coords[i] = LAYER_COORDS_FROM_POSITION;
        // Layer i reads transform i, the slot that Animate fills for it.
        transforms[i] = int32_t(i);
    }
    o->material = GrMaterialCreateLayered(count, textures.data(), ops.data(), flags.data(), coords.data(),
                                          transforms.data(), MATERIAL_FLAGS, SORT_ORDER);
}

// For a new overlay only, since it overwrites layers and material. The array of textures is
// required, but single entries may be null.
void SetLayers(COverlay* o, uint32_t count, const HGrTexture* textures, const uint32_t* flags) {
    ASSERT_MSG(count, "layerCount");
    ASSERT_MSG(textures, "layerTextures");
    o->inverseScale = 1.0f;
    o->color = 0xFFFFFFFF;
    o->layers.assign(count, Layer{});
    for (uint32_t i = 0; i < count; ++i) {
        Layer& layer = o->layers[i];
        layer.texture = textures[i] ? HandleDuplicate(textures[i]) : nullptr;
        layer.flags = flags ? flags[i] : 0;
        std::copy(DEFAULT_PARAMS, DEFAULT_PARAMS + MAP_OVERLAY_PARAMS, layer.params);
    }
    BuildMaterial(o);
}

// The last step of both ways to create: fills the layers, lists the overlay with the current map
// and returns its first handle. The list is made with the first overlay; until then the passes
// find null and return.
HMapOverlay Finish(COverlay* o, uint32_t count, const HGrTexture* textures, const uint32_t* flags) {
    MapRecord* map = CurrentMap();
    SetLayers(o, count, textures, flags);
    if (!map->overlays)
        map->overlays = new MapOverlayList;
    o->map = map;
    map->overlays->list.push_back(o);
    return HandleCreate(o, "HMapOverlay", OVERLAY_TAG, nullptr, nullptr);
}

// Rect mode: a rect narrower than a unit on an axis grows to one.
void ApplyRect(COverlay* o, CRect rect) {
    ASSERT_MSG(MathRectIsValid(rect), "MathRectIsValid(rect)");
    // Only the far edge moves: {5, 0, 5, 10} becomes {5, 0, 6, 10}. This also keeps the divisions
    // below away from zero.
    rect.x1 = std::max(rect.x1, rect.x0 + 1);
    rect.y1 = std::max(rect.y1, rect.y0 + 1);
    const double w = double(rect.x1) - rect.x0, h = double(rect.y1) - rect.y0;
    o->rect = rect;
    // A 40 x 30 rect has a diagonal of 50, so halfSize is 25, uScale 1/40 and vScale -1/30.
    o->halfSize = float(0.5 * std::sqrt(w * w + h * h));
    o->uScale = float(1.0 / w);
    o->vScale = float(-1.0 / h);
    o->flags &= ~MAP_OVERLAY_FLAG_SIZE;
}

// Without a model there is nothing to set; Rebuild applies the stored colour to the model it
// makes.
void SetModelColor(COverlay* o, uint32_t argb) {
    if (o->model)
        GrModelSetSubmodelColor(o->model, 0, &argb);
}

// Checks only the layers whose flags use the parameters. Alpha pulses must agree in depth, phase
// and frequency because all layers share the one colour of submodel 0, so differing pulses would
// overwrite each other.
bool LayersValid(const COverlay* o) {
    const Layer* pulse = nullptr;
    for (const Layer& layer : o->layers) {
        const float* p = layer.params;
        if (layer.flags & MAP_OVERLAY_ALPHA_PULSE) {
            // Written as a negated condition so that a NaN depth or frequency fails too.
            if (!(p[0] > 0 && p[0] <= 1 && p[2] >= 0))
                return false;
            if (pulse && (pulse->params[0] != p[0] || pulse->params[1] != p[1] || pulse->params[2] != p[2]))
                return false;
            pulse = &layer;
        }
        if ((layer.flags & MAP_OVERLAY_SCALE_PULSE) && !(p[3] > 0 && p[3] <= 1 && p[5] >= 0))
            return false;
    }
    return true;
}

// Gathers the surface under the overlay: true when it changed (the old
// model is then replaced). A failed gathering keeps what is drawn.
bool GatherSurface(COverlay* o) {
    MapRecord* map = o->map;
    uint32_t changed = 0;
    ++o->gatherings;
    // A non-zero plane belongs to a prop's layer, found through the path data; plane 0 is the
    // terrain.
    if (o->position.map) {
        Props* props = static_cast<Props*>(map->props);
        if (!props || !map->path)
            return false;
        int32_t propIndex = -1, propLayer = -1;
        PathGetProp(map->path, o->position.map, &propIndex, &propLayer);
        if (propIndex < 0 || propLayer < 0)
            return false;
        float altitude = 0;
        // The position has no height of its own, so the prop's surface is collected around the
        // altitude found here.
        MapQueryAltitude(o->position, o->halfSize, &altitude, nullptr);
        if (!PropsCollectSurface(props, uint32_t(propIndex), uint32_t(propLayer),
                                 {o->position.x, o->position.y, altitude}, o->halfSize, &o->geoset, &o->signature,
                                 &changed))
            return false;
        return changed != 0;
    }
    if (!map->terrain)
        return false;
    bool ok;
    if (o->flags & MAP_OVERLAY_FLAG_SIZE) {
        ok = TrnQueryGeometryCircle(map->terrain, {o->position.x, o->position.y, o->halfSize}, &o->geoset,
                                    &o->signature, &changed);
    } else {
        const CRect& r = o->rect;
        // The rect's corners in order around its edge, turned by the direction: (0, 1) leaves them
        // as they are, while (1, 0) takes corner (-20, -15) to an offset of (15, -20).
        const float u[4] = {r.x0, r.x0, r.x1, r.x1}, v[4] = {r.y0, r.y1, r.y1, r.y0};
        CVector2 corners[4];
        for (uint32_t i = 0; i < 4; ++i)
            corners[i] = {o->position.x + o->b * u[i] - o->a * v[i], o->position.y + o->a * u[i] + o->b * v[i]};
        ok = TrnQueryGeometryQuad(map->terrain, corners, &o->geoset, &o->signature, &changed);
    }
    return ok && changed;
}

// Keeps the old model when the surface failed or did not change. A changed surface without a
// geoset leaves the overlay with no model, and so undrawn.
void Rebuild(COverlay* o) {
    if (!GatherSurface(o))
        return;
    CloseSafe(&o->model);
    if (!o->geoset)
        return;
    o->model = GrModelCreate(1, &o->geoset, &o->material, nullptr, nullptr);
    // The model takes its world matrix from the current transform. The push and pop give the
    // caller's matrix back, and the identity is needed because the gathered surface is already in
    // world units.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    const GrVector3 lift = {0, 0, LIFT};
    GrTransformTranslate(GR_TRANSFORM_WORLD, &lift);
    GrModelSetTransform(o->model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    // A new model knows nothing of the colour set earlier.
    SetModelColor(o, o->color);
}

// Needs a model. For each layer it builds the matrix from view position to texture coordinate at
// the given time and stores it in the model, so it must run every pass, also after a rebuild.
void Animate(COverlay* o, double time) {
    const float t = float(time);
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformPush(GR_TRANSFORM_TEXTURE_PROJECTION);
    for (uint32_t i = 0; i < o->layers.size(); ++i) {
        Layer& layer = o->layers[i];
        const float* p = layer.params;
        if (layer.flags & MAP_OVERLAY_ALPHA_PULSE) {
            // The alpha swings between the full value at k = -1 and (1 - depth) of it at k = 1.
            // With alpha 255, depth 0.5, frequency 0.5 and phase 0, it is 128 at time 0 and 255 at
            // 1 second.
            const float k = std::cos((t + p[1]) * TWO_PI * p[2]);
            const float alpha = float(o->color >> 24) * (1 - (k + 1) * p[0] / 2);
            const uint32_t rounded = uint32_t(std::clamp(std::lround(alpha), 0L, 255L));
            // Only the model gets the pulsed alpha; the overlay's own colour stays the base, or
            // each pass would dim the result of the last.
            SetModelColor(o, (o->color & 0x00FFFFFF) | rounded << 24);
        }
        float a = o->a, b = o->b;
        if (layer.flags & MAP_OVERLAY_ROTATE) {
            // The angle comes from the clock alone and replaces the overlay's direction for this
            // layer.
            a = std::cos(t * p[6]);
            b = std::sin(t * p[6]);
        }
        float su = o->inverseScale * o->uScale, sv = o->inverseScale * o->vScale;
        if (layer.flags & MAP_OVERLAY_SCALE_PULSE) {
            const float k = std::cos((p[4] + t) * TWO_PI * p[5]);
            // A larger factor makes the picture smaller on the ground: with depth 0.5 it runs from
            // 1 at k = -1 to 2 at k = 1, where the picture has half its size.
            const float f = 2 / (2 - (k + 1) * p[3]);
            su *= f;
            sv *= f;
        }
        // The later a step is added here, the earlier it acts on a point: back from the view,
        // relative to the centre, turned, scaled, and last moved by a half.
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        const GrVector3 scale = {su, sv, 1}, half = {0.5f, 0.5f, 0};
        GrTransformScaleTranslate(GR_TRANSFORM_TEXTURE, &scale, &half);
        const float row0[4] = {b, -a, 0, 0}, row1[4] = {a, b, 0, 0}, row2[4] = {0, 0, 1, 0};
        GrTransformAxes(GR_TRANSFORM_TEXTURE, row0, row1, row2);
        const CRect& r = o->rect;
        // Taking the rect's centre to the origin makes turns and scales work about it, and the
        // added half then puts it in the middle of the texture. For {0, 0, 10, 10} the centre is 5
        // units from the position on both axes.
        const GrVector3 centre = {-(o->position.x + r.x0 + (r.x1 - r.x0) / 2),
                                  -(o->position.y + r.y0 + (r.y1 - r.y0) / 2), 0};
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, &centre);
        GrTransformMultiplyViewInverse(GR_TRANSFORM_TEXTURE);
        GrModelSetTexTransform(o->model, i);
        // The back end transforms generated coordinates by the model's
        // texture projections: the same matrix goes there too.
        GrTransformLoad(GR_TRANSFORM_TEXTURE_PROJECTION, GrTransformGetCurrent(GR_TRANSFORM_TEXTURE));
        GrModelSetTexProjection(o->model, i);
    }
    GrTransformPop(GR_TRANSFORM_TEXTURE_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

}  // namespace

HMapOverlay MapOverlayCreate(const CRect& rect, uint32_t layerCount, const HGrTexture* layerTextures,
                             const uint32_t* layerFlags) {
    ASSERT_MSG(MathRectIsValid(rect), "MathRectIsValid(rect)");
    COverlay* o = new COverlay;
    ApplyRect(o, rect);
    // Not dirty, so the overlay has no surface until it is moved, changed by a setter that marks
    // it, or the camera moves.
    o->flags = 0;
    return Finish(o, layerCount, layerTextures, layerFlags);
}

HMapOverlay MapOverlayCreateScaled(float size, uint32_t layerCount, const HGrTexture* layerTextures,
                                   const uint32_t* layerFlags) {
    COverlay* o = new COverlay;
    const float s = std::max(size, 1.0f);
    o->flags = MAP_OVERLAY_FLAG_SIZE;
    o->halfSize = s;
    o->rect = {-s, -s, s, s};
    // For size 64 the scale is 1/128, so the 128 units across the circle cover the texture once.
    o->uScale = o->vScale = 0.5f / s;
    return Finish(o, layerCount, layerTextures, layerFlags);
}

HGrTexture MapOverlayGetLayerTexture(HMapOverlay overlay, uint32_t index) {
    COverlay* o = Get(overlay);
    ASSERT_MSG(index < o->layers.size(), "index < m_count");
    HGrTexture texture = o->layers[index].texture;
    return texture ? HandleDuplicate(texture) : nullptr;
}

// The dirty flag survives hiding, so a move made meanwhile is gathered once the overlay shows
// again.
void MapOverlayHide(HMapOverlay overlay) { Get(overlay)->flags |= MAP_OVERLAY_FLAG_HIDDEN; }

void MapOverlayShow(HMapOverlay overlay) { Get(overlay)->flags &= ~MAP_OVERLAY_FLAG_HIDDEN; }

void MapOverlaySetColor(HMapOverlay overlay, uint32_t argb) {
    COverlay* o = Get(overlay);
    if (o->color == argb)
        return;
    o->color = argb;
    SetModelColor(o, argb);
}

void MapOverlaySetAlpha(HMapOverlay overlay, uint8_t alpha) {
    COverlay* o = Get(overlay);
    // Keeps the colour's lower 24 bits: 0x80102030 with alpha 0x40 becomes 0x40102030.
    const uint32_t argb = (o->color & 0x00FFFFFF) | uint32_t(alpha) << 24;
    if (o->color == argb)
        return;
    o->color = argb;
    SetModelColor(o, argb);
}

void MapOverlaySetLayerParams(HMapOverlay overlay, uint32_t count, const MapOverlayParam* params) {
    COverlay* o = Get(overlay);
    ASSERT_MSG(!count || params, "params");
    for (uint32_t i = 0; i < count; ++i) {
        const MapOverlayParam& p = params[i];
        ASSERT_MSG(p.layerIndex < o->layers.size(), "ptr->layerIndex < m_layerArray.Count()");
        ASSERT_MSG(p.param < MAP_OVERLAY_PARAMS, "ptr->param < MAP_OVERLAY_PARAMS");
        o->layers[p.layerIndex].params[p.param] = p.value;
    }
    // Checked after the whole batch, because changing an alpha pulse shared by two layers passes
    // through a state where they differ.
    ASSERT_MSG(LayersValid(o), "validated");
}

void MapOverlayUpdate(HMapOverlay overlay, const PathPoint& position, const CVector2& direction) {
    COverlay* o = Get(overlay);
    // The fourth word of the position is not compared, and a change in it alone is not stored. A
    // new overlay has direction (0, 0), so a first update to the origin with a real direction
    // still counts as a move.
    if (position.x == o->position.x && position.y == o->position.y && position.map == o->position.map &&
        direction.x == o->a && direction.y == o->b)
        return;
    o->position = position;
    o->a = direction.x;
    o->b = direction.y;
    o->flags |= MAP_OVERLAY_FLAG_DIRTY;
}

void MapOverlaySetScale(HMapOverlay overlay, float scale) {
    COverlay* o = Get(overlay);
    ASSERT_MSG(scale <= 1.0f, "scale <= 1.0f");
    // Scale 0.25 gives 4: coordinates grow four times as fast, so the picture takes a quarter of
    // its width. The gathered area stays the same size.
    o->inverseScale = 1 / scale;
    o->flags |= MAP_OVERLAY_FLAG_DIRTY;
}

void MapOverlaySetRect(HMapOverlay overlay, const CRect& rect) {
    COverlay* o = Get(overlay);
    // Also takes an overlay out of size mode.
    ApplyRect(o, rect);
    o->flags |= MAP_OVERLAY_FLAG_DIRTY;
}

// Switches a rect overlay to size mode. Unlike at creation the size is not raised to 1: 0.5 stays
// 0.5 and gives a scale of 1.
void MapOverlaySetSize(HMapOverlay overlay, float size) {
    COverlay* o = Get(overlay);
    o->halfSize = size;
    o->rect = {-size, -size, size, size};
    o->uScale = o->vScale = 0.5f / size;
    o->flags |= MAP_OVERLAY_FLAG_SIZE | MAP_OVERLAY_FLAG_DIRTY;
}

void MapOverlaySetLayerTexture(HMapOverlay overlay, uint32_t layerIndex, HGrTexture texture) {
    COverlay* o = Get(overlay);
    ASSERT_MSG(layerIndex < o->layers.size(), "layerIndex < m_layerArray.Count()");
    CloseSafe(&o->layers[layerIndex].texture);
    // The material was built from the old textures, so it is made anew for all layers.
    CloseSafe(&o->material);
    o->layers[layerIndex].texture = texture ? HandleDuplicate(texture) : nullptr;
    BuildMaterial(o);
    // The model must be switched here, since Rebuild keeps it when the surface turns out
    // unchanged.
    if (o->model)
        GrModelSetMaterial(o->model, o->material);
    o->flags |= MAP_OVERLAY_FLAG_DIRTY;
}

// Only leaves a mark; several moves before a pass cost one gathering per overlay.
void MapOverlaysCameraMoved(MapRecord* map) {
    if (map->overlays)
        map->overlays->allDirty = true;
}

void MapOverlaysRender(MapRecord* map, float time, TArray<HGrModel>* models) {
    MapOverlayList* list = map->overlays;
    if (!list)
        return;
    // The clock runs on while overlays are hidden, so their pulses do not pause.
    list->time += time;
    if (list->list.empty())
        list->time = 0;
    for (COverlay* o : list->list) {
        // Tests the base alpha, not the pulsed one: an overlay whose pulse reaches 0 is still
        // handed out.
        if ((o->flags & MAP_OVERLAY_FLAG_HIDDEN) || !(o->color >> 24))
            continue;
        if ((o->flags & MAP_OVERLAY_FLAG_DIRTY) || list->allDirty) {
            // Cleared whatever Rebuild achieves, so a failed gathering waits for the next change
            // or camera move instead of repeating every pass.
            o->flags &= ~MAP_OVERLAY_FLAG_DIRTY;
            Rebuild(o);
        }
        // Null for an overlay that has not gathered a surface yet.
        if (o->model) {
            Animate(o, list->time);
            models->Add(o->model);
        }
    }
    list->allDirty = false;
}

void MapOverlaysDestroy(MapRecord* map) {
    MapOverlayList* list = map->overlays;
    if (!list)
        return;
    if (!list->list.empty())
        LogMsg(LOG_SEVERITY_WARNING, "MapOverlaysDestroy() %u overlays still open", unsigned(list->list.size()));
    // Overlays still open outlive the map: they keep their handles, but no
    // longer draw or reach the map.
    for (COverlay* o : list->list) {
        CloseSafe(&o->model);
        CloseSafe(&o->geoset);
        // The signature went with the geoset just closed, so it is reset too.
        o->signature = 0;
        // Makes the later Unlink return early instead of reaching for the deleted list.
        o->map = nullptr;
    }
    delete list;
    map->overlays = nullptr;
}

// The model in the state is the overlay's own handle, not a duplicate: the caller must not close
// it, and a rebuild may replace it.
void MapOverlayGetState(HMapOverlay overlay, MapOverlayState* state) {
    const COverlay* o = Get(overlay);
    *state = {o->flags, o->color, o->halfSize, o->rect, o->uScale, o->vScale, o->inverseScale, o->model,
              uint32_t(o->layers.size()), o->gatherings};
}
