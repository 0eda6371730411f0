#include "ui/pregame/pgcontent_testing.h"

#include "base/file/file.h"
#include "engine/model/writer/mdlbuild_testing.h"
#include "engine/model/writer/mdlcompact_testing.h"
#include "engine/model/writer/mdlmesh_testing.h"
#include "ui/pregame/pgcharmodel.h"
#include "ui/pregame/pgscene.h"

#include <cmath>
#include <string>

namespace {

constexpr uint32_t TEXTURE_SIZE = 8;
constexpr float PI = 3.14159265f;

// Texture file ids, one plain colour each.
enum : uint32_t {
    TEX_GROUND = 301090,
    TEX_BACKDROP,
    TEX_STONE,
    TEX_LAMP,
    TEX_MARKER,
    TEX_PEDESTAL,
    TEX_SURFACE,
    TEX_SKY,
    TEX_BODY,
};

std::vector<uint8_t> Tga(uint32_t argb, uint32_t argbTop) { return MdlBuildTwoToneTga(argb, argbTop, TEXTURE_SIZE); }

std::u16string ArchiveName(uint32_t fileId) {
    char16_t chars[3];
    FormatArchiveFileId(fileId, chars);
    return chars;
}

// A flat disc facing up (-z) at height z, as a fan of sides triangles.
void Disc(MdlMesh* mesh, float cx, float cy, float radius, float z, uint32_t sides) {
    const float up[3] = {0, 0, -1};
    uint16_t centre = mesh->Vertex(cx, cy, z, up[0], up[1], up[2], 0.5f, 0.5f);
    uint16_t first = 0;
    for (uint32_t i = 0; i < sides; ++i) {
        float a = 2 * PI * float(i) / float(sides);
        uint16_t v = mesh->Vertex(cx + radius * std::cos(a), cy + radius * std::sin(a), z, up[0], up[1], up[2],
                                  0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a));
        if (i == 0)
            first = v;
    }
    for (uint32_t i = 0; i < sides; ++i) {
        uint16_t a = uint16_t(first + i), b = uint16_t(first + (i + 1) % sides);
        // Clockwise seen from above, as the boxes' top faces.
        mesh->indices.insert(mesh->indices.end(), {centre, b, a});
    }
}

PgContentFile ModelFile(uint32_t fileId, const MdlMesh& mesh, uint32_t texture, float height,
                        const std::vector<MdlActionPoint>& points, const std::vector<uint32_t>& sequences) {
    CModelFile file;
    MdlBuildCharacter(&file, ArchiveName(texture), sequences, {});
    mesh.Into(&file.geom.geosets[0]);
    float reach = 0;
    for (size_t i = 0; i + 2 < mesh.positions.size(); i += 3)
        reach = std::fmax(reach, std::hypot(mesh.positions[i], mesh.positions[i + 1]));
    CModelSkeleton& skel = file.skel;
    for (float* cylinder : skel.boundingCylinders) {
        cylinder[0] = reach + 1;
        cylinder[1] = height;
        cylinder[2] = 0;
    }
    MdlBuildSetActionPoints(&file, points);
    PgContentFile out{fileId, {}, true, {}};
    MdlWriteFile(file, CMdlFileExtras(), &out.bytes);
    MdlFitCompact(&file);
    MdlWriteCompactFile(file, CMdlCompactExtras(), &out.compact);
    return out;
}

PgContentFile Texture(uint32_t fileId, uint32_t argb, uint32_t argbTop) { return {fileId, Tga(argb, argbTop), false, {}}; }
PgContentFile Texture(uint32_t fileId, uint32_t argb) { return Texture(fileId, argb, argb); }

const std::vector<uint32_t> NO_SEQUENCES = {1};

}  // namespace

