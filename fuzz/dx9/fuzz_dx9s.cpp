// The Direct3D 9 shader chunk of material files, which comes with
// downloaded content: a binary shader is made from it on the recording
// device, and every pass it offers is applied and its vertex shader bound,
// as a draw would. Whatever the chunk holds, nothing may assert, read out of
// bounds or hand the device something it refuses fatally.
#include "core/error/error.h"
#include "engine/gr/device/ddi.h"
#include "engine/gr/dx9/dx9_testing.h"
#include "engine/gr/dx9/dx9access.h"
#include "engine/gr/dx9/dx9context.h"
#include "engine/gr/dx9/dx9ddi.h"
#include "engine/gr/dx9/dx9shader.h"
#include "engine/gr/dx9/dx9shaderbinary.h"
#include "engine/gr/dx9/dx9shadercache.h"
#include "sys/d3d9/d3d9_config.h"
#include "sys/d3d9/d3d9_record.h"
#include "sys/d3d9/d3d9_testing.h"
#include "testing/fuzz_input.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t CONTEXT = 1;

const uint8_t* s_chunk = nullptr;
uint32_t s_bytes = 0;
const uint32_t s_transforms[3] = {7, 8, 9};

template <class P>
void Send(P packet) {
    packet.header = {uint32_t(sizeof(P)), P::TYPE};
    Dx9DdiProcess(CONTEXT, uint32_t(sizeof(P)), reinterpret_cast<const uint8_t*>(&packet));
}

Dx9Context* Context() {
    static Dx9Context* s_context = [] {
        ErrorSetAssertHandler(FuzzAbortOnAssert);
        SysD3d9Config config;
        SysD3d9DefaultConfig(&config);
        config.strict = false;
        SysD3d9TestingStart(&config);
        Dx9FakeFrontEndReset();
        Dx9FakeFrontEndSetMode(1);   // hidden
        Dx9FakeFrontEndSetMetric(10, 8);
        Dx9FakeFrontEndSetMetric(11, 8);
        Dx9FakeFrontEndSetMetric(12, 1);      // anisotropic samplers
        Dx9FakeFrontEndSetMetric(19, 0x8);    // at 16
        DdiCmdCreateContext create{};
        create.accessors.Set(Dx9FakeFrontEndTable());
        Send(create);
        DdiCmdApplySettings update{};
        update.changeMask = 0x7FFFF;
        Send(update);

        static GrDdiAccessors s_table = *Dx9FakeFrontEndTable();
        s_table.IGrShaderIsBinary = [](uint32_t) -> uint32_t { return 1; };
        s_table.IGrShaderGetBinary = [](uint32_t, uint32_t, uint32_t* bytes, uint32_t* flags, uint32_t* count,
                                        const uint32_t** transforms) -> const void* {
            *bytes = s_bytes;
            *flags = 0x1000;
            *count = 3;
            *transforms = s_transforms;
            return s_chunk;
        };
        Dx9AccessSet(&s_table);
        Dx9Context* context = Dx9ContextGet(CONTEXT);
        if (!context || !context->device || !context->shaderCache)
            FuzzFail("fuzz_dx9s", "no device", 0, 0);
        return context;
    }();
    return s_context;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Dx9Context* context = Context();
    // The chunk in memory of its own, so that a read past it is seen.
    std::vector<uint8_t> chunk(data, data + size);
    s_chunk = chunk.data();
    s_bytes = uint32_t(size);

    Dx9Shader* shader = Dx9ShaderBinaryCreate(context, 1);
    const uint32_t passes = shader->GetPassCount();
    if (passes && !shader->IsValid())
        FuzzFail("fuzz_dx9s", "passes without a technique", passes, 0);
    for (uint32_t pass = 0; pass < passes; ++pass) {
        Dx9ShaderPassOut out{};
        shader->ApplyPass(pass, &out);
        if (out.samplerCount > SHADER_MAX_STAGES || out.texCoordCount > 7)
            FuzzFail("fuzz_dx9s", "pass outputs", out.samplerCount, out.texCoordCount);
        uint32_t registerMap[SHADER_CONST_COUNT];
        for (uint32_t fvf : {0x112u, 0x8016u, 0x40242u})
            Dx9ShaderBindVertexShader(context, 1, 0, pass, fvf, 2, 1, nullptr, 0, registerMap);
    }
    delete shader;
    // Each input starts from an empty cache, so that runs do not pile up
    // the vertex shaders of every key ever seen.
    Dx9ShaderCacheDestroy(context->shaderCache);
    context->shaderCache = Dx9ShaderCacheCreate(context->device);
    context->currentVertexShader = nullptr;
    SysD3d9ClearLog();
    return 0;
}
