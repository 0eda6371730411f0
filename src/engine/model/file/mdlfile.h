// The full (expanded) model file: a chunk file (base/services/riff.h) of type
// 2, or 5 when it carries a UI impostor image, whose geometry chunk (4000)
// and skeleton chunk (4001) are read into a CModelGeometry and a
// CModelSkeleton, with string lists beside them; and the collision file that
// goes with it. Everything on disk is little-endian and read field by field.
//
// Records whose fields the later stages read by offset stay byte blobs in
// memory (read with EndianLoad32 and friends at the offsets the file gives);
// tables the reader converts become plain structs. Files come from the
// network: every read is bounded by its chunk, and a fault fails the chunk
// with its section's code (MDL_ERR_*) and leaves the record empty.
#pragma once

#include "core/endian/endian.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct HandleRecord;
using HRiff = HandleRecord*;
struct MdlPoseKeys;

// Chunk file types.
constexpr uint8_t MDL_RIFF_TYPE = 2;            // full model file, collision file
constexpr uint8_t MDL_RIFF_TYPE_IMPOSTOR = 5;   // full model file with a UI impostor image

// Chunks of the full model file.
constexpr uint32_t MDL_CHUNK_GEOMETRY = 4000;
constexpr uint32_t MDL_CHUNK_SKELETON = 4001;
constexpr uint32_t MDL_CHUNK_UI_IMAGE = 4003;       // loose files only
constexpr uint32_t MDL_CHUNK_TEXTURE_PATHS = 4005;
constexpr uint32_t MDL_CHUNK_SOUND_PATHS = 4006;
constexpr uint32_t MDL_CHUNK_LINEAGE = 4008;
constexpr uint32_t MDL_CHUNK_UNUSED = 4009;
constexpr uint32_t MDL_CHUNK_PLANES = 4011;
constexpr uint32_t MDL_CHUNK_MATERIAL_PATHS = 4013;
constexpr uint32_t MDL_CHUNK_SKELETON_STRINGS = 4014;
// Chunks of the collision file.
constexpr uint32_t MDL_CHUNK_COLLISION_SHAPES = 4004;
constexpr uint32_t MDL_CHUNK_COLLISION_CYLINDERS = 4007;
constexpr uint32_t MDL_CHUNK_COLLISION_CLASS = 4012;

constexpr uint32_t MDL_VERSION = 38;
constexpr uint32_t MDL_GEOMETRY_HEADER_BYTES = 84;
constexpr uint32_t MDL_SKELETON_HEADER_BYTES = 88;

// Load failure codes (0 is success).
constexpr uint32_t MDL_ERR_HEADER = 3;            // header too short
constexpr uint32_t MDL_ERR_TRAILING = 4;          // bytes after the last geometry section
constexpr uint32_t MDL_ERR_VERSION = 6;           // not version 38, or shorter than 4 bytes
constexpr uint32_t MDL_ERR_SEQUENCES = 8;
constexpr uint32_t MDL_ERR_ACTION_POINTS = 9;
constexpr uint32_t MDL_ERR_MATERIALS = 11;
constexpr uint32_t MDL_ERR_GEO_ANIMS = 12;
constexpr uint32_t MDL_ERR_TEX_ANIMS = 13;
constexpr uint32_t MDL_ERR_GEOSETS = 14;          // geosets, collision meshes, meshes
constexpr uint32_t MDL_ERR_CLOUDS = 15;           // also the skeleton's key lists at 84
constexpr uint32_t MDL_ERR_CLOTHS = 16;
constexpr uint32_t MDL_ERR_SKEL_VIS_TRACKS = 17;
constexpr uint32_t MDL_ERR_KEY_LISTS_80 = 18;
constexpr uint32_t MDL_ERR_CYLINDERS = 19;
constexpr uint32_t MDL_ERR_LIGHTS = 20;           // lights and light animations
constexpr uint32_t MDL_ERR_SEQ_TIMES = 23;
constexpr uint32_t MDL_ERR_SOUNDS = 25;
constexpr uint32_t MDL_ERR_LIGHTNINGS = 27;
constexpr uint32_t MDL_ERR_GEO_VIS_TRACKS = 28;
constexpr uint32_t MDL_ERR_STREAKS = 29;
constexpr uint32_t MDL_ERR_KEY_LISTS_85 = 30;
constexpr uint32_t MDL_ERR_BYTE_KEY_LISTS = 31;
constexpr uint32_t MDL_ERR_WIDE_KEY_LISTS = 32;
constexpr uint32_t MDL_ERR_TRANSFORM_LISTS = 33;
constexpr uint32_t MDL_ERR_PAIRED_TABLES = 34;

