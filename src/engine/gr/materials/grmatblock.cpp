/*
 * Reads and writes material blocks, in which chunks follow an eight-byte head and point at their
 * arrays by offsets counted from the offset's own field. On the reading side a caller checks the
 * block, finds a chunk by id and passes the chunk and its length to the header or layer reader,
 * which turn file codes into the engine's values. On the writing side ChunkBody appends
 * little-endian words, reserves fields and links them once their targets are placed. Because
 * offsets are relative, a finished chunk can be moved or appended whole without being patched.
 */
#include "engine/gr/materials/grmatblock.h"

#include "core/endian/endian.h"
#include "engine/gr/device/ddi.h"

#include <algorithm>
#include <utility>

namespace {

constexpr uint32_t BLOCK_HEADER_BYTES = 8;
constexpr uint32_t CHUNK_HEADER_BYTES = 8;
// Id and size words (8), eight bytes of codes and flags, then four 32-bit masks.
constexpr uint32_t HEADER_CHUNK_BYTES = 32;
// Id and size words, the layer count and five array offsets: eight words.
constexpr uint32_t LAYER_CHUNK_BYTES = 32;

// A self-relative offset at `at` to `count` 32-bit words: false unless they
// all lie inside the chunk.
bool ArrayAt(const uint8_t* chunk, uint32_t chunkBytes, uint32_t at, uint32_t count, const uint8_t** array) {
    // The offset is signed and counts from its own position: 20 stored at byte 12 leads to byte
    // 32. The caller must have made sure that the field itself lies in the chunk.
    const int64_t start = int64_t(at) + int32_t(EndianLoad32(chunk + at));
    // Worked out in 64 bits, as a count near 2^32 times four would wrap in 32 and pass the test. A
    // count of 0 gives end == start, so an empty array may sit right at the end of the chunk.
    const int64_t end = start + int64_t(count) * 4;
    if (start < 0 || end > int64_t(chunkBytes))
        return false;
    *array = chunk + start;
    return true;
}

}  // namespace

// Looks at the first eight bytes alone; the chunks are bounded later, by the walk. The messages
// are string literals, so the caller has nothing to free.
const char* GrMaterialBlockCheck(const uint8_t* block, uint32_t bytes) {
    // The signature and the version need eight bytes, not two.
    if (!block || bytes < BLOCK_HEADER_BYTES)
        return "No or insufficient data";
    if (block[0] != 'M' || block[1] != 'M' || block[2] != 'A' || block[3] != 'T')
        return "Incorrect signature";
    if (EndianLoad32(block + 4) != GR_MATERIAL_BLOCK_VERSION)
        return "Incorrect version";
    return nullptr;
}

const uint8_t* GrMaterialBlockFindChunk(const uint8_t* block, uint32_t bytes, uint32_t chunkId,
                                        uint32_t* chunkBytes) {
    *chunkBytes = 0;
    // No chunk fits in fewer than 16 bytes. On this and every other failure the length stays 0.
    if (!block || bytes < BLOCK_HEADER_BYTES + CHUNK_HEADER_BYTES)
        return nullptr;
    // 64 bits: a size near 4 GB must not wrap the walk back into the block.
    uint64_t at = BLOCK_HEADER_BYTES;
    while (at + CHUNK_HEADER_BYTES <= bytes) {
        const uint32_t id = EndianLoad32(block + at);
        // The stored size leaves out the chunk's own eight header bytes: a chunk at 8 with size 24
        // ends at 40. Each step thus moves on by at least eight bytes, so a size of 0 cannot stall
        // the walk.
        const uint64_t next = at + CHUNK_HEADER_BYTES + EndianLoad32(block + at + 4);
        if (next > bytes)
            return nullptr;   // a chunk that claims more than the block holds ends the walk
        // Tested after the bound, so a match lies wholly inside the block. If an id occurs twice,
        // the first one is returned.
        if (id == chunkId) {
            *chunkBytes = uint32_t(next - at);
            return block + at;
        }
        at = next;
    }
    return nullptr;
}

