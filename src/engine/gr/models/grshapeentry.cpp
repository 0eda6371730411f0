// gr.h's solid-texture call that the recording fake (gr_testing.cpp) also
// defines; alone in this file so that a program linked with the fake never
// pulls it in.
#include "base/rtl/shared/handle.h"
#include "core/error/error.h"
#include "engine/gr/models/grshape.h"
#include "engine/gr/textures/grtexture.h"

HGrTexture GrTextureCreateSolidEx(const uint32_t* argb, uint32_t flags) {
    ASSERT_MSG(argb, "color");
    CIGrTexture* texture = IGrTextureCreateSolid(*argb, flags);
    HGrTexture handle = IGrTextureMakeHandle(texture);
    texture->Release();   // the handle holds it now
    return handle;
}

// Translucent colours blend (texOp 7); opaque ones replace (texOp 0).
HGrMaterial GrMaterialCreateSolid(const uint32_t* argb, uint32_t materialFlags, uint32_t textureFlags) {
    ASSERT_MSG(argb, "color");
    HGrTexture texture = GrTextureCreateSolidEx(argb, textureFlags);
    const uint32_t texOp = (*argb >> 24) == 0xFF ? 0 : 7;
    HGrMaterial material =
        GrMaterialCreateLayered(1, &texture, &texOp, nullptr, nullptr, nullptr, materialFlags, 0);
    HandleClose(texture);
    return material;
}
