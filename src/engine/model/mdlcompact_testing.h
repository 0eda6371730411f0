// The model writer's compact form: the form models are downloaded in, which
// the expansion turns into the full form. For tests of the expansion and its
// fuzz seeds. Linked as engine_model_testing; never in the product.
//
// The encoders are the inverses of the expansion's decoders: delta-delta and
// signed delta codes, quantised angles, packed unit vectors and texture
// coordinates as runs of whole parts with 16-bit fractions.
#pragma once

#include "engine/model/mdlbuild_testing.h"
#include "engine/model/mdlfile.h"

#include <cstdint>
#include <vector>

// Compact chunks.
constexpr uint32_t MDL_CHUNK_COMPACT_GEOMETRY = 3000;
constexpr uint32_t MDL_CHUNK_COMPACT_SKELETON = 3001;
constexpr uint32_t MDL_CHUNK_COMPACT_COLLISION = 3002;
constexpr uint32_t MDL_CHUNK_COMPACT_TEXTURE_PATHS = 3003;
constexpr uint32_t MDL_CHUNK_COMPACT_SOUND_PATHS = 3004;
constexpr uint32_t MDL_CHUNK_COMPACT_LINEAGE = 3005;
constexpr uint32_t MDL_CHUNK_COMPACT_UNUSED = 3006;
constexpr uint32_t MDL_CHUNK_COMPACT_PLANES = 3007;
constexpr uint32_t MDL_CHUNK_COMPACT_MATERIAL_PATHS = 3008;
constexpr uint32_t MDL_CHUNK_COMPACT_SKELETON_STRINGS = 3009;
constexpr uint32_t MDL_CHUNK_UI_IMAGE_2 = 4010;

// The sound key animation id that binds to no sequence.
constexpr uint32_t MDL_SOUND_KEY_ANY = 0xd3bdf2c9;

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
void MdlWriteCompactGeometry(const CModelGeometry& geom, std::vector<uint8_t>* out);
void MdlWriteCompactSkeleton(const CModelSkeleton& skel, std::vector<uint8_t>* out);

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
