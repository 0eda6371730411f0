/*
 * Checks the format translation against a separate statement of the vertex layout, then the
 * binding against the log of device calls. GrVertexSize and GrOffset state the layout, and
 * DeclSource maps a declaration entry back to the element it reads, so that the offsets can be
 * compared. The device tests share a fixture that creates a device and marks the log's end, so
 * that they see the calls made after set-up.
 */
#include "engine/gr/dx9/dx9_fixture.h"
#include "engine/gr/dx9/dx9fvf.h"

#include <string>

namespace {

// Part of the front end's vertex-format rule, written out again here so
// that the back end is checked against it and not against itself: each
// element's bytes, by bit, laid out in ascending bit order.
constexpr uint32_t GR_ELEMENT_BYTES[7] = {12, 4, 12, 4, 12, 12, 12};

// The front end's vertex size, by its three lookup tables.
uint32_t GrVertexSize(uint32_t fvf) {
    // Each table is indexed by a group of bits and holds the sum of their element sizes. For
    // 0x0139 that is low[9] = 16, frame[3] = 24 and sets[1] = 8, 48 bytes in all. Bit 7 falls
    // outside the masks and adds nothing.
    static const uint32_t low[16] = {0, 12, 4, 16, 12, 24, 16, 28, 4, 16, 8, 20, 16, 28, 20, 32};
    static const uint32_t frame[8] = {0, 12, 12, 24, 12, 24, 24, 36};
    static const uint32_t sets[16] = {0, 8, 8, 16, 8, 16, 16, 24, 8, 16, 16, 24, 16, 24, 24, 32};
    return low[fvf & 15] + frame[(fvf >> 4) & 7] + sets[(fvf >> 8) & 15] + sets[(fvf >> 12) & 15];
}

// The offset of a GR element (bit 0-6, or 8 + set) in a vertex of fvf.
uint32_t GrOffset(uint32_t fvf, uint32_t bit) {
    uint32_t offset = 0;
    for (uint32_t b = 0; b < bit && b < 7; ++b)
        if (fvf & (1u << b))
            offset += GR_ELEMENT_BYTES[b];
    // A set's place depends on its number alone, whether or not the lower sets are present. Set 0
    // of 0x0139 lies at 12 + 4 + 12 + 12 = 40, and a set 1 would lie 8 further.
    if (bit >= 8)
        offset += 8 * (bit - 8);
    return offset;
}

// The GR element a declaration entry reads, and its place within it.
bool DeclSource(const SysD3d9VertexElement& e, uint32_t* bit, uint32_t* within) {
    *within = 0;
    // The normal, tangent and binormal usages serve both the separate vectors and the packed
    // frame; the type tells them apart.
    const bool packed = e.Type == SYS_D3DDECLTYPE_D3DCOLOR;
    switch (e.Usage) {
    case SYS_D3DDECLUSAGE_POSITION:
        *bit = 0;
        return e.Type == SYS_D3DDECLTYPE_FLOAT3;
    case SYS_D3DDECLUSAGE_BLENDINDICES:
        *bit = 1;
        return packed;
    case SYS_D3DDECLUSAGE_COLOR:
        *bit = 3;
        return packed;
    case SYS_D3DDECLUSAGE_NORMAL:
        *bit = packed ? 6 : 2;
        return true;
    // The frame's three entries are 4 bytes each, so its tangent starts 4 bytes in and its
    // binormal 8.
    case SYS_D3DDECLUSAGE_TANGENT:
        *bit = packed ? 6 : 4;
        *within = packed ? 4 : 0;
        return true;
    case SYS_D3DDECLUSAGE_BINORMAL:
        *bit = packed ? 6 : 5;
        *within = packed ? 8 : 0;
        return true;
    case SYS_D3DDECLUSAGE_TEXCOORD:
        *bit = 8 + e.UsageIndex;
        return e.Type == SYS_D3DDECLTYPE_FLOAT2;
    // The bit stays unset here, so a caller must stop on false before using it.
    default:
        return false;
    }
}

TEST(Dx9Fvf, FrontEndFormatsBecomeDirect3DFormats) {
    struct Case {
        uint32_t gr;
        uint32_t d3d;
    };
    // 0x0337, for instance, has position and group (0x8006), normal (0x10), both extended vectors,
    // and sets 0 and 1 (0x200).
    const Case cases[] = {
        {GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL | 0x0300, 0x8006 | 0x10 | 0x200},
        {0x0001, 0x0002},
        {0x0105, 0x0112},
        {0x0009, 0x0042},
        {0x0019, 0x0042 | D3DFVF_TANGENT},
        {0x0337, 0x8016 | D3DFVF_TANGENT | D3DFVF_BITANGENT | 0x200},
        {0x0341, 0x0002 | D3DFVF_TANGENT_FRAME | 0x200},
        {0x0343, 0x8006 | D3DFVF_TANGENT_FRAME | 0x200},
        {0xFF01, 0x0802},
        // Sets count to the highest; bit 7 and the high half hold nothing.
        {0x0501, 0x0302},
        {0x0081, 0x0002},
        {0xABCD0001, 0x0002},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Dx9FvfFromGr(c.gr), c.d3d) << std::hex << c.gr;
}

TEST(Dx9Fvf, FormatsTheBackEndCannotDescribeAreFatal) {
    // The expected text tells which assertion fired, not merely that one did.
    EXPECT_ASSERT(Dx9FvfFromGr(GR_FVF_GROUP | GR_FVF_NORMAL), "currFlag");
    for (uint32_t vector : {GR_FVF_NORMAL, GR_FVF_TANGENT, GR_FVF_BITANGENT})
        EXPECT_ASSERT(Dx9FvfFromGr(GR_FVF_POSITION | GR_FVF_TANGENT_FRAME | vector), "GR_FVF_NORMAL | GR_FVF_TANGENT");
    SysD3d9VertexElement elements[DX9_DECL_MAX_ELEMENTS];
    // Dx9FvfDeclElements takes a Direct3D word directly, so it has to refuse the mix itself; 0x12
    // is a position with a normal.
    EXPECT_ASSERT(Dx9FvfDeclElements(0x12 | D3DFVF_TANGENT_FRAME, elements), "D3DFVF_TANGENT_FRAME");
}

// Every element of every format the back end can be given sits where the
// front end's vertices have it; a declaration that put the colour after the
// tangents would read a tangent as the colour.
TEST(Dx9Fvf, DeclarationsFollowTheVertexMemoryOrder) {
    uint32_t formats = 0;
    // Starting at bit 0 and stepping by 2 keeps the position in every format and runs through all
    // 64 combinations of bits 1 to 6.
    for (uint32_t gr = GR_FVF_POSITION; gr < 0x80; gr += 2) {
        if ((gr & GR_FVF_TANGENT_FRAME) && (gr & (GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT)))
            continue;
        for (uint32_t sets = 0; sets <= 8; ++sets) {
            // Sets run from 0 without gaps: three of them give (8 - 1) << 8 = 0x700.
            const uint32_t fvf = gr | (((1u << sets) - 1) << 8);
            const uint32_t d3d = Dx9FvfFromGr(fvf);
            SCOPED_TRACE(testing::Message() << "GR format 0x" << std::hex << fvf << ", Direct3D 0x" << d3d);
            // The size is held to the rule written out above and to the front end's own function,
            // so a slip in either one shows.
            EXPECT_EQ(Dx9FvfVertexSize(d3d), GrVertexSize(fvf));
            EXPECT_EQ(Dx9FvfVertexSize(d3d), GrFvfGetVertexSize(fvf));

            SysD3d9VertexElement decl[DX9_DECL_MAX_ELEMENTS];
            const uint32_t count = Dx9FvfDeclElements(d3d, decl);
            uint32_t seen = 0, bytes = 0;
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t bit, within;
                // Must be a fatal check, since the lines below read the bit and the offset within
                // it.
                ASSERT_TRUE(DeclSource(decl[i], &bit, &within)) << "entry " << i;
                EXPECT_TRUE(fvf & (1u << bit)) << "entry " << i << " reads bit " << bit;
                EXPECT_EQ(decl[i].Offset, GrOffset(fvf, bit) + within) << "entry " << i;
                EXPECT_EQ(decl[i].Offset, GrFvfGetElementOffset(fvf, 1u << bit) + within) << "entry " << i;
                EXPECT_EQ(decl[i].Stream, 0);
                EXPECT_EQ(decl[i].Method, SYS_D3DDECLMETHOD_DEFAULT);
                seen |= 1u << bit;
                bytes += SysD3d9DeclTypeSize(decl[i].Type);
            }
            EXPECT_EQ(seen, fvf & 0xFF7F) << "every element declared";
            // A repeated entry would not show in seen, which only gathers bits; the byte sum
            // catches it.
            EXPECT_EQ(bytes, GrVertexSize(fvf));
            EXPECT_EQ(decl[count].Stream, SYS_D3DDECL_END.Stream);
            EXPECT_EQ(decl[count].Type, SYS_D3DDECL_END.Type);
            ++formats;
        }
    }
    // Half of the 64 have the frame, and 7 of every 8 of those also have a separate vector: 32 * 7
    // / 8 = 28. The other 36, each with 0 to 8 sets, make 324, which proves that the loop skipped
    // no more than it should.
    EXPECT_EQ(formats, 9u * 36) << "64 element sets, 28 of them with the frame beside a vector";
}

