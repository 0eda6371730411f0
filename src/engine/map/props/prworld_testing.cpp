#include "engine/map/props/prworld_testing.h"

#include "core/endian/endian.h"
#include "engine/map/props/props.h"
#include "engine/map/props/prtypes.h"
#include "engine/map/props/prwrite_testing.h"
#include "engine/model/model.h"
#include "engine/model/writer/mdlbuild_testing.h"
#include "engine/model/writer/mdlcompact_testing.h"
#include "engine/model/writer/mdlmesh_testing.h"

#include <bit>
#include <algorithm>
#include <cmath>
#include <random>

namespace {

constexpr float PI = 3.14159265f;
constexpr uint32_t TEXTURE_SIZE = 8;

// A texture of two plain colours: the top half and the bottom half.
std::vector<uint8_t> Tga(uint32_t argbTop, uint32_t argbBottom) {
    std::vector<uint8_t> file(18, 0);
    file[2] = 2;
    file[12] = uint8_t(TEXTURE_SIZE);
    file[14] = uint8_t(TEXTURE_SIZE);
    file[16] = 32;
    file[17] = 8 | 0x20;
    for (uint32_t y = 0; y < TEXTURE_SIZE; ++y)
        for (uint32_t x = 0; x < TEXTURE_SIZE; ++x) {
            const uint32_t c = y < TEXTURE_SIZE / 2 ? argbTop : argbBottom;
            file.insert(file.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)});
        }
    return file;
}

// A ball around (cx, cy, cz), its radius varied by noise (0: round).
void Ball(MdlMesh* mesh, float cx, float cy, float cz, float radius, float noise, std::mt19937* random, float v0,
          float v1) {
    constexpr uint32_t RINGS = 8, SIDES = 12;
    std::uniform_real_distribution<float> jitter(1 - noise, 1 + noise);
    std::vector<float> scale((RINGS + 1) * SIDES);
    for (float& s : scale)
        s = noise > 0 ? jitter(*random) : 1;
    for (uint32_t side = 0; side < SIDES; ++side)   // the poles and the seam stay closed
        scale[side] = scale[RINGS * SIDES + side] = scale[0];
    const auto first = uint16_t(mesh->positions.size() / 3);
    for (uint32_t ring = 0; ring <= RINGS; ++ring) {
        const float theta = PI * float(ring) / RINGS;
        for (uint32_t side = 0; side < SIDES; ++side) {
            const float phi = 2 * PI * float(side) / SIDES;
            const float nx = std::sin(theta) * std::cos(phi), ny = std::sin(theta) * std::sin(phi);
            const float nz = -std::cos(theta);
            const float r = radius * scale[ring * SIDES + side];
            mesh->Vertex(cx + r * nx, cy + r * ny, cz + r * nz, nx, ny, nz, float(side) / SIDES,
                         v0 + (v1 - v0) * float(ring) / RINGS);
        }
    }
    for (uint32_t ring = 0; ring < RINGS; ++ring)
        for (uint32_t side = 0; side < SIDES; ++side) {
            const auto a = uint16_t(first + ring * SIDES + side);
            const auto b = uint16_t(first + ring * SIDES + (side + 1) % SIDES);
            const auto c = uint16_t(a + SIDES), d = uint16_t(b + SIDES);
            mesh->indices.insert(mesh->indices.end(), {a, c, b, b, c, d});
        }
}

// One collision outline vertex: outline number (0: a wall on the ground),
// flag byte, portal number and second number, then the point.
void Vertex(std::vector<uint8_t>* out, uint8_t outline, uint8_t flags, uint8_t portal, float x, float y) {
    out->insert(out->end(), {outline, flags, portal, 0});
    for (float v : {x, y, 0.0f}) {
        uint8_t b[4];
        EndianStore32(b, std::bit_cast<uint32_t>(v));
        out->insert(out->end(), b, b + 4);
    }
}

