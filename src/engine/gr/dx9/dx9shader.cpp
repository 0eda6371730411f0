// Shader objects by material id, the named constants, and binding the
// vertex shader of a pass with its constants.
#include "engine/gr/dx9/dx9shader.h"

#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/gr/dx9/dx9access.h"
#include "engine/gr/dx9/dx9bind.h"
#include "engine/gr/dx9/dx9fvf.h"
#include "engine/gr/dx9/dx9shaderbinary.h"
#include "engine/gr/dx9/dx9shadercache.h"
#include "engine/gr/dx9/dx9shaderstage.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// By id.
constexpr const char* CONST_NAMES[SHADER_CONST_COUNT] = {
    "grProjection", "grView", "grViewProj", "grWorld", "grWorldView", "grWorldViewProj", "grLightAmbient",
    "grLightDirDiffuse0", "grLightDirDiffuse1", "grLightDirDiffuse2", "grLightDirDiffuse3", "grLightDirDiffuse4",
    "grLightDirDiffuse5", "grLightDirDiffuse6", "grLightDirDiffuse7", "grLightDirDir0", "grLightDirDir1",
    "grLightDirDir2", "grLightDirDir3", "grLightDirDir4", "grLightDirDir5", "grLightDirDir6", "grLightDirDir7",
    "grLightPtDiffuse0", "grLightPtDiffuse1", "grLightPtDiffuse2", "grLightPtDiffuse3", "grLightPtDiffuse4",
    "grLightPtDiffuse5", "grLightPtDiffuse6", "grLightPtDiffuse7", "grLightPtPos0", "grLightPtPos1",
    "grLightPtPos2", "grLightPtPos3", "grLightPtPos4", "grLightPtPos5", "grLightPtPos6", "grLightPtPos7",
    "grTexTrans0", "grTexTrans1", "grTexTrans2", "grTexTrans3", "grTexTrans4", "grTexTrans5", "grTexTrans6",
    "grTexTrans7", "grCameraPosition", "grModelColor", "grTime", "grHazeColor", "grHazeHeight", "grHazeParams",
    "grBones"};

// Keeps each name together with its index in CONST_NAMES, so the id survives the sort.
struct ConstRow {
    const char* name;
    uint32_t id;
};

// The rows sorted by name, for the binary search.
const std::array<ConstRow, SHADER_CONST_COUNT>& SortedConsts() {
    // Built once, on the first call; every later call returns the same array, so references into
    // it stay valid.
    static const std::array<ConstRow, SHADER_CONST_COUNT> s_rows = [] {
        std::array<ConstRow, SHADER_CONST_COUNT> rows{};
        for (uint32_t id = 0; id < SHADER_CONST_COUNT; ++id)
            rows[id] = {CONST_NAMES[id], id};
        // The order is strcmp's, the same one Dx9ShaderConstLookup searches by; the two must stay
        // alike or names would be missed. Ids end up out of order: grBones, id 53, comes first.
        std::sort(rows.begin(), rows.end(),
                  [](const ConstRow& a, const ConstRow& b) { return std::strcmp(a.name, b.name) < 0; });
        return rows;
    }();
    return s_rows;
}

// The value of material constant `id` (front-end numbering) for a draw:
// the item's own first, then the device-wide ones; null when neither has it.
const float* MaterialConstValue(const Dx9Context* context, uint32_t id, const Dx9ShaderDrawConst* drawConsts,
                                uint32_t drawConstCount) {
    const Dx9ShaderDrawConst* end = drawConsts + drawConstCount;
    // The search is binary, so the draw's constants must be sorted by ascending id. With a count
    // of 0 it finds nothing and the device-wide values decide.
    const Dx9ShaderDrawConst* found =
        std::lower_bound(drawConsts, end, id, [](const Dx9ShaderDrawConst& c, uint32_t key) { return c.id < key; });
    if (found != end && found->id == id)
        return found->value;
    // Both start empty, so without the front-end hook the function ends with null.
    uint32_t count = 0;
    const float* values = nullptr;
    if (const auto get = Dx9Access().IGrDeviceGetConstants)
        get(context->id, &count, &values);
    // Each constant takes four floats: id 3 starts at float 12. An id at or past the count has no
    // value.
    return values && id < count ? values + 4 * size_t(id) : nullptr;
}

}  // namespace

// The object enters itself in the context's array, growing it when the id lies past the end. The
// array holds plain pointers; Dx9ShaderDestroy and Dx9ShaderShutdown delete through it.
Dx9Shader::Dx9Shader(Dx9Context* context, uint32_t shaderId) : m_context(context), m_shaderId(shaderId) {
    std::vector<Dx9Shader*>& shaders = context->shaderArray;
    if (shaders.size() <= shaderId)
        shaders.resize(size_t(shaderId) + 1, nullptr);
    ASSERT(!shaders[shaderId]);
    shaders[shaderId] = this;
}

