// Binary shaders: reading and checking a DX9S chunk, choosing a technique,
// and applying its passes.
#include "engine/gr/dx9/dx9shaderbinary.h"

#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/gr/dx9/dx9access.h"
#include "engine/gr/dx9/dx9shadercache.h"
#include "engine/gr/dx9/dx9shadergen.h"
#include "engine/gr/dx9/dx9shaderstage.h"
#include "engine/gr/gr.h"
#include "sys/d3d9/d3d9_shader.h"

#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Byte sizes of the fixed parts. ReadChunk asks for this much at a target before it reads any
// field there.
constexpr uint32_t CHUNK_HEADER = 32, SAMPLER_BLOCK = 12, TECHNIQUE_RECORD = 28, PASS_RECORD = 52;
constexpr uint32_t TEXF_ANISOTROPIC = 3;
constexpr uint32_t MAT_HALVED_COLOUR = 0x1000;
constexpr uint32_t VS_FLAG_HALVED = 0x10;
// A pass refers to a transform by a word whose low byte indexes the material's transform map; the
// flag bit is carried over to the result.
constexpr uint32_t TRANSFORM_INDEX = 0xFF, TRANSFORM_FLAG = 0x100;

// The chunk, read and checked whole.
struct ChunkSampler {
    uint32_t layer;
    std::vector<uint32_t> program;
};
// Samplers and shaders are indices into the chunk's arrays. A vertex shader index past the array
// means the pass has none; a pixel shader is required.
struct ChunkPass {
    std::vector<uint32_t> renderStates;
    std::vector<uint32_t> samplers;
    uint32_t pixelShader, vertexShader;
    std::vector<uint32_t> texCoords, transforms;
    uint32_t vsFlags, passFlags;
};
// Only the first letter of the name is kept, as Choose goes by nothing else.
struct ChunkTechnique {
    char letter;
    uint16_t minVs, minPs;
    std::vector<ChunkPass> passes;
};
// Filled by ReadChunk as it goes, so after a failed read it holds a partial chunk and must not be
// used.
struct Chunk {
    std::vector<ChunkSampler> samplers;
    std::vector<Dx9ShaderRecord> shaders;
    std::vector<ChunkTechnique> techniques;
};

// Reads within [begin, end): every offset and array is checked before use.
class CReader {
public:
    // Keeps pointers into the caller's bytes, which must outlive the reader.
    CReader(const uint8_t* begin, size_t bytes) : m_begin(begin), m_end(begin + bytes) {}

    bool Word(const uint8_t* at, uint32_t* value) const {
        if (!Inside(at, 4))
            return false;
        // Copied rather than read through a cast, because offsets in the data need not be aligned.
        std::memcpy(value, at, 4);
        return true;
    }
    // The target of the relative offset at field, with need bytes there.
    const uint8_t* Target(const uint8_t* field, size_t need) const {
        uint32_t offset;
        if (!Word(field, &offset))
            return nullptr;
        const size_t from = size_t(field - m_begin);
        // Compared with the bytes left before the pointer is formed, so the addition cannot leave
        // the data. With 100 bytes and a field at 12, the largest offset accepted is 88.
        if (offset > size_t(m_end - m_begin) - from)
            return nullptr;
        const uint8_t* target = field + offset;
        // With a need of 0 a target at the very end is accepted, which suits an address that was
        // already checked in another way.
        return Inside(target, need) ? target : nullptr;
    }
    // count words at the relative offset at field (no test for none).
    bool Words(const uint8_t* field, uint32_t count, std::vector<uint32_t>* out) const {
        out->clear();
        if (!count)
            return true;
        // Bounds the count first, so a huge one can neither overflow the multiplication by 4 nor
        // cause a huge allocation.
        if (count > size_t(m_end - m_begin) / 4)
            return false;
        const uint8_t* at = Target(field, 4 * size_t(count));
        if (!at)
            return false;
        out->resize(count);
        std::memcpy(out->data(), at, 4 * size_t(count));
        return true;
    }
    size_t Left(const uint8_t* at) const { return size_t(m_end - at); }

private:
    bool Inside(const uint8_t* at, size_t need) const {
        // The range tests come before the subtraction, which would otherwise turn into a very
        // large size for a pointer past the end.
        return at >= m_begin && at <= m_end && need <= size_t(m_end - at);
    }
    const uint8_t* m_begin;
    const uint8_t* m_end;
};