// A closed ring of vertices of one outline number; the last vertex ends the
// chain.
void Ring(std::vector<uint8_t>* out, uint8_t outline, const std::vector<std::pair<float, float>>& points) {
    for (size_t i = 0; i < points.size(); ++i)
        Vertex(out, outline, uint8_t(i + 1 == points.size() ? 2 : 0), 0, points[i].first, points[i].second);
}

// A walkable deck of half sides (hx, hy) reached over its two short ends:
// on its own outline the deck's rim with portals 1 and 2 at the ends and a
// seed point in its middle; on the ground the same rim, so that the ground
// under the deck is closed off and each end is crossed from one side only.
void Deck(std::vector<uint8_t>* out, float hx, float hy) {
    constexpr uint8_t END = 0x02, SEED = 0x01, BOTH_WAYS = 0x18;
    for (uint8_t outline : {uint8_t(1), uint8_t(0)}) {
        Vertex(out, outline, BOTH_WAYS, 1, -hx, -hy);
        Vertex(out, outline, 0, 0, hx, -hy);
        Vertex(out, outline, BOTH_WAYS, 2, hx, hy);
        Vertex(out, outline, 0, 0, -hx, hy);
        Vertex(out, outline, END, 0, -hx, -hy);
    }
    Vertex(out, 1, SEED | END, 0, 0, 0);
}

// A house's walls of half sides (hx, hy) with a doorway of half width
// `door` round y = doorY in its west wall: on its own outline the floor's
// rim with the doorway as portal 1 and a seed point in its middle; on the
// ground the same rim, so that the ground inside is closed off and the
// doorway is crossed from outside only.
void House(std::vector<uint8_t>* out, float hx, float hy, float doorY, float door) {
    constexpr uint8_t END = 0x02, SEED = 0x01, BOTH_WAYS = 0x18;
    for (uint8_t outline : {uint8_t(1), uint8_t(0)}) {
        Vertex(out, outline, 0, 0, -hx, -hy);
        Vertex(out, outline, 0, 0, hx, -hy);
        Vertex(out, outline, 0, 0, hx, hy);
        Vertex(out, outline, 0, 0, -hx, hy);
        Vertex(out, outline, BOTH_WAYS, 1, -hx, doorY + door);
        Vertex(out, outline, 0, 0, -hx, doorY - door);
        Vertex(out, outline, END, 0, -hx, -hy);
    }
    Vertex(out, 1, SEED | END, 0, 0, 0);
}

std::vector<std::pair<float, float>> Circle(float radius, uint32_t sides) {
    std::vector<std::pair<float, float>> points;
    for (uint32_t i = 0; i <= sides; ++i) {
        const float a = 2 * PI * float(i % sides) / float(sides);
        points.push_back({radius * std::cos(a), radius * std::sin(a)});
    }
    return points;
}

std::u16string ArchiveName(uint32_t fileId) { return PropsTestArchiveName(fileId); }

struct ModelSpec {
    MdlMesh mesh;
    float height = 0;
    std::vector<uint32_t> sequences = {PROPS_WORLD_SEQ_WAVE};
    std::vector<uint8_t> outline;
    std::vector<CModelCollisionMesh> floors;   // walkable layers
    // Solids: the plane group's kind in the file (0 blocks sight and sound,
    // 1 the same while a door is shut, 3 the camera only) and its planes.
    std::vector<std::pair<uint32_t, std::vector<CPlane>>> solids;
};

constexpr uint32_t SOLID_ALL = 0, SOLID_SHUT = 1, SOLID_CAMERA = 3;

// The planes of a box of the mesh's kind (bottom z, height upward to -z).
std::vector<CPlane> BoxSolid(float cx, float cy, float halfX, float halfY, float bottom, float height) {
    const float top = bottom - height;
    return {{-1, 0, 0, cx - halfX}, {1, 0, 0, -(cx + halfX)}, {0, -1, 0, cy - halfY},
            {0, 1, 0, -(cy + halfY)}, {0, 0, -1, top},        {0, 0, 1, -bottom}};
}

