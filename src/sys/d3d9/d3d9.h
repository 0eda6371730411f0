// The 3-D graphics interface the back end draws through: the Direct3D 9
// object, its devices and their resources, with the calls the back end makes
// and the published numbers its content and code carry.
//
// One runtime core stands behind these classes for every back end: pools,
// device loss and Reset, locks (the pitch carries padding, so code that
// ignores it draws garbage in tests), DISCARD and NOOVERWRITE, managed
// textures whose sampled copy changes only through dirty regions, format and
// multisample answers from the configured adapters (d3d9_config.h), strict
// checks of a debug runtime and the fault script. Back ends (d3d9_backend.h)
// are chosen by name: "null", "record" (a call log, d3d9_record.h) and the
// drawing ones.
//
// Objects are reference counted: Release at zero frees them. A device keeps
// its own references to what is bound to it. Every call runs on the thread
// that made the device (the back end has one thread).
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Results

using SysHResult = int32_t;
// Tests the sign bit, so SYS_D3D_OK and positive codes count as success. Compare with this rather
// than with SYS_D3D_OK when a call may succeed with a nonzero code.
constexpr bool SysD3d9Failed(SysHResult result) { return result < 0; }

constexpr SysHResult SYS_D3D_OK = 0;
// The literal is above INT32_MAX, so the cast wraps it to a negative number, which is what
// SysD3d9Failed relies on. In Direct3D 9 this result means the device is lost and cannot be reset
// yet; the caller waits and asks again.
constexpr SysHResult SYS_D3DERR_DEVICELOST = SysHResult(0x88760868);
// The device is still lost but can now be brought back, so this is the answer from
// TestCooperativeLevel that calls for Reset.
constexpr SysHResult SYS_D3DERR_DEVICENOTRESET = SysHResult(0x88760869);
constexpr SysHResult SYS_D3DERR_NOTAVAILABLE = SysHResult(0x8876086A);
constexpr SysHResult SYS_D3DERR_INVALIDDEVICE = SysHResult(0x8876086B);
constexpr SysHResult SYS_D3DERR_INVALIDCALL = SysHResult(0x8876086C);
constexpr SysHResult SYS_D3DERR_DRIVERINTERNALERROR = SysHResult(0x88760827);
constexpr SysHResult SYS_D3DERR_OUTOFVIDEOMEMORY = SysHResult(0x8876017C);
// A general COM result, so its upper half is 0x8007 instead of the 0x8876 the Direct3D codes above
// share. A test on the upper half would miss it.
constexpr SysHResult SYS_D3D_E_OUTOFMEMORY = SysHResult(0x8007000E);

constexpr uint32_t SYS_D3D_SDK_VERSION = 32;
constexpr uint32_t SYS_D3DADAPTER_DEFAULT = 0;
constexpr uint32_t SYS_D3DDEVTYPE_HAL = 1;
constexpr uint32_t SYS_D3DDEVTYPE_REF = 2;

// ---------------------------------------------------------------------------
// Formats (D3DFORMAT)

