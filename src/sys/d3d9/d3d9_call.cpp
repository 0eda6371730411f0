/*
 * Keeps the printable names of the runtime's calls and converts in both directions between a
 * call's number and its name. Both functions work on one private table indexed by the call number,
 * so neither needs any set-up or order of calls. Input that is not known gives a marker in place
 * of a failure: "?" one way, the call count the other.
 */
#include "sys/d3d9/d3d9_call.h"

#include <cstring>

namespace {

// A name's position is its call number, so the entries must stand in the same order as the
// SYS_D3D9_CALL_ values.
const char* const s_names[] = {
    "AddRef",
    "Release",
    "Direct3DCreate9",
    "GetAdapterCount",
    "GetAdapterIdentifier",
    "GetAdapterModeCount",
    "EnumAdapterModes",
    "GetAdapterDisplayMode",
    "ObjectGetDeviceCaps",
    "CheckDeviceFormat",
    "CheckDeviceMultiSampleType",
    "CheckDepthStencilMatch",
    "CreateDevice",
    "TestCooperativeLevel",
    "Reset",
    "SetDialogBoxMode",
    "GetDisplayMode",
    "GetDeviceCaps",
    "BeginScene",
    "EndScene",
    "Clear",
    "Present",
    "SetGammaRamp",
    "GetGammaRamp",
    "EvictManagedResources",
    "GetAvailableTextureMem",
    "GetBackBuffer",
    "GetDepthStencilSurface",
    "GetRenderTarget",
    "CreateTexture",
    "CreateCubeTexture",
    "CreateOffscreenPlainSurface",
    "CreateRenderTarget",
    "CreateDepthStencilSurface",
    "StretchRect",
    "GetRenderTargetData",
    "UpdateTexture",
    "SetRenderTarget",
    "SetDepthStencilSurface",
    "SetTexture",
    "SetViewport",
    "GetViewport",
    "SetClipPlane",
    "SetRenderState",
    "GetRenderState",
    "SetSamplerState",
    "SetTextureStageState",
    "SetMaterial",
    "CreateVertexBuffer",
    "CreateIndexBuffer",
    "SetStreamSource",
    "SetIndices",
    "SetFVF",
    "CreateVertexDeclaration",
    "SetVertexDeclaration",
    "CreateVertexShader",
    "SetVertexShader",
    "CreatePixelShader",
    "SetPixelShader",
    "SetVertexShaderConstantF",
    "SetPixelShaderConstantF",
    "DrawPrimitive",
    "DrawIndexedPrimitive",
    "DrawPrimitiveUP",
    "SurfaceGetDesc",
    "SurfaceLockRect",
    "SurfaceUnlockRect",
    "TextureGetLevelCount",
    "TextureSetLOD",
    "TextureGetLevelDesc",
    "TextureGetSurfaceLevel",
    "TextureLockRect",
    "TextureUnlockRect",
    "TextureAddDirtyRect",
    "CubeGetCubeMapSurface",
    "CubeLockRect",
    "CubeUnlockRect",
    "CubeAddDirtyRect",
    "VertexBufferLock",
    "VertexBufferUnlock",
    "IndexBufferLock",
    "IndexBufferUnlock",
};
// Catches a call added on one side only; two entries swapped would still compile.
static_assert(sizeof(s_names) / sizeof(s_names[0]) == SYS_D3D9_CALL_COUNT);

}   // namespace

// The bound is checked first, so a number past the table is not used as an index.
const char* SysD3d9CallName(uint32_t call) {
    return call < SYS_D3D9_CALL_COUNT ? s_names[call] : "?";
}

// A linear search with an exact, case-sensitive match; name must not be null, since strcmp reads
// it.
uint32_t SysD3d9CallByName(const char* name) {
    for (uint32_t i = 0; i < SYS_D3D9_CALL_COUNT; ++i)
        if (!std::strcmp(s_names[i], name))
            return i;
    return SYS_D3D9_CALL_COUNT;
}