// Returns false at the first thing that does not fit, so one bad pass rejects the whole chunk,
// even in a technique that would not be chosen.
bool ReadChunk(const uint8_t* data, size_t bytes, Chunk* chunk) {
    if (!data || bytes < CHUNK_HEADER)
        return false;
    const CReader r(data, bytes);
    uint32_t tag = 0, samplerCount = 0, shaderCount = 0, techniqueCount = 0;
    // The results of these four reads can be ignored because the header size was tested above.
    r.Word(data, &tag);
    r.Word(data + 8, &samplerCount);
    r.Word(data + 16, &shaderCount);
    r.Word(data + 24, &techniqueCount);
    if (tag != MMAT_DATA_CHUNK_DX9S)
        return false;

    std::vector<uint32_t> table;
    // The words read here are not used; the call proves that the whole table lies inside the data.
    // That is what allows the slot addresses below to be formed from the table's start.
    if (!r.Words(data + 12, samplerCount, &table))
        return false;
    // The address is needed besides the words because each slot's offset counts from the slot
    // itself.
    const uint8_t* samplerTable = samplerCount ? r.Target(data + 12, 0) : nullptr;
    for (uint32_t i = 0; i < samplerCount; ++i) {
        const uint8_t* block = r.Target(samplerTable + 4 * size_t(i), SAMPLER_BLOCK);
        ChunkSampler sampler{};
        uint32_t count = 0;
        // The program check refuses a count of 0, so each sampler kept has at least its mask word,
        // which SamplerProgram reads without asking.
        if (!block || !r.Word(block, &sampler.layer) || !r.Word(block + 4, &count) ||
            !r.Words(block + 8, count, &sampler.program) ||
            !Dx9ShaderCheckSamplerProgram(count, sampler.program.data()))
            return false;
        chunk->samplers.push_back(std::move(sampler));
    }

    if (!r.Words(data + 20, shaderCount, &table))
        return false;
    const uint8_t* shaderTable = shaderCount ? r.Target(data + 20, 0) : nullptr;
    for (uint32_t i = 0; i < shaderCount; ++i) {
        // The record's length is not known yet, so one byte is asked for and the record reader
        // gets the number of bytes left as its limit.
        const uint8_t* at = r.Target(shaderTable + 4 * size_t(i), 1);
        Dx9ShaderRecord record;
        if (!at || !Dx9ShaderRecordRead(at, r.Left(at), &record))
            return false;
        // The bytecode must be well formed before anything reads it as
        // such, and name at least one register per constant.
        if (SysD3d9CheckShader(record.tokens.data(), record.tokens.size(), nullptr, nullptr) != SYS_D3D9_SHADER_OK)
            return false;
        // The high half of a register word must not be zero: 0x00040003 passes, 0x00000003 does
        // not.
        for (uint32_t word : record.registers)
            if (word < 0x10000)
                return false;
        chunk->shaders.push_back(std::move(record));
    }
    // The first token of a pixel shader has 0xFFFF in its high half, that of a vertex shader
    // 0xFFFE. The index must have been tested against the shader count before.
    const auto isPixel = [&](uint32_t index) { return chunk->shaders[index].tokens[0] >> 16 == 0xFFFF; };

    if (!r.Words(data + 28, techniqueCount, &table))
        return false;
    const uint8_t* techniqueTable = techniqueCount ? r.Target(data + 28, 0) : nullptr;
    for (uint32_t t = 0; t < techniqueCount; ++t) {
        const uint8_t* at = r.Target(techniqueTable + 4 * size_t(t), TECHNIQUE_RECORD);
        uint32_t passCount = 0, versions = 0;
        if (!at || !r.Word(at, &tag) || tag != MMAT_DATA_CHUNK_TECHNIQUE || !r.Word(at + 16, &passCount) ||
            !r.Word(at + 24, &versions))
            return false;
        const uint8_t* name = r.Target(at + 8, 1);
        // The name has to end inside the data. An empty name is accepted and gives a zero letter,
        // which Choose reports as invalid.
        if (!name || !std::memchr(name, 0, r.Left(name)))
            return false;
        ChunkTechnique technique{};
        technique.letter = char(name[0]);
        technique.minVs = uint16_t(versions);
        technique.minPs = uint16_t(versions >> 16);
        // Reuses the vector of the technique table, which does no harm: the loop goes on from
        // techniqueTable, an address in the chunk.
        if (!r.Words(at + 20, passCount, &table))
            return false;
        const uint8_t* passTable = passCount ? r.Target(at + 20, 0) : nullptr;
        for (uint32_t p = 0; p < passCount; ++p) {
            const uint8_t* pass = r.Target(passTable + 4 * size_t(p), PASS_RECORD);
            uint32_t rsCount = 0, samplers = 0, texCoords = 0;
            ChunkPass out{};
            if (!pass || !r.Word(pass, &tag) || tag != MMAT_DATA_CHUNK_PASS || !r.Word(pass + 8, &rsCount) ||
                !r.Word(pass + 16, &samplers) || !r.Word(pass + 24, &out.pixelShader) ||
                !r.Word(pass + 28, &out.vertexShader) || !r.Word(pass + 32, &texCoords) ||
                !r.Word(pass + 44, &out.vsFlags) || !r.Word(pass + 48, &out.passFlags))
                return false;
            if (!r.Words(pass + 12, rsCount, &out.renderStates) ||
                !Dx9ShaderCheckRsProgram(rsCount, out.renderStates.data()))
                return false;
            // The limit keeps a pass within the stages there are, since ApplyPass uses the
            // position in this list as the sampler number.
            if (samplers > SHADER_MAX_STAGES || !r.Words(pass + 20, samplers, &out.samplers))
                return false;
            for (uint32_t index : out.samplers)
                if (index >= samplerCount)
                    return false;
            if (out.pixelShader >= shaderCount || !isPixel(out.pixelShader))
                return false;
            // An index past the shaders is not an error here but means no vertex shader. One
            // inside the array must not name a pixel shader.
            if (out.vertexShader < shaderCount && isPixel(out.vertexShader))
                return false;
            // Coordinates and transforms share one count, so both lists always have the same
            // length.
            if (texCoords > SHADER_MAX_TEXCOORDS || !r.Words(pass + 36, texCoords, &out.texCoords) ||
                !r.Words(pass + 40, texCoords, &out.transforms))
                return false;
            for (uint32_t word : out.texCoords)
                if (!Dx9ShaderGenTexCoordValid(word))
                    return false;
            technique.passes.push_back(std::move(out));
        }
        chunk->techniques.push_back(std::move(technique));
    }
    return true;
}

