// Material sets: built per geometry and key, shared, and kept a while after
// their last instance lets go.
#include "engine/model/materials/mdlmtlset.h"

#include "base/rtl/log/log.h"
#include "engine/model/materials/mdleffects.h"
#include "engine/model/file/mdlfile.h"
#include "engine/model/materials/mdlmtlbuild.h"
#include "engine/model/file/mdlrecord.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Instance flags → builder flags.
constexpr uint32_t FLAG_IMPOSTOR = 0x40, BUILD_IMPOSTOR = 0x1000;
constexpr uint32_t FLAG_TEXTURE = 0x80, BUILD_TEXTURE = 0x100;
// The two numberings overlap: 0x100 is FLAG_FULL on the instance side and BUILD_TEXTURE on the
// builder side, so the flags have to be translated one by one and cannot be passed through.
constexpr uint32_t FLAG_FULL = 0x100, BUILD_FULL = 0x800;

// The purge clock and the sets no geometry holds, oldest release first.
struct CModelMtlSetState {
    // Moved by ModelMtlSetPurge alone, which keeps it between 0 and the int32_t maximum.
    int32_t clock = 0;
    TList<ModelMtlSet> unreferenced{&ModelMtlSet::m_freeLink};
};

CModelMtlSetState s_sets;

uint32_t BuilderFlags(uint32_t instanceFlags) {
    uint32_t flags = 0;
    // Waiting is the default; either the instance's show-at-once flag or an immediate setting
    // above 0 drops it. Instance flags 0x80 with neither in force give 0x102.
    if (!(instanceFlags & MODEL_CREATE_SHOW_AT_ONCE) && ModelGetMaterialsImmediate() <= 0)
        flags |= MODEL_BUILD_WAIT_FOR_TEXTURES;
    if (instanceFlags & FLAG_IMPOSTOR)
        flags |= BUILD_IMPOSTOR;
    if (instanceFlags & FLAG_TEXTURE)
        flags |= BUILD_TEXTURE;
    if (instanceFlags & FLAG_FULL)
        flags |= BUILD_FULL;
    return flags;
}

// Blit textures compare as handles. The effects table is not compared, so a set built before a
// table was loaded still matches afterwards.
bool Matches(const ModelMtlSet* set, uint32_t key, const HGrTexture* blitTexs, uint32_t builderFlags) {
    return set->key == key && set->builderFlags == builderFlags &&
           std::equal(set->blitTexs, set->blitTexs + MODEL_NUM_TEX_BLITIDS, blitTexs);
}

void FreeSet(ModelMtlSet* set, std::vector<ModelMtlSet*>* list) {
    ASSERT_MSG(!set->refCount, "!refCount");
    for (HGrMaterial material : set->mtls)
        HandleCloseSafe(material);
    // The set has to be off both lists before the delete: the purge walks one and the search in
    // ModelMtlSetAcquire the other.
    set->m_freeLink.Unlink();
    if (list)
        std::erase(*list, set);
    delete set;
}

// Reaches the owning list through set->geom, so a geometry has to free its sets before it goes.
void FreeUnreferenced(ModelMtlSet* set) { FreeSet(set, &set->geom->m_lMtls); }

// Appends the type-4 items of an effect entry (relative to the material's
// first constant) to the animated constants.
void AnimatedFromEntry(ModelMtlSet* set, const ModelEffectEntry& entry, uint32_t firstConst, uint32_t constCount,
                       bool dropOutOfRange) {
    for (const ModelEffectItem& item : entry.items) {
        if (item.type != MMET_ITEM_ANIMATED)
            continue;
        // Summed in 64 bits, so that a large item value cannot wrap round to a valid index. With
        // firstConst 4 and constCount 6, value 1 gives constant 5, while value 3 gives 7, which is
        // dropped or replaced by constant 0 as the caller chose.
        const uint64_t index = uint64_t(item.value) + firstConst;
        if (index < constCount)
            set->animConsts.push_back(uint32_t(index));
        else if (!dropOutOfRange)
            set->animConsts.push_back(0);
    }
}