// Empties the object's own slot, so a later Dx9ShaderGet makes a new shader for the id instead of
// returning a dangling pointer.
Dx9Shader::~Dx9Shader() {
    ASSERT_MSG(m_context->shaderArray[m_shaderId] == this, "m_context->shaderArray[m_shaderId] == this");
    m_context->shaderArray[m_shaderId] = nullptr;
}

Dx9Shader* Dx9ShaderGet(Dx9Context* context, uint32_t shaderId) {
    // A reference to the vector, not to a slot: creating a shader may touch the array, so the slot
    // is indexed afresh after each step.
    std::vector<Dx9Shader*>& shaders = context->shaderArray;
    if (shaders.size() <= shaderId)
        shaders.resize(size_t(shaderId) + 1, nullptr);
    if (!shaders[shaderId]) {
        const auto isBinary = Dx9Access().IGrShaderIsBinary;
        if (isBinary && isBinary(shaderId)) {
            Dx9Shader* binary = Dx9ShaderBinaryCreate(context, shaderId);
            // A binary shader without passes cannot draw. Deleting it frees the slot, which the
            // constructor of the stage shader needs to be empty.
            if (!binary->GetPassCount()) {
                delete binary;
                ASSERT_MSG(!shaders[shaderId], "!shader");
            }
        }
        // Reached both by materials without a binary shader and by those whose binary one was just
        // dropped. The result is not needed, as the constructor fills the slot.
        if (!shaders[shaderId])
            Dx9ShaderStageCreate(context, shaderId);
    }
    ASSERT_MSG(shaders[shaderId], "shader");
    return shaders[shaderId];
}

void Dx9ShaderDestroy(Dx9Context* context, uint32_t shaderId) {
    // An id that never had a slot is nothing to release; an empty slot is harmless too, since
    // deleting null does nothing.
    if (shaderId >= context->shaderArray.size())
        return;
    delete context->shaderArray[shaderId];
    ASSERT_MSG(!context->shaderArray[shaderId], "context->shaderArray[shaderId] == NULL");
}

uint32_t Dx9ShaderValidate(Dx9Context* context, uint32_t shaderId) {
    // Asking makes the shader if the material has none yet.
    return Dx9ShaderGet(context, shaderId)->IsValid() ? DDI_RESULT_OK : DDI_RESULT_UNSUPPORTED;
}

uint32_t Dx9CmdValidateMaterial(uint32_t, Dx9Context* context, const uint8_t* packet, uint32_t) {
    DdiCmdValidateMaterial cmd;
    // Copied out because the packet is a plain byte pointer with no promise of alignment.
    std::memcpy(static_cast<void*>(&cmd), packet, sizeof cmd);
    // Both device checks come before the lookup, so no shader is created while the device is
    // missing or lost.
    if (!context->device)
        return DDI_RESULT_NO_DEVICE;
    if (context->devLost)
        return DDI_RESULT_LOST;
    return Dx9ShaderValidate(context, cmd.shaderId);
}

uint32_t Dx9ShaderApplyPass(Dx9Context* context, uint32_t shaderId, uint32_t pass, Dx9ShaderPassOut* out,
                            uint32_t* lastPass) {
    Dx9Shader* shader = Dx9ShaderGet(context, shaderId);
    const uint32_t passes = shader->GetPassCount();
    // *lastPass is not written on this path, so callers must look at the result first.
    if (!passes)
        return 0;
    *lastPass = pass + 1 == passes;
    return shader->ApplyPass(pass, out);
}