// The sampler program of a block, with anisotropic filtering at level
// (0: off) unless the block asks for point or no filtering or less.
std::vector<uint32_t> SamplerProgram(const std::vector<uint32_t>& block, uint32_t level) {
    if (!level)
        return block;
    // Spreads the packed values out by state number, so single states can be looked up and
    // replaced.
    uint32_t values[SHADER_SAMPLER_STATE_COUNT] = {};
    const uint32_t mask = block[0];
    uint32_t at = 1;
    // Clearing the lowest set bit each time visits the states in rising order, the order in which
    // the values are packed. Mask 0x62 takes words 1, 2 and 3 for states 1, 5 and 6.
    for (uint32_t bits = mask; bits; bits &= bits - 1)
        values[std::countr_zero(bits)] = block[at++];
    const auto sets = [&](uint32_t state) { return (mask >> state & 1) != 0; };
    // Only states the block sets can hold the upgrade back. A block that asks for anisotropy 16 at
    // level 8 is returned as it is.
    if ((sets(SYS_D3DSAMP_MINFILTER) && values[SYS_D3DSAMP_MINFILTER] == SYS_D3DTEXF_POINT) ||
        (sets(SYS_D3DSAMP_MIPFILTER) && values[SYS_D3DSAMP_MIPFILTER] <= SYS_D3DTEXF_POINT) ||
        (sets(SYS_D3DSAMP_MAXANISOTROPY) && values[SYS_D3DSAMP_MAXANISOTROPY] > level))
        return block;
    values[SYS_D3DSAMP_MINFILTER] = TEXF_ANISOTROPIC;
    values[SYS_D3DSAMP_MIPFILTER] = SYS_D3DTEXF_LINEAR;
    values[SYS_D3DSAMP_MAXANISOTROPY] = level;
    const uint32_t upgraded =
        mask | 1u << SYS_D3DSAMP_MINFILTER | 1u << SYS_D3DSAMP_MIPFILTER | 1u << SYS_D3DSAMP_MAXANISOTROPY;
    // Packs the values again in mask order. The block {0x2, 3} at level 8 becomes {0x4C2, 3, 3, 2,
    // 8}: the old state 1, then the minification filter, the mip filter and the anisotropy.
    std::vector<uint32_t> program = {upgraded};
    for (uint32_t bits = upgraded; bits; bits &= bits - 1)
        program.push_back(values[std::countr_zero(bits)]);
    return program;
}

