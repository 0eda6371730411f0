// Writers of the binary shader content that material files carry and that
// no tool here makes, for the tests and fuzz seeds of the binary shaders:
// shader records and whole DX9S chunks, laid out as the reader expects.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A shader record of these tokens and constants (name, register word).
std::vector<uint8_t> Dx9TestShaderRecord(const std::vector<uint32_t>& tokens,
                                         const std::vector<std::pair<std::string, uint32_t>>& constants = {});
// Tokens of a listing in the stand-in's assembler syntax.
std::vector<uint32_t> Dx9TestAssemble(const char* listing);

struct Dx9TestSamplerBlock {
    uint32_t layer;
    std::vector<uint32_t> program;   // a sampler-state program
};
struct Dx9TestPass {
    std::vector<uint32_t> renderStates = {0, 0};
    std::vector<uint32_t> samplers;   // sampler-block indices
    uint32_t pixelShader = 0;
    uint32_t vertexShader = 0xFFFFFFFF;
    std::vector<uint32_t> texCoords;
    std::vector<uint32_t> transforms;   // one per coordinate
    uint32_t vsFlags = 0;
    uint32_t passFlags = 0;
};
struct Dx9TestTechnique {
    std::string name;
    uint16_t minVs = 0, minPs = 0;
    std::vector<Dx9TestPass> passes;
};
struct Dx9TestChunk {
    std::vector<Dx9TestSamplerBlock> samplers;
    std::vector<std::vector<uint8_t>> shaders;   // records
    std::vector<Dx9TestTechnique> techniques;
};
std::vector<uint8_t> Dx9TestChunkBytes(const Dx9TestChunk& chunk);
