// The compact model form and its expansion ("bloat"): models arrive from
// the download as a chunk file of compact chunks (3000-3009, and for type 5
// the UI images 4003 and 4010) in stream 0 of their archive file id, and are
// expanded into the full model file (stream 2), the collision file (stream
// 11) and the UI images (streams 1 and 12) before they load.
//
// Everything here reads downloaded bytes: every read is bounded, counts that
// would make the full form unreadable or the later stages assert are
// refused, and a refused chunk is reported and left out of the output.
#pragma once

#include "base/rtl/mem/array.h"
#include "engine/gr/gr.h"

#include <cstdint>
#include <string>
#include <vector>

struct HandleRecord;
using HRiff = HandleRecord*;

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

// Streams of a model's archive file id.
constexpr uint32_t MDL_STREAM_COMPACT = 0;
constexpr uint32_t MDL_STREAM_UI_IMAGE = 1;
constexpr uint32_t MDL_STREAM_FULL = 2;
constexpr uint32_t MDL_STREAM_COLLISION = 11;
constexpr uint32_t MDL_STREAM_UI_MASK = 12;

// The sound key animation id that binds to no sequence.
constexpr uint32_t MDL_SOUND_KEY_ANY = 0xd3bdf2c9;
// A reduced level of detail holds fewer indices than this.
constexpr uint32_t MDLEXP_GEOSET_MAX_TRIS = 65535;
// Sequence time ranges are bytes of the sequence record.
constexpr uint32_t MDLEXP_MAX_SEQ_TIMES = 255;
// Lineage files reached from one model, however deep.
constexpr uint32_t MDLEXP_MAX_LINEAGE = 64;

// ---------------------------------------------------------------------------
// Variable-length codes

// count non-decreasing u32 values from delta-delta codes at *in (before
// end) into out; *in is advanced. 1, or 0 on a missing byte, a fifth byte
// of 32 or more or a decreasing value (logged with its level).
uint32_t ExpandUnsignedDeltaDeltaVLEToDword(uint32_t* out, const uint8_t** in, const uint8_t* end, uint32_t count);
// One signed delta code applied to previous.
uint32_t ExpandSignedDeltaVLEToWord(const uint8_t** in, const uint8_t* end, uint16_t* out, uint16_t previous);
// The rotation of three quantised angles as a quaternion (x, y, z, w).
void MdlDecompRotation(const uint16_t angles[3], float quaternion[4]);

// ---------------------------------------------------------------------------
// Lineage files

// Where the skeleton expansion finds the files its lineage names: the full
// form (stream 2) and the compact form (stream 0) of a file by its full name
// (an archive path, or a disk path made full against the naming file).
class CMdlLineageSource {
public:
    virtual ~CMdlLineageSource() = default;
    enum EResult { FOUND, MISSING, REFUSED };
    // MISSING when the file is not there (yet); REFUSED when it cannot be
    // used for good (a cycle of expansions, an unreadable file).
    virtual EResult Read(const std::u16string& name, uint32_t stream, std::vector<uint8_t>* bytes) = 0;
};

// ---------------------------------------------------------------------------
// The expansions. out receives the full chunk's bytes; 1 or 0.

struct CMdlSkeletonExpansion {
    uint32_t classFlags = 0;
    uint32_t cylinderCount = 0;
    std::vector<uint8_t> cylinders;        // cylinderCount × 16
    uint32_t lineageCount = 0;
    std::vector<uint8_t> lineageNames;     // zero-terminated UTF-16, in order
    // A lineage file is not there yet: the model must be expanded again once
    // it is, or it loses the inherited sequences.
    bool lineageMissing = false;
};
// modelName is the full name of the model (archive path or full disk path);
// compact the compact chunk file (for chunk 3005); source null: no lineage.
uint32_t MdlDecompSkeleton(const uint8_t* chunk, uint32_t bytes, std::vector<uint8_t>* out,
                           const std::u16string& modelName, HRiff compact, CMdlLineageSource* source,
                           CMdlSkeletonExpansion* result);