// Takes FindChunk's result as it is, null included. On failure the header is left untouched; bytes
// past the 32 it needs are ignored.
bool GrMaterialReadHeader(const uint8_t* chunk, uint32_t chunkBytes, GrMaterialHeader* header) {
    if (!chunk || chunkBytes < HEADER_CHUNK_BYTES)
        return false;
    header->texArrayRange = chunk[8];
    header->textureCount = chunk[9];
    header->texTransformRange = chunk[10];
    header->sortOrder = GrMaterialFileSortOrder(chunk[11]);
    header->shaderFlags = GrMaterialFileShaderFlags(EndianLoad16(chunk + 12));
    header->cubeMask = EndianLoad16(chunk + 14);
    // Masks at 16, 20, 24 and 28, ending exactly at the minimum length checked above.
    for (uint32_t level = 0; level < 4; ++level)
        header->textureMasks[level] = EndianLoad32(chunk + 16 + 4 * level);
    return true;
}

// The output is cleared first, so a failure leaves empty lists and not those of an earlier call. A
// count of 0 with valid offsets succeeds, also with empty lists.
bool GrMaterialReadLayers(const uint8_t* chunk, uint32_t chunkBytes, GrMaterialLayers* layers) {
    *layers = GrMaterialLayers{};
    if (!chunk || chunkBytes < LAYER_CHUNK_BYTES)
        return false;
    const uint32_t count = EndianLoad32(chunk + 8);
    const uint8_t* ops;
    const uint8_t* arrays;
    const uint8_t* transforms;
    const uint8_t* flags;
    const uint8_t* textures;
    // The arrays lie inside the chunk, so the count is bounded by its size
    // before anything is allocated.
    if (!ArrayAt(chunk, chunkBytes, 12, count, &ops) || !ArrayAt(chunk, chunkBytes, 16, count, &arrays) ||
        !ArrayAt(chunk, chunkBytes, 20, count, &transforms) || !ArrayAt(chunk, chunkBytes, 24, count, &flags) ||
        !ArrayAt(chunk, chunkBytes, 28, count, &textures))
        return false;
    // The five lists share one length, so one index describes one layer across them.
    layers->texOps.resize(count);
    layers->texFlags.resize(count);
    layers->texArrays.resize(count);
    layers->texTransforms.resize(count);
    layers->texLayers.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        layers->texOps[i] = GrMaterialFileTexOp(EndianLoad32(ops + 4 * i));
        layers->texFlags[i] = GrMaterialFileTexFlags(EndianLoad32(flags + 4 * i));
        const int32_t texArray = int32_t(EndianLoad32(arrays + 4 * i));
        // -3 to -1 are kept as generated sets, and anything lower becomes -2, so -7 gives -2.
        // Values from 0 up pass through without an upper limit.
        layers->texArrays[i] = texArray < -3 ? -2 : texArray;
        layers->texTransforms[i] = int32_t(EndianLoad32(transforms + 4 * i));
        layers->texLayers[i] = int32_t(EndianLoad32(textures + 4 * i));
    }
    return true;
}

uint32_t GrMaterialFileTexOp(uint32_t code) {
    // Codes 0 to 5 stand for themselves, 6 to 14 move up by one, and 15 fills the gap at 6. Codes
    // from 16 up become 0.
    static constexpr uint32_t s_ops[16] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 6};
    return code < 16 ? s_ops[code] : 0;
}

