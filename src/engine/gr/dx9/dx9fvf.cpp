/*
 * Translates vertex format words into Direct3D formats, vertex sizes and declaration entries, and
 * binds the result on a device. One table of elements drives all three translations, and its row
 * order decides the byte offsets. A GR_FVF word passes through Dx9FvfFromGr first; the other
 * functions take the Direct3D word it gives. Dx9FvfSet keeps the declarations it makes in the
 * context's hash table until Dx9FvfReleaseDecls empties it.
 */
#include "engine/gr/dx9/dx9fvf.h"

#include "core/error/error.h"
#include "engine/gr/dx9/dx9bind.h"
#include "engine/gr/dx9/dx9context.h"

namespace {

constexpr uint32_t SEPARATE_VECTORS = GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT;
constexpr uint32_t D3D_SEPARATE_VECTORS = SYS_D3DFVF_NORMAL | D3DFVF_TANGENT | D3DFVF_BITANGENT;
constexpr uint32_t TEXCOORD_SET_BYTES = 8;
// The count field can hold more than eight, so Dx9FvfDeclElements checks against this before it
// writes the sets.
constexpr uint32_t TEXCOORD_SETS = 8;

// The elements of a vertex, in the order the front end lays them out in
// memory. A Direct3D format holds the element when (format & d3dMask) ==
// d3dValue; a GR_FVF word holds it when it has grBit, and then adds d3dBits.
// An element of several declaration entries (the packed frame) repeats its
// type with the usages in turn.
struct Element {
    uint32_t grBit;
    uint32_t d3dBits;
    uint32_t d3dMask, d3dValue;
    uint8_t type;
    uint8_t entries;
    uint8_t usages[3];
};

constexpr Element ELEMENTS[] = {
    {GR_FVF_POSITION, SYS_D3DFVF_XYZ, SYS_D3DFVF_XYZ, SYS_D3DFVF_XYZ, SYS_D3DDECLTYPE_FLOAT3, 1,
     {SYS_D3DDECLUSAGE_POSITION}},
    // With the position it makes XYZB1 with the last beta a D3DCOLOR.
    {GR_FVF_GROUP, DX9_FVF_XYZ_GROUP & ~SYS_D3DFVF_XYZ, SYS_D3DFVF_POSITION_MASK, SYS_D3DFVF_XYZB1,
     SYS_D3DDECLTYPE_D3DCOLOR, 1, {SYS_D3DDECLUSAGE_BLENDINDICES}},
    {GR_FVF_NORMAL, SYS_D3DFVF_NORMAL, SYS_D3DFVF_NORMAL, SYS_D3DFVF_NORMAL, SYS_D3DDECLTYPE_FLOAT3, 1,
     {SYS_D3DDECLUSAGE_NORMAL}},
    {GR_FVF_DIFFUSE, SYS_D3DFVF_DIFFUSE, SYS_D3DFVF_DIFFUSE, SYS_D3DFVF_DIFFUSE, SYS_D3DDECLTYPE_D3DCOLOR, 1,
     {SYS_D3DDECLUSAGE_COLOR}},
    {GR_FVF_TANGENT, D3DFVF_TANGENT, D3DFVF_TANGENT, D3DFVF_TANGENT, SYS_D3DDECLTYPE_FLOAT3, 1,
     {SYS_D3DDECLUSAGE_TANGENT}},
    {GR_FVF_BITANGENT, D3DFVF_BITANGENT, D3DFVF_BITANGENT, D3DFVF_BITANGENT, SYS_D3DDECLTYPE_FLOAT3, 1,
     {SYS_D3DDECLUSAGE_BINORMAL}},
    {GR_FVF_TANGENT_FRAME, D3DFVF_TANGENT_FRAME, D3DFVF_TANGENT_FRAME, D3DFVF_TANGENT_FRAME,
     SYS_D3DDECLTYPE_D3DCOLOR, 3, {SYS_D3DDECLUSAGE_NORMAL, SYS_D3DDECLUSAGE_TANGENT, SYS_D3DDECLUSAGE_BINORMAL}},
};

// Memory order is ascending bit order: the table must not drift from it.
constexpr bool InBitOrder() {
    // Each row is compared with the one before it; <= also rejects a repeated bit.
    for (size_t i = 1; i < sizeof(ELEMENTS) / sizeof(ELEMENTS[0]); ++i)
        if (ELEMENTS[i].grBit <= ELEMENTS[i - 1].grBit)
            return false;
    return true;
}
static_assert(InBitOrder(), "vertex elements lie in ascending GR_FVF bit order");

uint32_t TexCoordSets(uint32_t d3dFvf) {
    return (d3dFvf & SYS_D3DFVF_TEXCOUNT_MASK) >> SYS_D3DFVF_TEXCOUNT_SHIFT;
}

// Compares a masked field because position kinds are values, not single flags. XYZB1 (0x006)
// includes the bit of XYZ (0x002), so 0x8006 holds both position and group, while 0x0002 fails the
// group's row.
bool Holds(const Element& element, uint32_t d3dFvf) { return (d3dFvf & element.d3dMask) == element.d3dValue; }

void CheckVectors(uint32_t d3dFvf) {
    ASSERT_MSG(!(d3dFvf & D3DFVF_TANGENT_FRAME) || !(d3dFvf & D3D_SEPARATE_VECTORS),
               "!(fvf & D3DFVF_TANGENT_FRAME) || !(fvf & (D3DFVF_NORMAL | D3DFVF_TANGENT | D3DFVF_BITANGENT))");
}

}  // namespace