// Needs the set's key, blit textures and builder flags filled in. Every material index gets a
// handle, the error material where a build is not possible, so the indices stay those of the
// geometry.
void Build(ModelMtlSet* set, CMdlGeometryRecord* record, uint32_t texTransformBase) {
    CModelGeometry* geom = &record->m_geom;
    const char16_t* fileName = record->Name();
    const uint32_t key = set->key;
    ModelEffectsTable* effects = ModelEffectsTableFor(geom);
    // Shares ownership of the table, because set->effects keeps plain pointers into its entries
    // for as long as the set lives.
    set->effectsData = effects->header;
    const uint32_t layered = uint32_t(geom->m_layeredMtls.size());
    set->mtlCount = geom->MaterialCount();
    set->mtls.assign(set->mtlCount, nullptr);
    // Layered materials keep this empty range and a null effect entry; the binary loop below fills
    // in its own.
    set->animRange.assign(set->mtlCount, {0, 0});
    set->effects.assign(set->mtlCount, nullptr);
    set->animConsts.reserve(64);
    // Effect layers that ask for the projection read the slot it is stored
    // in, which follows the identity slot when the geometry reserves one.
    if (geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM)
        ++texTransformBase;
    // The builders add to set->outFlags through the last pointer, and Store later copies those
    // flags to the instance.
    const ModelMtlBuildContext ctx{geom,        fileName, &record->m_layerTexTransform, &record->m_uvAnimSlots,
                                   set->blitTexs, set->builderFlags, texTransformBase, effects, &set->outFlags};

    // Opened for the first mip-level set and kept by the geometry for later ones. One entry per
    // path, in path order, lets the mip builders index the list by path number.
    if (key == MODEL_MTL_KEY_MIP_LEVELS && geom->m_mipTexs.empty()) {
        for (const std::u16string& path : geom->texturePaths.strings)
            geom->m_mipTexs.push_back(MdlTex(fileName, path.c_str()));
    }
    // The plain key counts here too, and gains the tint flag only if the table has a key 0.
    const bool effectKey = key != MODEL_MTL_KEY_FADE && key != MODEL_MTL_KEY_IMPOSTOR &&
                           key != MODEL_MTL_KEY_PART_COUNT && key != MODEL_MTL_KEY_MIP_LEVELS;
    if (effectKey && effects->header) {
        const ModelEffectsData& d = *effects->header;
        // The binary search needs the keys in ascending order, and layerEffects runs parallel to
        // them.
        const auto it = std::lower_bound(d.keys.begin(), d.keys.end(), key);
        if (it != d.keys.end() && *it == key && (d.layerEffects[it - d.keys.begin()].flags & MMET_LAYERS_OPAQUE_TINT))
            set->outFlags |= MODEL_OUT_FLAG_OPAQUE_TINT;
    }
    if (key == MODEL_MTL_KEY_FADE)
        set->outFlags |= MODEL_MTL_OUT_COLORS_CHANGED;

    for (uint32_t i = 0; i < layered; ++i) {
        const CModelLayeredMtl& mtl = geom->m_layeredMtls[i];
        ASSERT_MSG(mtl.shaderCount < MDLEXP_MAX_MTL_SHADERS, "mtlData->shaderCount < MDLEXP_MAX_MTL_SHADERS");
        HGrMaterial material = nullptr;
        if (NEVER(mtl.firstLayer + mtl.shaderCount > geom->m_layers.size()))
            material = ModelBuiltinMtlHandle(MODEL_MTL_ERROR);
        else if (key == MODEL_MTL_KEY_FADE)
            material = ModelMtlBuildFade(ctx, i);
        else if (key == MODEL_MTL_KEY_IMPOSTOR)
            material = ModelMtlBuildImpostor(ctx, i);
        else if (key == MODEL_MTL_KEY_PART_COUNT)
            material = ModelBuiltinMtlHandle(MODEL_MTL_PLAIN_WHITE);
        else if (key == MODEL_MTL_KEY_MIP_LEVELS)
            material = ModelMtlBuildMip(ctx, i);
        else
            material = ModelMtlBuildEffect(ctx, i, key);
        ASSERT_MSG(material, "newMtls->mtls[i]");
        set->mtls[i] = material;
    }

    // First slot and transform of the current material. Materials with 2 and 1 slots start at 0
    // and 2; a material that draws as the error material still advances both, so the ones after it
    // keep their places.
    uint32_t slot = 0, transform = 0;
    const uint32_t constCount = uint32_t(geom->m_mtlConsts.size());
    for (uint32_t b = 0; b < geom->m_binaryMtls.size(); ++b) {
        const CModelBinaryMtl& mtl = geom->m_binaryMtls[b];
        const uint32_t at = layered + b;
        // The range is half open: its end is the list size after this material's constants, and
        // equal ends mean none.
        set->animRange[at][0] = uint32_t(set->animConsts.size());
        HGrMaterial material = nullptr;
        const ModelEffectEntry* entry = nullptr;
        // The counts come from the file: a material whose slots or
        // transforms run past the geometry's draws as the error material.
        if (uint64_t(slot) + mtl.value1 > geom->m_binaryTexs.size() ||
            uint64_t(transform) + mtl.value8 > geom->m_uvAnims.size()) {
            LogMsg(LOG_SEVERITY_WARNING, "Model: binary material %u names slots or transforms it does not have", b);
            material = ModelBuiltinMtlHandle(MODEL_MTL_ERROR);
        } else if (key == MODEL_MTL_KEY_PART_COUNT) {
            material = ModelBuiltinMtlHandle(MODEL_MTL_PLAIN_WHITE);
        } else if (key == MODEL_MTL_KEY_MIP_LEVELS) {
            material = ModelMtlBuildBinaryMip(ctx, b, slot, transform);
            for (uint32_t c = mtl.firstConst; c < mtl.endConst; ++c)
                set->animConsts.push_back(c);
        } else {
            material = ModelMtlBuildBinary(ctx, b, key, slot, transform, &entry);
            // A fade set animates just what the effect entry names and drops indices out of range.
            // An impostor set animates nothing. Other keys take the entry with 0 for such indices,
            // or the material's whole constant range when there is no entry.
            if (key == MODEL_MTL_KEY_FADE) {
                if (entry)
                    AnimatedFromEntry(set, *entry, mtl.firstConst, constCount, true);
            } else if (key != MODEL_MTL_KEY_IMPOSTOR) {
                if (entry)
                    AnimatedFromEntry(set, *entry, mtl.firstConst, constCount, false);
                else
                    for (uint32_t c = mtl.firstConst; c < mtl.endConst; ++c)
                        set->animConsts.push_back(c);
            }
        }
        ASSERT_MSG(material, "newMtls->mtls[m_layeredMtls.mtlCount + i]");
        set->mtls[at] = material;
        set->effects[at] = entry;
        set->animRange[at][1] = uint32_t(set->animConsts.size());
        slot += mtl.value1;
        transform += mtl.value8;
    }
}

