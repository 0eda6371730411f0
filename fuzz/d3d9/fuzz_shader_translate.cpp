// Shader bytecode from downloaded material chunks, through the checker and
// the GLSL translator; what the translator writes is compiled on a headless
// context when one can be made (ZV_FUZZ_GL=0 leaves the compiler out, for
// runs that want the translator's speed alone).
#include "sys/d3d9/d3d9_shader.h"
#include "sys/d3d9/gl/d3d9_glsl.h"
#include "sys/d3d9/gl/d3d9_glsl_testing.h"
#include "testing/fuzz_input.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

SysD3d9GlslProbe* Probe() {
    static SysD3d9GlslProbe* s_probe = [] {
        const char* gl = std::getenv("ZV_FUZZ_GL");
        std::string why;
        setenv("LP_NUM_THREADS", "1", 0);
        return gl && !std::strcmp(gl, "0") ? nullptr : SysD3d9GlslProbeCreate(&why);
    }();
    return s_probe;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte picks the key; the rest are the tokens, exactly as
    // many as whole words came, so the sanitizer sees any read past them.
    FuzzReader in{data, size};
    SysD3d9GlslKey key = {};
    const uint8_t choice = in.Byte();
    key.samplerKinds = choice & 0x3F ? 0x55555555u * (choice & 3) ^ (choice >> 2) : 0;
    key.projected = choice >> 6 ? 0xFFu >> (choice & 7) : 0;
    std::vector<uint32_t> tokens((size - (size ? 1 : 0)) / 4);
    for (uint32_t& t : tokens)
        t = in.Word32();
    const uint32_t* stream = tokens.empty() ? nullptr : tokens.data();

    SysD3d9GlslShader shader;
    const bool ok = SysD3d9GlslTranslate(stream, uint32_t(tokens.size()), key, &shader);
    const bool checked = SysD3d9CheckShader(stream, tokens.size(), nullptr, nullptr) == SYS_D3D9_SHADER_OK;
    if (ok && !checked)
        FuzzFail("fuzz_shader_translate", "translated a stream the checker refuses", 0, 0);
    if (!ok) {
        if (shader.error.empty() || !shader.source.empty() || shader.samplersUsed || !shader.inputs.empty())
            FuzzFail("fuzz_shader_translate", "a refusal without its reason or with output", 0, 0);
        return 0;
    }
    if (shader.source.rfind("#version 330 core\n", 0) != 0 || shader.source.size() > (1u << 20))
        FuzzFail("fuzz_shader_translate", "source outside the contract", uint32_t(shader.source.size()), 0);
    if (shader.samplersUsed >> 16 || shader.inputs.size() > 16)
        FuzzFail("fuzz_shader_translate", "samplers or inputs beyond the stage's", shader.samplersUsed,
                 uint32_t(shader.inputs.size()));
    if (SysD3d9GlslProbe* probe = Probe()) {
        SysD3d9GlslProbeDraw draw;
        draw.compileOnly = true;
        (tokens[0] >> 16 == 0xFFFF ? draw.pixel : draw.vertex) = shader.source.c_str();
        std::string log;
        float pixel[4];
        if (!SysD3d9GlslProbeRun(probe, draw, pixel, &log)) {
            std::fprintf(stderr, "%s\n%s\n", shader.source.c_str(), log.c_str());
            FuzzFail("fuzz_shader_translate", "translation the compiler refuses", 0, 0);
        }
    }
    return 0;
}
