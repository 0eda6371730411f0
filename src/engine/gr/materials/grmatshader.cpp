// Shaders: the flag mapping from material flags, the default pass, the
// back end's accessors, and the shaders of explicit passes.
#include "engine/gr/materials/grmaterial.h"

#include "core/error/error.h"
#include "engine/gr/materials/grstagecomp.h"

#include <algorithm>
#include <cstring>

// One stage without a texture, then the end record, which alphaOp GR_TEXOPS marks.
// IGrShaderGetPass hands these out when a shader cannot deliver a pass.
const DdiStageDef GR_SHADER_DEFAULT_PASS[2] = {
    {0x10, 0, int32_t(GR_TEXOP_KEEP_ALPHA), 0, -1, -1, -1, -1, -1},
    {0, 0, int32_t(GR_TEXOPS), 0, -1, -1, -1, -1, -1},
};

// Carries on from a hash already begun, so separate pieces of a key can be chained; zero bytes
// leave it unchanged. The table is indexed by the top byte of the hash and by a data byte, both 0
// to 255.
uint32_t IGrHashContinue(uint32_t hash, const void* data, size_t bytes) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < bytes; ++i)
        hash += HASH_MIX_TABLE[hash >> 24] ^ HASH_MIX_TABLE[p[i]] ^ (hash >> 6);
    return hash;
}

namespace {

// The material flags that give shader flags of their own: the bits a layered,
// pass or program material gets, and those a binary or file material gets.
// Culling, stencil and sort order depend on more than one bit (below).
struct MaterialToShader {
    uint32_t material;
    uint32_t shader;
    uint32_t binary;
};

// A zero means the material flag gives that kind of shader nothing: 0x8 yields 0x20 in the shader
// column and no binary bit, while 0x4000 yields only the binary bit 0x1000.
constexpr MaterialToShader MATERIAL_TO_SHADER[] = {
    {0x1, 0x2, 0x2},
    {0x8, 0x20, 0},
    {0x10, 0x40, 0},
    {0x20, DDI_SHADER_NO_DEPTH_TEST, DDI_SHADER_NO_DEPTH_TEST},
    {0x40, DDI_SHADER_NO_DEPTH_WRITE, DDI_SHADER_NO_DEPTH_WRITE},
    {0x400, 0x800 | 0x20000000, 0},
    {0x4000, 0, 0x1000},
    {0x8000, 0x8000 | 0x20000000, 0},
    {0x800000, DDI_SHADER_CONSTANT_ARG, 0},
    {0x1000000, DDI_SHADER_LIT, 0},
};

}  // namespace

uint32_t GrMaterialShaderFlags(uint32_t m, uint32_t sortOrder) {
    uint32_t f = 0;
    for (const MaterialToShader& row : MATERIAL_TO_SHADER)
        if (m & row.material)
            f |= row.shader;
    // This chain sets one culling flag. Disabled culling wins over the stencil decrement, which
    // otherwise reverses the culling.
    if (m & GR_MATERIAL_DISABLE_CULLING)
        f |= DDI_SHADER_CULL_NONE;
    else if (m & GR_MATERIAL_STENCIL_DECREMENT)
        f |= DDI_SHADER_CULL_REVERSED;
    else
        f |= DDI_SHADER_CULL_NORMAL;
    const uint32_t stencil = GR_MATERIAL_STENCIL_INCREMENT | GR_MATERIAL_STENCIL_DECREMENT | GR_MATERIAL_STENCIL_LESS;
    // The bit goes through only when no stencil operation is asked for.
    if ((m & 0x10000) && !(m & stencil))
        f |= 0x10000;
    // One stencil operation at most is passed on; increment comes before decrement, and decrement
    // before less.
    if (m & GR_MATERIAL_STENCIL_INCREMENT)
        f |= DDI_SHADER_STENCIL_INCREMENT;
    else if (m & GR_MATERIAL_STENCIL_DECREMENT)
        f |= DDI_SHADER_STENCIL_DECREMENT;
    else if (m & GR_MATERIAL_STENCIL_LESS)
        f |= DDI_SHADER_STENCIL_LESS;
    if (sortOrder == 1)
        f |= DDI_SHADER_SORT_ONE;
    return f;
}