// The slot takes the set: the old set's out flags leave the instance, and
// its reference goes.
void Store(CMdlGeometryRecord* geom, ModelMtlSet* set, ModelMtlSet** slot, uint32_t* instanceFlags) {
    // The old set has to belong to the same geometry, since the release looks for it there. Its
    // flags go before the new ones are added, so a flag that both sets give stays on.
    if (ModelMtlSet* old = *slot) {
        *instanceFlags &= ~old->outFlags;
        ModelMtlSetRelease(geom, old);
    }
    *instanceFlags |= set->outFlags;
    *slot = set;
}

}  // namespace

void ModelMtlSetAcquire(CMdlGeometryRecord* record, uint32_t key, const HGrTexture* blitTexs, uint32_t texTransformBase,
                        ModelMtlSet** slot, uint32_t* instanceFlags) {
    ASSERT_MSG(blitTexs, "blitTexs");
    // The builders hand out built-in textures and materials, which exist only after this call.
    if (!ModelTexIsInitialized())
        ModelTexInit();
    const uint32_t builderFlags = BuilderFlags(*instanceFlags);
    CModelGeometry* geom = &record->m_geom;
    for (ModelMtlSet* set : geom->m_lMtls) {
        if (!Matches(set, key, blitTexs, builderFlags))
            continue;
        // A set without references waits on the unreferenced list; left there, the purge would
        // free it while in use.
        if (!set->refCount)
            set->m_freeLink.Unlink();
        // Counted before Store releases the old set. If the slot already holds this very set, the
        // count goes 1, 2, 1 and never touches 0.
        ++set->refCount;
        Store(record, set, slot, instanceFlags);
        // The loop must end here, because the release inside Store may reorder m_lMtls.
        return;
    }
    auto* set = new ModelMtlSet;
    set->geom = geom;
    set->key = key;
    std::copy(blitTexs, blitTexs + MODEL_NUM_TEX_BLITIDS, set->blitTexs);
    set->builderFlags = builderFlags;
    set->refCount = 1;
    Build(set, record, texTransformBase);
    geom->m_lMtls.push_back(set);
    Store(record, set, slot, instanceFlags);
}