constexpr uint32_t SysD3d9FourCc(char a, char b, char c, char d) {
    // The first character lands in the lowest byte, so 'D', 'X', 'T', '1' (0x44, 0x58, 0x54, 0x31)
    // give 0x31545844. The uint8_t casts come first because a negative char would otherwise
    // sign-extend and set the bits of the other characters.
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
constexpr uint32_t SYS_D3DFMT_UNKNOWN = 0;
constexpr uint32_t SYS_D3DFMT_R8G8B8 = 20;
// Channels are named from the highest bits down: a 32-bit texel reads 0xAARRGGBB, which lies in
// little-endian memory as blue, green, red, alpha.
constexpr uint32_t SYS_D3DFMT_A8R8G8B8 = 21;
// Same layout as A8R8G8B8, but the top byte carries no alpha and its content must not be relied
// on.
constexpr uint32_t SYS_D3DFMT_X8R8G8B8 = 22;
constexpr uint32_t SYS_D3DFMT_R5G6B5 = 23;
constexpr uint32_t SYS_D3DFMT_X1R5G5B5 = 24;
constexpr uint32_t SYS_D3DFMT_A1R5G5B5 = 25;
constexpr uint32_t SYS_D3DFMT_A4R4G4B4 = 26;
constexpr uint32_t SYS_D3DFMT_R3G3B2 = 27;
constexpr uint32_t SYS_D3DFMT_A8 = 28;
constexpr uint32_t SYS_D3DFMT_A8R3G3B2 = 29;
constexpr uint32_t SYS_D3DFMT_X4R4G4B4 = 30;
constexpr uint32_t SYS_D3DFMT_G16R16 = 34;
constexpr uint32_t SYS_D3DFMT_A8P8 = 40;
constexpr uint32_t SYS_D3DFMT_P8 = 41;
constexpr uint32_t SYS_D3DFMT_L8 = 50;
constexpr uint32_t SYS_D3DFMT_A8L8 = 51;
constexpr uint32_t SYS_D3DFMT_A4L4 = 52;
constexpr uint32_t SYS_D3DFMT_V8U8 = 60;
constexpr uint32_t SYS_D3DFMT_V16U16 = 64;
constexpr uint32_t SYS_D3DFMT_DXT1 = SysD3d9FourCc('D', 'X', 'T', '1');
// DXT2 and DXT4 store blocks like DXT3 and DXT5; the difference is that their colours are already
// multiplied by alpha, which changes the blend factors that suit them.
constexpr uint32_t SYS_D3DFMT_DXT2 = SysD3d9FourCc('D', 'X', 'T', '2');
constexpr uint32_t SYS_D3DFMT_DXT3 = SysD3d9FourCc('D', 'X', 'T', '3');
constexpr uint32_t SYS_D3DFMT_DXT4 = SysD3d9FourCc('D', 'X', 'T', '4');
constexpr uint32_t SYS_D3DFMT_DXT5 = SysD3d9FourCc('D', 'X', 'T', '5');
// The 16-bit depth format an application may lock; SYS_D3DFMT_D16 has the same depth but gives no
// such access.
constexpr uint32_t SYS_D3DFMT_D16_LOCKABLE = 70;
constexpr uint32_t SYS_D3DFMT_D32 = 71;
constexpr uint32_t SYS_D3DFMT_D24S8 = 75;
constexpr uint32_t SYS_D3DFMT_D24X8 = 77;
constexpr uint32_t SYS_D3DFMT_D16 = 80;
// Index formats share the number space of texel formats and are passed to CreateIndexBuffer. An
// index takes 2 bytes here and 4 with INDEX32, so 300 indices need 600 or 1200 bytes.
constexpr uint32_t SYS_D3DFMT_INDEX16 = 101;
constexpr uint32_t SYS_D3DFMT_INDEX32 = 102;
constexpr uint32_t SYS_D3DFMT_R32F = 114;

// Bits of one texel (4 for DXT1, 8 for DXT2-5, whose rows are rows of
// 4x4 blocks); 0 for a format the runtime does not know.
uint32_t SysD3d9FormatBits(uint32_t format);
bool SysD3d9FormatIsBlock(uint32_t format);   // DXT1-5
bool SysD3d9FormatIsDepth(uint32_t format);

// ---------------------------------------------------------------------------
// Pools, usage, locks, resource types, cube faces

constexpr uint32_t SYS_D3DPOOL_DEFAULT = 0;
// Managed resources keep a system-memory copy and come through a Reset. Those in
// SYS_D3DPOOL_DEFAULT do not: they have to be released before Reset and created again after it.
constexpr uint32_t SYS_D3DPOOL_MANAGED = 1;
constexpr uint32_t SYS_D3DPOOL_SYSTEMMEM = 2;
// Scratch resources can be created and locked, but the device cannot use them as textures or as a
// source for updates.
constexpr uint32_t SYS_D3DPOOL_SCRATCH = 3;

constexpr uint32_t SYS_D3DUSAGE_RENDERTARGET = 0x1;
constexpr uint32_t SYS_D3DUSAGE_DEPTHSTENCIL = 0x2;
constexpr uint32_t SYS_D3DUSAGE_WRITEONLY = 0x8;
constexpr uint32_t SYS_D3DUSAGE_SOFTWAREPROCESSING = 0x10;
// Direct3D 9 accepts SYS_D3DLOCK_DISCARD only on resources created with this usage, and does not
// combine it with the managed pool.
constexpr uint32_t SYS_D3DUSAGE_DYNAMIC = 0x200;

constexpr uint32_t SYS_D3DLOCK_READONLY = 0x10;
constexpr uint32_t SYS_D3DLOCK_NOSYSLOCK = 0x800;
// A promise by the caller not to touch data that earlier draws may still read. The usual pairing
// appends to a dynamic buffer with NOOVERWRITE and, once the next batch no longer fits, starts
// again at offset 0 with DISCARD.
constexpr uint32_t SYS_D3DLOCK_NOOVERWRITE = 0x1000;
constexpr uint32_t SYS_D3DLOCK_DISCARD = 0x2000;
// The lock then marks nothing as changed, so a managed texture's sampled copy stays old until
// AddDirtyRect names the region.
constexpr uint32_t SYS_D3DLOCK_NO_DIRTY_UPDATE = 0x8000;

constexpr uint32_t SYS_D3DRTYPE_SURFACE = 1;
constexpr uint32_t SYS_D3DRTYPE_TEXTURE = 3;
constexpr uint32_t SYS_D3DRTYPE_CUBETEXTURE = 5;
constexpr uint32_t SYS_D3DRTYPE_VERTEXBUFFER = 6;
constexpr uint32_t SYS_D3DRTYPE_INDEXBUFFER = 7;

constexpr uint32_t SYS_D3DCUBEMAP_FACE_POSITIVE_X = 0;   // then -X, +Y, -Y, +Z, -Z
// A count, not a face: valid face numbers run from 0 to 5.
constexpr uint32_t SYS_D3DCUBEMAP_FACES = 6;

// ---------------------------------------------------------------------------
// Device creation and presentation

constexpr uint32_t SYS_D3DCREATE_PUREDEVICE = 0x10;
// Direct3D 9 wants exactly one of the software, hardware and mixed flags in behaviorFlags.
// PUREDEVICE is added on top and goes only with the hardware one.
constexpr uint32_t SYS_D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr uint32_t SYS_D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
constexpr uint32_t SYS_D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;

// After Present the back buffer's old content is undefined, so each frame has to be drawn in full.
// Multisampled back buffers require this swap effect.
constexpr uint32_t SYS_D3DSWAPEFFECT_DISCARD = 1;
constexpr uint32_t SYS_D3DSWAPEFFECT_FLIP = 2;
constexpr uint32_t SYS_D3DSWAPEFFECT_COPY = 3;
constexpr uint32_t SYS_D3DPRESENT_INTERVAL_DEFAULT = 0;
constexpr uint32_t SYS_D3DPRESENT_INTERVAL_ONE = 1;
// Bit 31 is set, so this must stay in an unsigned type. It is a flag value, not an interval count:
// Present does not wait for the vertical retrace.
constexpr uint32_t SYS_D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000;
// Needed at creation for LockRect on a back buffer to be allowed; it does not go together with
// multisampling.
constexpr uint32_t SYS_D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 0x1;

constexpr uint32_t SYS_D3DMULTISAMPLE_NONE = 0;
// Here the sample count is not named directly; MultiSampleQuality picks among the levels the
// adapter reports.
constexpr uint32_t SYS_D3DMULTISAMPLE_NONMASKABLE = 1;
constexpr uint32_t SYS_D3DMULTISAMPLE_MAX = 16;

constexpr uint32_t SYS_D3DCLEAR_TARGET = 0x1;
constexpr uint32_t SYS_D3DCLEAR_ZBUFFER = 0x2;
// The clear bits combine, and 0x7 clears colour, depth and stencil. Depth needs a bound depth
// surface, and stencil one whose format has stencil bits, such as D24S8.
constexpr uint32_t SYS_D3DCLEAR_STENCIL = 0x4;

constexpr uint32_t SYS_D3DBACKBUFFER_TYPE_MONO = 0;
constexpr uint32_t SYS_D3DSGR_NO_CALIBRATION = 0;
// As a mip filter this turns mipmapping off, so only one level is sampled.
constexpr uint32_t SYS_D3DTEXF_NONE = 0;
constexpr uint32_t SYS_D3DTEXF_POINT = 1;
constexpr uint32_t SYS_D3DTEXF_LINEAR = 2;

// The window a device presents into: the windowing stand-in's handle, which
// this interface only carries.
struct SysHwndTag;
using SysD3d9Window = SysHwndTag*;

// Goes to both CreateDevice and Reset through a non-const pointer, because Direct3D 9 writes back
// the values it settled on, such as a window's size for a zero width. Fill it again, or check it,
// before reusing it for another mode.
struct SysD3d9PresentParameters {
    uint32_t BackBufferWidth;    // 0 in a window: the display mode's
    uint32_t BackBufferHeight;
    uint32_t BackBufferFormat;
    uint32_t BackBufferCount;    // 0 counts as 1
    uint32_t MultiSampleType;
    // Ranges from 0 to one less than the qualityLevels that CheckDeviceMultiSampleType returns:
    // with 4 levels, 0 to 3 are valid.
    uint32_t MultiSampleQuality;
    uint32_t SwapEffect;
    SysD3d9Window hDeviceWindow;
    // These two are one-byte bools where the platform's own record has four-byte ones, so copy
    // between the two field by field, not as raw memory.
    bool Windowed;
    // When set, the device creates and binds a depth surface in AutoDepthStencilFormat and
    // rebuilds it on Reset; when clear, that format is ignored.
    bool EnableAutoDepthStencil;
    uint32_t AutoDepthStencilFormat;
    uint32_t Flags;
    // Must be 0 for a windowed device; it has a meaning only in full screen.
    uint32_t FullScreen_RefreshRateInHz;
    uint32_t PresentationInterval;
};

struct SysD3d9DisplayMode {
    uint32_t Width, Height, RefreshRate, Format;
};

struct SysD3d9AdapterIdentifier {
    char Driver[512];
    char Description[512];
    char DeviceName[32];
    // Four 16-bit parts, so 6.14.10.1234 is 6 << 48 | 14 << 32 | 10 << 16 | 1234, with the shifts
    // done in 64 bits. Two versions compare correctly as whole numbers.
    uint64_t DriverVersion;   // product.version.subversion.build, high word first
    uint32_t VendorId, DeviceId, SubSysId, Revision;
    uint8_t DeviceIdentifier[16];
    uint32_t WHQLLevel;
};

// ---------------------------------------------------------------------------
// Capabilities (D3DCAPS9): the fields the back end reads, and the shader
// limits the runtime checks shaders against.

constexpr uint32_t SYS_D3DCAPS2_FULLSCREENGAMMA = 0x20000;
constexpr uint32_t SYS_D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x10000;
constexpr uint32_t SYS_D3DDEVCAPS_HWRASTERIZATION = 0x80000;
constexpr uint32_t SYS_D3DDEVCAPS_PUREDEVICE = 0x100000;
// Read together with NONPOW2CONDITIONAL. POW2 alone demands power-of-two sizes; both bits allow
// other sizes under limits such as clamped addressing and a single level; neither bit leaves sizes
// free.
constexpr uint32_t SYS_D3DPTEXTURECAPS_POW2 = 0x2;
constexpr uint32_t SYS_D3DPTEXTURECAPS_NONPOW2CONDITIONAL = 0x100;
constexpr uint32_t SYS_D3DPTFILTERCAPS_MINFANISOTROPIC = 0x400;
constexpr uint32_t SYS_D3DPTFILTERCAPS_MIPFPOINT = 0x10000;
constexpr uint32_t SYS_D3DPTFILTERCAPS_MIPFLINEAR = 0x20000;

// The upper half marks the shader kind, the lower holds major and minor: (2, 0) gives 0xFFFE0200.
// Within one kind, versions compare as plain unsigned numbers, provided minor stays below 256 so
// that it cannot spill into major.
constexpr uint32_t SysD3d9VsVersion(uint32_t major, uint32_t minor) { return 0xFFFE0000u | major << 8 | minor; }
// Version (1, 4) gives 0xFFFF0104. Any pixel version built from small numbers exceeds any such
// vertex version, so a comparison across kinds says nothing.
constexpr uint32_t SysD3d9PsVersion(uint32_t major, uint32_t minor) { return 0xFFFF0000u | major << 8 | minor; }

// One layout serves VS20Caps and PS20Caps, although the platform's vertex record has no
// instruction slot count.
struct SysD3d9ShaderCaps {
    uint32_t Caps;
    int32_t DynamicFlowControlDepth;
    int32_t NumTemps;             // temporaries a 2.x shader may use
    int32_t StaticFlowControlDepth;
    int32_t NumInstructionSlots;  // instructions a shader may hold
};

// Filled by GetDeviceCaps, either from SysD3d9 for an adapter before a device exists or from the
// device itself. It is a selection of fields, so its offsets do not match the platform's D3DCAPS9.
struct SysD3d9Caps {
    uint32_t DeviceType;
    uint32_t AdapterOrdinal;
    uint32_t Caps, Caps2, Caps3;
    // A mask of SYS_D3DPRESENT_INTERVAL_* bits. INTERVAL_DEFAULT is 0 and cannot be tested for
    // with &.
    uint32_t PresentationIntervals;
    uint32_t CursorCaps;
    uint32_t DevCaps;
    uint32_t PrimitiveMiscCaps;
    uint32_t RasterCaps;
    uint32_t TextureCaps;
    uint32_t TextureFilterCaps;
    uint32_t CubeTextureFilterCaps;
    uint32_t MaxTextureWidth, MaxTextureHeight;
    uint32_t MaxAnisotropy;
    uint32_t MaxTextureBlendStages;
    uint32_t MaxSimultaneousTextures;
    uint32_t MaxUserClipPlanes;
    uint32_t MaxPrimitiveCount;
    // A value of 0xFFFF means 16-bit indices only; INDEX32 buffers need a device that reports
    // more.
    uint32_t MaxVertexIndex;
    uint32_t MaxStreams;
    uint32_t MaxStreamStride;
    uint32_t VertexShaderVersion;
    // Counts four-float registers, not floats: with 256, the registers run from c0 to c255, and
    // start + count in SetVertexShaderConstantF must not pass 256.
    uint32_t MaxVertexShaderConst;
    uint32_t PixelShaderVersion;
    SysD3d9ShaderCaps VS20Caps;
    SysD3d9ShaderCaps PS20Caps;
};

// ---------------------------------------------------------------------------
// States (the published numbering; content carries these numbers)

constexpr uint32_t SYS_D3DRS_ZENABLE = 7;
constexpr uint32_t SYS_D3DRS_FILLMODE = 8;
constexpr uint32_t SYS_D3DRS_SHADEMODE = 9;
constexpr uint32_t SYS_D3DRS_ZWRITEENABLE = 14;
constexpr uint32_t SYS_D3DRS_ALPHATESTENABLE = 15;
constexpr uint32_t SYS_D3DRS_LASTPIXEL = 16;
constexpr uint32_t SYS_D3DRS_SRCBLEND = 19;
constexpr uint32_t SYS_D3DRS_DESTBLEND = 20;
constexpr uint32_t SYS_D3DRS_CULLMODE = 22;
constexpr uint32_t SYS_D3DRS_ZFUNC = 23;
constexpr uint32_t SYS_D3DRS_ALPHAREF = 24;
constexpr uint32_t SYS_D3DRS_ALPHAFUNC = 25;
constexpr uint32_t SYS_D3DRS_DITHERENABLE = 26;
constexpr uint32_t SYS_D3DRS_ALPHABLENDENABLE = 27;
constexpr uint32_t SYS_D3DRS_FOGENABLE = 28;
constexpr uint32_t SYS_D3DRS_SPECULARENABLE = 29;
constexpr uint32_t SYS_D3DRS_FOGCOLOR = 34;
constexpr uint32_t SYS_D3DRS_FOGTABLEMODE = 35;
// Float-valued states travel as the bits of the float, because SetRenderState takes a uint32_t:
// 1.0f is passed as 0x3F800000. Converting the number instead would pass 1, which reads back as a
// float just above zero. FOGEND, FOGDENSITY and the two depth bias states work the same way.
constexpr uint32_t SYS_D3DRS_FOGSTART = 36;
constexpr uint32_t SYS_D3DRS_FOGEND = 37;
constexpr uint32_t SYS_D3DRS_FOGDENSITY = 38;
constexpr uint32_t SYS_D3DRS_RANGEFOGENABLE = 48;
constexpr uint32_t SYS_D3DRS_STENCILENABLE = 52;
constexpr uint32_t SYS_D3DRS_STENCILFAIL = 53;
constexpr uint32_t SYS_D3DRS_STENCILZFAIL = 54;
constexpr uint32_t SYS_D3DRS_STENCILPASS = 55;
constexpr uint32_t SYS_D3DRS_STENCILFUNC = 56;
constexpr uint32_t SYS_D3DRS_STENCILREF = 57;
constexpr uint32_t SYS_D3DRS_STENCILMASK = 58;
constexpr uint32_t SYS_D3DRS_STENCILWRITEMASK = 59;
constexpr uint32_t SYS_D3DRS_TEXTUREFACTOR = 60;
// The first of eight consecutive states, one for each texture coordinate set 0-7: set 3 uses 128 +
// 3 = 131.
constexpr uint32_t SYS_D3DRS_WRAP0 = 128;
constexpr uint32_t SYS_D3DRS_CLIPPING = 136;
constexpr uint32_t SYS_D3DRS_LIGHTING = 137;
constexpr uint32_t SYS_D3DRS_AMBIENT = 139;
constexpr uint32_t SYS_D3DRS_FOGVERTEXMODE = 140;
constexpr uint32_t SYS_D3DRS_COLORVERTEX = 141;
constexpr uint32_t SYS_D3DRS_LOCALVIEWER = 142;
constexpr uint32_t SYS_D3DRS_NORMALIZENORMALS = 143;
constexpr uint32_t SYS_D3DRS_VERTEXBLEND = 151;
// A mask with bit n for clip plane n, so planes 0 and 2 are switched on with 0x5. Setting a plane
// with SetClipPlane does not enable it.
constexpr uint32_t SYS_D3DRS_CLIPPLANEENABLE = 152;
constexpr uint32_t SYS_D3DRS_MULTISAMPLEANTIALIAS = 161;
// A mask with 1 for red, 2 for green, 4 for blue and 8 for alpha; 0xF writes all four channels.
constexpr uint32_t SYS_D3DRS_COLORWRITEENABLE = 168;
constexpr uint32_t SYS_D3DRS_BLENDOP = 171;
constexpr uint32_t SYS_D3DRS_SCISSORTESTENABLE = 174;
constexpr uint32_t SYS_D3DRS_SLOPESCALEDEPTHBIAS = 175;
constexpr uint32_t SYS_D3DRS_DEPTHBIAS = 195;
// Sized for tables indexed directly by state number. The numbers have gaps, and the largest one
// named here is 195.
constexpr uint32_t SYS_D3DRS_COUNT = 210;   // state numbers run below this

constexpr uint32_t SYS_D3DSAMP_ADDRESSU = 1;
constexpr uint32_t SYS_D3DSAMP_ADDRESSV = 2;
constexpr uint32_t SYS_D3DSAMP_ADDRESSW = 3;
constexpr uint32_t SYS_D3DSAMP_BORDERCOLOR = 4;
constexpr uint32_t SYS_D3DSAMP_MAGFILTER = 5;
constexpr uint32_t SYS_D3DSAMP_MINFILTER = 6;
constexpr uint32_t SYS_D3DSAMP_MIPFILTER = 7;
// Also a float passed by its bits: a bias of -1.0f is 0xBF800000.
constexpr uint32_t SYS_D3DSAMP_MIPMAPLODBIAS = 8;
// Names the most detailed level that may be sampled, counted from 0 for the largest. Raising it
// therefore lowers detail: 2 skips levels 0 and 1.
constexpr uint32_t SYS_D3DSAMP_MAXMIPLEVEL = 9;
constexpr uint32_t SYS_D3DSAMP_MAXANISOTROPY = 10;
constexpr uint32_t SYS_D3DSAMP_SRGBTEXTURE = 11;
// State numbers start at 1, so a table of this size leaves slot 0 idle.
constexpr uint32_t SYS_D3DSAMP_COUNT = 14;

constexpr uint32_t SYS_D3DTSS_COLOROP = 1;
constexpr uint32_t SYS_D3DTSS_COLORARG1 = 2;
constexpr uint32_t SYS_D3DTSS_COLORARG2 = 3;
constexpr uint32_t SYS_D3DTSS_ALPHAOP = 4;
constexpr uint32_t SYS_D3DTSS_ALPHAARG1 = 5;
constexpr uint32_t SYS_D3DTSS_ALPHAARG2 = 6;
// The four matrix entries, like the two luminance values at 22 and 23, are floats passed by their
// bits.
constexpr uint32_t SYS_D3DTSS_BUMPENVMAT00 = 7;
constexpr uint32_t SYS_D3DTSS_BUMPENVMAT01 = 8;
constexpr uint32_t SYS_D3DTSS_BUMPENVMAT10 = 9;
constexpr uint32_t SYS_D3DTSS_BUMPENVMAT11 = 10;
// The low 16 bits choose the vertex's coordinate set; the high bits can ask for generated
// coordinates instead, so mask before using the value as an index.
constexpr uint32_t SYS_D3DTSS_TEXCOORDINDEX = 11;
constexpr uint32_t SYS_D3DTSS_BUMPENVLSCALE = 22;
constexpr uint32_t SYS_D3DTSS_BUMPENVLOFFSET = 23;
constexpr uint32_t SYS_D3DTSS_TEXTURETRANSFORMFLAGS = 24;
constexpr uint32_t SYS_D3DTSS_COLORARG0 = 26;
constexpr uint32_t SYS_D3DTSS_ALPHAARG0 = 27;
constexpr uint32_t SYS_D3DTSS_RESULTARG = 28;
constexpr uint32_t SYS_D3DTSS_CONSTANT = 32;
constexpr uint32_t SYS_D3DTSS_COUNT = 33;

// As the COLOROP of a stage, this ends the cascade: that stage and the ones after it do not
// contribute.
constexpr uint32_t SYS_D3DTOP_DISABLE = 1;
constexpr uint32_t SYS_D3DTOP_SELECTARG1 = 2;
constexpr uint32_t SYS_D3DTOP_SELECTARG2 = 3;
constexpr uint32_t SYS_D3DTOP_MODULATE = 4;
// Needs the third argument, ARG0, as the weight: ARG0 * ARG1 + (1 - ARG0) * ARG2.
constexpr uint32_t SYS_D3DTOP_LERP = 26;
constexpr uint32_t SYS_D3DTA_DIFFUSE = 0x0;
constexpr uint32_t SYS_D3DTA_CURRENT = 0x1;
constexpr uint32_t SYS_D3DTA_TEXTURE = 0x2;
constexpr uint32_t SYS_D3DTA_TFACTOR = 0x3;
// A modifier to OR onto a source. TEXTURE | COMPLEMENT is 0x12 and reads one minus the texture;
// adding ALPHAREPLICATE gives 0x32, which spreads the inverted alpha over all channels.
constexpr uint32_t SYS_D3DTA_COMPLEMENT = 0x10;
constexpr uint32_t SYS_D3DTA_ALPHAREPLICATE = 0x20;
// ORed onto the coordinate count: 3 | 256 = 259 transforms three coordinates and divides the first
// two by the third.
constexpr uint32_t SYS_D3DTTFF_PROJECTED = 256;

// The functions are 1 plus a set of passing cases: 1 for less, 2 for equal, 4 for greater.
// LESSEQUAL is thus 1 + 1 + 2 = 4 and ALWAYS 1 + 7 = 8; zero is not a valid function.
constexpr uint32_t SYS_D3DCMP_NEVER = 1;
constexpr uint32_t SYS_D3DCMP_LESSEQUAL = 4;
constexpr uint32_t SYS_D3DCMP_ALWAYS = 8;
constexpr uint32_t SYS_D3DCULL_NONE = 1;
// Names the winding that is thrown away, not the one that is kept.
constexpr uint32_t SYS_D3DCULL_CW = 2;
constexpr uint32_t SYS_D3DCULL_CCW = 3;
constexpr uint32_t SYS_D3DFILL_WIREFRAME = 2;
constexpr uint32_t SYS_D3DFILL_SOLID = 3;
// The enumerators are not the factors themselves: factor zero is 1 and factor one is 2.
constexpr uint32_t SYS_D3DBLEND_ZERO = 1;
constexpr uint32_t SYS_D3DBLEND_ONE = 2;
constexpr uint32_t SYS_D3DBLEND_SRCALPHA = 5;
// Pairs with SRCALPHA for ordinary transparency: at source alpha 0.25 the result is 0.25 of the
// source plus 0.75 of the target.
constexpr uint32_t SYS_D3DBLEND_INVSRCALPHA = 6;
constexpr uint32_t SYS_D3DSTENCILOP_KEEP = 1;

// The samplers and stages the runtime keeps (the back end uses 0-6).
constexpr uint32_t SYS_D3D9_SAMPLERS = 8;
constexpr uint32_t SYS_D3D9_STAGES = 8;
constexpr uint32_t SYS_D3D9_STREAMS = 4;
// Plane indices run from 0 to 5, which makes 0x3F the full CLIPPLANEENABLE mask.
constexpr uint32_t SYS_D3D9_CLIP_PLANES = 6;
constexpr uint32_t SYS_D3D9_PS_CONSTS = 32;

// ---------------------------------------------------------------------------
// Geometry

constexpr uint32_t SYS_D3DPT_POINTLIST = 1;
// Vertices per type for 10 primitives: point list 10, line list 20, line strip 11, triangle list
// 30, triangle strip and fan 12. Draw calls take the primitive count, not the vertex count.
constexpr uint32_t SYS_D3DPT_LINELIST = 2;
constexpr uint32_t SYS_D3DPT_LINESTRIP = 3;
constexpr uint32_t SYS_D3DPT_TRIANGLELIST = 4;
constexpr uint32_t SYS_D3DPT_TRIANGLESTRIP = 5;
constexpr uint32_t SYS_D3DPT_TRIANGLEFAN = 6;
// Vertices a primitive count needs with that type; 0 for an unknown type.
uint32_t SysD3d9PrimitiveVertices(uint32_t type, uint32_t primitiveCount);

constexpr uint32_t SYS_D3DFVF_XYZ = 0x002;
// Four floats of already transformed position, so such vertices bypass the world, view and
// projection transforms.
constexpr uint32_t SYS_D3DFVF_XYZRHW = 0x004;
// The blend codes rise by 2 for each extra 4-byte weight: (0x006 - 4) / 2 = 1 and (0x00E - 4) / 2
// = 5. An XYZB5 position thus takes 12 + 5 * 4 = 32 bytes.
constexpr uint32_t SYS_D3DFVF_XYZB1 = 0x006;
constexpr uint32_t SYS_D3DFVF_XYZB5 = 0x00E;
constexpr uint32_t SYS_D3DFVF_XYZW = 0x4002;
// Position is a code, not a set of flags: XYZB1 (0x006) contains the bits of both XYZ and XYZRHW.
// Mask first, then compare the whole value.
constexpr uint32_t SYS_D3DFVF_POSITION_MASK = 0x400E;
constexpr uint32_t SYS_D3DFVF_NORMAL = 0x010;
constexpr uint32_t SYS_D3DFVF_PSIZE = 0x020;
constexpr uint32_t SYS_D3DFVF_DIFFUSE = 0x040;
constexpr uint32_t SYS_D3DFVF_SPECULAR = 0x080;
// The count is (fvf & 0xF00) >> 8. For 0x152, that is XYZ, NORMAL, DIFFUSE and one two-float set,
// a vertex takes 12 + 12 + 4 + 8 = 36 bytes.
constexpr uint32_t SYS_D3DFVF_TEXCOUNT_MASK = 0xF00;
constexpr uint32_t SYS_D3DFVF_TEXCOUNT_SHIFT = 8;
// The last blend value is then four packed bytes, used as matrix indices, instead of a float; the
// vertex size stays the same.
constexpr uint32_t SYS_D3DFVF_LASTBETA_UBYTE4 = 0x1000;
constexpr uint32_t SYS_D3DFVF_LASTBETA_D3DCOLOR = 0x8000;
// Bytes of one vertex of a fixed vertex format; 0 for a word that is not
// one (no position, more than 8 texture sets, unknown bits).
uint32_t SysD3d9FvfSize(uint32_t fvf);

struct SysD3d9VertexElement {
    uint16_t Stream;
    uint16_t Offset;
    uint8_t Type;
    uint8_t Method;
    uint8_t Usage;
    uint8_t UsageIndex;
};
// Must close each element array, since CreateVertexDeclaration gets no count and would read past
// the end without it. Stream 0xFF lies outside the streams kept here, 0 to 3.
constexpr SysD3d9VertexElement SYS_D3DDECL_END = {0xFF, 0, 17, 0, 0, 0};
constexpr uint8_t SYS_D3DDECLTYPE_FLOAT1 = 0;
constexpr uint8_t SYS_D3DDECLTYPE_FLOAT2 = 1;
constexpr uint8_t SYS_D3DDECLTYPE_FLOAT3 = 2;
constexpr uint8_t SYS_D3DDECLTYPE_FLOAT4 = 3;
// D3DCOLOR and UBYTE4 both take 4 bytes, but a shader sees the first scaled to 0-1 and the second
// unscaled: a byte of 255 arrives as 1.0 or as 255.0.
constexpr uint8_t SYS_D3DDECLTYPE_D3DCOLOR = 4;
constexpr uint8_t SYS_D3DDECLTYPE_UBYTE4 = 5;
constexpr uint8_t SYS_D3DDECLTYPE_UNUSED = 17;
constexpr uint8_t SYS_D3DDECLMETHOD_DEFAULT = 0;
constexpr uint8_t SYS_D3DDECLUSAGE_POSITION = 0;
constexpr uint8_t SYS_D3DDECLUSAGE_BLENDWEIGHT = 1;
constexpr uint8_t SYS_D3DDECLUSAGE_BLENDINDICES = 2;
constexpr uint8_t SYS_D3DDECLUSAGE_NORMAL = 3;
constexpr uint8_t SYS_D3DDECLUSAGE_PSIZE = 4;
constexpr uint8_t SYS_D3DDECLUSAGE_TEXCOORD = 5;
constexpr uint8_t SYS_D3DDECLUSAGE_TANGENT = 6;
constexpr uint8_t SYS_D3DDECLUSAGE_BINORMAL = 7;
// The declaration's counterpart of XYZRHW: a position that is already transformed.
constexpr uint8_t SYS_D3DDECLUSAGE_POSITIONT = 9;
constexpr uint8_t SYS_D3DDECLUSAGE_COLOR = 10;
constexpr uint8_t SYS_D3DDECLUSAGE_FOG = 11;
// Bytes of one element of a declaration type; 0 for an unknown type.
uint32_t SysD3d9DeclTypeSize(uint8_t type);

// ---------------------------------------------------------------------------
// Plain records

struct SysD3d9Rect {   // RECT: right and bottom are outside
    int32_t left, top, right, bottom;
};
struct SysD3d9ClearRect {   // D3DRECT
    // Holds the same four numbers as SysD3d9Rect but is a separate type, taken by Clear; locks and
    // copies take the other.
    int32_t x1, y1, x2, y2;
};
struct SysD3d9LockedRect {
    // Step rows with this, not with width times texel size. In a DXT1 level, texel (5, 9) lies in
    // block column 1 of block row 2, at pBits + 2 * Pitch + 1 * 8. When a rect was locked, pBits
    // already points at its top left corner.
    int32_t Pitch;   // bytes from one row (of blocks) to the next
    void* pBits;
};
struct SysD3d9SurfaceDesc {
    uint32_t Format, Type, Usage, Pool, MultiSampleType, MultiSampleQuality, Width, Height;
};
struct SysD3d9BufferDesc {   // D3DVERTEXBUFFER_DESC / D3DINDEXBUFFER_DESC
    // Serves both buffer kinds, told apart by Type; Size is in bytes, and FVF has a meaning for
    // vertex buffers only.
    uint32_t Format, Type, Usage, Pool, Size, FVF;
};
struct SysD3d9Viewport {
    uint32_t X, Y, Width, Height;
    float MinZ, MaxZ;
};
struct SysD3d9ColorValue {
    float r, g, b, a;
};
struct SysD3d9Material {
    SysD3d9ColorValue Diffuse, Ambient, Specular, Emissive;
    float Power;
};
struct SysD3d9GammaRamp {
    // Indexed by the 8-bit channel value, with 16-bit output. An unchanged ramp holds i * 257, so
    // entry 255 is 65535.
    uint16_t red[256], green[256], blue[256];
};

// ---------------------------------------------------------------------------
// Objects

class SysD3d9Unknown {
public:
    // By COM convention, calls that return an object through a pointer, such as GetSurfaceLevel,
    // GetBackBuffer or GetDevice, add a reference for the caller. Each such pointer needs its own
    // Release, or the object stays alive and can block a Reset.
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;   // the count left

protected:
    // Protected and not virtual, here and in the classes below, so that delete through an
    // interface pointer does not compile and Release stays the way to give an object up.
    ~SysD3d9Unknown() = default;
};

class SysD3d9Device;

class SysD3d9Resource : public SysD3d9Unknown {
public:
    virtual SysHResult GetDevice(SysD3d9Device** device) = 0;
    // Tells which derived interface a resource pointer may be cast to, for example a
    // SysD3d9BaseTexture to the plain or the cube texture.
    virtual uint32_t GetType() = 0;   // SYS_D3DRTYPE_*

protected:
    ~SysD3d9Resource() = default;
};

class SysD3d9Surface : public SysD3d9Resource {
public:
    virtual SysHResult GetDesc(SysD3d9SurfaceDesc* desc) = 0;
    // rect null: the whole surface. Block formats lock whole blocks.
    virtual SysHResult LockRect(SysD3d9LockedRect* locked, const SysD3d9Rect* rect, uint32_t flags) = 0;
    // Ends the use of pBits; unlock before the surface is drawn from or copied.
    virtual SysHResult UnlockRect() = 0;

protected:
    ~SysD3d9Surface() = default;
};

class SysD3d9BaseTexture : public SysD3d9Resource {
public:
    // A full chain halves down to 1x1, so a 256x64 texture has 9 levels, set by the larger side.
    virtual uint32_t GetLevelCount() = 0;
    // Managed textures only: the most detailed level the device uses; the
    // previous one comes back.
    virtual uint32_t SetLOD(uint32_t lod) = 0;
    virtual uint32_t GetLOD() = 0;

protected:
    ~SysD3d9BaseTexture() = default;
};

class SysD3d9Texture : public SysD3d9BaseTexture {
public:
    virtual SysHResult GetLevelDesc(uint32_t level, SysD3d9SurfaceDesc* desc) = 0;
    virtual SysHResult GetSurfaceLevel(uint32_t level, SysD3d9Surface** surface) = 0;
    virtual SysHResult LockRect(uint32_t level, SysD3d9LockedRect* locked, const SysD3d9Rect* rect,
                                uint32_t flags) = 0;
    virtual SysHResult UnlockRect(uint32_t level) = 0;
    // rect in level-0 texels; null: the whole texture.
    virtual SysHResult AddDirtyRect(const SysD3d9Rect* rect) = 0;

protected:
    ~SysD3d9Texture() = default;
};

class SysD3d9CubeTexture : public SysD3d9BaseTexture {
public:
    virtual SysHResult GetLevelDesc(uint32_t level, SysD3d9SurfaceDesc* desc) = 0;
    virtual SysHResult GetCubeMapSurface(uint32_t face, uint32_t level, SysD3d9Surface** surface) = 0;
    virtual SysHResult LockRect(uint32_t face, uint32_t level, SysD3d9LockedRect* locked, const SysD3d9Rect* rect,
                                uint32_t flags) = 0;
    virtual SysHResult UnlockRect(uint32_t face, uint32_t level) = 0;
    // Dirty regions are kept per face, so a change to several faces needs a call for each.
    virtual SysHResult AddDirtyRect(uint32_t face, const SysD3d9Rect* rect) = 0;

protected:
    ~SysD3d9CubeTexture() = default;
};

class SysD3d9VertexBuffer : public SysD3d9Resource {
public:
    // offset and size 0: the whole buffer.
    virtual SysHResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual SysHResult Unlock() = 0;
    virtual SysHResult GetDesc(SysD3d9BufferDesc* desc) = 0;

protected:
    ~SysD3d9VertexBuffer() = default;
};

class SysD3d9IndexBuffer : public SysD3d9Resource {
public:
    // offset and size are in bytes, not indices: index 100 of an INDEX16 buffer starts at offset
    // 200.
    virtual SysHResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual SysHResult Unlock() = 0;
    virtual SysHResult GetDesc(SysD3d9BufferDesc* desc) = 0;

protected:
    ~SysD3d9IndexBuffer() = default;
};

class SysD3d9VertexDecl : public SysD3d9Unknown {
protected:
    // Declarations and shaders add no methods: they are handles made by a Create call and handed
    // back to the matching Set call. Separate classes let the compiler refuse a vertex shader
    // where a pixel shader belongs.
    ~SysD3d9VertexDecl() = default;
};
class SysD3d9VertexShader : public SysD3d9Unknown {
protected:
    ~SysD3d9VertexShader() = default;
};
class SysD3d9PixelShader : public SysD3d9Unknown {
protected:
    ~SysD3d9PixelShader() = default;
};

class SysD3d9Device : public SysD3d9Unknown {
public:
    // ---- Loss, reset, presentation
    virtual SysHResult TestCooperativeLevel() = 0;
    // Call it once TestCooperativeLevel answers DEVICENOTRESET. In Direct3D 9 it fails while
    // default-pool resources remain, and on success puts states back to their defaults, so
    // bindings and states must be set again.
    virtual SysHResult Reset(SysD3d9PresentParameters* params) = 0;
    virtual SysHResult SetDialogBoxMode(bool enable) = 0;
    virtual SysHResult GetDisplayMode(uint32_t swapChain, SysD3d9DisplayMode* mode) = 0;
    virtual SysHResult GetDeviceCaps(SysD3d9Caps* caps) = 0;
    // Draw calls belong between BeginScene and EndScene, and EndScene comes before Present.
    virtual SysHResult BeginScene() = 0;
    virtual SysHResult EndScene() = 0;
    // A count of 0 with null rects clears the whole viewport, not necessarily the whole target.
    // color is in 0xAARRGGBB order.
    virtual SysHResult Clear(uint32_t count, const SysD3d9ClearRect* rects, uint32_t flags, uint32_t color, float z,
                             uint32_t stencil) = 0;
    virtual SysHResult Present(const SysD3d9Rect* source, const SysD3d9Rect* dest, SysD3d9Window window,
                               const void* dirtyRegion) = 0;
    // Returns nothing, so a caller cannot learn from it whether the ramp took effect.
    virtual void SetGammaRamp(uint32_t swapChain, uint32_t flags, const SysD3d9GammaRamp* ramp) = 0;
    virtual void GetGammaRamp(uint32_t swapChain, SysD3d9GammaRamp* ramp) = 0;
    virtual SysHResult EvictManagedResources() = 0;
    virtual uint32_t GetAvailableTextureMem() = 0;

    // ---- Surfaces and textures
    virtual SysHResult GetBackBuffer(uint32_t swapChain, uint32_t index, uint32_t type, SysD3d9Surface** surface) = 0;
    virtual SysHResult GetDepthStencilSurface(SysD3d9Surface** surface) = 0;
    virtual SysHResult GetRenderTarget(uint32_t index, SysD3d9Surface** surface) = 0;
    // levels 0 asks for the full chain down to 1x1; 1 gives a single level without mipmaps.
    virtual SysHResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                                     uint32_t pool, SysD3d9Texture** texture, void* sharedHandle) = 0;
    virtual SysHResult CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                                         uint32_t pool, SysD3d9CubeTexture** texture, void* sharedHandle) = 0;
    virtual SysHResult CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t pool,
                                                   SysD3d9Surface** surface, void* sharedHandle) = 0;
    virtual SysHResult CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, uint32_t multiSample,
                                          uint32_t quality, bool lockable, SysD3d9Surface** surface,
                                          void* sharedHandle) = 0;
    virtual SysHResult CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                                 uint32_t multiSample, uint32_t quality, bool discard,
                                                 SysD3d9Surface** surface, void* sharedHandle) = 0;
    virtual SysHResult StretchRect(SysD3d9Surface* source, const SysD3d9Rect* sourceRect, SysD3d9Surface* dest,
                                   const SysD3d9Rect* destRect, uint32_t filter) = 0;
    // Direct3D 9 wants dest in system memory, with the size and format of the target. A
    // multisampled target first goes through StretchRect into a plain one.
    virtual SysHResult GetRenderTargetData(SysD3d9Surface* renderTarget, SysD3d9Surface* dest) = 0;
    // Copies the source's dirty regions (all levels) into the destination.
    virtual SysHResult UpdateTexture(SysD3d9BaseTexture* source, SysD3d9BaseTexture* dest) = 0;
    // Setting target 0 also resets the viewport to the whole new surface, so SetViewport has to
    // come after it.
    virtual SysHResult SetRenderTarget(uint32_t index, SysD3d9Surface* surface) = 0;
    virtual SysHResult SetDepthStencilSurface(SysD3d9Surface* surface) = 0;
    // Binding keeps a reference, so a texture released by its owner lives on until null or another
    // texture takes its sampler.
    virtual SysHResult SetTexture(uint32_t sampler, SysD3d9BaseTexture* texture) = 0;

    // ---- State
    virtual SysHResult SetViewport(const SysD3d9Viewport* viewport) = 0;
    virtual SysHResult GetViewport(SysD3d9Viewport* viewport) = 0;
    // plane holds four floats a, b, c, d; points with ax + by + cz + dw >= 0 are kept.
    virtual SysHResult SetClipPlane(uint32_t index, const float* plane) = 0;
    virtual SysHResult SetRenderState(uint32_t state, uint32_t value) = 0;
    virtual SysHResult GetRenderState(uint32_t state, uint32_t* value) = 0;
    virtual SysHResult SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) = 0;
    virtual SysHResult SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) = 0;
    virtual SysHResult SetMaterial(const SysD3d9Material* material) = 0;

    // ---- Geometry and shaders
    virtual SysHResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                          SysD3d9VertexBuffer** buffer, void* sharedHandle) = 0;
    virtual SysHResult CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                         SysD3d9IndexBuffer** buffer, void* sharedHandle) = 0;
    virtual SysHResult SetStreamSource(uint32_t stream, SysD3d9VertexBuffer* buffer, uint32_t offset,
                                       uint32_t stride) = 0;
    virtual SysHResult SetIndices(SysD3d9IndexBuffer* buffer) = 0;
    // SetFVF and SetVertexDeclaration replace each other: the later call decides how vertices are
    // read.
    virtual SysHResult SetFVF(uint32_t fvf) = 0;
    // elements ends with SYS_D3DDECL_END.
    virtual SysHResult CreateVertexDeclaration(const SysD3d9VertexElement* elements, SysD3d9VertexDecl** decl) = 0;
    virtual SysHResult SetVertexDeclaration(SysD3d9VertexDecl* decl) = 0;
    // tokens: a shader whose end token lies within the stream; it is checked
    // against the caps (d3d9_shader.h) before anything reads it further.
    virtual SysHResult CreateVertexShader(const uint32_t* tokens, SysD3d9VertexShader** shader) = 0;
    // Null returns vertex work to the fixed-function pipeline.
    virtual SysHResult SetVertexShader(SysD3d9VertexShader* shader) = 0;
    virtual SysHResult CreatePixelShader(const uint32_t* tokens, SysD3d9PixelShader** shader) = 0;
    virtual SysHResult SetPixelShader(SysD3d9PixelShader* shader) = 0;
    // start and count are in four-float registers: start 4 with count 3 reads 12 floats and fills
    // c4 to c6.
    virtual SysHResult SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) = 0;
    virtual SysHResult SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) = 0;
    virtual SysHResult DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) = 0;
    // The vertex fetched is baseVertex plus the index: base 100 and index 3 read vertex 103.
    // minVertex and vertexCount bound the index values before the base is added. With startIndex
    // 30, 10 listed triangles read indices 30 to 59.
    virtual SysHResult DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minVertex,
                                            uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount) = 0;
    // Reads vertices from the caller's memory during the call. Direct3D 9 leaves stream 0 unset
    // afterwards, so bind it again before the next DrawPrimitive.
    virtual SysHResult DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices,
                                       uint32_t stride) = 0;

