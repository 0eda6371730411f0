// Model materials and textures: the textures a geometry's materials name,
// and the material sets built from its materials under a material key,
// cached per geometry and shared by every instance that asks for the same
// key, blit textures and builder flags. Unreferenced sets stay 10 seconds
// of material clock before they go.
//
// A geometry's textures and sets live in its record (CModelGeometry), which
// calls ModelMtlGeometryFree when it goes; the binding that the first
// instance build made (the layers' and transforms' slots) comes with the
// geometry's file record. Everything here
// runs on the game context's thread.
#pragma once

#include "base/rtl/container/list.h"
#include "engine/gr/gr.h"
#include "engine/model/model.h"

#include <array>
#include <memory>
#include <cstdint>
#include <vector>

struct CModelGeometry;
class CMdlGeometryRecord;
struct ModelEffectEntry;
struct ModelEffectsData;

// Material keys.
constexpr uint32_t MODEL_MTL_KEY_PLAIN = 0;
constexpr uint32_t MODEL_MTL_KEY_FADE = 1;
constexpr uint32_t MODEL_MTL_KEY_IMPOSTOR = 2;
constexpr uint32_t MODEL_MTL_KEY_PART_COUNT = 0xFFFFFFFE;   // all plain white
constexpr uint32_t MODEL_MTL_KEY_MIP_LEVELS = 0xFFFFFFFF;   // each level in its colour

// The out flag of a fade set (MODEL_FLAG_COLORS_CHANGED of the instance).
constexpr uint32_t MODEL_MTL_OUT_COLORS_CHANGED = 0x20000000;

// Builder flags, ORed into every material of a set.
constexpr uint32_t MODEL_BUILD_WAIT_FOR_TEXTURES = 0x2;

// Material clock: units of 1e-5 s; unreferenced sets go after this long.
constexpr int32_t MODEL_MTL_SET_KEEP_TIME = 1000000;

struct ModelMtlSet {
    TLink m_freeLink;                              // the unreferenced sets, oldest first
    CModelGeometry* geom = nullptr;                // whose m_lMtls holds the set
    uint32_t key = 0;
    HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS] = {};   // compared by value, not held
    uint32_t builderFlags = 0;
    uint32_t outFlags = 0;                         // what the set adds to its instances' flags
    uint32_t mtlCount = 0;
    std::vector<HGrMaterial> mtls;                 // layered materials first, then binary ones
    std::vector<std::array<uint32_t, 2>> animRange;    // per material, into animConsts
    std::vector<const ModelEffectEntry*> effects;      // per material, the effect entry it was built from
    std::shared_ptr<const ModelEffectsData> effectsData;   // the table the entries belong to
    std::vector<uint32_t> animConsts;              // binary material constant indices
    uint32_t refCount = 0;
    int32_t releaseStamp = 0;
};

// Makes *slot hold the set of the geometry for the key, the blit textures
// and the builder flags that instanceFlags give (a cached one when there is
// one), and releases the set *slot held. The instance's flag word gains the
// new set's out flags and loses the old one's. Textures, material files and
// loose effect keys resolve against the record's file name. texTransformBase is the skeleton's texture
// animation count, the slot that effect layers take.
void ModelMtlSetAcquire(CMdlGeometryRecord* geom, uint32_t key, const HGrTexture* blitTexs, uint32_t texTransformBase, ModelMtlSet** slot,
                        uint32_t* instanceFlags);
void ModelMtlSetRelease(CMdlGeometryRecord* geom, ModelMtlSet* set);
// Advances the material clock by delta (1e-5 s) and frees the sets that
// have been unreferenced for MODEL_MTL_SET_KEEP_TIME; a clock that goes
// negative starts again at 0 and frees every unreferenced set.
void ModelMtlSetPurge(int32_t delta);
void ModelMtlSetFreeAll();
// Frees the geometry's sets (none may be referenced) and closes its
// textures.
void ModelMtlGeometryFree(CModelGeometry* geom);
// Sets waiting on the unreferenced list, for tests and the debug display.
uint32_t ModelMtlSetUnreferencedCount();

// Opens the textures the geometry's materials need and fills the
// instance's empty blit slots from the geometry's blit sources.
// blitSourceFlag is the instance's flags & MODEL_CREATE_TEXTURE_FLAG.
void ModelTexLoad(CMdlGeometryRecord* geom, uint32_t blitSourceFlag, HGrTexture* blitTexs, uint32_t instanceFlags);
// One texture of a model file (null when the name may not be opened: a
// model from the archive names only archive content).
HGrTexture ModelTexOpen(const char16_t* fileName, const char16_t* texName, bool cube, uint32_t texFlags);
// The texture for the mip-level display, read at once.
HGrTexture MdlTex(const char16_t* fileName, const char16_t* texName);
// The resolved path of a file a model names: fileName's folder joined with
// a relative name for a loose model, the name itself for an archive model,
// which may name only archive content. False when it may not be opened.
bool ModelResolveContentPath(const char16_t* fileName, const char16_t* name, char16_t* path, uint32_t chars);

void ModelTexInit();
void ModelTexShutdown();
bool ModelTexIsInitialized();
HGrTexture ModelTexCreateWhite(uint32_t texFlags);
int32_t ModelGetMaterialsImmediate();

// The built-in resources (valid between ModelTexInit and ModelTexShutdown).
enum ModelBuiltinTexture : uint32_t {
    MODEL_TEX_TRANSPARENT,
    MODEL_TEX_MISSING,
    MODEL_TEX_WHITE,
    MODEL_TEX_RED,
    MODEL_TEX_GREEN,
    MODEL_TEX_TRANSLUCENT_RED,
    MODEL_TEX_TRANSLUCENT_GREEN,
    MODEL_TEX_TRANSLUCENT_BLUE,
    MODEL_TEX_BUILTINS,
};
enum ModelBuiltinMaterial : uint32_t {
    MODEL_MTL_SOLID_RED,
    MODEL_MTL_SOLID_GREEN,
    MODEL_MTL_SOLID_WHITE,
    MODEL_MTL_LINE_WHITE,
    MODEL_MTL_ERROR,
    MODEL_MTL_TRANSLUCENT_RED,
    MODEL_MTL_TRANSLUCENT_GREEN,
    MODEL_MTL_TRANSLUCENT_BLUE,
    MODEL_MTL_PLAIN_WHITE,
    MODEL_MTL_BUILTINS,
};
HGrTexture ModelBuiltinTex(ModelBuiltinTexture which);
HGrMaterial ModelBuiltinMtl(ModelBuiltinMaterial which);
HGrMaterialProgram ModelGlowProgram();
// A new handle of a built-in material, which the caller closes.
HGrMaterial ModelBuiltinMtlHandle(ModelBuiltinMaterial which);
