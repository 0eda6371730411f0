/*
 * Writes binary shader content into a byte vector, front to back. Each writer puts down a fixed
 * header with zeros where offsets and the total size belong, keeps the positions of those fields,
 * appends the data and then patches the fields. An offset counts from its own field, so a finished
 * shader record can be copied into a chunk unchanged. Nothing is checked here, which lets tests
 * write content that the reader must refuse.
 */
#include "engine/gr/dx9/dx9shader_testing.h"

#include "sys/d3d9/d3d9_shader.h"

#include <cstring>

namespace {

constexpr uint32_t TAG_DX9S = 0x53395844, TAG_TECH = 0x48434554, TAG_PASS = 0x53534150, TAG_SHADER = 0x52444853;

// A growing blob whose relative offsets are patched once their targets
// are placed.
struct Blob {
    std::vector<uint8_t> bytes;

    size_t Size() const { return bytes.size(); }
    // Returns the position of the new word rather than a pointer, because later growth may move
    // the buffer.
    size_t Word(uint32_t value) {
        const size_t at = bytes.size();
        bytes.resize(at + 4);
        std::memcpy(&bytes[at], &value, 4);
        return at;
    }
    void Put(size_t at, uint32_t value) { std::memcpy(&bytes[at], &value, 4); }
    // The field at `field` points at `target`, counted from the field.
    void Link(size_t field, size_t target) { Put(field, uint32_t(target - field)); }
    size_t Words(const std::vector<uint32_t>& words) {
        const size_t at = bytes.size();
        for (uint32_t word : words)
            Word(word);
        return at;
    }
    // Pads with zeros to a multiple of four, so that whatever follows starts on a word boundary: a
    // six-byte name takes eight bytes.
    size_t Bytes(const std::vector<uint8_t>& data) {
        const size_t at = bytes.size();
        bytes.insert(bytes.end(), data.begin(), data.end());
        while (bytes.size() % 4)
            bytes.push_back(0);
        return at;
    }
};

}  // namespace

std::vector<uint8_t> Dx9TestShaderRecord(const std::vector<uint32_t>& tokens,
                                         const std::vector<std::pair<std::string, uint32_t>>& constants) {
    Blob b;
    b.Word(TAG_SHADER);
    // The size is known only at the end, so a zero holds its place until the last Put.
    const size_t size = b.Word(0);
    b.Word(uint32_t(tokens.size()));
    const size_t tokenField = b.Word(0);
    b.Word(uint32_t(constants.size()));
    const size_t registerField = b.Word(0);
    const size_t nameField = b.Word(0);
    // The token field is at byte 12 and the tokens start after the seven header words at byte 28,
    // so the field receives 16.
    b.Link(tokenField, b.Words(tokens));
    std::vector<uint32_t> registers;
    for (const auto& constant : constants)
        registers.push_back(constant.second);
    b.Link(registerField, b.Words(registers));
    // The name table is reserved as zeros before any name is written, which keeps its slots
    // contiguous. Each slot is then linked from its own position, not from the start of the table.
    const size_t table = b.Words(std::vector<uint32_t>(constants.size()));
    b.Link(nameField, table);
    for (size_t i = 0; i < constants.size(); ++i) {
        std::vector<uint8_t> name(constants[i].first.begin(), constants[i].first.end());
        name.push_back(0);
        b.Link(table + 4 * i, b.Bytes(name));
    }
    // The size leaves out the tag and the size word itself: a record without tokens or constants
    // is 28 bytes long and stores 20.
    b.Put(size, uint32_t(b.Size() - 8));
    return b.bytes;
}

std::vector<uint32_t> Dx9TestAssemble(const char* listing) {
    std::vector<uint32_t> tokens;
    std::string error;
    // A listing that fails to assemble gives an empty vector and the error text is dropped, so
    // callers see a failure only by the missing tokens.
    if (!SysD3d9Assemble(listing, &tokens, &error))
        tokens.clear();
    return tokens;
}