// The plane groups chunk: version 1, the group count, then per group its
// kind, its plane count and its planes.
std::vector<uint8_t> PlanesChunk(const std::vector<std::pair<uint32_t, std::vector<CPlane>>>& solids) {
    std::vector<uint8_t> out;
    auto put = [&](uint32_t v) {
        for (uint32_t i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    };
    if (solids.empty())
        return out;
    put(1);
    put(uint32_t(solids.size()));
    for (const auto& [kind, planes] : solids) {
        put(kind);
        put(uint32_t(planes.size()));
        for (const CPlane& p : planes)
            for (float v : {p.nx, p.ny, p.nz, p.d})
                put(std::bit_cast<uint32_t>(v));
    }
    return out;
}

std::vector<uint8_t> ModelBytes(const ModelSpec& spec, uint32_t texture) {
    CModelFile file;
    MdlBuildCharacter(&file, ArchiveName(texture), spec.sequences, {});
    spec.mesh.Into(&file.geom.geosets[0]);
    float reach = 0;
    for (size_t i = 0; i + 2 < spec.mesh.positions.size(); i += 3)
        reach = std::fmax(reach, std::hypot(spec.mesh.positions[i], spec.mesh.positions[i + 1]));
    for (float* cylinder : file.skel.boundingCylinders) {
        cylinder[0] = reach + 1;
        cylinder[1] = spec.height;
        cylinder[2] = 0;
    }
    file.geom.collisionMeshes = spec.floors;
    MdlFitCompact(&file);
    CMdlCompactExtras extras;
    extras.writeCollision = true;
    extras.collisionShapes = spec.outline;
    extras.planes = PlanesChunk(spec.solids);
    std::vector<uint8_t> bytes;
    MdlWriteCompactFile(file, extras, &bytes);
    return bytes;
}

// A square walkable layer of half side `half` at height z.
CModelCollisionMesh Floor(float cx, float cy, float halfX, float halfY, float z) {
    CModelCollisionMesh mesh;
    mesh.positions = {cx - halfX, cy - halfY, z, cx + halfX, cy - halfY, z,
                      cx + halfX, cy + halfY, z, cx - halfX, cy + halfY, z};
    mesh.indices = {0, 2, 1, 0, 3, 2};
    return mesh;
}

enum Model : uint32_t { ROCK, TREE, HOUSE, BRIDGE, DOOR, BANNER, MODELS };

// A 32-bit TGA of side x side pixels from a colour function (ARGB).
std::vector<uint8_t> TgaOf(uint32_t side, const std::function<uint32_t(uint32_t, uint32_t)>& colour) {
    std::vector<uint8_t> file(18, 0);
    file[2] = 2;
    file[12] = uint8_t(side);
    file[14] = uint8_t(side);
    file[16] = 32;
    file[17] = 8 | 0x20;
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            const uint32_t c = colour(x, y);
            file.insert(file.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)});
        }
    return file;
}

// Two upright quads crossed at right angles, `half` wide each way and
// `height` tall (z up to -height), the texture's top row at the top.
MdlMesh CrossedCard(float half, float height) {
    MdlMesh mesh;
    for (uint32_t k = 0; k < 2; ++k) {
        const float dx = k ? 0 : half, dy = k ? half : 0;
        const float nx = k ? 1.0f : 0.0f, ny = k ? 0.0f : 1.0f;
        const uint16_t a = mesh.Vertex(-dx, -dy, -height, nx, ny, 0, 0, 0);
        mesh.Vertex(dx, dy, -height, nx, ny, 0, 1, 0);
        mesh.Vertex(-dx, -dy, 0, nx, ny, 0, 0, 1);
        mesh.Vertex(dx, dy, 0, nx, ny, 0, 1, 1);
        mesh.indices.insert(mesh.indices.end(), {a, uint16_t(a + 1), uint16_t(a + 2), uint16_t(a + 2),
                                                 uint16_t(a + 1), uint16_t(a + 3)});
    }
    return mesh;
}

