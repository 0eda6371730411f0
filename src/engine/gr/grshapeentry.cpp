// gr.h's solid-texture call that the recording fake (gr_testing.cpp) also
// defines; alone in this file so that a program linked with the fake never
// pulls it in.
#include "base/rtl/handle.h"
#include "core/error/error.h"
#include "engine/gr/grshape.h"
#include "engine/gr/grtexture.h"

HGrTexture GrTextureCreateSolidEx(const uint32_t* argb, uint32_t flags) {
    ASSERT_MSG(argb, "color");
    CIGrTexture* texture = IGrTextureCreateSolid(*argb, flags);
    HGrTexture handle = IGrTextureMakeHandle(texture);
    texture->Release();   // the handle holds it now
    return handle;
}