// Uses the binary column of the table and adds only the disabling culling flag. Normal and
// reversed culling, the stencil operations and the sort order leave no bit here, unlike in
// GrMaterialShaderFlags.
uint32_t GrMaterialBinaryFlags(uint32_t m) {
    ASSERT_MSG(!(m & GR_MATERIAL_BINARY_INVALID), "!(materialFlags & invalidFlags)");
    uint32_t f = 0;
    for (const MaterialToShader& row : MATERIAL_TO_SHADER)
        if (m & row.material)
            f |= row.binary;
    if (m & GR_MATERIAL_DISABLE_CULLING)
        f |= DDI_SHADER_CULL_NONE;
    return f;
}

void GrMaterialCheckLayerFlags(uint32_t layerCount, const uint32_t* texFlags) {
    bool anyDxtl = false;
    bool anyConstant = false;
    for (uint32_t layer = 0; layer < layerCount; ++layer) {
        const uint32_t flags = texFlags[layer];
        ASSERT_MSG(!(flags & GR_TEXFLAG_TEXTURE_IDENTITY) || (flags & GR_TEXFLAG_OP_ARG_MASK),
                   "!(flags & GR_TEXFLAG_TEXTURE_IDENTITY) || (flags & GR_TEXFLAG_OP_ARG_MASK)");
        // Together with the next assertion this makes the operation argument bits and the colour
        // or alpha argument bits appear either both or not at all.
        ASSERT_MSG(!(flags & GR_TEXFLAG_OP_ARG_MASK) || (flags & GR_TEXFLAG_ARG_COLOR_MASK) ||
                       (flags & GR_TEXFLAG_ARG_ALPHA_MASK),
                   "!(flags & GR_TEXFLAG_OP_ARG_MASK) || (flags & GR_TEXFLAG_ARG_COLOR_MASK) || "
                   "(flags & GR_TEXFLAG_ARG_ALPHA_MASK)");
        ASSERT_MSG(!(flags & (GR_TEXFLAG_ARG_COLOR_MASK | GR_TEXFLAG_ARG_ALPHA_MASK)) ||
                       (flags & GR_TEXFLAG_OP_ARG_MASK),
                   "!(flags & (GR_TEXFLAG_ARG_COLOR_MASK | GR_TEXFLAG_ARG_ALPHA_MASK)) || "
                   "(flags & GR_TEXFLAG_OP_ARG_MASK)");
        const uint32_t color = flags & GR_TEXFLAG_ARG_COLOR_MASK;
        // A value ANDed with its negative leaves its lowest bit, so equality allows at most one
        // argument bit: 0x28 gives 0x8 and would fail, 0x20 gives 0x20 and passes.
        ASSERT_MSG(!color || color == (color & (0u - color)),
                   "!(flags & GR_TEXFLAG_ARG_COLOR_MASK) || ((flags & GR_TEXFLAG_ARG_COLOR_MASK) == "
                   "MathLowBitValue(flags & GR_TEXFLAG_ARG_COLOR_MASK))");
        const uint32_t alpha = flags & GR_TEXFLAG_ARG_ALPHA_MASK;
        ASSERT_MSG(!alpha || alpha == (alpha & (0u - alpha)),
                   "!(flags & GR_TEXFLAG_ARG_ALPHA_MASK) || ((flags & GR_TEXFLAG_ARG_ALPHA_MASK) == "
                   "MathLowBitValue(flags & GR_TEXFLAG_ARG_ALPHA_MASK))");
        ASSERT_MSG(!(flags & GR_TEXFLAG_DXTL) || !(flags & GR_TEXFLAG_OP_ARG_MASK),
                   "!(flags & GR_TEXFLAG_DXTL) || !(flags & GR_TEXFLAG_OP_ARG_MASK)");
        anyDxtl |= (flags & GR_TEXFLAG_DXTL) != 0;
        anyConstant |= (flags & GR_TEXFLAG_ARG_CONSTANT) != 0;
    }
    // Gathered over all layers because the two flags may sit on different ones: a single DXTL
    // layer rules out a constant argument anywhere in the material.
    ASSERT_MSG(!anyDxtl || !anyConstant, "!anyDxtl || !anyConstant");
}

