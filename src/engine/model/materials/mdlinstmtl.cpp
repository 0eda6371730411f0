// The instance side of the materials: which set an instance draws with,
// and the inputs it gives its materials.
#include "engine/model/materials/mdlinstmtl.h"

#include "core/endian/endian.h"
#include "engine/gr/materials/grmatconst.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/model/materials/mdleffects.h"
#include "engine/model/file/mdlfile.h"
#include "engine/model/inst/mdlinst_internal.h"
#include "engine/model/inst/mdlmodel.h"
#include "engine/model/materials/mdlmtlset.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t TEX_TRANSFORM_KIND = 3;

bool Built(const CModel* model) { return model->m_flags & MODEL_FLAG_VALID; }

CModelGeometry& Geometry(CModel* model) { return model->m_geom->m_geom; }

// The skeleton's texture animations take the first transform slots, so the extra ones begin at
// their count: with 4 animations, at slot 4.
uint32_t TransformBase(const CModel* model) { return model->m_skel->m_skel.texAnims.Count(); }

// The instance's own flags are handed over, so the out flags of the new set land in them. Callers
// that react to those flags must test them after this call, and give the submodels their materials
// again.
void AcquireOpaque(CModel* model, uint32_t key) {
    ModelMtlSetAcquire(model->m_geom, key, model->m_blitTexs, TransformBase(model), &model->m_iOpaqueMtls,
                       &model->m_flags);
}

// The fade set is taken with a copy of the instance's flags: its out flags
// stay with the copy (the instance uses them through the opaque set only).
void AcquireFade(CModel* model) {
    uint32_t flags = model->m_flags;
    ModelMtlSetAcquire(model->m_geom, MODEL_MTL_KEY_FADE, model->m_blitTexs, TransformBase(model),
                       &model->m_iFadeMtls, &flags);
}

// Clears both pointers, so a second call does nothing.
void ReleaseSets(CModel* model) {
    if (ModelMtlSet* set = model->m_iOpaqueMtls) {
        // The out flags are read from the set, so they are taken back before it is released. The
        // fade set needs no such step, as its flags did not reach the instance.
        model->m_flags &= ~set->outFlags;
        ModelMtlSetRelease(model->m_geom, set);
        model->m_iOpaqueMtls = nullptr;
    }
    if (ModelMtlSet* set = model->m_iFadeMtls) {
        ModelMtlSetRelease(model->m_geom, set);
        model->m_iFadeMtls = nullptr;
    }
}

// The submodels that take colours and materials from here: every geoset
// and every cloth (which follow the geosets and the clouds).
template <class Fn>
void ForGeosetsAndCloths(const CModelGeometry& geom, Fn fn) {
    // Clouds sit between the two groups: with 5 geosets, 2 clouds and 1 cloth, the submodels
    // visited are 0 to 4 and 7.
    const uint32_t geosets = uint32_t(geom.geosets.size());
    for (uint32_t i = 0; i < geosets; ++i)
        fn(i);
    for (uint32_t c = 0; c < geom.clothCount; ++c)
        fn(geosets + geom.cloudCount + c);
}

void ColorSubmodels(CModel* model, uint32_t argb) {
    ForGeosetsAndCloths(Geometry(model), [&](uint32_t submodel) { GrModelSetSubmodelColor(model->m_grModel, submodel, &argb); });
}

// The part-count display's colour: white through green and yellow to red
// as the parts grow to 15.
uint32_t PartCountColor(const CModelGeometry& geom) {
    uint32_t n = uint32_t(geom.geosets.size()) + geom.cloudCount + geom.clothCount + geom.lightningCount +
                 geom.m_streakCount;
    // Each of the three ramps takes five steps of 51, and 5 * 51 is 255, so they meet exactly:
    // green at 5, yellow at 10, red at 15. Three parts give 255 - 153 = 102, so 0xFF66FF66; twelve
    // give g = 153, so 0xFFFF9900.
    n = n > 15 ? 15 : n;
    uint32_t r = 255, g = 255, b = 0;
    if (n <= 5) {
        r = b = 255 - 51 * n;
    } else if (n <= 10) {
        r = 51 * (n - 5);
    } else {
        g = 255 - 51 * (n - 10);
    }
    return 0xFF000000 | r << 16 | g << 8 | b;
}

// A colour channel from 0..1: the product truncated, its low 8 bits kept.
// Values the conversion cannot take (NaN, huge) give 0.
uint32_t Channel(float value) {
    const float scaled = value * 255.0f;
    // The test is written as a negated "less than" so that NaN, which compares false, is caught
    // too. Converting such a value to an integer would be undefined.
    if (!(std::fabs(scaled) < 2147483648.0f))
        return 0;
    // Values outside 0..1 wrap instead of clamping: 0.5 gives 127, 2.0 gives 510 and so 0xFE, and
    // -1 gives -255 and so 1.
    return uint32_t(int32_t(scaled)) & 0xFF;
}