std::vector<PgContentFile> PgContentScene() {
    std::vector<PgContentFile> files;
    {
        // The scene set: a stone ground disc, the scene centre's action
        // point at its middle, facing +y.
        MdlMesh mesh;
        Disc(&mesh, 0, 0, 420, 0, 48);
        mesh.Box(0, 0, 60, 60, 0.5f, 0.5f);
        files.push_back(ModelFile(PG_SCENE_FILE_SET, mesh, TEX_GROUND, 1, {{PG_SCENE_CENTRE_KEY, 0, 0, 0}}, NO_SEQUENCES));
    }
    {
        // The backdrop: a wall of standing stones behind the characters.
        MdlMesh mesh;
        for (int i = -4; i <= 4; ++i)
            mesh.Box(float(i) * 90, -320 + float(i * i) * 6, 30, 20, 0, 260 - float(i * i) * 12);
        files.push_back(ModelFile(PG_SCENE_FILE_PROP1, mesh, TEX_BACKDROP, 260, {}, NO_SEQUENCES));
    }
    {
        // Two pillars at the sides.
        MdlMesh mesh;
        mesh.Box(-220, -120, 18, 18, 0, 180);
        mesh.Box(220, -120, 18, 18, 0, 180);
        files.push_back(ModelFile(PG_SCENE_FILE_PROP2, mesh, TEX_STONE, 180, {}, NO_SEQUENCES));
    }
    for (uint32_t fileId : {PG_SCENE_FILE_LIGHTS, PG_SCENE_FILE_LIGHTS_RICH}) {
        // Lamps on the pillars (the rich device's pair a little larger).
        MdlMesh mesh;
        float half = fileId == PG_SCENE_FILE_LIGHTS ? 8.0f : 10.0f;
        mesh.Box(-220, -120, half, half, -180, 2 * half);
        mesh.Box(220, -120, half, half, -180, 2 * half);
        files.push_back(ModelFile(fileId, mesh, TEX_LAMP, 200, {}, NO_SEQUENCES));
    }
    {
        MdlMesh mesh;
        Disc(&mesh, 0, 0, 70, -0.2f, 32);
        files.push_back(ModelFile(PG_SCENE_FILE_PEDESTAL, mesh, TEX_PEDESTAL, 1, {}, NO_SEQUENCES));
    }
    {
        // The overlay surface the post-processing target textures.
        MdlMesh mesh;
        Disc(&mesh, 0, 0, 30, -0.5f, 16);
        files.push_back(ModelFile(PG_SCENE_FILE_SURFACE, mesh, TEX_SURFACE, 1, {}, NO_SEQUENCES));
    }
    {
        // The sky: a dark box around the eye, seen from inside.
        MdlMesh mesh;
        Disc(&mesh, 0, 0, 20000, -16000, 8);
        files.push_back(ModelFile(PG_SCENE_FILE_SKY, mesh, TEX_SKY, 16000, {}, NO_SEQUENCES));
    }
    std::vector<PgContentFile> marker = PgContentMarker();
    files.insert(files.end(), marker.begin(), marker.end());
    files.push_back(Texture(TEX_GROUND, 0xFF4A4F58));
    files.push_back(Texture(TEX_BACKDROP, 0xFF2C3340));
    files.push_back(Texture(TEX_STONE, 0xFF5A5F66));
    files.push_back(Texture(TEX_LAMP, 0xFFF0D090));
    files.push_back(Texture(TEX_PEDESTAL, 0xFF6C6450));
    files.push_back(Texture(TEX_SURFACE, 0xFF203050));
    files.push_back(Texture(TEX_SKY, 0xFF111523));
    return files;
}

std::vector<PgContentFile> PgContentMarker() {
    // A thin golden ring of beads floating over the focused character's
    // head: the scene places the marker at the character's head point, so
    // the ring stands above its own origin, clear of the hair.
    MdlMesh mesh;
    constexpr uint32_t BEADS = 16;
    constexpr float RADIUS = 10, BEAD = 1.1f, FLOAT_HEIGHT = 13;
    for (uint32_t i = 0; i < BEADS; ++i) {
        float a = 2 * PI * float(i) / BEADS;
        mesh.Box(RADIUS * std::cos(a), RADIUS * std::sin(a), BEAD, BEAD, -FLOAT_HEIGHT, 2 * BEAD);
    }
    return {ModelFile(PG_SCENE_FILE_MARKER, mesh, TEX_MARKER, FLOAT_HEIGHT + 2 * BEAD, {}, NO_SEQUENCES),
            Texture(TEX_MARKER, 0xFFE0B040)};
}

std::vector<PgContentFile> PgContentBody() {
    MdlMesh mesh;
    mesh.Box(0, 0, 14, 9, 0, 52, 0.5f, 1.0f);
    mesh.Box(0, 0, 8, 8, -52, 18, 0.0f, 0.5f);
    // Arms beside the body.
    mesh.Box(-18, 0, 4, 4, -16, 34, 0.5f, 1.0f);
    mesh.Box(18, 0, 4, 4, -16, 34, 0.5f, 1.0f);
    std::vector<uint32_t> sequences = {CHAR_MODEL_IDLE_ANIMATION, 0x7F6FAD22, 0xC2420D5A, 0xD0EB63A4, 0x372E9B83};
    return {ModelFile(PG_BODY_FILE_ID, mesh, TEX_BODY, 70, {{CHAR_MODEL_MARKER_KEY, 0, 0, MDL_CHARACTER_HEAD_Z}},
                      sequences),
            Texture(TEX_BODY, 0xFF3A6090, 0xFFE8C0A0)};
}

