// The character figure of the model writer.
#include "engine/model/writer/mdlbuild_testing.h"

#include "base/file/file.h"
#include "core/endian/endian.h"
#include "engine/model/writer/mdlcompact_testing.h"
#include "engine/model/writer/mdlmesh_testing.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace {

// The figure stands on z = 0 and reaches up to z = -FIGURE_HEIGHT (the
// world's up is -z): a body, and a head on it.
constexpr float BODY_HALF_X = 14, BODY_HALF_Y = 9, BODY_HEIGHT = 52;
constexpr float HEAD_HALF = 8, HEAD_HEIGHT = 18;
constexpr float FIGURE_HEIGHT = BODY_HEIGHT + HEAD_HEIGHT;
// One second of model time.
constexpr int32_t SEQUENCE_TICKS = 100000;

}  // namespace

void MdlBuildCharacter(CModelFile* file, const std::u16string& texture, std::vector<uint32_t> sequenceIds,
                       const std::vector<uint32_t>& linkKeys) {
    MdlBuildMinimal(file);
    CModelGeometry& geom = file->geom;
    geom.texturePaths.strings = {texture};
    file->geom.m_layers[0].texOp = 1;
    file->geom.m_layers[0].texFlags = 0;
    file->geom.m_layeredMtls[0].pixelShaderId = 0;

    // The head shows the texture's top half, the body its bottom half.
    MdlMesh mesh;
    mesh.Box(0, 0, BODY_HALF_X, BODY_HALF_Y, 0, BODY_HEIGHT, 0.5f, 1.0f);
    mesh.Box(0, 0, HEAD_HALF, HEAD_HALF, -BODY_HEIGHT, HEAD_HEIGHT, 0.0f, 0.5f);
    mesh.Into(&geom.geosets[0]);

    CModelSkeleton& skel = file->skel;
    for (float* cylinder : skel.boundingCylinders) {
        cylinder[0] = std::sqrt(BODY_HALF_X * BODY_HALF_X + BODY_HALF_Y * BODY_HALF_Y) + 1;
        cylinder[1] = FIGURE_HEIGHT;
        cylinder[2] = 0;
    }
    // One sequence of a second per id, in ascending order as the reader
    // expects.
    std::sort(sequenceIds.begin(), sequenceIds.end());
    sequenceIds.erase(std::unique(sequenceIds.begin(), sequenceIds.end()), sequenceIds.end());
    skel.sequences.clear();
    skel.seqTimes.clear();
    for (uint32_t id : sequenceIds) {
        CModelSequence seq{};
        seq.animationId = id;
        seq.word5 = 0;
        seq.word9 = uint32_t(SEQUENCE_TICKS);
        skel.sequences.push_back(seq);
    }
    // The action points of the link keys, on the one bone. The head point
    // is where the pregame's portraits look and its marker floats over; a
    // point at the feet would show the portraits the floor and sink the
    // marker into the ground.
    skel.actionPointCount = uint32_t(linkKeys.size());
    skel.actionPoints.assign(linkKeys.size() * MDL_ACTION_POINT_BYTES, 0);
    for (size_t i = 0; i < linkKeys.size(); ++i) {
        uint8_t* record = skel.actionPoints.data() + MDL_ACTION_POINT_BYTES * i;
        EndianStore32(record, linkKeys[i]);
        if (linkKeys[i] == MDL_HEAD_LINK_KEY)
            EndianStore32(record + 12, std::bit_cast<uint32_t>(MDL_CHARACTER_HEAD_Z));
    }
    uint8_t* flags = skel.geoAnims.fixed.data() + 12;
    EndianStore32(flags, EndianLoad32(flags) | uint32_t(linkKeys.size()) << 8);
}

void MdlBuildSetActionPoints(CModelFile* file, const std::vector<MdlActionPoint>& points) {
    CModelSkeleton& skel = file->skel;
    skel.actionPointCount = uint32_t(points.size());
    skel.actionPoints.assign(points.size() * MDL_ACTION_POINT_BYTES, 0);
    for (size_t i = 0; i < points.size(); ++i) {
        uint8_t* record = skel.actionPoints.data() + MDL_ACTION_POINT_BYTES * i;
        EndianStore32(record, points[i].key);
        EndianStore32(record + 4, std::bit_cast<uint32_t>(points[i].x));
        EndianStore32(record + 8, std::bit_cast<uint32_t>(points[i].y));
        EndianStore32(record + 12, std::bit_cast<uint32_t>(points[i].z));
    }
    uint8_t* flags = skel.geoAnims.fixed.data() + 12;
    EndianStore32(flags, (EndianLoad32(flags) & ~0x1F00u) | uint32_t(points.size()) << 8);
}