// Moves the file's bits to their engine places, then drops combinations that contradict each
// other. Bits not named here, such as 0x8000, are lost. File flags 0x5 become 0x1 | 0x8 = 0x9,
// which passes the checks below unchanged.
uint32_t GrMaterialFileTexFlags(uint32_t fileFlags) {
    uint32_t flags = fileFlags & 0x3;
    if (fileFlags & 0x200000)
        flags |= 0x4;
    flags |= (fileFlags & 0x7FFC) << 1;   // 0x4 to 0x4000 move up one place
    if (fileFlags & 0x10000)
        flags |= 0x20000;
    if (fileFlags & 0x20000)
        flags |= 0x40000;
    if (fileFlags & 0x100000)
        flags |= 0x200000;

    // x & (x - 1) is nonzero when more than one bit is set: of the three lowest flags at most one
    // may stand, and a conflict clears them all.
    const uint32_t opArg = flags & 0x7;
    if (opArg & (opArg - 1))
        flags &= ~0x7u;
    // 0x8 with 0x20, and below it 0x10 with 0x40, exclude each other; a pair set together is
    // dropped whole.
    if ((flags & 0x28) == 0x28)
        flags &= ~0x28u;
    if ((flags & 0x50) == 0x50)
        flags &= ~0x50u;
    // Must follow the pair checks, which can take away the last of the 0x78 bits. File flags 0x15
    // give 0x29; the pair 0x28 goes, 0x1 is left alone and is cleared here, so the result is 0.
    if ((flags & 0x7) && !(flags & 0x78))
        flags &= ~0x7u;
    // Afterwards the groups 0x7 and 0x78 are either both present or both empty. The higher flags
    // are not affected.
    if (!(flags & 0x7))
        flags &= ~0x78u;
    return flags;
}

uint32_t GrMaterialFileSortOrder(uint32_t sortCode) {
    static constexpr uint32_t s_orders[12] = {1, 2, 3, 4, 7, 5, 6, 10, 11, 15, 16, 9};
    // The code is a byte from the file, so values of 12 and up do arrive; they get order 2, the
    // same as code 1.
    return sortCode < 12 ? s_orders[sortCode] : 2;
}

uint32_t GrMaterialFileShaderFlags(uint32_t headerFlags) {
    // Header flags and the shader flags they give.
    static constexpr struct {
        uint32_t header;
        uint32_t shader;
    } s_flags[] = {
        {0x1, DDI_SHADER_BUMP},
        {0x6, DDI_SHADER_LIT},
        {0x8, DDI_SHADER_GENERATED_COORDS | DDI_SHADER_TANGENT_FRAME},
        {0x10, DDI_SHADER_WIREFRAME},
        {0x20, DDI_SHADER_CONSTANT_ARG},
        {0x40, DDI_SHADER_GENERATED_COORDS},
        {0x80, DDI_SHADER_TRANSLUCENT},
        {0x100, DDI_SHADER_TRANSLUCENT_MIXED},
    };
    uint32_t flags = 0;
    // Any one bit of a row's mask is enough, so 0x2, 0x4 or both give DDI_SHADER_LIT. Rows may
    // overlap: 0x8 and 0x40 both add generated coordinates.
    for (const auto& row : s_flags)
        if (headerFlags & row.header)
            flags |= row.shader;
    return flags;
}

namespace {

// A growing chunk body whose self-relative offsets are filled in once
// their targets are placed.
struct ChunkBody {
    // Positions in here are kept as indexes, not pointers, since appending may move the storage.
    std::vector<uint8_t> bytes;

