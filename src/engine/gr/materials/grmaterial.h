// Materials inside the front end: the objects an HGrMaterial handle points
// at, the texture lists (collages) and shaders they join, material programs,
// and the calls graphics models, the device and the back end's accessors
// make of them.
//
// Every kind of object here is shared: a creation builds the object, looks
// for an equal one in its kind's table, and hands out the existing one
// instead when there is one, so that equal definitions cost the back end
// one DDI id. An object leaves its table when its last reference goes.
//
// Everything runs on the game context's thread; the tables take no lock.
#pragma once

#include "base/rtl/container/hash.h"
#include "engine/gr/device/ddiaccess.h"
#include "engine/gr/gr.h"
#include "engine/gr/device/grid.h"

#include <cstdint>
#include <string>
#include <vector>

class CIGrTexture;
struct CIGrMaterialFile;

constexpr uint32_t GR_MATERIAL_TAG = HandleTag("grmt");
constexpr uint32_t GR_MATERIAL_PROGRAM_TAG = HandleTag("grmp");

// Material flags the front end reads (the others pass to the back end).
constexpr uint32_t GR_MATERIAL_WAIT_FOR_TEXTURES = 0x2;   // drawn only once every texture has loaded
constexpr uint32_t GR_MATERIAL_STENCIL_INCREMENT = 0x100000;
constexpr uint32_t GR_MATERIAL_STENCIL_DECREMENT = 0x200000;
constexpr uint32_t GR_MATERIAL_STENCIL_LESS = 0x400000;
// The translucent depth-write exceptions, kept only by shaders that have
// DDI_SHADER_TRANSLUCENT_MIXED.
constexpr uint32_t GR_MATERIAL_DEPTH_WRITE_MASK = 0xE0000;

// Shader flags: DDI_SHADER_* (ddi.h).

// Texture flags beyond those of the stage compiler (grstagecomp.h).
constexpr uint32_t GR_TEXFLAG_ARG_COLOR_MASK = 0x28;
constexpr uint32_t GR_TEXFLAG_ARG_ALPHA_MASK = 0x50;
constexpr uint32_t GR_TEXFLAG_ARG_CONSTANT = 0x18;
constexpr uint32_t GR_TEXFLAG_ARG_VERTEX = 0x60;
constexpr uint32_t GR_TEXFLAG_TRANSFORM = 0x800;
constexpr uint32_t GR_TEXFLAG_PROJECTED = 0x1000;
constexpr uint32_t GR_TEXFLAG_OPAQUE_ALPHA = 0x40000;
constexpr uint32_t GR_TEXFLAG_BUMP = 0x800000;
constexpr uint32_t DDI_TEXFLAG_PROCEDURAL_3D = 0x1000000;

// The words of records that have no coordinate set or transform.
constexpr int32_t GR_STAGE_NONE = 0x7FFFFFFF;

// ---------------------------------------------------------------------------
// Collages: a material's texture list.

struct CIGrCollageKey {
    CIGrTexture* const* m_keyTextures = nullptr;
    uint32_t m_keyCount = 0;
    uint32_t GetHash() const;
    bool operator==(const CIGrCollageKey& other) const;
};

class CIGrCollage final : public CGrIdObject, public CIGrCollageKey {
public:
    ~CIGrCollage() override;
    uint32_t m_allLoaded = 0;
    std::vector<CIGrTexture*> m_textures;   // one reference each
    std::vector<uint32_t> m_textureIds;
    uint32_t m_generation = 0;
    uint32_t m_cubeMask = 0;
    CHashLink m_hashLink;
};

// The collage of these textures (an equal one when it exists), with one
// reference for the caller; a null texture asserts "m_texture[layer]".
CIGrCollage* IGrCollageCreate(uint32_t count, CIGrTexture* const* textures);
// Re-reads the texture ids when a texture's data object was replaced since.
void IGrCollageRefresh(CIGrCollage* collage);
// Accessor slot 0.
void IGrCollageGetTextures(uint32_t collageId, uint32_t* count, const uint32_t** textureIds);

// ---------------------------------------------------------------------------
// Shaders: how a material's definition becomes passes of stage records.