// Turns the layer flags of one pass into argument masks; count includes the end record. Texture
// colour and alpha are 0x1 and 0x2. The other bits form two groups, 0x30C from the flags 0x8, 0x10
// and DXTL, and 0xC30 from 0x20 and 0x40. A first textured record with flags 0x48 that keeps
// neither operation special gets 0x1, 0x100, 0x2 and 0x800, so 0x903. Operations may be rewritten
// on the way.
void IGrShaderFillLayerArgs(DdiStageDef* records, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        DdiStageDef* curr = &records[i];
        curr->pixelProgramId = -1;
        curr->vertexProgramId = -1;
        curr->argMask = 0;
        if (i + 1 == count)
            break;   // the pass end reads nothing
        const uint32_t f = curr->texFlags;
        const bool textured = curr->texLayer != -1;
        const bool first = i == 0;
        if (textured) {
            curr->argMask = 0x1;
            // Only the first record takes a second colour argument beside its texture. Flag 0x20
            // wins over 0x8 and DXTL; with none of them the texture stands alone and the operation
            // becomes a load.
            if (first) {
                if (f & 0x20)
                    curr->argMask |= 0x400;
                else if (f & (0x8 | GR_TEXFLAG_DXTL))
                    curr->argMask |= 0x100;
                else
                    curr->colorOp = int32_t(GR_TEXOP_LOAD);
            }
        } else if (f & 0x20) {
            curr->argMask = 0x10;
        } else if (f & 0x8) {
            curr->argMask = 0x4;
        } else {
            // Neither texture nor argument is left for the colour, so its mask bits stay clear and
            // the operation is replaced.
            curr->colorOp = int32_t(GR_TEXOP_KEEP_ALPHA);
        }
        // When alpha is kept, the alpha bits of the mask stay clear and the alpha flags are not
        // looked at.
        if (curr->alphaOp == int32_t(GR_TEXOP_KEEP_ALPHA))
            continue;
        if (textured) {
            curr->argMask |= 0x2;
            if (first) {
                // The same choice as for colour, with 0x40 before 0x10; DXTL plays no part in the
                // alpha argument.
                if (f & 0x40)
                    curr->argMask |= 0x800;
                else if (f & 0x10)
                    curr->argMask |= 0x200;
                else
                    curr->alphaOp = int32_t(GR_TEXOP_LOAD);
            }
        } else if (f & 0x40) {
            curr->argMask |= 0x20;
        } else if (f & 0x10) {
            curr->argMask |= 0x8;
        } else {
            curr->alphaOp = int32_t(GR_TEXOP_KEEP_ALPHA);
        }
    }
}

// Gives the back end the records of one pass. On entry stageCounts[pass] is the room in stages, on
// return the number of records written. A pass the shader cannot deliver is replaced by the
// default pass and the result is 0, so the buffer must hold two records in any case. The shader
// flags are written either way.
uint32_t IGrShaderGetPass(uint32_t shaderId, uint32_t pass, uint32_t* stageCounts, DdiStageDef* stages,
                          uint32_t* shaderFlags, uint32_t* lastPass) {
    auto* shader = static_cast<CIGrShader*>(GrIdGet(DDI_ID_SHADER, shaderId));
    *shaderFlags = shader->m_flags;
    if (shader->GetPass(pass, stageCounts, stages, lastPass))
        return 1;
    stageCounts[pass] = 2;
    std::memcpy(stages, GR_SHADER_DEFAULT_PASS, sizeof GR_SHADER_DEFAULT_PASS);
    return 0;
}