    size_t Word(uint32_t value) {
        const size_t at = bytes.size();
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
        return at;
    }
    size_t Words(std::initializer_list<uint32_t> words) {
        const size_t at = bytes.size();
        for (uint32_t w : words)
            Word(w);
        return at;
    }
    // Overwrites four bytes that are already there, so the field must have been reserved with Word
    // first.
    void Set(size_t field, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[field + size_t(i)] = uint8_t(value >> (8 * i));
    }
    // The writing counterpart of ArrayAt: field 12 and target 32 store 20.
    void Link(size_t field, size_t target) { Set(field, uint32_t(target - field)); }
    size_t Text(const char* text) {
        const size_t at = bytes.size();
        for (; *text; ++text)
            bytes.push_back(uint8_t(*text));
        // Writes at least one null, then pads to a multiple of four so that later words stay
        // aligned: "low" takes four bytes, a four-letter name eight.
        do
            bytes.push_back(0);
        while (bytes.size() % 4);
        return at;
    }
    // A shader record: tag, size, tokens, then each constant's register
    // word (one register) and name.
    size_t Shader(const GrShaderChunkProgram& program) {
        // The size is 0 for now and is set at the end, when the length of tokens and names is
        // known.
        const size_t record = Words({GrMaterialChunkId("SHDR"), 0, program.bytes / 4});
        const size_t tokenField = Word(0);
        Word(uint32_t(program.constants.size()));
        const size_t registerField = Word(0);
        const size_t nameField = Word(0);
        Link(tokenField, bytes.size());
        for (uint32_t i = 0; i < program.bytes / 4; ++i)
            Word(program.tokens[i]);
        Link(registerField, bytes.size());
        // Register in the low half, register count in the high half: four registers from 4 on give
        // 0x00040004.
        for (const GrShaderChunkConstant& constant : program.constants)
            Word(constant.reg | constant.count << 16);
        const size_t names = bytes.size();
        Link(nameField, names);
        // The whole name table is reserved before any text, so its entries stay side by side; each
        // then holds an offset from its own word.
        for (size_t i = 0; i < program.constants.size(); ++i)
            Word(0);
        for (size_t i = 0; i < program.constants.size(); ++i)
            Link(names + 4 * i, Text(program.constants[i].name));
        // Less the tag and size words, the same rule as for chunks.
        Set(record + 4, uint32_t(bytes.size() - record - 8));
        return record;
    }
};

// Sampler states as the material file stores them (Direct3D's numbers):
// addressing, then linear filtering between texels and levels.
constexpr uint32_t SAMP_ADDRESSU = 1, SAMP_ADDRESSV = 2, SAMP_MAGFILTER = 5, SAMP_MINFILTER = 6, SAMP_MIPFILTER = 7;
constexpr uint32_t ADDRESS_WRAP = 1, ADDRESS_CLAMP = 3, FILTER_POINT = 1, FILTER_LINEAR = 2;
constexpr uint32_t PS_1_1 = 0x101;
// Render states as the file stores them: a mask of states 0-31, one of
// 32-63, then each masked state's value in the order of its bit.
constexpr uint32_t RS_ALPHATESTENABLE = 15, RS_SRCBLEND = 19, RS_DESTBLEND = 20, RS_ALPHAREF = 24, RS_ALPHAFUNC = 25,
                   RS_ALPHABLENDENABLE = 27;
constexpr uint32_t BLEND_ONE = 2, BLEND_SRCALPHA = 5, BLEND_INVSRCALPHA = 6, CMP_GREATEREQUAL = 7;

}  // namespace

