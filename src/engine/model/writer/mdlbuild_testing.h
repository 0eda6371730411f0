// The model writer: makes the model files that no download supplies, for
// tests, fuzz seeds and tools/mdltool. Linked as engine_model_testing; never
// in the product.
//
// It writes the in-memory records of the reader (mdlfile.h) back into chunk
// bytes with the inverse of every conversion the reader applies, so that
// reading what it wrote gives the same records (cloud emitters of equal
// sort keys aside, whose order the reader's sort decides). The builders make
// sample models: the smallest valid one, one with every section the reader
// reads, and large ones for the benchmark.
#pragma once

#include "engine/model/file/mdlfile.h"

#include <cstdint>
#include <string>
#include <vector>

// Inverse encoders: a file value that the reader converts into the given
// in-memory value.
uint32_t MdlFvfFromGrFvf(uint32_t grFvf);
uint8_t MdlBuildRenderFlags(uint32_t renderFlags, uint32_t flags2);
uint8_t MdlBuildSortMode(uint32_t sortMode);
uint16_t MdlBuildTexFlags(uint32_t texFlags);
uint8_t MdlBuildTexOp(uint32_t texOp);
uint8_t MdlBuildMode(uint8_t mode);
// Seconds (f32) that the reader turns into exactly these model-time ticks.
float MdlBuildKeySeconds(int32_t ticks);
// A stored sequence time whose seconds are exactly these.
int32_t MdlBuildSeqTime(float seconds);

// The chunks' bytes.
void MdlWriteGeometry(const CModelGeometry& geom, std::vector<uint8_t>* out);
void MdlWriteSkeleton(const CModelSkeleton& skel, std::vector<uint8_t>* out);
void MdlWriteStringList(const CMdlStringList& list, std::vector<uint8_t>* out);

// What a full model file may carry besides the records.
struct CMdlFileExtras {
    uint8_t type = MDL_RIFF_TYPE;
    std::vector<uint8_t> uiImage;           // chunk 4003 (loose files)
    std::vector<uint8_t> unused;            // chunk 4009 after its u32 1, when set
    bool writeUnused = false;
    std::vector<uint8_t> planes;            // chunk 4011 as it stands
};

// A whole model file: the geometry and skeleton chunks (when present) and
// every non-empty string list.
void MdlWriteFile(const CModelFile& file, const CMdlFileExtras& extras, std::vector<uint8_t>* out);

// The collision file.
struct CMdlCollision {
    std::vector<uint8_t> shapes;            // N × 16 (chunk 4004, version 2)
    std::vector<uint8_t> cylinders;         // N × 16 (chunk 4007, version 1)
    uint32_t geometryClass = 0, skeletonClass = 0;   // chunk 4012
};
void MdlWriteCollisionFile(const CMdlCollision& collision, std::vector<uint8_t>* out);
// The planes chunk (4011) of a full model file: groups of 16-byte planes.
void MdlBuildPlanes(const std::vector<std::vector<uint8_t>>& groups, std::vector<uint8_t>* out);

// Sample models.
// One geoset of three vertices (position, normal, one texture set), one
// material of one layer on one texture path, a skeleton of one geo anim and
// one sequence.
void MdlBuildMinimal(CModelFile* file);
// Every section the reader reads, consistent with each other.
void MdlBuildFull(CModelFile* file);
// A character figure (a body with a head on it, 70 units tall, standing on
// z = 0) textured with texture (its top half on the head, its bottom half
// on the body), with one looping second-long sequence per id (sorted, each
// once) and an action point per link key: the head point's (MDL_HEAD_LINK_KEY)
// at the middle of the face, every other one at the feet.
constexpr uint32_t MDL_HEAD_LINK_KEY = 0x9A20;
constexpr float MDL_CHARACTER_HEAD_Z = -59.0f;
void MdlBuildCharacter(CModelFile* file, const std::u16string& texture, std::vector<uint32_t> sequenceIds,
                       const std::vector<uint32_t>& linkKeys);
// Replaces the skeleton's action points: each key with its place on the
// one bone (the figure's frame).
struct MdlActionPoint {
    uint32_t key;
    float x, y, z;
};
void MdlBuildSetActionPoints(CModelFile* file, const std::vector<MdlActionPoint>& points);
// A part of the character figure for a composite model (the figure's
// signatures, no skeleton): boxes standing on z = bottom, textured from the
// rectangle (u0, v0)-(u1, v1) of the model's blit texture of the slot. The
// figure itself, with the skeleton's composite flag set, is the skeleton.
// frontU, when above 0: the box's front (its +y side, where a figure looks)
// shows the rectangle's first frontU of columns and every other side the
// rest, as a head shows its face in front and the back of the head behind.
struct MdlPartBox {
    float halfX, halfY, bottom, height, centreX;
    float frontU = 0;
};
void MdlBuildCharacterPart(CModelFile* file, const std::vector<MdlPartBox>& boxes, uint32_t blitSlot, float u0,
                           float v0, float u1, float v1);
// A figure of boxes (each from z = bottom up to z = bottom - height around
// its centre, the texture's rows v0..v1 on its sides and top) with the
// character figure's material on texture, one looping second-long sequence
// per id and bounding cylinders around the boxes: creatures of other shapes
// than the standing character.
struct MdlFigureBox {
    float centreX, centreY, halfX, halfY, bottom, height, v0, v1;
};
void MdlBuildBoxFigure(CModelFile* file, const std::u16string& texture, const std::vector<MdlFigureBox>& boxes,
                       std::vector<uint32_t> sequenceIds);
// The test world's monster class model (the file its scenarios' monster
// class names): a four-legged beast of boxes with one sequence per id, in
// the downloaded form (stream 0) and the full one a download's expansion
// leaves in stream 2, and its fur texture.
constexpr uint32_t MDL_WORLD_MONSTER_MODEL_FILE = 100;
constexpr uint32_t MDL_WORLD_MONSTER_FUR_FILE = 101;
struct MdlContentFile {
    uint32_t fileId, stream;
    std::vector<uint8_t> bytes;
};
std::vector<MdlContentFile> MdlBuildWorldMonsterFiles(const std::vector<uint32_t>& sequenceIds);
// An uncompressed 32-bit TGA of size × size texels, its top half argbTop
// and its bottom half argb: the plain textures the figures name.
std::vector<uint8_t> MdlBuildTwoToneTga(uint32_t argb, uint32_t argbTop, uint32_t size);
// A model of vertexCount vertices in as few geosets as 16-bit indices allow,
// with skinning groups: the benchmark's load.
void MdlBuildLarge(CModelFile* file, uint32_t vertexCount);