uint32_t IGrShaderIsBinary(uint32_t shaderId) {
    return static_cast<CIGrShader*>(GrIdGet(DDI_ID_SHADER, shaderId))->IsBinary() ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Explicit passes

namespace {

// What makes two explicit-pass shaders equal. The hash covers the records alone; the flags and the
// split into passes are left to the comparison, so shaders that differ only there may collide but
// are not shared.
struct CIGrShaderPassesKey {
    uint32_t m_keyFlags = 0;
    std::vector<uint32_t> m_recordCounts;   // per pass: stages + 1
    // The passes lie back to back, each closed by its end record.
    std::vector<DdiStageDef> m_records;
    uint32_t GetHash() const { return HashMixBytes(m_records.data(), m_records.size() * sizeof(DdiStageDef)); }
    bool operator==(const CIGrShaderPassesKey& other) const {
        // The sizes are compared before the bytes, so memcmp cannot run past the shorter array.
        return m_keyFlags == other.m_keyFlags && m_recordCounts == other.m_recordCounts &&
               m_records.size() == other.m_records.size() &&
               !std::memcmp(m_records.data(), other.m_records.data(), m_records.size() * sizeof(DdiStageDef));
    }
};

class CIGrShaderPasses final : public CIGrShader, public CIGrShaderPassesKey {
public:
    CIGrShaderPasses() { ++g_grMaterialCounts.shaders; }
    ~CIGrShaderPasses() override {
        // The link has to leave the table before the object goes, or a later lookup would reach
        // freed memory.
        m_hashLink.Unlink();
        --g_grMaterialCounts.shaders;
    }
    uint32_t GetPass(uint32_t pass, uint32_t* stageCount, DdiStageDef* records, uint32_t* isLastPass) override {
        return IGrShaderCopyPass(m_recordCounts, m_records, pass, stageCount, records, isLastPass);
    }
    CHashLink m_hashLink;
};

// Built on first use, and told which member links a shader into it.
THash<CIGrShaderPasses, CIGrShaderPassesKey>& PassesTable() {
    static THash<CIGrShaderPasses, CIGrShaderPassesKey> s_table(&CIGrShaderPasses::m_hashLink);
    return s_table;
}

// Six buffer operations are stored under another number, for example 18 as 2. Since the records
// hold the stored number, passes given with 18 and with 2 compare equal and share a shader.
uint32_t StoredBufferOp(uint32_t op) {
    switch (op) {
    case 17: return 1;
    case 18: return 2;
    case 19: return 4;
    case 20: return 5;
    case 21: return 7;
    case 22: return 8;
    default: return op;
    }
}

}  // namespace

uint32_t IGrShaderCopyPass(const std::vector<uint32_t>& recordCounts, const std::vector<DdiStageDef>& records,
                           uint32_t pass, uint32_t* stageCount, DdiStageDef* out, uint32_t* isLastPass) {
    ASSERT_MSG(pass < recordCounts.size(), "index < m_count");
    // The entry holds the caller's room. If the pass needs more, nothing is written and the result
    // is 0.
    if (stageCount[pass] < recordCounts[pass])
        return 0;
    stageCount[pass] = recordCounts[pass];
    // The start is the sum of the earlier counts: with counts 3 and 2, pass 1 begins at record 3.
    size_t first = 0;
    for (uint32_t p = 0; p < pass; ++p)
        first += recordCounts[p];
    std::memcpy(out, &records[first], recordCounts[pass] * sizeof(DdiStageDef));
    *isLastPass = pass + 1 == recordCounts.size() ? 1 : 0;
    return 1;
}

// Raises the shader's ranges to one past the highest coordinate set and transform its stages use.
// End records are skipped. With checkGaps the coordinate sets must also run from 0 without holes.
void IGrShaderAnalyseRanges(CIGrShader* shader, const std::vector<DdiStageDef>& records, bool checkGaps) {
    uint32_t texArrayBits = 0;
    for (const DdiStageDef& r : records) {
        if (r.alphaOp == int32_t(GR_TEXOPS))
            continue;
        if (r.texArray >= 0 && r.texArray != GR_STAGE_NONE) {
            shader->m_texArrayRange = std::max(shader->m_texArrayRange, uint32_t(r.texArray) + 1);
            // Indices from 32 up leave no bit, since shifting a 32-bit value that far is
            // undefined.
            texArrayBits |= r.texArray < 32 ? 1u << r.texArray : 0;
        }
        // A transform counts only when its stage has the flag that turns it on.
        if ((r.texFlags & GR_TEXFLAG_TRANSFORM) && r.texTransform >= 0 && r.texTransform != GR_STAGE_NONE)
            shader->m_texTransformRange = std::max(shader->m_texTransformRange, uint32_t(r.texTransform) + 1);
    }
    // Sets 0 and 2 give a range of 3 and the bits 5, but 7 is wanted, so they assert. The limit of
    // 32 keeps the shift defined.
    if (checkGaps && shader->m_texArrayRange > 0)
        ASSERT_MSG(shader->m_texArrayRange < 32 && (1u << shader->m_texArrayRange) - 1 == texArrayBits,
                   "(1u << m_texArrayRange) - 1 == texArrayBits");
}

// Flattens the per-stage arrays into records, looks for an equal shader and only for a new one
// works out the derived flags. The stage arrays are indexed through all passes, not per pass, so
// stageTotalCount must cover the sum of stageCount. Null texFlags and texArray read as 0 for each
// stage.
CIGrShader* IGrShaderCreatePasses(uint32_t passCount, const uint32_t* bufferOp, const uint32_t* stageCount,
                                  uint32_t stageTotalCount, const int32_t* texLayer, const uint32_t* argMask,
                                  const uint32_t* texColorOp, const uint32_t* texAlphaOp, const uint32_t* texFlags,
                                  const int32_t* texArray, const int32_t* texTransform, uint32_t shaderFlags) {
    auto* shader = new CIGrShaderPasses;
    uint32_t stage = 0;
    for (uint32_t pass = 0; pass < passCount; ++pass) {
        shader->m_recordCounts.push_back(stageCount[pass] + 1);
        // Carry and wireframe flags pass from a stage to the later ones of its pass and to the end
        // record. They start afresh with each pass.
        uint32_t carry = 0;
        for (uint32_t s = 0; s < stageCount[pass]; ++s, ++stage) {
            ASSERT_MSG(stage < stageTotalCount, "stage < stageTotalCount");
            // GR_TEXOPS itself is excluded because that value in alphaOp marks an end record; a
            // stage holding it would be taken for the end of a pass.
            ASSERT_MSG(texColorOp[stage] < GR_TEXOPS, "texColorOp[stage] < GR_TEXOPS");
            ASSERT_MSG(texAlphaOp[stage] < GR_TEXOPS, "texAlphaOp[stage] < GR_TEXOPS");
            DdiStageDef r{};
            r.argMask = argMask[stage];
            r.colorOp = int32_t(texColorOp[stage]);
            r.alphaOp = int32_t(texAlphaOp[stage]);
            r.texLayer = texLayer[stage];
            r.texFlags = (texFlags ? texFlags[stage] : 0) | carry;
            r.texArray = texArray ? texArray[stage] : 0;
            r.texTransform = texTransform && (r.texFlags & GR_TEXFLAG_TRANSFORM) ? texTransform[stage] : -1;
            r.pixelProgramId = r.vertexProgramId = -1;
            // A negative index is a generated coordinate set and makes the stage a 3-D one. Only
            // such a stage may keep the projected flag.
            if (r.texArray < 0)
                r.texFlags |= DDI_TEXFLAG_PROCEDURAL_3D;
            else
                r.texFlags &= ~GR_TEXFLAG_PROJECTED;
            if (r.colorOp == 23 || r.alphaOp == 23)
                r.texFlags |= GR_TEXFLAG_BUMP;
            carry |= r.texFlags & (GR_TEXFLAG_CARRY | GR_TEXFLAG_WIREFRAME);
            shader->m_records.push_back(r);
        }
        DdiStageDef end{0x7FFFFFFF, int32_t(StoredBufferOp(bufferOp[pass])), int32_t(GR_TEXOPS), carry, -1,
                        GR_STAGE_NONE, GR_STAGE_NONE, -1, -1};
        shader->m_records.push_back(end);
    }
    // Only the creation flags belong to the key. The bits derived below follow from the records,
    // so comparing them would add nothing.
    shader->m_keyFlags = shaderFlags & DDI_SHADER_CREATION_MASK;
    shader->m_flags = shader->m_keyFlags;

    if (CIGrShaderPasses* existing = IGrShaderShareEqual(PassesTable(), shader))
        return existing;

    IGrShaderAnalyseRanges(shader, shader->m_records, true);
    // No-load is assumed at first and taken back by any pass whose buffer operation is 0.
    uint32_t flags = shader->m_flags | DDI_SHADER_NO_LOAD;
    uint32_t opaqueAlpha = 0;
    // Translucency is decided by the passes up to the first one with buffer operation 0. That pass
    // clears the flag and ends the walk: operations 7, 0, 3 give an opaque shader, 2 and 7 a
    // translucent one.
    bool walking = true;
    for (const DdiStageDef& r : shader->m_records) {
        if (r.alphaOp != int32_t(GR_TEXOPS)) {
            if (r.colorOp == 23 || r.alphaOp == 23)
                flags |= DDI_SHADER_BUMP;
            if (r.texArray == -2 || r.texArray == -3)
                flags |= DDI_SHADER_GENERATED_COORDS;
            if (r.argMask & 0x30C)
                flags |= DDI_SHADER_CONSTANT_ARG;
            if (r.argMask & 0xC30)
                flags |= DDI_SHADER_LIT;
            // The last stage of the pass that changes alpha decides whether its alpha counts as
            // opaque.
            if (walking && r.alphaOp != int32_t(GR_TEXOP_KEEP_ALPHA))
                opaqueAlpha = r.texFlags & GR_TEXFLAG_OPAQUE_ALPHA;
        } else {
            if (r.colorOp == 0)
                flags &= ~DDI_SHADER_NO_LOAD;
            if (walking) {
                const int32_t op = r.colorOp;
                if (op == 0) {
                    flags &= ~DDI_SHADER_TRANSLUCENT;
                    walking = false;
                } else if (op != 1 && op != 2 && op != 16 && op != 17 && op != 18 && !opaqueAlpha) {
                    flags |= DDI_SHADER_TRANSLUCENT;
                }
                // Opaque alpha holds for one pass only and must not excuse the blend of the next.
                opaqueAlpha = 0;
            }
        }
        if (r.texFlags & GR_TEXFLAG_WIREFRAME)
            flags |= DDI_SHADER_WIREFRAME;
    }
    if (flags & DDI_SHADER_TRANSLUCENT) {
        int32_t firstOp = -1;
        for (const DdiStageDef& r : shader->m_records) {
            if (r.alphaOp != int32_t(GR_TEXOPS))
                continue;
            if (firstOp < 0)
                firstOp = r.colorOp;
            // Unmixed means that all passes use operation 3 or all use 13. Two passes with 3 stay
            // unmixed; 3 followed by 13 is mixed.
            if ((r.colorOp != 3 && r.colorOp != 13) || r.colorOp != firstOp)
                flags |= DDI_SHADER_TRANSLUCENT_MIXED;
        }
    }
    // Neither the hash nor the comparison reads m_flags, so adding the derived bits here does not
    // disturb sharing.
    shader->m_flags = flags;
    shader->AddRef();
    return shader;
}