class CIGrShader : public CGrIdObject {
public:
    // 1 with pass `pass`'s records (stageCount[pass] in, the room; out, the
    // records written), 0 when the shader cannot give that pass.
    virtual uint32_t GetPass(uint32_t pass, uint32_t* stageCount, DdiStageDef* records, uint32_t* isLastPass) = 0;
    // The textures a quality level uses, as a bit mask.
    virtual uint32_t GetValue(uint32_t) { return 0xFFFFFFFF; }
    virtual bool IsBinary() const { return false; }

    uint32_t m_flags = 0;
    uint32_t m_texArrayRange = 0;
    uint32_t m_texTransformRange = 0;
};

// An equal shader already shared takes a new one's place: it gains the
// caller's reference and the new one, never referenced, goes. Otherwise the
// new one joins the table and gets its id, and the caller finishes it and
// takes its reference. Returns the shared one, or null when the new one
// joined.
template <class T, class K>
T* IGrShaderShareEqual(THash<T, K>& table, T* shader) {
    if (T* existing = table.Find(*shader)) {
        shader->AddRef();
        shader->Release();
        existing->AddRef();
        return existing;
    }
    table.Add(shader, shader->GetHash());
    shader->AssignId(DDI_ID_SHADER);
    return nullptr;
}

// Each returns the shader (an equal existing one when there is one) with
// one reference for the caller. Absent optional arrays read as zeros
// (texTransform as -1 for passes).
CIGrShader* IGrShaderCreateLayers(uint32_t layerCount, const uint32_t* texOp, const uint32_t* texFlags,
                                  const int32_t* texArray, const int32_t* texTransform, uint32_t shaderFlags);
CIGrShader* IGrShaderCreatePasses(uint32_t passCount, const uint32_t* bufferOp, const uint32_t* stageCount,
                                  uint32_t stageTotalCount, const int32_t* texLayer, const uint32_t* argMask,
                                  const uint32_t* texColorOp, const uint32_t* texAlphaOp, const uint32_t* texFlags,
                                  const int32_t* texArray, const int32_t* texTransform, uint32_t shaderFlags);
class CIGrMaterialProgram;
CIGrShader* IGrShaderCreateProgram(uint32_t passCount, CIGrMaterialProgram* const* pixelPrograms,
                                   CIGrMaterialProgram* const* vertexPrograms, const uint32_t* textureCount,
                                   const uint32_t* texFlags, const int32_t* texArray, const int32_t* texTransform,
                                   const uint32_t* frameBlend, uint32_t shaderFlags);

// A layered shader's texture operations and layer flags, in layer order;
// false (and nothing written) for a shader of another form.
bool IGrShaderGetLayers(const CIGrShader* shader, std::vector<uint32_t>* texOps, std::vector<uint32_t>* texFlags);

// The layer-flag rules of layered materials; each broken one asserts.
void GrMaterialCheckLayerFlags(uint32_t layerCount, const uint32_t* texFlags);
// Material flags as the shader flags of layered, pass and program shaders,
// and of binary ones.
uint32_t GrMaterialShaderFlags(uint32_t materialFlags, uint32_t sortOrder);
uint32_t GrMaterialBinaryFlags(uint32_t materialFlags);

// Steps shared by the layered and binary shaders after the stage compiler
// wrote a pass: the argument bits of every record but the pass end, and the
// ops that have no input to read become loads or keep what comes in.
void IGrShaderFillLayerArgs(DdiStageDef* records, uint32_t count);
// A compiled pass's last steps for shaders made of layers: the arguments
// (IGrShaderFillLayerArgs), then each stage that samples a layer handed to
// bind(stage), which sets its texture array and transform from the layer and
// returns false when it cannot (then so does this); a stage without a layer
// samples nothing.
template <class Bind>
bool IGrShaderBindLayers(DdiStageDef* records, uint32_t count, Bind&& bind) {
    IGrShaderFillLayerArgs(records, count);
    for (uint32_t i = 0; i < count; ++i) {
        DdiStageDef* curr = &records[i];
        if (curr->texLayer == -1) {
            curr->texArray = GR_STAGE_NONE;
            curr->texTransform = -1;
        } else if (!bind(curr)) {
            return false;
        }
    }
    return true;
}