// A cluster model: one geoset and one plain material, drawn from both sides.
std::vector<uint8_t> CardBytes(const MdlMesh& mesh, uint32_t texture) {
    CModelFile file;
    MdlBuildMinimal(&file);
    file.geom.texturePaths.strings = {ArchiveName(texture)};
    file.geom.m_layeredMtls[0].renderFlags = GR_MATERIAL_DISABLE_CULLING;
    file.geom.m_layers[0].texFlags = 0;
    file.geom.m_layers[0].texOp = 7;
    mesh.Into(&file.geom.geosets[0]);
    MdlFitCompact(&file);
    CMdlCompactExtras extras;
    std::vector<uint8_t> bytes;
    MdlWriteCompactFile(file, extras, &bytes);
    return bytes;
}

constexpr float BRIDGE_HALF_LENGTH = 1100;

}  // namespace

CVector2 PropsWorldPoint(const CVector3& at, uint8_t turn, float x, float y) {
    // As the Props chunk's bloat turns a placement: forward (sin, cos).
    const float angle = float(turn) * (6.2831855f / 256.0f), s = std::sin(angle), c = std::cos(angle);
    return {at.x + c * x + s * y, at.y + c * y - s * x};
}

PropsWorld PropsWriteWorld(uint32_t firstFileId, const CRect& rect, const std::function<float(float, float)>& heightAt,
                           float waterZ, uint32_t seed) {
    std::mt19937 random(seed * 7919u + 110);
    PropsWorld world;
    const uint32_t modelId = firstFileId, textureId = firstFileId + MODELS;
    // Textures: top half, bottom half.
    const uint32_t colours[MODELS + 1][2] = {
        {0xFF8A8A86, 0xFF6E6C68},   // rock
        {0xFF2F7A32, 0xFF6B4A2B},   // tree: canopy, trunk
        {0xFFA33B2E, 0xFFD8C8A0},   // house: roof, walls
        {0xFF7A5A3A, 0xFF5C4330},   // bridge
        {0xFF5A3A22, 0xFF5A3A22},   // door
        {0xFFC02828, 0xFF9A9A9A},   // banner: cloth, pole
        {0xFF3A5FA8, 0xFFD8C8A0},   // the house's variant: a blue roof
    };
    ModelSpec specs[MODELS];
    {
        ModelSpec& rock = specs[ROCK];
        Ball(&rock.mesh, 0, 0, -40, 110, 0.22f, &random, 0, 1);
        rock.height = 150;
        rock.solids = {{SOLID_ALL, BoxSolid(0, 0, 75, 75, 0, 140)}};
        Ring(&rock.outline, 0, Circle(95, 8));
    }
    {
        ModelSpec& tree = specs[TREE];
        tree.mesh.Box(0, 0, 14, 14, 0, 220, 0.5f, 1);
        Ball(&tree.mesh, 0, 0, -300, 130, 0.1f, &random, 0, 0.5f);
        tree.height = 430;
        tree.solids = {{SOLID_ALL, BoxSolid(0, 0, 14, 14, 0, 220)}, {SOLID_CAMERA, BoxSolid(0, 0, 110, 110, -200, 220)}};
        Ring(&tree.outline, 0, Circle(24, 8));
    }
    {
        ModelSpec& house = specs[HOUSE];
        house.mesh.Box(0, 0, 260, 200, 0, 240, 0.5f, 1);
        house.mesh.Box(0, 0, 290, 230, -240, 60, 0, 0.5f);
        house.height = 300;
        house.solids = {{SOLID_ALL, BoxSolid(0, 0, 260, 200, 0, 240)}, {SOLID_ALL, BoxSolid(0, 0, 290, 230, -240, 60)}};
        house.floors = {Floor(0, 0, 250, 190, -12)};
        Ring(&house.outline, 0, {{-260, -200}, {260, -200}, {260, 200}, {-260, 200}, {-260, -200}});
    }
    {
        ModelSpec& bridge = specs[BRIDGE];
        bridge.mesh.Box(0, 0, 110, BRIDGE_HALF_LENGTH, -60, 30, 0, 1);
        for (float y : {-820.0f, -270.0f, 270.0f, 820.0f})
            bridge.mesh.Box(0, y, 20, 20, 200, 260, 0, 1);
        bridge.height = 90;
        bridge.solids = {{SOLID_ALL, BoxSolid(0, 0, 110, BRIDGE_HALF_LENGTH, -60, 30)}};
        bridge.floors = {Floor(0, 0, 110, BRIDGE_HALF_LENGTH, -90)};
        Deck(&bridge.outline, 110, BRIDGE_HALF_LENGTH);
    }
    {
        ModelSpec& door = specs[DOOR];
        door.mesh.Box(0, 0, 60, 10, 0, 200, 0, 1);
        door.height = 200;
        door.solids = {{SOLID_SHUT, BoxSolid(0, 0, 60, 10, 0, 200)}};
        door.sequences = {PROPS_WORLD_SEQ_OPEN, PROPS_WORLD_SEQ_CLOSED};
        Ring(&door.outline, 0, {{-60, -10}, {60, -10}, {60, 10}, {-60, 10}, {-60, -10}});
    }
    {
        ModelSpec& banner = specs[BANNER];
        banner.mesh.Box(0, 0, 5, 5, 0, 320, 0.5f, 1);
        banner.mesh.Box(55, 0, 50, 2, -200, 110, 0, 0.5f);
        banner.height = 320;
        banner.solids = {{SOLID_ALL, BoxSolid(0, 0, 5, 5, 0, 320)}};
        banner.sequences = {PROPS_WORLD_SEQ_WAVE};
        Ring(&banner.outline, 0, Circle(8, 6));
    }
    // The house's floor is a path map of its own, its rim the walls with a
    // doorway, in place of the plain ring of walls on the ground.
    specs[HOUSE].outline.clear();
    House(&specs[HOUSE].outline, PROPS_WORLD_HOUSE_HALF_X, PROPS_WORLD_HOUSE_HALF_Y, PROPS_WORLD_DOORWAY_Y,
          PROPS_WORLD_DOORWAY_HALF_WIDTH);

    for (uint32_t m = 0; m < MODELS; ++m) {
        world.files.push_back({modelId + m, ModelBytes(specs[m], textureId + m)});
        world.names.push_back(ArchiveName(modelId + m));
    }
    for (uint32_t t = 0; t <= MODELS; ++t)
        world.files.push_back({textureId + t, Tga(colours[t][0], colours[t][1])});
    world.names.push_back(ArchiveName(textureId + MODELS));   // the house's texture variant

    PropsTestChunk chunk;
    const float cx = (rect.x0 + rect.x1) / 2, cy = (rect.y0 + rect.y1) / 2;
    auto place = [&](uint32_t model, float x, float y, uint8_t turn, uint8_t scale, uint8_t flags) {
        PropsTestPlacement p;
        p.nameIndex = uint16_t(model);
        p.x = x;
        p.y = y;
        p.z = heightAt(x, y);
        p.angles[2] = turn;
        p.scaleCode = scale;
        p.flags = flags;
        chunk.placements.push_back(p);
        return uint16_t(chunk.placements.size() - 1);
    };
    const uint8_t one = PropsTestScaleCode(1.0f);
    // The house near the centre, its door and banner beside it.
    const uint16_t house = place(HOUSE, cx + 900, cy + 300, 16, one, 0);
    {
        // The house's walls in the world, placed as the client places it.
        const PropsTestPlacement& p = chunk.placements[house];
        CVector3 a, b;
        PropsVectorsFromAngles(p.angles[0], p.angles[1], p.angles[2], &a, &b);
        const GrVector3 position = {p.x, p.y, p.z}, forward = {a.x, a.y, a.z}, up = {b.x, b.y, b.z};
        float rows[3][4];
        ModelCalcPlacementAxes(&position, &forward, &up, 1.0f, rows[0], rows[1], rows[2]);
        auto toWorld = [&](float x, float y, float z) {
            return CVector3{rows[0][0] * x + rows[0][1] * y + rows[0][2] * z + rows[0][3],
                            rows[1][0] * x + rows[1][1] * y + rows[1][2] * z + rows[1][3],
                            rows[2][0] * x + rows[2][1] * y + rows[2][2] * z + rows[2][3]};
        };
        const float hx = 260, hy = 200, top = -240;
        const float corners[5][2] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}, {-hx, -hy}};
        for (uint32_t k = 0; k < 4; ++k)
            world.walls.push_back({toWorld(corners[k][0], corners[k][1], 0),
                                   toWorld(corners[k + 1][0], corners[k + 1][1], 0),
                                   toWorld(corners[k + 1][0], corners[k + 1][1], top),
                                   toWorld(corners[k][0], corners[k][1], top)});
    }
    const uint16_t door = place(DOOR, cx + 900, cy + 90, 16, one, 0);
    const uint16_t banner = place(BANNER, cx + 500, cy + 100, 0, one, 0);
    // Trees and rocks in a ring round the centre, off the house.
    std::uniform_real_distribution<float> angle(0, 2 * PI), reach(1600, 5200), size(0.7f, 1.5f);
    for (uint32_t i = 0; i < 28; ++i) {
        const float a = angle(random), r = reach(random);
        const float x = cx + r * std::cos(a), y = cy + r * std::sin(a);
        if (heightAt(x, y) > waterZ - 10)
            continue;   // not in the water
        place(i % 3 == 0 ? ROCK : TREE, x, y, uint8_t(random()), PropsTestScaleCode(size(random)), 0);
    }
    // The bridge over the deepest water near the centre, on the water.
    float bestX = cx, bestY = cy, deepest = -1e9f;
    for (float y = rect.y0 + 1500; y < rect.y1 - 1500; y += 400)
        for (float x = rect.x0 + 1500; x < rect.x1 - 1500; x += 400) {
            const float z = heightAt(x, y);
            if (z > deepest) {
                deepest = z;
                bestX = x;
                bestY = y;
            }
        }
    if (deepest > waterZ) {
        // From bank to bank along y: the deck's ends rest on dry ground,
        // where the ground's path map meets the deck's.
        auto bank = [&](float dir) {
            float d = 0;
            while (d < 4000 && heightAt(bestX, bestY + dir * d) >= waterZ)
                d += 50;
            return d;
        };
        const float south = bank(-1), north = bank(1);
        const float half = (south + north) / 2 + 250;
        PropsTestPlacement p;
        p.nameIndex = BRIDGE;
        p.x = bestX;
        p.y = bestY + (north - south) / 2;
        p.z = waterZ;
        p.scaleCode = PropsTestScaleCode(std::clamp(half / BRIDGE_HALF_LENGTH, 0.5f, 1.95f));
        chunk.placements.push_back(p);
        // A step past each end, on to the first dry ground.
        for (float dir : {-1.0f, 1.0f}) {
            for (float d = half + 150; d < half + 1000; d += 50) {
                const float y = p.y + dir * d;
                if (heightAt(p.x, y) < waterZ - 10) {
                    world.landings.push_back({p.x, y});
                    break;
                }
            }
        }
    }
    chunk.ids = {{PROPS_WORLD_DOOR_ID, door}, {PROPS_WORLD_BANNER_ID, banner}};
    chunk.hasTextures = true;
    chunk.textures = {{house, uint16_t(MODELS)}};
    world.chunk = PropsWriteStripped(chunk);
    return world;
}

