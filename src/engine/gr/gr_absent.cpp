// The parts of gr.h that a program gets before the front end has them: the
// device is real (engine_gr), the objects it would draw are not, and every
// call here answers as if none could be made. Programs link
// engine_gr_absent beside engine_gr until the front end replaces each
// call; tests link the recording fake instead. The fonts are real
// (engine_gr_fnt): their text models come out null while materials and
// models answer null here.
#include "engine/gr/gr.h"

void GrDeviceRenderModels(HGrDevice, uint32_t, const HGrModel*, uint32_t) {}
void GrDeviceSetCursor(HGrDevice, HGrTexture, const GrPoint*) {}

HGrTexture GrTextureCreate(const void*, uint32_t, const GrDims*, uint32_t, uint32_t) { return nullptr; }
HGrTexture GrTextureCreateEmpty(uint32_t, const GrDims*, uint32_t, uint32_t) { return nullptr; }
HGrTexture GrTextureCreateFromFile(const char*, uint32_t) { return nullptr; }
HGrTexture GrTextureCreateShared(HGrTexture) { return nullptr; }
HGrTexture GrTextureCreateSolidEx(const uint32_t*, uint32_t) { return nullptr; }
void GrTextureBlt(HGrTexture, const GrPoint*, HGrTexture, const GrRect*, uint32_t, uint32_t) {}
void GrTextureBltWhole(HGrTexture, const GrPoint*, HGrTexture, uint32_t) {}
void* GrImageAlloc(uint32_t, const GrDims*, uint32_t, const uint32_t*) { return nullptr; }
void GrImageFree(void*) {}

HGrMaterial GrMaterialCreateSolid(const uint32_t*, uint32_t, uint32_t) { return nullptr; }
HGrMaterial GrMaterialCreateLayered(uint32_t, const HGrTexture*, const uint32_t*, const uint32_t*, const int32_t*,
                                    const int32_t*, uint32_t, uint32_t) {
    return nullptr;
}
HGrGeoset GrGeosetCreate(uint32_t, uint32_t, const void*, uint32_t, const uint16_t*, uint32_t) { return nullptr; }
HGrModel GrModelCreate(uint32_t, const HGrGeoset*, const HGrMaterial*, const uint32_t*, const uint32_t*) {
    return nullptr;
}
void GrModelSetOwnerTag(HGrModel, uint32_t) {}
void GrModelSetLayer(HGrModel, uint32_t) {}
void GrModelSetTransform(HGrModel, uint32_t) {}
void GrModelSetAlpha(HGrModel, uint32_t) {}
void GrModelSetVisible(HGrModel, uint32_t) {}
void GrModelSetSubmodelMaterial(HGrModel, uint32_t, HGrMaterial) {}
void GrModelSetView(HGrModel) {}
void GrModelListSetView(uint32_t, const HGrModel*) {}
void GrModelListAddCache(uint32_t, const HGrModel*) {}
void GrModelListReleaseCache(uint32_t, const HGrModel*) {}
void GrModelListSetLightZone(uint32_t, const HGrModel*, HGrLightZone) {}