// Build does all the work at construction, and ApplyPass and GetVertexParams only hand out what it
// stored. A failed build leaves an object without passes for which IsValid is false.
class Dx9ShaderBinary final : public Dx9Shader {
public:
    Dx9ShaderBinary(Dx9Context* context, uint32_t shaderId) : Dx9Shader(context, shaderId) { Build(); }
    ~Dx9ShaderBinary() override;

    uint32_t ApplyPass(uint32_t pass, Dx9ShaderPassOut* out) override;
    uint32_t GetPassCount() const override { return uint32_t(m_passes.size()); }
    void GetVertexParams(uint32_t pass, Dx9ShaderVertexParams* out) const override;
    bool IsValid() const override { return m_technique != SHADER_NO_REGISTER; }

private:
    // One pass ready to apply. The shaders are ids in the shader cache here, no longer chunk
    // indices, and layers and samplers run in parallel by sampler number.
    struct Pass {
        uint32_t cull;
        uint32_t pixelShader, vertexShader;
        uint32_t vsFlags, passFlags;
        std::vector<uint32_t> renderStates;
        std::vector<int32_t> layers;
        std::vector<uint32_t> texCoords, transforms;
        std::vector<std::vector<uint32_t>> samplers;
    };

    void Build();
    bool Choose(const Chunk& chunk);
    uint32_t AnisotropyLevel() const;

    // Set by Choose and put back by Build when something later fails, so it doubles as the sign
    // that the shader can be used.
    uint32_t m_technique = SHADER_NO_REGISTER;
    std::vector<Pass> m_passes;
};

Dx9ShaderBinary::~Dx9ShaderBinary() {
    // One release for each add in Build, so a shader used by two passes is released twice. The
    // shader cache must still exist when its shaders are destroyed.
    for (const Pass& pass : m_passes) {
        Dx9ShaderCacheRelease(m_context->shaderCache, pass.pixelShader);
        if (pass.vertexShader != SHADER_NO_REGISTER)
            Dx9ShaderCacheRelease(m_context->shaderCache, pass.vertexShader);
    }
}