// Geometry header section flags (offset 8) that the reader reads.
constexpr uint32_t MDL_SECTION_CLOTHS = 0x20;
constexpr uint32_t MDL_SECTION_LIGHTNINGS = 0x80;

// m_geometryFlags.
constexpr uint32_t MODEL_GEOMETRY_FLAG_ROOT_TRANSFORM = 0x1;   // something rides the root slot
constexpr uint32_t MODEL_GEOMETRY_FLAG_EFFECTS = 0x2;          // clouds, cloths or lightnings
constexpr uint32_t MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM = 0x4;
constexpr uint32_t MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM = 0x8;
constexpr uint32_t MODEL_GEOMETRY_FLAG_CLASS_1000 = 0x20;
constexpr uint32_t MODEL_GEOMETRY_FLAG_LOOSE_FILE = 0x40;      // opened by path, set by the loader

// m_skeletonFlags.
constexpr uint32_t MODEL_SKELETON_FLAG_IMPOSTOR = 0x1;
constexpr uint32_t MODEL_SKELETON_FLAG_ANIMATED = 0x2;
constexpr uint32_t MODEL_SKELETON_FLAG_COMPOSITED = 0x4;

// Limits the files state.
constexpr uint32_t MDLEXP_PIXELSHADER_MMAT = 8;     // a layered material never names it
constexpr uint32_t MDLEXP_MAX_MTL_SHADERS = 16;     // layers of one layered material stay below
constexpr uint32_t MDLEXP_MAX_ANIM_ACTIONPOINTS = 31;
constexpr uint32_t MDLEXP_GEOANIMFLAG_POPCOUNTMASK = 0xFF;
constexpr uint32_t MDL_MAX_GEOSETS = 254;
constexpr uint32_t MDL_MAX_SHADERS = 127;
constexpr uint32_t MDL_MAX_TEXTURE_MODE = 7;

// Fixed record sizes.
constexpr uint32_t MDL_LIGHT_BYTES = 28;
constexpr uint32_t MDL_LIGHT_ANIM_HEAD_BYTES = 24;
constexpr uint32_t MDL_LAYERED_MTL_BYTES = 8;
constexpr uint32_t MDL_BINARY_MTL_BYTES = 9;
constexpr uint32_t MDL_LIGHTNING_BYTES = 48;
constexpr uint32_t MDL_LIGHTNING_SOURCE_BYTES = 24;
constexpr uint32_t MDL_LIGHTNING_TARGET_BYTES = 16;
constexpr uint32_t MDL_GEOSET_HEAD_BYTES = 36;
constexpr uint32_t MDL_GEOSET_RECORD_BYTES = 12;
constexpr uint32_t MDL_STREAK_SYSTEM_BYTES = 16;
constexpr uint32_t MDL_STREAK_EMITTER_BYTES = 84;
constexpr uint32_t MDL_CLOUD_BYTES = 88;
constexpr uint32_t MDL_CLOUD_EMITTER_BYTES = 80;
constexpr uint32_t MDL_OBSTACLE_PLANE_BYTES = 16;
constexpr uint32_t MDL_ACTION_POINT_BYTES = 24;
constexpr uint32_t MDL_GEO_ANIM_BYTES = 16;
constexpr uint32_t MDL_SEQUENCE_BYTES = 23;
constexpr uint32_t MDL_SOUND_KEY_BYTES = 18;
constexpr uint32_t MDL_SOUND_ENTRY_BYTES = 12;
// The sequence key of a sound key that belongs to no one sequence.
constexpr uint32_t MDL_SOUND_KEY_ANY_SEQUENCE = 0x10000;
constexpr uint32_t MDL_TEX_ANIM_BYTES = 20;

// Records of one kind with variable parts, kept as one exact copy of their
// bytes and the offset of each record in it.
struct CMdlRecordList {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> offsets;

