// Material blocks: the bytes of a material file, or a block a module hands
// over from memory. A block is "MMAT", version 4 and chunk after chunk; the
// front end reads the material header ("GRMT") and the layer program
// ("GRSN"), the back end the shader techniques ("DX9S").
//
// Material files are downloaded content: every read here is bounded by the
// block, and a chunk too short for what it claims is treated as absent.
#pragma once

#include <cstdint>
#include <vector>

constexpr uint32_t GR_MATERIAL_BLOCK_VERSION = 4;

// A chunk id as its four characters stand in the file.
constexpr uint32_t GrMaterialChunkId(const char (&id)[5]) {
    return uint32_t(uint8_t(id[0])) | uint32_t(uint8_t(id[1])) << 8 | uint32_t(uint8_t(id[2])) << 16 |
           uint32_t(uint8_t(id[3])) << 24;
}
constexpr uint32_t MMAT_CHUNK_HEADER = GrMaterialChunkId("GRMT");
constexpr uint32_t MMAT_CHUNK_LAYERS = GrMaterialChunkId("GRSN");
constexpr uint32_t MMAT_CHUNK_SHADERS = GrMaterialChunkId("DX9S");

// nullptr when the block can be a material block, else the message a failed
// load logs: "No or insufficient data", "Incorrect signature" or
// "Incorrect version".
const char* GrMaterialBlockCheck(const uint8_t* block, uint32_t bytes);

// The chunk with that id (from its id on) and its length in bytes, id and
// size words included; nullptr when the block has none whose data lies
// wholly inside the block.
const uint8_t* GrMaterialBlockFindChunk(const uint8_t* block, uint32_t bytes, uint32_t chunkId,
                                        uint32_t* chunkBytes);

// The material header.
struct GrMaterialHeader {
    uint32_t texArrayRange;
    uint32_t textureCount;
    uint32_t texTransformRange;
    uint32_t sortOrder;     // from the file's sort code
    uint32_t shaderFlags;   // the header flags as shader flags
    uint32_t cubeMask;
    uint32_t textureMasks[4];
};

// false when the chunk is too short to hold the header. The ranges are
// returned as they stand; the resolution step rejects those of 9 or more.
bool GrMaterialReadHeader(const uint8_t* chunk, uint32_t chunkBytes, GrMaterialHeader* header);

// The layer program, converted from the file's codes.
struct GrMaterialLayers {
    std::vector<uint32_t> texOps;      // texture operations 0 to 15
    std::vector<uint32_t> texFlags;    // GR_TEXFLAG bits
    std::vector<int32_t> texArrays;    // 0 to 7 or a generated set -1, -2, -3
    std::vector<int32_t> texTransforms;
    std::vector<int32_t> texLayers;
};

// false when the layer count or an array's offset reaches outside the chunk.
bool GrMaterialReadLayers(const uint8_t* chunk, uint32_t chunkBytes, GrMaterialLayers* layers);

uint32_t GrMaterialFileTexOp(uint32_t code);
uint32_t GrMaterialFileTexFlags(uint32_t fileFlags);
uint32_t GrMaterialFileSortOrder(uint32_t sortCode);
uint32_t GrMaterialFileShaderFlags(uint32_t headerFlags);

// A built-in block of our own content, in the file's codes: "MMAT", the
// version, the material header (coordinate sets, textures, transform
// slots, sort code; every texture at every quality) and the layer program,
// one layer a row. A module appends its shader chunk after it.
struct GrMaterialBlockLayer {
    uint32_t op;          // the file's operation code
    int32_t texArray;     // the coordinate set, or a generated one
    int32_t transform;    // the transform slot, -1 for none
    uint32_t flags;       // the file's layer flags
    int32_t texture;      // the material's texture the layer samples
};
struct GrMaterialBlockHeader {
    uint8_t coordSets;
    uint8_t textures;
    uint8_t transforms;
    uint8_t sortCode;
};
std::vector<uint8_t> GrMaterialBlockWrite(const GrMaterialBlockHeader& header,
                                          const std::vector<GrMaterialBlockLayer>& layers);

// The shader chunk ("DX9S") of a built-in block: one technique, for every
// shader level from ps_1_1 up, of one pass drawing pixel program `pixel`
// over the block's textures (texture k through sampler k) and, when
// `vertex` has tokens, vertex program `vertex` (else one the back end
// generates from the coordinate words). Constants are named with their
// registers, as the material's named constants or the back end's own
// ("grWorldViewProj" and the like). A device or a level without the
// technique draws the block's layer program instead.
struct GrShaderChunkConstant {
    const char* name;
    uint32_t reg;
    uint32_t count = 1;
};
struct GrShaderChunkProgram {
    const uint32_t* tokens = nullptr;
    uint32_t bytes = 0;
    std::vector<GrShaderChunkConstant> constants;
};
struct GrShaderChunkPass {
    uint32_t textures = 0;
    bool wrap = false;                   // samplers wrap rather than clamp
    bool mipPoint = false;               // the nearest level rather than between two
    bool blendByAlpha = false;           // over what lies below by the program's alpha
    uint32_t alphaTest = 0;              // 1-255: drawn only where the program's alpha reaches it
    std::vector<uint32_t> coordWords;    // per texture: the back end's coordinate word
};
std::vector<uint8_t> GrMaterialShaderChunk(const GrShaderChunkProgram& pixel, const GrShaderChunkProgram& vertex,
                                           const GrShaderChunkPass& pass);

// The same with a technique of several passes drawn in turn, each over the
// block's textures it names (stage k samples texture textures[k]) and laid
// over what lies below as its blend says.
enum GrShaderChunkBlend : uint32_t { GR_SHADER_CHUNK_BLEND_NONE, GR_SHADER_CHUNK_BLEND_ALPHA, GR_SHADER_CHUNK_BLEND_ADD };
struct GrShaderChunkPassDef {
    GrShaderChunkProgram pixel;
    GrShaderChunkProgram vertex;
    std::vector<uint32_t> textures;
    std::vector<uint32_t> coordWords;
    GrShaderChunkBlend blend = GR_SHADER_CHUNK_BLEND_NONE;
    uint32_t alphaTest = 0;   // 1-255: drawn only where the program's alpha reaches it
};
std::vector<uint8_t> GrMaterialShaderChunkPasses(uint32_t textures, bool wrap, bool mipPoint,
                                                 const std::vector<GrShaderChunkPassDef>& passes);