std::vector<PropsWorldFile> PropsWriteCoverFiles(uint32_t firstFileId, uint32_t seed) {
    std::mt19937 random(seed * 104729u + 111);
    const uint32_t modelId = firstFileId, textureId = firstFileId + PROPS_COVER_MODELS;
    const uint32_t side = PROPS_COVER_CARD_SIDE;
    std::vector<PropsWorldFile> files;
    // Grass: blades rising from the bottom row, tapering to points, in
    // shades of green; alpha 0 between them (the cards are alpha-tested).
    struct Blade {
        float x, lean, width, height;
        uint32_t colour;
    };
    std::vector<Blade> blades;
    std::uniform_real_distribution<float> unit(0, 1);
    const uint32_t greens[4] = {0xFF3E7A2A, 0xFF4F8F33, 0xFF5FA03A, 0xFF6E9E3C};
    for (uint32_t i = 0; i < 14; ++i)
        blades.push_back({2 + unit(random) * float(side - 4), (unit(random) - 0.5f) * 10, 1.2f + unit(random) * 1.5f,
                          float(side) * (0.55f + 0.45f * unit(random)), greens[i % 4]});
    auto grass = [&](uint32_t x, uint32_t y) -> uint32_t {
        const float fromBottom = float(side - 1 - y);
        for (const Blade& b : blades) {
            if (fromBottom > b.height)
                continue;
            const float t = fromBottom / b.height;
            const float centre = b.x + b.lean * t * t;
            if (std::fabs(float(x) + 0.5f - centre) < b.width * (1 - t) + 0.3f)
                return b.colour;
        }
        return 0x00000000;
    };
    // Flowers: grass with round heads of three colours.
    const uint32_t heads[3] = {0xFFE8D23A, 0xFFE2E2F0, 0xFFC8469A};
    auto flowers = [&](uint32_t x, uint32_t y) -> uint32_t {
        for (uint32_t k = 0; k < 5; ++k) {
            const float hx = 5 + float(k) * 5.5f, hy = 6 + float((k * 7) % 9);
            const float dx = float(x) + 0.5f - hx, dy = float(y) + 0.5f - hy;
            if (dx * dx + dy * dy < 5.5f)
                return heads[k % 3];
        }
        return grass(x, y);
    };
    MdlMesh tuft = CrossedCard(26, 44);
    files.push_back({modelId + PROPS_COVER_GRASS, CardBytes(tuft, textureId + PROPS_COVER_GRASS)});
    files.push_back({modelId + PROPS_COVER_FLOWERS, CardBytes(tuft, textureId + PROPS_COVER_FLOWERS)});
    {
        ModelSpec flower;
        flower.mesh.Box(0, 0, 2, 2, 0, 40, 0.5f, 1);
        Ball(&flower.mesh, 0, 0, -46, 9, 0.15f, &random, 0, 0.5f);
        flower.height = 55;
        files.push_back({modelId + PROPS_COVER_FLOWER, ModelBytes(flower, textureId + PROPS_COVER_FLOWER)});
    }
    {
        ModelSpec bush;
        Ball(&bush.mesh, 0, 0, -40, 55, 0.25f, &random, 0, 1);
        bush.height = 95;
        files.push_back({modelId + PROPS_COVER_BUSH, ModelBytes(bush, textureId + PROPS_COVER_BUSH)});
    }
    files.push_back({textureId + PROPS_COVER_GRASS, TgaOf(side, grass)});
    files.push_back({textureId + PROPS_COVER_FLOWERS, TgaOf(side, flowers)});
    files.push_back({textureId + PROPS_COVER_FLOWER, Tga(0xFFD84A8A, 0xFF3E7A2A)});
    files.push_back({textureId + PROPS_COVER_BUSH, Tga(0xFF3F6E2C, 0xFF35602A)});
    return files;
}