uint32_t MdlDecompGeometry(const uint8_t* chunk, uint32_t bytes, std::vector<uint8_t>* out, uint32_t* classFlags);
// count compact cloth records into out; 0 on a record the format cannot
// hold (logged).
uint32_t MdlDecompCloths(const uint8_t** in, const uint8_t* end, uint32_t count, std::vector<uint8_t>* out);
// A geoset's reduced levels of detail: level1/level2 get I1 and I2 indices
// (I1 == I0 and I2 == I1 mean none stored). False when a reduction fails.
bool MdlDecompBuildLevels(float amount1, float amount2, uint32_t vertexCount, uint32_t fvf, uint32_t vertexSize,
                          const uint8_t* vertices, const std::vector<uint16_t>& indices,
                          const std::vector<uint16_t>& locked, std::vector<uint16_t>* level1,
                          std::vector<uint16_t>* level2);

// True when every locked vertex is used and every edge reaches a locked
// vertex; a loose edge is logged "Cloth edge (%u, %u) is not connected to
// a locked vertex.".
bool ClothValidate(uint32_t vertexCount, uint32_t indexCount, const uint16_t* indices, uint32_t lockCount);

// ---------------------------------------------------------------------------
// The expansion driver

// The checksum the failure report logs.
uint32_t MdlDecompChecksum(const uint8_t* bytes, uint32_t count);
// Logs the failure of one compact chunk and empties the output chunk.
void MdlDecompReportFailure(const char16_t* fileName, uint32_t chunkId, uint32_t size, uint32_t flags,
                            const uint8_t* chunk, std::vector<uint8_t>* out);

// Every chunk of the compact file into the model file and the collision
// file (both writable chunk files). 1 when nothing failed.
struct CMdlBloatResult {
    bool lineageMissing = false;
};
uint32_t MdlDecompExpandAll(HRiff compact, HRiff model, HRiff collision, const std::u16string& name,
                            CMdlLineageSource* source, CMdlBloatResult* result);

// A compact file in memory into the bytes of the full model file and the
// collision file. 0 for a file that is no compact model (type not 2 or 5)
// or one whose lineage is not all there yet (nothing is produced: expand it
// again later), 1 when every chunk expanded, 2 when some chunk was refused
// (the rest is there).
constexpr uint32_t MDL_BLOAT_NOTHING = 0;
constexpr uint32_t MDL_BLOAT_DONE = 1;
constexpr uint32_t MDL_BLOAT_PARTIAL = 2;
uint32_t MdlBloatBytes(const uint8_t* compact, uint32_t bytes, const std::u16string& name, CMdlLineageSource* source,
                       std::vector<uint8_t>* model, std::vector<uint8_t>* collision);

// The archive form: expands stream 0's bytes of fileId into streams 2 and 11
// of the default archive (and 1 and 12 for type 5). With state, a type-5
// model takes two calls: the first expands and returns with *state set, the
// second unpacks the UI images and clears it. 1 when the model is complete
// in the archive; 0 when it is not (no compact model, a refused chunk,
// streams that cannot be written, a lineage file not there yet).
struct MdlBloatState;
uint32_t MdlBloat(uint32_t fileId, uint32_t bytes, const uint8_t* compact, MdlBloatState** state);
// The same in a given archive (null: the default one), which must be open
// for writing. Lineage files are read from it by file id; one whose full
// form is not there yet is expanded first from its compact form.
uint32_t MdlBloatInArchive(HHandle archive, uint32_t fileId, uint32_t bytes, const uint8_t* compact,
                           MdlBloatState** state);

// ---------------------------------------------------------------------------
// UI impostor images

// Streams 1 and 12 of fileId from chunks 4003 and 4010; 1 when 4003 exists.
uint32_t MdlUnpackUiImages(uint32_t fileId, HRiff compact);
// The same from the archived compact form (stream 0).
uint32_t IMdlDecompUnpackUiImpostor(uint32_t fileId);
// The model's UI image and mask as textures (either out may be null; both
// are cleared first). name is the archive path of a model's file id or a
// loose model file's path; a loose file has no mask.
void ModelLoadUiImpostor(const char16_t* name, HGrTexture* image, uint32_t imageFlags, HGrTexture* mask,
                         uint32_t maskFlags);
// The image of a loose model file's chunk 4003 (after its 16-byte head):
// false when the head is not valid.
bool MdlUiImageFromLoose(const uint8_t* chunk, uint32_t bytes, const uint8_t** image, uint32_t* imageBytes);