protected:
    ~SysD3d9Device() = default;
};

class SysD3d9 : public SysD3d9Unknown {
public:
    virtual uint32_t GetAdapterCount() = 0;
    virtual SysHResult GetAdapterIdentifier(uint32_t adapter, uint32_t flags, SysD3d9AdapterIdentifier* id) = 0;
    virtual uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format) = 0;
    // mode runs from 0 to one less than GetAdapterModeCount for the same adapter and format.
    virtual SysHResult EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t mode,
                                        SysD3d9DisplayMode* out) = 0;
    virtual SysHResult GetAdapterDisplayMode(uint32_t adapter, SysD3d9DisplayMode* mode) = 0;
    virtual SysHResult GetDeviceCaps(uint32_t adapter, uint32_t deviceType, SysD3d9Caps* caps) = 0;
    // A query that creates nothing: success means the combination is supported, and NOTAVAILABLE
    // that it is not.
    virtual SysHResult CheckDeviceFormat(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                         uint32_t usage, uint32_t resourceType, uint32_t format) = 0;
    virtual SysHResult CheckDeviceMultiSampleType(uint32_t adapter, uint32_t deviceType, uint32_t format,
                                                  bool windowed, uint32_t type, uint32_t* qualityLevels) = 0;
    // Two formats that each pass CheckDeviceFormat may still not work together, so ask this as
    // well before pairing a target with a depth surface.
    virtual SysHResult CheckDepthStencilMatch(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                              uint32_t renderTargetFormat, uint32_t depthFormat) = 0;
    // Put the adapter, format, multisample and depth questions above first, since params must name
    // a combination the adapter supports.
    virtual SysHResult CreateDevice(uint32_t adapter, uint32_t deviceType, SysD3d9Window focusWindow,
                                    uint32_t behaviorFlags, SysD3d9PresentParameters* params,
                                    SysD3d9Device** device) = 0;

protected:
    ~SysD3d9() = default;
};

// The entry "d3d9.dll" exports as "Direct3DCreate9": the object of the
// current back end and configuration (d3d9_config.h), or null when the SDK
// version is not SYS_D3D_SDK_VERSION.
SysD3d9* SysDirect3DCreate9(uint32_t sdkVersion);
using SysDirect3DCreate9Proc = SysD3d9* (*)(uint32_t sdkVersion);

// Adds "d3d9.dll" to the libraries sys/dl answers for (present unless a
// test says otherwise). Called once by the start-up sequence.
void SysD3d9RegisterLibrary();
