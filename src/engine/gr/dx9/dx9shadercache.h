// The shader cache of a device context: the registry of the binary shaders
// materials carry, shared when identical and numbered with reference
// counts, and the vertex shaders made on the device, one per distinct
// (key, vertex format, binary shader, texture-coordinate words), wrapped
// from a binary shader or generated (dx9shadergen.h). Nothing reaches disk.
#pragma once

#include "engine/gr/dx9/dx9shader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class SysD3d9Device;
struct Dx9ShaderCache;

// A shader record as material files store it (little-endian words):
//   0 tag, 4 bytes after these 8, 8 token count, 12 offset of the tokens
//   (from field 12), 16 constant count, 20 offset of the register words
//   (from field 20), 24 offset of the name-offset table (from field 24);
//   each name offset counts from its own entry to a zero-terminated name.
struct Dx9ShaderRecord {
    std::vector<uint32_t> tokens;      // the version token first
    std::vector<uint32_t> registers;   // per constant: register, count << 16
    std::vector<std::string> names;
};
// Reads the record at `record`, every part of which must lie within the
// `available` bytes that follow: false for one that does not, or has no
// tokens or a name without its terminator.
bool Dx9ShaderRecordRead(const uint8_t* record, size_t available, Dx9ShaderRecord* out);

Dx9ShaderCache* Dx9ShaderCacheCreate(SysD3d9Device* device);
// Releases every device shader the cache made; null does nothing.
void Dx9ShaderCacheDestroy(Dx9ShaderCache* cache);

// Registers a record (its tokens checked against the device beforehand)
// and adds a reference: its id. Identical records share one id.
uint32_t Dx9ShaderCacheAddData(Dx9ShaderCache* cache, const Dx9ShaderRecord& record);
void Dx9ShaderCacheRelease(Dx9ShaderCache* cache, uint32_t id);
// Whether a registered id is a pixel shader.
bool Dx9ShaderCacheIsPixelShader(const Dx9ShaderCache* cache, uint32_t id);

// The device's pixel shader of a registered id (made on first use) and its
// constants map; null when the device refuses it.
SysD3d9PixelShader* Dx9ShaderCacheGetPixelShader(Dx9ShaderCache* cache, uint32_t id, Dx9ShaderConstMap* constants);
// The vertex shader for a draw: the registered binary shader binaryId, or
// with SHADER_NO_REGISTER one generated for the key, format and
// texture-coordinate words. Null only when the device refuses even the
// simplest shader.
SysD3d9VertexShader* Dx9ShaderCacheGetVertexShader(Dx9ShaderCache* cache, Dx9ShaderConstMap* constants,
                                                   uint32_t binaryId, uint32_t key, uint32_t fvf,
                                                   uint32_t texCoordCount, const uint32_t* texCoords,
                                                   uint32_t boneCount);

// For tests and the benchmark: vertex-shader entries alive, and the tokens
// the generator wrote last.
uint32_t Dx9ShaderCacheEntryCount(const Dx9ShaderCache* cache);
const uint32_t* Dx9ShaderCacheTokens(const Dx9ShaderCache* cache, uint32_t* count);
