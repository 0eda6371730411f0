// Model handles and the small accessors and setters of the model API.
#include "engine/model/load/mdlapi.h"

#include "base/rtl/mem/array.h"
#include "base/rtl/str/str.h"
#include "core/endian/endian.h"
#include "core/error/error.h"
#include "engine/model/debug/mdldebug.h"
#include "engine/model/materials/mdlinstmtl.h"
#include "engine/model/inst/mdlmodel.h"

#include <bit>
#include <cmath>
#include <limits>

namespace {

// The action point key that marks a model's sphere centre, and the
// bounding cylinder whose radius is the sphere's.
constexpr uint32_t MODEL_SPHERE_KEY = 0x64B0B3FA;
// ModelGetSphere answers this one kind; asked for another, such as 0 or 1, it returns 0.
constexpr uint32_t MODEL_SPHERE_KIND = 2;
constexpr uint32_t MODEL_SPHERE_CYLINDER = 2;
// A sound entry: its key, then the index of its path in the sound path
// table.
constexpr uint32_t SOUND_ENTRY_KEY = 0;
// A byte offset: the path index lies right behind the 32-bit key.
constexpr uint32_t SOUND_ENTRY_PATH = 4;

// A placeholder lacks this flag but still has its file records, so most getters below read the
// records without asking, while the fade and impostor setters stop here.
bool IsValid(const CModel* model) { return model->m_flags & MODEL_FLAG_VALID; }

// The reference points into the skeleton record behind the model, so it is good only as long as
// that record lives.
const CModelSkeleton& Skeleton(const CModel* model) { return model->m_skel->m_skel; }

// The sound entries of a skeleton's sound block: behind the sequence indexes
// and the key records.
const uint8_t* SoundEntries(const CModelSkeleton& skel) {
    // Each key takes a 4-byte sequence index and its record. The first factor is widened to 64
    // bits so that a large count from a file cannot wrap the product.
    const uint64_t offset = uint64_t(skel.soundKeyCount) * (4 + MDL_SOUND_KEY_BYTES);
    // The whole entry table must fit in the block, so readers can index up to soundEntryCount
    // without further checks. With no keys the table starts at offset 0.
    if (offset + uint64_t(skel.soundEntryCount) * MDL_SOUND_ENTRY_BYTES > skel.sounds.size())
        return nullptr;
    return skel.sounds.data() + offset;
}

}  // namespace

CModel* ModelObject(HModel model) {
    auto* object = static_cast<CModel*>(HandleGetObject(model, MODEL_HANDLE_TAG));
    // Callers dereference the result without a check of their own.
    ASSERT_MSG(object, "iModel");
    return object;
}

// Works on one instance and then recurses through its action points, so a value set on a parent
// runs down each chain of links whose members inherit fade.
void ModelApplyFade(CModel* model, uint32_t value, uint32_t mode) {
    if (!IsValid(model))
        return;
    // This mode records only the target: m_alpha and the materials stay as they are until a call
    // in the other mode.
    if (mode == MODEL_FADE_MODE_FADE) {
        // The return comes before the walk over the children, so a repeated target changes nothing
        // below this model either.
        if (model->m_fadeTarget == value)
            return;
        model->m_fadeTarget = value;
    } else if (model->m_alpha != value) {
        const uint32_t old = model->m_alpha;
        model->m_alpha = value;
        // The values differ here, so at most one of them is 255: the model is crossing the border
        // of full opacity. 255 to 254 applies the materials again, 200 to 100 does not.
        if (old == 255 || value == 255)
            ModelApplyMaterials(model);
    }
    model->m_flags |= MODEL_FLAG_DIRTY | MODEL_FLAG_COLORS_CHANGED;
    for (const CModelActionPoint& point : model->m_actionPoints) {
        // An action point with nothing linked to it may have no list at all.
        if (!point.children)
            continue;
        // The child's own flag decides. A child without it also shields whatever hangs below it,
        // even models that do inherit.
        for (CModel* child : *point.children)
            if (child->m_flags & MODEL_FLAG_INHERIT_FADE)
                ModelApplyFade(child, value, mode);
    }
}