    uint32_t Count() const { return uint32_t(offsets.size()); }
    const uint8_t* Record(uint32_t i) const { return bytes.data() + offsets[i]; }
    uint8_t* Record(uint32_t i) { return bytes.data() + offsets[i]; }
    uint32_t RecordBytes(uint32_t i) const {
        return (i + 1 < offsets.size() ? offsets[i + 1] : uint32_t(bytes.size())) - offsets[i];
    }
};

// Calls visit(track, type, index) for every object of every vis track of a
// list (each {u32 n, n x {type, index}}), in order, and stops at the first
// reason (non-null) it returns, which it returns.
template <class Visit>
const char* MdlVisTrackWalk(const CMdlRecordList& tracks, Visit&& visit) {
    for (uint32_t t = 0; t < tracks.Count(); ++t) {
        const uint8_t* track = tracks.Record(t);
        const uint32_t n = EndianLoad32(track);
        for (uint32_t k = 0; k < n; ++k)
            if (const char* why = visit(t, EndianLoad32(track + 4 + 8 * k), EndianLoad32(track + 8 + 8 * k)))
                return why;
    }
    return nullptr;
}

// Animations whose fixed records come first and whose variable parts (key
// tracks) follow all of them: geo anims and texture animations.
struct CMdlAnimList {
    std::vector<uint8_t> fixed;   // Count() records of the list's fixed size
    CMdlRecordList keys;          // the variable part of each, in the same order

    uint32_t Count() const { return keys.Count(); }
};

// A string list chunk: N zero-terminated UTF-16 strings.
struct CMdlStringList {
    std::vector<std::u16string> strings;

    uint32_t Count() const { return uint32_t(strings.size()); }
};

struct CModelLayer {
    uint32_t texFlags;         // converted layer flags
    int32_t texArray;          // texture array index, -3..-1 special
    uint32_t texTransform;     // texTransformHash
    uint32_t texOp;            // converted layer operation
    uint8_t texPathIndex;      // bits 0-6 the texture path, bit 7 a cube texture
    uint8_t mode;              // blit slot 0..5 in bits 0-4 (6: none), 0x20 a second texture
};

struct CModelLayeredMtl {
    uint32_t renderFlags;      // converted
    uint32_t flags2;           // the second flag word
    uint32_t sortMode;         // converted
    uint32_t value;            // record bytes 2-5
    uint8_t pixelShaderId;
    uint8_t shaderCount;       // its layers
    uint32_t firstLayer;       // into m_layers
};

struct CModelBinaryMtl {
    uint32_t renderFlags;
    uint32_t flags2;
    uint8_t value1;            // record byte 1
    uint32_t value;            // record bytes 2-5
    uint8_t pixelShaderId;
    uint8_t constCount;
    uint8_t value8;            // record byte 8
    uint32_t firstConst, endConst;
};

struct CModelBinaryTex {
    uint32_t texFlags;
    uint8_t texPathIndex;
    uint8_t mode;
};

struct CModelMtlConst {
    uint32_t first, second;
    uint32_t zero;
    uint32_t grConstId;        // the graphics constant of the name, 0 until the front end names it
    std::string name;
};

struct CModelUvAnim {
    uint32_t first;
    uint32_t zero;
    uint32_t second;
};

struct CModelGeoset {
    uint16_t mtlIndex;
    uint16_t flags;
    uint32_t indexCount[3];    // I0, I1, I2
    uint32_t indexStart[3];    // each level's first index in indices (shared levels share)
    uint32_t vertexCount;
    uint32_t fileFvf;          // the model-file word
    uint32_t fvf;              // the graphics word
    uint32_t vertexSize;
    uint32_t groupCount;
    uint32_t transformCount;
    uint32_t recordCount;
    std::vector<uint16_t> indices;
    std::vector<uint8_t> vertices;       // vertexCount × vertexSize
    std::vector<uint32_t> groups;        // per group, its number of transform ids
    std::vector<uint32_t> transforms;    // the groups' lists back to back
    std::vector<uint8_t> records;        // recordCount × 12 bytes
};

struct CModelCollisionMesh {
    std::vector<uint16_t> indices;
    std::vector<float> positions;        // x, y, z per vertex
};