std::vector<uint8_t> GrMaterialBlockWrite(const GrMaterialBlockHeader& header,
                                          const std::vector<GrMaterialBlockLayer>& layers) {
    ChunkBody block;
    block.Words({GrMaterialChunkId("MMAT"), GR_MATERIAL_BLOCK_VERSION});
    // 24 is what follows the size word: eight bytes of codes and flags and four masks, 32 in all
    // with the chunk header, as GrMaterialReadHeader requires.
    block.Words({MMAT_CHUNK_HEADER, 24});
    block.bytes.insert(block.bytes.end(), {header.coordSets, header.textures, header.transforms, header.sortCode, 0, 0, 0, 0});
    block.Words({0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
    const uint32_t n = uint32_t(layers.size());
    // Six head words follow or include the count and offsets once the eight header bytes are left
    // out, plus five arrays of n words: two layers give 4 x 16 = 64. The first offset is 32 - 12 =
    // 20 and, for two layers, the second 40 - 16 = 24. With no layers all five point at the
    // chunk's end, which ArrayAt accepts.
    block.Words({MMAT_CHUNK_LAYERS, 4 * (6 + 5 * n), n});
    // Each array's offset counts from its own field, which lies 12 + 4 a
    // bytes into the chunk; the arrays follow the six words of the head.
    for (uint32_t a = 0; a < 5; ++a)
        block.Word(32 + a * 4 * n - (12 + 4 * a));
    // The order of these loops must match the offset fields the reader uses: operations,
    // coordinate sets, transforms, flags, textures. Negative numbers are stored as two's
    // complement and come back through int32_t.
    for (const GrMaterialBlockLayer& l : layers)
        block.Word(l.op);
    for (const GrMaterialBlockLayer& l : layers)
        block.Word(uint32_t(l.texArray));
    for (const GrMaterialBlockLayer& l : layers)
        block.Word(uint32_t(l.transform));
    for (const GrMaterialBlockLayer& l : layers)
        block.Word(l.flags);
    for (const GrMaterialBlockLayer& l : layers)
        block.Word(uint32_t(l.texture));
    return block.bytes;
}

std::vector<uint8_t> GrMaterialShaderChunk(const GrShaderChunkProgram& pixel, const GrShaderChunkProgram& vertex,
                                           const GrShaderChunkPass& pass) {
    GrShaderChunkPassDef def;
    def.pixel = pixel;
    def.vertex = vertex;
    // Stage i samples texture i, so one pass covers all the block's textures in order.
    for (uint32_t i = 0; i < pass.textures; ++i)
        def.textures.push_back(i);
    def.coordWords = pass.coordWords;
    def.blend = pass.blendByAlpha ? GR_SHADER_CHUNK_BLEND_ALPHA : GR_SHADER_CHUNK_BLEND_NONE;
    def.alphaTest = pass.alphaTest;
    return GrMaterialShaderChunkPasses(pass.textures, pass.wrap, pass.mipPoint, {def});
}

std::vector<uint8_t> GrMaterialShaderChunkPasses(uint32_t textures, bool wrap, bool mipPoint,
                                                 const std::vector<GrShaderChunkPassDef>& passes) {
    ChunkBody b;
    uint32_t shaderCount = 0;
    // The count and the table come before the records, so programs are counted up front. The test
    // for a vertex program must stay the same as in the loop that writes them, or the table would
    // not match its records.
    for (const GrShaderChunkPassDef& pass : passes)
        shaderCount += pass.vertex.tokens && pass.vertex.bytes ? 2 : 1;
    b.Words({MMAT_CHUNK_SHADERS, 0, textures});
    const size_t samplerField = b.Word(0);
    b.Word(shaderCount);
    const size_t shaderField = b.Word(0);
    b.Word(1);
    const size_t techniqueField = b.Word(0);

    const size_t samplerTable = b.bytes.size();
    for (uint32_t i = 0; i < textures; ++i)
        b.Word(0);
    b.Link(samplerField, samplerTable);
    // Bits 1, 2, 5, 6 and 7, so 0xE6. The five values after it must follow in that order.
    const uint32_t mask = 1u << SAMP_ADDRESSU | 1u << SAMP_ADDRESSV | 1u << SAMP_MAGFILTER | 1u << SAMP_MINFILTER |
                          1u << SAMP_MIPFILTER;
    const uint32_t address = wrap ? ADDRESS_WRAP : ADDRESS_CLAMP;
    for (uint32_t i = 0; i < textures; ++i) {
        // The texture's index and the length of its state list in words: the mask and five values.
        const size_t block = b.Words({i, 6});
        const size_t program = b.Word(0);
        b.Link(program,
               b.Words({mask, address, address, FILTER_LINEAR, FILTER_LINEAR, mipPoint ? FILTER_POINT : FILTER_LINEAR}));
        b.Link(samplerTable + 4 * i, block);
    }

    // Per pass its pixel program, then its own vertex program if any.
    const size_t shaderTable = b.bytes.size();
    for (uint32_t i = 0; i < shaderCount; ++i)
        b.Word(0);
    b.Link(shaderField, shaderTable);
    std::vector<uint32_t> pixelIndex, vertexIndex;
    uint32_t next = 0;
    // With a vertex program in the first of two passes only, the table holds pixel 0, vertex 1 and
    // pixel 2, and vertexIndex becomes 1, 0xFFFFFFFF.
    for (const GrShaderChunkPassDef& pass : passes) {
        pixelIndex.push_back(next);
        b.Link(shaderTable + 4 * size_t(next++), b.Shader(pass.pixel));
        if (pass.vertex.tokens && pass.vertex.bytes) {
            vertexIndex.push_back(next);
            b.Link(shaderTable + 4 * size_t(next++), b.Shader(pass.vertex));
        } else {
            // Marks a pass without a vertex program and keeps the list in step with the passes.
            vertexIndex.push_back(0xFFFFFFFFu);
        }
    }

    const size_t techniqueTable = b.Word(0);
    b.Link(techniqueField, techniqueTable);
    // The record is seven words, 28 bytes, of which tag and size do not count. The name and the
    // pass table lie after it, outside this size.
    const size_t technique = b.Words({GrMaterialChunkId("TECH"), 28 - 8});
    b.Link(techniqueTable, technique);
    const size_t techniqueName = b.Word(0);
    b.Word(0);
    b.Word(uint32_t(passes.size()));
    const size_t passField = b.Word(0);
    // The version goes in the high half: 0x01010000.
    b.Word(PS_1_1 << 16);
    b.Link(techniqueName, b.Text("low"));   // 'l': from the lowest shader level on
    const size_t passTable = b.bytes.size();
    for (size_t p = 0; p < passes.size(); ++p)
        b.Word(0);
    b.Link(passField, passTable);
    for (size_t p = 0; p < passes.size(); ++p) {
        const GrShaderChunkPassDef& pass = passes[p];
        const uint32_t stages = uint32_t(pass.textures.size());
        // (state, value) pairs; the file keeps a mask of states 0-31, one
        // of 32-63, then the values in the order of their bits.
        std::vector<std::pair<uint32_t, uint32_t>> set;
        switch (pass.blend) {
        case GR_SHADER_CHUNK_BLEND_ALPHA:
            set = {{RS_SRCBLEND, BLEND_SRCALPHA}, {RS_DESTBLEND, BLEND_INVSRCALPHA}, {RS_ALPHABLENDENABLE, 1}};
            break;
        case GR_SHADER_CHUNK_BLEND_ADD:
            set = {{RS_SRCBLEND, BLEND_ONE}, {RS_DESTBLEND, BLEND_ONE}, {RS_ALPHABLENDENABLE, 1}};
            break;
        default:
            break;
        }
        // 0 leaves the test off, and values over 255 are stored as 255.
        if (pass.alphaTest)
            set.insert(set.end(), {{RS_ALPHATESTENABLE, 1}, {RS_ALPHAREF, std::min(pass.alphaTest, 255u)},
                                   {RS_ALPHAFUNC, CMP_GREATEREQUAL}});
        // The file lists values by state number, but the alpha-test states (15, 24, 25) fall
        // between the blend states (19, 20, 27). Alpha blending with a test at 128 sorts to the
        // values 1, 5, 6, 128, 7, 1 under mask 0x0B188000.
        std::sort(set.begin(), set.end());
        // The second mask stays 0, as no state from 32 up is used. A pass with neither blend nor
        // test still writes both masks.
        std::vector<uint32_t> states = {0, 0};
        for (const auto& [state, value] : set) {
            states[0] |= 1u << state;
            states.push_back(value);
        }
        // Thirteen words, 52 bytes, with the eight of tag and size left out; the four lists it
        // links to follow the record.
        const size_t record = b.Words({GrMaterialChunkId("PASS"), 52 - 8, uint32_t(states.size())});
        b.Link(passTable + 4 * p, record);
        const size_t renderStates = b.Word(0);
        b.Word(stages);
        const size_t samplers = b.Word(0);
        b.Words({pixelIndex[p], vertexIndex[p], stages});
        const size_t texCoords = b.Word(0);
        const size_t transforms = b.Word(0);
        b.Words({0, 0});
        const size_t stateList = b.bytes.size();
        for (uint32_t word : states)
            b.Word(word);
        b.Link(renderStates, stateList);
        const size_t samplerList = b.bytes.size();
        for (uint32_t texture : pass.textures)
            b.Word(texture);
        b.Link(samplers, samplerList);
        const size_t coordList = b.bytes.size();
        // One word per stage whatever the caller supplied: missing coordinate words become 0 and
        // surplus ones are ignored.
        for (uint32_t i = 0; i < stages; ++i)
            b.Word(i < pass.coordWords.size() ? pass.coordWords[i] : 0);
        b.Link(texCoords, coordList);
        const size_t transformList = b.bytes.size();
        for (uint32_t i = 0; i < stages; ++i)
            b.Word(0xFFFFFFFF);
        b.Link(transforms, transformList);
    }
    // Done last, since the chunk's length is final only now.
    b.Set(4, uint32_t(b.bytes.size() - 8));
    return b.bytes;
}