// The technique for the shader level and the device's versions.
bool Dx9ShaderBinary::Choose(const Chunk& chunk) {
    // Level 0 turns binary shaders off: no technique is chosen and the shader stays invalid.
    const uint32_t level = m_context->shaderLevel;
    if (!level || chunk.techniques.empty())
        return false;
    // The low half holds the version number itself; 0xFFFE0300 becomes 0x0300, comparable with the
    // technique's minimum.
    const uint32_t vs = m_context->desc.vsVersion & 0xFFFF, ps = m_context->desc.psVersion & 0xFFFF;
    uint32_t passed = SHADER_NO_REGISTER;
    for (uint32_t t = 0; t < chunk.techniques.size(); ++t) {
        const ChunkTechnique& technique = chunk.techniques[t];
        if (technique.minVs > vs || technique.minPs > ps)
            continue;
        passed = t;
        const char letter = technique.letter;
        // Techniques are tried in file order. Level 3 takes any of the three letters, level 2
        // takes m or l, level 1 only l. With h, m, l in the file and level 2, h is passed over and
        // m is chosen.
        if ((letter == 'h' && level > 2) || (letter == 'm' && level > 1) || (letter == 'l' && level > 0)) {
            m_technique = t;
            return true;
        }
        // A name with another first letter is logged but still used, whatever the level.
        if (letter != 'h' && letter != 'm' && letter != 'l') {
            LogMsg(LOG_SEVERITY_ERROR, "Invalid shader technique name for %u.", m_shaderId);
            m_technique = t;
            return true;
        }
    }
    // No letter suited the level, so the last technique the device can run is taken: at level 1
    // with only h and m in the file, that is m.
    m_technique = passed;
    return passed != SHADER_NO_REGISTER;
}

uint32_t Dx9ShaderBinary::AnisotropyLevel() const {
    const auto getMetric = Dx9Access().IGrDeviceGetMetric;
    uint32_t filtering = 0, caps = 0;
    // A missing slot, a failed query or a filtering metric other than 1 gives 0, which leaves the
    // sampler programs as the content has them.
    if (!getMetric || !getMetric(m_context->id, GR_METRIC_FILTERING, &filtering) || filtering != 1 ||
        !getMetric(m_context->id, GR_METRIC_CAPS, &caps))
        return 0;
    // The highest level among the capability bits wins.
    return caps & GR_CAPS_ANISOTROPY_16 ? 16 : caps & GR_CAPS_ANISOTROPY_8 ? 8 : caps & GR_CAPS_ANISOTROPY_4 ? 4 : 0;
}