TEST(Dx9Fvf, TheColourComesBeforeTheTangents) {
    SysD3d9VertexElement decl[DX9_DECL_MAX_ELEMENTS];
    // 0x0139 is position, colour, tangent, bitangent and one set. The colour takes only 4 bytes,
    // so the tangent starts at 16 and the later offsets follow by 12.
    ASSERT_EQ(Dx9FvfDeclElements(Dx9FvfFromGr(0x0139), decl), 5u);
    const uint32_t expected[][3] = {{0, SYS_D3DDECLUSAGE_POSITION, 0},
                                    {12, SYS_D3DDECLUSAGE_COLOR, 0},
                                    {16, SYS_D3DDECLUSAGE_TANGENT, 0},
                                    {28, SYS_D3DDECLUSAGE_BINORMAL, 0},
                                    {40, SYS_D3DDECLUSAGE_TEXCOORD, 0}};
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(decl[i].Offset, expected[i][0]) << i;
        EXPECT_EQ(decl[i].Usage, expected[i][1]) << i;
    }
}

class Dx9FvfDevice : public Dx9Test {
protected:
    void SetUp() override {
        Dx9Test::SetUp();
        m_d3d = SysDirect3DCreate9(SYS_D3D_SDK_VERSION);
        ASSERT_NE(m_d3d, nullptr);
        SysD3d9PresentParameters p{};
        p.BackBufferWidth = 64;
        p.BackBufferHeight = 32;
        p.BackBufferFormat = SYS_D3DFMT_X8R8G8B8;
        p.SwapEffect = SYS_D3DSWAPEFFECT_DISCARD;
        p.Windowed = true;
        ASSERT_EQ(m_d3d->CreateDevice(0, SYS_D3DDEVTYPE_HAL, nullptr, SYS_D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                                      &m_context.device),
                  SYS_D3D_OK);
        // Set up here already, so these tests do not pass through the first-use initialisation in
        // Dx9FvfSet.
        m_context.vertexDecls.Initialize(&Dx9VertexDecl::m_hashLink);
        // Taken after the device is made, so its creation calls stay out of what the tests
        // compare.
        m_mark = SysD3d9GetLog().size();
    }
    void TearDown() override {
        // Declarations go before the device that made them. The null checks below cover a SetUp
        // that stopped early.
        Dx9FvfReleaseDecls(&m_context);
        if (m_context.device)
            m_context.device->Release();
        if (m_d3d)
            m_d3d->Release();
        Dx9Test::TearDown();
    }
    std::vector<std::string> Names() const { return SysD3d9LogNames(m_mark); }