// Does nothing for a geometry with the reserve-projection flag.
void StoreProjection(CModel* model) {
    const CModelGeometry& geom = Geometry(model);
    if (geom.m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM)
        return;
    const GrVector3 offset{0.5f, 0.5f, 0}, scale{0.5f, -0.5f, 1.0f};
    GrTransformIdentity(TEX_TRANSFORM_KIND);
    // Translation and scale do not commute, so their order decides whether the half offset is
    // itself scaled.
    GrTransformTranslate(TEX_TRANSFORM_KIND, &offset);
    GrTransformScaleXyz(TEX_TRANSFORM_KIND, &scale);
    const bool identity = geom.m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM;
    // The slot is the first after the animations, or the second if the identity transform has the
    // first: with no animations and that flag set, slot 1.
    GrModelSetTexTransform(model->m_grModel, TransformBase(model) + (identity ? 1 : 0));
}

}  // namespace

// An entry's position is its submodel number, so the order of the loops must match the order in
// which the graphics model's parts were made.
void ModelSubmodelMaterials(const CModelGeometry& geom, std::vector<uint32_t>* materials) {
    materials->clear();
    // Every instance build asks: one allocation, not one per doubling.
    materials->reserve(geom.geosets.size() + uint64_t(geom.cloudCount) + geom.clothCount + geom.lightningCount +
                       geom.streakSystemCount);
    for (const CModelGeoset& set : geom.geosets)
        materials->push_back(set.mtlIndex);
    // Clouds have records of one fixed size, and one is read only when it lies wholly inside the
    // buffer. The product is in 64 bits so that a large count cannot wrap.
    for (uint32_t c = 0; c < geom.cloudCount && uint64_t(MDL_CLOUD_BYTES) * (c + 1) <= geom.clouds.size(); ++c)
        materials->push_back(MdlCloudMtlIndex(geom, c));
    uint64_t at = 0;
    // Cloth records vary in length, so each is found from the size of the one before. After an
    // unreadable record the position jumps to the end and the remaining cloths get
    // MODEL_NO_MATERIAL too, which keeps the lightnings and streaks at their places.
    for (uint32_t c = 0; c < geom.clothCount; ++c) {
        CMdlClothRecord cloth;
        const bool read = at < geom.cloths.size() && MdlClothRecordRead(geom.cloths.data() + at, geom.cloths.size() - at, &cloth);
        materials->push_back(read ? cloth.mtlIndex : MODEL_NO_MATERIAL);
        at = read ? at + cloth.bytes : geom.cloths.size();
    }
    for (uint32_t l = 0; l < geom.lightningCount && uint64_t(MDL_LIGHTNING_BYTES) * (l + 1) <= geom.lightnings.size();
         ++l)
        materials->push_back(MdlLightningMtlIndex(geom, l));
    for (uint32_t s = 0; s < geom.streakSystemCount && uint64_t(MDL_STREAK_SYSTEM_BYTES) * (s + 1) <= geom.streakSystems.size();
         ++s)
        materials->push_back(MdlStreakMtlIndex(geom, s));
}

// Ids 9, 5, 3, 0 give 0x00030509 on any host. Since the ids are kept sorted, the order in which
// they were added does not matter to the key.
uint32_t ModelMtlIdKey(const CModel* model) { return EndianLoad32(model->m_mtlIds); }

// Needs the graphics model in place. The textures are loaded before the sets are taken, and the
// loop then covers every submodel, clouds, lightnings and streaks included.
void ModelInstMtlBuild(CModel* model) {
    ModelTexLoad(model->m_geom, model->m_flags & MODEL_CREATE_TEXTURE_FLAG, model->m_blitTexs, model->m_flags);
    AcquireOpaque(model, MODEL_MTL_KEY_PLAIN);
    AcquireFade(model);
    const ModelMtlSet& set = *model->m_iOpaqueMtls;
    std::vector<uint32_t> materials;
    ModelSubmodelMaterials(Geometry(model), &materials);
    for (uint32_t submodel = 0; submodel < materials.size(); ++submodel) {
        const uint32_t index = materials[submodel];
        // The build checked every part's material against the geometry's.
        if (NEVER(index >= set.mtlCount || !set.mtls[index]))
            continue;
        GrModelSetSubmodelMaterial(model->m_grModel, submodel, set.mtls[index]);
    }
    // At 255 the opaque materials just given are already right. Otherwise geosets and cloths are
    // gone over again, and the other submodels keep the opaque set.
    if (model->m_alpha != 255)
        ModelApplyMaterials(model);
}

// The sets go back through the geometry, so this must run while the instance still holds it.
void ModelInstMtlRelease(CModel* model) {
    if (model->m_geom)
        ReleaseSets(model);
}

