// The model writer's compact form: the form models are downloaded in, which
// the expansion turns into the full form. For tests of the expansion and its
// fuzz seeds. Linked as engine_model_testing; never in the product.
//
// The encoders are the inverses of the expansion's decoders: delta-delta and
// signed delta codes, quantised angles, packed unit vectors and texture
// coordinates as runs of whole parts with 16-bit fractions.
#pragma once

#include "engine/model/writer/mdlbuild_testing.h"
#include "engine/model/compact/mdldecomp.h"
#include "engine/model/file/mdlfile.h"

#include <cstdint>
#include <vector>

// Non-decreasing values as unsigned delta-delta codes (each value predicted
// as 2 × last − the one before, the code the change).
void MdlEncodeDeltaDelta(const uint32_t* values, uint32_t count, std::vector<uint8_t>* out);
// A 16-bit value as a signed delta code from the previous one.
void MdlEncodeSignedDelta(uint16_t value, uint16_t previous, std::vector<uint8_t>* out);
// An angle in [-π, π] as the 16-bit step count the expansion reads.
uint16_t MdlEncodeAngle(float radians);
// A rotation quaternion (x, y, z, w) as the angles a, b, c of the rotation
// X(a)·Y(b)·Z(c) (row vectors), each encoded.
void MdlEncodeRotation(const float quaternion[4], uint16_t angles[3]);
// A unit vector as two u16: x over 0..65535, y over 0..32767 with the sign of
// z in bit 15.
void MdlEncodeUnitVector(const float v[3], uint16_t* p, uint16_t* q);
// A texture coordinate as a whole part and a fraction of 65535 steps.
void MdlEncodeTexCoord(float value, int16_t* whole, uint16_t* fraction);

// The compact chunks' bytes. The geometry writes no cloths (their compact
// form belongs to the cloth expansion); every geoset needs normals.
// cloths (MdlWriteCompactCloth records back to back) become the cloth
// section when clothCount is not 0.
void MdlWriteCompactGeometry(const CModelGeometry& geom, std::vector<uint8_t>* out,
                             const std::vector<uint8_t>& cloths = {}, uint32_t clothCount = 0);
void MdlWriteCompactSkeleton(const CModelSkeleton& skel, std::vector<uint8_t>* out);

// Makes a model fit the compact form, which holds a geoset's transform ids
// as bytes: the root's -1 becomes 0.
void MdlFitCompact(CModelFile* file);

// A compact cloth record: a mesh whose first lockCount vertices are locked.
struct CMdlCompactCloth {
    uint8_t flags = 0;                 // 0x40 per-vertex values for all vertices, 0x2 no reduced level
    float weightFactor = 1;
    uint8_t rigidness = 4;
    bool bend = false;
    uint32_t texSets = 1;
    std::vector<float> vertices;       // per vertex: x, y, z, then texSets (u, v) pairs
    std::vector<uint16_t> indices;
    uint32_t lockCount = 0;
    std::vector<uint32_t> a, b;        // the copied arrays
    std::vector<uint32_t> values;      // per-vertex values (all or the locked ones)
    std::vector<uint8_t> colliders;    // N × 36
    std::vector<std::pair<uint16_t, uint8_t>> weights;
    // Overrides of the head's counts, for records the expansion refuses.
    int64_t vertexCountOverride = -1, lockCountOverride = -1;
};
void MdlWriteCompactCloth(const CMdlCompactCloth& cloth, std::vector<uint8_t>* out);
// A cloth over a grid of columns × rows squares in the z = 0 plane, its
// first row locked.
void MdlBuildGridCloth(CMdlCompactCloth* cloth, uint32_t columns, uint32_t rows);

// A compact geometry chunk (3000) of one geoset over the given mesh, made
// byte by byte so that it may hold what no model should: one texture set
// (runs of one whole part), one group of one transform id, one vertex record
// locking vertex 0.
struct CMdlCompactGeoset {
    std::vector<float> positions;        // x, y, z per vertex
    std::vector<uint16_t> indices;
    uint32_t flags = 0x2 | 0x4;          // geoset flags: no reductions
    uint32_t vertexCountOverride = 0;
    std::vector<uint16_t> normals;       // packed (p, q) per vertex; default straight up
    float amount1 = 0, amount2 = 0;      // the header's reduction amounts
};
std::vector<uint8_t> MdlWriteCompactGeosetChunk(const CMdlCompactGeoset& spec);
// A square grid of n × n squares, flat or with heights that leave no two
// neighbouring faces in one plane.
CMdlCompactGeoset MdlBuildGridGeoset(uint32_t n, bool bumpy);

// A whole compact file: 3000, 3001, the string lists (3003, 3004, 3008,
// 3009 behind their version word), the lineage names (3005), and the extras
// (3002 from the collision shapes, 3006, 3007, 4003 and 4010).
struct CMdlCompactExtras {
    uint8_t type = MDL_RIFF_TYPE;
    std::vector<uint8_t> collisionShapes;   // N × 16
    bool writeCollision = false;
    std::vector<uint8_t> unused;            // 3006 after its version, when set
    bool writeUnused = false;
    std::vector<uint8_t> planes;            // 3007 as it stands (MdlBuildPlanes)
    std::vector<uint8_t> uiImage, uiImage2; // 4003, 4010
};
void MdlWriteCompactFile(const CModelFile& file, const CMdlCompactExtras& extras, std::vector<uint8_t>* out);