uint32_t Dx9FvfFromGr(uint32_t grFvf) {
    // Without a position the group's bits would leave 0x004 in the position field, which Direct3D
    // reads as XYZRHW, an already transformed position.
    ASSERT_MSG(!(grFvf & GR_FVF_GROUP) || (grFvf & GR_FVF_POSITION), "currFlag");
    if (grFvf & GR_FVF_TANGENT_FRAME)
        ASSERT_MSG(!(grFvf & SEPARATE_VECTORS), "!(grfvf & (GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT))");
    uint32_t d3dFvf = 0;
    // Bits without a row are dropped. For the sets below, 0x0501 gives sets = 5 with 29 leading
    // zeros, so 32 - 29 = 3 sets are counted. Zero is tested first because __builtin_clz(0) is
    // undefined.
    for (const Element& element : ELEMENTS)
        if (grFvf & element.grBit)
            d3dFvf |= element.d3dBits;
    // Sets are used from set 0 up; a gap still takes its place.
    if (uint32_t sets = (grFvf & GR_FVF_TEXCOORD_MASK) >> 8)
        d3dFvf |= uint32_t(32 - __builtin_clz(sets)) << SYS_D3DFVF_TEXCOUNT_SHIFT;
    return d3dFvf;
}

// An element counts once per entry, so the packed frame is 3 * 4 = 12 bytes. Format 0x8216 comes
// to 12 + 4 + 12 + 2 * 8 = 44.
uint32_t Dx9FvfVertexSize(uint32_t d3dFvf) {
    uint32_t size = 0;
    for (const Element& element : ELEMENTS)
        if (Holds(element, d3dFvf))
            size += element.entries * SysD3d9DeclTypeSize(element.type);
    return size + TexCoordSets(d3dFvf) * TEXCOORD_SET_BYTES;
}

uint32_t Dx9FvfDeclElements(uint32_t d3dFvf, SysD3d9VertexElement* elements) {
    CheckVectors(d3dFvf);
    uint32_t count = 0;
    uint16_t offset = 0;
    // The offset is the sum of the sizes added so far, so the order of the calls is the memory
    // layout. GR format 0x0341 gives the position at 0, the frame at 12, 16 and 20, and two sets
    // at 24 and 32.
    auto add = [&](uint8_t type, uint8_t usage, uint8_t usageIndex) {
        elements[count++] = {0, offset, type, SYS_D3DDECLMETHOD_DEFAULT, usage, usageIndex};
        offset = uint16_t(offset + SysD3d9DeclTypeSize(type));
    };
    for (const Element& element : ELEMENTS)
        if (Holds(element, d3dFvf))
            for (uint8_t i = 0; i < element.entries; ++i)
                add(element.type, element.usages[i], 0);
    const uint32_t sets = TexCoordSets(d3dFvf);
    ASSERT(sets <= TEXCOORD_SETS);
    for (uint32_t set = 0; set < sets; ++set)
        add(SYS_D3DDECLTYPE_FLOAT2, SYS_D3DDECLUSAGE_TEXCOORD, uint8_t(set));
    // The count is not advanced here, so the array needs room for one entry more than the value
    // returned.
    elements[count] = SYS_D3DDECL_END;
    return count;
}

bool Dx9FvfSet(Dx9Context* context, uint32_t d3dFvf) {
    ASSERT_MSG(context->device, "context->device");
    if (!(d3dFvf & DX9_FVF_EXTENDED)) {
        DX9_CHECK(context->device->SetFVF(d3dFvf));
        return true;
    }
    // A slot count of zero means the table was never set up, which must happen before the lookup.
    if (!context->vertexDecls.SlotCount())
        context->vertexDecls.Initialize(&Dx9VertexDecl::m_hashLink);
    Dx9VertexDecl* found = context->vertexDecls.Find(THashKeyVal<uint32_t>(d3dFvf));
    if (!found) {
        SysD3d9VertexElement elements[DX9_DECL_MAX_ELEMENTS];
        Dx9FvfDeclElements(d3dFvf, elements);
        SysD3d9VertexDecl* decl = nullptr;
        // Leaves before anything enters the table, so the next call with this format tries again.
        if (SysD3d9Failed(context->device->CreateVertexDeclaration(elements, &decl)) || !decl)
            return false;
        // The node takes over the reference CreateVertexDeclaration returned; Dx9FvfReleaseDecls
        // gives it back.
        found = new Dx9VertexDecl;
        found->m_key = d3dFvf;
        found->decl = decl;
        context->vertexDecls.Add(found, THashKeyVal<uint32_t>::GetHash(d3dFvf));
    }
    DX9_CHECK(context->device->SetVertexDeclaration(found->decl));
    return true;
}

void Dx9FvfReleaseDecls(Dx9Context* context) {
    if (!context->vertexDecls.SlotCount())
        return;
    // The loop ends because deleting a node takes it off the list, so Head() moves on to the next.
    while (Dx9VertexDecl* node = context->vertexDecls.Head()) {
        node->decl->Release();
        delete node;   // its links unlink themselves
    }
}