struct CModelGeometry {
    // Header words.
    uint32_t version = 0;
    uint32_t sectionFlags = 0;
    uint32_t modelSignature = 0;
    uint32_t visSignature = 0;
    uint32_t classFlags = 0;
    uint32_t textureModeFlag = 0;
    float reduction1 = 0, reduction2 = 0;

    uint32_t m_geometryFlags = 0;
    uint32_t m_neededTransformCount = 0;

    uint32_t m_lightCount = 0;
    std::vector<uint8_t> lights;               // m_lightCount × 28
    CMdlRecordList lightAnims;                 // key times converted to 1/100000 s

    std::vector<CModelLayeredMtl> m_layeredMtls;
    std::vector<CModelLayer> m_layers;
    std::vector<CModelBinaryMtl> m_binaryMtls;
    std::vector<CModelBinaryTex> m_binaryTexs;
    std::vector<CModelMtlConst> m_mtlConsts;
    std::vector<CModelUvAnim> m_uvAnims;

    uint32_t clothCount = 0;
    std::vector<uint8_t> cloths;               // the cloth records

    uint32_t lightningCount = 0, lightningSourceCount = 0, lightningTargetCount = 0;
    std::vector<uint8_t> lightnings, lightningSources, lightningTargets;

    std::vector<CModelGeoset> geosets;
    std::vector<CModelCollisionMesh> collisionMeshes;
    CMdlRecordList meshes;                     // the mesh section of header offset 78, kept as it stands

    uint32_t streakSystemCount = 0, m_streakCount = 0;
    std::vector<uint8_t> streakSystems, streakEmitters;

    CMdlRecordList visTracks;                  // {u32 n, n × {type, index}}

    uint32_t cloudCount = 0, m_emitterCount = 0, obstacleCount = 0;
    std::vector<uint8_t> clouds;               // cloudCount × 88
    std::vector<uint8_t> cloudEmitters;        // m_emitterCount × 80, by sort key
    std::vector<uint8_t> emitterCloud;         // owning cloud of each sorted emitter
    std::vector<uint8_t> emitterOrdinal;       // its place among its cloud's emitters
    std::vector<uint8_t> obstaclePlanes;       // obstacleCount × 16
    std::vector<uint8_t> obstacleDrags;        // obstacleCount × 4
    std::vector<uint32_t> obstacleTypes;       // 0..3

    CMdlStringList texturePaths;               // chunk 4005
    CMdlStringList materialPaths;              // chunk 4013

    // Textures and material sets, made on demand by the first instances
    // and shared by every later one (mdlmtlset.h); the geometry's owner
    // frees them with ModelMtlGeometryFree. Handles are graphics textures.
    std::vector<HandleRecord*> m_baseTexs;     // per texture path
    HandleRecord* m_blitSources[6] = {};       // per blit slot
    HandleRecord* m_blitSeconds[6] = {};       // the second texture of a slot
    std::vector<HandleRecord*> m_mipTexs;      // per texture path, for the mip-level display
    std::vector<struct ModelMtlSet*> m_lMtls;  // the built sets, most recently released first

    uint32_t MaterialCount() const { return uint32_t(m_layeredMtls.size() + m_binaryMtls.size()); }
};

struct CModelSeqTime {
    uint32_t value;            // the byte stored with the time
    float seconds;
};

struct CModelSequence {
    uint32_t animationId;      // record u32 at 1
    uint32_t byte0;
    uint32_t word5, word9, word19, word15;
    uint32_t timeCount;        // end - first
    uint32_t firstTime;        // into seqTimes
};

struct CModelSkeleton {
    uint32_t version = 0;
    uint32_t headerFlags = 0;
    uint32_t modelSignature = 0;
    uint32_t visSignature = 0;
    uint32_t classFlags = 0;
    float impostorDistance = 0;
    uint32_t value36 = 0, value40 = 0;
    int32_t value48 = 0;

    uint32_t m_skeletonFlags = 0;
    // Transforms still on the posing stack after the last one: set when a
    // combine rewrites the geo anims into pop counts.
    uint32_t m_lastPopCount = 0;
    float boundingCylinders[3][3] = {{36, 72, 0}, {36, 72, 0}, {36, 72, 0}};

