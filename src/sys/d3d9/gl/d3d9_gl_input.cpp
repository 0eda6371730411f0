// Vertex formats and declarations as OpenGL attribute arrays.
#include "sys/d3d9/gl/d3d9_gl_internal.h"

#include <algorithm>

namespace d3d9gl {

namespace {

// Turns the two Direct3D ways of describing a vertex, an FVF word and a declaration, into one
// table of attributes indexed by the LOC_ numbers, and turns single entries of such a table into
// OpenGL attribute pointers. An FVF word carries no offsets, so its fields are walked in a fixed
// order with a running byte offset, while a declaration names stream, type and offset itself and
// is searched by usage. Both routes also fill texSize with the component count of each coordinate
// set, 0 for an absent one. The constants here are declaration type numbers, the same ones
// PointAttribute switches on.
constexpr uint8_t FLOAT1 = 0, FLOAT2 = 1, FLOAT3 = 2, FLOAT4 = 3, COLOR = 4, UBYTE4 = 5;

// Stream is 0 because an FVF vertex lies in one stream. The offset moves on by the size of the
// type, so calls must follow the order of the fields in memory.
void Put(Attribute* attributes, uint32_t location, uint8_t type, uint32_t* offset) {
    attributes[location] = {0, type, uint16_t(*offset)};
    *offset += SysD3d9DeclTypeSize(type);
}

}   // namespace

void FvfAttributes(uint32_t fvf, Attribute* attributes, uint8_t* texSize) {
    // A default Attribute has stream -1, so each location not filled below counts as absent.
    for (uint32_t i = 0; i < LOC_COUNT; ++i)
        attributes[i] = {};
    std::memset(texSize, 0, 8);
    uint32_t offset = 0;
    const uint32_t position = fvf & SYS_D3DFVF_POSITION_MASK;
    if (position == SYS_D3DFVF_XYZRHW || position == SYS_D3DFVF_XYZW) {
        Put(attributes, LOC_POSITION, FLOAT4, &offset);
    } else if (position) {
        Put(attributes, LOC_POSITION, FLOAT3, &offset);
        // The XYZBn codes go up in steps of two from XYZB1 = 6, so 6 gives 1 beta and 14 gives 5.
        // The test keeps plain XYZ, which is 2, from wrapping below zero.
        uint32_t betas = position >= SYS_D3DFVF_XYZB1 ? (position - 4) / 2 : 0;
        const bool lastIndices = fvf & (SYS_D3DFVF_LASTBETA_UBYTE4 | SYS_D3DFVF_LASTBETA_D3DCOLOR);
        // With a LASTBETA flag the last beta holds packed indices instead of a weight. XYZB4 with
        // LASTBETA_UBYTE4 gives 3 weights at offset 12 and the indices at offset 24.
        const uint32_t weights = lastIndices && betas ? betas - 1 : betas;
        if (weights) {
            // An attribute holds at most four floats, but the offset below still passes over all
            // the weights, so that five of them do not shift the later fields.
            attributes[LOC_BLENDWEIGHT] = {0, uint8_t(std::min<uint32_t>(weights, 4) - 1), uint16_t(offset)};
            offset += 4 * weights;
        }
        if (lastIndices && betas)
            Put(attributes, LOC_BLENDINDICES, fvf & SYS_D3DFVF_LASTBETA_D3DCOLOR ? COLOR : UBYTE4, &offset);
    }
    if (fvf & SYS_D3DFVF_NORMAL)
        Put(attributes, LOC_NORMAL, FLOAT3, &offset);
    if (fvf & SYS_D3DFVF_PSIZE)
        Put(attributes, LOC_PSIZE, FLOAT1, &offset);
    if (fvf & SYS_D3DFVF_DIFFUSE)
        Put(attributes, LOC_COLOR0, COLOR, &offset);
    if (fvf & SYS_D3DFVF_SPECULAR)
        Put(attributes, LOC_COLOR1, COLOR, &offset);
    // The count field can hold more than the eight sets there are locations for.
    const uint32_t sets = std::min<uint32_t>((fvf & SYS_D3DFVF_TEXCOUNT_MASK) >> SYS_D3DFVF_TEXCOUNT_SHIFT, 8);
    for (uint32_t i = 0; i < sets; ++i) {
        static const uint8_t s_types[4] = {FLOAT2, FLOAT3, FLOAT4, FLOAT1};
        static const uint8_t s_sizes[4] = {2, 3, 4, 1};
        // Two bits per set from bit 16 up, and the codes are not in order of size: 0 means two
        // floats, 1 three, 2 four and 3 one.
        const uint32_t code = (fvf >> (16 + 2 * i)) & 3;
        texSize[i] = s_sizes[code];
        Put(attributes, LOC_TEXCOORD0 + i, s_types[code], &offset);
    }
}

// The first match wins, and the result points into the caller's array. The stream test also passes
// over the end marker, whose stream is 0xFF.
const SysD3d9VertexElement* FindElement(const SysD3d9VertexElement* elements, uint32_t count, uint8_t usage,
                                        uint8_t index) {
    for (uint32_t i = 0; i < count; ++i)
        if (elements[i].Usage == usage && elements[i].UsageIndex == index && elements[i].Stream < SYS_D3D9_STREAMS)
            return &elements[i];
    return nullptr;
}

void DeclAttributes(const SysD3d9VertexElement* elements, uint32_t count, Attribute* attributes, uint8_t* texSize,
                    bool* pretransformed) {
    for (uint32_t i = 0; i < LOC_COUNT; ++i)
        attributes[i] = {};
    std::memset(texSize, 0, 8);
    *pretransformed = false;
    auto take = [&](uint32_t location, uint8_t usage, uint8_t index) {
        if (const SysD3d9VertexElement* e = FindElement(elements, count, usage, index)) {
            attributes[location] = {int8_t(e->Stream), e->Type, e->Offset};
            return true;
        }
        return false;
    };
    // A transformed position is looked for only when there is no plain one, so pretransformed
    // stays false for a declaration that has both.
    if (!take(LOC_POSITION, SYS_D3DDECLUSAGE_POSITION, 0))
        *pretransformed = take(LOC_POSITION, SYS_D3DDECLUSAGE_POSITIONT, 0);
    take(LOC_BLENDWEIGHT, SYS_D3DDECLUSAGE_BLENDWEIGHT, 0);
    take(LOC_BLENDINDICES, SYS_D3DDECLUSAGE_BLENDINDICES, 0);
    take(LOC_NORMAL, SYS_D3DDECLUSAGE_NORMAL, 0);
    take(LOC_PSIZE, SYS_D3DDECLUSAGE_PSIZE, 0);
    take(LOC_COLOR0, SYS_D3DDECLUSAGE_COLOR, 0);
    take(LOC_COLOR1, SYS_D3DDECLUSAGE_COLOR, 1);
    for (uint8_t i = 0; i < 8; ++i)
        if (take(LOC_TEXCOORD0 + i, SYS_D3DDECLUSAGE_TEXCOORD, i)) {
            const uint8_t type = attributes[LOC_TEXCOORD0 + i].type;
            // FLOAT1 to FLOAT4 are numbered 0 to 3, so FLOAT2 gives 1 + 1 = 2 components. Other
            // types count as four.
            texSize[i] = type <= FLOAT4 ? uint8_t(type + 1) : 4;
        }
}

// OpenGL records the buffer bound to GL_ARRAY_BUFFER at the time of the call, so the right one
// must be bound first; base is a byte offset into it.
void PointAttribute(GLuint location, uint8_t type, GLsizei stride, uintptr_t base) {
    const void* at = reinterpret_cast<const void*>(base);
    switch (type) {
    case 0:
    case 1:
    case 2:
    case 3:
        glVertexAttribPointer(location, type + 1, GL_FLOAT, GL_FALSE, stride, at);
        break;
    case 4:   // D3DCOLOR: bytes B, G, R, A
        // OpenGL accepts GL_BGRA as a size only for normalized data, so GL_TRUE is required here.
        glVertexAttribPointer(location, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, at);
        break;
    case 5:   // UBYTE4
        // Not normalized: a byte of 3 reaches the shader as 3.0, which is what an index needs.
        glVertexAttribPointer(location, 4, GL_UNSIGNED_BYTE, GL_FALSE, stride, at);
        break;
    case 6:   // SHORT2, SHORT4
    case 7:
        glVertexAttribPointer(location, type == 6 ? 2 : 4, GL_SHORT, GL_FALSE, stride, at);
        break;
    case 8:   // UBYTE4N
        glVertexAttribPointer(location, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at);
        break;
    case 9:   // SHORT2N, SHORT4N
    case 10:
        glVertexAttribPointer(location, type == 9 ? 2 : 4, GL_SHORT, GL_TRUE, stride, at);
        break;
    case 11:   // USHORT2N, USHORT4N
    case 12:
        glVertexAttribPointer(location, type == 11 ? 2 : 4, GL_UNSIGNED_SHORT, GL_TRUE, stride, at);
        break;
    case 13:   // UDEC3
        // The packed 2_10_10_10 types are not accepted with a size of 3, hence 4 for three values.
        glVertexAttribPointer(location, 4, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE, stride, at);
        break;
    case 14:   // DEC3N
        glVertexAttribPointer(location, 4, GL_INT_2_10_10_10_REV, GL_TRUE, stride, at);
        break;
    case 15:   // FLOAT16_2, FLOAT16_4
    case 16:
        glVertexAttribPointer(location, type == 15 ? 2 : 4, GL_HALF_FLOAT, GL_FALSE, stride, at);
        break;
    default:
        // With its array off, the location reads OpenGL's current constant value; the return keeps
        // it from being enabled below.
        glDisableVertexAttribArray(location);
        return;
    }
    glEnableVertexAttribArray(location);
}

}   // namespace d3d9gl