void MdlBuildCharacterPart(CModelFile* file, const std::vector<MdlPartBox>& boxes, uint32_t blitSlot, float u0,
                           float v0, float u1, float v1) {
    MdlBuildCharacter(file, u"part", {}, {});
    file->hasSkeleton = false;
    file->geom.m_layers[0].mode = uint8_t(blitSlot);
    // The file carries its layers' blit slots only with this count set:
    // without it the reader takes every layer as one of the file's own
    // textures, and the piece is drawn with the texture "part" names.
    file->geom.textureModeFlag = 1;
    file->geom.m_layers[0].texTransform = 0;
    MdlMesh mesh;
    for (const MdlPartBox& box : boxes) {
        if (box.frontU <= 0) {
            mesh.Box(box.centreX, 0, box.halfX, box.halfY, box.bottom, box.height, v0, v1, u0, u1);
            continue;
        }
        // The sides as the box has them, the front's columns apart.
        const float split = u0 + box.frontU * (u1 - u0);
        const float x0 = box.centreX - box.halfX, x1 = box.centreX + box.halfX, y0 = -box.halfY, y1 = box.halfY;
        const float top = box.bottom - box.height, w = 2 * box.halfX, d = 2 * box.halfY;
        const float down[3] = {0, 0, box.height};
        const float a[3] = {x0, y0, top}, ar[3] = {w, 0, 0}, an[3] = {0, -1, 0};
        mesh.Face(a, ar, down, an, v0, v1, split, u1);
        const float b[3] = {x1, y0, top}, br[3] = {0, d, 0}, bn[3] = {1, 0, 0};
        mesh.Face(b, br, down, bn, v0, v1, split, u1);
        const float c[3] = {x1, y1, top}, cr[3] = {-w, 0, 0}, cn[3] = {0, 1, 0};
        mesh.Face(c, cr, down, cn, v0, v1, u0, split);
        const float e[3] = {x0, y1, top}, er[3] = {0, -d, 0}, en[3] = {-1, 0, 0};
        mesh.Face(e, er, down, en, v0, v1, split, u1);
        const float f[3] = {x0, y1, top}, fr[3] = {w, 0, 0}, fd[3] = {0, -d, 0}, fn[3] = {0, 0, -1};
        mesh.Face(f, fr, fd, fn, v0, v1, split, u1);
    }
    mesh.Into(&file->geom.geosets[0], true);
}

void MdlBuildBoxFigure(CModelFile* file, const std::u16string& texture, const std::vector<MdlFigureBox>& boxes,
                       std::vector<uint32_t> sequenceIds) {
    MdlBuildCharacter(file, texture, std::move(sequenceIds), {});
    MdlMesh mesh;
    float reach = 0, height = 0;
    for (const MdlFigureBox& box : boxes) {
        mesh.Box(box.centreX, box.centreY, box.halfX, box.halfY, box.bottom, box.height, box.v0, box.v1);
        reach = std::max(reach, std::hypot(std::fabs(box.centreX) + box.halfX, std::fabs(box.centreY) + box.halfY));
        height = std::max(height, box.height - box.bottom);
    }
    mesh.Into(&file->geom.geosets[0], true);
    for (float* cylinder : file->skel.boundingCylinders) {
        cylinder[0] = reach + 1;
        cylinder[1] = height;
        cylinder[2] = 0;
    }
}

std::vector<uint8_t> MdlBuildTwoToneTga(uint32_t argb, uint32_t argbTop, uint32_t size) {
    std::vector<uint8_t> file(18, 0);
    file[2] = 2;
    file[12] = uint8_t(size);
    file[13] = uint8_t(size >> 8);
    file[14] = uint8_t(size);
    file[15] = uint8_t(size >> 8);
    file[16] = 32;
    // Eight alpha bits, rows from the top.
    file[17] = 8 | 0x20;
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            const uint32_t c = y < size / 2 ? argbTop : argb;
            file.insert(file.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)});
        }
    return file;
}

std::vector<MdlContentFile> MdlBuildWorldMonsterFiles(const std::vector<uint32_t>& sequenceIds) {
    // Its head forward (+y) and a little above its back, its fur dark on
    // the body and pale on the head and horns (the texture's bottom and top
    // halves), about as tall at the head as a character's chest.
    constexpr float FUR0 = 0.5f, FUR1 = 1.0f, PALE0 = 0.0f, PALE1 = 0.5f;
    const std::vector<MdlFigureBox> boxes = {
        // centre x, y, half x, y, bottom, height, texture rows
        {0, 0, 13, 34, -26, 26, FUR0, FUR1},         // body
        {-8, 24, 5, 5, 0, 28, FUR0, FUR1},           // legs
        {8, 24, 5, 5, 0, 28, FUR0, FUR1},
        {-8, -24, 5, 5, 0, 28, FUR0, FUR1},
        {8, -24, 5, 5, 0, 28, FUR0, FUR1},
        {0, 44, 10, 11, -36, 22, PALE0, PALE1},      // head
        {0, 60, 6, 6, -38, 10, PALE0, PALE1},        // snout
        {-7, 42, 2, 2, -58, 12, PALE0, PALE1},       // horns
        {7, 42, 2, 2, -58, 12, PALE0, PALE1},
        {0, -42, 3, 9, -44, 5, FUR0, FUR1},          // tail
    };
    constexpr uint32_t FUR_SIZE = 8;
    char16_t fur[3];
    FormatArchiveFileId(MDL_WORLD_MONSTER_FUR_FILE, fur);
    CModelFile file;
    MdlBuildBoxFigure(&file, fur, boxes, sequenceIds);
    std::vector<MdlContentFile> files(3);
    files[0] = {MDL_WORLD_MONSTER_MODEL_FILE, 0, {}};
    files[1] = {MDL_WORLD_MONSTER_MODEL_FILE, 2, {}};
    files[2] = {MDL_WORLD_MONSTER_FUR_FILE, 0, MdlBuildTwoToneTga(0xFF4A2E22, 0xFFD8CBA8, FUR_SIZE)};
    MdlWriteFile(file, CMdlFileExtras(), &files[1].bytes);
    MdlFitCompact(&file);
    MdlWriteCompactFile(file, CMdlCompactExtras(), &files[0].bytes);
    return files;
}