std::vector<uint8_t> Dx9TestChunkBytes(const Dx9TestChunk& chunk) {
    Blob b;
    b.Word(TAG_DX9S);
    const size_t size = b.Word(0);
    b.Word(uint32_t(chunk.samplers.size()));
    const size_t samplerField = b.Word(0);
    b.Word(uint32_t(chunk.shaders.size()));
    const size_t shaderField = b.Word(0);
    b.Word(uint32_t(chunk.techniques.size()));
    const size_t techniqueField = b.Word(0);

    const size_t samplerTable = b.Words(std::vector<uint32_t>(chunk.samplers.size()));
    b.Link(samplerField, samplerTable);
    for (size_t i = 0; i < chunk.samplers.size(); ++i) {
        // A sampler block is three words: layer, program length and the offset of the program,
        // which is written right behind it.
        const size_t block = b.Word(chunk.samplers[i].layer);
        b.Word(uint32_t(chunk.samplers[i].program.size()));
        const size_t wordsField = b.Word(0);
        b.Link(wordsField, b.Words(chunk.samplers[i].program));
        b.Link(samplerTable + 4 * i, block);
    }
    const size_t shaderTable = b.Words(std::vector<uint32_t>(chunk.shaders.size()));
    b.Link(shaderField, shaderTable);
    // The records keep their inner offsets when copied, since those count from fields that move
    // along with their targets.
    for (size_t i = 0; i < chunk.shaders.size(); ++i)
        b.Link(shaderTable + 4 * i, b.Bytes(chunk.shaders[i]));

    const size_t techniqueTable = b.Words(std::vector<uint32_t>(chunk.techniques.size()));
    b.Link(techniqueField, techniqueTable);
    for (size_t t = 0; t < chunk.techniques.size(); ++t) {
        const Dx9TestTechnique& technique = chunk.techniques[t];
        const size_t at = b.Word(TAG_TECH);
        b.Word(28 - 8);
        const size_t nameField = b.Word(0);
        // ReadChunk does not look at this word of the technique.
        b.Word(0);
        b.Word(uint32_t(technique.passes.size()));
        const size_t passField = b.Word(0);
        // The vertex version takes the low half and the pixel version the high half: 0x0300 and
        // 0x0200 give 0x02000300.
        b.Word(uint32_t(technique.minVs) | uint32_t(technique.minPs) << 16);
        b.Link(techniqueTable + 4 * t, at);
        std::vector<uint8_t> name(technique.name.begin(), technique.name.end());
        name.push_back(0);
        b.Link(nameField, b.Bytes(name));
        const size_t passTable = b.Words(std::vector<uint32_t>(technique.passes.size()));
        b.Link(passField, passTable);
        for (size_t p = 0; p < technique.passes.size(); ++p) {
            const Dx9TestPass& pass = technique.passes[p];
            const size_t record = b.Word(TAG_PASS);
            // The pass record is thirteen words, 52 bytes, and its size again leaves out the first
            // two.
            b.Word(52 - 8);
            b.Word(uint32_t(pass.renderStates.size()));
            const size_t rsField = b.Word(0);
            b.Word(uint32_t(pass.samplers.size()));
            const size_t samplersField = b.Word(0);
            b.Word(pass.pixelShader);
            b.Word(pass.vertexShader);
            // This one count serves both coordinates and transforms, so a pass needs as many
            // transforms as coordinates for the reader to find them.
            b.Word(uint32_t(pass.texCoords.size()));
            const size_t texField = b.Word(0);
            const size_t transformField = b.Word(0);
            b.Word(pass.vsFlags);
            b.Word(pass.passFlags);
            b.Link(passTable + 4 * p, record);
            b.Link(rsField, b.Words(pass.renderStates));
            b.Link(samplersField, b.Words(pass.samplers));
            b.Link(texField, b.Words(pass.texCoords));
            b.Link(transformField, b.Words(pass.transforms));
        }
    }
    b.Put(size, uint32_t(b.Size() - 8));
    return b.bytes;
}