uint32_t Dx9ShaderBindVertexShader(Dx9Context* context, uint32_t shaderId, uint32_t drawFlags, uint32_t pass,
                                   uint32_t fvf, uint32_t dirLights, uint32_t pointLights,
                                   const Dx9ShaderDrawConst* drawConsts, uint32_t drawConstCount,
                                   uint32_t* registerMap) {
    // Unlike Dx9ShaderApplyPass, this never creates the shader; it must already be in the array.
    ASSERT_MSG(shaderId < context->shaderArray.size(), "shaderId < context->shaderArray.Count()");
    Dx9Shader* shader = context->shaderArray[shaderId];
    ASSERT_MSG(shader, "shader");
    Dx9ShaderVertexParams params{};
    shader->GetVertexParams(pass, &params);

    uint32_t flags = params.flags;
    // params.flags is held shifted down by 8, so the key bit 0x800 is 0x8 here.
    if (drawFlags & SHADER_DRAW_WRAPPED_LIGHTING)
        flags |= SHADER_VS_WRAPPED >> 8;
    uint32_t hazeMode = SHADER_HAZE_NONE;
    if (context->hazeEnabled && !(drawFlags & SHADER_DRAW_HAZE_OFF))
        hazeMode = context->hazeHeightEnabled ? SHADER_HAZE_HEIGHT : SHADER_HAZE_DISTANCE;
    // The key has room for 7 lights of each kind; an eighth must not wrap
    // the count to none.
    dirLights = std::min(dirLights, SHADER_MAX_LIGHTS);
    pointLights = std::min(pointLights, SHADER_MAX_LIGHTS);
    // With flags 0x8, no haze (2), one point light and two directional ones: 0x800 | 0x80 | 0x8 |
    // 0x2 = 0x88A.
    const uint32_t key = flags << 8 | hazeMode << 6 | pointLights << 3 | dirLights;

    Dx9ShaderConstMap constants{};
    SysD3d9VertexShader* vertexShader =
        Dx9ShaderCacheGetVertexShader(context->shaderCache, &constants, params.binaryId, key, fvf,
                                      params.texCoordCount, params.texCoords, context->skinningLimit);
    // registerMap is still unfilled here, so it means nothing to the caller after a 0.
    if (!vertexShader) {
        LogMsgLimited(LOG_SEVERITY_ERROR, __FILE__, __LINE__, "No vertex shader for key 0x%x, format 0x%x.", key,
                      fvf);
        return 0;
    }
    if (vertexShader != context->currentVertexShader) {
        DX9_CHECK(context->device->SetVertexShader(vertexShader));
        context->currentVertexShader = vertexShader;
    }
    // currentFvf changes only once the declaration is set, so after a failure the next draw tries
    // again.
    if (fvf != context->currentFvf) {
        if (!Dx9FvfSet(context, fvf))
            return 0;
        context->currentFvf = fvf;
    }

    // Named constants the shader does not use keep this mark.
    for (uint32_t id = 0; id < SHADER_CONST_COUNT; ++id)
        registerMap[id] = SHADER_NO_REGISTER;
    for (uint32_t i = 0; i < constants.count; ++i) {
        const Dx9ShaderConstPair& pair = constants.pairs[i];
        // Named constants are only reported, for the caller to send. Higher ids are material
        // constants: pair id 57 is front-end id 3.
        if (pair.id < SHADER_CONST_COUNT) {
            registerMap[pair.id] = pair.reg;
            continue;
        }
        const float* value = MaterialConstValue(context, pair.id - SHADER_CONST_COUNT, drawConsts, drawConstCount);
        if (!value)
            continue;
        // The high half of the word is the register count: 0x10005 means register 5, count 1.
        const uint32_t reg = pair.reg & 0xFFFF;
        // Registers past the shadow (a binary shader's own layout) are sent
        // every time.
        if (reg < SHADER_MAX_VS_CONST) {
            float* shadow = context->vsConstants[reg];
            // Compares bits, not numbers, so 0.0 and -0.0 count as different and are sent.
            if (std::memcmp(shadow, value, 4 * sizeof(float)) == 0)
                continue;
            std::memcpy(shadow, value, 4 * sizeof(float));
        }
        DX9_CHECK(context->device->SetVertexShaderConstantF(reg, value, 1));
    }
    return 1;
}

uint32_t Dx9ShaderConstLookup(const char* name) {
    // Every named constant starts with this prefix, so other names skip the search.
    if (std::strncmp(name, "gr", 2) != 0)
        return SHADER_CONST_COUNT;
    const auto& rows = SortedConsts();
    const auto found = std::lower_bound(rows.begin(), rows.end(), name, [](const ConstRow& row, const char* key) {
        return std::strcmp(row.name, key) < 0;
    });
    // The search stops at the first name not below the key, which may be another one: grLightPt
    // lands on grLightPtDiffuse0 and gives SHADER_CONST_COUNT.
    return found != rows.end() && std::strcmp(found->name, name) == 0 ? found->id : SHADER_CONST_COUNT;
}

const char* Dx9ShaderConstName(uint32_t id) { return id < SHADER_CONST_COUNT ? CONST_NAMES[id] : nullptr; }

void Dx9ShaderShutdown(Dx9Context* context) {
    // Each destructor nulls its own slot but never resizes the array, so the loop stays valid.
    for (Dx9Shader*& shader : context->shaderArray)
        delete shader;
    // Only after the deletes, because the destructors still index the array.
    context->shaderArray.clear();
    Dx9ShaderCacheDestroy(context->shaderCache);
    context->shaderCache = nullptr;
}
