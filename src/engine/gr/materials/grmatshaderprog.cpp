// Program shaders: per pass a pixel program, an optional vertex program and
// the textures the programs sample. The fixed-function back end has no form
// for them and reports their materials as not drawable.
#include "engine/gr/materials/grmaterial.h"

#include "core/error/error.h"
#include "engine/gr/materials/grstagecomp.h"

#include <cstring>

namespace {

// Identity of a program shader. The records of all passes lie in one flat list, and m_recordCounts
// tells where each pass ends.
struct CIGrShaderProgramKey {
    uint32_t m_keyFlags = 0;
    std::vector<uint32_t> m_textureCounts;
    std::vector<CIGrMaterialProgram*> m_pixelPrograms;
    std::vector<CIGrMaterialProgram*> m_vertexPrograms;   // empty when none were given
    std::vector<DdiStageDef> m_records;
    std::vector<uint32_t> m_recordCounts;                 // per pass: textures + 1

    uint32_t GetHash() const {
        uint32_t hash = HashMixBytes(m_records.data(), m_records.size() * sizeof(DdiStageDef));
        hash = IGrHashContinue(hash, &m_keyFlags, sizeof m_keyFlags);
        hash = IGrHashContinue(hash, m_textureCounts.data(), m_textureCounts.size() * sizeof(uint32_t));
        hash = IGrHashContinue(hash, m_pixelPrograms.data(), m_pixelPrograms.size() * sizeof(void*));
        hash = IGrHashContinue(hash, m_vertexPrograms.data(), m_vertexPrograms.size() * sizeof(void*));
        for (const DdiStageDef& r : m_records) {
            const int32_t words[4] = {r.colorOp, r.texArray, int32_t(r.texFlags), r.texTransform};
            hash = IGrHashContinue(hash, words, sizeof words);
        }
        return hash;
    }
    bool operator==(const CIGrShaderProgramKey& other) const {
        if (m_keyFlags != other.m_keyFlags || m_textureCounts != other.m_textureCounts ||
            m_pixelPrograms != other.m_pixelPrograms || m_vertexPrograms != other.m_vertexPrograms ||
            m_records.size() != other.m_records.size())
            return false;
        // Four fields suffice. The layer index follows from a record's position, and the program
        // ids follow from the program lists already compared above.
        for (size_t i = 0; i < m_records.size(); ++i) {
            const DdiStageDef& a = m_records[i];
            const DdiStageDef& b = other.m_records[i];
            if (a.colorOp != b.colorOp || a.texArray != b.texArray || a.texFlags != b.texFlags ||
                a.texTransform != b.texTransform)
                return false;
        }
        return true;
    }
};

class CIGrShaderProgram final : public CIGrShader, public CIGrShaderProgramKey {
public:
    CIGrShaderProgram() { ++g_grMaterialCounts.shaders; }
    // Gives back the references taken at creation. Pixel programs are required for each pass, but
    // an entry in the vertex list may be null, hence the check on that loop alone.
    ~CIGrShaderProgram() override {
        m_hashLink.Unlink();
        for (CIGrMaterialProgram* program : m_pixelPrograms)
            program->Release();
        for (CIGrMaterialProgram* program : m_vertexPrograms)
            if (program)
                program->Release();
        --g_grMaterialCounts.shaders;
    }
    // Nothing is compiled here: the records were laid out at creation, and the per-pass counts
    // pick the slice to copy.
    uint32_t GetPass(uint32_t pass, uint32_t* stageCount, DdiStageDef* records, uint32_t* isLastPass) override {
        return IGrShaderCopyPass(m_recordCounts, m_records, pass, stageCount, records, isLastPass);
    }
    CHashLink m_hashLink;
};

THash<CIGrShaderProgram, CIGrShaderProgramKey>& Table() {
    static THash<CIGrShaderProgram, CIGrShaderProgramKey> s_table(&CIGrShaderProgram::m_hashLink);
    return s_table;
}

}  // namespace

