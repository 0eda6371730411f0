// The two lookups in an effects table: a key's layer effect, and a binary
// material's replacement. Loading checked every index they follow but the
// model's own slots, which depend on the material asked about.
#include "engine/model/materials/mdleffects.h"

#include "base/file/file.h"
#include "base/os/ospath.h"
#include "base/rtl/log/log.h"
#include "base/rtl/program/path.h"
#include "base/rtl/str/str.h"
#include "engine/model/file/mdlfile.h"

#include <algorithm>

namespace {

// The key's index, or -1.
int32_t FindKey(const ModelEffectsData& d, uint32_t key) {
    // Needs the keys ascending. With the keys 5 and 9 a search for 6 stops at 9, and the
    // comparison for equality turns that into -1.
    const auto it = std::lower_bound(d.keys.begin(), d.keys.end(), key);
    return it != d.keys.end() && *it == key ? int32_t(it - d.keys.begin()) : -1;
}

// The name's index among the path-mode names: found with the compare that
// sorted them, then taken only when it matches exactly.
int32_t FindName(const ModelEffectsData& d, const char16_t* name) {
    // The order has to be the one the names were sorted by, or the binary search could walk past a
    // name that is there.
    const auto it = std::lower_bound(d.names.begin(), d.names.end(), name,
                                     [](const std::u16string& a, const char16_t* b) { return StrCmpI(a.c_str(), b) < 0; });
    return it != d.names.end() && *it == name ? int32_t(it - d.names.begin()) : -1;
}

// The search key of a loose material: its full path relative to the art
// root, lower-cased, without the leading ".\". False when the two share no
// root.
bool PathKey(const CModelGeometry* geom, uint32_t binaryIndex, const char16_t* modelFileName, char16_t* key,
             uint32_t chars) {
    const char16_t* name = ModelBinaryMtlFileName(geom, binaryIndex);
    char16_t dir[SYS_MAX_PATH], joined[SYS_MAX_PATH], full[SYS_MAX_PATH], relative[SYS_MAX_PATH];
    // A material's name is relative to the folder of its model. Without a model file name the
    // folder is empty and the name stands alone.
    PathGetDir(dir, modelFileName ? modelFileName : u"", SYS_MAX_PATH);
    PathCombine(joined, dir, name ? name : u"", SYS_MAX_PATH);
    // The path is resolved first, so that "chars\..\chars\b.mmat" and "chars\b.mmat" give the same
    // key.
    if (!PathFromString(full, joined, SYS_MAX_PATH) ||
        !PathGetRelative(relative, ModelEffectsArtRoot(), PATH_RELATIVE_FROM_DIR, full, 0, SYS_MAX_PATH))
        return false;
    StrLower(relative);
    // ".\chars\a.mmat" becomes "chars\a.mmat". A result shorter than two characters gives an empty
    // key.
    StrCopy(key, StrLen(relative) >= 2 ? relative + 2 : u"", chars);
    return true;
}

}  // namespace

const char16_t* ModelBinaryMtlFileName(const CModelGeometry* geom, uint32_t binaryIndex) {
    // The pointer is into the geometry's own string and lasts only as long as that string does.
    return binaryIndex < geom->materialPaths.Count() ? geom->materialPaths.strings[binaryIndex].c_str() : nullptr;
}

uint32_t ModelBinaryMtlSlotCount(const CModelGeometry* geom, uint32_t binaryIndex) {
    // An unknown material counts as having no slots, so a replacement that wants one of them is
    // refused.
    return binaryIndex < geom->m_binaryMtls.size() ? geom->m_binaryMtls[binaryIndex].value1 : 0;
}

bool ModelEffectsAddLayers(const ModelEffectsTable* table, uint32_t effectKey, const ModelMtlLayerArrays& layers,
                           uint32_t texTransformBase, uint32_t* outFlags, const ModelEffectLayers** record) {
    if (!table->header)
        return false;
    const ModelEffectsData& d = *table->header;
    const int32_t k = FindKey(d, effectKey);
    if (k < 0)
        return false;
    const ModelEffectLayers& effect = d.layerEffects[k];
    // Layers that no longer fit are dropped without a failure: with 9 present and 11 to add, 7 are
    // copied and the result is still true.
    for (uint32_t i = 0; i < effect.count && *layers.layerCount < MODEL_MAX_LAYERS; ++i) {
        const ModelEffectLayer& layer = d.layers[effect.first + i];
        const uint32_t n = (*layers.layerCount)++;
        // The table keeps one opened texture per entry and one per colour, so the indices checked
        // at load are valid in these vectors too.
        switch (layer.texType) {
        case MMET_TEX_COLOR:
            layers.textures[n] = table->colorTextures[layer.texIndex];
            break;
        case MMET_TEX_TABLE:
            layers.textures[n] = table->textures[layer.texIndex];
            break;
        // A layer without a texture still takes up a place and keeps its operation and flags.
        default:
            layers.textures[n] = nullptr;
            break;
        }
        layers.texOps[n] = layer.texOp;
        layers.texFlags[n] = layer.texFlags;
        layers.texArray[n] = layer.texArray;
        layers.texTransform[n] = effect.flags & MMET_LAYERS_PROJECTION ? int32_t(texTransformBase) : 0;
    }
    // Only adds bits, so the caller starts *outFlags off. They are added even when no layer had
    // room.
    if (effect.flags & MMET_LAYERS_OPAQUE_TINT)
        *outFlags |= MODEL_OUT_FLAG_OPAQUE_TINT;
    if (effect.flags & MMET_LAYERS_PROJECTION)
        *outFlags |= MODEL_OUT_FLAG_PROJECTION;
    // Points into the table's header; whoever keeps it past a reload has to hold the header as
    // well.
    if (record)
        *record = &effect;
    return true;
}