void ModelMtlSetRelease(CMdlGeometryRecord* record, ModelMtlSet* set) {
    ASSERT_MSG(set->refCount, "mtl->refCount");
    CModelGeometry* geom = &record->m_geom;
    // The rotation below moves one entry to the front and keeps the order of the rest: releasing c
    // in a, b, c gives c, a, b.
    auto it = std::find(geom->m_lMtls.begin(), geom->m_lMtls.end(), set);
    ASSERT_MSG(it != geom->m_lMtls.end(), "m_lMtls.IsLinked(mtl)");
    --set->refCount;
    // The search meets the most recently released sets first.
    std::rotate(geom->m_lMtls.begin(), it, it + 1);
    if (!set->refCount) {
        // Nothing is closed yet. The set can be acquired again until a purge, ModelMtlSetFreeAll
        // or the end of its geometry frees it.
        set->releaseStamp = s_sets.clock;
        s_sets.unreferenced.Link(set, LIST_LINK_BEFORE);
    }
}

void ModelMtlSetPurge(int32_t delta) {
    // Added in 64 bits, so that a sum outside int32_t is seen instead of overflowing.
    const int64_t clock = int64_t(s_sets.clock) + delta;
    if (clock < 0 || clock > std::numeric_limits<int32_t>::max()) {
        // The clock wrapped (or was wound back): every stamp is meaningless.
        s_sets.clock = 0;
        ModelMtlSetFreeAll();
        return;
    }
    s_sets.clock = int32_t(clock);
    while (ModelMtlSet* set = s_sets.unreferenced.Head()) {
        // A set released at 0 stays at clock 999999 and goes at 1000000. The first set that is too
        // young ends the walk.
        if (int64_t(s_sets.clock) - set->releaseStamp < MODEL_MTL_SET_KEEP_TIME)
            break;
        FreeUnreferenced(set);
    }
}

// Sets in use are not on this list and stay. Each pass unlinks the head, which is what ends the
// loop.
void ModelMtlSetFreeAll() {
    while (ModelMtlSet* set = s_sets.unreferenced.Head())
        FreeUnreferenced(set);
}

uint32_t ModelMtlSetUnreferencedCount() {
    uint32_t count = 0;
    for (ModelMtlSet* set = s_sets.unreferenced.Head(); set; set = s_sets.unreferenced.Next(set))
        ++count;
    return count;
}

void ModelMtlGeometryFree(CModelGeometry* geom) {
    while (!geom->m_lMtls.empty()) {
        // FreeSet erases the set from this same list, so the loop takes the back anew each time
        // and holds no iterator.
        ModelMtlSet* set = geom->m_lMtls.back();
        FreeSet(set, &geom->m_lMtls);
    }
    // The null matters for the two blit arrays, which are not cleared below and would otherwise
    // keep closed handles.
    auto close = [](HGrTexture& texture) {
        HandleCloseSafe(texture);
        texture = nullptr;
    };
    for (HGrTexture& texture : geom->m_baseTexs)
        close(texture);
    for (HGrTexture& texture : geom->m_blitSources)
        close(texture);
    for (HGrTexture& texture : geom->m_blitSeconds)
        close(texture);
    for (HGrTexture& texture : geom->m_mipTexs)
        close(texture);
    // With m_mipTexs empty, a later mip-level set opens its textures again.
    geom->m_baseTexs.clear();
    geom->m_mipTexs.clear();
}
