/*
 * Checks the adapter list through the same commands the front end sends, against a Direct3D whose
 * adapters, diagnostics and failures are set in m_config. A test changes the configuration, calls
 * Start, and then reads the answers with Describe (command 26) or Desc (the full description). The
 * list is built when Direct3D is first asked for after Start, so settings made between Start and
 * the first query still count. Most table-driven tests repeat this cycle for each case.
 */
#include "engine/gr/dx9/dx9_fixture.h"
#include "engine/gr/dx9/dx9compat.h"

#include <string>

namespace {

using EnumTest = Dx9Test;

constexpr uint64_t MB = 1048576;

// What command 26 returned, with the name already copied out of its buffer.
struct Adapter26 {
    uint32_t result;
    std::u16string name;
    uint32_t caps;
    uint32_t videoMemory;
};

Adapter26 Describe(uint32_t index) {
    // Everything starts zeroed, so a command that fails leaves an empty name and zero flags rather
    // than leftovers.
    char16_t name[64] = {};
    Adapter26 out{};
    DdiCmdEnumAdapter cmd{};
    cmd.adapter = index;
    cmd.nameChars = 64;
    // The command holds addresses of these locals, so the packet must be sent before the function
    // returns.
    cmd.name.Set(name);
    cmd.capsFlags.Set(&out.caps);
    cmd.videoMemory.Set(&out.videoMemory);
    out.result = Dx9Packets().Add(cmd).Send(0);
    out.name = name;
    return out;
}

// The description the create command copies, with its 64-bit memory.
Dx9DeviceDesc Desc(uint32_t index) {
    Dx9DeviceDesc desc{};
    // Called for its effect: Dx9EnumCopyDesc does not load Direct3D itself and would find an empty
    // list if no command had been sent yet.
    Dx9D3dGet();
    EXPECT_EQ(Dx9EnumCopyDesc(index, &desc), 1u);
    return desc;
}

TEST_F(EnumTest, TheDefaultAdapterIsDescribed) {
    const Adapter26 a = Describe(0);
    EXPECT_EQ(a.result, DDI_RESULT_OK);
    EXPECT_EQ(a.name, u"Zavrenne Test Adapter");
    // Hardware with T&L, gamma, 16x anisotropy, trilinear and cube mips,
    // ps 2.0 and vs 2.0 (usable), non-power-of-two, 2 and 4 samples.
    EXPECT_EQ(a.caps, DX9_CAPS_ALWAYS | DX9_CAPS_HARDWARE_DEVICE | DX9_CAPS_HARDWARE_RASTER | DX9_CAPS_HARDWARE_TNL |
                          DX9_CAPS_FULLSCREEN_GAMMA | DX9_CAPS_ANISOTROPY_4 | DX9_CAPS_ANISOTROPY_8 |
                          DX9_CAPS_ANISOTROPY_16 | DX9_CAPS_TRILINEAR | DX9_CAPS_CUBE_MIP_FILTER | DX9_CAPS_PS_1_1 |
                          DX9_CAPS_PS_1_4 | DX9_CAPS_PS_2_0 | DX9_CAPS_VS_1_1 | DX9_CAPS_VS_USABLE | DX9_CAPS_NONPOW2 |
                          DX9_CAPS_MULTISAMPLE_2 | DX9_CAPS_MULTISAMPLE_4);
    EXPECT_EQ(a.videoMemory, 256 * MB);

    const Dx9DeviceDesc desc = Desc(0);
    EXPECT_EQ(desc.deviceType, DX9_DEVTYPE_HARDWARE);
    // The adapter has 6 clip planes, so this flag comes from the compatibility lookup and not from
    // the rule for adapters without any.
    EXPECT_EQ(desc.compatFlags, COMPAT_CLIP_PLANES_IN_PROJECTION) << "a vendor the database does not know";
    EXPECT_EQ(desc.clipPlanes, 6u);
    EXPECT_EQ(desc.textureStages, 8u);
    EXPECT_EQ(desc.vsConstants, 256u);
    EXPECT_EQ(desc.vsLimit, 128u);
    EXPECT_EQ(desc.tierA, 2u);
    EXPECT_EQ(desc.tierB, 2u);
    EXPECT_EQ(std::u16string(desc.vendorName), u"");

    // One adapter is configured, so index 1 is the first past the end.
    EXPECT_EQ(Describe(1).result, DDI_RESULT_NO_DEVICE);
    // Unload must follow, because a Direct3D already loaded would go on answering. Index 0 now
    // gives NO_D3D and not NO_DEVICE, as the handler checks for Direct3D first.
    SysDlSetPresent("d3d9.dll", false);
    Unload();
    EXPECT_EQ(Describe(0).result, DDI_RESULT_NO_D3D);
}

// Follows the order of the sources: the diagnostics' number wins whenever it is not 0, then
// DirectDraw, then 0. Sizes from 4096 MB up show that the description keeps 64 bits while the
// command's answer is clamped.
TEST_F(EnumTest, VideoMemoryKeepsSixtyFourBits) {
    struct Case {
        // The first three fields set up the sources; bytes is what the description must hold.
        const char* diagnostics;
        uint64_t directDraw;
        bool directDrawThere;
        uint64_t bytes;
    };
    const Case cases[] = {
        {"256.0 MB", 512 * MB, true, 256 * MB},
        // 4096 MB counted in 32 bits would be 0, and then DirectDraw's.
        {"4096 MB", 512 * MB, true, 4096 * MB},
        {"24576 MB", 512 * MB, true, 24576 * MB},
        {"0x1000", 512 * MB, true, 4096 * MB},
        // Without the diagnostics' number: DirectDraw, whose answer is 32-bit.
        {"", 512 * MB, true, 512 * MB},
        {"n/a", 512 * MB, true, 512 * MB},
        {"", 8192 * MB, true, 0xFFFFFFFFu},
        {"", 512 * MB, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.diagnostics);
        std::snprintf(m_config.displayMemoryText, sizeof m_config.displayMemoryText, "%s", c.diagnostics);
        m_config.directDrawTotal = c.directDraw;
        // Half the total, so that reading the free amount by mistake would give a different
        // number.
        m_config.directDrawFree = c.directDraw / 2;
        Start();
        // Set after Start but before the first query, which is when the memory gets measured.
        SysDlSetPresent("ddraw.dll", c.directDrawThere);
        const Adapter26 a = Describe(0);
        ASSERT_EQ(a.result, DDI_RESULT_OK);
        EXPECT_EQ(Desc(0).videoMemory, c.bytes);
        EXPECT_EQ(a.videoMemory, Dx9VideoMemory32(c.bytes)) << "the protocol's word holds what fits";
        EXPECT_EQ(SysDlLoadCount("ddraw.dll"), 0u) << "DirectDraw is unloaded after it answered";
    }
}

// Covers both sides of the limit: 0xFFFFFFFF is the last value that passes unchanged, and 4096 MB,
// one byte more, is the first that is clamped.
TEST_F(EnumTest, ThirtyTwoBitVideoMemoryIsClamped) {
    EXPECT_EQ(Dx9VideoMemory32(0), 0u);
    EXPECT_EQ(Dx9VideoMemory32(0xFFFFFFFFu), 0xFFFFFFFFu);
    EXPECT_EQ(Dx9VideoMemory32(4096 * MB), 0xFFFFFFFFu);
    EXPECT_EQ(Dx9VideoMemory32(UINT64_MAX), 0xFFFFFFFFu);
}

TEST_F(EnumTest, TheDatabaseCanFixTheVideoMemory) {
    struct Case {
        uint32_t deviceId;
        uint64_t bytes;
    };
    // Intel classes 26 (16 MB) and 30 (64 MB), whatever the diagnostics say.
    const Case cases[] = {{0x7800, 16 * MB}, {0x2582, 64 * MB}};
    // Each case needs a new measurement after Start; with the first one kept, the second chip
    // would also report 16 MB.
    for (const Case& c : cases) {
        SetIdentity(0x8086, c.deviceId, Dx9DriverVersion(6, 14, 10, 4000));
        Start();
        EXPECT_EQ(Describe(0).videoMemory, c.bytes);
    }
}

TEST_F(EnumTest, TheFirstAdapterMeasuresTheVideoMemoryForAll) {
    m_config.adapterCount = 2;
    // Copied before the identity changes, so adapter 1 stays the default one, which would report
    // 256 MB if it were measured by itself.
    Adapter(1) = Adapter(0);
    SetIdentity(0x8086, 0x7800, Dx9DriverVersion(6, 14, 10, 4000), 0);
    Start();
    EXPECT_EQ(Describe(0).videoMemory, 16 * MB);
    EXPECT_EQ(Describe(1).videoMemory, 16 * MB) << "a second adapter reports the first one's memory";
}

TEST_F(EnumTest, SoftwareRasterisedAdaptersAreNotListed) {
    m_config.adapterCount = 2;
    // The copy is taken while adapter 0 still rasterises in hardware; only adapter 0 loses the bit
    // afterwards.
    Adapter(1) = Adapter(0);
    Adapter(0).caps.DevCaps &= ~SYS_D3DDEVCAPS_HWRASTERIZATION;
    std::snprintf(Adapter(1).identifier.Description, sizeof Adapter(1).identifier.Description, "Second");
    Start();
    // With ordinal 0 left out, ordinal 1 moves to position 0 and position 1 is past the end.
    EXPECT_EQ(Describe(0).name, u"Second");
    EXPECT_EQ(Desc(0).adapter, 1u) << "the list's index is not the ordinal";
    EXPECT_EQ(Describe(1).result, DDI_RESULT_NO_DEVICE);
}

TEST_F(EnumTest, CapabilitiesFollowTheCapsAndTheDatabase) {
    struct Case {
        const char* name;
        void (*configure)(SysD3d9AdapterConfig& a);
        // Flags in set must all be present and those in clear all absent; other flags are not
        // looked at.
        uint32_t set, clear;
    };
    const Case cases[] = {
        {"pixel shaders are needed for vertex shaders",
         [](SysD3d9AdapterConfig& a) { a.caps.PixelShaderVersion = 0; },
         0, DX9_CAPS_PS_1_1 | DX9_CAPS_VS_1_1 | DX9_CAPS_VS_USABLE},
        {"ps 1.1 only", [](SysD3d9AdapterConfig& a) { a.caps.PixelShaderVersion = SysD3d9PsVersion(1, 1); },
         DX9_CAPS_PS_1_1 | DX9_CAPS_VS_USABLE, DX9_CAPS_PS_1_4 | DX9_CAPS_PS_2_0},
        {"anisotropy 8", [](SysD3d9AdapterConfig& a) { a.caps.MaxAnisotropy = 8; },
         DX9_CAPS_ANISOTROPY_4 | DX9_CAPS_ANISOTROPY_8, DX9_CAPS_ANISOTROPY_16},
        {"no anisotropic filter",
         [](SysD3d9AdapterConfig& a) { a.caps.TextureFilterCaps &= ~SYS_D3DPTFILTERCAPS_MINFANISOTROPIC; }, 0,
         DX9_CAPS_ANISOTROPY_4},
        {"powers of two only", [](SysD3d9AdapterConfig& a) { a.caps.TextureCaps = SYS_D3DPTEXTURECAPS_POW2; }, 0,
         DX9_CAPS_NONPOW2},
        {"no gamma, no T&L",
         [](SysD3d9AdapterConfig& a) {
             // With both bits gone from the caps, the two flags must vanish, as no compatibility
             // flag brings T&L back for this vendor.
             a.caps.Caps2 = 0;
             a.caps.DevCaps &= ~SYS_D3DDEVCAPS_HWTRANSFORMANDLIGHT;
         },
         0, DX9_CAPS_FULLSCREEN_GAMMA | DX9_CAPS_HARDWARE_TNL},
        {"3 and 8 samples", [](SysD3d9AdapterConfig& a) { a.multiSampleTypes = 1u << 3 | 1u << 8; },
         DX9_CAPS_MULTISAMPLE_3 | DX9_CAPS_MULTISAMPLE_8, DX9_CAPS_MULTISAMPLE_2 | DX9_CAPS_MULTISAMPLE_4},
        // An ATI chip of class 13: no anisotropy by the database.
        {"database: no anisotropy",
         [](SysD3d9AdapterConfig& a) {
             a.identifier.VendorId = 0x1002;
             a.identifier.DeviceId = 0x5144;
         },
         0, DX9_CAPS_ANISOTROPY_4 | DX9_CAPS_ANISOTROPY_8 | DX9_CAPS_ANISOTROPY_16},
        // The 9x family: pixel shader 1.1 and vertex shaders off.
        {"database: old system", [](SysD3d9AdapterConfig&) {
             const SysOsVersion windows98 = {4, 10, 0, SYS_VER_PLATFORM_WIN32_WINDOWS};
             SysSetOsVersion(&windows98);
         }, 0,
         DX9_CAPS_PS_1_1 | DX9_CAPS_VS_1_1 | DX9_CAPS_VS_USABLE},
        // Intel class 30: vertex shaders in software, forced to vs 1.1.
        {"database: software vertex shaders",
         [](SysD3d9AdapterConfig& a) {
             // Shader version 0 and no hardware T&L leave the compatibility flag as the only
             // source of the expected flags. This case has to stay last, because the check after
             // the loop reads its description.
             a.identifier.VendorId = 0x8086;
             a.identifier.DeviceId = 0x2592;
             a.caps.VertexShaderVersion = 0;
             a.caps.DevCaps &= ~SYS_D3DDEVCAPS_HWTRANSFORMANDLIGHT;
         },
         DX9_CAPS_VS_1_1 | DX9_CAPS_VS_USABLE | DX9_CAPS_HARDWARE_TNL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Goes back to the defaults so that no case inherits the changes of the one before.
        SysD3d9DefaultConfig(&m_config);
        c.configure(Adapter());
        Start();
        const Adapter26 a = Describe(0);
        ASSERT_EQ(a.result, DDI_RESULT_OK);
        EXPECT_EQ(a.caps & c.set, c.set);
        EXPECT_EQ(a.caps & c.clear, 0u);
        const Dx9DeviceDesc desc = Desc(0);
        // The limits must agree with the flag: 128 when vertex shaders are usable, otherwise both
        // 0, which the sum checks in one go.
        if (a.caps & DX9_CAPS_VS_USABLE)
            EXPECT_EQ(desc.vsLimit, 128u);
        else
            EXPECT_EQ(desc.vsConstants + desc.vsLimit, 0u);
        // Undoes the operating system set by the old-system case, which would otherwise switch
        // shaders off in the next one.
        SysSetOsVersion(nullptr);
    }
    // The forced software vertex shaders report vs 1.1.
    EXPECT_EQ(Desc(0).vsVersion, SysD3d9VsVersion(1, 1));
}

TEST_F(EnumTest, VertexShaderConstantsAreClamped) {
    // One value below the range, both ends, one inside and one far above: 64 becomes 96, 200
    // stays, and 8192 becomes 256.
    for (uint32_t constants : {64u, 96u, 200u, 256u, 8192u}) {
        Adapter().caps.MaxVertexShaderConst = constants;
        Start();
        EXPECT_EQ(Desc(0).vsConstants, constants < 96 ? 96 : constants > 256 ? 256 : constants) << constants;
    }
}

TEST_F(EnumTest, MultisamplingWithQualityLevelsUsesTheVendorsTable) {
    struct Case {
        uint32_t vendor;
        // The number of quality levels the adapter reports for the non-maskable type, which
        // decides how many sample flags the fallback sets.
        uint32_t qualities;
        uint32_t caps;
        uint32_t table[DX9_AA_LEVELS];
    };
    const Case cases[] = {
        {0x10DE, 2, DX9_CAPS_MULTISAMPLE_2 | DX9_CAPS_MULTISAMPLE_3 | DX9_CAPS_MULTISAMPLE_4, {0, 0, 1, 2, 2}},
        {0x10DE, 1, DX9_CAPS_MULTISAMPLE_2 | DX9_CAPS_MULTISAMPLE_3, {0, 0, 1, 2, 2}},
        {0x1AF4, 1, DX9_CAPS_MULTISAMPLE_2 | DX9_CAPS_MULTISAMPLE_4, {0, 0, 0, 1, 1}},
        {0x1AF4, 0, DX9_CAPS_MULTISAMPLE_2, {0, 0, 0, 1, 1}},
    };
    // Limits the comparison to the sample flags, so that the other capabilities do not matter
    // here.
    const uint32_t allSamples =
        DX9_CAPS_MULTISAMPLE_2 | DX9_CAPS_MULTISAMPLE_3 | DX9_CAPS_MULTISAMPLE_4 | DX9_CAPS_MULTISAMPLE_8;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.vendor << " " << c.qualities);
        SetIdentity(c.vendor, 0x7777, Dx9DriverVersion(8, 0, 0, 0));
        // Bit n stands for sample type n. With only the non-maskable bit set, the checks for 2, 3,
        // 4 and 8 samples fail and the quality fallback has to run.
        Adapter().multiSampleTypes = 1u << SYS_D3DMULTISAMPLE_NONMASKABLE;
        Adapter().nonMaskableQualities = c.qualities;
        Start();
        EXPECT_EQ(Describe(0).caps & allSamples, c.caps);
        const Dx9DeviceDesc desc = Desc(0);
        EXPECT_EQ(desc.qualityMultisample, 1u);
        for (uint32_t level = 0; level < DX9_AA_LEVELS; ++level)
            EXPECT_EQ(desc.qualityTable[level], c.table[level]) << level;
    }
    // The database can turn multisampling off (vendor class 6, driver 6.14.10.5664).
    SetIdentity(0x10DE, 0x7777, Dx9DriverVersion(6, 14, 10, 5664));
    // Offers both 2 samples and quality levels, so an empty result can only come from the
    // compatibility flag that skips the whole step.
    Adapter().multiSampleTypes = 1u << 2 | 1u << SYS_D3DMULTISAMPLE_NONMASKABLE;
    Start();
    EXPECT_EQ(Describe(0).caps & allSamples, 0u);
    EXPECT_EQ(Desc(0).qualityMultisample, 0u);
}