// Builds the records and the key, looks for an equal shader, and works out the drawing flags only
// for a new one. pixelPrograms, textureCount and frameBlend are read for each pass without a null
// check; the other arrays may be null.
CIGrShader* IGrShaderCreateProgram(uint32_t passCount, CIGrMaterialProgram* const* pixelPrograms,
                                   CIGrMaterialProgram* const* vertexPrograms, const uint32_t* textureCount,
                                   const uint32_t* texFlags, const int32_t* texArray, const int32_t* texTransform,
                                   const uint32_t* frameBlend, uint32_t shaderFlags) {
    auto* shader = new CIGrShaderProgram;
    uint32_t flags = (shaderFlags & 0x2381B9FE) | DDI_SHADER_PROGRAM;
    if (vertexPrograms)
        flags |= 0x20000000;
    // Runs on across passes, since the texture arrays are flat. With textureCount {2, 1}, pass 0
    // takes entries 0 and 1 and pass 1 takes entry 2; the record counts become {3, 2}, five
    // records in all.
    uint32_t k = 0;
    for (uint32_t pass = 0; pass < passCount; ++pass) {
        CIGrMaterialProgram* pixel = pixelPrograms[pass];
        pixel->AddRef();
        shader->m_pixelPrograms.push_back(pixel);
        CIGrMaterialProgram* vertex = vertexPrograms ? vertexPrograms[pass] : nullptr;
        // Without an array the list stays empty; with one it gets an entry per pass, null
        // included. The two cases therefore have different keys even if each entry is null.
        if (vertexPrograms) {
            if (vertex)
                vertex->AddRef();
            shader->m_vertexPrograms.push_back(vertex);
        }
        shader->m_textureCounts.push_back(textureCount[pass]);
        shader->m_recordCounts.push_back(textureCount[pass] + 1);
        for (uint32_t t = 0; t < textureCount[pass]; ++t, ++k) {
            DdiStageDef r{3, int32_t(GR_TEXOP_LOAD), int32_t(GR_TEXOP_KEEP_ALPHA), 0, int32_t(k), 0, 0, -1, -1};
            r.texFlags = texFlags ? texFlags[k] : 0;
            r.texArray = texArray ? texArray[k] : 0;
            if (r.texArray < 0)
                r.texFlags |= DDI_TEXFLAG_PROCEDURAL_3D;
            r.texTransform = texTransform ? texTransform[k] : 0;
            // An index without the transform flag is ignored, so it is reset to keep it from
            // splitting otherwise equal keys.
            if (!(r.texFlags & GR_TEXFLAG_TRANSFORM))
                r.texTransform = -1;
            shader->m_records.push_back(r);
        }
        // Closes the pass: no layer, GR_TEXOPS as the alpha op that marks the end, and the frame
        // blend as colour op. This record also carries the program ids, with -1 for a missing
        // vertex program.
        DdiStageDef end{0x7FFFFFFF, int32_t(frameBlend[pass]), int32_t(GR_TEXOPS), 0, -1, GR_STAGE_NONE,
                        GR_STAGE_NONE, int32_t(pixel->Id()), vertex ? int32_t(vertex->Id()) : -1};
        ASSERT_MSG(uint32_t(end.colorOp) < GR_TEXOPS, "stage->colorOp < GR_TEXOPS");
        shader->m_records.push_back(end);
    }
    // The key must be complete before the lookup below. Flags derived after it go to m_flags alone
    // and so play no part in sharing.
    shader->m_keyFlags = flags;
    shader->m_flags = flags;

    if (CIGrShaderProgram* existing = IGrShaderShareEqual(Table(), shader))
        return existing;

    // Each pass adds at least its closing record, so the list is empty only when passCount is 0.
    ASSERT_MSG(!shader->m_records.empty(), "stageCount");
    flags = shaderFlags | (flags & DDI_SHADER_CREATION_MASK);
    // Pass 0 alone decides here, because it is the one that meets what is already in the frame
    // buffer; blends 0 to 2 do not mark the shader.
    if (passCount && frameBlend[0] != 0 && frameBlend[0] != 1 && frameBlend[0] != 2)
        flags |= DDI_SHADER_TRANSLUCENT;
    // One pass with a blend other than 3 or 13 makes it mixed: {3, 13} is not, {3, 0} is. Unlike
    // layered shaders, the passes need not agree on one op.
    if (flags & DDI_SHADER_TRANSLUCENT)
        for (uint32_t pass = 0; pass < passCount; ++pass)
            if (frameBlend[pass] != 3 && frameBlend[pass] != 13)
                flags |= DDI_SHADER_TRANSLUCENT_MIXED;
    IGrShaderAnalyseRanges(shader, shader->m_records, false);
    // Closing records have no texture flags, so only the textures can set this.
    for (const DdiStageDef& r : shader->m_records)
        if (r.texFlags & GR_TEXFLAG_BUMP)
            flags |= DDI_SHADER_BUMP;
    shader->m_flags = flags;
    shader->AddRef();
    return shader;
}