// ---------------------------------------------------------------------------
// Getters

uint32_t ModelIsReady(HModel model) { return IsValid(ModelObject(model)) ? 1 : 0; }

bool ModelTexturesAreReady(HModel model) { return ModelMaterialsReady(ModelObject(model)); }

uint32_t ModelIsPosed(HModel model) { return ModelObject(model)->m_flags & MODEL_FLAG_POSED ? 1 : 0; }

uint32_t ModelGetFileFlags(HModel model) { return ModelObject(model)->m_geom->m_geom.classFlags; }

uint32_t ModelGetSkeletonFileFlags(HModel model) { return Skeleton(ModelObject(model)).classFlags; }

void ModelGetFileName(HModel model, uint32_t chars, char16_t* fileName) {
    const CModel* object = ModelObject(model);
    ASSERT_MSG(fileName, "filename");
    // The limit counts the terminator: with chars at 5, "Art\Props\Lamp.mdl" comes back as the
    // four characters "Art\".
    StrCopy(fileName, object->m_skel->Name(), chars);
}

uint32_t ModelGetLinkKey(HModel model) { return Skeleton(ModelObject(model)).value36; }

float ModelGetFileScale(HModel model) {
    // The field holds the raw bits of a float. All bits zero means that the file stores no scale,
    // which reads as 1.
    const uint32_t bits = Skeleton(ModelObject(model)).value40;
    return bits ? std::bit_cast<float>(bits) : 1.0f;
}

void ModelGetBoundingCylinder(HModel model, uint32_t index, float* radius, float* height, float* third) {
    const CModelSkeleton& skel = Skeleton(ModelObject(model));
    ASSERT(index < 3);
    ASSERT(radius && height && third);
    *radius = skel.boundingCylinders[index][0];
    *height = skel.boundingCylinders[index][1];
    *third = skel.boundingCylinders[index][2];
}

// Returns 1 with both outputs filled, or 0 with both left as the caller had them.
uint32_t ModelGetSphere(HModel model, uint32_t kind, GrVector3* centre, float* radius) {
    const CModel* object = ModelObject(model);
    ASSERT_MSG(radius, "radius");
    ASSERT(centre);
    if (kind != MODEL_SPHERE_KIND || !IsValid(object))
        return 0;
    TArray<GrVector3> positions;
    // Collects the position of each action point with the key. A sphere needs exactly one: with
    // none or several, the centre would be missing or ambiguous.
    ModelGetActionPoints(model, MODEL_SPHERE_KEY, &positions, nullptr);
    if (positions.Count() != 1)
        return 0;
    *centre = positions[0];
    *radius = Skeleton(object).boundingCylinders[MODEL_SPHERE_CYLINDER][0];
    return 1;
}

// Appends to the caller's array without clearing it. The pointers lead into the strings of the
// skeleton record, so they must not outlive it.
void ModelGetSoundFiles(HModel model, uint32_t key, TArray<const char16_t*>* files) {
    const CModelSkeleton& skel = Skeleton(ModelObject(model));
    ASSERT_MSG(files, "files");
    const uint8_t* entries = SoundEntries(skel);
    if (!entries)
        return;
    // The entries are sorted by key: the first of the key, then its run.
    uint32_t low = 0, high = skel.soundEntryCount;
    // Lower bound search. For keys 3, 5, 5, 5, 5, 8 and key 5, mid goes 3, 1, 0 and low ends at 1,
    // the first 5. For a missing key, low ends at the next larger key or at the end, and the loop
    // below adds nothing.
    while (low < high) {
        const uint32_t mid = low + (high - low) / 2;
        if (EndianLoad32(entries + MDL_SOUND_ENTRY_BYTES * mid + SOUND_ENTRY_KEY) < key)
            low = mid + 1;
        else
            high = mid;
    }
    for (uint32_t i = low; i < skel.soundEntryCount; ++i) {
        const uint8_t* entry = entries + MDL_SOUND_ENTRY_BYTES * i;
        if (EndianLoad32(entry + SOUND_ENTRY_KEY) != key)
            break;
        const uint32_t path = EndianLoad32(entry + SOUND_ENTRY_PATH);
        // An index past the path table is skipped, and the rest of the run still counts.
        if (path < skel.SoundPathCount())
            files->Add(skel.soundPaths.strings[path].c_str());
    }
}