// GetPass of the shaders that keep their records (explicit passes and
// programs): 0 when the pass does not fit the room stageCount[pass] gives.
uint32_t IGrShaderCopyPass(const std::vector<uint32_t>& recordCounts, const std::vector<DdiStageDef>& records,
                           uint32_t pass, uint32_t* stageCount, DdiStageDef* out, uint32_t* isLastPass);
// texArrayRange and texTransformRange from the stage records (pass ends and
// records without a coordinate set do not count); checkGaps asserts that the
// sets used are 0 to range - 1.
void IGrShaderAnalyseRanges(CIGrShader* shader, const std::vector<DdiStageDef>& records, bool checkGaps);

// The two records the back end draws when a shader cannot give a pass.
extern const DdiStageDef GR_SHADER_DEFAULT_PASS[2];

// Accessor slots 23 and 29.
uint32_t IGrShaderGetPass(uint32_t shaderId, uint32_t pass, uint32_t* stageCounts, DdiStageDef* stages,
                          uint32_t* shaderFlags, uint32_t* lastPass);
uint32_t IGrShaderIsBinary(uint32_t shaderId);

// ---------------------------------------------------------------------------
// Material programs: shader bytecode with the names of its constants.

class CIGrNameList;

class CIGrMaterialProgram final : public CGrIdObject {
public:
    ~CIGrMaterialProgram() override;
    uint32_t GetHash() const;
    bool operator==(const CIGrMaterialProgram& other) const;

    std::vector<uint8_t> m_bytes;
    uint32_t m_kind = 0;   // 0 pixel, else vertex
    CIGrNameList* m_names = nullptr;
    uint32_t m_hash = 0;
    CHashLink m_hashLink;
};

// The program (an equal existing one when there is one) with one reference
// for the caller.
CIGrMaterialProgram* IGrMaterialProgramCreate(uint32_t kind, uint32_t size, const void* data, uint32_t constantCount,
                                              const char* const* constants);
CIGrMaterialProgram* IGrMaterialProgramFromHandle(HGrMaterialProgram program, const char* what);
// Accessor slots 27 (type 8, DDI_ID_PROGRAM_A) and 28 (type 9,
// DDI_ID_PROGRAM_B): one reader per program type.
template <uint32_t type>
void IGrMaterialProgramGet(uint32_t programId, uint32_t* bytes, const void** program, uint32_t* constantCount,
                           const char* const** constantNames);
extern template void IGrMaterialProgramGet<DDI_ID_PROGRAM_A>(uint32_t, uint32_t*, const void**, uint32_t*,
                                                             const char* const**);
extern template void IGrMaterialProgramGet<DDI_ID_PROGRAM_B>(uint32_t, uint32_t*, const void**, uint32_t*,
                                                             const char* const**);

// ---------------------------------------------------------------------------
// Materials

class CIGrMaterial final : public CRefObject {
public:
    ~CIGrMaterial() override;
    uint32_t GetHash() const;
    bool operator==(const CIGrMaterial& other) const;

    CIGrCollage* m_collage = nullptr;
    uint32_t m_flags = 0;
    uint32_t m_resolved = 1;
    CIGrShader* m_shader = nullptr;
    uint32_t m_sortOrder = 2;
    uint32_t m_valid = 1;
    CHashLink m_hashLink;
};

// The shared tail of the layered, pass and program forms: the sort-order
// rules, then the material (an equal existing one when there is one) with
// one reference for the caller. Takes over the caller's references to the
// collage and the shader.
CIGrMaterial* IGrMaterialCreate(CIGrCollage* collage, CIGrShader* shader, uint32_t flags, uint32_t sortOrder);
// The binary and file forms' tail: sort order 2, flags as given, their own
// table. Takes over the references as above.
CIGrMaterial* IGrMaterialCreateBinaryTail(CIGrCollage* collage, CIGrShader* shader, uint32_t flags);
// Puts a material whose shader was exchanged back into its table.
void IGrMaterialRekey(CIGrMaterial* material);
// The layered form for modules that hold texture objects: no argument
// checks, no trimming, no handle; one reference for the caller.
CIGrMaterial* IGrMaterialCreateLayered(uint32_t layerCount, CIGrTexture* const* textures, const uint32_t* texOp,
                                       const uint32_t* texFlags, const int32_t* texArray,
                                       const int32_t* texTransform, uint32_t flags, uint32_t sortOrder);