    uint32_t actionPointCount = 0;
    std::vector<uint8_t> actionPoints;         // × 24
    uint32_t m_geoAnimCount = 0;
    CMdlAnimList geoAnims;                     // 16-byte fixed records
    uint32_t m_visTrackCount = 0;
    CMdlRecordList visTracks;
    std::vector<CModelSeqTime> seqTimes;
    std::vector<CModelSequence> sequences;
    CMdlRecordList transformLists;
    uint32_t soundKeyCount = 0, soundEntryCount = 0;
    std::vector<uint8_t> sounds;               // the sound block as it stands
    CMdlAnimList texAnims;                     // 20-byte fixed records
    CMdlRecordList keyLists80, keyLists84, keyLists85, byteKeyLists, wideKeyLists;
    std::vector<uint32_t> pairedKeys;
    std::vector<uint8_t> pairedValues;         // × 8

    CMdlStringList soundPaths;                 // chunk 4006; m_soundPathCount
    CMdlStringList lineage;                    // chunk 4008
    CMdlStringList strings;                    // chunk 4014

    // The geo anims' tracks as the pose walk reads them, made when a model
    // is built on the skeleton (mdlanim.h); it answers only for the bytes it
    // was made from, so a copy or a rewrite of the geo anims goes without.
    std::shared_ptr<const MdlPoseKeys> m_poseKeys;

    uint32_t SoundPathCount() const { return soundPaths.Count(); }
};

// The readers. The chunk is the chunk's data as the container gives it;
// 0 or an MDL_ERR_* code. On failure the record is left as a fresh one (a
// skeleton keeps the default cylinders) but for its string lists, which are
// read first (a layer's texture path index is checked against the geometry's
// texture paths) and kept.
uint32_t MdlGeometryRead(CModelGeometry* geom, const uint8_t* chunk, uint32_t bytes);
uint32_t MdlSkeletonRead(CModelSkeleton* skel, const uint8_t* chunk, uint32_t bytes);

// A string list from chunk data: empty when the data is missing or the
// strings run past its end.
void MdlStringListParse(CMdlStringList* list, const uint8_t* chunk, uint32_t bytes);
void MdlStringListRead(CMdlStringList* list, HRiff riff, uint32_t chunkId);

// A whole model file in memory: its type checked, its string lists read, its
// geometry and skeleton chunks read (an absent or empty chunk reads as
// nothing loaded) and validated, a refusal logged under name. 0 or the code
// of the first failure, with the failing chunk's id in failedChunk.
struct CModelFile {
    CModelGeometry geom;
    CModelSkeleton skel;
    bool hasGeometry = false, hasSkeleton = false;
};
constexpr uint32_t MDL_ERR_TYPE = 1;        // not a model chunk file
constexpr uint32_t MDL_ERR_INVALID = 100;   // read, but refused by the validator (logged)
uint32_t MdlFileRead(CModelFile* file, const uint8_t* image, uint32_t bytes, const char16_t* name,
                     uint32_t* failedChunk);

// The model validator: the cross-references of a geometry, of a skeleton, or
// of a geometry and the skeleton it is bound to (either may be null), which
// the later stages index with and would otherwise read out of bounds or
// assert on. Null when they hold, else why not.
const char* MdlValidateWhy(const CModelGeometry* geom, const CModelSkeleton* skel);
// The same for a geometry the model engine made itself (a composite's union
// of parts): its texture and material names are the parts' names, checked
// when each part was read, joined to the part's own folder where the part
// is a loose file, so they are not checked again.
const char* MdlValidateCombinedWhy(const CModelGeometry* geom, const CModelSkeleton* skel);
// The same, logging a refusal as "Model: '<name>' refused: <why>".
bool MdlValidate(const CModelGeometry* geom, const CModelSkeleton* skel, const char16_t* name);
// Whether a track of count keys, whose times (u32 model time) lie at times,
// can be played: absent, or at least two keys in strictly increasing time.
bool MdlTrackTimesOk(const uint8_t* times, uint32_t count);

// A file name that content gives: a relative name that stays inside the
// folder it is resolved in (or an archive path, whose characters are none of
// these), never a drive, a root, a stream or a parent folder, and shorter
// than a path.
bool MdlNameIsContained(const std::u16string& name);
