// The visibility grid's debug picture: the terrain around the camera with
// what the trace hides darkened, so that a wrong trace shows at a glance.
#include "core/error/error.h"
#include "engine/map/mapvis.h"
#include "engine/map/record/maprecord.h"
#include "engine/map/terrain/trnterrain.h"
#include "engine/map/water/water.h"
#include "engine/gr/gr.h"
#include "engine/gr/img/imgfmt.h"
#include "base/rtl/shared/handle.h"

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Halves and quarters of each 5-6-5 channel.
constexpr uint16_t DARKEN_MASK[3] = {0xFFFF, 0x7BEF, 0x39E7};

bool Hidden(uint32_t level, uint32_t x, uint32_t y) {
    const uint32_t* words = MapVisGetLevel(MAP_VIS_VISIBLE, level, nullptr);
    const uint32_t rowWords = ((MAP_CX >> level) + 31) / 32;
    return !((words[y * rowWords + x / 32] >> (x % 32)) & 1);
}

}  // namespace

void MapVisBuildDebugImage(const MapRecord* map, float waterHeight, uint16_t* pixels) {
    ASSERT(map && pixels);
    int32_t ox, oy;
    MapVisGetOrigin(&ox, &oy);
    const ITerrain::Terrain* terrain = map->terrain;
    uint32_t colourCount = 0;
    const uint16_t* colours = terrain ? TrnGetTileColors(terrain, &colourCount) : nullptr;
    constexpr uint32_t levelMask = (1u << (MAP_VIS_MIP_LEVELS - 1)) - 1;
    static_assert(!(VIS_DEBUG_SIDE & levelMask));
    for (uint32_t py = 0; py < VIS_DEBUG_SIDE; ++py)
        for (uint32_t px = 0; px < VIS_DEBUG_SIDE; ++px) {
            ASSERT_MSG(px < VIS_DEBUG_SIDE, "xImage < DEBUG_CX");
            ASSERT_MSG(py < VIS_DEBUG_SIDE, "yImage < DEBUG_CY");
            uint16_t colour = 0;
            const int64_t tx = int64_t(ox) + 2 * px, ty = int64_t(oy) + 2 * py;
            if (terrain && ox != INT_MIN && tx >= 0 && ty >= 0 && tx < int64_t(terrain->dims.x) &&
                ty < int64_t(terrain->dims.y)) {
                const ITerrain::MapMgr& m = terrain->mapMgr;
                const uint8_t id = m.tileIds.Cell(uint32_t(tx), uint32_t(ty));
                const uint32_t texture = id < m.tileTable.Count() ? m.tileTable[id] : 0;
                colour = texture < colourCount ? colours[texture] : 0xFFFF;
                if (m.heights.Cell(uint32_t(tx), uint32_t(ty)) > waterHeight)
                    colour = VIS_DEBUG_WATER;
            }
            const uint32_t shade = Hidden(0, px, py) ? (Hidden(4, px >> 4, py >> 4) ? 2 : 1) : 0;
            pixels[py * VIS_DEBUG_SIDE + px] = uint16_t((colour >> shade) & DARKEN_MASK[shade]);
        }
}

namespace {

// The picture hangs in the lower right of the view, this far in front of
// the eye and this wide, facing it. A view of one radian across its 4:3
// diagonal is 33 units high and 44 wide on each side of its centre at
// this distance: the quad keeps two units from both edges.
constexpr float DEBUG_DISTANCE = 100.0f;
constexpr float DEBUG_HALF = 12.0f;
constexpr float DEBUG_RIGHT = 28.0f, DEBUG_DOWN = 18.0f;
constexpr uint32_t DEBUG_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORDS(1);

struct DebugView {
    HGrTexture texture = nullptr;
    HGrMaterial material = nullptr;
    HGrModel model = nullptr;
};
DebugView s_debug;

void CloseSafe(HHandle* handle) {
    if (*handle)
        HandleClose(*handle);
    *handle = nullptr;
}

CVector3 Cross(const CVector3& a, const CVector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

bool Normalize(CVector3* v) {
    const float length = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
    if (!(length > 0))
        return false;
    *v = {v->x / length, v->y / length, v->z / length};
    return true;
}

}  // namespace

bool MapVisDebugQuad(const CVector3& eye, const CVector3& target, const CVector3& up, MapVisDebugCorner out[4]) {
    CVector3 forward = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
    // Up across forward points to the screen's right (forward across up,
    // which the picture once took, to its left: it stood in the lower left,
    // mirrored), and right across forward to the screen's bottom.
    CVector3 right = Cross(up, forward);
    if (!Normalize(&forward) || !Normalize(&right))
        return false;
    const CVector3 down = Cross(right, forward);
    const CVector3 centre = {eye.x + forward.x * DEBUG_DISTANCE + right.x * DEBUG_RIGHT + down.x * DEBUG_DOWN,
                             eye.y + forward.y * DEBUG_DISTANCE + right.y * DEBUG_RIGHT + down.y * DEBUG_DOWN,
                             eye.z + forward.z * DEBUG_DISTANCE + right.z * DEBUG_RIGHT + down.z * DEBUG_DOWN};
    const float su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
    for (uint32_t i = 0; i < 4; ++i) {
        const float h = su[i] * DEBUG_HALF, w = sv[i] * DEBUG_HALF;
        out[i] = {centre.x + right.x * h + down.x * w, centre.y + right.y * h + down.y * w,
                  centre.z + right.z * h + down.z * w, (su[i] + 1) / 2, (sv[i] + 1) / 2};
    }
    return true;
}

void MapVisAddDebugModels(const MapRecord* map, TArray<HGrModel>* models) {
    ASSERT(map && models);
    MapVisReleaseDebug();
    MapVisDebugCorner v[4];
    if (!MapVisIsInit() || !MapVisDebugQuad(map->cameraEye, map->cameraTarget, map->cameraUp, v))
        return;
    const float water = map->water ? WaterGetLevel(map->water) : std::numeric_limits<float>::infinity();
    std::vector<uint16_t> pixels(VIS_DEBUG_SIDE * VIS_DEBUG_SIDE);
    MapVisBuildDebugImage(map, water, pixels.data());
    const GrDims dims = {VIS_DEBUG_SIDE, VIS_DEBUG_SIDE};
    const void* levels[1] = {pixels.data()};
    s_debug.texture = GrTextureCreate(levels, GR_FORMAT_RGB565, &dims, 1, 0);
    const uint32_t op = 0, flags = 0;
    s_debug.material = GrMaterialCreateLayered(1, &s_debug.texture, &op, &flags, nullptr, nullptr,
                                               GR_MATERIAL_DISABLE_CULLING, 0);
    static_assert(sizeof(MapVisDebugCorner) == 5 * sizeof(float), "the quad's vertices as the geoset takes them");
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    HGrGeoset geoset = GrGeosetCreate(4, DEBUG_FVF, v, 6, indices, 0);
    s_debug.model = GrModelCreate(1, &geoset, &s_debug.material, nullptr, nullptr);
    HandleClose(geoset);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(s_debug.model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    models->Add(s_debug.model);
}

void MapVisReleaseDebug() {
    CloseSafe(&s_debug.model);
    CloseSafe(&s_debug.material);
    CloseSafe(&s_debug.texture);
}