bool ModelEffectsFindReplacement(const ModelEffectsTable* table, uint32_t effectKey, const CModelGeometry* geom,
                                 uint32_t binaryIndex, const char16_t* modelFileName, char16_t* file,
                                 uint32_t fileChars, std::vector<HGrTexture>* textures, ModelSlotTextureFn slotTexture,
                                 void* context, const ModelEffectEntry** entry) {
    *entry = nullptr;
    // An empty table and an unknown key fail alike, with the same message.
    const int32_t k = table->header ? FindKey(*table->header, effectKey) : -1;
    if (k < 0) {
        LogMsg(LOG_SEVERITY_ERROR, "no effect found for 0x%x", effectKey);
        return false;
    }
    const ModelEffectsData& d = *table->header;
    const ModelEffectEntry* found = nullptr;
    if (d.flags & MMET_FLAG_ARCHIVE_IDS) {
        const char16_t* name = ModelBinaryMtlFileName(geom, binaryIndex);
        // A material without a file name is looked up, and logged, as id 0.
        const uint32_t mtlId = name ? ExtractArchiveFileId(name) : 0;
        const auto it = std::lower_bound(d.nameIds.begin(), d.nameIds.end(), mtlId);
        // Entries lie key by key: with two names, key index 1 and name index 1 give entry 3. The
        // product is formed in size_t so that it is not cut to 32 bits where size_t is wider.
        if (it != d.nameIds.end() && *it == mtlId)
            found = &d.entries[size_t(k) * d.NameCount() + (it - d.nameIds.begin())];
        // A file id of 0 means the material is listed but this key does not replace it.
        if (!found || !found->fileId) {
            LogMsg(LOG_SEVERITY_WARNING, "binary material 0x%x lacks effect entry for for 0x%x", mtlId, effectKey);
            return false;
        }
        // The id as text is two characters and a terminator.
        ASSERT(fileChars >= 3);
        FormatArchiveFileId(found->fileId, file);
    } else {
        char16_t key[SYS_MAX_PATH];
        if (!PathKey(geom, binaryIndex, modelFileName, key, SYS_MAX_PATH)) {
            LogMsg(LOG_SEVERITY_WARNING, u"unable to create effect key for model %s",
                   modelFileName ? modelFileName : u"");
            return false;
        }
        const int32_t n = FindName(d, key);
        if (n >= 0)
            found = &d.entries[size_t(k) * d.NameCount() + n];
        if (!found || found->fileName.empty()) {
            LogMsg(LOG_SEVERITY_WARNING, u"binary material '%s' lacks effect entry for 0x%x", key, effectKey);
            return false;
        }
        PathCombine(file, ModelEffectsArtRoot(), found->fileName.c_str(), fileChars);
    }
    // The slots belong to the model and not to the effects file, so this is the one index that can
    // only be checked here.
    const uint32_t slotCount = ModelBinaryMtlSlotCount(geom, binaryIndex);
    textures->clear();
    for (size_t i = 0; i < found->texType.size(); ++i) {
        if (found->texType[i] == MMET_SLOT_TABLE) {
            textures->push_back(table->textures[found->texIndex[i]]);
        } else if (found->texIndex[i] < slotCount) {
            textures->push_back(slotTexture(context, found->texIndex[i]));
        } else {
            LogMsg(LOG_SEVERITY_WARNING, "binary material %u: effect 0x%x names texture slot %u of %u", binaryIndex,
                   effectKey, found->texIndex[i], slotCount);
            // The caller gets no half-filled list. file has been written by now, so only the
            // return value and the entry tell whether it counts.
            textures->clear();
            return false;
        }
    }
    *entry = found;
    return true;
}