// ---------------------------------------------------------------------------
// Setters

void ModelSetFade(HModel model, uint8_t fade) { ModelApplyFade(ModelObject(model), fade, MODEL_FADE_MODE_FADE); }

void ModelSetLayer(HModel model, uint32_t layer) {
    const CModel* object = ModelObject(model);
    if (object->m_grModel)
        GrModelSetLayer(object->m_grModel, layer);
    if (object->m_grEffectModel)
        GrModelSetLayer(object->m_grEffectModel, layer);
}

void ModelSetImpostorDistance(HModel model, float distance) {
    CModel* object = ModelObject(model);
    if (!IsValid(object) || !(Skeleton(object).m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR))
        return;
    // Zero asks for the distance stored in the file.
    if (distance == 0)
        distance = Skeleton(object).impostorDistance;
    // Stored squared but with the sign kept: 10 becomes 100 and -10 becomes -100.
    object->m_impostorDist = distance * std::fabs(distance);
    // Infinity turns the impostor off. A finite distance whose square overflows a float ends up
    // here too.
    if (object->m_impostorDist == std::numeric_limits<float>::infinity()) {
        object->m_flags &= ~MODEL_FLAG_HAS_IMPOSTOR;
        // The flag is set only on this path, where the impostor is given up.
        object->m_flags |= MODEL_FLAG_DIRTY;
    } else if (object->m_impostor) {
        object->m_flags |= MODEL_FLAG_HAS_IMPOSTOR;
    }
}

// Either output may be null when the caller does not want it. A handle returned is a duplicate
// that the caller must close; an empty slot gives null.
void ModelGetTexture(HModel model, uint32_t blitId, HGrTexture* blitTexture, HGrTexture* secondTexture) {
    const CModel* object = ModelObject(model);
    ASSERT_MSG(blitId < MODEL_NUM_TEX_BLITIDS, "blitTexId < MODEL_NUM_TEX_BLITIDS");
    if (blitTexture) {
        HGrTexture texture = object->m_blitTexs[blitId];
        *blitTexture = texture ? HandleDuplicate(texture) : nullptr;
    }
    if (secondTexture) {
        HGrTexture texture = object->m_geom->m_geom.m_blitSeconds[blitId];
        *secondTexture = texture ? HandleDuplicate(texture) : nullptr;
    }
}

void ModelUpdateBlitTexture(HModel model, uint32_t blitId) {
    const CModel* object = ModelObject(model);
    ASSERT_MSG(blitId < MODEL_NUM_TEX_BLITIDS, "blitTexId < MODEL_NUM_TEX_BLITIDS");
    HGrTexture source = object->m_blitTexs[blitId];
    // The copy runs from the instance's texture into the one in the geometry record's
    // m_blitSources, which is the destination here. If either is absent there is nothing to copy.
    HGrTexture dest = object->m_geom->m_geom.m_blitSources[blitId];
    if (!source || !dest)
        return;
    const GrPoint origin{};
    GrTextureBltWhole(dest, &origin, source, 0);
}

void ModelSetBlitTexture(HModel model, uint32_t blitId, HGrTexture texture) {
    ModelApplyBlitTexture(ModelObject(model), blitId, texture);
}

void ModelSetParam(HModel model, uint32_t param, const float* values) {
    CModel* object = ModelObject(model);
    ASSERT(values);
    ModelApplyParam(object, param, values);
}

void ModelSetColorMode(HModel model, uint32_t mode) { ModelApplyColorMode(ModelObject(model), mode); }

void ModelAddMaterialId(HModel model, uint32_t id) { ModelMtlIdAdd(ModelObject(model), id); }

void ModelRemoveMaterialId(HModel model, uint32_t id) { ModelMtlIdRemove(ModelObject(model), id); }

// Kind 0 removes the display model; another kind replaces the one that is there.
void ModelSetEffect(HModel model, uint32_t kind) { ModelSetDebugModel(ModelObject(model), kind); }
