// Shader bytecode to GLSL: the time to translate one shader of each kind
// the program meets (the generator's vertex shaders, material pixel shaders
// of shader model 1.x, post-processing and impostor shaders of 2.0). No
// library doing this job may be run here (the one packaged re-implements the
// platform's shader interface), so the cases have no peer: the table's
// absolute times are the result and no ratio line follows.
#include "sys/d3d9/d3d9_shader.h"
#include "sys/d3d9/gl/d3d9_glsl.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<uint32_t> Tokens(const char* text) {
    std::vector<uint32_t> tokens;
    std::string error;
    if (!SysD3d9Assemble(text, &tokens, &error)) {
        std::fprintf(stderr, "bench_d3d9: %s\n", error.c_str());
        std::abort();
    }
    return tokens;
}

void Translate(benchmark::State& state, const char* text, uint32_t kinds) {
    const std::vector<uint32_t> tokens = Tokens(text);
    const SysD3d9GlslKey key = {kinds, 0, 0};
    SysD3d9GlslShader shader;
    size_t bytes = 0;
    for (auto _ : state) {
        if (!SysD3d9GlslTranslate(tokens.data(), uint32_t(tokens.size()), key, &shader))
            state.SkipWithError(shader.error.c_str());
        bytes += shader.source.size();
        benchmark::DoNotOptimize(shader.source.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["glsl_bytes"] = double(bytes) / double(state.iterations() ? state.iterations() : 1);
}

// The generator's largest everyday shader: skinned, lit by a directional
// and a point light, fogged, with two coordinate sets.
const char* const s_generator =
    "vs_2_x\ndcl_position v0\ndcl_blendindices v1\ndcl_normal v2\ndcl_texcoord0 v7\ndcl_texcoord1 v8\n"
    "def c60, 768, 1, 0, 0.5\nmul r0.x, v1.z, c60.x\nmova a0.x, r0.x\nm4x3 r1.xyz, v0, c[a0.x + 53]\n"
    "mov r1.w, c60.y\nm4x4 oPos, r1, c4\nm3x3 r2.xyz, v2, c[a0.x + 53]\ndp3 r2.w, r2, r2\nrsq r2.w, r2.w\n"
    "mul r2.xyz, r2, r2.w\nmov r4, c9\ndp3 r3.x, r2, -c12\nmax r3.x, r3.x, c60.z\nmad r4, r3.x, c13, r4\n"
    "add r5, c14, -r1\ndp3 r5.w, r5, r5\nrsq r5.w, r5.w\nmul r5.xyz, r5, r5.w\ndp3 r6, r2, r5\nmax r6, r6, c60.z\n"
    "mul r6, r6, r5.w\nrcp r5.w, r5.w\nmul r6, r6, c14.w\nslt r7.x, r5.w, c15.w\nmul r6, r6, r7.x\n"
    "mad r4, r6, c15, r4\nmov oD0.xyz, r4\nmov oD0.w, c60.y\nm4x3 r8.xyz, r1, c16\nmad oFog, -r8.z, c11.z, c11.w\n"
    "mov oT0.xy, v7\nmov oT1.xy, v8\n";

const char* const s_material11 =
    "ps_1_1\ndef c7, 0.2125, 0.7154, 0.0721, 0\ntex t0\ntex t1\nmul r0, t0, t0.a\ndp3 r1, r0, c7\n"
    "lrp r0.rgb, t1.a, t1, r0\n+mov r0.a, c0.a\nmad_sat r1, r0, c1_bx2, 1-c2\ncnd r0, r0.a, r1, r0\n";

const char* const s_water14 =
    "ps_1_4\ndef c4, 0.25, 0.25, 0, 0\ntexld r0, t0\ntexcrd r1.rgb, t1\nbem r2.rg, c4, r0\nphase\n"
    "texld r2, r2\ntexld r3, r1.xyz_dz\ncnd r0, r3, r2, c1\nmul_x4 r0.rgb, r0, c2_x2\n+add_sat r0.a, r0, -c3\n";

const char* const s_post20 =
    "ps_2_0\ndcl t0.xy\ndcl t1\ndcl v0\ndcl_2d s0\ndcl_2d s1\ntexld r0, t0, s0\ntexld r1, t1, s1\n"
    "dp3 r2, r0, c0\nmul r3, r0, c1\nmad r3, r2, c2, r3\ncmp r4, r3, r0, r1\nlrp r5, c3.x, r4, r0\n"
    "pow r6.x, r5.x, c4.x\npow r6.y, r5.y, c4.x\npow r6.z, r5.z, c4.x\nmov r6.w, r5.w\nmul_sat r7, r6, v0\n"
    "mov oC0, r7\n";

}   // namespace

BENCHMARK_CAPTURE(Translate, vs_generator_skinned_lit/ours, s_generator, 0);
BENCHMARK_CAPTURE(Translate, ps_1_1_material/ours, s_material11, 0);
BENCHMARK_CAPTURE(Translate, ps_1_4_water/ours, s_water14, 0);
BENCHMARK_CAPTURE(Translate, ps_2_0_post/ours, s_post20, 0);