// A new handle over the material (asserts "PropIsInteractive()").
HGrMaterial IGrMaterialMakeHandle(CIGrMaterial* material);
// The material of a handle; asserts (what) when it is none.
CIGrMaterial* IGrMaterialFromHandle(HGrMaterial material, const char* what = "ptr");

bool IGrMaterialIsDrawable(CIGrMaterial* material);
void IGrMaterialGetRenderInfo(CIGrMaterial* material, uint32_t* shaderId, uint32_t* shaderFlags,
                              uint32_t* collageId, uint32_t* materialFlags, uint32_t* sortOrder);
uint32_t IGrMaterialGetTexArrayRange(CIGrMaterial* material);
uint32_t IGrMaterialGetTexTransformRange(CIGrMaterial* material);
uint32_t IGrMaterialIsValid(CIGrMaterial* material);
// Marks the textures the shader uses at the quality level for upload by the
// device.
void IGrMaterialMarkTexturesUsed(CIGrMaterial* material, uint32_t deviceId, uint32_t qualityLevel, int32_t depth);

// Live objects of each kind, for leak checks in tests.
struct GrMaterialCounts {
    uint32_t collages, shaders, programs, nameLists, materials, materialData;
};
GrMaterialCounts IGrMaterialGetCounts();
extern GrMaterialCounts g_grMaterialCounts;

// The byte mix of the tables (HashMixBytes) continued from hash.
uint32_t IGrHashContinue(uint32_t hash, const void* data, size_t bytes);

// Puts the material slots (0, 23, 26 to 29) into an accessor table.
void IGrMaterialFillAccessors(GrDdiAccessors* table);

// ---------------------------------------------------------------------------
// Binary materials and material files (grmatfile.cpp, grmatshaderbin.cpp)

// A binary material's data: the block, its file while it loads, and the
// texture masks of its header once a material of it was resolved.
class CIGrMaterialData final : public CRefObject {
public:
    CIGrMaterialData();
    ~CIGrMaterialData() override;
    uint32_t GetHash() const;
    bool operator==(const CIGrMaterialData& other) const;

    std::vector<uint8_t> m_block;
    CIGrMaterialFile* m_file = nullptr;
    uint32_t m_textureMasks[4] = {};
    CHashLink m_hashLink;
};

// The data of a block from memory (an existing one with equal bytes when
// there is one), one reference for the caller.
CIGrMaterialData* IGrMaterialDataCreate(uint32_t bytes, const void* data);
// The data of a material file (shared by name), one reference for the
// caller; the file is opened and left to load in the background.
CIGrMaterialData* IGrMaterialDataCreateFromFile(const char16_t* fileName);
// Completes a pending file, waiting for it.
void IGrMaterialDataFinish(CIGrMaterialData* data);
// The chunk with that id (from its id on) and its length; null when none.
const uint8_t* IGrMaterialDataFindChunk(CIGrMaterialData* data, uint32_t chunkId, uint32_t* chunkBytes);
// The file's name for messages: the name, or "%#08x" of an archive file id;
// empty for blocks from memory.
std::u16string IGrMaterialDataName(const CIGrMaterialData* data);
bool IGrMaterialDataIsFile(const CIGrMaterialData* data);
// Material files not read yet.
uint32_t IGrMaterialGetPendingFiles();

// The binary shader over data and the texture-transform map, with
// GrMaterialBinaryFlags(materialFlags); one reference for the caller.
CIGrShader* IGrShaderCreateBinary(CIGrMaterialData* data, uint32_t texTransformCount, const uint32_t* texTransform,
                                  uint32_t materialFlags);
// A binary shader of the same data and map with other material flags.
CIGrShader* IGrShaderCreateBinaryLike(CIGrShader* shader, uint32_t materialFlags);
CIGrMaterialData* IGrShaderGetData(CIGrShader* shader);
uint32_t IGrShaderGetTransformCount(CIGrShader* shader);
// Accessor slot 26.
const void* IGrShaderGetBinary(uint32_t shaderId, uint32_t chunkTag, uint32_t* chunkBytes, uint32_t* shaderFlags,
                               uint32_t* transformCount, const uint32_t** transforms);

// Resolves a binary material against its header (once).
void IGrMaterialResolve(CIGrMaterial* material);
