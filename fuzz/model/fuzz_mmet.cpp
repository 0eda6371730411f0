// The model-effects file through its checks: any bytes are read or refused
// without a fault, and what is accepted holds only indices the lookups may
// follow.
#include "engine/model/materials/mdleffects.h"

#include <cstddef>
#include <cstdint>

namespace {

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    const auto d = ModelEffectsParse(data, uint32_t(size));
    if (!d)
        return 0;
    const uint32_t names = d->NameCount(), textures = d->TexCount();
    Check(d->layerEffects.size() == d->keys.size());
    Check(d->entries.size() == size_t(d->keys.size()) * names);
    for (const ModelEffectLayers& effect : d->layerEffects) {
        Check(uint64_t(effect.first) + effect.count <= d->layers.size());
        for (uint32_t i = 0; i < effect.count; ++i) {
            const ModelEffectLayer& layer = d->layers[effect.first + i];
            Check(layer.texType == MMET_TEX_NONE ||
                  (layer.texType == MMET_TEX_COLOR && layer.texIndex < d->colors.size()) ||
                  (layer.texType == MMET_TEX_TABLE && layer.texIndex < textures));
            Check(layer.texArray >= -3 && layer.texOp < 16);
        }
    }
    uint64_t work = 0;
    for (const ModelEffectEntry& entry : d->entries) {
        for (size_t i = 0; i < entry.texType.size(); ++i)
            Check(entry.texType[i] == MMET_SLOT_MODEL || entry.texIndex[i] < textures);
        for (const ModelEffectItem& item : entry.items)
            Check(item.type != MMET_ITEM_NAMED ||
                  (item.name < d->constNames.size() && item.value < d->constValues.size()));
        work += entry.texType.size() + entry.items.size();
    }
    // What was made is bounded by the input.
    Check(work <= size && d->layers.size() <= size);
    return 0;
}