void Dx9ShaderBinary::Build() {
    const auto getBinary = Dx9Access().IGrShaderGetBinary;
    Dx9ShaderCache* cache = m_context->shaderCache;
    // Returning here leaves the technique unset, so the shader counts as invalid.
    if (!getBinary || !cache || !m_context->device)
        return;
    uint32_t bytes = 0, materialFlags = 0, transformCount = 0;
    const uint32_t* transformMap = nullptr;
    const auto* data = static_cast<const uint8_t*>(
        getBinary(m_shaderId, MMAT_DATA_CHUNK_DX9S, &bytes, &materialFlags, &transformCount, &transformMap));
    Chunk chunk;
    // Null data fails in ReadChunk too. On success the chunk holds its own copies of everything it
    // needs, and only the transform map is still read from the front end.
    if (!ReadChunk(data, bytes, &chunk)) {
        LogMsg(LOG_SEVERITY_ERROR, "Invalid shader data for %u.", m_shaderId);
        return;
    }
    if (!Choose(chunk))
        return;
    const ChunkTechnique& technique = chunk.techniques[m_technique];

    // The technique's shaders must pass the checks the device makes.
    SysD3d9Caps caps{};
    m_context->device->GetDeviceCaps(&caps);
    for (const ChunkPass& pass : technique.passes) {
        for (uint32_t index : {pass.pixelShader, pass.vertexShader}) {
            // Skips the vertex shader of a pass that has none; the pixel index was checked by
            // ReadChunk.
            if (index >= chunk.shaders.size())
                continue;
            const Dx9ShaderRecord& record = chunk.shaders[index];
            if (!SysD3d9ValidateShader(record.tokens.data(), record.tokens.size(), caps,
                                       m_context->softwareVertexProcessing)) {
                LogMsg(LOG_SEVERITY_ERROR, "Invalid shader data for %u.", m_shaderId);
                // Choose has already set the technique, so it must be cleared or IsValid would
                // answer true with no passes stored. No other technique is tried.
                m_technique = SHADER_NO_REGISTER;
                return;
            }
        }
    }

    const uint32_t anisotropy = AnisotropyLevel();
    for (const ChunkPass& source : technique.passes) {
        Pass pass{};
        // The material's cull flags come before those of the pass, and with neither set nothing is
        // culled.
        if (materialFlags & STAGE_MAT_CULL_CCW)
            pass.cull = SYS_D3DCULL_CCW;
        else if (materialFlags & STAGE_MAT_CULL_CW)
            pass.cull = SYS_D3DCULL_CW;
        else if (materialFlags & STAGE_MAT_CULL_NONE)
            pass.cull = SYS_D3DCULL_NONE;
        else if (source.passFlags & SHADER_BINARY_PASS_CULL_CCW)
            pass.cull = SYS_D3DCULL_CCW;
        else if (source.passFlags & SHADER_BINARY_PASS_CULL_CW)
            pass.cull = SYS_D3DCULL_CW;
        else
            pass.cull = SYS_D3DCULL_NONE;
        for (uint32_t index : source.samplers) {
            pass.layers.push_back(int32_t(chunk.samplers[index].layer));
            pass.samplers.push_back(SamplerProgram(chunk.samplers[index].program, anisotropy));
        }
        for (uint32_t reference : source.transforms) {
            if (reference == SHADER_NO_REGISTER)
                pass.transforms.push_back(SHADER_NO_REGISTER);
            else if ((reference & TRANSFORM_INDEX) < transformCount && transformMap)
                pass.transforms.push_back(transformMap[reference & TRANSFORM_INDEX] | (reference & TRANSFORM_FLAG));
            else
                pass.transforms.push_back(SHADER_NO_REGISTER);
        }
        // Added to the cache only after every check has passed, so no failure above leaves
        // references behind to release.
        pass.pixelShader = Dx9ShaderCacheAddData(cache, chunk.shaders[source.pixelShader]);
        pass.vertexShader = source.vertexShader < chunk.shaders.size()
                                ? Dx9ShaderCacheAddData(cache, chunk.shaders[source.vertexShader])
                                : SHADER_NO_REGISTER;
        pass.vsFlags = source.vsFlags | (materialFlags & MAT_HALVED_COLOUR ? VS_FLAG_HALVED : 0);
        pass.passFlags = source.passFlags;
        pass.renderStates = source.renderStates;
        pass.texCoords = source.texCoords;
        m_passes.push_back(std::move(pass));
    }
    // ReadChunk accepts a technique without passes, but there is nothing to draw with, so the
    // shader becomes invalid.
    if (m_passes.empty()) {
        m_technique = SHADER_NO_REGISTER;
        return;
    }
    // Reached only by a successful build, so the id is not marked for a shader that failed.
    if (const auto dirty = Dx9Access().IGrIdSetDirty)
        dirty(m_context->id, DDI_ID_SHADER, m_shaderId);
}