    SysD3d9* m_d3d = nullptr;
    Dx9Context m_context{};
    size_t m_mark = 0;
};

TEST_F(Dx9FvfDevice, FixedFormatsGoToSetFvf) {
    const uint32_t d3d = Dx9FvfFromGr(GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL | 0x0300);
    EXPECT_TRUE(Dx9FvfSet(&m_context, d3d));
    // Asking for both kinds of call also shows that no declaration was made.
    EXPECT_EQ(SysD3d9LogLines({SYS_D3D9_CALL_SetFVF, SYS_D3D9_CALL_CreateVertexDeclaration}, m_mark),
              (std::vector<std::string>{"SetFVF(0x8216)"}));
}

TEST_F(Dx9FvfDevice, ExtendedFormatsUseADeclarationMadeOnce) {
    const uint32_t d3d = Dx9FvfFromGr(0x0135);
    ASSERT_TRUE(d3d & D3DFVF_TANGENT);
    EXPECT_TRUE(Dx9FvfSet(&m_context, d3d));
    EXPECT_TRUE(Dx9FvfSet(&m_context, d3d));
    // Both calls bind, but only the first creates: the second finds the declaration in the table.
    EXPECT_EQ(Names(), (std::vector<std::string>{"CreateVertexDeclaration", "SetVertexDeclaration",
                                                 "SetVertexDeclaration"}));
    // The declaration the device got is the one the table describes.
    SysD3d9VertexElement expected[DX9_DECL_MAX_ELEMENTS];
    const uint32_t count = Dx9FvfDeclElements(d3d, expected);
    const SysD3d9Call& create = SysD3d9GetLog()[m_mark];
    // The log holds two words per entry, end marker included: 0x0135 has 5 entries, so 2 * 6 = 12
    // words. The upper half of an entry's first word is its offset.
    ASSERT_EQ(create.data.size(), 2 * size_t(count + 1));
    for (uint32_t i = 0; i < count; ++i)
        EXPECT_EQ(create.data[2 * i] >> 16, expected[i].Offset) << i;

    // Emptying the table leaves it usable: the next call misses and creates the declaration again.
    Dx9FvfReleaseDecls(&m_context);
    EXPECT_EQ(m_context.vertexDecls.Head(), nullptr);
    EXPECT_TRUE(Dx9FvfSet(&m_context, d3d));
    EXPECT_EQ(SysD3d9LogCount(SYS_D3D9_CALL_CreateVertexDeclaration), 2u) << "made again after a release";
}

TEST_F(Dx9FvfDevice, ADeclarationThatCannotBeMadeIsNeitherSetNorKept) {
    // The fault hits one call only, which is why the last Dx9FvfSet below can succeed.
    SysD3d9AddFault(SYS_D3D9_CALL_CreateVertexDeclaration, SYS_D3DERR_OUTOFVIDEOMEMORY);
    const uint32_t d3d = Dx9FvfFromGr(0x0341);
    EXPECT_FALSE(Dx9FvfSet(&m_context, d3d));
    EXPECT_EQ(Names(), (std::vector<std::string>{"CreateVertexDeclaration"}));
    EXPECT_EQ(m_context.vertexDecls.Head(), nullptr);
    // The failure was not remembered: the same format is tried afresh and now binds.
    EXPECT_TRUE(Dx9FvfSet(&m_context, d3d));
}

}  // namespace