void ModelApplyMaterials(CModel* model) {
    if (!Built(model) || !model->m_grModel)
        return;
    // At alpha 254 the fade set is chosen, unless the keep-opaque flag is set or there is no fade
    // set.
    const bool opaque = (model->m_flags & MODEL_FLAG_KEEP_OPAQUE_MTLS) || model->m_alpha == 255;
    const ModelMtlSet* set = opaque || !model->m_iFadeMtls ? model->m_iOpaqueMtls : model->m_iFadeMtls;
    if (!set)
        return;
    const CModelGeometry& geom = Geometry(model);
    std::vector<uint32_t> materials;
    // The full list is built although clouds, lightnings and streaks are passed over, because it
    // is indexed by submodel number.
    ModelSubmodelMaterials(geom, &materials);
    ForGeosetsAndCloths(geom, [&](uint32_t submodel) {
        const uint32_t index = materials[submodel];
        if (index == MODEL_NO_MATERIAL)
            return;
        ASSERT_MSG(index < set->mtlCount && set->mtls[index], "mtls[mtlIndex]");
        GrModelSetSubmodelMaterial(model->m_grModel, submodel, set->mtls[index]);
    });
}

void ModelMtlIdAdd(CModel* model, uint32_t id) {
    ASSERT_MSG(id <= 255, "id<=255");
    if (!Built(model))
        return;
    uint8_t* ids = model->m_mtlIds;
    // The ids stand largest first with zeros behind them.
    uint32_t lo = 0, hi = MODEL_NUM_MTL_IDS;
    // Finds the first place whose id is not larger than the new one: for 3 in {9, 5, 0, 0} that is
    // place 2.
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (ids[mid] > id)
            lo = mid + 1;
        else
            hi = mid;
    }
    // Nothing happens if four larger ids fill the list or the id is there already. Id 0 ends here
    // as well, since it matches an empty place.
    if (lo == MODEL_NUM_MTL_IDS || ids[lo] == id)
        return;
    // The last id falls off the end: 10 into {9, 8, 7, 6} gives {10, 9, 8, 7}.
    std::memmove(ids + lo + 1, ids + lo, MODEL_NUM_MTL_IDS - 1 - lo);
    ids[lo] = uint8_t(id);
    AcquireOpaque(model, ModelMtlIdKey(model));
    ModelBindMaterialConstants(model, model->m_iOpaqueMtls);
    // Taking the new set may just have raised this flag and the projection one, so both are tested
    // after it.
    if (model->m_flags & MODEL_FLAG_KEEP_OPAQUE_MTLS)
        ModelApplyTint(model);
    if (model->m_flags & MODEL_FLAG_TEX_PROJECTION)
        StoreProjection(model);
    ModelApplyMaterials(model);
}

void ModelMtlIdRemove(CModel* model, uint32_t id) {
    ASSERT_MSG(id <= 255, "id<=255");
    if (!Built(model) || !id)
        return;
    uint8_t* ids = model->m_mtlIds;
    uint32_t at = 0;
    // The first match is enough, as adding refuses duplicates. Id 0 was turned away above because
    // it marks an empty place.
    while (at < MODEL_NUM_MTL_IDS && ids[at] != id)
        ++at;
    if (at == MODEL_NUM_MTL_IDS)
        return;
    // Closing the gap and putting a zero last keeps the order that the search in ModelMtlIdAdd
    // depends on: {9, 5, 3, 0} without 5 is {9, 3, 0, 0}.
    std::memmove(ids + at, ids + at + 1, MODEL_NUM_MTL_IDS - 1 - at);
    ids[MODEL_NUM_MTL_IDS - 1] = 0;
    AcquireOpaque(model, ModelMtlIdKey(model));
    ModelBindMaterialConstants(model, model->m_iOpaqueMtls);
    ModelApplyMaterials(model);
}

void ModelApplyColorMode(CModel* model, uint32_t mode) {
    if (mode > MODEL_COLOR_PART_COUNT)
        return;
    if (mode == MODEL_COLOR_PART_COUNT)
        model->m_flags &= ~MODEL_FLAG_KEEP_OPAQUE_MTLS;
    // Stored before the built test, so an unbuilt instance remembers the mode.
    model->m_colorMode = mode;
    if (!Built(model))
        return;
    switch (mode) {
    case MODEL_COLOR_NORMAL:
        AcquireOpaque(model, ModelMtlIdKey(model));
        break;
    case MODEL_COLOR_MIP_LEVELS:
        AcquireOpaque(model, MODEL_MTL_KEY_MIP_LEVELS);
        break;
    default:
        AcquireOpaque(model, MODEL_MTL_KEY_PART_COUNT);
        ColorSubmodels(model, PartCountColor(Geometry(model)));
        // Must be set before the materials are applied below; otherwise a faded instance would
        // take the fade set and not show the part-count one.
        model->m_flags |= MODEL_FLAG_KEEP_OPAQUE_MTLS;
        break;
    }
    ModelApplyMaterials(model);
    if (model->m_colorMode == MODEL_COLOR_PART_COUNT)
        model->m_flags |= MODEL_FLAG_KEEP_OPAQUE_MTLS;
}