uint32_t Dx9ShaderBinary::ApplyPass(uint32_t index, Dx9ShaderPassOut* out) {
    // Callers have to ask IsValid first; an unusable shader asserts here instead of returning 0.
    ASSERT_MSG(m_technique != SHADER_NO_REGISTER, "m_technique != (unsigned)-1");
    ASSERT_MSG(index < m_passes.size(), "index < technique->passCount");
    Dx9Context* context = m_context;
    const Pass& pass = m_passes[index];
    Dx9ShaderApplyRsProgram(context, uint32_t(pass.renderStates.size()), pass.renderStates.data());
    // Has to follow the program, which may set the cull mode itself or reset it to its default;
    // set last, the mode chosen in Build wins.
    Dx9ShaderSetRenderState(context, SYS_D3DRS_CULLMODE, pass.cull);
    const uint32_t samplers = uint32_t(pass.samplers.size());
    for (uint32_t i = 0; i < samplers; ++i) {
        // The test for no coordinate comes first, so that its value is not read as flag bits.
        // Samplers beyond the coordinates are not projected.
        const bool projected = i < pass.texCoords.size() && pass.texCoords[i] != SHADER_TEX_NONE &&
                               (pass.texCoords[i] & SHADER_TEX_FOUR);
        const uint32_t project[] = {1u << SYS_D3DTSS_TEXTURETRANSFORMFLAGS, SYS_D3DTTFF_PROJECTED};
        const uint32_t none[] = {0};
        // The empty program matters as much as the other: it resets a projection left on this
        // stage by an earlier pass.
        Dx9ShaderApplyTssProgram(context, i, projected ? 2 : 1, projected ? project : none);
    }
    for (uint32_t i = 0; i < samplers; ++i)
        Dx9ShaderApplySamplerProgram(context, i, uint32_t(pass.samplers[i].size()), pass.samplers[i].data());

    Dx9ShaderConstMap constants{};
    SysD3d9PixelShader* pixelShader = Dx9ShaderCacheGetPixelShader(context->shaderCache, pass.pixelShader, &constants);
    // The states set above stay set in this case and out is not written, so the caller must not
    // use it after a 0.
    if (!pixelShader)
        return 0;
    Dx9ShaderSetPixelShader(context, pixelShader);

    if (context->hazeEnabled) {
        // The first matching flag wins, in the order black, grey, white; without one the context's
        // haze colour is used.
        const uint32_t fog = pass.passFlags & SHADER_BINARY_PASS_FOG_BLACK  ? 0
                           : pass.passFlags & SHADER_BINARY_PASS_FOG_GREY   ? 0xFF7F7F7F
                           : pass.passFlags & SHADER_BINARY_PASS_FOG_WHITE  ? 0xFFFFFFFF
                                                                            : context->hazeColor;
        Dx9ShaderSetFogColor(context, fog);
    }

    *out = {};
    out->pixelConstants = constants;
    out->samplerCount = samplers;
    // This and the coordinate pointers below lead into the stored pass, so they hold only as long
    // as the shader exists.
    out->textureLayers = pass.layers.data();
    out->texCoordCount = uint32_t(pass.texCoords.size());
    out->texCoords = pass.texCoords.data();
    out->transforms = pass.transforms.data();
    out->passFlags = pass.passFlags;
    return 1;
}

void Dx9ShaderBinary::GetVertexParams(uint32_t index, Dx9ShaderVertexParams* out) const {
    ASSERT_MSG(index < m_passes.size(), "passIndex < m_passes.Count()");
    ASSERT_MSG(m_technique != SHADER_NO_REGISTER, "m_technique != (unsigned)-1");
    const Pass& pass = m_passes[index];
    // SHADER_NO_REGISTER when the pass brings no vertex shader of its own. The coordinate pointer
    // is lent by the shader, as in ApplyPass.
    out->binaryId = pass.vertexShader;
    out->flags = pass.vsFlags;
    out->texCoordCount = uint32_t(pass.texCoords.size());
    out->texCoords = pass.texCoords.data();
}

}  // namespace

// The caller owns the result. An object comes back even when its build failed, so IsValid has to
// be asked before it is used.
Dx9Shader* Dx9ShaderBinaryCreate(Dx9Context* context, uint32_t shaderId) {
    return new Dx9ShaderBinary(context, shaderId);
}