TEST_F(EnumTest, ModesAreThe32BitModesOfTheAdapter) {
    Adapter().modeCount = 3;
    Adapter().modes[0] = {640, 480, 60, SYS_D3DFMT_X8R8G8B8};
    Adapter().modes[1] = {800, 600, 75, SYS_D3DFMT_X8R8G8B8};
    Adapter().modes[2] = {1920, 1200, 59, SYS_D3DFMT_X8R8G8B8};
    Start();
    // The input comes first, then the result, then the outputs; they are 0 where the command
    // fails, because a rejected command must not write them.
    struct Case {
        uint32_t adapter, mode;
        uint32_t result;
        uint32_t width, height, bits, refresh;
    };
    // Mode 2 is the last of three and mode 3 the first rejected. The 32-bit format is reported as
    // 24 colour bits.
    const Case cases[] = {
        {0, 0, DDI_RESULT_OK, 640, 480, 24, 60},
        {0, 2, DDI_RESULT_OK, 1920, 1200, 24, 59},
        {0, 3, DDI_RESULT_BAD_MODE, 0, 0, 0, 0},
        {1, 0, DDI_RESULT_NO_DEVICE, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Zeroed for each case, so a value left by the previous one cannot pass for this one's.
        uint32_t width = 0, height = 0, bits = 0, refresh = 0;
        DdiCmdEnumMode cmd{};
        cmd.adapter = c.adapter;
        cmd.mode = c.mode;
        cmd.width.Set(&width);
        cmd.height.Set(&height);
        cmd.colorBits.Set(&bits);
        cmd.refreshRate.Set(&refresh);
        EXPECT_EQ(Dx9Packets().Add(cmd).Send(0), c.result) << c.adapter << " " << c.mode;
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(refresh, c.refresh);
    }
    // Every output may be left out.
    DdiCmdEnumMode bare{};
    // A zeroed command asks for mode 0 of adapter 0 with no output pointers, which must be skipped
    // and not written through.
    EXPECT_EQ(Dx9Packets().Add(bare).Send(0), DDI_RESULT_OK);

    SysDlSetPresent("d3d9.dll", false);
    Unload();
    EXPECT_EQ(Dx9Packets().Add(bare).Send(0), DDI_RESULT_NO_D3D);
}

TEST_F(EnumTest, TheDiagnosticsNumberIsReadWithItsBase) {
    struct Case {
        const char16_t* text;
        uint64_t value;
    };
    // Covers each base and each way a number can end. "0X1f MB" is 1 * 16 + 15 = 31, "010" is
    // octal 8, "08" stops at the 8 and leaves 0, and a minus sign is no digit, so "-512" gives 0.
    // Thirty digits do not fit in 64 bits and saturate.
    const Case cases[] = {
        {u"256.0 MB", 256},   {u"  4096 MB", 4096}, {u"+12", 12},    {u"0x1000", 4096},
        {u"0X1f MB", 31},     {u"010", 8},          {u"08", 0},      {u"0x", 0},
        {u"", 0},             {u"MB", 0},           {u"-512", 0},
        {u"123456789012345678901234567890", UINT64_MAX},
    };
    for (const Case& c : cases) {
        // Narrowed only for the failure message; the texts are plain ASCII, so nothing is lost.
        const std::u16string text = c.text;
        EXPECT_EQ(Dx9EnumParseLeadingNumber(c.text), c.value) << std::string(text.begin(), text.end());
    }
}

}  // namespace

namespace {

TEST_F(EnumTest, AnUnexpectedDirect3DFailureIsFatal) {
    // The identifier answers the database when the list is built, then
    // fails when the front end asks for the adapter's name.
    m_config.faults[0] = {SYS_D3D9_CALL_GetAdapterIdentifier, SYS_D3DERR_INVALIDCALL, -1, 0, 1, 0};
    m_config.faultCount = 1;
    Start();
    // Describe passes a name buffer, which makes the handler ask for the identifier again; that
    // second call fails and DX9_CHECK raises the assertion with the result code.
    EXPECT_ASSERT(Describe(0), "!FAILED(result), result = 0x8876086c");
    EXPECT_ASSERT(DX9_CHECK(SYS_D3DERR_DEVICELOST), "!FAILED(result), result = 0x88760868");
    // Only failure codes stop the program, so neither of these two may assert.
    DX9_CHECK(SYS_D3D_OK);
    DX9_CHECK(1);   // success codes other than 0 pass too
}

}  // namespace
