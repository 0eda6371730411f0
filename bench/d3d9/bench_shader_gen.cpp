// The vertex-shader generator and cache: making the device's vertex shaders
// for 1,000 distinct keys (lights, haze, lighting flags, vertex formats and
// texture-coordinate words) from an empty cache, against compiling the same
// shaders' listings with the graphics stand-in's assembler and handing them
// to the same device. Both sides end with the device's shader objects.
#include "engine/gr/dx9/dx9shadercache.h"
#include "engine/gr/dx9/dx9shadergen.h"
#include "sys/d3d9/d3d9.h"
#include "sys/d3d9/d3d9_testing.h"
#include "sys/d3d9/d3d9_shader.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Key {
    uint32_t key, fvf;
    std::vector<uint32_t> words;
};

constexpr uint32_t KEYS = 1000;

// Derives each key from its number i by dividing with different steps, so the fields change at
// different rates. The key bits fix i modulo 192; among numbers that agree there, the vertex
// format differs unless they are 960 apart, and then the words differ. All 1,000 are therefore
// distinct, which has to be checked again if a divisor, a table or KEYS changes.
const std::vector<Key>& Keys() {
    static const std::vector<Key> s_keys = [] {
        static const uint32_t s_fvfs[] = {0x112, 0x8016, 0x40242, 0x152, 0x8116};
        static const uint32_t s_words[][2] = {
            {0, 1}, {0x2228, 0}, {0x3b | 0x400 | 0x8000, 13}, {0x1a | 0x200, 0xFFFFFFFF}, {44 | 0x200, 0x18 | 0x20000}};
        std::vector<Key> keys;
        for (uint32_t i = 0; keys.size() < KEYS; ++i) {
            Key k;
            const uint32_t flags = (i / 7) % 4;   // diffuse, dual, facing
            // Flags of 0 become 0x100, the same as flags of 1, so that field is never empty. For i
            // = 100 the parts are 4, 0, 0, 0x200 and 0x800, giving 0xA04, with format 0x152 and
            // the single word 0.
            k.key = (i % 8) | ((i / 8) % 4) << 3 | ((i / 32) % 3) << 6 | (flags ? flags << 8 : 0x100) |
                    ((i / 96) % 2) << 11;
            k.fvf = s_fvfs[(i / 3) % 5];
            const auto& words = s_words[(i / 5) % 5];
            // Even numbers take only the first word of the pair, odd ones take both.
            k.words.assign(words, words + 1 + (i % 2));
            keys.push_back(k);
        }
        return keys;
    }();
    return s_keys;
}

// One device serves both cases. Without it there is nothing to measure, so failure ends the
// process rather than one case.
SysD3d9Device* Device() {
    static SysD3d9Device* s_device = [] {
        SysD3d9Device* device = SysD3d9TestingNullDevice(SYS_D3DCREATE_HARDWARE_VERTEXPROCESSING);
        if (!device) {
            std::fprintf(stderr, "bench_d3d9: no device\n");
            std::abort();
        }
        return device;
    }();
    return s_device;
}

void ShaderGen(benchmark::State& state, bool ours) {
    SysD3d9Device* device = Device();
    const std::vector<Key>& keys = Keys();
    // The peer's input: the listings of the very shaders the generator writes.
    std::vector<std::string> listings;
    // The listings are made before timing starts, with the same arguments the cache is given
    // below, so the peer is charged only for assembling and creating.
    if (!ours) {
        std::vector<uint32_t> tokens;
        std::vector<Dx9ShaderConstPair> constants;
        for (const Key& k : keys) {
            Dx9ShaderGenerate(&tokens, &constants, k.key, k.fvf, uint32_t(k.words.size()), k.words.data(), 67);
            listings.push_back(SysD3d9Disassemble(tokens.data(), tokens.size()));
        }
    }
    size_t made = 0;
    for (auto _ : state) {
        if (ours) {
            // A new cache for every iteration makes each lookup a miss; one kept across iterations
            // would only measure hits after the first. Destroying it is timed too, as is the
            // peer's Release.
            Dx9ShaderCache* cache = Dx9ShaderCacheCreate(device);
            Dx9ShaderConstMap constants{};
            for (const Key& k : keys)
                made += Dx9ShaderCacheGetVertexShader(cache, &constants, SHADER_NO_REGISTER, k.key, k.fvf,
                                                      uint32_t(k.words.size()), k.words.data(), 67) != nullptr;
            Dx9ShaderCacheDestroy(cache);
        } else {
            std::vector<uint32_t> tokens;
            std::string error;
            for (const std::string& listing : listings) {
                tokens.clear();
                SysD3d9VertexShader* shader = nullptr;
                // Creation is tried only if assembly succeeded, and a negative result means
                // failure. A shader is counted and released only when both steps worked.
                if (SysD3d9Assemble(listing.c_str(), &tokens, &error) &&
                    device->CreateVertexShader(tokens.data(), &shader) >= 0) {
                    ++made;
                    shader->Release();
                }
            }
        }
    }
    // Each iteration must make all 1,000 shaders, so three iterations must count 3,000. A
    // shortfall on either side reports an error instead of a time that looks fast because work was
    // skipped.
    if (made != size_t(state.iterations()) * KEYS)
        state.SkipWithError("a shader was not made");
    state.SetItemsProcessed(int64_t(state.iterations()) * KEYS);
}

BENCHMARK_CAPTURE(ShaderGen, ours, true)->Name("shader_gen/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ShaderGen, peer, false)->Name("shader_gen/peer")->Unit(benchmark::kMillisecond);

}  // namespace