void ModelApplyBlitTexture(CModel* model, uint32_t blitId, HGrTexture texture) {
    ASSERT_MSG(blitId < MODEL_NUM_TEX_BLITIDS, "blitTexId<MODEL_NUM_TEX_BLITIDS");
    const bool built = Built(model);
    // The blit textures are part of the sets' key: both are made again.
    if (built)
        ReleaseSets(model);
    // The sets refer to the same handle values as this table, so they are released before the old
    // handle is closed. A null texture just empties the place.
    HandleCloseSafe(model->m_blitTexs[blitId]);
    model->m_blitTexs[blitId] = texture ? HandleDuplicate(texture) : nullptr;
    if (!built)
        return;
    ModelTexLoad(model->m_geom, model->m_flags & MODEL_CREATE_TEXTURE_FLAG, model->m_blitTexs, model->m_flags);
    AcquireOpaque(model, ModelMtlIdKey(model));
    // The same fade set as the build's: the flags of its builder come from
    // the instance's, as at creation.
    AcquireFade(model);
    ModelApplyMaterials(model);
}

void ModelApplyParam(CModel* model, uint32_t index, const float* values) {
    if (index >= MODEL_NUM_PARAMS)
        ASSERT_NO_DEFAULT(param);
    // Copies a whole row, so the caller must supply as many floats as one param vector has, even
    // where fewer are used.
    std::memcpy(model->m_params[index], values, sizeof(model->m_params[index]));
    if (!Built(model))
        return;
    // Without the flag the tint is just stored. ModelMtlIdAdd applies it later if the set it takes
    // raises the flag.
    if (index == MODEL_PARAM_TINT && (model->m_flags & MODEL_FLAG_KEEP_OPAQUE_MTLS))
        ModelApplyTint(model);
    if (index == MODEL_PARAM_COLOR)
        model->m_flags |= MODEL_FLAG_COLORS_CHANGED;
}

// The fourth component is ignored and alpha is full: {1, 0.5, 0.25, 0} gives 0xFFFF7F3F. It writes
// the same submodel colours as the part-count display, so the later of the two shows.
void ModelApplyTint(CModel* model) {
    const float* tint = model->m_params[MODEL_PARAM_TINT];
    const uint32_t argb = 0xFF000000 | Channel(tint[0]) << 16 | Channel(tint[1]) << 8 | Channel(tint[2]);
    ColorSubmodels(model, argb);
}

void ModelBindMaterialConstants(CModel* model, const ModelMtlSet* set) {
    ASSERT_MSG(model->m_grModel && set, "iMtls&&m_iOpaqueMtls");
    const ModelEffectsData* data = set->effectsData.get();
    std::vector<uint32_t> materials;
    ModelSubmodelMaterials(Geometry(model), &materials);
    for (uint32_t submodel = 0; submodel < materials.size(); ++submodel) {
        const uint32_t index = materials[submodel];
        // The range test comes first because it also stops MODEL_NO_MATERIAL from being used as an
        // index. A material without an effect entry has nothing to bind.
        if (index >= set->mtlCount || !set->effects[index] || !data)
            continue;
        for (const ModelEffectItem& item : set->effects[index]->items) {
            if (item.type != MMET_ITEM_NAMED)
                continue;
            // Loading checked that the name and the value are in the table.
            const std::array<float, 4>& value = data->constValues[item.value];
            uint32_t words[4];
            // The graphics call takes words, so the float bits are passed unchanged: 0.5 goes as
            // 0x3F000000.
            std::memcpy(words, value.data(), sizeof(words));
            GrModelSetSubmodelValue(model->m_grModel, submodel, GrMatConstGetId(data->constNames[item.name].c_str()),
                                    words);
        }
    }
}

// Looks at the opaque set even while the instance is faded, and at geosets alone: clouds, cloths
// and the rest are not waited for. With no geosets it is ready as soon as the set is there.
bool ModelMaterialsReady(const CModel* model) {
    if (ModelGetMaterialsImmediate() > 0)
        return true;
    const ModelMtlSet* set = model->m_iOpaqueMtls;
    if (!set)
        return false;
    for (const CModelGeoset& geoset : model->m_geom->m_geom.geosets) {
        ASSERT_MSG(geoset.mtlIndex < set->mtlCount && set->mtls[geoset.mtlIndex], "mtls[mtlIndex]");
        if (!GrMaterialIsReady(set->mtls[geoset.mtlIndex]))
            return false;
    }
    return true;
}
